/*
 * Drives one TCP link to a controller box: command blocks go out encrypted one at a time, and each
 * decrypted reply leaves as a signal with its completion index. SendCommands stores a batch and
 * sends its first block; after that bytesReady sends the next block whenever a reply is accepted,
 * or receiveTimeout ends the batch with empty replies. The link supervisor's signals lead to
 * connected() and stateChanged(), which both discard a running batch. The batch counts as running
 * while m_currentIndex is below the size of m_commands, so these two must change together. Members
 * are settled before a signal goes out, because a receiver may call straight back into the link.
 */
#include "voithlvm6transceiver.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/modbuslinksettings.h>

#include <sys/socket.h>
#include <cerrno>
#include <cstring>
#include <sys/time.h>

namespace jvl {
namespace voithlvm6 {

namespace {

constexpr int kFirstAttempt = 3000;  // ms after construction or a settings change
constexpr int kSocketTimeout = 2;    // s, the socket's own send and receive time-outs
constexpr quint16 kDefaultPort = 22222;
constexpr quint16 kEchoPort = 7;

QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// What a block and its reply share: the slot and the command's character, in lower case as
// the reply carries it.
QString BlockKey(const QString &block)
{
    // The key is the second character plus the third in lower case: "x2Pabc" gives "2p". A text
    // under three characters, such as the empty reply of a short read, gives a null key.
    return block.size() < 3 ? QString() : block.mid(1, 1) + block.at(2).toLower();
}

} // namespace

// Splits at the first colon: "box1:4000" gives host "box1" and port 4000, while "box1" alone keeps
// 22222.
BoxAddress BoxAddress::Parse(const QString &settings)
{
    BoxAddress a;
    const int colon = settings.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        a.host = settings;
        // Only this exact text selects the echo port; "localhost", or the same address followed by
        // a colon, does not.
        if (a.host == QLatin1String("127.0.0.1"))
            a.port = kEchoPort;
        return a;
    }
    // With nothing before the colon the host is empty, which isValid() refuses whatever the port.
    a.host = settings.left(colon);
    // A port that is no number keeps the default; one that is a number beyond a TCP port's
    // range names no port at all.
    if (!ReadTcpPortPart(settings.mid(colon + 1), &a.port, &a.unfitPort))
        a.port = 0;
    return a;
}

VoithLVM6TransCeiver::VoithLVM6TransCeiver(const QByteArray &key, const QString &settings, int linkIndex,
                                           int reconnectPeriod, DriverInstance *owner)
    : QObject(owner), m_owner(owner), m_linkIndex(linkIndex)
{
    // The transport is set up before the key is checked, since boxAddress() and the destructor use
    // m_transport even on a link that was refused its key.
    auto transport = std::make_unique<BoxTransport>();
    // The plain pointer is taken before the move; afterwards m_links owns the object, which stays
    // at the same place in memory.
    m_transport = transport.get();
    m_transport->setAddress(BoxAddress::Parse(settings));
    m_links.addLink(std::move(transport));
    // The supervisor's own lines would number every box's link #1; this link says its own.
    m_links.setLog([](int, const QString &) {});
    m_links.setRetryInterval(reconnectPeriod);
    m_receiveTimer.setSingleShot(true);

    std::string why;
    const std::vector<uint8_t> keyBytes(key.cbegin(), key.cend());
    if (!m_cipher.setKey(keyBytes, &why)) {
        // The instance has said once why it has no key.
        log(1, QStringLiteral("*** link #%1 not started: %2 ***").arg(m_linkIndex + 1).arg(QString::fromStdString(why)));
        // Leaving here keeps m_started false: no signal is connected and no attempt scheduled,
        // SendCommands refuses every batch, and ChangeLinkSettings stores a new address without
        // starting to reconnect.
        return;
    }
    m_started = true;

    QTcpSocket *socket = m_transport->socket();
    connect(socket, &QTcpSocket::readyRead, this, &VoithLVM6TransCeiver::bytesReady);
    // Handles a connection that ends from outside. When the link closes the socket itself,
    // m_closing is set, so the release already under way is not entered a second time.
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_closing && m_links.isConnected(0))
            m_links.release(0);
    });
    connect(&m_links, &LinkSupervisor::linksUp, this, [this](const QVector<int> &) { connected(); });
    connect(&m_links, &LinkSupervisor::stateChanged, this, &VoithLVM6TransCeiver::stateChanged);
    connect(&m_receiveTimer, &QTimer::timeout, this, &VoithLVM6TransCeiver::receiveTimeout);

    const BoxAddress &a = boxAddress();
    if (a.isValid())
        log(1, QStringLiteral("constructing transceiver for link #%1 @ '%2:%3'").arg(m_linkIndex + 1).arg(a.host).arg(a.port));
    else
        log(1, QStringLiteral("constructing empty transceiver for link #%1").arg(m_linkIndex + 1));
    // The hook and all signal connections are in place before the first attempt is scheduled, so
    // no attempt or state change goes unnoticed.
    m_transport->setAttemptHook([this] { attempt(); });
    m_links.startReconnect(kFirstAttempt);
}

