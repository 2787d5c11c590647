/*
 * Screens connections in two stages. An accepted descriptor has its peer address read and matched
 * against the allow-list, then is either passed on by signal or closed; admitLink separately
 * weighs a peer against the links its caller already serves. Both stages compare plain addresses,
 * so an IPv4 peer counts the same when a dual-stack socket shows it in mapped form. Each kind of
 * refusal has its own counter, which thins out its log lines.
 */
#include <jorvcore/peer/jorvqtcpserver.h>

#include <jorvcore/peer/acceptrecovery.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/logtext.h>
#include <jorvcore/peer/peersettings.h>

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
    // Fails when the peer has already gone, as a connection that was reset has no peer name;
    // admit() counts that case apart from a refused address.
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

} // namespace

JorvQTcpServer::JorvQTcpServer(QObject *parent, const QString &logName,
                               LogCategory category)
    : QTcpServer(parent), m_allowed(loopbackOnly()), m_logName(logName), m_category(category ? category : lcPeer)
{
}

bool JorvQTcpServer::listenWith(const ListenSettings &settings, quint16 port)
{
    // A repeated call keeps the recovery made by the first; two of them would each pause and
    // resume the same server on their own timers.
    if (!findChild<AcceptRecovery *>(QString(), Qt::FindDirectChildrenOnly))
        new AcceptRecovery(this, m_logName, m_category);
    // Replaces the list before listening starts, so no connection is judged by the former one. An
    // empty result stays in force and matches nobody.
    m_allowed = parseAllowedPeers(settings.allowedPeers, m_logName, m_category);
    if (m_allowed.isEmpty())
        qCWarning(m_category).noquote()
            << m_logName + QStringLiteral(": no allowed peers configured; every connection on port") << port
            << "will be refused";
    QHostAddress address(QHostAddress::Any);
    if (settings.listenAddress.compare(QLatin1String("any"), Qt::CaseInsensitive) != 0) {
        address = QHostAddress(settings.listenAddress);
        if (address.isNull()) {
            qCWarning(m_category).noquote() << m_logName + QStringLiteral(": unreadable listen address")
                                            << LogSafeText(settings.listenAddress) << "- listening on no address";
            return false;
        }
    }
    return listen(address, port);
}

// Counts from the next check on; links already handed out are not looked at again, and a later
// listenWith replaces this list.
void JorvQTcpServer::setAllowedPeers(const QList<Subnet> &allowed)
{
    m_allowed = allowed;
}

QList<JorvQTcpServer::Subnet> JorvQTcpServer::loopbackOnly()
{
    return {QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("::1/128"))};
}

