/*
 * Converts between the raw register words of a controller and the engineering values kept per unit
 * in TasoWheelCommon. The block functions unpack what pollUnit has read, with zones first and
 * sensor units after them, while SetpointCount goes the other way and turns a position into a
 * register count. Position conversions share the slope, offset and calibration of the common data,
 * so a change to one direction must be matched in the other. PressureAlarms derives alarm bits
 * from the scaled pressures.
 */
#include "tasowheelregisters.h"

#include "tasowheelcommon.h"

#include <jorvlib/setpointlimits.h>
#include <jorvlib/vmath.h>

#include <QtCore/QtGlobal>

#include <cmath>

namespace jvl {
namespace tasowheel {

namespace {

double R2(double x)
{
    return algo::vmath::Round(x, 2);
}

double R3(double x)
{
    return algo::vmath::Round(x, 3);
}

int Hi(uint16_t word)
{
    return word >> 8;
}

int Lo(uint16_t word)
{
    return word & 0xFF;
}

// The calibration offset of a zone in register counts.
double CalibrationCounts(const TasoWheelCommon &c, int zone)
{
    return zone < c.CalibrationPositionOffset.size() ? c.CalibrationPositionOffset[zone] * kCountsPerPercent
                                                     : 0.0;
}

} // namespace

// Halves go up for both signs: 2.5 gives 3 and -2.5 gives -2. Infinities and NaN pass through the
// first branch unchanged.
double RoundHalfUp(double x)
{
    if (!std::isfinite(x) || x >= 0)
        return std::floor(x + 0.5);
    // Shifts a negative value to a non-negative remainder before rounding. For -2.7, below is -3,
    // the remainder 0.3 rounds to 0 and the result is -3.
    const double below = std::trunc(x - 1);
    return below + std::floor(x - below + 0.5);
}

void StoreBlockA(TasoWheelCommon &c, int unit, const uint16_t *w)
{
    const bool zone = unit < c.NbrZones;
    if (zone) {
        c.SetMotorOnCurrent[unit] = R2(Hi(w[1]) / 113.0);
        c.SetTemperatureOffset[unit] = Lo(w[1]);
        c.SetMotorOffCurrent[unit] = R2(Lo(w[1]) / 113.0);
        c.SetMotorSpeed[unit] = R2(Hi(w[2]) / 100.0);
        c.SetMotorStepMode[unit] = Lo(w[2]);
        c.SetDigitalIOPins[unit] = w[3];
        c.SetResetSpeedHigh[unit] = Hi(w[4]);
    }
    c.SetBusAddress[unit] = Lo(w[4]);
    c.ActVoltageInt[unit] = R2(w[7] / 125.0);
    c.ActVoltageExt[unit] = R2(w[8] / 20.84);
    c.ActTemperature[unit] = R2(w[9] / 2.5);
    c.ActFeedbackMeas[unit] = R3(w[10] / kFeedbackCountsPerVolt);
    c.ActExternalMeas[unit] = R3(w[11] / kExternalCountsPerVolt);
    if (zone) {
        // With a slope near zero the division is skipped and the last position stays.
        if (std::fabs(c.PositionSlope) > 1e-6)
            c.ActPosition[unit] = R2((w[10] - CalibrationCounts(c, unit)) / c.PositionSlope - c.PositionOffset);
        c.ActStepDifference[unit] = w[12];
        c.ActHomeRunLeft[unit] = w[13];
        c.ActLastMeasurement[unit] = R3(w[15] / kFeedbackCountsPerVolt);
        c.ActLocateMoves[unit] = Hi(w[20]);
        // Two low bytes form one flag word: 1 in word 14 and 2 in word 20 give 258.
        c.ActStatusFlags[unit] = Lo(w[14]) * 256 + Lo(w[20]);
    } else {
        // Sensor units follow the zones, so with four zones unit index 5 is sensor 1.
        const int s = unit - c.NbrZones;
        // The slope handler keeps the pressure slope away from zero.
        if (c.NbrSensors > 0 && s < c.ActPressure.size() && std::fabs(c.PressureSlope) > 1e-6)
            c.ActPressure[s] = R3(w[10] / c.PressureSlope - c.PressureOffset);
    }
}

void StoreBlockB(TasoWheelCommon &c, int unit, const uint16_t *w)
{
    c.ActOverrunErrors[unit] = w[0];
    c.ActTimeoutErrors[unit] = w[1];
    c.ActMessageCounter[unit] = w[2];
    c.ActModbusCRCErrors[unit] = w[3];
}

void StoreBlockC(TasoWheelCommon &c, int unit, const uint16_t *w)
{
    const bool zone = unit < c.NbrZones;
    // The high byte is the major and the low byte the minor version: 0x0406 becomes 4.06.
    c.SetFirmwareVersion[unit] = Hi(w[0x07]) + Lo(w[0x07]) / 100.0;
    c.SetBaudRate[unit] = Lo(w[0x0A]);
    if (zone) {
        c.SetLocateMaxMoves[unit] = Hi(w[0x13]);
        c.SetParameterBits[unit] = Lo(w[0x13]);
        // The vector is flat with eleven entries per zone, so zone index 2 starts at entry 22.
        for (int i = 0; i < 11; ++i)
            c.ActCalibrationData[unit * 11 + i] = w[0x20 + i];
    }
    // Twenty registers give 40 characters, low byte first. Zero bytes are kept as characters, so
    // the length does not vary.
    QString id;
    for (int r = 0x2C; r <= 0x3F; ++r) {
        id.append(QChar(Lo(w[r])));
        id.append(QChar(Hi(w[r])));
    }
    c.ActBoardIDString[unit] = id;
}

void StoreBlockD(TasoWheelCommon &c, int unit, const uint16_t *w)
{
    // Stored before the return for sensor units, because markRefused looks up the lock for those
    // as well.
    c.SetRegisterLock[unit] = w[0x3F];
    if (unit >= c.NbrZones)
        return;
    for (int i = 0; i < 21; ++i)
        c.SetLinearizationData[unit * 21 + i] = w[i];
    c.SetADConverterScale[unit] = w[0x20];
    c.SetADConverterOffset[unit] = w[0x21];
    c.SetGearRatio[unit] = w[0x22];
    c.SetLocateStepSize[unit] = w[0x23];
    // The written copies take the value just read, so they start out equal to what the controller
    // holds.
    c.writtenLocateStepSize[unit] = w[0x23];
    if (std::fabs(c.PositionSlope) > 1e-6) {
        c.SetPositionDeadBand[unit] = R2(w[0x24] / c.PositionSlope);
        c.writtenPositionDeadBand[unit] = c.SetPositionDeadBand[unit];
    }
    c.SetLocateSensorDelay[unit] = w[0x25];
    c.writtenLocateSensorDelay[unit] = w[0x25];
    c.SetSmallStepArea[unit] = w[0x26];
    c.SetMotorSpeedSlow[unit] = Lo(w[0x27]);
    c.SetGearBacklash[unit] = Lo(w[0x28]);
    c.SetListZeroOffset[unit] = w[0x29];
    c.SetLowPulsRatio[unit] = Lo(w[0x2A]);
    c.SetLongMoveLimit[unit] = Lo(w[0x2B]);
    c.SetDriftingLimit[unit] = Lo(w[0x2C]);
}

// Low alarms use bits 24 to 27 and high alarms bits 28 to 31, each with a gap between setting and
// clearing. With limits 0.2 and 1.0, the low alarm sets below 0.2 and clears above 0.28; the high
// one sets above 1.0 and clears below 0.92. In between, a bit keeps its state, so noise at a limit
// does not make it flicker.
unsigned int PressureAlarms(unsigned int bits, int sensor, double p, double minimum, double maximum)
{
    // The word has room for four sensors.
    if (sensor < 0 || sensor > 3)
        return bits;
    const unsigned int low = 1u << (24 + sensor);
    const unsigned int high = 1u << (28 + sensor);
    if (!(bits & low) && p < minimum)
        bits |= low;
    else if ((bits & low) && p > 0.9 * minimum + 0.1 * maximum)
        bits &= ~low;
    if (!(bits & high) && p > maximum)
        bits |= high;
    else if ((bits & high) && p < 0.9 * maximum + 0.1 * minimum)
        bits &= ~high;
    return bits;
}

bool SetpointCount(const TasoWheelCommon &c, int zone, double setpoint, qint64 *count)
{
    // Limits that changed after the set-point was written hold too.
    setpoint = PositionLimits{c.PositionMinimum, c.PositionMaximum}.limited(setpoint);
    // With offset 10, slope 40 and no calibration, a setpoint of 50 gives 60 * 40 = 2400. The
    // result is false if the rounded count does not fit the register field, so callers must check
    // it before using count.
    return elements::RoundedFits(RoundHalfUp((setpoint + c.PositionOffset) * c.PositionSlope + CalibrationCounts(c, zone)),
                                 SetpointCountField(), count);
}

} // namespace tasowheel
} // namespace jvl