VoithLVM6TransCeiver::~VoithLVM6TransCeiver()
{
    log(1, QStringLiteral("destructing transceiver of link #%1").arg(m_linkIndex + 1));
    m_receiveTimer.stop();
    m_links.stopReconnect();
    // No disconnection is reported from here.
    disconnect(m_transport->socket(), nullptr, this, nullptr);
    // Both senders are cut off before the close below, or closing would run stateChanged() and
    // emit signals from an object half destroyed.
    disconnect(&m_links, nullptr, this, nullptr);
    m_closing = true;
    m_transport->close();
}

void VoithLVM6TransCeiver::log(int level, const QString &text) const
{
    m_owner->Log(level, text);
}

// A null line from the counter means this repetition is not to be logged. Outside a drop for
// silence the text passes uncounted.
void VoithLVM6TransCeiver::logSetUp(const QString &kind, const QString &text)
{
    const QString line = m_dropped ? m_repeatedTimeouts.take(kind, text) : text;
    if (!line.isNull())
        log(1, line);
}

// Only writes the log line for an attempt; it neither opens the socket nor changes any state. A
// port out of range, as in "box1:70000", has its own counted line, while an empty host or a plain
// port 0 ends in the last branch.
void VoithLVM6TransCeiver::attempt()
{
    const BoxAddress &a = boxAddress();
    if (a.isValid())
        logSetUp(QStringLiteral("connect"), QStringLiteral("trying to connect to link #%1 @ '%2:%3' - state: %4")
                   .arg(m_linkIndex + 1).arg(a.host).arg(a.port).arg(int(m_transport->socket()->state())));
    else if (!a.unfitPort.isEmpty())
        m_owner->LogRepeated(1, QStringLiteral("unfit port #%1").arg(m_linkIndex + 1),
                             QStringLiteral("*** invalid IP address / port at link #%1: %2 ***")
                                 .arg(m_linkIndex + 1).arg(a.unfitPort));
    else
        log(1, QStringLiteral("invalid IP address / port at link #%1").arg(m_linkIndex + 1));
}

void VoithLVM6TransCeiver::connected()
{
    // Bytes already waiting cannot answer a block that has not been sent, and left in place they
    // would shift the 16-byte boundaries of all later replies.
    const QByteArray stale = m_transport->socket()->readAll();
    logSetUp(QStringLiteral("connected"),
             QStringLiteral("socket connected, flushing input of link #%1: '%2'").arg(m_linkIndex + 1).arg(Hex(stale)));
    // Cleared only after the line above, so that the "connected" line of a reconnect after silence
    // is still counted.
    m_dropped = false;
    endBatch();
    m_awaited.clear();
    // Set before the signal, so a receiver can start a batch from within it.
    m_connected = true;
    emit SignalLinkConnected(m_linkIndex, true);
    setSocketOptions();
}

// Handles the link being down; the way up belongs to connected(). The down signal also goes out
// when the link was not connected before, so receivers may see it repeated.
void VoithLVM6TransCeiver::stateChanged()
{
    if (m_links.isConnected(0))
        return;
    // m_connected still holds the previous state here, which tells a lost connection from an
    // attempt that failed. Only the loss is logged and arms a reconnect.
    if (m_connected) {
        logSetUp(QStringLiteral("disconnected"), QStringLiteral("socket disconnected of link #%1").arg(m_linkIndex + 1));
        m_links.armReconnect();
    }
    // A dropped batch gets no replies.
    endBatch();
    m_awaited.clear();
    // Cleared before the signal, so that SendCommands called by a receiver is refused.
    m_connected = false;
    emit SignalLinkConnected(m_linkIndex, false);
}

