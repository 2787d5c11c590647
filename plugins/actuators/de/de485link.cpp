#include "de485link.h"

#include "de485codec.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/modbuslinksettings.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace jvl {
namespace de485 {

namespace {

QString Printable(const QByteArray &bytes)
{
    // Every byte, a zero byte too (the QByteArray form would stop there).
    return LogSafeText(QString::fromLatin1(bytes.constData(), bytes.size()));
}

QString SystemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// A DE reply is printable ASCII: any other byte in one is damage on the line (the protocol
// carries no check of its own).
bool PrintableAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

} // namespace

ConverterAddress ConverterAddress::Parse(const QString &settings)
{
    ConverterAddress a;
    const int colon = settings.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        a.host = settings;
        return a;
    }
    a.host = settings.left(colon);
    // A port that is no number keeps the default; one that is a number beyond a TCP port's
    // range would be another converter port's line taken in its place (4001 is link 1's):
    // no connection.
    if (!ReadTcpPortPart(settings.mid(colon + 1), &a.port, &a.unfitPort))
        a.port = 0;
    return a;
}

ConverterLink::ConverterLink(const QString &settings, int linkIndex, int reconnectPeriod, DriverInstance *owner,
                             const QString &description)
    : QObject(owner), m_owner(owner), m_linkIndex(linkIndex), m_reconnectPeriod(reconnectPeriod)
{
    auto transport = std::make_unique<ConverterTransport>(ConverterAddress::Parse(settings), description);
    m_transport = transport.get();
    m_links.addLink(std::move(transport));
    // The supervisor would number every port's link #1; this link logs its own lines.
    m_links.setLog([](int, const QString &) {});
    m_links.setRetryInterval(reconnectPeriod);

    QTcpSocket *s = m_transport->socket();
    connect(s, &QTcpSocket::readyRead, this, [this] { bytesReady(); });
    connect(s, &QTcpSocket::disconnected, this, [this] {
        if (!m_closing && m_links.isConnected(0))
            m_links.release(0);
    });
    connect(&m_links, &LinkSupervisor::linksUp, this, [this](const QVector<int> &) { connected(); });
    connect(&m_links, &LinkSupervisor::stateChanged, this, &ConverterLink::stateChanged);
    m_transport->setAttemptHook([this] {
        const ConverterAddress &a = converterAddress();
        logRepeated(QStringLiteral("connect #%1"), QStringLiteral("trying to connect to %1> %2:%3").arg(m_linkIndex + 1).arg(LogSafeText(a.host)).arg(a.port));
    });
    const QString unfit = converterAddress().unfitPort;
    if (!unfit.isEmpty()) {
        log(1, QStringLiteral("*** link #%1 settings %2: %3: link not set up ***").arg(m_linkIndex + 1).arg(settings, unfit));
        return;
    }
    m_links.startReconnect(reconnectPeriod);
}

ConverterLink::~ConverterLink()
{
    m_links.stopReconnect();
    // No disconnection is reported from here.
    disconnect(m_transport->socket(), nullptr, this, nullptr);
    disconnect(&m_links, nullptr, this, nullptr);
    m_closing = true;
    m_transport->close();
}

void ConverterLink::log(int level, const QString &text) const
{
    m_owner->Log(level, text);
}

void ConverterLink::logRepeated(const QString &kind, const QString &text) const
{
    m_owner->LogRepeated(1, kind.arg(m_linkIndex + 1), text);
}

void ConverterLink::connected()
{
    const QByteArray stale = m_transport->socket()->readAll();
    const QString line = QStringLiteral("socket connected, flushing input: %1> %2").arg(m_linkIndex + 1).arg(Printable(stale));
    // A port that answers nothing is dropped after every batch: its reconnects are counted.
    if (m_dropped)
        logRepeated(QStringLiteral("reconnected #%1"), line);
    else
        log(1, line);
    m_dropped = false;
    linkUp();
    m_connected = true;
    emit SignalLinkConnected(m_linkIndex, true);
    setSocketOptions();
}

