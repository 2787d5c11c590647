/*
 * Carries a router link in both directions. Incoming bytes pass from slot_readyRead through
 * m_cutter, which yields whole messages; codex has each one checked by GdsWire::Parse and dispatch
 * then acts on it, by name for the router's offers and by id for subscriptions and publishers.
 * Outgoing messages meet in UserSendMessage, which puts the length in front. A bridge comes about
 * when m_wantedNames and m_foundNames hold the same local name, whichever was filled first. The id
 * maps have a mutex each, and objects are deleted outside it because unregistering takes it again.
 */
#include <jorvlib/gds_codex.h>

#include <jorvlib/elementconversions.h>
#include <jorvlib/liblogging.h>
#include <jorvlib/qnxspur.h>
#include <jorvlib/stecsubscriber.h>
#include <jorvlib/vqpublisher.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/jorvqtcpserver.h>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>

namespace jvl {
namespace QXX {

gds_codex::gds_codex(QnxSpur &owner, QString prefix, int linkId, QString peerName, QObject *parent)
    : QTcpSocket(parent),
      m_owner(&owner),
      m_linkId(linkId),
      m_peerName(peerName),
      m_cloud(PropagateCloudInstance()),
      m_prefix(prefix),
      m_mapping(!prefix.isEmpty())
{
    RegisterQnxMetaTypes();
    connect(this, &QAbstractSocket::connected, this, &gds_codex::slot_connected);
    connect(this, &QAbstractSocket::disconnected, this, &gds_codex::slot_disconnected);
    connect(this, &QIODevice::readyRead, this, &gds_codex::slot_readyRead);
    // Takes over the names subscribed before this link existed; the two cloud signals connected
    // below tell only of later changes.
    for (const QString &name : m_cloud->GetLocalJorvSubscriptionNames())
        m_wantedNames.insert(name, name);
    connect(m_cloud, &CloudInstance::Signal_NameAdded, this, &gds_codex::slot_newpublication);
    connect(m_cloud, &CloudInstance::Signal_NameRemoved, this, &gds_codex::slot_lostpublication);
}

// Subscriptions and publishers are deleted from copies of the maps, with the locks released: a
// destructor that unregisters itself takes the same non-recursive mutex and changes the map being
// walked. The names are withdrawn while the members are still whole.
gds_codex::~gds_codex()
{
    emit SignalLostRemoteDescriptor(m_socketDescriptor);
    QMap<long, VQSubscriber *> subscriptions;
    QMap<long, VQPublisher *> publishers;
    {
        QMutexLocker locker(&m_subscriptionLock);
        subscriptions = m_subscriptions;
    }
    qDeleteAll(subscriptions);
    {
        QMutexLocker locker(&m_publisherLock);
        publishers = m_publishers;
        m_publishers.clear();
    }
    qDeleteAll(publishers);
    withdrawFoundNames();
    // The socket's own destructor would report the closing to slots of a half-destroyed
    // object.
    blockSignals(true);
    abort();
}

void gds_codex::setTimeouts(int frameMs, int silenceMs)
{
    // Brings one timer in line with its bound: 0 or less removes it, otherwise it is made on first
    // use and kept for later calls. The other methods therefore read a null timer as "no bound".
    const auto clock = [this](QTimer *&timer, int ms, void (gds_codex::*expired)()) {
        if (ms <= 0) {
            delete timer;
            timer = nullptr;
            return;
        }
        if (!timer) {
            timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, expired);
        }
        timer->setInterval(ScaledInterval(ms));
    };
    // Kept as given, while the timers run on the scaled interval, so that the log lines name the
    // configured figure.
    m_frameMs = frameMs;
    m_silenceMs = silenceMs;
    clock(m_frameTimer, frameMs, &gds_codex::frameTimedOut);
    clock(m_silenceTimer, silenceMs, &gds_codex::silenceTimedOut);
    // On a link that is already connected slot_connected has had its turn, so the silence clock
    // must start here. The frame clock needs no start, as runClocks sets it going once part of a
    // message is waiting.
    if (m_silenceTimer && state() == ConnectedState)
        m_silenceTimer->start();
}

// The length counts the message without its own four bytes: for 5 bytes, 05 00 00 00 goes out and
// then the 5 bytes, 9 in all. A length of 0 sends the length field alone. data must hold length
// bytes.
void gds_codex::UserSendMessage(int length, void *data)
{
    if (!m_connected || length < 0)
        return;
    char field[4];
    qToLittleEndian<qint32>(length, field);
    write(field, 4);
    write(static_cast<const char *>(data), length);
}

void gds_codex::send(const QByteArray &message)
{
    // The cast only meets the signature: UserSendMessage reads the bytes. An override must not
    // write through the pointer, since the message may share its storage with other copies.
    UserSendMessage(message.size(), const_cast<char *>(message.constData()));
}

// Names are filed under their local form, the router's own form being the value, because the
// wanted names and the cloud know only the local one while a subscription needs the router's.
void gds_codex::NameFound(QString &name, PblHdr *header)
{
    const QString local = m_mapping ? GdsWire::MapName(m_prefix, name) : name;
    const int bound = m_owner->settings().maxOfferedNames;
    // The bound stops only names that are new. With a bound of 2 and a and b on file, c is refused
    // but a repeated offer of a still passes and refreshes its entry. Each refusal is counted,
    // also when LogThisRepeat keeps it out of the log.
    if (m_foundNames.size() >= bound && !m_foundNames.contains(local)) {
        if (LogThisRepeat(++m_namesRefused))
            qCWarning(lcQnx).noquote() << QStringLiteral("qnxtalk: %1 offers more than %2 names - refusing %3 (%4 "
                                                         "refused so far)")
                                              .arg(peerText()).arg(bound).arg(LogSafeText(name)).arg(m_namesRefused);
        return;
    }
    emit sigNameFound(name, *header);
    emit SignalNewRemotePublication(m_socketDescriptor, name);
    // Filed before bridging and before the cloud is told, so that code reacting to either already
    // finds the name among those offered.
    m_foundNames.insert(local, name);
    if (m_wantedNames.contains(local))
        bridge(name, local);
    m_cloud->RemotePublicationName(m_peerName, local,
                                   UserDataProperty(QStringLiteral("from gds"), header->count, 1,
                                                    CloudTypeOfCode(header->type), m_owner->settings().global),
                                   true);
}

// Must map the name just as NameFound does, or the entry would not be found. A bridge made for the
// name stays in m_bridged, so if the router offers the name again no second subscription is made.
void gds_codex::NameLost(QString &name)
{
    const QString local = m_mapping ? GdsWire::MapName(m_prefix, name) : name;
    m_cloud->RemotePublicationName(m_peerName, local, UserDataProperty(), false);
    m_foundNames.remove(local);
}

void gds_codex::withdrawFoundNames()
{
    // Works from a copy and empties the map first. A call that comes in while the cloud is being
    // told finds nothing left, and so does the destructor's call after slot_disconnected has run.
    const QMap<QString, QString> found = m_foundNames;
    m_foundNames.clear();
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        m_cloud->RemotePublicationName(m_peerName, it.key(), UserDataProperty(), false);
}

// Makes at most one subscription for a local name, however often it is offered or wanted. The lock
// is released while the subscriber is constructed, since RegisterSubscriber needs it.
void gds_codex::bridge(const QString &routerName, const QString &localName)
{
    {
        QMutexLocker locker(&m_subscriptionLock);
        if (m_bridged.contains(localName))
            return;
    }
    auto *subscriber = new StecSubscriber(m_owner->getInterface(), this, m_owner->settings().global,
                                          routerName, localName, QVariant(m_peerName), 0, 0, nullptr);
    QMutexLocker locker(&m_subscriptionLock);
    // The id is kept as the value because UnRegisterSubscriber knows only the id and has to find
    // the name from it.
    m_bridged.insert(localName, subscriber->GetId());
}

// A second registration under an id replaces the first and deletes it. The steps are in this order
// because a destructor that unregisters its id would otherwise wipe out the new entry, or wait
// forever for the lock held here.
int gds_codex::RegisterSubscriber(long id, VQSubscriber *subscriber)
{
    VQSubscriber *earlier = nullptr;
    {
        QMutexLocker locker(&m_subscriptionLock);
        earlier = m_subscriptions.take(id);
        m_subscriptionNames.remove(id);
    }
    // Registering the same object again must not delete it, as it goes straight back into the map
    // below.
    if (earlier && earlier != subscriber)
        delete earlier;
    QMutexLocker locker(&m_subscriptionLock);
    m_subscriptions.insert(id, subscriber);
    m_subscriptionNames.insert(id, subscriber->GetRouterName());
    return 1;
}

int gds_codex::UnRegisterSubscriber(long id)
{
    {
        QMutexLocker locker(&m_subscriptionLock);
        m_subscriptions.remove(id);
        m_subscriptionNames.remove(id);
        // m_bridged is keyed by name, so the id is looked for among the values. The loop must end
        // after erase, which leaves the iterator unusable. With the entry gone, bridge can make a
        // new subscription for the name.
        for (auto it = m_bridged.begin(); it != m_bridged.end(); ++it) {
            if (it.value() == id) {
                m_bridged.erase(it);
                break;
            }
        }
    }
    // Sent after the lock is released. Once the link is down this writes nothing, so unregistering
    // then only tidies the maps.
    send(GdsWire::Unsubscribe(qint32(id)));
    return 1;
}

// Replaces an earlier publisher in the same order as RegisterSubscriber, and for the same reasons:
// take it out, delete it unlocked, then insert the new one.
int gds_codex::RegisterPublisher(long id, VQPublisher *publisher)
{
    VQPublisher *earlier = nullptr;
    {
        QMutexLocker locker(&m_publisherLock);
        earlier = m_publishers.take(id);
    }
    if (earlier && earlier != publisher)
        delete earlier;
    QMutexLocker locker(&m_publisherLock);
    m_publishers.insert(id, publisher);
    return 1;
}

int gds_codex::UnRegisterPublisher(long id)
{
    {
        QMutexLocker locker(&m_publisherLock);
        m_publishers.remove(id);
    }
    send(GdsWire::WithdrawPublisher(qint32(id)));
    return 1;
}

void gds_codex::RequestUpdate(long id, PblId pblid, unsigned char kind, JorvVArray &values, int index)
{
    // Held from building to sending, so one write request is finished before the next begins.
    QMutexLocker locker(&m_writeLock);
    QByteArray message;
    GdsWire::UnfitElement unfit;
    switch (GdsWire::BuildWrite(qint32(id), pblid, kind, values, index, &message, &unfit)) {
    case GdsWire::WriteBuilt:
        send(message);
        break;
    case GdsWire::WriteUnfit:
        // unfit.element counts within values, while the log names the element of the tag. With
        // index 10 and the fourth value unfit, element is 3: the line says 13 but shows
        // values.value(3). A negative index counts as 0 here because BuildWrite sends it as 0.
        qCWarning(lcQnx).noquote() << LogSafeText(elements::UnfitElementLine(
            writtenName(id), qMax(index, 0) + unfit.element, values.value(unfit.element), unfit.range, unfit.what));
        break;
    case GdsWire::WriteTooLarge:
        qCWarning(lcQnx).noquote()
            << QStringLiteral("qnxtalk: write of %1 values to %2 refused: it does not fit the %3-byte message buffer")
                   .arg(values.size()).arg(peerText()).arg(GdsWire::WriteBufferSize);
        break;
    case GdsWire::WriteMixedSizes:
        qCWarning(lcQnx).noquote()
            << QStringLiteral("qnxtalk: write of %1 byte strings to %2 refused: their lengths differ")
                   .arg(values.size()).arg(peerText());
        break;
    case GdsWire::WriteNothing:
        break;
    }
}

void gds_codex::DataFromGds(VQSubscriber *subscriber, const void *data, int index, int count,
                            unsigned char type, unsigned int elementSize)
{
    // Set before the values go in, so that whatever UpdateValues sets off already sees the type
    // these values came with.
    subscriber->SetArticleType(type);
    JorvVArray values = GdsWire::DecodeValues(static_cast<const char *>(data), count, type, elementSize);
    subscriber->UpdateValues(values, index);
}

void gds_codex::DataFromGds(VQPublisher *publisher, const void *data, int index, int count,
                            unsigned char type, unsigned int elementSize)
{
    JorvVArray values = GdsWire::DecodeValues(static_cast<const char *>(data), count, type, elementSize);
    // A publisher gets the values by signal rather than by a call, and no article type is set on
    // it.
    emit publisher->usi_UpdateValues(values, index);
}

long gds_codex::getGdsId()
{
    QMutexLocker locker(&m_idLock);
    // Hands out the current number and then steps it: 100, 101, 102 and so on. Numbers are not
    // reused within a link, but each link counts for itself, so an id means something only
    // together with its link.
    return m_idCounter++;
}

QString gds_codex::GetVersion()
{
    // Empty until a 'Y' message arrives; a disconnection does not reset it.
    return m_version;
}

// For callers to hold around several steps; no method of this class takes it. Each call needs its
// CreationUnlock, and the same thread must not lock twice, since the mutex is not recursive.
void gds_codex::CreationLock()
{
    m_creationLock.lock();
}

void gds_codex::CreationUnlock()
{
    m_creationLock.unlock();
}

QString gds_codex::writtenName(long id)
{
    // The tag a local write came from: the bridged publication's name where there is one.
    if (VQSubscriber *subscriber = findSubscriber(id)) {
        if (auto *bridged = qobject_cast<StecSubscriber *>(subscriber))
            return bridged->GetLocalName();
        return subscriber->GetRouterName();
    }
    // Also reached for an id that is registered nowhere; id 105 then reads as the peer's text
    // followed by "publisher #105".
    return QStringLiteral("%1 publisher #%2").arg(peerText()).arg(id);
}

// Gives null for an id that is not registered. The lock covers the lookup alone, so the pointer
// holds only as long as the subscriber is not deleted.
VQSubscriber *gds_codex::findSubscriber(long id)
{
    QMutexLocker locker(&m_subscriptionLock);
    return m_subscriptions.value(id);
}

VQPublisher *gds_codex::findPublisher(long id)
{
    QMutexLocker locker(&m_publisherLock);
    return m_publishers.value(id);
}

int gds_codex::heartbeats()
{
    QMutexLocker locker(&m_heartbeatLock);
    return m_heartbeats;
}

void gds_codex::codex(QByteArray message)
{
    RouterMessage m;
    QString why;
    switch (GdsWire::Parse(message, &m, &why)) {
    case GdsWire::Empty:
        return;
    // An unknown command is reported but the link stays up: the frame was cut by its length, so
    // the next message still begins in the right place.
    case GdsWire::Unknown:
        emit sigLibError(tr("codex Unknown message cmd"));
        return;
    // Here the command is known but its fields do not fit the message, which ends the link.
    case GdsWire::Malformed:
        dropMalformed(why);
        return;
    case GdsWire::Known:
        dispatch(message, m);
        return;
    }
}

void gds_codex::dispatch(const QByteArray &message, const RouterMessage &m)
{
    // Copies, because NameFound and NameLost take their arguments by non-const reference and m
    // must stay as parsed.
    QString text = m.text;
    PblHdr header = m.header;
    switch (m.command) {
    // All three offer a name. 'A' brings no header, so NameFound then files it with the default
    // header values.
    case 'A':
    case 'a':
    case 'r':
        NameFound(text, &header);
        return;
    case 'X':
        emit sigNameLost(text, m_emptyHeader);
        NameLost(text);
        return;
    case 'Y':
        m_version = text;
        emit sigRouterVersion(text);
        m_versionKnown = true;
        return;
    case 'Z': {
        // A heartbeat is answered with the very same bytes, before it is counted.
        send(message);
        int beats = 0;
        {
            QMutexLocker locker(&m_heartbeatLock);
            beats = ++m_heartbeats;
        }
        emit sigRouterVersionHeartBeat(QStringLiteral("HeartBeat %1").arg(beats));
        return;
    }
    default:
        break;
    }

    // The rest name one of this link's subscriptions or publishers; others are ignored.
    VQSubscriber *subscriber = findSubscriber(m.id);
    // At most one of the two pointers is set; a subscriber wins if both maps hold the id. The
    // branches below rely on this.
    VQPublisher *publisher = subscriber ? nullptr : findPublisher(m.id);
    switch (m.command) {
    case 'D':
        // Checked only for an id in use, so data for an unknown id is dropped without a count or a
        // log line. Parse has already made sure that the message holds all count elements from
        // DataOffset on.
        if ((subscriber || publisher) && !withinBound(m))
            break;
        if (subscriber)
            DataFromGds(subscriber, message.constData() + GdsWire::DataOffset, m.index, m.count, m.type, m.elementSize);
        else if (publisher)
            DataFromGds(publisher, message.constData() + GdsWire::DataOffset, m.index, m.count, m.type, m.elementSize);
        break;
    case 'E':
        if (publisher)
            emit publisher->usi_UserRequestUpdate(m.pblid, m.index, m.count);
        break;
    case 'F':
        // The request without a range: it is turned into one for everything, from element 0 to the
        // publisher's count, under the publisher's own PblId.
        if (publisher)
            emit publisher->usi_UserRequestUpdate(publisher->GetPblId(), 0, publisher->GetCount());
        break;
    case 'G':
        if (publisher) {
            // The id and the valid mark are set before the signal, so a receiver can already use
            // both. A subscriber takes over the id alone.
            publisher->SetPblId(m.pblid);
            publisher->SetValid(true);
            emit publisher->usi_PublisherValid(1);
        } else if (subscriber) {
            subscriber->SetPblId(m.pblid);
        }
        break;
    case 'L':
        if (subscriber) {
            emit subscriber->usi_ProcedureError(text);
            emit sigLibError(tr("codex PROCEEDURE_ERROR subscriber") + text);
        } else if (publisher) {
            emit publisher->usi_ProcedureError(text);
            emit sigLibError(tr("codex PROCEEDURE_ERROR publisher") + text);
        }
        break;
    case 'M':
        if (publisher) {
            emit publisher->usi_PublicationError();
            emit sigLibError(tr("codex PUBLICATION_ERROR"));
        }
        break;
    case 'N':
        if (subscriber) {
            emit subscriber->usi_SubscriptionError();
            emit sigLibError(tr("codex SUBSCRIPTION_ERROR"));
        }
        break;
    case 'O':
        if (subscriber)
            subscriber->SetHasPublisher(1);
        break;
    case 'P':
        if (subscriber) {
            // Takes back what 'G' and 'O' set: the PblId is emptied and the publisher flag
            // cleared.
            subscriber->SetPblId(PblId {});
            subscriber->SetHasPublisher(0);
        }
        break;
    case 'S':
    case 's':
        if (publisher)
            emit publisher->usi_PublicationExists(m.command == 'S' ? 1 : 0);
        break;
    default:
        break;
    }
}

void gds_codex::slot_connected()
{
    // Set before sigSocketState, since UserSendMessage drops everything while it is false and a
    // receiver may want to send at once.
    m_connected = true;
    // Remembered because the socket no longer knows its descriptor after closing, while
    // slot_disconnected still has to report it.
    m_socketDescriptor = int(socketDescriptor());
    // Remains of an earlier connection would otherwise be read as the start of this one. The
    // silence clock starts now, not at the first message, so a peer that never sends is closed as
    // well.
    m_cutter.clear();
    if (m_silenceTimer)
        m_silenceTimer->start();
    emit sigSocketState(true);
    m_owner->Alarm(tr("QNX Connected Socket %1").arg(m_socketDescriptor));
}

void gds_codex::slot_disconnected()
{
    // The closing can be noticed twice, by slot_readyRead finding the device closed and by the
    // socket's own signal. The first pass leaves false and -1, so the second ends here.
    if (!m_connected && m_socketDescriptor < 0)
        return; // handled already
    // Cleared first: subscribers and publishers that unregister while being deleted below then
    // send nothing into the closed socket.
    m_connected = false;
    m_cutter.clear();
    for (QTimer *timer : {m_frameTimer, m_silenceTimer})
        if (timer)
            timer->stop();
    emit sigSocketState(false);
    emit SignalLostRemoteDescriptor(m_socketDescriptor);
    QMap<long, VQSubscriber *> subscriptions;
    QMap<long, VQPublisher *> publishers;
    {
        QMutexLocker locker(&m_subscriptionLock);
        subscriptions = m_subscriptions;
    }
    for (auto it = subscriptions.cbegin(); it != subscriptions.cend(); ++it) {
        // The router name is read before the delete. The walk is over a copy because unregistering
        // alters m_subscriptions.
        emit SignalLostRemotePublication(m_socketDescriptor, it.value()->GetRouterName());
        delete it.value();
    }
    {
        QMutexLocker locker(&m_publisherLock);
        publishers = m_publishers;
        m_publishers.clear();
    }
    qDeleteAll(publishers);
    {
        QMutexLocker locker(&m_subscriptionLock);
        m_subscriptionNames.clear();
    }
    // The router's names go with it: nothing would keep them up to date any more.
    withdrawFoundNames();
    m_owner->Alarm(tr("QNX Lost Socket %1").arg(m_socketDescriptor));
    // Reset last, since the signals and the alarm above still report the old descriptor.
    m_socketDescriptor = -1;
}

void gds_codex::slot_readyRead()
{
    if (!isOpen()) {
        slot_disconnected();
        return;
    }
    m_cutter.append(readAll());
    // Handling a message may close the socket or delete this link.
    QPointer<gds_codex> self(this);
    QByteArray message;
    QString why;
    bool completed = false;
    // One read may bring several messages, or only part of one. Given a length of 3, its 3 bytes
    // and 2 bytes more, the first round handles a message, the second finds NeedMore, and the 2
    // bytes wait for the next read.
    for (;;) {
        const GdsFrameCutter::Result r = m_cutter.next(&message, &why);
        if (r == GdsFrameCutter::NeedMore) {
            runClocks(completed);
            return;
        }
        if (r == GdsFrameCutter::Bad) {
            dropMalformed(why);
            return;
        }
        completed = true;
        codex(message);
        // self is tested first: if the link was deleted, not even isOpen may be called. Messages
        // still in the cutter after a close are left unhandled.
        if (!self || !isOpen())
            return;
    }
}

// Only a whole message restarts the silence clock; single bytes do not count as a sign of life.
// The frame clock is restarted when a message was completed and another has begun, but more bytes
// of the same message leave it running. With 500 ms, bytes at 0 and at 400 ms do not move the end
// beyond 500 ms.
void gds_codex::runClocks(bool completed)
{
    if (completed && m_silenceTimer)
        m_silenceTimer->start();
    if (!m_frameTimer)
        return;
    // The clock runs from the first byte of a message to its last.
    if (m_cutter.buffered() == 0 && m_cutter.pendingLength() == 0)
        m_frameTimer->stop();
    else if (completed || !m_frameTimer->isActive())
        m_frameTimer->start();
}

void gds_codex::frameTimedOut()
{
    if (state() != ConnectedState || (m_cutter.buffered() == 0 && m_cutter.pendingLength() == 0))
        return;
    qCWarning(lcQnx).noquote() << QStringLiteral("qnxtalk: message from %1 not complete within %2 ms - closing the "
                                                 "connection")
                                      .arg(peerText()).arg(m_frameMs);
    // Emptied so that the half message is gone before abort(), whose disconnected signal leads to
    // slot_disconnected and the rest of the cleaning up.
    m_cutter.clear();
    abort();
}

void gds_codex::silenceTimedOut()
{
    if (state() != ConnectedState)
        return;
    qCWarning(lcQnx).noquote() << QStringLiteral("qnxtalk: no message from %1 within %2 ms - closing the connection")
                                      .arg(peerText()).arg(m_silenceMs);
    m_cutter.clear();
    abort();
}

bool gds_codex::withinBound(const RouterMessage &m)
{
    // Added in 64 bits so that the sum cannot wrap. With a bound of 1000, index 990 and count 10
    // end at 1000 and pass; count 11 ends at 1001 and is refused.
    const qint64 end = qint64(m.index) + m.count;
    const int bound = m_owner->settings().maxWriteValues;
    if (end <= bound)
        return true;
    if (LogThisRepeat(++m_refusedData)) {
        QString name;
        {
            QMutexLocker locker(&m_subscriptionLock);
            // Holds names for subscriptions only, so a refusal for a publisher's id is logged with
            // an empty name.
            name = m_subscriptionNames.value(m.id);
        }
        qCWarning(lcQnx).noquote()
            << QStringLiteral("qnxtalk: data from %1 for '%2' ends at %3, beyond the bound %4 - refused "
                              "(%5 so far from this link)")
                   .arg(peerText(), LogSafeText(name)).arg(end).arg(bound).arg(m_refusedData);
    }
    return false;
}

// The counterpart of NameFound: the wish is noted in any case, and the bridge is made now if the
// router has already offered the name, otherwise when it does.
void gds_codex::slot_newpublication(QString newPub)
{
    m_wantedNames.insert(newPub, newPub);
    const auto found = m_foundNames.constFind(newPub);
    if (found != m_foundNames.cend())
        bridge(found.value(), newPub);
}

void gds_codex::slot_lostpublication(QString Pub)
{
    // Only the wish is dropped. An existing bridge lasts until its subscriber is unregistered or
    // the link goes down.
    m_wantedNames.remove(Pub);
}

void gds_codex::dropMalformed(const QString &why)
{
    qCWarning(lcQnx).noquote()
        << QStringLiteral("qnxtalk: malformed message from %1 - %2 - closing the connection").arg(peerText(), why);
    // What is buffered behind the malformed message is discarded unread, and abort() also drops
    // output not yet sent.
    m_cutter.clear();
    abort();
}

QString gds_codex::peerText() const
{
    return JorvQTcpServer::peerText(*this);
}

} // namespace QXX
} // namespace jvl
