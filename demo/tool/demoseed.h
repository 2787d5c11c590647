#ifndef JORV_DEMOSEED_H
#define JORV_DEMOSEED_H

// The demo's instance databases, built at their first start from a seed file: each line
// either stores values for a tag or makes a tag's record name the tag it follows (a bridge).
//
//   # comment
//   <instance>.<plug-in> <suffix> = <type> <value>[, <value>...]   type: int uint double bool text
//   <instance>.<plug-in> <suffix> follows <tag name> [<index> <count>]
//
// "CD1.cdcontrol .Actuator.Setpoint.Array follows TW1.TasoWheel.Set.Position" wires CD1's
// setpoints to the driver's; "TW1.tasowheel .Link.PollCycle = int 200" sets a configuration tag.

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {
namespace demo {

struct SeedLine
{
    enum Kind { Values, Follows };

    int lineNumber = 0;
    QString instance;  // "CD1", or a driver's tag prefix "JS1.J-Serial"
    QString plugin;    // "cdcontrol": the database is <instance>.<plugin>.db
    QString suffix;    // ".NbrZones"
    Kind kind = Values;
    JorvVArray values;
    QString followed;
    int index = 0;
    int count = 0;

    QString database() const { return instance + QLatin1Char('.') + plugin; }
};

// Every line of the text, or false with the first fault ("line 3: ...") in *error.
bool ParseSeed(const QString &text, QList<SeedLine> *lines, QString *error);

// Builds the databases the seed names that do not exist yet in the storage directory of the
// configuration: stores the seed's values, starts the instances of the plug-in list that own
// them once, so that they write their records (a driver's link and counts already the
// seeded ones), then applies the seed's lines to them. Databases that exist are kept
// as they are: what was changed at run time stays. Reports each step on standard output;
// false when a line could not be applied.
bool SeedDatabases(const QString &configurationPath, const QString &listName, const QList<SeedLine> &lines);

} // namespace demo
} // namespace jvl

#endif // JORV_DEMOSEED_H
