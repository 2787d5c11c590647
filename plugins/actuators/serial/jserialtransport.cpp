#include "jserialtransport.h"

namespace jvl {

namespace {

constexpr int kConnectWait = 3000;  // ms, before the time scale

} // namespace

bool JSerialAddress::Parse(const QString &settings, JSerialAddress &address)
{
    const QString text = settings.trimmed();
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    address.host = colon < 0 ? text : text.left(colon);
    address.port = 7;
    if (colon >= 0) {
        bool ok = false;
        const uint port = text.mid(colon + 1).toUInt(&ok);
        if (ok && port <= 65535)
            address.port = quint16(port);
    }
    return !address.host.isEmpty();
}

JSerialTcpTransport::JSerialTcpTransport(const QString &settings)
    : TcpTransport(QStringLiteral("serial device server over TCP"), kConnectWait)
{
    JSerialAddress target;
    if (JSerialAddress::Parse(settings, target))
        setEndpoint(target.host, target.port);
}

} // namespace jvl
