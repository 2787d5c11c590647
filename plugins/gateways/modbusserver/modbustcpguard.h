#ifndef JVL_MODBUSTCPGUARD_H
#define JVL_MODBUSTCPGUARD_H

#include <jorvcore/peer/jorvqtcpserver.h>
#include <jorvcore/peer/peersettings.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QVector>
#include <QtSerialBus/QModbusTcpConnectionObserver>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace jvl {

// The bounds of a Modbus TCP server against masters that would exhaust the host, read from
// the group "ModbusServer" of the host's ini file each time the server starts:
//   AllowedPeers           addresses or subnets that may connect; loopback only by default
//   MaxConnections         connections served at once in all (default 16)
//   MaxConnectionsPerPeer  from one address (default 4; never more than half of the above)
//   FrameTimeoutMs         time a begun request may take to arrive whole (default 5000)
//   IdleTimeoutMs          time a connection may send nothing (default 60000)
// Times run through the time scale; a value below 1 keeps the default.
struct ModbusTcpBounds
{
    ListenSettings listen;
    int maxConnections = 16;
    int maxConnectionsPerPeer = 4;
    int frameTimeoutMs = 5000;
    int idleTimeoutMs = 60000;

    static ModbusTcpBounds Read();
};

// Keeps the bounds for one QModbusTcpServer, which owns it once installed as its connection
// observer: admits a connection only from an allowed address and within the caps, closes a
// connection whose request is late or that stays idle, and lets through to Qt's server only
// requests whose header is Modbus's (protocol id 0, length 2..254) and whose length field
// agrees with the request's own size. A connection with a bad request is closed unanswered, since
// nothing shows where the next request begins. Lines begin with logName.
class ModbusTcpGuard : public QObject, public QModbusTcpConnectionObserver
{
    Q_OBJECT
public:
    ModbusTcpGuard(const QString &logName, const ModbusTcpBounds &bounds);

    bool acceptNewConnection(QTcpSocket *newClient) override;

private:
    void forget(QTcpSocket *socket);
    // Logs a connection closed for the reason: of many, the 1st, 10th, 100th... with the count.
    void ended(int why, const QString &line);

    ModbusTcpBounds m_bounds;
    QString m_logName;
    // The system's rules for listeners (allow-list, caps and their lines); it never listens
    // itself: Qt's server holds the listening socket.
    JorvQTcpServer m_rules;
    QHash<QTcpSocket *, QHostAddress> m_serving;
    QVector<quint64> m_ends;  // connections closed, by reason
};

} // namespace jvl

#endif // JVL_MODBUSTCPGUARD_H
