#include <jorvcore/jorvqtcpserver.h>

#include <QtCore/QDebug>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jvl {

namespace {

bool peerOf(qintptr descriptor, QHostAddress *address, quint16 *port)
{
    sockaddr_storage storage {};
    socklen_t length = sizeof(storage);
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return false;
    address->setAddress(reinterpret_cast<const sockaddr *>(&storage));
    *port = 0;
    if (storage.ss_family == AF_INET)
        *port = ntohs(reinterpret_cast<const sockaddr_in *>(&storage)->sin_port);
    else if (storage.ss_family == AF_INET6)
        *port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_port);
    return !address->isNull();
}

// An IPv4 client of a dual-stack listener shows as ::ffff:a.b.c.d.
QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

JorvQTcpServer::JorvQTcpServer(QObject *parent) : QTcpServer(parent), m_allowed(loopbackOnly())
{
}

void JorvQTcpServer::setAllowedPeers(const QList<Subnet> &allowed)
{
    m_allowed = allowed;
}

QList<JorvQTcpServer::Subnet> JorvQTcpServer::loopbackOnly()
{
    return {QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("::1/128"))};
}

QList<JorvQTcpServer::Subnet> JorvQTcpServer::parseAllowedPeers(const QStringList &entries)
{
    QList<Subnet> out;
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        Subnet subnet = QHostAddress::parseSubnet(entry);
        if (subnet.first.isNull()) {
            const QHostAddress single(entry);
            if (single.isNull()) {
                qWarning().noquote() << "Peer link: ignoring unreadable allowed peer" << entry;
                continue;
            }
            subnet = {single, single.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        out.append(subnet);
    }
    return out;
}

bool JorvQTcpServer::isAllowed(const QHostAddress &address, const QList<Subnet> &allowed)
{
    const QHostAddress a = plain(address);
    for (const Subnet &s : allowed)
        if (a.isInSubnet(s))
            return true;
    return false;
}

void JorvQTcpServer::incomingConnection(qintptr socketDescriptor)
{
    QHostAddress address;
    quint16 port = 0;
    if (!peerOf(socketDescriptor, &address, &port) || !isAllowed(address, m_allowed)) {
        qWarning().noquote() << "Peer link: refused connection from"
                             << QStringLiteral("%1:%2").arg(plain(address).toString()).arg(port)
                             << "(not in the allowed peers)";
        ::close(int(socketDescriptor));
        return;
    }
    emit newSocketDescription(QVariant(int(socketDescriptor)));
}

} // namespace jvl
