// Calibration requests: per-zone offsets of the position scale, and zeroing the selected
// zones at their present feedback. A new offset shifts the zone's setpoint by the same amount
// the other way, so the count sent to the controller, and the actuator, stay where they are.
#include "tasowheelinstance.h"

#include "tasowheelregisters.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>

namespace jvl {

namespace {

// The measured feedback voltage in % of its 4.095 V range.
const double kPercentPerVolt = 100.0 / 4.095;

} // namespace

void TasoWheelInstance::shiftCalibration(int zone, double offset)
{
    const double old = CalibrationPositionOffset[zone];
    CalibrationPositionOffset[zone] = offset;
    // The slope handler keeps the slope away from zero.
    const double shift = ((offset - old) * 65535.0 / PositionSlope) / 100.0;
    SetPosition[zone] -= shift;
    if (m_simulation)
        ActPosition[zone] -= shift;
}

void TasoWheelInstance::publishCalibration()
{
    PublishChanged(".Calibration.PositionOffset", CalibrationPositionOffset);
    PublishChanged(".Set.Position", SetPosition);
    if (m_simulation)
        PublishChanged(".Act.Position", ActPosition);
}

void TasoWheelInstance::publishSelection()
{
    PublishChanged(".Calibration.SelectZones", CalibrationSelectZones);
}

void TasoWheelInstance::UpdateCalibrationSelectAll(JorvVArray varray, int index, QVariant)
{
    if (index != 0 || varray.isEmpty())
        return;
    logUpdate(tag(".Calibration.SelectAll"), varray, index);
    int selected = 0;
    for (bool s : CalibrationSelectZones)
        selected += s ? 1 : 0;
    const int half = NbrZones / 2;
    const bool all = varray.at(0).toBool();
    // True selects all only from a selection of at most half the zones, false deselects all
    // only from more than half.
    if (all && selected <= half) {
        for (bool &s : CalibrationSelectZones)
            s = true;
    } else if (!all && selected > half) {
        for (bool &s : CalibrationSelectZones)
            s = false;
    }
    publishSelection();
}

void TasoWheelInstance::UpdateCalibrationPositionOffset(JorvVArray varray, int index, QVariant)
{
    if (index < 0 || varray.isEmpty())
        return;
    logUpdate(tag(".Calibration.PositionOffset"), varray, index);
    for (int i = index; i < CalibrationPositionOffset.size() && i < index + varray.size(); ++i) {
        double offset = 0.0;
        if (!elements::ToDouble(varray.at(i - index), &offset))
            continue;
        shiftCalibration(i, offset);
        log(2, QStringLiteral("setting position offset of zone #%1 to %2").arg(i + 1).arg(offset, 0, 'g'));
    }
    publishCalibration();
}

void TasoWheelInstance::UpdateCalibrationZeroPosition(JorvVArray varray, int index, QVariant)
{
    if (index != 0 || varray.isEmpty())
        return;
    logUpdate(tag(".Calibration.ZeroPosition"), varray, index);
    if (!varray.at(0).toBool())
        return;
    for (int i = 0; i < CalibrationSelectZones.size(); ++i) {
        if (!CalibrationSelectZones[i])
            continue;
        const double offset = ActFeedbackMeas[i] * kPercentPerVolt;
        shiftCalibration(i, offset);
        log(1, QStringLiteral("calibrating position offset of actuator #%1 to %2").arg(i + 1).arg(offset, 0, 'g'));
    }
    publishCalibration();
    for (bool &s : CalibrationSelectZones)
        s = false;
    publishSelection();
    PublishValue(".Calibration.SelectAll", false);
    PublishValue(".Calibration.ZeroPosition", false);
}

} // namespace jvl
