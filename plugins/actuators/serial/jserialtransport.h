#ifndef JVL_JSERIALTRANSPORT_H
#define JVL_JSERIALTRANSPORT_H

#include <jorvlib/transport.h>

#include <QtNetwork/QTcpSocket>

namespace jvl {

// A serial device server's address: "host" or "host:port". The port is 7 (echo) when it
// is absent, not a number or beyond 65535. False for an empty host: no connection.
struct JSerialAddress
{
    QString host;
    quint16 port = 7;

    static bool Parse(const QString &settings, JSerialAddress &address);
};

// The TCP connection to the serial device server. The socket lives as long as the
// transport, so the instance connects its signals once; open() waits for the connect at
// most the connect wait (scaled).
class JSerialTcpTransport : public LinkTransport
{
public:
    explicit JSerialTcpTransport(QString settings);
    ~JSerialTcpTransport() override;

    OpenResult open() override;
    void close() override;
    bool isOpen() const override;

    QString describe() const override;
    QString protocol() const override;
    QString address() const override;

    QTcpSocket *socket() { return &m_socket; }

private:
    QString m_settings;
    QTcpSocket m_socket;
};

} // namespace jvl

#endif // JVL_JSERIALTRANSPORT_H
