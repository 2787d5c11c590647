#ifndef JORV_VALUESTREAMCHECK_H
#define JORV_VALUESTREAMCHECK_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace jvl {

// Checks an array of values in the system's stream form (Qt data stream version 17,
// little-endian: a 32-bit count, then each value as a QVariant) before anything reads it.
// Only the value types the system writes pass, every count and length is checked against
// the bytes present, and nothing is allocated: bytes that pass can be read by Qt's own
// reader safely. The peer link's messages get the same checks. On failure why (when
// given) says what was wrong. Bytes after the last value are not looked at.
JORV3CORE_EXPORT bool CheckValueStream(const QByteArray &bytes, QString *why = nullptr);

} // namespace jvl

#endif
