// The bounds of the window's Modbus TCP server: whom it serves, how many, for how long, and
// which requests reach Qt's server.
#include "modbustcpguard.h"

#include "modbusservertags.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpSocket>
#include <QtSerialBus/QModbusRequest>

#include <functional>
#include <limits>

namespace jvl {

namespace {

// MBAP header: transaction id, protocol id, length (unit id and PDU), unit id.
constexpr int kHeaderBytes = 7;
// The length field counts the unit id, the function code and at most 252 data bytes.
constexpr int kMinLength = 2;
constexpr int kMaxLength = 254;

void readBound(QSettings *settings, const QString &key, int *bound)
{
    bool ok = false;
    const qint64 v = settings->value(key).toLongLong(&ok);
    if (ok && v >= 1 && v <= std::numeric_limits<int>::max())
        *bound = int(v);
}

enum EndReason { BadRequest, LateRequest, Idle, Reasons };

// Follows the requests of one connection ahead of Qt's server: its readyRead slot runs
// first, sees the bytes Qt is about to read, and closes the connection when they break
// the bounds. A child of the socket.
class ModbusTcpWatch : public QObject
{
public:
    ModbusTcpWatch(QTcpSocket *socket, const ModbusTcpBounds &bounds,
                   std::function<void(int reason, const QString &line)> ended)
        : QObject(socket), m_socket(socket), m_ended(std::move(ended))
    {
        m_frameTimeoutMs = bounds.frameTimeoutMs;
        m_idleTimeoutMs = bounds.idleTimeoutMs;
        m_frameTimer.setSingleShot(true);
        m_frameTimer.setInterval(ScaledInterval(m_frameTimeoutMs));
        m_idleTimer.setSingleShot(true);
        m_idleTimer.setInterval(ScaledInterval(m_idleTimeoutMs));
        connect(&m_frameTimer, &QTimer::timeout, this, [this] {
            end(LateRequest, QStringLiteral("request not complete within %1 ms").arg(m_frameTimeoutMs));
        });
        connect(&m_idleTimer, &QTimer::timeout, this, [this] {
            end(Idle, QStringLiteral("nothing received for %1 ms").arg(m_idleTimeoutMs));
        });
        connect(socket, &QTcpSocket::readyRead, this, [this] { check(); });
        m_peer = JorvQTcpServer::peerText(*socket);
        m_idleTimer.start();
    }

private:
    void check()
    {
        if (m_closing) {
            // What comes after a bad request never reaches Qt's server.
            m_socket->read(m_socket->bytesAvailable());
            return;
        }
        const QByteArray bytes = m_socket->peek(m_socket->bytesAvailable());
        if (bytes.isEmpty())
            return;
        m_idleTimer.start();
        QString bad;
        for (int at = 0; at < bytes.size() && bad.isEmpty();) {
            const int want = m_frame.size() < kHeaderBytes ? kHeaderBytes - m_frame.size()
                                                           : 6 + m_length - m_frame.size();
            const int take = qMin(want, bytes.size() - at);
            m_frame.append(bytes.constData() + at, take);
            at += take;
            const uchar *f = reinterpret_cast<const uchar *>(m_frame.constData());
            if (m_frame.size() == kHeaderBytes && m_length == 0) {
                const quint16 protocol = qFromBigEndian<quint16>(f + 2);
                m_length = qFromBigEndian<quint16>(f + 4);
                if (protocol != 0)
                    bad = QStringLiteral("protocol id %1, not 0").arg(protocol);
                else if (m_length < kMinLength || m_length > kMaxLength)
                    bad = QStringLiteral("length field %1 outside %2..%3").arg(m_length).arg(kMinLength).arg(kMaxLength);
            }
            if (bad.isEmpty() && m_length > 0 && m_frame.size() == 6 + m_length) {
                const QModbusRequest request(QModbusPdu::FunctionCode(f[kHeaderBytes]),
                                             m_frame.mid(kHeaderBytes + 1));
                const int size = QModbusRequest::calculateDataSize(request);
                if (size >= 0 && size != request.dataSize())
                    bad = QStringLiteral("length field %1 where function %2 takes %3 bytes")
                              .arg(m_length).arg(int(f[kHeaderBytes])).arg(size + 2);
                m_frame.clear();
                m_length = 0;
            }
        }
        if (!bad.isEmpty()) {
            end(BadRequest, QStringLiteral("bad request (%1)").arg(bad));
            return;
        }
        // The clock runs from the first byte of a request to its last.
        if (m_frame.isEmpty())
            m_frameTimer.stop();
        else if (!m_frameTimer.isActive())
            m_frameTimer.start();
    }

