#ifndef CDCONTROL_TAGGROUPS_H
#define CDCONTROL_TAGGROUPS_H

#include "tagtypes.h"

#include <QtCore/QVector>

namespace cdcontrol {

// The tables of the instance's tags, by the step of the start routine that creates them.
TagTable BaseTags();   // ".VerboseLevel" to ".CdControl.ControlTimeout", before the arrays are sized
TagTable LinkTags();   // heartbeat and link status tags, after ".SetupItems"
// Setup data: listed in ".SetupItems", created before the engine's calculations are on.
QVector<TagTable> SetupDataTables();
// Setup data whose handlers need the engine's calculations on: created in their place
// among the actual data, and listed in ".SetupItems" with the other setup data.
QVector<TagTable> LateSetupDataTables();
// Actual data (the late setup data among them): created once the engine's calculations are on.
QVector<TagTable> ActualDataTables();

} // namespace cdcontrol

#endif // CDCONTROL_TAGGROUPS_H
