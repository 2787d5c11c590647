#include <jorvcore/settings/jorvsettings.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/logtext.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QMutex>
#include <QtCore/QReadWriteLock>
#include <QtCore/QSettings>
#include <QtCore/QSysInfo>

#include <deque>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace jvl {

namespace {

// Process-wide values. The storage root is set at start, before other threads run; it
// shares the path's lock anyway, which costs nothing and removes the race.
QReadWriteLock &pathLock()
{
    static QReadWriteLock lock(QReadWriteLock::Recursive);
    return lock;
}

QString &configurePath()
{
    static QString path;
    return path;
}

QString &storageRoot()
{
    static QString root = QStringLiteral("jorv3");
    return root;
}

const char *projectDirectory = nullptr;
const char *projectName = nullptr;

// Every copy handed out stays valid for the life of the process, so none is released on a
// later Set; they are owned here and released at exit.
const char *keepCopy(const char *text)
{
    static QMutex lock;
    static std::deque<QByteArray> copies;
    if (!text)
        return nullptr;
    QMutexLocker locker(&lock);
    copies.emplace_back(text);
    return copies.back().constData();
}

// Creates a single directory level if missing; true when the directory exists afterwards.
bool ensureDirectory(const QString &path)
{
    if (QDir(path).exists())
        return true;
    QDir().mkdir(path);
    return QDir(path).exists();
}

} // namespace

void SetConfigurePath(QString path)
{
    int separator = path.lastIndexOf(QLatin1Char('/'));
    if (separator < 0)
        separator = path.lastIndexOf(QLatin1Char('\\'));
    const QString stored = (separator >= 0 && separator == path.size() - 1) ? path.left(separator) : path;
    {
        QWriteLocker locker(&pathLock());
        configurePath() = stored;
    }
    // The stream quotes and escapes both texts, so an odd path cannot split the line.
    qCDebug(lcSettings) << "jvl::SetConfigurePath" << "jorv config settings path:" << stored
                        << QCoreApplication::applicationName();
}

QString GetConfigurePath()
{
    return JorvSettings::pathOfStorage();
}

void SetConfigureApp(QString name)
{
    QCoreApplication::setApplicationName(name);
}

QString GetConfigureApp()
{
    return QCoreApplication::applicationName();
}

QString GetConfigureAppIni()
{
    return JorvSettings::pathOfStorage() + QLatin1Char('/') + QCoreApplication::applicationName()
           + QStringLiteral(".ini");
}

void SetStorageRoot(QString root)
{
    QWriteLocker locker(&pathLock());
    storageRoot() = root;
}

namespace {

// "<name>.ini.lock": the lock file Qt's settings writer keeps beside "<name>.ini" while it
// saves, and leaves behind when its process dies meanwhile.
bool IsSettingsLockName(const QString &fileName)
{
    static const QString suffix = QStringLiteral(".ini.lock");
    return fileName.size() > suffix.size() && fileName.endsWith(suffix);
}

// The running program's file name, as a lock file names its maker; empty when it cannot be
// read (the process is gone, or belongs to another user).
QString ProgramOfProcess(qint64 pid)
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

// Whether a process of this host holds the lock, judged as the lock's own class judges it:
// a lock held right now (a writer keeps a native lock on the file, also while its text is
// not written yet), or a text that names this host and a process that runs the program it
// names. An empty, unreadable or foreign text, another host's name, a process that is gone
// and a process id taken over by another program all mean no process here holds it.
bool IsLiveSettingsLock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);   // also releases a lock this call took
        if (held)
            return true;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    if (!QLockFile(path).getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    const QString program = ProgramOfProcess(pid);
    return program.isEmpty() || application.isEmpty() || program == QFileInfo(application).fileName();
}

// A lock file this young may be one another host has just created and not yet locked or
// written (empty and unlocked): it is left for a later clean-up. A time more than this far
// ahead counts as old, so that a clock set back cannot keep a lock forever.
const qint64 kFreshLockMs = 5000;

bool IsFreshLock(const QFileInfo &entry)
{
    const qint64 age = entry.lastModified().msecsTo(QDateTime::currentDateTime());
    return age > -kFreshLockMs && age < kFreshLockMs;
}

} // namespace

void CleanIniLocks(QString directory)
{
    // Files only (a folder of that name is someone's), hidden ones left alone.
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files);
    for (const QFileInfo &entry : entries) {
        if (!IsSettingsLockName(entry.fileName()))
            continue;
        const QString path = entry.absoluteFilePath();
        if (IsFreshLock(entry) || IsLiveSettingsLock(path))
            continue;
        if (QFile::remove(path))
            qCInfo(lcSettings).noquote() << "JorvSettings: +++ removed stale settings lock" << LogSafeText(path);
        else
            qCWarning(lcSettings).noquote() << "JorvSettings: *** cannot remove stale settings lock" << LogSafeText(path);
    }
}

void SetProjectDirectory(char *text)
{
    projectDirectory = keepCopy(text);
}

void SetProjectName(char *text)
{
    projectName = keepCopy(text);
}

const char *GetProjectDirectory()
{
    return projectDirectory;
}

const char *GetProjectName()
{
    return projectName;
}

bool IsSafeFileNamePart(const QString &name)
{
    return FileNamePartFault(name).isEmpty();
}

QString FileNamePartFault(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("it is empty");
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("it holds \"..\"");
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("it holds the path separator '%1'").arg(c);
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("it holds the control character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return QString();
}

void ReadIniAsUtf8(QSettings &settings)
{
    settings.setIniCodec("UTF-8");
}

QString JorvSettings::pathOfStorage()
{
    QString path;
    QString root;
    {
        QReadLocker locker(&pathLock());
        path = configurePath();
        root = storageRoot();
    }
    if (!path.isEmpty() && ensureDirectory(path))
        return path;

    const QString home = QDir::homePath() + QLatin1Char('/') + root;
    if (ensureDirectory(home)) {
        const QString app = home + QLatin1Char('/') + QCoreApplication::applicationName();
        if (ensureDirectory(app))
            return app;
    }
    return QCoreApplication::applicationDirPath();
}

JorvSettings::JorvSettings(QString name, QObject *parent)
    : m_parent(parent)
    , m_name(name)
    , m_settings(nullptr)
{
    const QString base = name.isEmpty() ? QCoreApplication::applicationName() : name;
    const QString fault = FileNamePartFault(base);
    if (fault.isEmpty()) {
        m_settings = new QSettings(GetConfigurePath() + QLatin1Char('/') + base + QStringLiteral(".ini"),
                                   QSettings::IniFormat, parent);
    } else {
        // A name that could leave the storage directory never becomes a path: the caller
        // gets settings that live in memory only and are never written.
        qCWarning(lcSettings).noquote() << "JorvSettings: *** refused settings name" << LogSafeText(base)
                             << QStringLiteral("(%1); nothing is stored").arg(fault);
        m_settings = new QSettings(QString(), QSettings::IniFormat, parent);
    }
    ReadIniAsUtf8(*m_settings);
}

JorvSettings::~JorvSettings()
{
    delete m_settings;
}

} // namespace jvl
