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
struct JORV3LIB_EXPORT QnxSettings : public ListenSettings
{
    bool global = false;

    static QnxSettings Read();
};

} // namespace QXX
} // namespace jvl

#endif // JORV_QNXSETTINGS_H
