#ifndef JORV_GUITEST_SERIALACTUATORTAGS_H
#define JORV_GUITEST_SERIALACTUATORTAGS_H

// The tags of a serial actuator instance (and of an LVM-6 instance, actuator system 6) that
// the serial actuator form binds, with the shapes and created values the drivers publish them
// with: per-zone tags one row of one value per zone, the rest one value; only the tags the
// driver creates for the actuator system (no setup data for rack and Wyland systems, no
// status words for Wyland, the link, switch and SNMP tags of LVM-6 only).

#include <jorvguitest/fakepublisher.h>

#include <QtCore/QList>

namespace guitest {
namespace serial {

constexpr int Zones = 10;
// An LVM-6 instance's controller boxes and network switches.
constexpr int Lvm6Boxes = 2;
constexpr int Lvm6Switches = 2;

QList<FakeTag> tags(int system = 3, int zones = Zones);
// The tags with those of the same suffix replaced.
QList<FakeTag> with(QList<FakeTag> tags, const QList<FakeTag> &replacements);
// One value; one row of values.
FakeTag one(const char *suffix, const QVariant &value);
FakeTag row(const char *suffix, const JorvVArray &values);

} // namespace serial
} // namespace guitest

#endif // JORV_GUITEST_SERIALACTUATORTAGS_H
