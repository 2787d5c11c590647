#include "tasowheelcommon.h"

#include <jorvlib/tagpreparation.h>

namespace jvl {

namespace {

template <typename Array, typename T>
void Reset(Array &array, int n, T value)
{
    array.resize(qMax(n, 0));
    for (auto &element : array)
        element = value;
}

} // namespace

TasoWheelCommon::TasoWheelCommon()
{
    FillArray(AlarmData, 600, 0);
}

TasoWheelCommon::~TasoWheelCommon() = default;

void TasoWheelCommon::ZoneArraysResized()
{
}

void TasoWheelCommon::SetNbrZones(int zones)
{
    NbrZones = zones;
    const int z = zones;
    const int u = zones + NbrSensors;
    Reset(ModeZoneDisabled, z, false);
    Reset(SetPosition, z, 0.0);
    Reset(lastSentPosition, z, 0.0);
    Reset(SetCommand, z, 10);
    Reset(SetTemperatureOffset, z, 0);
    Reset(SetMotorOnCurrent, z, 0.0);
    Reset(SetMotorOffCurrent, z, 0.0);
    Reset(SetMotorSpeed, z, 2.0);
    Reset(SetMotorStepMode, z, 0);
    Reset(SetDigitalIOPins, z, 0);
    Reset(SetResetSpeedHigh, z, 0);
    Reset(SetBusAddress, u, 247);
    Reset(SetFirmwareVersion, u, 4.05);
    Reset(SetBaudRate, u, 19);
    Reset(SetLocateMaxMoves, z, 0);
    Reset(writtenLocateMaxMoves, z, 0);
    Reset(SetParameterBits, z, 0);
    Reset(SetLinearizationData, 21 * z, 0);
    Reset(SetADConverterScale, z, 65535);
    Reset(SetADConverterOffset, z, 0);
    Reset(SetGearRatio, z, 1875);
    Reset(SetLocateStepSize, z, 30);
    Reset(writtenLocateStepSize, z, 30);
    Reset(SetPositionDeadBand, z, 0.25);
    Reset(writtenPositionDeadBand, z, 0.25);
    Reset(SetLocateSensorDelay, z, 50);
    Reset(writtenLocateSensorDelay, z, 50);
    Reset(SetSmallStepArea, z, 0);
    Reset(SetMotorSpeedSlow, z, 0);
    Reset(SetGearBacklash, z, 0);
    Reset(SetListZeroOffset, z, 0);
    Reset(SetLowPulsRatio, z, 0);
    Reset(SetLongMoveLimit, z, 0);
    Reset(SetDriftingLimit, z, 0);
    Reset(SetRegisterLock, u, 0);
    Reset(CalibrationSelectZones, z, false);
    Reset(CalibrationPositionOffset, z, 0.0);
    Reset(ActPressure, NbrSensors, 0.0);
    Reset(ActPosition, z, 0.0);
    Reset(ActStatus, z, 0);
    Reset(ActStatusBits, z, 0);
    Reset(ActNbrMoves, z, 0);
    Reset(ActVoltageInt, u, 5.0);
    Reset(ActVoltageExt, u, 24.0);
    Reset(ActTemperature, u, 35.0);
    Reset(ActFeedbackMeas, u, 0.0);
    Reset(ActExternalMeas, u, 0.0);
    Reset(ActStepDifference, z, 0);
    Reset(ActHomeRunLeft, z, 0);
    Reset(ActLastMeasurement, z, 0.0);
    Reset(ActOverrunErrors, u, 0);
    Reset(ActTimeoutErrors, u, 0);
    Reset(ActMessageCounter, u, 0);
    Reset(ActModbusCRCErrors, u, 0);
    Reset(ActLocateMoves, z, 0);
    Reset(ActStatusFlags, z, 0);
    Reset(ActCalibrationData, 11 * z, 65535);
    Reset(ActBoardIDString, u, QString());
    ZoneArraysResized();
}

} // namespace jvl
