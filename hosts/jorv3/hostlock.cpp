#include "hostlock.h"

#include <QtCore/QFile>
#include <QtCore/QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jvl {

HostInstanceLock::HostInstanceLock(const QString &pluginListName)
    : m_listName(pluginListName), m_name(LockName(pluginListName))
{
}

HostInstanceLock::~HostInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

QString HostInstanceLock::LockName(const QString &pluginListName)
{
    // The name the lock is known by in the log, as on the system's first platform, where the
    // prefix placed it in the namespace every user shares; the lock itself is per-user.
    return QStringLiteral("Global\\Jorv3_") + pluginListName;
}

QString HostInstanceLock::LockFilePath(const QString &directory, const QString &pluginListName)
{
    const QByteArray encoded = QUrl::toPercentEncoding(pluginListName, QByteArray(), ".~");
    return directory + QStringLiteral("/Jorv3_") + QString::fromLatin1(encoded)
           + QStringLiteral(".lock");
}

bool HostInstanceLock::TryLock(const QString &directory)
{
    if (m_fd >= 0)
        return true;
    m_heldByAnother = false;
    const QString path = LockFilePath(directory, m_listName);
    const QByteArray native = QFile::encodeName(path);
    // Never follow a link someone else placed under the lock's name.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("lock file '%1' cannot be opened: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || !S_ISREG(info.st_mode)) {
        ::close(fd);
        m_error = QStringLiteral("lock file '%1' is not a file of this user").arg(path);
        return false;
    }
    ::fchmod(fd, 0600);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        m_heldByAnother = error == EWOULDBLOCK;
        m_error = error == EWOULDBLOCK
                      ? QStringLiteral("held by another process")
                      : QStringLiteral("lock file '%1' cannot be locked: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    m_fd = fd;
    m_error.clear();
    return true;
}

} // namespace jvl
