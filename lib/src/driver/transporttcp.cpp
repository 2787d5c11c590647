#include "transporttcp.h"

#include <jorvcore/base/timescale.h>

namespace jvl {

TcpTransport::TcpTransport(QString description, int connectWaitMs)
    : m_description(std::move(description)), m_connectWait(connectWaitMs)
{
}

TcpTransport::~TcpTransport()
{
    m_socket.abort();
}

void TcpTransport::setEndpoint(const QString &host, quint16 port)
{
    m_host = host;
    m_port = port;
}

LinkTransport::OpenResult TcpTransport::open()
{
    if (m_attempt)
        m_attempt();
    if (m_host.isEmpty() || m_port == 0)
        return OpenResult::BadSettings;
    m_socket.abort();
    m_socket.connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    return m_socket.waitForConnected(ScaledInterval(m_connectWait)) ? OpenResult::Opened : OpenResult::Unreachable;
}

void TcpTransport::close()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

bool TcpTransport::isOpen() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

QString TcpTransport::describe() const
{
    return m_description;
}

QString TcpTransport::protocol() const
{
    return QStringLiteral("TCP");
}

QString TcpTransport::address() const
{
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

} // namespace jvl
