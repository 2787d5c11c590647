#ifndef JORV_GUITEST_TASOWHEELTAGS_H
#define JORV_GUITEST_TASOWHEELTAGS_H

// The tags of a Tasowheel actuator instance with the shapes and initial values the driver
// publishes them with: per zone one row of Z values, per unit one row of Z + S values (the
// zones' boards, then the pressure sensors' boards), per link one row of L values, the address
// table one column of Z + S rows, the linearization and calibration tables 21 and 11 columns
// by Z rows. The one list every Tasowheel form test publishes.

#include <jorvguitest/fakepublisher.h>

#include <QtCore/QList>
#include <QtCore/QMetaObject>

namespace guitest {
namespace tasowheel {

struct Shape
{
    int zones = 1;    // ".Setup.NbrZones" of a new instance
    int sensors = 0;  // ".Setup.NbrSensors"
    int links = 1;
};

QList<FakeTag> tags(const Shape &shape = Shape());

// Answers the form's writes as the driver does where it corrects them: poll cycle, time-out,
// retries, addressing mode and slopes out of range are replaced by their defaults, an address
// entry without a link gets its row's link, select-all (de)selects every zone past the half and
// zero position takes the feedbacks as offsets and resets the requests. The connection ends
// with the publisher.
QMetaObject::Connection playDriverCorrections(FakePublisher &publisher, const Shape &shape);

} // namespace tasowheel
} // namespace guitest

#endif // JORV_GUITEST_TASOWHEELTAGS_H
