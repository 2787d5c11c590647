#ifndef JORV_ADSCLIENT_ADSADDRESS_H
#define JORV_ADSCLIENT_ADSADDRESS_H

#include <adsapi.h>

#include <QtCore/QString>

namespace jvl {

// "<six Net ID numbers joined by '.'>:<port>[:...]": the port is the decimal number after the
// first ':' (up to a second one), each Net ID part a decimal number 0..255. False, the address
// untouched, when either part does not read so (":851" has no Net ID); a part beyond a byte
// is no part of an address, never its low byte.
bool ParseAmsAddress(const QString &text, AmsAddr &address);
// "5.12.34.56.1.1:851".
QString AmsAddressText(const AmsAddr &address);
// "<code>: <text>" for an ADS return code; "<code>: ADS UNKNOWN ERROR" for one without text.
QString AdsErrorText(int code);

} // namespace jvl

#endif // JORV_ADSCLIENT_ADSADDRESS_H
