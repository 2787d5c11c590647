#include "hoststartup.h"

#include "daemonloader.h"
#include "hostbanner.h"
#include "hostconfigcheck.h"
#include "hostlock.h"
#include "hostlog.h"
#include "hostsignals.h"
#include "jorvmainwindow.h"
#include "jorvqapplication.h"

#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/conversions.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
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
    qCDebug(lcHost) << "jorv3:" << text;
}

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("jorv3"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("jorv3.example"));
    // Names the host's ini file and its default storage folder.
    QCoreApplication::setApplicationName(QStringLiteral("jorv3.1"));
}

// Tells the user why the host ends: without a window on standard error, with the lock's
// name first, in a window host in a message box with the lock's name as caption.
void showLockFailure(const QString &lockName, const QString &text, bool windowMode)
{
    if (windowMode) {
        QMessageBox box(QMessageBox::Warning, lockName, text, QMessageBox::Ok);
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    } else {
        std::fprintf(stderr, "%s: %s\n", qPrintable(lockName), qPrintable(text));
        std::fflush(stderr);
    }
}

// False when the host must end. Only a lock that another process holds means another host
// runs; a lock file that cannot be made (a folder the host may not write) says so and
// nothing about another host.
bool takeInstanceLock(HostInstanceLock &lock, const QString &directory, bool windowMode)
{
    if (lock.TryLock(directory)) {
        hostLine(QStringLiteral("global semaphore '%1' system registration success!").arg(lock.name()));
        return true;
    }
    if (!lock.heldByAnother()) {
        const QString text = QStringLiteral("single-instance lock not obtained: %1").arg(lock.errorText());
        hostLine(text);
        showLockFailure(lock.name(), text, windowMode);
        return false;
    }
    hostLine(QStringLiteral("global semaphore '%1' already registered, exiting!").arg(lock.name()));
    showLockFailure(lock.name(),
                    QStringLiteral("Jorv3 already running, global semaphore was registered before, exiting!"),
                    windowMode);
    return false;
}

// Names, lock, working directory and stale settings locks, with their log lines. Returns
// false when the lock is not obtained. *startPath is the directory to restore.
bool prepareHost(const HostOptions &options, HostInstanceLock &lock, QString *startPath, bool windowMode)
{
    setApplicationNames();
    SetStorageRoot(QStringLiteral("jorv3"));
    // The lock lives in the configuration directory: its line comes before the paths' lines,
    // and it is taken before stale settings locks are removed there.
    const QString configurationPath = GetConfigurePath();
    if (!takeInstanceLock(lock, configurationPath, windowMode))
        return false;

    hostLine(QStringLiteral("%1 application dir path: %2")
                 .arg(windowMode ? QStringLiteral("GUI") : QStringLiteral("daemon"),
                      QCoreApplication::applicationDirPath()));
    *startPath = QDir::currentPath();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    CleanIniLocks(configurationPath);

    hostLine(QStringLiteral("existing current path: %1").arg(*startPath));
    hostLine(QStringLiteral("setting new current path: %1").arg(QDir::currentPath()));
    hostLine(QStringLiteral("plugin configuration path: %1").arg(configurationPath));
    hostLine(QStringLiteral("plugins to be loaded from %1.ini at section: [%2]")
                 .arg(QCoreApplication::applicationName(), options.pluginListName));
    CheckHostConfiguration(options, configurationPath, GetConfigureAppIni());
    qCDebug(lcHost) << "jorv3:" << QStringLiteral("available database drivers:") << QSqlDatabase::drivers();
    return true;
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
    {
        QCoreApplication app(argc, argv);
        // From here on SIGTERM and SIGINT end the event loop instead of the process.
        HostSignalWatcher stopSignals;
        qAddPostRoutine(deleteDaemonLoader);
        QString startPath;
        HostInstanceLock lock(options.pluginListName);
        if (!prepareHost(options, lock, &startPath, false))
            return 1;

        g_daemonLoader = new (std::nothrow) DaemonLoader(options.pluginListName);
        if (!g_daemonLoader)
            qFatal("jorv3: ABORTING: unable to create jorv3 daemon loader!");

        // A stop that arrived while the list loaded waits in the watcher's socket and ends
        // the loop as soon as it runs.
        result = app.exec();

        QDir::setCurrent(startPath);
        hostLine(QStringLiteral("restored current path: %1").arg(startPath));
        // Unloads every plug-in, the CD controls first; each instance stores what it holds.
        deleteDaemonLoader();
    }
    if (!g_debugFileOn)
        std::fflush(stdout);
    return result;
}

int RunWindowHost(int &argc, char **argv, const HostOptions &options)
{
    int result = 0;
    {
        JorvQApplication app(argc, argv);
        QPointer<JorvMainWindow> window;
        // SIGTERM and SIGINT close the window, which unloads the plug-ins, then the loop ends.
        // One that arrives while the window is still being built closes it once it exists.
        bool stopRequested = false;
        HostSignalWatcher stopSignals(nullptr, [&window, &stopRequested] {
            stopRequested = true;
            if (window)
                window->close();
        });
        QString startPath;
        HostInstanceLock lock(options.pluginListName);
        if (!prepareHost(options, lock, &startPath, true))
            return 1;

        window = new (std::nothrow) JorvMainWindow(options.peerPluginFile, options.peerDestinations,
                                                   options.initialSetup, options.pluginListName,
                                                   options.masterOfAlarms);
        if (!window)
            qFatal("jorv3: ABORTING: unable to create jorv3 main window!");
        // Lines logged while the plug-ins loaded were held back; they go to the log view and
        // the start-up log now, and later lines straight to the view.
        SetLogWindow(window);
        {
            QFile startupLog(GetConfigurePath() + QLatin1Char('/') + options.pluginListName + QStringLiteral(".log"));
            const bool open = startupLog.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
            DrainPendingLog(open ? &startupLog : nullptr);
        }
        if (options.fullScreen || window->fullScreenSetting())
            window->setFullScreen(true);
        if (stopRequested) {
            window->close();
        } else {
            window->show();
            result = app.exec();
        }

        QDir::setCurrent(startPath);
        hostLine(QStringLiteral("restored current path: %1").arg(startPath));
        SetLogWindow(nullptr);
        delete window;
    }
    if (!g_debugFileOn)
        std::fflush(stdout);
    return result;
}

} // namespace jvl