QList<JorvQTcpServer::Subnet> JorvQTcpServer::parseAllowedPeers(const QStringList &entries,
                                                                const QString &logName,
                                                                LogCategory category)
{
    if (!category)
        category = lcPeer;
    QList<Subnet> out;
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        Subnet subnet = QHostAddress::parseSubnet(entry);
        if (subnet.first.isNull()) {
            const QHostAddress single(entry);
            if (single.isNull()) {
                qCWarning(category).noquote() << logName + QStringLiteral(": ignoring unreadable allowed peer")
                                              << LogSafeText(entry);
                continue;
            }
            // A bare address that parseSubnet does not take stands for itself alone, so it gets
            // the full prefix: ::1 becomes ::1/128.
            subnet = {single, single.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        out.append(subnet);
    }
    return out;
}

bool JorvQTcpServer::isAllowed(const QHostAddress &address, const QList<Subnet> &allowed)
{
    const QHostAddress a = plainAddress(address);
    for (const Subnet &s : allowed)
        if (a.isInSubnet(s))
            return true;
    return false;
}

QHostAddress JorvQTcpServer::plainAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

QString JorvQTcpServer::peerText(const QHostAddress &address, quint16 port)
{
    return QStringLiteral("%1:%2").arg(plainAddress(address).toString()).arg(port);
}

QString JorvQTcpServer::peerText(const QAbstractSocket &socket)
{
    return peerText(socket.peerAddress(), socket.peerPort());
}

void JorvQTcpServer::incomingConnection(qintptr socketDescriptor)
{
    // No QTcpSocket is made, so nextPendingConnection has nothing to give. Once the signal is
    // emitted this class no longer closes the descriptor; that falls to the receiver.
    if (admit(socketDescriptor))
        emit newSocketDescription(QVariant(int(socketDescriptor)));
}

namespace {

bool isLoopback(const QHostAddress &address)
{
    return JorvQTcpServer::plainAddress(address).isLoopback();
}

// Whether every address the allow-list lets in is one of this host's loopback addresses.
bool allowsLoopbackOnly(const QList<JorvQTcpServer::Subnet> &allowed)
{
    for (const JorvQTcpServer::Subnet &s : allowed) {
        const bool v4 = s.first.protocol() == QAbstractSocket::IPv4Protocol;
        if (!isLoopback(s.first) || s.second < (v4 ? 8 : 128))
            return false;
    }
    return true;
}

} // namespace

bool JorvQTcpServer::admitLink(const QAbstractSocket &peer, const QList<QHostAddress> &serving, int maxConnections,
                               int maxPerPeer)
{
    const QHostAddress from = plainAddress(peer.peerAddress());
    // True only when other hosts may connect too; otherwise fromHere stays 0 and the loopback
    // addresses are bounded one by one through fromPeer.
    const bool local = isLoopback(from) && !allowsLoopbackOnly(m_allowed);
    int fromPeer = 0;
    int fromHere = 0;
    for (const QHostAddress &other : serving) {
        const QHostAddress address = plainAddress(other);
        if (address == from)
            ++fromPeer;
        if (local && isLoopback(address))
            ++fromHere;
    }
    // Rounded up, so that a bound of 1 still leaves a place. With maxConnections 5 and maxPerPeer
    // 10, half and perPeer are both 3, and a fourth link from one address is refused while two
    // places stay open for others.
    const int half = (maxConnections + 1) / 2;
    const int perPeer = qMin(maxPerPeer, half);
    QString why;
    // The new link must not be in serving yet: a count equal to its bound already refuses, since
    // this link would be one more.
    if (serving.size() >= maxConnections)
        why = QStringLiteral("%1 connections in all, bound %2").arg(serving.size()).arg(maxConnections);
    else if (fromPeer >= perPeer)
        why = QStringLiteral("%1 connections from that address, bound %2").arg(fromPeer).arg(perPeer);
    else if (fromHere >= half)
        why = QStringLiteral("%1 connections from this host's loopback addresses, bound %2").arg(fromHere).arg(half);
    if (why.isEmpty())
        return true;
    // The counter rises for unlogged refusals too, so the next line written gives the whole
    // number.
    if (LogThisRepeat(++m_refusedLinks))
        qCWarning(m_category).noquote() << m_logName
                + QStringLiteral(": refused connection from %1 (%2; %3 refused so far)")
                      .arg(peerText(peer), why)
                      .arg(m_refusedLinks);
    return false;
}

bool JorvQTcpServer::admit(qintptr socketDescriptor)
{
    QHostAddress address;
    quint16 port = 0;
    const bool known = peerOf(socketDescriptor, &address, &port);
    if (known && admitPeer(address, port))
        return true;
    ::close(int(socketDescriptor));
    // A flood of connections gives a handful of lines that say how large it was.
    if (!known) {
        // An address that was refused has been logged by admitPeer already, so only a descriptor
        // without a readable peer is reported here.
        const quint64 gone = ++m_gone;
        if (LogThisRepeat(gone))
            qCWarning(m_category).noquote()
                << m_logName + QStringLiteral(": a connection ended before it was accepted")
                       + (gone > 1 ? QStringLiteral(" (%1 so far)").arg(gone) : QString());
    }
    return false;
}

// Decides by the address alone; the port serves only the log line. It closes nothing, so the
// caller must drop a refused connection itself.
bool JorvQTcpServer::admitPeer(const QHostAddress &address, quint16 port)
{
    if (isAllowed(address, m_allowed))
        return true;
    const quint64 refused = ++m_refused;
    if (LogThisRepeat(refused))
        qCWarning(m_category).noquote()
            << m_logName + QStringLiteral(": refused connection from") << peerText(address, port)
            << "(not in the allowed peers"
                   + (refused > 1 ? QStringLiteral("; %1 refused so far").arg(refused) : QString()) + ")";
    return false;
}

} // namespace jvl
