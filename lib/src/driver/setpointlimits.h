#ifndef JORV_SETPOINTLIMITS_H
#define JORV_SETPOINTLIMITS_H

// The one rule every driver applies to set-points: a finite number beyond the installation's
// position limits is limited to them before it is taken, published or sent. Limits whose
// maximum is not above the minimum limit nothing (an installation without limits).

#include <jorvlib/jorv3lib_global.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace jvl {

struct PositionLimits
{
    double minimum = 0.0;
    double maximum = 0.0;

    bool isSet() const { return maximum > minimum; }
    // The value limited to the range; unchanged when the limits are unset or it is no number.
    double limited(double value) const;
    bool operator==(const PositionLimits &other) const { return minimum == other.minimum && maximum == other.maximum; }
    bool operator!=(const PositionLimits &other) const { return !(*this == other); }
};

// Limits the numbers of a write in place (element k is the zone index + k + 1). Returns the
// text of the one log line that names the zones and the values written and taken, empty
// when nothing was limited.
JORV3LIB_EXPORT QString LimitSetpoints(JorvVArray &values, int index, const PositionLimits &limits);
// The same where zones have limits of their own (a device that reports each actuator's
// travel): zone z, from 0, takes zones[z] when that is set, else the common limits. The
// line names each zone's limits when the zones limited do not share them.
JORV3LIB_EXPORT QString LimitSetpoints(JorvVArray &values, int index, const PositionLimits &common,
                                       const QVector<PositionLimits> &zones);

// Position limits read by writers' threads while the instance's thread changes them.
class JORV3LIB_EXPORT SharedPositionLimits
{
public:
    void set(const PositionLimits &limits);
    PositionLimits get() const;
    // Limits of the zones' own, element z for zone z (from 0); empty: none.
    void setZones(const QVector<PositionLimits> &zones);
    // LimitSetpoints with the limits in force.
    QString limit(JorvVArray &values, int index) const;

private:
    mutable QMutex m_lock;
    PositionLimits m_limits;
    QVector<PositionLimits> m_zones;
};

} // namespace jvl

#endif // JORV_SETPOINTLIMITS_H
