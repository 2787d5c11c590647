#ifndef JVL_JSERIALTRANSPORT_H
#define JVL_JSERIALTRANSPORT_H

#include <jorvlib/transporttcp.h>

namespace jvl {

// A serial device server's address: "host" or "host:port". The port is 7 (echo) when it
// is absent, not a number or beyond 65535. False for an empty host: no connection.
struct JSerialAddress
{
    QString host;
    quint16 port = 7;

    static bool Parse(const QString &settings, JSerialAddress &address);
};

// The TCP connection to the serial device server, at the address its settings text names
// (no endpoint when the host is empty: bad settings).
class JSerialTcpTransport : public TcpTransport
{
public:
    explicit JSerialTcpTransport(const QString &settings);
};

} // namespace jvl

#endif // JVL_JSERIALTRANSPORT_H
