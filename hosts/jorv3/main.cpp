// jorv3: the host program. Loads one plug-in list and runs the Qt event loop; the
// host's parts live beside this file.
#include "hostlog.h"
#include "hostoptions.h"
#include "hoststartup.h"

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QDebug>
#include <QtCore/QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    jvl::HostOptions options = jvl::ParseHostOptions(arguments);
    if (options.showUsage) {
        for (const QString &line : jvl::HostUsageText().split(QLatin1Char('\n')).mid(0, 12))
            std::printf("%s\n", line.toLocal8Bit().constData());
        std::printf("%s", jvl::HostDescriptionText().toLocal8Bit().constData());
        return 0;
    }

    // A relative configuration path names a folder of the folder the host was started in;
    // the host changes its working folder before it opens anything there.
    for (QString &path : options.configurationPaths) {
        if (!path.isEmpty())
            path = QDir::current().absoluteFilePath(path);
    }

    jvl::StartHostLog(options);
    // After the handler, so the line each call logs is in the host's log.
    for (const QString &path : options.configurationPaths)
        jvl::SetConfigurePath(path);
    if (options.daemonMode)
        return jvl::RunDaemonHost(argc, argv, options);
    return jvl::RunWindowHost(argc, argv, options);
}
