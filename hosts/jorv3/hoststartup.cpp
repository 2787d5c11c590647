#include "hoststartup.h"

#include "daemonloader.h"
#include "hostbanner.h"
#include "hostlock.h"
#include "hostlog.h"
#include "hostsignals.h"

#include <jorvlib/conversions.h>
#include <jorvcore/jorvsettings.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtSql/QSqlDatabase>

#include <cstdio>
#include <new>

namespace jvl {

namespace {

// The daemon loader of the process, deleted after the event loop or, should the
// application object go first, by the post routine.
DaemonLoader *g_daemonLoader = nullptr;
bool g_debugFileOn = false;

void deleteDaemonLoader()
{
    delete g_daemonLoader;
    g_daemonLoader = nullptr;
}

void hostLine(const QString &text)
{
    qDebug() << "jorv3:" << text;
}

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("jorv3"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("jorv3.example"));
    // Names the host's ini file and its default storage folder.
    QCoreApplication::setApplicationName(QStringLiteral("jorv3.1"));
}

bool takeInstanceLock(HostInstanceLock &lock, const QString &directory)
{
    if (lock.TryLock(directory)) {
        hostLine(QStringLiteral("global semaphore '%1' system registration success!").arg(lock.name()));
        return true;
    }
    if (!lock.heldByAnother())
        hostLine(QStringLiteral("single-instance lock not obtained: %1").arg(lock.errorText()));
    hostLine(QStringLiteral("global semaphore '%1' already registered, exiting!").arg(lock.name()));
    // Daemon mode has no message box: its text goes to standard error, with the lock's
    // name as caption.
    std::fprintf(stderr, "%s: %s\n", qPrintable(lock.name()),
                 "Jorv3 already running, global semaphore was registered before, exiting!");
    std::fflush(stderr);
    return false;
}

} // namespace

void StartHostLog(const HostOptions &options)
{
    QString debugFileName;
    if (options.debugFile) {
        g_debugFileOn = true;
        // Made absolute against the start directory: the host changes its working
        // directory later, and every line belongs in this one file.
        const QString startDirectory = QDir::currentPath();
        debugFileName = QDir(startDirectory)
                            .absoluteFilePath(HostDebugFileName(QDateTime::currentDateTime(), startDirectory));
        SetLogDebugFile(debugFileName);
    }
    SetLogWindowMode(!options.daemonMode);
    InstallHostMessageHandler();
    if (options.debugFile)
        hostLine(QStringLiteral("writing debug messages to file path: '%1'").arg(debugFileName));
    for (const QString &text : HostBannerTexts(Conversions::CompilerVersion2String()))
        hostLine(text);
}

int RunDaemonHost(int &argc, char **argv, const HostOptions &options)
{
    int result = 0;
    QString startPath;
    {
        QCoreApplication app(argc, argv);
        // From here on SIGTERM and SIGINT end the event loop instead of the process.
        HostSignalWatcher stopSignals;
        setApplicationNames();
        qAddPostRoutine(deleteDaemonLoader);

        hostLine(QStringLiteral("daemon application dir path: %1").arg(QCoreApplication::applicationDirPath()));
        startPath = QDir::currentPath();
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        SetStorageRoot(QStringLiteral("jorv3"));
        const QString configurationPath = GetConfigurePath();

        // The lock lives in the configuration directory, so it is taken once that is
        // known, and before stale settings locks are removed there.
        HostInstanceLock lock(options.pluginListName);
        if (!takeInstanceLock(lock, configurationPath))
            return 1;
        CleanIniLocks(configurationPath);

        hostLine(QStringLiteral("existing current path: %1").arg(startPath));
        hostLine(QStringLiteral("setting new current path: %1").arg(QDir::currentPath()));
        hostLine(QStringLiteral("plugin configuration path: %1").arg(configurationPath));
        hostLine(QStringLiteral("plugins to be loaded from %1.ini at section: [%2]")
                     .arg(QCoreApplication::applicationName(), options.pluginListName));
        qDebug() << "jorv3:" << QStringLiteral("available database drivers:") << QSqlDatabase::drivers();

        g_daemonLoader = new (std::nothrow) DaemonLoader(options.pluginListName);
        if (!g_daemonLoader)
            qFatal("jorv3: ABORTING: unable to create jorv3 daemon loader!");

        result = app.exec();

        QDir::setCurrent(startPath);
        hostLine(QStringLiteral("restored current path: %1").arg(startPath));
        // Unloads every plug-in, newest first; each instance stores what it holds.
        deleteDaemonLoader();
    }
    if (!g_debugFileOn)
        std::fflush(stdout);
    return result;
}

} // namespace jvl
