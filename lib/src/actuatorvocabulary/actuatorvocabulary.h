#ifndef JORV_ACTUATORVOCABULARY_H
#define JORV_ACTUATORVOCABULARY_H

// The coded values the actuator drivers, the CD control and the actuator forms share. Tags
// carry the bare integers; the forms turn them into text with the label lists below, which
// go unchanged to JorvTableWidget::setItemsStringList (";" between entries). A value list
// holds "k: label" at entry k; a bit list holds the no-bit text at entry 0 and "k: label"
// of bit k at entry k + 1. The texts are the installed base's, odd ones included: forms
// and stored layouts match them character for character.

#include <QtCore/QString>

namespace jvl {

// ".Setup.ActuatorSystem": 0 to 51.
constexpr int ActuatorSystemTypeCount = 52;
QString ActuatorSystemTypeLabels();

// ".Set.Command": 0 to 110, with the block protocol's attributes of each command.
constexpr int ActuatorCommandCount = 111;

enum class ActuatorCommand : int {
    InvalidCommand, GoToPosition, ReadCardStatus, WriteLaggingMax, ReadLaggingMax,
    WriteEncoderMode, ReadEncoderMode, CalibrateActuator, ReadConsistency, ResetConsistency,
    ReadActuatorPosition, WriteActuatorSpeed, ReadActuatorSpeed, WriteActuatorPosition,
    GoRelativePlus, GoRelativeMinus, StopPositioning, SetCalibrationOffset, CountAllActuators,
    RequestActuatorErrors, ActuatorConfiguration, DownLoadFirmware, RequestMotorsRunning,
    SetNumberOfBytes, QueryActuatorsPresent, GoRelative, ReadActuatorStatus,
    ResetActuatorStatus, ReadActuatorVoltage, ReadActuatorTemperature, MeasureMotorCurrents,
    ReadMotorCurrents, WriteMotorCurrent, ReadVersionInfo, SetActuatorTimeout,
    ReadActuatorTimeout, ResetActuatorTimeout, EnableActuatorTimeout, DisableActuatorTimeout,
    DeactivateManualMode, ActivateManualMode, DeactivateBlockMode, ActivateBlockMode,
    ResetActuatorIdToZero, ActivateEPROMProgram, ActivateRAMProgram, DisableWritingEEPROM,
    EnableWritingEEPROM, BlockCalibrationPlus, BlockCalibrationMinus, CheckSRAM, CheckEEPROM,
    ClearEEPROM, VerifyDownLoad, MemoryDump, ReadSerialNumber, ReadPositionOffsHigh,
    ReadPositionOffsLow, ReadAdConverterOffset, ReadAdConverterSlope, ReadTemperatureLimit,
    ReadActuatorNumber, ReadPositionOffsBlock, ReadProductionCode, WriteSerialNumber,
    WritePositionOffsHigh, WritePositionOffsLow, WriteAdConverterOffset, WriteAdConverterSlope,
    WriteTemperatureLimit, WriteActuatorNumber, WritePositionOffsBlock, ReadLvdtPosition,
    ReadLvdtOffset, ReadLvdtSlope, ReadLvdtSetup, WriteLvdtOffset, WriteLvdtSlope,
    WriteLvdtSetup, SetBallValveModeMinus, SetBallValveModePlus, SetBallValveFree,
    ReadBallValveInfo, ReadMasterConfiguration, DisableRackBroadcast, EnableRackBroadcast,
    ReadMasterStatus, ReadMasterVersion, ResetMasterError, ReadOperationMode,
    WriteOperationMode, ReadCalibrationSetValues, WriteCaliSetbValues, ReadCurrentSenseCycles,
    WriteCurrentSenseCycles, ResetRackSlaves, ReadSerialNbrLowWord, ReadSerialNbrHighWord,
    ReadCalibrationActValues, InitMaxPosition, ReadMaxPosition, ReadWaveRatio,
    WriteHeatingUpTime, ReadHeatingUpTime, WriteTriggerDelay, ReadTriggerDelay,
    WriteSupplyFrequency, ReadSupplyFrequency, WriteDataToEEPROM, ReadMasterSerialNbrLowWord,
    ReadMasterSerialNbrHighWord
};

struct ActuatorCommandAttributes {
    const char *name;            // as the label list shows it
    unsigned char command;       // request byte (ISO 8859-1 above 0x7F)
    unsigned char reply;         // its reply's byte, sent instead in simulation mode
    qint32 parameterWidth;       // the parameter is padded with blanks to this width
    qint32 etxCount;             // a request ends with max(2, etxCount) ETX bytes
};

inline bool IsActuatorCommand(int code)
{
    return code >= 0 && code < ActuatorCommandCount;
}
// The attributes of a command; a code outside 0 to 110 gets those of InvalidCommand (0).
const ActuatorCommandAttributes &ActuatorCommandInfo(int code);
QString ActuatorCommandLabels();

// ".Act.Status": 0 to 23. The serial and Tasowheel forms differ at 0 only.
constexpr int ActuatorStatusCount = 24;

enum class ActuatorStatus : int {
    Rebooted, Running, Ok, Error, Consistency, NoEncoder, Calibrating, Calibrated, Manual,
    NoResponse, BlockCheck, Nak, Locked, Failed, OpenCircuit, ShortCircuit, HighCurrent,
    HighTemperature, Override, InvalidCommand, InvalidConfig, Shutdown, PositionDiff, EStop
};

enum class ActuatorStatusVariant { Serial, Tasowheel };  // 0: REBOOTED / 0: WATCHDOG
QString ActuatorStatusLabels(ActuatorStatusVariant variant);

// ".Act.StatusBits" of the serial and LVM-6 drivers: 32 bits, whose labels from bit 24 on
// depend on the system type (6, the LVM-6 actuators, has its own).
enum class CardStatusVariant { General, Lvm6 };
inline CardStatusVariant CardStatusVariantFor(int systemType)
{
    return systemType == 6 ? CardStatusVariant::Lvm6 : CardStatusVariant::General;
}
enum CardStatusBit : int {
    CardStatusNoEncoder = 3,  // set: the encoder is not in use
    CardStatusDisabled = 26,  // the zone is disabled (general variant)
    CardStatusFlexMode = 28,
    CardStatusManualMode = 29
};
QString ActuatorCardStatusBitLabels(CardStatusVariant variant);

// The CD control's zone status words: 12 bits, "OK" when none is set.
QString ZoneStatusBitLabels();

// The Tasowheel actuators' status bits (10) and mode bits (8).
QString TasowheelStatusBitLabels();
QString TasowheelModeBitLabels();

// ".Act.InitStatus" of the serial driver, per zone.
enum class ActuatorInitStatus : int {
    Idle, ReadingSerialNumber, AddressSet, DownloadingFirmware, Configuring
};

// ".AlarmData": one word of alarm bits per slot. Slot 0 holds the general alarms, zone z
// (from 1) sits at z, controller k (from 0) right after the zones; the rest is spare.
struct AlarmDataLayout {
    int size;
    int zoneCount;
    int controllerCount;

    // -1 for a zone or controller the layout has no slot for.
    int zoneIndex(int zone) const { return zone >= 1 && zone <= zoneCount ? zone : -1; }
    int controllerIndex(int controller) const
    {
        return controller >= 0 && controller < controllerCount ? zoneCount + 1 + controller : -1;
    }
};
// The serial, Tasowheel, steambox and ODX drivers: 0 general, 1-500 zones, 501-564
// controllers, 565-599 spare.
constexpr AlarmDataLayout ActuatorAlarmLayout{600, 500, 64};
// The LVM-6 driver: 0 general, 1-1200 zones, 1201-1400 controller boxes, 1401-1800 unassigned.
constexpr AlarmDataLayout Lvm6AlarmLayout{1801, 1200, 200};

// General alarm bits (slot 0) of the block protocol.
enum AlarmGeneralBit : int {
    AlarmReceiveTimeout = 0x10,
    AlarmIncompleteReplyDropped = 0x20  // with a timeout: a partial reply was discarded
};

// The description of a 600-slot ".AlarmData" tag, after the driver's own name ("Jorv Serial").
QString ActuatorAlarmDataDescription(const QString &driverName);

} // namespace jvl

#endif // JORV_ACTUATORVOCABULARY_H
