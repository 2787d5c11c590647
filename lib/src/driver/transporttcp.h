#ifndef JVL_TRANSPORTTCP_H
#define JVL_TRANSPORTTCP_H

#include <jorvlib/transport.h>

#include <QtNetwork/QTcpSocket>

#include <functional>

namespace jvl {

// A TCP connection to one device as a link's transport. The socket lives as long as the
// transport, so its owner connects the socket's signals once; open() waits for the connect
// at most the connect wait (through the time scale) and refuses an empty host or port 0 as
// bad settings.
class JORV3LIB_EXPORT TcpTransport : public LinkTransport
{
public:
    // description: what describe() says ("DE converter port over TCP").
    explicit TcpTransport(QString description, int connectWaitMs = 2000);
    ~TcpTransport() override;

    void setEndpoint(const QString &host, quint16 port);
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

    OpenResult open() override;
    void close() override;
    bool isOpen() const override;
    QString describe() const override;
    QString protocol() const override;
    QString address() const override;

    QTcpSocket *socket() { return &m_socket; }
    // Runs before every connection attempt (an owner's own log line).
    void setAttemptHook(std::function<void()> hook) { m_attempt = std::move(hook); }

private:
    QString m_description;
    int m_connectWait;
    QString m_host;
    quint16 m_port = 0;
    std::function<void()> m_attempt;
    QTcpSocket m_socket;
};

} // namespace jvl

#endif // JVL_TRANSPORTTCP_H
