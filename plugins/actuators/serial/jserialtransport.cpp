#include "jserialtransport.h"

#include <jorvlib/modbuslinksettings.h>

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
    if (colon >= 0 && !ReadTcpPortPart(text.mid(colon + 1), &address.port, &address.unfit))
        return false;
    return !address.host.isEmpty();
}

JSerialTcpTransport::JSerialTcpTransport(const QString &settings)
    : TcpTransport(QStringLiteral("serial device server over TCP"), kConnectWait)
{
    JSerialAddress target;
    if (JSerialAddress::Parse(settings, target))
        setEndpoint(target.host, target.port);
    m_settings = settings;
    m_unfit = target.unfit;
}

LinkTransport::OpenResult JSerialTcpTransport::open()
{
    if (!m_unfit.isEmpty()) {
        reportFault(QStringLiteral("settings"),
                    QStringLiteral("*** serial device server settings %1: %2: link not set up ***").arg(m_settings, m_unfit));
        return OpenResult::BadSettings;
    }
    return TcpTransport::open();
}

} // namespace jvl
