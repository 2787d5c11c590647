#include <jorvcore/jorvsettings.h>

#include <jorvcore/cloudinstance.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QReadWriteLock>
#include <QtCore/QSettings>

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

// The cloud's storage location falls back to the settings' storage directory.
const bool storagePathResolverInstalled =
    (CloudInstance::SetStoragePathResolver(&JorvSettings::pathOfStorage), true);

const char *projectDirectory = nullptr;
const char *projectName = nullptr;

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
    qDebug() << "jvl::SetConfigurePath" << "jorv config settings path:" << stored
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

void CleanIniLocks(QString directory)
{
    const QFileInfoList entries = QDir(directory).entryInfoList();
    for (const QFileInfo &entry : entries) {
        if (!entry.isFile())
            continue;
        const QString name = entry.fileName();
        const int at = name.indexOf(QStringLiteral(".ini"));
        if (at >= 0 && at + 4 != name.size())
            QFile::remove(entry.absoluteFilePath());
    }
}

void SetProjectDirectory(char *text)
{
    projectDirectory = text ? qstrdup(text) : nullptr;
}

void SetProjectName(char *text)
{
    projectName = text ? qstrdup(text) : nullptr;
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
        qWarning().noquote() << "JorvSettings: *** refused settings name" << base
                             << "(empty, path separator, \"..\" or control character); nothing is stored";
        m_settings = new QSettings(QString(), QSettings::IniFormat, parent);
    }
}

JorvSettings::~JorvSettings()
{
    delete m_settings;
}

} // namespace jvl