void ConverterLink::stateChanged()
{
    if (m_links.isConnected(0) || !m_connected)
        return;
    logRepeated(QStringLiteral("disconnected #%1"), QStringLiteral("socket disconnected: %1>").arg(m_linkIndex + 1));
    m_links.armReconnect();
    linkDown();
    m_connected = false;
    emit SignalLinkConnected(m_linkIndex, false);
}

void ConverterLink::dropConnection()
{
    if (!m_links.isConnected(0))
        return;
    m_dropped = true;
    m_closing = true;
    m_links.release(0);
    m_closing = false;
}

void ConverterLink::setSocketOptions()
{
    const int fd = int(m_transport->socket()->socketDescriptor());
    // The converter's own time-outs: one reconnect period, as the plant's links had them.
    timeval wait{};
    wait.tv_sec = m_reconnectPeriod / 1000;
    wait.tv_usec = (m_reconnectPeriod % 1000) * 1000;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) < 0) {
        log(1, QStringLiteral("error setting socket options for input operations timeout: %1> %2").arg(m_linkIndex + 1).arg(SystemError()));
        return;
    }
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) < 0) {
        log(1, QStringLiteral("error setting socket options for output operations timeout: %1> %2").arg(m_linkIndex + 1).arg(SystemError()));
        return;
    }
    const unsigned int userTimeout = unsigned(m_reconnectPeriod);
    if (::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout) < 0)
        log(1, QStringLiteral("error setting socket options for TCP user timeout: %1> %2").arg(m_linkIndex + 1).arg(SystemError()));
}

DE485TcpIpTransCeiver::DE485TcpIpTransCeiver(const QString &settings, int linkIndex, int reconnectPeriod,
                                             DriverInstance *owner, bool echoed)
    : ConverterLink(settings, linkIndex, reconnectPeriod, owner, QStringLiteral("DE converter port over TCP")),
      m_echoed(echoed)
{
    m_receiveTimer.setSingleShot(true);
    connect(&m_receiveTimer, &QTimer::timeout, this, &DE485TcpIpTransCeiver::receiveTimeout);
}

DE485TcpIpTransCeiver::~DE485TcpIpTransCeiver()
{
    m_receiveTimer.stop();
}

void DE485TcpIpTransCeiver::linkUp()
{
    m_awaited.clear();
    m_requests.clear();
    m_requestIndex = 0;
}

void DE485TcpIpTransCeiver::linkDown()
{
    // The batch in flight is dropped: no reply, and no time-out, for its open requests.
    m_receiveTimer.stop();
    m_awaited.clear();
    m_requests.clear();
    m_requestIndex = 0;
}

bool DE485TcpIpTransCeiver::SendRequests(int userKey, int completionBase, int receiveTimeout,
                                         const JorvStringArray &requests)
{
    if (!isConnected() || isBusy())
        return false;
    m_requests = requests;
    m_answered = false;
    m_userKey = userKey;
    m_completionBase = completionBase;
    m_requestIndex = 0;
    m_receiveTimer.setInterval(ScaledInterval(receiveTimeout));
    writeNextRequest();
    return true;
}

void DE485TcpIpTransCeiver::writeNextRequest()
{
    if (m_requestIndex >= m_requests.size())
        return;
    const QString &request = m_requests.at(m_requestIndex);
    log(3, QStringLiteral("writing to socket: %1>%2").arg(linkIndex() + 1).arg(LogSafeText(request)));
    m_receiveTimer.start();
    m_awaited.sent(DeCodec::ReplyAddress(request));
    socket()->write(request.toLatin1());
}

void DE485TcpIpTransCeiver::advance()
{
    ++m_requestIndex;
    if (m_requestIndex < m_requests.size())
        writeNextRequest();
    else
        m_receiveTimer.stop();
}

