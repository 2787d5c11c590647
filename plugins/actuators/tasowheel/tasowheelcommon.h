#ifndef JVL_TASOWHEELCOMMON_H
#define JVL_TASOWHEELCOMMON_H

#include <jorvcore/base/jorvstringarray.h>
#include <jorvlib/driverarrays.h>

namespace jvl {

// The working copy of everything a Tasowheel instance knows about its units: counts,
// scaling and limit settings, the address table and one array per per-unit or per-zone
// value. Units are the zones first (0 .. NbrZones-1), then the pressure sensors.
// The tag handlers write it, the poll step reads and fills it, the end of the poll cycle
// publishes it. Used in the instance's thread only.
class TasoWheelCommon
{
public:
    TasoWheelCommon();
    virtual ~TasoWheelCommon();
    // Called by SetNbrZones after the arrays are sized.
    virtual void ZoneArraysResized();

    // Sets the zone count and sizes and resets every per-zone and per-unit array to its
    // initial values (NbrSensors as it stands); the address table and alarm data stay.
    void SetNbrZones(int zones);

    int NbrUnits() const { return NbrZones + NbrSensors; }

    int NbrZones = 1;
    int NbrSensors = 0;
    JorvStringArray AddressTable;       // "slave:link" per unit
    double PositionSlope = 655.35;      // register counts per % of travel (65535 / 100)
    double PositionOffset = 0.0;        // % added to a setpoint before scaling
    double PositionMinimum = 4.0;       // %
    double PositionMaximum = 96.0;      // %
    int PositionNbrMoves = 3;           // moves allowed before the zone is in error
    int AutoAddressingMode = 1;         // 0 off, 1 ids beyond the unit count, 2 out of sequence
    double PressureSlope = 26207.0;     // register counts per bar
    double PressureOffset = 0.6107;     // bar subtracted after scaling
    double PressureMinimum = 0.1;       // bar
    double PressureMaximum = 1.0;       // bar

    JorvBoolArray ModeZoneDisabled;
    JorvDoubleArray SetPosition;        // setpoints, %
    JorvDoubleArray lastSentPosition;   // setpoint last written, %
    JorvIntArray SetCommand;
    JorvIntArray SetTemperatureOffset;
    JorvDoubleArray SetMotorOnCurrent;  // A
    JorvDoubleArray SetMotorOffCurrent; // A
    JorvDoubleArray SetMotorSpeed;      // rps
    JorvIntArray SetMotorStepMode;
    JorvIntArray SetDigitalIOPins;
    JorvIntArray SetResetSpeedHigh;
    JorvIntArray SetBusAddress;         // per unit
    JorvDoubleArray SetFirmwareVersion; // per unit
    JorvIntArray SetBaudRate;           // per unit
    JorvIntArray SetLocateMaxMoves;
    JorvIntArray writtenLocateMaxMoves;
    JorvIntArray SetParameterBits;
    JorvIntArray SetLinearizationData;  // 21 points per zone, zone-major
    JorvIntArray SetADConverterScale;
    JorvIntArray SetADConverterOffset;
    JorvIntArray SetGearRatio;
    JorvIntArray SetLocateStepSize;
    JorvIntArray writtenLocateStepSize;
    JorvDoubleArray SetPositionDeadBand;      // %
    JorvDoubleArray writtenPositionDeadBand;  // %
    JorvIntArray SetLocateSensorDelay;        // ms
    JorvIntArray writtenLocateSensorDelay;
    JorvIntArray SetSmallStepArea;
    JorvIntArray SetMotorSpeedSlow;
    JorvIntArray SetGearBacklash;
    JorvIntArray SetListZeroOffset;
    JorvIntArray SetLowPulsRatio;
    JorvIntArray SetLongMoveLimit;
    JorvIntArray SetDriftingLimit;
    JorvIntArray SetRegisterLock;             // per unit
    JorvBoolArray CalibrationSelectZones;
    JorvDoubleArray CalibrationPositionOffset; // % of the measurement range
    JorvIntArray AlarmData;                   // 600 zeros, not used further
    int ActNbrUnits = 0;                      // units that answered in the last cycle
    int previousNbrUnits = 0;
    JorvDoubleArray ActPressure;              // bar, per sensor unit
    JorvDoubleArray ActPosition;              // feedback, %
    JorvIntArray ActStatus;
    JorvIntArray ActStatusBits;
    JorvIntArray ActNbrMoves;
    JorvDoubleArray ActVoltageInt;            // per unit, V
    JorvDoubleArray ActVoltageExt;            // per unit, V
    JorvDoubleArray ActTemperature;           // per unit, deg C
    JorvDoubleArray ActFeedbackMeas;          // per unit, V
    JorvDoubleArray ActExternalMeas;          // per unit, V
    JorvIntArray ActStepDifference;
    JorvIntArray ActHomeRunLeft;
    JorvDoubleArray ActLastMeasurement;
    JorvIntArray ActOverrunErrors;            // per unit
    JorvIntArray ActTimeoutErrors;            // per unit
    JorvIntArray ActMessageCounter;           // per unit
    JorvIntArray ActModbusCRCErrors;          // per unit
    JorvIntArray ActLocateMoves;
    JorvIntArray ActStatusFlags;
    JorvIntArray ActCalibrationData;          // 11 points per zone, zone-major
    JorvStringArray ActBoardIDString;         // per unit
};

} // namespace jvl

#endif // JVL_TASOWHEELCOMMON_H
