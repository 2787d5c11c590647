/*
 * Carries SIGTERM and SIGINT from the signal handler into the Qt event loop through a socket pair.
 * onStopSignal sets g_stopRequested and writes to end 0; the notifier on end 1 calls readSignal,
 * which runs the stop action. The pair is shared by the whole process, so the first watcher owns
 * it until its destructor gives it up.
 */
#include "hostsignals.h"

#include "hostlog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jvl {

namespace {

int g_signalFds[2] = {-1, -1};
volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void onStopSignal(int signalNumber)
{
    g_stopRequested = 1;
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full socket buffer means a stop is pending already; nothing is lost.
    ssize_t written = ::write(g_signalFds[0], &number, 1);
    (void)written;
    errno = savedErrno;
}

void setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

HostSignalWatcher::HostSignalWatcher(QObject *parent, std::function<void()> stop)
    : QObject(parent), m_stop(std::move(stop))
{
    if (g_signalFds[0] >= 0)
        return; // one watcher per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalFds) != 0) {
        qCWarning(lcHost) << "jorv3:" << QStringLiteral("stop signals cannot be watched, socketpair failed");
        g_signalFds[0] = g_signalFds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HostSignalWatcher::readSignal);
    // Installed last, as the handler writes to g_signalFds[0], which must be an open socket by
    // then.
    setHandler(SIGTERM, onStopSignal);
    setHandler(SIGINT, onStopSignal);
}

HostSignalWatcher::~HostSignalWatcher()
{
    if (!m_notifier)
        return;
    // The defaults come back before the sockets close, or a late signal would write to a closed
    // descriptor.
    setHandler(SIGTERM, SIG_DFL);
    setHandler(SIGINT, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_signalFds[0]);
    ::close(g_signalFds[1]);
    g_signalFds[0] = g_signalFds[1] = -1;
}

bool HostSignalWatcher::stopRequested()
{
    return g_stopRequested != 0;
}

void HostSignalWatcher::readSignal()
{
    unsigned char number = 0;
    int last = 0;
    // Drains the socket, so signals that queued up run the stop once: bytes 2 and 15 leave last at
    // 15. The empty non-blocking socket ends the loop.
    while (::read(g_signalFds[1], &number, 1) == 1)
        last = number;
    if (last == 0)
        return;
    qCDebug(lcHost) << "jorv3:" << QStringLiteral("signal %1 received, stopping").arg(last);
    if (m_stop)
        m_stop();
    else
        QCoreApplication::quit();
}

} // namespace jvl
