#ifndef JVL_SOLIDSSPRAYCALIBRATION_H
#define JVL_SOLIDSSPRAYCALIBRATION_H

// The arithmetic of the solids-flow calibration: while it runs, each zone's solids flow is
// integrated into a mass; once the operator has weighed what was sprayed, the zone's slope
// is scaled by the ratio of the integrated to the weighed mass.

#include <QtCore/QtGlobal>

namespace jvl {
namespace solidsspray {

// Masses at or below this (g) are too small to correct a slope by.
constexpr double kMinimumCalibrationMass = 10.0;

// The mass after a flow in g/min ran for the elapsed milliseconds.
inline double AccumulateMass(double mass, double flowPerMinute, qint64 elapsedMs)
{
    return mass + double(elapsedMs) * flowPerMinute / 60000.0;
}

// The slope that makes the sensor read the weighed mass; false (slope untouched) while
// either mass is too small.
inline bool CorrectedSlope(double slopeAtStart, double accumulated, double measured, double *slope)
{
    if (!(accumulated > kMinimumCalibrationMass) || !(measured > kMinimumCalibrationMass))
        return false;
    *slope = slopeAtStart * accumulated / measured;
    return true;
}

} // namespace solidsspray
} // namespace jvl

#endif // JVL_SOLIDSSPRAYCALIBRATION_H
