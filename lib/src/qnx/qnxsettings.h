#ifndef JORV_QNXSETTINGS_H
#define JORV_QNXSETTINGS_H

#include <jorvlib/jorv3lib_global.h>

#include <jorvcore/peer/peersettings.h>

namespace jvl {
namespace QXX {

// Settings of the QNX data router bridge, group "QnxBridge" of the host's ini file:
// ListenAddress and AllowedPeers of a listening bridge (as the peer link reads them:
// any address, loopback only), and
//   Global  whether the router's names and the bridged tags are offered to peers
//           (false by default)
// and the bounds that keep one router from exhausting the host, with the peer link's
// keys and defaults (a router is one more peer):
//   MaxConnectionsPerPeer  routers a listening bridge serves from one address at once
//   MaxConnections         routers a listening bridge serves at once in all
//   FrameTimeoutMs         time a begun message may take to arrive whole (through the
//                          time scale)
//   MaxWriteValues         how far a router's data may grow a bridged tag (index + count)
//   MaxOfferedNames        names a link files of those its router offers; the rest are
//                          refused with a log line
// A bound below 1 keeps the default.
struct JORV3LIB_EXPORT QnxSettings : public ListenSettings
{
    bool global = false;
    int maxConnectionsPerPeer;
    int maxConnections;
    int frameTimeoutMs;
    int maxWriteValues;
    int maxOfferedNames;

    QnxSettings();

    static QnxSettings Read();
};

} // namespace QXX
} // namespace jvl

#endif // JORV_QNXSETTINGS_H
