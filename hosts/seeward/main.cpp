// seeward: the viewer. Lists the local and remote publications beside a small plug-in
// manager; with -d it only runs an event loop.
#include "jorvqapplication.h"
#include "seewardlogging.h"
#include "seewardmainwindow.h"
#include "seewardoptions.h"

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>

#include <cstdio>

// The options are parsed before any application object exists, because "-d" decides which kind is
// created. The help text therefore also prints without a display.
int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    const jvl::SeewardOptions options = jvl::ParseSeewardOptions(arguments);
    if (options.showUsage) {
        std::printf("%s", jvl::SeewardUsageText().toLocal8Bit().constData());
        std::printf("%s", jvl::SeewardDescriptionText().toLocal8Bit().constData());
        return 0;
    }
    // A relative configuration path names a folder of the start folder, which is left below.
    for (const QString &path : options.configurationPaths)
        jvl::SetConfigurePath(path.isEmpty() ? path : QDir::current().absoluteFilePath(path));

    // The daemon branch creates no window and no GUI application; it returns here with the event
    // loop's result.
    if (options.daemon) {
        QCoreApplication app(argc, argv);
        qCDebug(jvl::lcSeeward).noquote() << "jorv daemon application dir path:" << QCoreApplication::applicationDirPath();
        const QString startPath = QDir::currentPath();
        // applicationDirPath() needs the application object, so the change of folder comes after
        // it. The start folder is saved first, since currentPath() no longer tells it afterwards.
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        jvl::CleanIniLocks(jvl::GetConfigurePath());
        qCDebug(jvl::lcSeeward).noquote() << "existing current path:" << startPath;
        qCDebug(jvl::lcSeeward).noquote() << "setting new current path:" << QDir::currentPath();
        const int result = app.exec();
        QDir::setCurrent(startPath);
        qCDebug(jvl::lcSeeward).noquote() << "restoring current path:" << startPath;
        return result;
    }

    JorvQApplication app(argc, argv);
    qCDebug(jvl::lcSeeward).noquote() << "jorv gui application dir path:" << QCoreApplication::applicationDirPath();
    const QString startPath = QDir::currentPath();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    qCDebug(jvl::lcSeeward).noquote() << "existing current path:" << startPath;
    qCDebug(jvl::lcSeeward).noquote() << "setting new current path:" << QDir::currentPath();
    // Runs after the "-c" paths are set, so it works on the chosen configuration folder, and
    // before the window's constructor reads its settings from the ini file.
    jvl::CleanIniLocks(jvl::GetConfigurePath());
    int result = 0;
    {
        // The inner block ends the window's life, and with it the unloading of its plug-ins, while
        // the application object still exists and the program folder is still the current path.
        // Without the block the window would outlive the restoring of the path.
        jvl::JorvMainWindow window(options.destinations, QDir(QString()), options.initialSetup, options.master);
        window.show();
        result = app.exec();
    }
    QDir::setCurrent(startPath);
    qCDebug(jvl::lcSeeward).noquote() << "restoring current path:" << startPath;
    return result;
}