void VoithLVM6TransCeiver::setSocketOptions()
{
    const int fd = int(m_transport->socket()->socketDescriptor());
    // Linger switched on with zero seconds makes closing reset the connection and discard unsent
    // data, instead of going through the normal TCP shutdown.
    const linger hardAbort{1, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hardAbort, sizeof hardAbort) != 0) {
        log(1, QStringLiteral("error setting socket options to hard abort when closing at link #%1: '%2'")
                   .arg(m_linkIndex + 1).arg(QString::fromLocal8Bit(strerror(errno))));
        // A failed option skips the ones after it, but the connection stays in use.
        return;
    }
    // These are whole seconds on the socket itself; the wait for a reply is measured separately by
    // m_receiveTimer.
    const timeval wait{kSocketTimeout, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) {
        log(1, QStringLiteral("error setting socket options for input operations timeout at link #%1: '%2'")
                   .arg(m_linkIndex + 1).arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0)
        log(1, QStringLiteral("error setting socket options for output operations timeout at link #%1: '%2'")
                   .arg(m_linkIndex + 1).arg(QString::fromLocal8Bit(strerror(errno))));
}

bool VoithLVM6TransCeiver::SendCommands(int userKey, int completionBase, int timeout, const JorvStringArray &commands)
{
    if (!m_started || !m_connected || isBusy())
        return false;
    m_userKey = userKey;
    m_completionBase = completionBase;
    m_currentIndex = 0;
    m_commands = commands;
    // The interval is set once per batch, and sendNextCommand restarts the timer for every block,
    // so the time-out applies to each reply and not to the batch as a whole.
    m_receiveTimer.setInterval(ScaledInterval(timeout));
    // With an empty batch this returns at once: no timer runs, no reply signal follows, and the
    // link is not busy.
    sendNextCommand();
    return true;
}

void VoithLVM6TransCeiver::sendNextCommand()
{
    if (m_currentIndex >= m_commands.size())
        return;
    // Every block is 16 characters; a shorter text goes out filled with zero bytes.
    QByteArray plain = m_commands[m_currentIndex].toLatin1().left(int(kAesBlockSize));
    // A text of 5 characters gets 11 zero bytes, one of 16 gets none, and one of 20 has already
    // lost its last 4 above.
    plain.append(QByteArray(int(kAesBlockSize) - plain.size(), '\0'));
    QByteArray sealed(int(kAesBlockSize), '\0');
    m_cipher.encrypt(reinterpret_cast<const uint8_t *>(plain.constData()), reinterpret_cast<uint8_t *>(sealed.data()));
    if (m_owner->VerboseLevel() >= 5)
        log(5, QStringLiteral("sending encrypted command to link #%1 %2->%3").arg(m_linkIndex + 1).arg(Hex(plain), Hex(sealed)));
    else
        log(4, QStringLiteral("sending command to link #%1: %2").arg(m_linkIndex + 1).arg(QString::fromLatin1(plain)));
    m_receiveTimer.start();
    // The awaited key is recorded before the write, so no reply can be looked up before its block
    // is known.
    m_awaited.sent(BlockKey(m_commands[m_currentIndex]));
    m_transport->socket()->write(sealed);
}

void VoithLVM6TransCeiver::bytesReady()
{
    QTcpSocket *socket = m_transport->socket();
    // Fewer than 16 bytes stay in the socket until the rest arrives: of 40 bytes two blocks are
    // handled now and 8 wait.
    while (socket->bytesAvailable() >= qint64(kAesBlockSize)) {
        const QByteArray sealed = socket->read(qint64(kAesBlockSize));
        QString reply;
        if (sealed.size() == int(kAesBlockSize)) {
            QByteArray plain(int(kAesBlockSize), '\0');
            m_cipher.decrypt(reinterpret_cast<const uint8_t *>(sealed.constData()), reinterpret_cast<uint8_t *>(plain.data()));
            reply = QString::fromLatin1(plain);
            if (m_owner->VerboseLevel() >= 5)
                log(5, QStringLiteral("received decrypted reply from link #%1 %2->%3").arg(m_linkIndex + 1).arg(Hex(sealed), Hex(plain)));
            else
                log(4, QStringLiteral("received reply from link #%1: %2").arg(m_linkIndex + 1).arg(reply));
        }
        // Checked before the busy test, since a late reply can arrive while a newer block is
        // outstanding and must not advance that batch.
        if (m_awaited.take(BlockKey(reply)) == AwaitedReplies::Late) {
            // Its block counted as unanswered at its time-out; the block sent now still waits.
            const QString line = m_repeatedTimeouts.take(
                QStringLiteral("late"),
                QStringLiteral("reply after its block's time-out dropped at link #%1: '%2'").arg(m_linkIndex + 1).arg(Hex(sealed)));
            if (!line.isNull())
                log(1, line);
            continue;
        }
        if (!isBusy()) {
            // No command is outstanding: nothing this could answer.
            log(2, QStringLiteral("reply without command dropped at link #%1: '%2'").arg(m_linkIndex + 1).arg(Hex(sealed)));
            continue;
        }
        // Taken before the reply goes out: its receiver may start the next batch at once.
        const int userKey = m_userKey;
        // Completion indices start one above the base: with base 100 the first reply carries 101.
        // The increment also moves the batch on to its next block.
        const int completion = m_completionBase + ++m_currentIndex;
        if (m_currentIndex < m_commands.size()) {
            // The next block leaves before this reply is handed on, so the link stays busy and a
            // receiver cannot start another batch in the middle of this one.
            sendNextCommand();
        } else {
            endBatch();
            // Whatever else is waiting came before the next batch's first block went out.
            if (socket->bytesAvailable() > 0)
                log(2, QStringLiteral("input after the last reply dropped at link #%1: '%2'")
                           .arg(m_linkIndex + 1).arg(Hex(socket->readAll())));
        }
        // Emitted last, from local copies, because a receiver may start a batch here and overwrite
        // the members.
        emit SignalActuatorReply(m_linkIndex, userKey, completion, reply);
    }
}