void DE485TcpIpTransCeiver::bytesReady()
{
    QTcpSocket *s = socket();
    for (;;) {
        const QByteArray buffered = s->peek(s->bytesAvailable());
        const int close = buffered.indexOf(']');
        if (close < 0)
            return;
        const QByteArray taken = s->read(close + 1);
        // A reply starts at its "[": noise before it is dropped; only a stray line end is
        // not worth a line.
        const int open = taken.lastIndexOf('[');
        const QByteArray bytes = open < 0 ? QByteArray() : taken.mid(open);
        QString reply = QString::fromUtf8(bytes);
        log(3, QStringLiteral("reading from socket: %1> %2").arg(linkIndex() + 1).arg(Printable(taken)));
        const QByteArray noise = open < 0 ? taken : taken.left(open);
        if (!noise.trimmed().isEmpty())
            logRepeated(QStringLiteral("noise #%1"),
                        QStringLiteral("bytes outside a reply dropped: %1> %2").arg(linkIndex() + 1).arg(Printable(noise)));
        if (!reply.isEmpty() && m_awaited.take(DeCodec::ReplyAddress(reply)) == AwaitedReplies::Late) {
            // Its request counted as unanswered at its time-out; the open one still waits.
            logRepeated(QStringLiteral("late reply #%1"),
                        QStringLiteral("reply after its request's time-out dropped: %1> %2").arg(linkIndex() + 1).arg(Printable(taken)));
            continue;
        }
        if (!isBusy()) {
            // No request waits for it: counting it would complete someone else's batch.
            log(1, QStringLiteral("reply outside a batch dropped: %1> %2").arg(linkIndex() + 1).arg(Printable(taken)));
            continue;
        }
        // Only a whole reply of the actuator asked answers the request: anything else is
        // counted as no reply (the request is done, but nothing of it is taken).
        const QString &request = m_requests.at(m_requestIndex);
        const QString asked = DeCodec::ReplyAddress(request);
        if (!reply.isEmpty() && !PrintableAscii(bytes)) {
            logRepeated(QStringLiteral("damaged reply #%1"),
                        QStringLiteral("damaged reply dropped: %1> %2").arg(linkIndex() + 1).arg(Printable(bytes)));
            reply.clear();
        } else if (!reply.isEmpty() && !asked.isEmpty() && DeCodec::ReplyAddress(reply) != asked) {
            logRepeated(QStringLiteral("foreign reply #%1"),
                        QStringLiteral("reply not from %1, the actuator asked, dropped: %2> %3")
                            .arg(LogSafeText(asked)).arg(linkIndex() + 1).arg(Printable(bytes)));
            reply.clear();
        } else if (!reply.isEmpty() && m_echoed && bytes != request.toLatin1()) {
            logRepeated(QStringLiteral("damaged echo #%1"),
                        QStringLiteral("damaged echo dropped: %1> %2").arg(linkIndex() + 1).arg(Printable(bytes)));
            reply.clear();
        } else if (!reply.isEmpty() && !m_echoed && !DeCodec::ReplyAnswers(request, reply)) {
            // Whole and from the actuator asked, but no answer to what was asked (a byte lost
            // on the line): nothing of it may pass for one. A run per command, so that each
            // kind of batch it hits shows from its first.
            const QString command = LogSafeText(DeCodec::ReplyFields(request).value(1));
            logRepeated(QStringLiteral("damaged reply to ") + command + QStringLiteral(" #%1"),
                        QStringLiteral("damaged reply to %1 dropped: %2> %3").arg(command).arg(linkIndex() + 1).arg(Printable(bytes)));
            reply.clear();
        }
        m_answered = m_answered || !reply.isEmpty();
        advance();
        emit SignalActuatorReply(linkIndex(), m_userKey, m_completionBase + m_requestIndex, reply);
        if (!isConnected())
            return;
    }
}

void DE485TcpIpTransCeiver::receiveTimeout()
{
    if (!isConnected() || !isBusy())
        return;
    const QByteArray stale = socket()->readAll();
    log(3, QStringLiteral("socket receive timeout, flushing input: %1> %2").arg(linkIndex() + 1).arg(Printable(stale)));
    m_awaited.expire();
    advance();
    // Taken before the reply goes out: its receiver may start the next batch at once.
    const bool unanswered = !isBusy() && !m_answered;
    emit SignalActuatorReply(linkIndex(), m_userKey, m_completionBase + m_requestIndex, QString());
    if (unanswered && isConnected()) {
        logRepeated(QStringLiteral("unanswered #%1"),
                    QStringLiteral("no request of the batch answered in time: %1> connection closed and opened again")
                        .arg(linkIndex() + 1));
        dropConnection();
    }
}

} // namespace de485
} // namespace jvl
