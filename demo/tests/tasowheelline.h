#ifndef JORV_TASOWHEELLINE_H
#define JORV_TASOWHEELLINE_H

// What reached a simulated Tasowheel line, for the plant tests of the loops that drive one:
// the ranges of its units' positions and of the setpoints written to their registers, in %
// of travel, to hold against the figures' ranges.

#include "plantrun.h"

#include <tasowheelsimulator.h>

namespace planttest {

// Where unit u of units stands at the start: on the loops' ramp of 44..56 %.
inline double rampPosition(int u, int units)
{
    return 44.0 + 12.0 * u / (units - 1);
}

// Units 1..units standing on the starting ramp, moving at once (the time scale does not
// reach the simulator), listening on a free loopback port.
inline bool startLine(jvl::TasoWheelSimulator &line, int units)
{
    for (int u = 0; u < units; ++u)
        line.addUnit(u + 1);
    line.setSpeed(0);
    for (int u = 0; u < units; ++u)
        line.setPosition(u, rampPosition(u, units));
    return line.listenRtuOverTcp(0);
}

inline Range positions(const jvl::TasoWheelSimulator &line, int units)
{
    return zoneRange(units, [&line](int u) { return line.position(u); });
}

inline Range written(const jvl::TasoWheelSimulator &line, int units)
{
    return zoneRange(units, [&line](int u) { return line.setpointCount(u) * 100.0 / 65535.0; });
}

} // namespace planttest

#endif // JORV_TASOWHEELLINE_H
