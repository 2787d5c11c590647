/*
 * Turns the command line into a HostOptions value and supplies the fixed help texts.
 * ParseHostOptions makes one pass from left to right and matches by prefix, the first fitting
 * branch taking the argument. Values are stored unchecked, and an argument that fits no branch is
 * skipped silently.
 */
#include "hostoptions.h"

namespace jvl {

HostOptions ParseHostOptions(const QStringList &arguments)
{
    HostOptions options;
    // Carries a bare "-c" over to the next round: "-c -d" stores "-d" as the path and leaves
    // daemon mode off. A bare "-c" at the very end adds no path.
    bool configurationPathPending = false;
    for (const QString &argument : arguments) {
        if (configurationPathPending) {
            // "-c" with nothing behind it takes the next argument whatever it is
            configurationPathPending = false;
            options.configurationPaths << argument;
            continue;
        }
        // Used only to match DEST= and PEER= in either case; the stored text keeps its own case.
        // The dash options stay case-sensitive.
        const QString upper = argument.toUpper();
        if (argument.startsWith(QLatin1String("-d"))) {
            options.daemonMode = true;
            // "-dLine2" selects the list "Line2". The list name is shared with "-p" and the later
            // option wins: "-pLine2 -d" ends with "DaemonPlugins", "-d -pLine2" with "Line2".
            options.pluginListName = argument.mid(2);
            if (options.pluginListName.isEmpty())
                options.pluginListName = QStringLiteral("DaemonPlugins");
        } else if (argument.startsWith(QLatin1String("-M"))) {
            options.masterOfAlarms = true;
        } else if (argument.startsWith(QLatin1String("-i"))) {
            options.initialSetup = true;
        } else if (upper.startsWith(QLatin1String("DEST="))) {
            // Kept whole, prefix included, and collected in order, whereas PEER= below loses its
            // five-character prefix and a later one replaces an earlier one.
            options.peerDestinations << argument;
        } else if (upper.startsWith(QLatin1String("PEER="))) {
            options.peerPluginFile = argument.mid(5);
        } else if (argument.startsWith(QLatin1String("-c"))) {
            const QString rest = argument.mid(2);
            if (rest.isEmpty())
                configurationPathPending = true;
            else
                options.configurationPaths << rest;
        } else if (argument.startsWith(QLatin1String("-p"))) {
            options.pluginListName = argument.mid(2);
        } else if (argument.startsWith(QLatin1String("-f"))
                   || argument.startsWith(QLatin1String("--fullscreen"))) {
            // The long form needs its own test, as "--fullscreen" does not begin with "-f".
            options.fullScreen = true;
        } else if (argument.startsWith(QLatin1String("-l"))
                   || argument.startsWith(QLatin1String("--logfile"))) {
            options.debugFile = true;
        } else if (argument.startsWith(QLatin1String("-h"))
                   || argument.startsWith(QLatin1String("--help"))) {
            options.showUsage = true;
            // Arguments after the help option are not read; those before it keep their effect on
            // the result.
            break;
        }
    }
    return options;
}

QString HostUsageText()
{
    // This text is not derived from the parser, so a changed option has to be edited in both
    // places.
    return QStringLiteral(
        "jorv3 [options]\n"
        "   -d[plugins array name] daemon mode, run as root daemon or MS Windows service with 'DaemonPlugins' or given plugin array list\n"
        "   -i initial setup, clears plugin list to allow a fresh start in case of invalid configuration\n"
        "   -c[path] config path, if QT env is not desired, example /etc/jorv\n"
        "   -p[plugins array name], overwrite the 'StandardPlugins' plugin array name, this allows multiple plugin configurations\n"
        "   -M Turns on Master Publisher of Alarms and Messages\n"
        "    PEER= path and plugin example PEER=/opt/jorv3/plugins/jorv3multipeer.so\n"
        "    DEST= peer address and port, example DEST=NULL:4801 DEST=127.0.0.1:4801 DEST=localhost:4801\n"
        "   -f or --fullscreen switch jorv main window to full screen mode\n"
        "   -l or --logfile turn on logging to a debug file logging/<yyyy-MM-dd_hh-mm>_debug.log"
        " in the folder jorv3 is started in, instead of standard output\n"
        "   -h or --help this help menu\n"
        "\n");
}

QString HostDescriptionText()
{
    return QStringLiteral(
        "jorv3 is the host of the CD control system: it loads the plug-ins of one list of its\n"
        "ini file (jorv3.1.ini) and runs them, as a daemon with -d or in its window, where the GUI\n"
        "plug-ins dock their forms, and joins other hosts over the peer link (PEER=, DEST=).\n");
}

} // namespace jvl
