#include <jorvcore/peer/acceptrecovery.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jvl {

namespace {

// Whether the process could open one more descriptor now.
bool DescriptorFree(int listener)
{
    const int fd = ::fcntl(listener, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != EMFILE && errno != ENFILE;
}

// Whether a connection waits in the system's queue of the listening socket.
bool ConnectionWaits(int listener)
{
    pollfd p {listener, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Connections in the system's queue of the listening socket (Linux tells it for a
// listening socket in place of the unacknowledged segments); -1 when unknown.
int ConnectionsWaiting(int listener)
{
#if defined(TCP_INFO) && defined(__linux__)
    tcp_info info {};
    socklen_t length = sizeof(info);
    if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) == 0)
        return int(info.tcpi_unacked);
#endif
    Q_UNUSED(listener)
    return -1;
}

QString DescriptorLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return QString();
    return QStringLiteral(", limit %1").arg(quint64(limit.rlim_cur));
}

} // namespace

AcceptRecovery::AcceptRecovery(QTcpServer *server, const QString &logName, LogCategory category)
    : QObject(server), m_server(server), m_timer(new QTimer(this)), m_logName(logName), m_category(category)
{
    connect(m_timer, &QTimer::timeout, this, &AcceptRecovery::check);
    m_timer->start(ScaledInterval(CheckMs));
    connect(server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        // Qt has paused the server. A peer that gave up before it was taken is no reason
        // to stop accepting; anything else waits for the next check.
        if (error == QAbstractSocket::NetworkError)
            m_server->resumeAccepting();
        else if (!m_waiting)
            pause(m_server->errorString());
    });
    connect(server, &QTcpServer::newConnection, this, [this] {
        if (m_waiting)
            resume();
    });
}

void AcceptRecovery::check()
{
    if (!m_server->isListening())
        return;
    const int listener = int(m_server->socketDescriptor());
    if (m_waiting) {
        if (DescriptorFree(listener))
            resume();
        return;
    }
    if (ConnectionWaits(listener) && !DescriptorFree(listener))
        pause(QStringLiteral("no descriptor left") + DescriptorLimit());
}

void AcceptRecovery::pause(const QString &why)
{
    m_server->pauseAccepting();
    m_waiting = true;
    m_since.start();
    m_logged = LogThisRepeat(++m_spells);
    if (!m_logged)
        return;
    const int waiting = ConnectionsWaiting(int(m_server->socketDescriptor()));
    qCWarning(m_category).noquote()
        << m_logName
               + QStringLiteral(": cannot accept connections on port %1 (%2)").arg(m_server->serverPort()).arg(why)
               + (waiting >= 0 ? QStringLiteral(", %1 waiting").arg(waiting) : QString())
               + QStringLiteral(" - trying again every %1 ms while the links served go on").arg(CheckMs)
               + (m_spells > 1 ? QStringLiteral(" (%1 such spells so far)").arg(m_spells) : QString());
}

void AcceptRecovery::resume()
{
    m_waiting = false;
    m_server->resumeAccepting();
    if (m_logged)
        qCWarning(m_category).noquote()
            << m_logName
                   + QStringLiteral(": accepting connections on port %1 again, after %2 ms")
                         .arg(m_server->serverPort())
                         .arg(m_since.elapsed());
}

} // namespace jvl
