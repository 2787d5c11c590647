#ifndef JORV_PEERSETTINGS_H
#define JORV_PEERSETTINGS_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace jvl {

// Where a listening link listens and whom it lets in; read from one group of the host's
// ini file by every component that accepts connections:
//   ListenAddress  "any" (default) or an IP address
//   AllowedPeers   addresses or subnets ("10.1.0.0/16") allowed to connect; loopback only
//                  by default
struct JORV3CORE_EXPORT ListenSettings
{
    QString listenAddress = QStringLiteral("any");
    QStringList allowedPeers = {QStringLiteral("127.0.0.0/8"), QStringLiteral("::1")};

    // Reads the two keys from the settings' current group; absent keys keep the defaults.
    void ReadFrom(QSettings *settings);
};

namespace UCON {

// Settings of the peer link, read from the group "PeerLink" of the host's ini file each
// time a peer manager loads: the daemon role's ListenAddress and AllowedPeers, and
//   ScrambleKey    key of the scramble envelope; the built-in text by default. Never logged.
//   Scramble       wrap every message in the scramble envelope (false by default); both
//                  ends of a link must agree
// and the bounds that keep one peer from exhausting the host:
//   MaxWriteValues         how far a peer's write may grow a tag whose property declares no
//                          shape (columns x rows); a declared shape bounds it otherwise
//   MaxUnsentBytes         bytes a link may hold unsent; a peer that does not read past it
//                          is disconnected
//   MaxUnsentBytesInAll    bytes all links of a peer manager may hold unsent; past it, a
//                          link holding more than its share is disconnected
//   MaxReceiveBytesInAll   bytes of begun frames all links of a peer manager may hold;
//                          past it, a link holding more than its share is disconnected
//   MaxOfferedNames        names a connecting link files of those the serving host offers;
//                          the rest are refused with a log line
//   MaxConnectionsPerPeer  links the daemon role serves to one peer address at once; never
//                          more than half of MaxConnections (rounded up)
//   MaxConnections         links the daemon role serves at once in all; when AllowedPeers
//                          lets in other hosts, this host's loopback addresses together
//                          hold at most half of them
//   FrameTimeoutMs         time a begun frame may take to arrive whole (through the time
//                          scale); an idle link between frames is never closed
// A value below 1 keeps the default.
struct JORV3CORE_EXPORT PeerSettings : public ListenSettings
{
    QString scrambleKey = DefaultScrambleKey();
    bool scramble = false;
    int maxWriteValues = 65536;
    qint64 maxUnsentBytes = 16 * 1024 * 1024;
    qint64 maxUnsentBytesInAll = 64 * 1024 * 1024;
    // Room for one frame of the largest size besides the others.
    qint64 maxReceiveBytesInAll = 128 * 1024 * 1024;
    int maxOfferedNames = 50000;
    int maxConnectionsPerPeer = 16;
    int maxConnections = 64;
    int frameTimeoutMs = 30000;

    static PeerSettings Read();
    static QString DefaultScrambleKey();
};

} // namespace UCON
} // namespace jvl

#endif // JORV_PEERSETTINGS_H
