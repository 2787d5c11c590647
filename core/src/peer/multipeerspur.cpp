/*
 * Runs one end of the peer connection, in the role Load reads from the peer argument. A daemon
 * listens, keeps a shadow with its own handle for each global publication, and offers the shadows
 * to its serving links; a client holds a single link and a timer that retries the connection.
 * Serving links are filed by socket descriptor. Shadows are filed both by name and by handle, and
 * the two maps must hold the same objects. Unload takes everything down in a fixed order: timer,
 * tag, server, links, shadows.
 */
#include <jorvcore/peer/multipeerspur.h>

#include "linkgroup_p.h"

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/peer/jorvqtcpserver.h>
#include <jorvcore/peer/peerdaemon.h>
#include <jorvcore/peer/peerremote.h>
#include <jorvcore/peer/peersettings.h>
#include <jorvcore/peer/remotepublisher.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/tags/publication.h>

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkInterface>

namespace jvl {
namespace UCON {

MultiPeerSpur::MultiPeerSpur(PluginInterface &plugin)
    : QObject(nullptr), m_linkGroup(std::make_shared<Internal::LinkGroup>()), m_plugin(&plugin)
{
}

MultiPeerSpur::~MultiPeerSpur()
{
    Unload();  // idempotent: releases whatever is still held
}

// Returns true for the daemon role. "NULL:5000" is a daemon on port 5000 and "host:5000" a client;
// with "host:abc" or "host:70000" the number does not fit a quint16, and the default port stays.
bool MultiPeerSpur::ParsePeerArgument(const QString &peerArgument, QString *address, quint16 *port)
{
    *port = DefaultPort;
    const int colon = peerArgument.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        *address = peerArgument;
    } else {
        *address = peerArgument.left(colon);
        bool ok = false;
        const ushort p = peerArgument.mid(colon + 1).toUShort(&ok, 10);
        if (ok)
            *port = p;
    }
    const QString upper = address->toUpper();
    return upper == QLatin1String("NULL") || upper == QLatin1String("-1");
}

qint64 MultiPeerSpur::unsentBytes() const
{
    return m_linkGroup->unsentBytes();
}

qint64 MultiPeerSpur::receivedBytes() const
{
    return m_linkGroup->receivedBytes();
}

bool MultiPeerSpur::isListening() const
{
    return m_server && m_server->isListening();
}

bool MultiPeerSpur::Load(UNIQUID id, QString prefix, QString peerArgument)
{
    // Read once per Load and kept, because admitLink needs the connection limits later.
    m_settings = ReadSettings();
    const PeerSettings &settings = m_settings;
    m_linkGroup->setMaxUnsentBytes(settings.maxUnsentBytesInAll);
    m_linkGroup->setMaxReceiveBytes(settings.maxReceiveBytesInAll);
    m_scrambleKey = settings.scrambleKey;
    m_scrambling = settings.scramble;

    const bool daemon = ParsePeerArgument(peerArgument, &m_address, &m_port);
    if (daemon) {
        // A server from an earlier Load is reused. Its signal is connected only on creation, since
        // a second connection would deliver every socket twice.
        if (!m_server) {
            m_server = new JorvQTcpServer(this);
            connect(m_server, &JorvQTcpServer::newSocketDescription, this, &MultiPeerSpur::slot_NewConnection);
        }
        // A failed listen is only logged; Load goes on and still returns true.
        if (!m_server->listenWith(settings, m_port))
            qCWarning(lcPeer).noquote() << "MultiPeerSpur port busy" << m_port;

        if (!m_connectionsTag) {
            QString interfaces;
            for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
                for (const QNetworkAddressEntry &entry : iface.addressEntries())
                    interfaces += QStringLiteral("<%1 %2>").arg(iface.name(), entry.ip().toString());
            // Only the literal goes through arg(), so a percent sign in the prefix or in an
            // interface name is not taken for a placeholder.
            const QString name = prefix + QStringLiteral(".%1.MultiPeerDaemon.connections.%2.").arg(id).arg(m_port)
                + interfaces;
            m_connectionsTag = new Publication(
                false, m_plugin, name,
                UserDataProperty(QStringLiteral("User connections to peer daemon, it is listing on all possible "
                                                "interface contained in the tagname"),
                                 0, 0, QVariant::String, true),
                m_plugin);
            m_connectionsTag->Update(QVariant(QStringLiteral("Waiting")), 0, QVariant(QStringLiteral("publisher")));
        }
    }
    // Must come before the loop below, because UserNewPublication returns at once while this is
    // false.
    m_loaded = true;

    if (daemon) {
        QList<Sper> names;
        // Picks up publications that existed before this daemon did; later ones arrive through
        // UserNewPublication.
        m_plugin->getAllPublicationNameInfo(names);
        for (const Sper &s : qAsConst(names))
            UserNewPublication(s.name, s.pluginId, s.id, s.property, true);
    } else {
        m_peerName = QStringLiteral("Remote %1:%2").arg(m_address).arg(m_port);
        m_link = new PeerRemote(this, -1, this);
        {
            QWriteLocker locker(&m_lock);
            m_timer = new QTimer(this);
            m_timer->setInterval(ScaledInterval(ReconnectPeriodMs));
            connect(m_timer, &QTimer::timeout, this, &MultiPeerSpur::slot_timeout);
        }
        // Called after the write lock's block has ended, because startTimer takes the same lock
        // for reading.
        startTimer();
        // Connects at once instead of waiting for the first timer period.
        connectLink();
    }
    return true;
}

bool MultiPeerSpur::Unload()
{
    {
        // The timer goes first, so that no new connection attempt starts during the teardown.
        QWriteLocker locker(&m_lock);
        delete m_timer;
        m_timer = nullptr;
    }
    delete m_connectionsTag;
    m_connectionsTag = nullptr;
    if (m_server) {
        if (m_server->isListening())
            m_server->close();
        // From here on m_server is null, which also makes UserNewPublication and
        // slot_DeadConnection return early if the steps below trigger them.
        delete m_server;
        m_server = nullptr;
    }
    // Serving links leave the shadow subscriptions before they go, so that no shadow
    // subscription is left holding a deleted link.
    const QList<PeerClient *> links = m_servingLinks.values();
    m_servingLinks.clear();
    for (PeerClient *link : links) {
        link->Kill();
        delete link;
    }
    // Taken from one map only: both hold the same pointers, and each shadow may be deleted once.
    const QList<remotePublisher *> shadows = m_shadowsByHandle.values();
    m_shadowsByHandle.clear();
    m_shadowsByName.clear();
    qDeleteAll(shadows);
    delete m_link;
    m_link = nullptr;
    return true;
}

void MultiPeerSpur::UserNewSubscription(QString)
{
}

void MultiPeerSpur::RemotePublicationNameFound(QString name, UserDataProperty property, bool valid)
{
    m_plugin->RemotePublicationName(m_peerName, name, property, valid);
}

void MultiPeerSpur::getRemotePublicationNameInfo(QList<RemoteSper> &list)
{
    if (m_link)
        m_link->getRemotePublicationNameInfo(m_peerName, list);
}

void MultiPeerSpur::UserNewPublication(QString name, long, long, UserDataProperty property, bool valid)
{
    // A client has no server and therefore never makes shadows; publications that are not global
    // are not offered to peers.
    if (!m_loaded || !m_server || !property.global)
        return;
    if (valid) {
        // The loop in Load and a later notice may report the same name. The first shadow stays, so
        // peers keep a valid handle.
        if (m_shadowsByName.contains(name))
            return;
        const int handle = m_nextHandle++;
        auto *shadow = new remotePublisher(handle, m_plugin, name, 0, 0, this);
        shadow->Subscribe(QVariant(shadowSubscriberText()));
        m_shadowsByName.insert(name, shadow);
        m_shadowsByHandle.insert(handle, shadow);
        // Links that connect later get this shadow in slot_NewConnection.
        for (PeerClient *link : qAsConst(m_servingLinks))
            link->newPublisher(shadow);
    } else if (remotePublisher *shadow = m_shadowsByName.take(name)) {
        // The handle is asked from the shadow, so this must come before the delete. A withdrawn
        // name without a shadow gives null and is skipped.
        m_shadowsByHandle.remove(shadow->getHND());
        delete shadow;
    }
}

void MultiPeerSpur::AttachSubscription(int handle, PeerClient *link)
{
    // An unknown handle, such as one whose publication has been withdrawn, is ignored.
    if (remotePublisher *shadow = m_shadowsByHandle.value(handle))
        shadow->AttachSubscription(link);
}

remotePublisher *MultiPeerSpur::GetSubscriber(int handle)
{
    return m_shadowsByHandle.value(handle);
}

void MultiPeerSpur::RemoveRemote(PeerClient *link)
{
    // Asks every shadow, as no list is kept here of the shadows a link has attached to.
    for (remotePublisher *shadow : qAsConst(m_shadowsByHandle))
        shadow->RemoveRemote(link);
}

void MultiPeerSpur::startTimer()
{
    // Guards the pointer, which Load and Unload change under the write lock. It is null in a
    // daemon and after Unload.
    QReadLocker locker(&m_lock);
    if (m_timer && !m_timer->isActive())
        m_timer->start();
}

void MultiPeerSpur::stopTimer()
{
    QReadLocker locker(&m_lock);
    if (m_timer && m_timer->isActive())
        m_timer->stop();
}

void MultiPeerSpur::slot_NewConnection(QVariant socket)
{
    bool ok = false;
    int descriptor = socket.toInt(&ok);
    if (!ok)
        descriptor = 0;
    // A link's loss is handled from the event loop, so its descriptor may be in use again
    // before its entry is gone: that link is dead.
    if (PeerClient *stale = m_servingLinks.take(descriptor)) {
        stale->Kill();
        stale->deleteLater();
    }
    auto *link = new PeerDaemon(this, descriptor, this);
    // The check needs the link's transport, so the link is built first and deleted again when
    // refused. It is not filed yet and so does not count among the links already serving.
    if (!admitLink(link)) {
        delete link;  // closes the socket
        return;
    }
    m_servingLinks.insert(descriptor, link);
    // Offers all shadows made so far.
    for (remotePublisher *shadow : qAsConst(m_shadowsByHandle))
        link->newPublisher(shadow);
    refreshConnectionsTag();
}

bool MultiPeerSpur::admitLink(PeerClient *link)
{
    if (!m_server)
        return false;
    // Holds one entry per link, not per host: three links from one host give its address three
    // times, so links per peer can be counted.
    QList<QHostAddress> serving;
    for (PeerClient *other : qAsConst(m_servingLinks))
        serving.append(other->transport()->peerAddress());
    return m_server->admitLink(*link->transport(), serving, m_settings.maxConnections,
                               m_settings.maxConnectionsPerPeer);
}

void MultiPeerSpur::slot_DeadConnection(int socket)
{
    if (!m_server)
        return;
    // Only the link filed under the descriptor: a dead link whose descriptor a newer one
    // took was taken out already.
    auto *from = qobject_cast<PeerClient *>(sender());
    // Example: link A on descriptor 12 is lost and a new link B takes 12 before A's signal is
    // handled. The signal then finds B filed there and must not remove it. Without a PeerClient as
    // sender the descriptor alone decides.
    if (from && m_servingLinks.value(socket) != from)
        return;
    PeerClient *link = m_servingLinks.take(socket);
    if (!link)
        return;
    link->Kill();
    // Deleted later, because the link may be the sender of the signal being handled.
    link->deleteLater();
    refreshConnectionsTag();
}

void MultiPeerSpur::slot_timeout()
{
    connectLink();
}

PeerSettings MultiPeerSpur::ReadSettings()
{
    return PeerSettings::Read();
}

QString MultiPeerSpur::shadowSubscriberText() const
{
    return QStringLiteral("peer daemon");
}

bool MultiPeerSpur::mayConnect()
{
    return true;
}

void MultiPeerSpur::connectLink()
{
    // A link that is connecting or connected is left alone, so the timer can keep firing while the
    // connection stands. mayConnect is asked only when an attempt would really start.
    if (m_link && m_link->transport()->state() == QAbstractSocket::UnconnectedState && mayConnect())
        m_link->transport()->connectToHost(m_address, m_port, QIODevice::ReadWrite,
                                           QAbstractSocket::AnyIPProtocol);
}

void MultiPeerSpur::refreshConnectionsTag()
{
    if (!m_connectionsTag)
        return;
    // Cleared first because the list can be shorter than the last one: after going from three
    // links to two, the update writes only indexes 0 and 1.
    m_connectionsTag->Clear();
    // Never empty: without links the one entry stays "Waiting", otherwise the first link
    // overwrites it.
    JorvVArray list(qMax(1, m_servingLinks.size()));
    list[0] = QStringLiteral("Waiting");
    int i = 0;
    for (PeerClient *link : qAsConst(m_servingLinks))
        list[i++] = link->getInterfaceID().toString();
    m_connectionsTag->Update(list, 0, QVariant(QStringLiteral("publisher")));
}

} // namespace UCON
} // namespace jvl
