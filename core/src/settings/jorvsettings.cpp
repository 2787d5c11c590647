#include <jorvcore/settings/jorvsettings.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/logtext.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QReadWriteLock>
#include <QtCore/QSettings>

#include <deque>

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
    qCDebug(lcSettings).noquote() << "jvl::SetConfigurePath" << "jorv config settings path:" << LogSafeText(stored)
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

// The files Qt's settings writer leaves beside the host's "<app>.ini" when a process dies
// while saving: the lock file "<app>.ini.lock" and the save file's temporary
// "<app>.ini.XXXXXX", whose six random characters are ASCII letters. Only the host's own ini
// file counts: the folder also holds plug-ins' settings and whatever a user keeps there. Of
// the temporaries, a name a person would type ("backup", "BACKUP", "Backup") is left alone;
// a stale temporary left by chance is harmless, a deleted user file is not.
bool IsStaleIniCompanion(const QString &name, const QString &ownIni)
{
    if (name.size() <= ownIni.size() + 1 || !name.startsWith(ownIni) || name.at(ownIni.size()) != QLatin1Char('.'))
        return false;
    const QString tail = name.mid(ownIni.size() + 1);
    if (tail == QLatin1String("lock"))
        return true;
    if (tail.size() != 6)
        return false;
    int upper = 0;
    for (const QChar c : tail) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            ++upper;
        else if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return false;
    }
    const bool capitalised = upper == 1 && tail.at(0).isUpper();
    return upper > 0 && upper < tail.size() && !capitalised;
}

} // namespace

void CleanIniLocks(QString directory)
{
    const QString ownIni = QCoreApplication::applicationName() + QStringLiteral(".ini");
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files);
    for (const QFileInfo &entry : entries) {
        if (!IsStaleIniCompanion(entry.fileName(), ownIni))
            continue;
        const QString path = entry.absoluteFilePath();
        if (QFile::remove(path))
            qCInfo(lcSettings).noquote() << "JorvSettings: +++ removed stale settings file" << LogSafeText(path);
        else
            qCWarning(lcSettings).noquote() << "JorvSettings: *** cannot remove stale settings file" << LogSafeText(path);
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
    if (name.isEmpty() || name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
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
    if (IsSafeFileNamePart(base)) {
        m_settings = new QSettings(GetConfigurePath() + QLatin1Char('/') + base + QStringLiteral(".ini"),
                                   QSettings::IniFormat, parent);
    } else {
        // A name that could leave the storage directory never becomes a path: the caller
        // gets settings that live in memory only and are never written.
        qCWarning(lcSettings).noquote() << "JorvSettings: *** refused settings name" << LogSafeText(base)
                             << "(empty, path separator, \"..\" or control character); nothing is stored";
        m_settings = new QSettings(QString(), QSettings::IniFormat, parent);
    }
}

JorvSettings::~JorvSettings()
{
    delete m_settings;
}

} // namespace jvl
