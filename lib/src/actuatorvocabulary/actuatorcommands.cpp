// The actuator commands with the block protocol's per-command attributes, indexed by code.
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QStringList>

namespace jvl {

namespace {

// Holds one row of protocol attributes per actuator command and gives access to it by code. The
// row's position is the command code, so rows can be neither reordered nor left out; the trailing
// numbers only help the reader. ActuatorCommandInfo hands out a row, and ActuatorCommandLabels
// turns the name column into one list text for display. Row 0 doubles as the answer for codes that
// are not commands. The characters do not identify a command: WriteLaggingMax and ReadLaggingMax
// share 'D' and 'd' and differ only in the last number, so a lookup has to start from the code.
const ActuatorCommandAttributes Commands[ActuatorCommandCount] = {
    {"InvalidCommand", '?', '?', 0, 0},  // 0
    {"GoToPosition", 'A', 'a', 8, 10},  // 1
    {"ReadCardStatus", ' ', ' ', 0, 0},  // 2
    {"WriteLaggingMax", 'D', 'd', 8, 10},  // 3
    {"ReadLaggingMax", 'D', 'd', 8, 0},  // 4
    {"WriteEncoderMode", 'E', 'e', 8, 10},  // 5
    {"ReadEncoderMode", 'E', 'e', 8, 0},  // 6
    {"CalibrateActuator", 'I', 'i', 8, 10},  // 7
    {"ReadConsistency", ' ', ' ', 0, 0},  // 8
    {"ResetConsistency", ' ', ' ', 0, 0},  // 9
    {"ReadActuatorPosition", 'P', 'p', 8, 0},  // 10
    {"WriteActuatorSpeed", 'G', 'g', 8, 10},  // 11
    {"ReadActuatorSpeed", 'G', 'g', 8, 0},  // 12
    {"WriteActuatorPosition", 'W', 'w', 8, 10},  // 13
    {"GoRelativePlus", ' ', ' ', 0, 0},  // 14
    {"GoRelativeMinus", ' ', ' ', 0, 0},  // 15
    {"StopPositioning", 'H', 'h', 8, 10},  // 16
    {"SetCalibrationOffset", ' ', ' ', 0, 0},  // 17
    {"CountAllActuators", 'C', 'C', 8, 10},  // 18
    {"RequestActuatorErrors", '!', '!', 63, 0},  // 19
    {"ActuatorConfiguration", 'K', 'k', 8, 0},  // 20
    {"DownLoadFirmware", 'L', 'L', 36, 0},  // 21
    {"RequestMotorsRunning", '$', '$', 63, 0},  // 22
    {"SetNumberOfBytes", 'N', 'n', 8, 0},  // 23
    {"QueryActuatorsPresent", '#', '#', 63, 10},  // 24
    {"GoRelative", 'R', 'r', 8, 0},  // 25
    {"ReadActuatorStatus", 'S', 's', 8, 0},  // 26
    {"ResetActuatorStatus", 'S', 's', 8, 10},  // 27
    {"ReadActuatorVoltage", 'U', 'u', 8, 0},  // 28
    {"ReadActuatorTemperature", 'Z', 'z', 8, 0},  // 29
    {"MeasureMotorCurrents", 'J', 'j', 8, 0},  // 30
    {"ReadMotorCurrents", 'J', 'j', 8, 0},  // 31
    {"WriteMotorCurrent", 'Y', 'y', 8, 0},  // 32
    {"ReadVersionInfo", 'V', 'v', 8, 0},  // 33
    {"SetActuatorTimeout", 'T', 'T', 8, 0},  // 34
    {"ReadActuatorTimeout", 'T', 'T', 8, 0},  // 35
    {"ResetActuatorTimeout", 'T', 'T', 8, 0},  // 36
    {"EnableActuatorTimeout", 'T', 'T', 8, 0},  // 37
    {"DisableActuatorTimeout", 'T', 'T', 8, 0},  // 38
    {"DeactivateManualMode", 'X', 'X', 8, 0},  // 39
    {"ActivateManualMode", 'X', 'X', 8, 0},  // 40
    {"DeactivateBlockMode", 'X', 'X', 8, 0},  // 41
    {"ActivateBlockMode", 'X', 'X', 8, 0},  // 42
    {"ResetActuatorIdToZero", 'X', 'X', 8, 50},  // 43
    {"ActivateEPROMProgram", 'X', 'X', 8, 50},  // 44
    {"ActivateRAMProgram", 'X', 'X', 8, 50},  // 45
    {"DisableWritingEEPROM", 'X', 'X', 8, 0},  // 46
    {"EnableWritingEEPROM", 'X', 'X', 8, 0},  // 47
    {"BlockCalibrationPlus", 'K', 'k', 8, 0},  // 48
    {"BlockCalibrationMinus", 'K', 'k', 8, 0},  // 49
    {"CheckSRAM", 'K', 'k', 8, 0},  // 50
    {"CheckEEPROM", 'K', 'k', 8, 0},  // 51
    {"ClearEEPROM", 'K', 'k', 8, 25},  // 52
    {"VerifyDownLoad", 'K', 'k', 8, 25},  // 53
    {"MemoryDump", 'K', 'k', 8, 25},  // 54
    {"ReadSerialNumber", 'K', 'k', 8, 20},  // 55
    {"ReadPositionOffsHigh", 'K', 'k', 8, 20},  // 56
    {"ReadPositionOffsLow", 'K', 'k', 8, 20},  // 57
    {"ReadAdConverterOffset", 'K', 'k', 8, 20},  // 58
    {"ReadAdConverterSlope", 'K', 'k', 8, 20},  // 59
    {"ReadTemperatureLimit", 'K', 'k', 8, 20},  // 60
    {"ReadActuatorNumber", 'K', 'k', 8, 20},  // 61
    {"ReadPositionOffsBlock", 'K', 'k', 8, 20},  // 62
    {"ReadProductionCode", 'K', 'k', 8, 25},  // 63
    {"WriteSerialNumber", 'K', 'k', 8, 60},  // 64
    {"WritePositionOffsHigh", 'K', 'k', 8, 60},  // 65
    {"WritePositionOffsLow", 'K', 'k', 8, 60},  // 66
    {"WriteAdConverterOffset", 'K', 'k', 8, 60},  // 67
    {"WriteAdConverterSlope", 'K', 'k', 8, 60},  // 68
    {"WriteTemperatureLimit", 'K', 'k', 8, 60},  // 69
    {"WriteActuatorNumber", 'K', 'k', 8, 60},  // 70
    {"WritePositionOffsBlock", 'K', 'k', 8, 60},  // 71
    {"ReadLvdtPosition", 'B', 'b', 8, 0},  // 72
    {"ReadLvdtOffset", 'K', 'k', 8, 20},  // 73
    {"ReadLvdtSlope", 'K', 'k', 8, 20},  // 74
    {"ReadLvdtSetup", 'K', 'k', 8, 20},  // 75
    {"WriteLvdtOffset", 'K', 'k', 8, 60},  // 76
    {"WriteLvdtSlope", 'K', 'k', 8, 60},  // 77
    {"WriteLvdtSetup", 'K', 'k', 8, 60},  // 78
    {"SetBallValveModeMinus 0..-90", 'X', 'X', 8, 40},  // 79
    {"SetBallValveModePlus 0..90", 'X', 'X', 8, 40},  // 80
    {"SetBallValveFree", 'X', 'X', 8, 40},  // 81
    {"ReadBallValveInfo", 'Q', 'q', 8, 40},  // 82
    {"ReadMasterConfiguration", 'M', 'm', 8, 40},  // 83
    {"DisableRackBroadcast", 'M', 'm', 8, 20},  // 84
    {"EnableRackBroadcast", 'M', 'm', 8, 20},  // 85
    {"ReadMasterStatus", '%', '%', 63, 40},  // 86
    {"ReadMasterVersion", 'M', 'm', 8, 40},  // 87
    {"ResetMasterError", 'M', 'm', 8, 20},  // 88
    {"ReadOperationMode", 'M', 'm', 8, 20},  // 89
    {"WriteOperationMode", 'M', 'm', 8, 20},  // 90
    {"ReadCalibrationSetValues", 'M', 'm', 8, 20},  // 91
    {"WriteCaliSetbValues", 'M', 'm', 8, 20},  // 92
    {"ReadCurrentSenseCycles", 'M', 'm', 8, 20},  // 93
    {"WriteCurrentSenseCycles", 'M', 'm', 8, 20},  // 94
    {"ResetRackSlaves", 'K', 'k', 8, 20},  // 95
    {"ReadSerialNbrLowWord", 'K', 'k', 8, 20},  // 96
    {"ReadSerialNbrHighWord", 'K', 'k', 8, 20},  // 97
    {"ReadCalibrationActValues", 'M', 'k', 8, 20},  // 98
    {"InitMaxPosition", 'I', 'i', 8, 20},  // 99
    {"ReadMaxPosition", 'K', 'k', 8, 20},  // 100
    {"ReadWaveRatio", 'O', 'o', 8, 20},  // 101
    {"WriteHeatingUpTime", 0xDC, 0xFC, 8, 20},  // 102
    {"ReadHeatingUpTime", 0xDC, 0xFC, 8, 20},  // 103
    {"WriteTriggerDelay", 0xC4, 0xE4, 8, 20},  // 104
    {"ReadTriggerDelay", 0xC4, 0xE4, 8, 20},  // 105
    {"WriteSupplyFrequency", 0xD6, 0xF6, 8, 20},  // 106
    {"ReadSupplyFrequency", 0xD6, 0xF6, 8, 20},  // 107
    {"WriteDataToEEPROM", 'K', 'k', 8, 20},  // 108
    {"ReadMasterSerialNbrLowWord", 'K', 'k', 8, 20},  // 109
    {"ReadMasterSerialNbrHighWord", 'K', 'k', 8, 20},  // 110
};

} // namespace

// Ties the enumeration to the table size: the last command has code 110, so the count must be 111.
// A command added behind it needs a new row, a higher count and its own name in this check. The
// check sees only the last value; two rows swapped in the middle would still compile, and each
// command would then get the other's attributes.
static_assert(int(ActuatorCommand::ReadMasterSerialNbrHighWord) == ActuatorCommandCount - 1,
              "one command name per code");

// Returns a reference into the constant table, so the caller neither copies nor frees anything and
// may keep it for the whole run of the program. There is no error result: a caller that must tell
// a bad code from command 0 has to test the code itself, since both give the "InvalidCommand" row.
const ActuatorCommandAttributes &ActuatorCommandInfo(int code)
{
    // The test comes before the indexing, so a code that IsActuatorCommand refuses reads row 0 and
    // not memory outside the array. This relies on it accepting only 0 to ActuatorCommandCount -
    // 1.
    return Commands[IsActuatorCommand(code) ? code : 0];
}

// Gives the names as one text, "0: InvalidCommand;1: GoToPosition;2: ReadCardStatus" and so on. A
// semicolon separates the entries, so a command name must not contain one: the list would gain an
// entry and the later ones would no longer stand at their code.
QString ActuatorCommandLabels()
{
    // The lambda runs once, on the first call, and the language makes that initialization
    // thread-safe. Later calls return the stored text, which cannot go stale because the table is
    // constant.
    static const QString labels = [] {
        QStringList entries;
        // Runs from 0 without gaps, so that splitting the text at the semicolons puts the entry of
        // code k at index k. The number is filled in before the name, so a percent sign in a name
        // would not be taken for a place marker.
        for (int code = 0; code < ActuatorCommandCount; ++code)
            entries << QStringLiteral("%1: %2").arg(code).arg(QLatin1String(Commands[code].name));
        return entries.join(QLatin1Char(';'));
    }();
    return labels;
}

} // namespace jvl
