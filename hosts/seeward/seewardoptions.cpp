/*
 * Collects the viewer's settings in one pass over the arguments, a flag carrying a lone "-c" over
 * to the next one. Switches set fields and may override each other, while destinations and paths
 * add up in order.
 */
#include "seewardoptions.h"

namespace jvl {

SeewardOptions ParseSeewardOptions(const QStringList &arguments)
{
    SeewardOptions options;
    bool pathFollows = false;
    for (const QString &argument : arguments) {
        // Tested before the switches: in "-c" "-d" the second argument becomes a path and does not
        // select the daemon.
        if (pathFollows) {
            pathFollows = false;
            options.configurationPaths << argument;
            continue;
        }
        // "-d" and "-g" write the same field, so the last one given wins: "-d" "-g" runs the
        // window.
        if (argument.startsWith(QLatin1String("-d"))) {
            options.daemon = true;
        } else if (argument.startsWith(QLatin1String("-g"))) {
            options.daemon = false;
        } else if (argument.startsWith(QLatin1String("-M"))) {
            options.master = true;
        } else if (argument.startsWith(QLatin1String("-i"))) {
            // Upper case serves the comparison only: "dest=NULL:4801" matches and is stored with
            // its small letters.
            options.initialSetup = true;
        } else if (argument.toUpper().startsWith(QLatin1String("DEST="))) {
            options.destinations << argument;
        } else if (argument.startsWith(QLatin1String("-c"))) {
            // "-c/etc/jorv" leaves "/etc/jorv" after the first two characters. A lone "-c" at the
            // end adds no path.
            const QString rest = argument.mid(2);
            if (rest.isEmpty())
                pathFollows = true;
            else
                options.configurationPaths << rest;
        } else if (argument.startsWith(QLatin1String("-h")) || argument.startsWith(QLatin1String("--help"))) {
            options.showUsage = true;
            // Arguments after the help switch are not read; main prints the texts and exits
            // without using the other fields.
            break;
        }
    }
    return options;
}

QString SeewardUsageText()
{
    return QStringLiteral(
        "seeward [options]\n"
        "   -d daemon run as root daemon or NT service\n"
        "   -g run with gui, note: this can be run as root too to configure\n"
        "   -i initial setup, clears plugin memory\n"
        "   -c[path] config path, if QT env is not desired, example /etc/jorv\n"
        "   -M Master Publisher of Alarms and Messages PEER= path and plugin file, example "
        "PEER=/opt/jorv3/plugins/jorv3multipeer.so DEST= peer address and port, example DEST=NULL:4801 "
        "DEST=127.0.0.1:4801\n"
        "   -h this help menu\n");
}

QString SeewardDescriptionText()
{
    return QStringLiteral(
        "seeward is the viewer of the CD control system: it lists the local publications and the\n"
        "names other hosts offer over the peer link (DEST=NULL:<port> serves, DEST=<address>:<port>\n"
        "joins), beside a small plug-in manager that loads the list \"StandardPlugins\".\n");
}

} // namespace jvl
