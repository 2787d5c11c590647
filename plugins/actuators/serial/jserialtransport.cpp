#include "jserialtransport.h"

#include <jorvcore/base/timescale.h>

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

JSerialTcpTransport::JSerialTcpTransport(QString settings) : m_settings(std::move(settings))
{
}

JSerialTcpTransport::~JSerialTcpTransport()
{
    m_socket.abort();
}

LinkTransport::OpenResult JSerialTcpTransport::open()
{
    JSerialAddress target;
    if (!JSerialAddress::Parse(m_settings, target))
        return OpenResult::BadSettings;
    m_socket.abort();
    m_socket.connectToHost(target.host, target.port);
    return m_socket.waitForConnected(ScaledInterval(kConnectWait)) ? OpenResult::Opened
                                                                   : OpenResult::Unreachable;
}

void JSerialTcpTransport::close()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

bool JSerialTcpTransport::isOpen() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

QString JSerialTcpTransport::describe() const
{
    return QStringLiteral("serial device server over TCP");
}

QString JSerialTcpTransport::protocol() const
{
    return QStringLiteral("TCP");
}

QString JSerialTcpTransport::address() const
{
    return m_settings;
}

} // namespace jvl
