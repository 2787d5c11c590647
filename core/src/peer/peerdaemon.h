#ifndef JORV_PEERDAEMON_H
#define JORV_PEERDAEMON_H

#include <jorvcore/peer/peerclient.h>

namespace jvl {
namespace UCON {

// Serving end of a peer link, made by the manager for each accepted socket: offers the
// shadow subscriptions' names, attaches the peer to them and turns its writes into write
// requests on the local publications.
class JORV3CORE_EXPORT PeerDaemon : public PeerClient
{
    Q_OBJECT
public:
    PeerDaemon(MultiPeerSpur *manager, int socketDescriptor, QObject *parent = nullptr);

    void newPublisher(remotePublisher *shadow) override;
    void ReceiveStream(QByteArray &body) override;

private:
    quint64 m_refusedWrites = 0;
};

} // namespace UCON
} // namespace jvl

#endif // JORV_PEERDAEMON_H