    // Called from the socket's readyRead, Qt's server reads next: the bytes go before it
    // sees them, and the socket closes from the event loop.
    void end(EndReason why, const QString &what)
    {
        if (m_closing)
            return;
        m_closing = true;
        m_frameTimer.stop();
        m_idleTimer.stop();
        m_ended(why, QStringLiteral("%1 from %2 - closing the connection").arg(what, m_peer));
        m_socket->read(m_socket->bytesAvailable());
        QPointer<QTcpSocket> socket(m_socket);
        QTimer::singleShot(0, m_socket, [socket] {
            if (socket)
                socket->abort();
        });
    }

    QTcpSocket *m_socket;
    std::function<void(int, const QString &)> m_ended;
    QString m_peer;  // kept from the start: a closed socket has lost it
    QByteArray m_frame;  // the request begun, up to its end
    int m_length = 0;    // its length field, 0 until its header is whole
    int m_frameTimeoutMs = 0;
    int m_idleTimeoutMs = 0;
    QTimer m_frameTimer;
    QTimer m_idleTimer;
    bool m_closing = false;
};

} // namespace

ModbusTcpBounds ModbusTcpBounds::Read()
{
    ModbusTcpBounds b;
    JorvSettings ini(QString{});
    QSettings *q = ini.scfg();
    q->beginGroup(QStringLiteral("ModbusServer"));
    b.listen.ReadFrom(q);
    readBound(q, QStringLiteral("MaxConnections"), &b.maxConnections);
    readBound(q, QStringLiteral("MaxConnectionsPerPeer"), &b.maxConnectionsPerPeer);
    readBound(q, QStringLiteral("FrameTimeoutMs"), &b.frameTimeoutMs);
    readBound(q, QStringLiteral("IdleTimeoutMs"), &b.idleTimeoutMs);
    q->endGroup();
    return b;
}

ModbusTcpGuard::ModbusTcpGuard(const QString &logName, const ModbusTcpBounds &bounds)
    : m_bounds(bounds), m_logName(logName), m_rules(nullptr, logName, lcModbusServer)
{
    m_rules.setAllowedPeers(JorvQTcpServer::parseAllowedPeers(bounds.listen.allowedPeers, logName, lcModbusServer));
    if (m_rules.allowedPeers().isEmpty())
        qCWarning(lcModbusServer).noquote()
            << logName + QStringLiteral(": no allowed peers configured; every connection will be refused");
    m_ends.fill(0, Reasons);
}

bool ModbusTcpGuard::acceptNewConnection(QTcpSocket *newClient)
{
    if (!m_rules.admitPeer(newClient->peerAddress(), newClient->peerPort()))
        return false;
    if (!m_rules.admitLink(*newClient, m_serving.values(), m_bounds.maxConnections, m_bounds.maxConnectionsPerPeer))
        return false;
    m_serving.insert(newClient, newClient->peerAddress());
    connect(newClient, &QTcpSocket::disconnected, this, [this, newClient] { forget(newClient); });
    connect(newClient, &QObject::destroyed, this, [this, newClient] { forget(newClient); });
    new ModbusTcpWatch(newClient, m_bounds, [self = QPointer<ModbusTcpGuard>(this)](int why, const QString &line) {
        if (self)
            self->ended(why, line);
    });
    return true;
}

void ModbusTcpGuard::ended(int why, const QString &line)
{
    const quint64 count = ++m_ends[why];
    if (LogThisRepeat(count))
        qCWarning(lcModbusServer).noquote()
            << m_logName + QStringLiteral(": ") + line
                   + (count > 1 ? QStringLiteral(" (%1 such connections so far)").arg(count) : QString());
}

void ModbusTcpGuard::forget(QTcpSocket *socket)
{
    m_serving.remove(socket);
}

} // namespace jvl
