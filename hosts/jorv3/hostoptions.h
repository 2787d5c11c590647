#ifndef JORV_HOSTOPTIONS_H
#define JORV_HOSTOPTIONS_H

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {

// The start-up settings of the host, filled from its command line.
struct HostOptions
{
    bool daemonMode = false;
    QString pluginListName = QStringLiteral("StandardPlugins");
    bool masterOfAlarms = false;     // window mode only
    bool initialSetup = false;       // window mode only
    QStringList peerDestinations;    // whole "DEST=" arguments as given; window mode only
    QString peerPluginFile;          // window mode only
    bool fullScreen = false;         // window mode only
    bool debugFile = false;
    bool showUsage = false;          // "-h": print the usage text and exit 0
    // Every configuration path given with "-c", in order; each goes to SetConfigurePath.
    QStringList configurationPaths;
};

// Parses the arguments from the second on. Each is matched by what it begins with, in a
// fixed order; the first match handles it and unknown arguments are ignored. Parsing stops
// at "-h" / "--help".
HostOptions ParseHostOptions(const QStringList &arguments);

// The usage text, ending with two line feeds.
QString HostUsageText();
// What the program is, printed after the usage text.
QString HostDescriptionText();

} // namespace jvl

#endif // JORV_HOSTOPTIONS_H
