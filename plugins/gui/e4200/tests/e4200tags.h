#ifndef E4200GUI_E4200TAGS_H
#define E4200GUI_E4200TAGS_H

// The tags of the five E4200 plug-ins with the shapes and initial values the plug-ins publish
// them with: per rack the addresses, slot counts and three status values, the system texts
// 1 + 2 per rack, the module texts one row per rack; per zone the setpoints, statuses and zone
// disable; the address table and the feedbacks per zone and plane where the plug-in has them.

#include <jorvguitest/fakepublisher.h>

#include <QtCore/QList>

namespace e4200test {

enum class Kind { AnalogIO, WaterSpray, Steambox, VovadiDaz, Generic };

struct Shape
{
    int zones = 4;
    int planes = 1;
    int racks = 1;
};

// The plug-in's value of ".System.Type".
int systemType(Kind kind);
QList<guitest::FakeTag> tags(Kind kind, const Shape &shape = Shape());

} // namespace e4200test

#endif // E4200GUI_E4200TAGS_H
