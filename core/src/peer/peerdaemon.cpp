#include <jorvcore/peerdaemon.h>

#include <jorvcore/messagecodex.h>
#include <jorvcore/multipeerspur.h>
#include <jorvcore/remotepublisher.h>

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
        UpdateEvent e = MessageCodex::DecodeUpdate(body);
        // The peer's own user data is not passed on: the update must name this link,
        // so that the answer can be told apart from other hosts' writes.
        if (remotePublisher *shadow = manager() ? manager()->GetSubscriber(e.handle) : nullptr)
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