void VoithLVM6TransCeiver::receiveTimeout()
{
    // The unanswered block is now marked as expired, which lets bytesReady recognise its reply if
    // that still comes.
    m_awaited.expire();
    const QByteArray stale = m_transport->socket()->readAll();
    // A box that stays silent times out every block: its 1st, 10th, 100th... time-out is logged.
    const QString line = m_repeatedTimeouts.take(
        QStringLiteral("timeout"),
        QStringLiteral("socket receive timeout, flushing input of link #%1: '%2'").arg(m_linkIndex + 1).arg(Hex(stale)));
    if (!line.isNull())
        log(1, line);
    // The time-out ends its batch: the link is idle before the first empty reply goes out,
    // so a batch its receivers start from there begins clean.
    const int userKey = m_userKey;
    // With base 100, five commands and two answered, this gives 103 to 105: the silent block and
    // the two never sent. Both bounds must be read before endBatch() clears the members.
    const int first = m_completionBase + m_currentIndex + 1;
    const int last = m_completionBase + m_commands.size();
    endBatch();
    for (int completion = first; completion <= last; ++completion)
        emit SignalActuatorReply(m_linkIndex, userKey, completion, QString());
}

// Clearing the list and the index together makes isBusy() false. m_awaited is left alone, so
// replies to expired blocks are still recognised after a time-out; callers that lose or renew the
// connection clear it themselves.
void VoithLVM6TransCeiver::endBatch()
{
    m_receiveTimer.stop();
    m_commands.clear();
    m_currentIndex = 0;
}

void VoithLVM6TransCeiver::ChangeLinkSettings(const QString &settings)
{
    // The flag keeps the disconnected handler from releasing the link again during the release.
    m_closing = true;
    m_links.release(0);
    m_closing = false;
    // The old connection is closed before the address changes, so nothing more is sent to the
    // former box under the new settings.
    m_transport->close();
    m_transport->setAddress(BoxAddress::Parse(settings));
    if (m_started)
        m_links.startReconnect(kFirstAttempt);
    const BoxAddress &a = boxAddress();
    log(1, QStringLiteral("closed link #%1 and changed link settings to '%2:%3'").arg(m_linkIndex + 1).arg(a.host).arg(a.port));
}

void VoithLVM6TransCeiver::ExchangeTaken()
{
    m_repeatedTimeouts.endQuiet();
}

void VoithLVM6TransCeiver::DropUnanswered()
{
    // Without a connection there is nothing to drop, and m_dropped must not be set for an outage
    // with another cause.
    if (!m_connected)
        return;
    // Set before the abort, so that the "disconnected" line is already counted as part of the
    // drop.
    m_dropped = true;
    AbortConnection();
}

// Keeps the address and does not schedule an attempt itself, unlike ChangeLinkSettings;
// reconnecting is armed in stateChanged() when the loss is noticed.
void VoithLVM6TransCeiver::AbortConnection()
{
    m_closing = true;
    m_links.release(0);
    m_closing = false;
}

} // namespace voithlvm6
} // namespace jvl
