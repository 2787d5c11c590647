#ifndef JORV_GUITEST_SOLIDSSPRAYTAGS_H
#define JORV_GUITEST_SOLIDSSPRAYTAGS_H

// The tags of a solids-spray actuator instance with the shapes, initial values and descriptions
// the driver publishes them with: per zone one row of N values, per channel 3 columns by N rows
// (channels 1 and 2 feeding and dosage air, 3 atomizing air), per feed group one row of F values
// (F = N / feed group size rounded up), the EtherCAT images one row each, the bus tables 256 rows.
// The one list every solids-spray form test publishes.

#include <jorvguitest/fakepublisher.h>

#include <QtCore/QList>
#include <QtCore/QMetaObject>

namespace guitest {
namespace solidsspray {

struct Shape
{
    int zones = 2;           // ".Setup.NbrZones" of a new instance
    int feedGroupSize = 4;   // ".Setup.FeedGroupSize"
    int aiModules = 0;       // general-purpose analog input modules
    int aoModules = 0;
    int diModules = 0;
    int doModules = 0;
    int pwmModules = 0;      // general-purpose PWM modules

    int feedGroups() const;
    int analogInputs() const;  // general channels, then four per zone on 8-channel modules
    int pwmOutputs() const;    // general channels, then three per zone on 2-channel modules
};

QList<FakeTag> tags(const Shape &shape = Shape());

// Answers the form's writes as the driver does where it converts or corrects them: numbers
// typed as text become numbers, a value that is no number (or out of range, where the driver
// has one) leaves the value in force, slopes near 0 and masks that are no number go back to
// their defaults, a poll cycle outside 0..10000 ms becomes 200 ms and the feeding pressure of
// every feed group follows ".Act.FeedingPressure". The connection ends with the publisher.
QMetaObject::Connection playDriverCorrections(FakePublisher &publisher, const Shape &shape = Shape());

} // namespace solidsspray
} // namespace guitest

#endif // JORV_GUITEST_SOLIDSSPRAYTAGS_H
