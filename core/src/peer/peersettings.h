#ifndef JORV_PEERSETTINGS_H
#define JORV_PEERSETTINGS_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {
namespace UCON {

// Settings of the peer link, read from the group "PeerLink" of the host's ini file each
// time a peer manager loads:
//   ListenAddress  address the daemon role listens on: "any" (default) or an IP address
//   AllowedPeers   addresses or subnets ("10.1.0.0/16") allowed to connect; loopback only
//                  by default
//   ScrambleKey    key of the scramble envelope; the built-in text by default. Never logged.
//   Scramble       wrap every message in the scramble envelope (false by default); both
//                  ends of a link must agree
struct JORV3CORE_EXPORT PeerSettings
{
    QString listenAddress = QStringLiteral("any");
    QStringList allowedPeers = {QStringLiteral("127.0.0.0/8"), QStringLiteral("::1")};
    QString scrambleKey = DefaultScrambleKey();
    bool scramble = false;

    static PeerSettings Read();
    static QString DefaultScrambleKey();
};

} // namespace UCON
} // namespace jvl

#endif // JORV_PEERSETTINGS_H
