#ifndef JORV_SEEWARDOPTIONS_H
#define JORV_SEEWARDOPTIONS_H

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {

// The viewer's start-up settings, gathered from its command line before any Qt object
// exists.
struct SeewardOptions
{
    bool daemon = false;
    bool master = false;
    bool initialSetup = false;
    bool showUsage = false;          // "-h" / "--help": print the usage text, exit 0
    QStringList destinations;        // whole "DEST=" arguments as written
    QStringList configurationPaths;  // every "-c" path, in order
};

// Parses the arguments from the second on: each is matched by what it begins with, in a
// fixed order, and the first match handles it; others are ignored. The argument after a
// lone "-c" is a configuration path, whatever it reads. Parsing stops at "-h".
SeewardOptions ParseSeewardOptions(const QStringList &arguments);

QString SeewardUsageText();
// What the program is, printed after the usage text.
QString SeewardDescriptionText();

} // namespace jvl

#endif // JORV_SEEWARDOPTIONS_H
