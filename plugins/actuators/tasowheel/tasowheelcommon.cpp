/*
 * Holds the zone and unit data that the tags and their handlers work on, and gives it its sizes
 * and start values. The constructor fills just the alarm data; the zone and unit arrays get their
 * lengths in SetNbrZones. That call reads NbrSensors, so the sensor count has to be set before it.
 * It ends with ZoneArraysResized, once the new lengths are in place.
 */
#include "tasowheelcommon.h"

#include <jorvlib/tagpreparation.h>

namespace jvl {

TasoWheelCommon::TasoWheelCommon()
{
    // A fixed length that does not depend on the zone count, so SetNbrZones leaves this array
    // alone.
    FillArray(AlarmData, 600, 0);
}

TasoWheelCommon::~TasoWheelCommon() = default;

// Does nothing here; a place for work that depends on the new array lengths.
void TasoWheelCommon::ZoneArraysResized()
{
}

void TasoWheelCommon::SetNbrZones(int zones)
{
    NbrZones = zones;
    const int z = zones;
    // Unit arrays cover zones and sensors together, zones first: the calibration code reads
    // ActFeedbackMeas by zone index. 4 zones and 2 sensors give 6 elements.
    const int u = zones + NbrSensors;
    ResetArray(ModeZoneDisabled, z, false);
    ResetArray(SetPosition, z, 0.0);
    ResetArray(lastSentPosition, z, 0.0);
    ResetArray(SetCommand, z, 10);
    ResetArray(SetTemperatureOffset, z, 0);
    ResetArray(SetMotorOnCurrent, z, 0.0);
    ResetArray(SetMotorOffCurrent, z, 0.0);
    ResetArray(SetMotorSpeed, z, 2.0);
    ResetArray(SetMotorStepMode, z, 0);
    ResetArray(SetDigitalIOPins, z, 0);
    ResetArray(SetResetSpeedHigh, z, 0);
    ResetArray(SetBusAddress, u, 247);
    ResetArray(SetFirmwareVersion, u, 4.05);
    ResetArray(SetBaudRate, u, 19);
    ResetArray(SetLocateMaxMoves, z, 0);
    // This and the other written... arrays start at the same value as their Set... partner, so a
    // pair begins equal. Change both defaults together.
    ResetArray(writtenLocateMaxMoves, z, 0);
    ResetArray(SetParameterBits, z, 0);
    // 21 values per zone in one flat array, so 3 zones take 63 elements.
    ResetArray(SetLinearizationData, 21 * z, 0);
    ResetArray(SetADConverterScale, z, 65535);
    ResetArray(SetADConverterOffset, z, 0);
    ResetArray(SetGearRatio, z, 1875);
    ResetArray(SetLocateStepSize, z, 30);
    ResetArray(writtenLocateStepSize, z, 30);
    ResetArray(SetPositionDeadBand, z, 0.25);
    ResetArray(writtenPositionDeadBand, z, 0.25);
    ResetArray(SetLocateSensorDelay, z, 50);
    ResetArray(writtenLocateSensorDelay, z, 50);
    ResetArray(SetSmallStepArea, z, 0);
    ResetArray(SetMotorSpeedSlow, z, 0);
    ResetArray(SetGearBacklash, z, 0);
    ResetArray(SetListZeroOffset, z, 0);
    ResetArray(SetLowPulsRatio, z, 0);
    ResetArray(SetLongMoveLimit, z, 0);
    ResetArray(SetDriftingLimit, z, 0);
    ResetArray(SetRegisterLock, u, 0);
    ResetArray(CalibrationSelectZones, z, false);
    ResetArray(CalibrationPositionOffset, z, 0.0);
    ResetArray(ActPressure, NbrSensors, 0.0);
    ResetArray(ActPosition, z, 0.0);
    ResetArray(ActStatus, z, 0);
    ResetArray(ActStatusBits, z, 0);
    ResetArray(ActNbrMoves, z, 0);
    ResetArray(ActVoltageInt, u, 5.0);
    ResetArray(ActVoltageExt, u, 24.0);
    ResetArray(ActTemperature, u, 35.0);
    ResetArray(ActFeedbackMeas, u, 0.0);
    ResetArray(ActExternalMeas, u, 0.0);
    ResetArray(ActStepDifference, z, 0);
    ResetArray(ActHomeRunLeft, z, 0);
    ResetArray(ActLastMeasurement, z, 0.0);
    ResetArray(ActOverrunErrors, u, 0);
    ResetArray(ActTimeoutErrors, u, 0);
    ResetArray(ActMessageCounter, u, 0);
    ResetArray(ActModbusCRCErrors, u, 0);
    ResetArray(ActLocateMoves, z, 0);
    ResetArray(ActStatusFlags, z, 0);
    // 11 values per zone, and 65535 is 0xFFFF, the reading the tag describes as data not
    // available.
    ResetArray(ActCalibrationData, 11 * z, 65535);
    ResetArray(ActBoardIDString, u, QString());
    // Has to stay last, so that the hook finds every array above at its new length.
    ZoneArraysResized();
}

} // namespace jvl
