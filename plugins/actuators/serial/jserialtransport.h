#ifndef JVL_JSERIALTRANSPORT_H
#define JVL_JSERIALTRANSPORT_H

#include <jorvlib/transporttcp.h>

namespace jvl {

// A serial device server's address: "host" or "host:port". The port is 7 (echo) when it
// is absent or not a number. False for an empty host, or a port written as a number beyond
// 1..65535 (`unfit` says so): no connection, never the echo service in its place.
struct JSerialAddress
{
    QString host;
    quint16 port = 7;
    QString unfit;

    static bool Parse(const QString &settings, JSerialAddress &address);
};

// The TCP connection to the serial device server, at the address its settings text names
// (no endpoint when the host is empty: bad settings).
class JSerialTcpTransport : public TcpTransport
{
public:
    explicit JSerialTcpTransport(const QString &settings);

    OpenResult open() override;

private:
    QString m_settings;
    QString m_unfit;
};

} // namespace jvl

#endif // JVL_JSERIALTRANSPORT_H
