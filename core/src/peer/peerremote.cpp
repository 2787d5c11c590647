#include <jorvcore/peer/peerremote.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/delivery/threadmailbox_p.h>
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/multipeerspur.h>
#include <jorvcore/peer/remotesubsriber.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/logtext.h>
#include <jorvcore/peer/peersettings.h>

#include <QtCore/QDebug>

namespace jvl {
namespace UCON {

namespace {
const char kAttachmentAnswer[] = "Server Answers Clients Attachment";
}

PeerRemote::PeerRemote(MultiPeerSpur *manager, int socketDescriptor, QObject *parent)
    : PeerClient(manager, socketDescriptor, parent), m_cloud(PropagateCloudInstance(nullptr))
{
    connect(m_cloud, &CloudInstance::Signal_NameAdded, this, &PeerClient::Slot_NameAdded);
}

PeerRemote::~PeerRemote()
{
    // The peer is gone for this host: withdraw its names, take the shadows down.
    forgetAll();
}

void PeerRemote::ReceiveStream(QByteArray &body)
{
    const int command = MessageCodex::DecodeCMD(body);
    // The updates of one read go to the local subscribers together, at the end of the
    // read (the transport releases them); anything else first sends what is held, so
    // that it keeps its place behind the updates before it.
    if (command == MessageCodex::CmdUpdate)
        Internal::HeldParcels::Hold();
    else
        Internal::HeldParcels::Release();
    switch (command) {
    case MessageCodex::CmdUpdate: {
        UpdateEvent e;
        if (!decodeUpdate(body, &e))
            break;
        if (remoteSubsriber *shadow = m_shadowsByHandle.value(e.handle))
            shadow->Update(e.values, e.index, e.userData);
        break;
    }
    case MessageCodex::CmdNewName: {
        NewName n = MessageCodex::DecodeNewNames(body);
        // Names are never offered onward from here.
        n.property.global = false;
        const auto old = m_offeredByName.constFind(n.name);
        if (old == m_offeredByName.constEnd() && !roomForName(n.name))
            break;
        if (old != m_offeredByName.constEnd() && old->first != n.handle) {
            m_offeredByHandle.remove(old->first);
            m_asked.remove(old->first);
        }
        m_offeredByName.insert(n.name, Offer(n.handle, n.property));
        m_offeredByHandle.insert(n.handle, Named(n.name, n.property));
        if (manager())
            manager()->RemotePublicationNameFound(n.name, n.property, true);
        if (!m_shadowsByName.contains(n.name) && m_cloud->IsSubscriptionRegistered(n.name))
            attach(n.handle);
        break;
    }
    case MessageCodex::CmdPublish: {
        // The frame's judge has refused what nobody asked for; the handle is checked
        // again all the same before the values are decoded.
        const int handle = MessageCodex::DecodeHND(body);
        const auto offered = m_offeredByHandle.constFind(handle);
        if (offered == m_offeredByHandle.constEnd())
            break;
        // A repeated publish (several attaches crossed on the wire) refreshes the one
        // shadow instead of making a second publication of the name.
        remoteSubsriber *shadow = m_shadowsByHandle.value(handle);
        if (!shadow && !m_asked.contains(handle)) {
            refuseUnasked(offered->first, -1);
            break;
        }
        PublishThis p = MessageCodex::DecodePublishMessage(body);
        if (!shadow) {
            m_asked.remove(p.handle);
            const QString name = offered->first;
            shadow = new remoteSubsriber(p.handle, manager() ? manager()->plugin() : nullptr, name,
                                         offered->second, this);
            m_shadowsByHandle.insert(p.handle, shadow);
            m_shadowsByName.insert(name, shadow);
            connect(shadow, &remoteSubsriber::SignalUserRequestAutoUpdate, this,
                    &PeerClient::SlotUserRequestAutoUpdate);
        }
        // A publish carries the whole array: a shorter one than the shadow holds means
        // the serving host's tag shrank.
        if (shadow->getCount() > p.values.size())
            shadow->Clear();
        shadow->Update(p.values, 0, QVariant(QString::fromLatin1(kAttachmentAnswer)));
        break;
    }
    case MessageCodex::CmdPublisherDown: {
        const int handle = MessageCodex::DecodeHND(body);
        const auto offered = m_offeredByHandle.constFind(handle);
        if (offered == m_offeredByHandle.constEnd())
            break;
        const Named named = *offered;
        if (manager())
            manager()->RemotePublicationNameFound(named.first, named.second, false);
        m_offeredByHandle.remove(handle);
        m_offeredByName.remove(named.first);
        m_asked.remove(handle);
        remoteSubsriber *shadow = m_shadowsByHandle.take(handle);
        m_shadowsByName.remove(named.first);
        delete shadow;
        break;
    }
    default:
        PeerClient::ReceiveStream(body);
        break;
    }
}

void PeerRemote::NameAdded(QString name)
{
    if (m_shadowsByName.contains(name))
        return;
    const auto offered = m_offeredByName.constFind(name);
    if (offered != m_offeredByName.constEnd())
        attach(offered->first);
}

void PeerRemote::attach(int handle)
{
    m_asked.insert(handle);
    Send(MessageCodex::ConstructAttachToGlobalPub(handle));
}

bool PeerRemote::roomForName(const QString &name)
{
    const int bound = manager() ? manager()->settings().maxOfferedNames : PeerSettings().maxOfferedNames;
    if (m_offeredByName.size() < bound)
        return true;
    if (LogThisRepeat(++m_namesRefused))
        qCWarning(lcPeer).noquote() << "Peer link:" << peerText() << "offers more than" << bound
                                    << "names - refusing" << LogSafeText(name)
                                    << QStringLiteral("(%1 refused so far)").arg(m_namesRefused);
    return false;
}

PeerFrameCutter::Verdict PeerRemote::judgeHead(const char *body, int size, int whole)
{
    qint32 command = 0;
    qint32 handle = 0;
    if (!MessageCodex::DecodeHead(body, size, &command, &handle))
        return size < whole ? PeerFrameCutter::Undecided : PeerFrameCutter::Take;
    if (command != MessageCodex::CmdPublish || m_shadowsByHandle.contains(handle) || m_asked.contains(handle))
        return PeerFrameCutter::Take;
    // A handle never offered is ignored as before, without a line.
    const auto offered = m_offeredByHandle.constFind(handle);
    if (offered != m_offeredByHandle.constEnd())
        refuseUnasked(offered->first, whole);
    return PeerFrameCutter::Skip;
}

void PeerRemote::refuseUnasked(const QString &name, int bytes)
{
    if (!LogThisRepeat(++m_publishesRefused))
        return;
    const QString dropped = bytes >= 0 ? QStringLiteral(", its %1 bytes dropped unread").arg(bytes) : QString();
    qCWarning(lcPeer).noquote() << "Peer link: publish of" << LogSafeText(name) << "from" << peerText()
                                << "that no subscription here asked for - refused" + dropped
                                << QStringLiteral("(%1 refused so far)").arg(m_publishesRefused);
}

void PeerRemote::UserRequestAutoUpdate(int handle, JorvVArray values, int index, QVariant userData)
{
    Send(MessageCodex::ConstructUpdate(handle, index, values, userData, MessageCodex::CmdUpdateRequest));
}

void PeerRemote::PeerDown()
{
    // The offered names are forgotten too: after a reconnection the serving host offers
    // them again, possibly under other handles, and a stale handle must not be attached.
    forgetAll();
}

void PeerRemote::connectionLost()
{
    forgetAll();
}

void PeerRemote::forgetAll()
{
    const QList<remoteSubsriber *> shadows = m_shadowsByHandle.values();
    m_shadowsByHandle.clear();
    m_shadowsByName.clear();
    qDeleteAll(shadows);
    AllRemoteComingOffLine();
    m_offeredByHandle.clear();
    m_offeredByName.clear();
    m_asked.clear();
}

void PeerRemote::AllRemoteComingOffLine()
{
    if (!manager())
        return;
    for (auto it = m_offeredByHandle.constBegin(); it != m_offeredByHandle.constEnd(); ++it)
        manager()->RemotePublicationNameFound(it->first, it->second, false);
}

void PeerRemote::getRemotePublicationNameInfo(const QString &peer, QList<RemoteSper> &list)
{
    for (auto it = m_offeredByHandle.constBegin(); it != m_offeredByHandle.constEnd(); ++it) {
        RemoteSper r;
        r.name = it->first;
        r.peer = peer;
        r.property = it->second;
        list.append(r);
    }
}

} // namespace UCON
} // namespace jvl
