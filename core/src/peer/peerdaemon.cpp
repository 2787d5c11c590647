#include <jorvcore/peer/peerdaemon.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/logtext.h>
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/multipeerspur.h>
#include <jorvcore/peer/remotepublisher.h>

#include <QtCore/QDebug>

namespace jvl {
namespace UCON {

PeerDaemon::PeerDaemon(MultiPeerSpur *manager, int socketDescriptor, QObject *parent)
    : PeerClient(manager, socketDescriptor, parent)
{
}

void PeerDaemon::newPublisher(remotePublisher *shadow)
{
    if (!shadow)
        return;
    Send(MessageCodex::ConstructNewName(shadow->getName(), shadow->getHND(), shadow->getProperty()));
}

void PeerDaemon::ReceiveStream(QByteArray &body)
{
    switch (MessageCodex::DecodeCMD(body)) {
    case MessageCodex::CmdAttach:
        if (manager())
            manager()->AttachSubscription(MessageCodex::DecodeHND(body), this);
        break;
    case MessageCodex::CmdUpdateRequest: {
        UpdateEvent e;
        if (!decodeUpdate(body, &e))
            break;
        remotePublisher *shadow = manager() ? manager()->GetSubscriber(e.handle) : nullptr;
        if (!shadow)
            break;
        // A write may not grow the tag past its shape: one small message could otherwise
        // make the tag, and every link that attaches to it, hold millions of values.
        const qint64 end = qint64(e.index) + e.values.size();
        const qint64 bound = shadow->WriteBound(manager()->settings().maxWriteValues);
        if (end > bound) {
            if (LogThisRepeat(++m_refusedWrites))
                qCWarning(lcPeer).noquote()
                    << QStringLiteral("Peer link: write from %1 to '%2' ends at %3, beyond the tag's "
                                      "bound %4 - refused (%5 so far from this link)")
                           .arg(peerText(), LogSafeText(shadow->getName()))
                           .arg(end).arg(bound).arg(m_refusedWrites);
            break;
        }
        // The peer's own user data is not passed on: the update must name this link,
        // so that the answer can be told apart from other hosts' writes.
        shadow->RemoteUpdate(e.values, e.index, getInterfaceID());
        break;
    }
    default:
        PeerClient::ReceiveStream(body);
        break;
    }
}

} // namespace UCON
} // namespace jvl
