// The parameter text of each block-protocol command, and what simulation puts in its place:
// against an echo service every request already carries the reply an actuator would give.
#include "jserialinstance.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QDateTime>

#include <cmath>

namespace jvl {

namespace {

using C = ActuatorCommand;

constexpr double kSimulatedSupply = 24.0;       // V
constexpr double kSimulatedTemperature = 40.0;  // deg C
constexpr double kCurrentStep = 0.00325;        // A per count
constexpr int kSimulatedVersion = 321;

qint64 Nearest(double x)
{
    return qint64(std::floor(x + 0.5));
}

QByteArray Hex(qint64 value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

QByteArray Word(qint64 value, int width = 4)
{
    return Hex(value & 0xFFFF, width);
}

} // namespace

std::optional<QByteArray> JSerialInstance::PositionText(const char *suffix, int zone, double value)
{
    qint64 counts = 0;
    Unfit unfit;
    if (!PositionOnWire(value, &counts, &unfit))
        return NotSent(suffix, zone - 1, QStringLiteral("position text"), QVariant(value), unfit);
    FitsAgain(suffix, zone - 1, QStringLiteral("position text"));
    return Hex(counts, 6);
}

std::optional<QByteArray> JSerialInstance::RegisterWrite(int code, int zone)
{
    // W01 to W08, each from the zone's write parameter, read whole before it becomes a word.
    const int reg = code - int(C::WriteSerialNumber) + 1;
    const QString field = QStringLiteral("W%1").arg(reg, 2, 10, QLatin1Char('0'));
    const QString &text = writeParameters[zone - 1];
    qint64 word = 0;
    Unfit unfit;
    if (!RegisterWord(reg, text, &word, &unfit))
        return NotSent(".Set.WriteParameter", zone - 1, field, QVariant(text), unfit);
    FitsAgain(".Set.WriteParameter", zone - 1, field);
    return "W" + Hex(reg, 2) + Word(word);
}

std::optional<QByteArray> JSerialInstance::CommandParameter(int code, int target)
{
    const bool zone = IsZone(target);
    const int i = target - 1;
    const bool master = target >= JSerialFirstMasterAddress(IsRackSystem()) && target <= JSerialBroadcastAddress(IsRackSystem());
    const bool rack = IsRackSystem();
    switch (C(code)) {
    case C::GoToPosition:
    case C::GoRelative:
        if (!zone)
            return QByteArray();
        return PositionText(".Set.Position", target, sentSetpoint[i]);
    case C::ReadActuatorPosition:
        if (!simulation || !zone)
            return QByteArray("?");
        return PositionText(".Set.Position", target, sentSetpoint[i]);
    case C::WriteActuatorPosition: {
        if (!zone)
            return QByteArray();
        const std::optional<QByteArray> text = PositionText(".Set.WritePosition", target, writePositions[i]);
        if (!text)
            return text;
        const double x = (writePositions[i] + setupPositionOffset) * setupPositionSlope;
        Log(1, QStringLiteral("writing position %1 to actuator #%2..").arg(x).arg(target));
        if (simulation) {
            QWriteLocker lock(&setpointLock);
            positionSetpoints[i] = writePositions[i];
            lastPositionSetpoint[i] = writePositions[i];
            sentSetpoint[i] = writePositions[i];
        }
        return text;
    }
    case C::WriteLaggingMax: {
        if (!zone)
            return QByteArray();
        qint64 counts = 0;
        Unfit unfit;
        if (!LaggingOnWire(setLaggingMax[i], &counts, &unfit))
            return NotSent(".Set.LaggingMax", i, QStringLiteral("lagging word"), QVariant(setLaggingMax[i]), unfit);
        FitsAgain(".Set.LaggingMax", i, QStringLiteral("lagging word"));
        return Hex(counts, 1);
    }
    case C::WriteEncoderMode:
        return zone ? QByteArray(setUseEncoder[i] ? "1" : "0") : QByteArray();
    case C::ReadLaggingMax:
    case C::ReadEncoderMode:
    case C::ReadActuatorSpeed:
        return simulation ? CommandParameter(code - 1, target) : QByteArray("?");
    case C::WriteActuatorSpeed:
        if (IsThermIrRack())
            return zone || master ? Word(setSpeed.value(0), 3) : QByteArray();
        if (rack)
            return zone ? Hex(setSpeed[i], 6) : master ? Hex(setSpeed.value(0), 6) : QByteArray();
        if (!zone)
            return QByteArray();
        return Hex(Nearest(0.01 * (statuses[i] == int(ActuatorStatus::Calibrating) ? setInitSpeed[i] : setSpeed[i]))
                       & 0xFFFF,
                   1);
    case C::WriteMotorCurrent:
        return zone ? Hex(Nearest(setMotorCurrent[i] * 2.55) & 0xFFFF, 1) : QByteArray();
    case C::CalibrateActuator:
        if (!zone)
            return QByteArray();
        statuses[i] = int(ActuatorStatus::Calibrating);
        return actuatorSystem == 4 ? QByteArray("+") : QByteArray("-");
    case C::ReadActuatorStatus:
        if (!simulation || !zone)
            return QByteArray("?");
        if (IsThermIrRack())
            return Hex(0x20 + (actOperationMode == 2 ? 4 : 0) + (actOperationMode == 1 ? 8 : 0), 8);
        return Hex(setUseEncoder[i] ? 0x0C : 0x04, 8);
    case C::ReadActuatorVoltage:
        if (!simulation || !zone)
            return QByteArray("?");
        if (rack)
            return Hex(Nearest((simulationRandom.normal() + kSimulatedSupply) / 0.001) & 0xFFFFFF, 6);
        return Hex(Nearest((simulationRandom.normal() + kSimulatedSupply) / 0.0321) & 0xFFF, 3) + "0000";
    case C::ReadActuatorTemperature:
        if (!simulation || !zone)
            return QByteArray("?");
        if (rack)
            return Hex(Nearest((4 * simulationRandom.normal() + kSimulatedTemperature) * 10) & 0xFFFFFF, 6);
        // The single systems' cubic turns +-40 counts into about +-10 deg C, enough to
        // report a high temperature at random: the noise is kept to 4 counts.
        return Hex(Nearest(4 * simulationRandom.normal() + 10 * kSimulatedTemperature) & 0xFFF, 3) + "0000";
    case C::ReadMotorCurrents: {
        if (!simulation || !zone)
            return QByteArray("?");
        const double x = target * 0.01;
        return Hex(Nearest((x + 1) / kCurrentStep) & 0xFFF, 3) + Hex(Nearest((x + 2) / kCurrentStep) & 0xFFF, 3);
    }
    case C::ReadVersionInfo:
        if (!simulation || !zone)
            return QByteArray("?");
        return rack ? QByteArray::number(kSimulatedVersion).rightJustified(3, '0') : QByteArray("01230456");
    case C::ReadSerialNumber:
    case C::ReadPositionOffsHigh:
    case C::ReadPositionOffsLow:
    case C::ReadAdConverterOffset:
    case C::ReadAdConverterSlope:
    case C::ReadTemperatureLimit:
    case C::ReadActuatorNumber:
    case C::ReadPositionOffsBlock: {
        const int reg = code - int(C::ReadSerialNumber) + 1;
        QByteArray text = "R" + Hex(reg, 2);
        if (simulation && zone) {
            static const int kOffsets[] = {25600, 11200, 200, 0, 0, 243, 0, 13200};
            qint64 v = reg == 4 ? -target : reg == 6 ? 243 : target + kOffsets[reg - 1];
            text += Word(v);
        }
        return text;
    }
    case C::ReadLvdtOffset:
        return "R09";
    case C::ReadLvdtSlope:
        return "R0A";
    case C::ReadLvdtSetup:
        return "R0D";
    case C::ReadSerialNbrLowWord:
    case C::ReadSerialNbrHighWord: {
        const bool high = code == int(C::ReadSerialNbrHighWord);
        QByteArray text = high ? "R11" : "R10";
        if (simulation && zone)
            text += Word(high ? (321000 + target) >> 16 : 321000 + target);
        return text;
    }
    case C::ReadMasterSerialNbrLowWord:
    case C::ReadMasterSerialNbrHighWord: {
        const bool high = code == int(C::ReadMasterSerialNbrHighWord);
        QByteArray text = high ? "R14" : "R13";
        if (simulation && target >= JSerialFirstRackMaster && target < JSerialFirstRackMaster + nbrRacks)
            text += Word(high ? (428161 + target) >> 16 : 428161 + target);
        return text;
    }
    case C::ReadProductionCode: {
        QByteArray text = "T";
        if (simulation && zone) {
            const QDateTime now = QDateTime::currentDateTime();
            text += now.toString(QStringLiteral("yyMMdd")).toLatin1() + char('A' + now.time().hour());
        }
        return text;
    }
    case C::WriteSerialNumber:
    case C::WritePositionOffsHigh:
    case C::WritePositionOffsLow:
    case C::WriteAdConverterOffset:
    case C::WriteAdConverterSlope:
    case C::WriteTemperatureLimit:
    case C::WriteActuatorNumber:
    case C::WritePositionOffsBlock:
        return zone ? RegisterWrite(code, target) : QByteArray();
    case C::WriteLvdtSetup: {
        if (!zone)
            return QByteArray();
        // The setup is divided by the common slope: none sent without one.
        if (std::fabs(setupCommonLvdtSlope) < 1e-9)
            return NotSent(".Setup.CommonLvdtSlope", 0, QStringLiteral("W0D"), QVariant(setupCommonLvdtSlope),
                           Unfit{elements::WireField::Pattern(16), QStringLiteral("a divisor of register W0D")});
        FitsAgain(".Setup.CommonLvdtSlope", 0, QStringLiteral("W0D"));
        const double o = setupPositionOffset;
        const double k = setupPositionSlope;
        const double S = setupCommonLvdtSlope;
        const double v = (sentSetpoint[i] + o) * k / S - (actLvdtPosition[i] + o) * k / S + actLvdtSetup[i];
        qint64 word = 0;
        const Unfit unfit{elements::WireField::Pattern(16),
                          QStringLiteral("register W0D as the LVDT setup (common LVDT slope %1)").arg(S)};
        if (!elements::RoundedFits(std::floor(v + 0.5), unfit.field, &word))
            return NotSent(".Set.Position", i, QStringLiteral("W0D"), QVariant(sentSetpoint[i]), unfit);
        FitsAgain(".Set.Position", i, QStringLiteral("W0D"));
        return "W0D" + Word(word) + " ";
    }
    case C::VerifyDownLoad:
        return simulation && zone ? QByteArray("L OK") : QByteArray("L");
    case C::CountAllActuators: {
        int first = countFirst;
        if (simulation)
            first = rack ? (nbrZones + zonesPerRack - 1) / zonesPerRack * zonesPerRack : nbrZones;
        return rack ? Hex(first & 0xFFF, 3) + Hex(countLast & 0xFFF, 3) : Hex(first & 0xFF, 2) + Hex(countLast & 0xFF, 2);
    }
    case C::SetNumberOfBytes:
        return Word(downloadAddress) + Word(firmwareImage.size());
    case C::DownLoadFirmware:
        return Word(downloadAddress) + firmwareImage.mid(downloadAddress - 0x8000, 16).toHex().toUpper();
    case C::ReadMasterConfiguration:
        if (!simulation)
            return "T?";
        switch (actuatorSystem) {
        case 10:
            return "TP";
        case 11:
            return "TT";
        case 12:
            return "TI";
        case 13:
        case 14:
            return "TL";
        default:
            return "T?";
        }
    case C::RequestActuatorErrors:
    case C::RequestMotorsRunning:
    case C::QueryActuatorsPresent:
        return simulation ? SimulatedPresence() : QByteArray();
    case C::ReadMasterStatus: {
        QByteArray field(JSerialPollingWidth, JSerialPollingFill);
        if (simulation) {
            for (int r = 0; r < nbrRacks && r < field.size(); ++r)
                field[r] = char(field.at(r) | 0x0D);
        }
        return field;
    }
    case C::ReadMasterVersion:
        return simulation ? "V432" : "V?";
    case C::ReadOperationMode:
        return simulation ? CommandParameter(int(C::WriteOperationMode), target) : QByteArray("N?");
    case C::WriteOperationMode:
        return "N" + Hex(setupOperationMode & 0xFFFF, 1);
    case C::ReadCurrentSenseCycles:
        return simulation ? CommandParameter(int(C::WriteCurrentSenseCycles), target) : QByteArray("Z?");
    case C::WriteCurrentSenseCycles:
        return "Z" + Word(setupCurrentSenseCycles, 6);
    case C::ReadWaveRatio:
        if (!simulation || !zone)
            return QByteArray("?");
        return "00_" + Hex(Nearest(actSpeed[i] * rawPositions[i] / 200) & 0xFF, 2);
    case C::WriteHeatingUpTime:
        return zone ? Word(setupHeatingUpTime, 6) : master ? Hex(setupHeatingUpTime & 0xFF, 2) : QByteArray();
    case C::WriteTriggerDelay:
        // The handler takes words only.
        return zone ? Hex(setTriggerDelay[i] & 0xFFFF, 1) : master ? Hex(setTriggerDelay.value(0) & 0xFFFF, 1)
                                                                   : QByteArray();
    case C::WriteSupplyFrequency:
        return zone || master ? Word(setupSupplyFrequency) : QByteArray();
    case C::ReadHeatingUpTime:
    case C::ReadTriggerDelay:
    case C::ReadSupplyFrequency:
        return simulation ? CommandParameter(code - 1, target) : QByteArray("?");
    case C::SetActuatorTimeout:
        return "??";
    case C::EnableActuatorTimeout:
        return "ON";
    case C::DisableActuatorTimeout:
        return "OFF";
    case C::DeactivateManualMode:
        return "M0";
    case C::ActivateManualMode:
        return "M1";
    case C::DeactivateBlockMode:
        return "B0";
    case C::ActivateBlockMode:
        return "B1";
    case C::ResetActuatorIdToZero:
        return "NULL";
    case C::ActivateEPROMProgram:
        return "PEPROM";
    case C::ActivateRAMProgram:
        return "PRAM";
    case C::DisableWritingEEPROM:
        return "D";
    case C::EnableWritingEEPROM:
        return "E";
    case C::SetBallValveModeMinus:
        return "SMINUS";
    case C::SetBallValveModePlus:
        return "SPLUS";
    case C::SetBallValveFree:
        return "SFREE";
    case C::ResetRackSlaves:
        return "CR";
    case C::ResetActuatorStatus:
    case C::ResetActuatorTimeout:
    case C::ResetMasterError:
        return "R";
    case C::ReadLvdtPosition:
    case C::ReadBallValveInfo:
        return "?";
    default:
        return QByteArray();
    }
}

QByteArray JSerialInstance::SimulatedPresence() const
{
    // Every assigned zone answers, so the configuration finds no unassigned actuator.
    QByteArray field(JSerialPollingWidth, JSerialPollingFill);
    const int limit = qMin(nbrZones, setupReverseAddressTable.size());
    for (int a = 1; a <= limit; ++a) {
        const int v = setupReverseAddressTable[a - 1];
        if (!IsZone(v))
            continue;
        const int g = IsGroupedSystem() ? (v - 1) / 4 : v - 1;
        if (g / 4 < field.size())
            field[g / 4] = char(field.at(g / 4) | (1 << (g % 4)));
    }
    return field;
}

} // namespace jvl
