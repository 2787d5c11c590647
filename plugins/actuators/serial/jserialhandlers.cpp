// The write handlers of the setup, set-point, mode and calibration tags: each takes the
// written window into the instance's settings with its conversion, range and fall-back,
// carries out its side effects and shows the value in force, so that a refused or corrected
// write never stays visible in the tag. No handler talks to a device; the sequencers send
// what the handlers left in the command array.
#include "jserialinstance.h"

#include <jorvvocabulary/actuatorvocabulary.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/handlersteps.h>

#include <QtCore/QDir>
#include <QtCore/QReadWriteLock>

#include <algorithm>
#include <cmath>

namespace jvl {

namespace {

using C = ActuatorCommand;
using elements::WireField;

// A written value as a setting; false (the setting unchanged) when it does not convert.
// An integer takes only a number that fits once rounded; a double only a finite one.
bool Convert(const QVariant &value, int &out)
{
    return elements::ToInt(value, &out);
}

bool Convert(const QVariant &value, double &out)
{
    return elements::ToDouble(value, &out);
}

// A bool and a text take whatever the conversion gives.
bool Convert(const QVariant &value, bool &out)
{
    out = value.toBool();
    return true;
}

bool Convert(const QVariant &value, QString &out)
{
    out = value.toString();
    return true;
}

// One past the last zone of the window, clipped at the array's real length.
int WindowEnd(int length, const JorvVArray &values, int index)
{
    return int(std::min<qint64>(length, qint64(index) + values.size()));
}

// A speed rounded to whole hundreds (half away from zero); 0 for a value no speed can be.
int HundredsOf(double value)
{
    if (std::fabs(value) > 1.0e6)
        return 0;
    return int(std::round(value * 0.01)) * 100;
}

// A speed in whole hundreds from 100 to 500 Hz, else 200 Hz; the zone's value is checked
// also when the written one does not convert. True when a written speed fell back.
bool TakeSpeed(const QVariant &value, int &zone)
{
    double speed = 0.0;
    const bool written = Convert(value, speed);
    if (written)
        zone = HundredsOf(speed);
    if (zone >= 100 && zone <= 500)
        return false;
    zone = 200;
    return written;
}

// A firmware file name is a bare name: it can only name a file inside the firmware folder.
bool BareFileName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

bool JSerialInstance::scalarWindow(const char *suffix, const JorvVArray &values, int index) const
{
    if (index != 0 || values.isEmpty())
        return false;
    LogUpdateRequest(1, tag(suffix), values, index);
    return true;
}

bool JSerialInstance::zoneWindow(const char *suffix, const JorvVArray &values, int index) const
{
    if (index < 0 || values.isEmpty())
        return false;
    // The set-points come from the CD control at every scan: routine, written from level 2
    // (a value limited to the positions still gets its level-1 line).
    LogUpdateRequest(qstrcmp(suffix, ".Set.Position") == 0 ? 2 : 1, tag(suffix), values, index);
    return true;
}

void JSerialInstance::showValue(const char *suffix, const QVariant &value)
{
    if (BridgePublication *t = tag(suffix))
        UpdateValue(t, value, 0, QVariant());
}

template <typename T>
void JSerialInstance::takeScalar(const char *suffix, T &held, const JorvVArray &values, int index)
{
    if (!scalarWindow(suffix, values, index))
        return;
    if (!Convert(values.at(0), held))
        Log(1, QStringLiteral("'%1' does not take %2, %3 kept")
                   .arg(QLatin1String(suffix), values.at(0).toString(), QVariant(held).toString()));
    showValue(suffix, QVariant(held));
}

template <typename Array, typename Take>
void JSerialInstance::takeZones(const char *suffix, Array &array, const JorvVArray &values, int index, Take take)
{
    if (!zoneWindow(suffix, values, index))
        return;
    const int end = WindowEnd(array.size(), values, index);
    for (int zone = index; zone < end; ++zone)
        take(values.at(zone - index), array[zone]);
    PublishChanged(suffix, array);
}

template <typename Array>
void JSerialInstance::takeZones(const char *suffix, Array &array, const JorvVArray &values, int index)
{
    takeZones(suffix, array, values, index, [](const QVariant &value, auto &zone) { Convert(value, zone); });
}

template <typename Array, typename Check>
bool JSerialInstance::takeZonesWhole(const char *suffix, Array &array, const JorvVArray &values, int index, Check check)
{
    if (!zoneWindow(suffix, values, index))
        return false;
    const int end = WindowEnd(array.size(), values, index);
    Array taken = array;
    for (int zone = index; zone < end; ++zone) {
        const QVariant &value = values.at(zone - index);
        Unfit unfit;
        if (!check(value, zone, taken[zone], &unfit)) {
            LogUnfitElement(*this, InstanceName() + QLatin1String(suffix), zone, value, unfit.field, unfit.what);
            PublishChanged(suffix, array);
            return false;
        }
    }
    array = taken;
    PublishChanged(suffix, array);
    return true;
}

template <typename Array, typename Check>
bool JSerialInstance::takeNumbersWhole(const char *suffix, Array &array, const JorvVArray &values, int index,
                                       Check check)
{
    // An element that is no number never reaches a wire: its zone keeps its value, with a
    // line once the write is taken.
    QVector<int> left;
    const bool taken = takeZonesWhole(suffix, array, values, index,
                                      [&left, &check](const QVariant &value, int zone, auto &element, Unfit *unfit) {
                                          if (elements::IsNumber(value))
                                              return check(value, zone, element, unfit);
                                          left.append(zone);
                                          return true;
                                      });
    if (taken) {
        for (int zone : qAsConst(left))
            Log(1, elements::NoNumberLine(InstanceName() + QLatin1String(suffix), zone, values.at(zone - index)));
    }
    return taken;
}

void JSerialInstance::fellBack(const char *suffix, const QVariant &written, const QString &range,
                               const QVariant &taken) const
{
    Log(1, QStringLiteral("'%1' takes %2: %3 replaced by %4")
               .arg(QLatin1String(suffix), range, written.toString(), taken.toString()));
}

std::function<void(const QVariant &, int &)> JSerialInstance::speedTaker(const char *suffix) const
{
    return [this, suffix](const QVariant &value, int &zone) {
        if (TakeSpeed(value, zone))
            fellBack(suffix, value, QStringLiteral("100 to 500 Hz"), QVariant(zone));
    };
}

void JSerialInstance::takeBounded(const char *suffix, int &held, const JorvVArray &values, int index, int low,
                                  int high, int fallback)
{
    if (!scalarWindow(suffix, values, index))
        return;
    int value = 0;
    if (Convert(values.at(0), value) && value >= low && value <= high) {
        held = value;
    } else {
        if (held < low || held > high)
            held = fallback;
        Log(1, QStringLiteral("'%1' takes %2 to %3, %4 kept")
                   .arg(QLatin1String(suffix)).arg(low).arg(high).arg(held));
    }
    showValue(suffix, QVariant(held));
}

void JSerialInstance::UpdateSetupAddressTable(JorvVArray values, int index, QVariant)
{
    const char *suffix = ".Setup.AddressTable";
    if (!zoneWindow(suffix, values, index))
        return;
    // Addresses go out as the frames' bus addresses: an entry that is no whole number from 1 to N
    // changes nothing, the others are taken.
    const elements::WireField addresses = WireField::Numbers(1, setupReverseAddressTable.size());
    const int end = WindowEnd(setupAddressTable.size(), values, index);
    for (int zone = index; zone < end; ++zone) {
        qint64 address = 0;
        if (elements::ToField(values.at(zone - index), addresses, &address))
            setAddress(zone, int(address));
        else
            Log(1, QStringLiteral("address %1 of zone #%2 refused, addresses are 1 to %3")
                       .arg(values.at(zone - index).toString()).arg(zone + 1).arg(setupReverseAddressTable.size()));
    }
    PublishChanged(suffix, setupAddressTable);
}

void JSerialInstance::setAddress(int zone, int address)
{
    // One address per zone and one zone per address: the zone's former address and the
    // address's former zone are both released.
    const int former = setupAddressTable[zone];
    if (former >= 1 && former <= setupReverseAddressTable.size() && setupReverseAddressTable[former - 1] == zone + 1)
        setupReverseAddressTable[former - 1] = 0;
    const int holder = setupReverseAddressTable[address - 1];
    if (holder >= 1 && holder != zone + 1 && holder <= setupAddressTable.size()) {
        setupAddressTable[holder - 1] = 0;
        Log(1, QStringLiteral("address %1 moved from zone #%2 to zone #%3, zone #%2 unassigned")
                   .arg(address).arg(holder).arg(zone + 1));
    }
    setupAddressTable[zone] = address;
    setupReverseAddressTable[address - 1] = zone + 1;
}

void JSerialInstance::UpdateSetupActuatorAutoEnable(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.ActuatorAutoEnable", setupActuatorAutoEnable, values, index);
}

void JSerialInstance::UpdateSetupSimulationMode(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.SimulationMode", simulation, values, index);
}

void JSerialInstance::UpdateSetupPositionSlope(JorvVArray values, int index, QVariant)
{
    const char *suffix = ".Setup.PositionSlope";
    if (!scalarWindow(suffix, values, index))
        return;
    Convert(values.at(0), setupPositionSlope);
    // The positions are divided by the slope.
    if (std::fabs(setupPositionSlope) < 0.001) {
        Log(1, QStringLiteral("position slope %1 too small, 100.0 taken").arg(setupPositionSlope));
        setupPositionSlope = 100.0;
        if (BridgePublication *t = tag(suffix))
            t->Update(QVariant(setupPositionSlope), 0, QStringLiteral("publisher"));
        return;
    }
    showValue(suffix, QVariant(setupPositionSlope));
}

void JSerialInstance::UpdateSetupPositionOffset(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.PositionOffset", setupPositionOffset, values, index);
}

void JSerialInstance::UpdateSetupPositionDeadBand(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.PositionDeadBand", setupPositionDeadBand, values, index);
}

void JSerialInstance::UpdateSetupPositionDeltaMax(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.PositionDeltaMax", setupPositionDeltaMax, values, index);
}

void JSerialInstance::UpdateSetupPositionNbrRetries(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.PositionNbrRetries", setupPositionNbrRetries, values, index);
}

void JSerialInstance::UpdateSetupPositionMinimum(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.PositionMinimum", setupPositionMinimum, values, index);
    SetPositionLimits(setupPositionMinimum, setupPositionMaximum);
}

void JSerialInstance::UpdateSetupPositionMaximum(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.PositionMaximum", setupPositionMaximum, values, index);
    SetPositionLimits(setupPositionMinimum, setupPositionMaximum);
}

void JSerialInstance::UpdateSetupFirmwareFileName(JorvVArray values, int index, QVariant)
{
    const char *suffix = ".Setup.FirmwareFileName";
    if (!scalarWindow(suffix, values, index))
        return;
    const QString name = values.at(0).toString();
    if (name != setupFirmwareFileName) {
        if (BareFileName(name)) {
            setupFirmwareFileName = name;
            Log(1, QStringLiteral("firmware file '%1' selected, downloaded on the download command %2")
                       .arg(FirmwareFilePath()).arg(int(C::DownLoadFirmware)));
        } else {
            Log(0, QStringLiteral("*** firmware file name '%1' refused: a file name without folders is "
                                  "expected, '%2' kept")
                       .arg(name, setupFirmwareFileName));
        }
    }
    showValue(suffix, QVariant(setupFirmwareFileName));
}

QString JSerialInstance::FirmwareFilePath() const
{
    return QDir(m_firmwareFolder).filePath(setupFirmwareFileName);
}

void JSerialInstance::UpdateSetupProductionCodeList(JorvVArray values, int index, QVariant)
{
    const char *suffix = ".Setup.ProductionCodeList";
    if (!scalarWindow(suffix, values, index))
        return;
    const QString list = values.at(0).toString();
    if (list == setupProductionCodeList)
        return;
    // The former list's renaming is undone before the new one applies.
    renameProductionCodes(setupProductionCodeList, true);
    setupProductionCodeList = list;
    renameProductionCodes(setupProductionCodeList, false);
    PublishChanged(".Act.ProductionCode", actProductionCode);
}

void JSerialInstance::renameProductionCodes(const QString &list, bool undo)
{
    // Entries "old=new", matched whole: "A1=B1" never renames "A10".
    QVector<QPair<QString, QString>> renames;
    for (const QString &entry : list.split(QLatin1Char(','))) {
        const int equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString from = entry.left(equals).trimmed();
        const QString to = entry.mid(equals + 1).trimmed();
        if (undo)
            renames.append({to, from});
        else
            renames.append({from, to});
    }
    for (QString &code : actProductionCode) {
        for (const auto &rename : qAsConst(renames)) {
            if (!rename.first.isEmpty() && code == rename.first) {
                code = rename.second;
                break;
            }
        }
    }
}

void JSerialInstance::UpdateSetupLrcBlockCheck(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.LrcBlockCheck", setupLrcBlockCheck, values, index);
}

void JSerialInstance::UpdateSetupDisableResetControls(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.DisableResetControls", setupDisableResetControls, values, index);
}

void JSerialInstance::UpdateSetupDisableWritePosition(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.DisableWritePosition", setupDisableWritePosition, values, index);
}

void JSerialInstance::UpdateSetupDistanceCheckActive(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.DistanceCheckActive", setupDistanceCheckActive, values, index);
}

void JSerialInstance::UpdateSetupBendingCheckActive(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.BendingCheckActive", setupBendingCheckActive, values, index);
}

void JSerialInstance::UpdateSetupAbsoluteMeasurement(JorvVArray values, int index, QVariant)
{
    // The LVDT tags follow at the next start.
    takeScalar(".Setup.AbsoluteMeasurement", setupAbsoluteMeasurement, values, index);
}

void JSerialInstance::UpdateSetupCommonLvdtSlope(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.CommonLvdtSlope", setupCommonLvdtSlope, values, index);
}

void JSerialInstance::UpdateSetupPositionStepMax(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.PositionStepMax", setupPositionStepMax, values, index);
}

void JSerialInstance::UpdateSetupEStopEnable(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.EStopEnable", setupEStopEnable, values, index);
}

void JSerialInstance::UpdateSetupHighTempHysteresis(JorvVArray values, int index, QVariant)
{
    takeScalar(".Setup.HighTempHysteresis", setupHighTempHysteresis, values, index);
}

void JSerialInstance::UpdateActuatorModeDisable(JorvVArray values, int index, QVariant)
{
    // The sequencer acts on the changed modes (ApplyActuatorModes).
    takeZones(".Mode.ActuatorDisable", actuatorDisable, values, index);
}

void JSerialInstance::UpdateSetPosition(JorvVArray values, int index, QVariant)
{
    if (index < 0 || values.isEmpty())
        return;
    bool taken = false;
    {
        // The sequencer reads the set-points under the same lock. The block protocol limits
        // what it sends to the position limits; a set-point without a position on the wire
        // even so is refused.
        QWriteLocker lock(&setpointLock);
        taken = takeNumbersWhole(".Set.Position", positionSetpoints, values, index,
                                 [this](const QVariant &value, int, double &setpoint, Unfit *unfit) {
                                     return takeOnWire(value, &JSerialInstance::PositionOnWire, setpoint, unfit);
                                 });
    }
    if (taken && IsLegacySystem())
        PostEvent(JSerialEvent::SetpointsReceived);
}

bool JSerialInstance::takeOnWire(const QVariant &value, OnWire onWire, double &taken, Unfit *unfit) const
{
    double v = 0.0;
    qint64 field = 0;
    const bool number = elements::ToDouble(value, &v);
    if (!(this->*onWire)(v, &field, unfit) || !number)
        return false;
    taken = v;
    return true;
}

void JSerialInstance::UpdateSetWritePosition(JorvVArray values, int index, QVariant)
{
    // The lines of positions beyond the limits wait for the whole write to be taken: a
    // refused write writes none of them.
    QStringList limitedLines;
    const bool taken = takeNumbersWhole(
        ".Set.WritePosition", writePositions, values, index,
        [this, &limitedLines](const QVariant &value, int zone, double &position, Unfit *unfit) {
            if (!takeOnWire(value, &JSerialInstance::PositionOnWire, position, unfit))
                return false;
            // The block protocol writes the nearest limit in its place.
            const PositionLimits limits{setupPositionMinimum, setupPositionMaximum};
            if (!IsLegacySystem() && limits.limited(position) != position)
                limitedLines << QStringLiteral("write position %1 of zone #%2 lies beyond the position limits "
                                               "%3 to %4: %5 is written")
                                    .arg(position)
                                    .arg(zone + 1)
                                    .arg(limits.minimum)
                                    .arg(limits.maximum)
                                    .arg(limits.limited(position));
            return true;
        });
    if (!taken)
        return;
    for (const QString &line : limitedLines)
        Log(1, line);
}

void JSerialInstance::UpdateSetWriteParameter(JorvVArray values, int index, QVariant)
{
    // The texts are read as numbers only when a register write is due; no register takes a
    // number that is not finite.
    takeZonesWhole(".Set.WriteParameter", writeParameters, values, index,
                   [](const QVariant &value, int, QString &text, Unfit *unfit) {
                       *unfit = {WireField::Pattern(16), QStringLiteral("any register as a finite number")};
                       bool number = false;
                       const double d = value.toString().trimmed().toDouble(&number);
                       if (number && !std::isfinite(d))
                           return false;
                       text = value.toString();
                       return true;
                   });
}

bool JSerialInstance::registerWordFits(int code, int zone, Unfit *unfit) const
{
    // A register write carries its zone's write parameter as the register's word; the line
    // protocol has none.
    if (IsLegacySystem() || code < int(C::WriteSerialNumber) || code > int(C::WritePositionOffsBlock))
        return true;
    qint64 word = 0;
    const int reg = code - int(C::WriteSerialNumber) + 1;
    return RegisterWord(reg, writeParameters[zone], &word, unfit);
}

void JSerialInstance::UpdateSetCommand(JorvVArray values, int index, QVariant)
{
    if (index < 0 || values.isEmpty())
        return;
    // Codes of the command table only, and a register write only with a word its register
    // takes; any other element changes nothing, with its line.
    const char *suffix = ".Set.Command";
    if (!zoneWindow(suffix, values, index))
        return;
    const elements::WireField table = WireField::Numbers(0, ActuatorCommandCount - 1);
    bool download = false;
    for (int zone = index; zone < WindowEnd(commands.size(), values, index); ++zone) {
        const QVariant &value = values.at(zone - index);
        qint64 code = 0;
        if (!elements::ToField(value, table, &code)) {
            Log(1, QStringLiteral("command %1 refused, commands are 0 to %2")
                       .arg(value.toString()).arg(ActuatorCommandCount - 1));
            continue;
        }
        // The line names the write parameter that gives no word, and the command.
        Unfit unfit;
        if (!registerWordFits(int(code), zone, &unfit)) {
            LogUnfitElement(*this, InstanceName() + QStringLiteral(".Set.WriteParameter"), zone,
                            QVariant(writeParameters[zone]), unfit.field,
                            QStringLiteral("%1 of command %2 to .Set.Command").arg(unfit.what).arg(code));
            continue;
        }
        commands[zone] = int(code);
        download = download || code == int(C::DownLoadFirmware);
    }
    PublishChanged(suffix, commands);
    const auto first = commands.begin() + std::min<int>(index, commands.size());
    const auto last = commands.begin() + WindowEnd(commands.size(), values, index);
    const bool calibrate = first < last && std::find(first, last, int(C::CalibrateActuator)) != last;

    if (IsLegacySystem()) {
        PostEvent(JSerialEvent::CommandsReceived);
        return;
    }
    if (calibrate) {
        // A calibration starts the block sequence over.
        if (initLimit > 0) {
            initStep = 0;
            initStartStep = 2;
        }
        sequencerState = 6;
        zoneCursor = 1;
        configurationIndex = 0;
        Log(2, QStringLiteral("calibration command received, sequence restarts"));
    }
    // The download command is the one trigger of a firmware download.
    if (download) {
        firmwareDownloadStep = 1;
        Log(1, QStringLiteral("firmware download of '%1' requested").arg(FirmwareFilePath()));
    }
}

void JSerialInstance::UpdateSetSpeedCycles(JorvVArray values, int index, QVariant)
{
    // One handler for the shared speed array: power cycles of the ModuleTherm IR racks.
    if (!IsThermIrRack()) {
        takeZones(".Set.Speed", setSpeed, values, index, speedTaker(".Set.Speed"));
        return;
    }
    if (index < 0 || values.isEmpty())
        return;
    takeZones(".Setup.NbrPowerCycles", setSpeed, values, index, [this](const QVariant &value, int &zone) {
        const bool written = Convert(value, zone);
        if (zone >= 50 && zone <= 255)
            return;
        zone = DefaultPowerCycles();
        if (written)
            fellBack(".Setup.NbrPowerCycles", value, QStringLiteral("50 to 255"), QVariant(zone));
    });
    if (!setSpeed.isEmpty())
        Log(2, QStringLiteral("number of power cycles: %1").arg(setSpeed[0]));
}

void JSerialInstance::UpdateSetupOperationMode(JorvVArray values, int index, QVariant)
{
    takeBounded(".Setup.OperationMode", setupOperationMode, values, index, 1, 2, 1);
}

void JSerialInstance::UpdateSetupCurrentSenseCycles(JorvVArray values, int index, QVariant)
{
    takeBounded(".Setup.CurrentSenseCycles", setupCurrentSenseCycles, values, index, 0, 100, 10);
}

void JSerialInstance::UpdateSetupSupplyFrequency(JorvVArray values, int index, QVariant)
{
    const char *suffix = ".Setup.SupplyFrequency";
    if (!scalarWindow(suffix, values, index))
        return;
    const int former = setupSupplyFrequency;
    int frequency = 0;
    setupSupplyFrequency = Convert(values.at(0), frequency) && (frequency == 50 || frequency == 60) ? frequency : 50;
    showValue(suffix, QVariant(setupSupplyFrequency));
    if (setupSupplyFrequency == former)
        return;
    // Whole supply periods: every zone's power cycles follow the frequency.
    for (int &zoneCycles : setSpeed)
        zoneCycles = DefaultPowerCycles();
    PublishChanged(".Setup.NbrPowerCycles", setSpeed);
}

void JSerialInstance::UpdateSetupHeatingUpTime(JorvVArray values, int index, QVariant)
{
    takeBounded(".Setup.HeatingUpTime", setupHeatingUpTime, values, index, 0, 100, 10);
}

void JSerialInstance::UpdateSetupTimeConstant(JorvVArray values, int index, QVariant)
{
    takeBounded(".Setup.TimeConstant", setupTimeConstant, values, index, 0, 3600, 600);
}

void JSerialInstance::UpdateSetTriggerDelay(JorvVArray values, int index, QVariant)
{
    // Sent as a word.
    takeNumbersWhole(".Set.TriggerDelay", setTriggerDelay, values, index,
                     [](const QVariant &value, int, int &delay, Unfit *unfit) {
                         qint64 word = 0;
                         if (!TriggerDelayWord(value, &word, unfit))
                             return false;
                         delay = int(word);
                         return true;
                     });
}

void JSerialInstance::UpdateSetCalibrationSpeed(JorvVArray values, int index, QVariant)
{
    takeZones(".Set.InitSpeed", setInitSpeed, values, index, speedTaker(".Set.InitSpeed"));
}

void JSerialInstance::UpdateSetLaggingMax(JorvVArray values, int index, QVariant)
{
    // Sent scaled by the slope as a word.
    takeNumbersWhole(".Set.LaggingMax", setLaggingMax, values, index,
                     [this](const QVariant &value, int, double &lagging, Unfit *unfit) {
                         return takeOnWire(value, &JSerialInstance::LaggingOnWire, lagging, unfit);
                     });
}

void JSerialInstance::UpdateSetUseEncoder(JorvVArray values, int index, QVariant)
{
    takeZones(".Set.UseEncoder", setUseEncoder, values, index);
}

void JSerialInstance::UpdateSetSerialNumber(JorvVArray values, int index, QVariant)
{
    takeZones(".Set.SerialNumber", setSerialNumber, values, index);
}

void JSerialInstance::UpdateSetMotorCurrent(JorvVArray values, int index, QVariant)
{
    takeZones(".Set.MotorCurrent", setMotorCurrent, values, index, [this](const QVariant &value, double &zone) {
        const bool written = Convert(value, zone);
        if (zone >= 10.0 && zone <= 100.0)
            return;
        zone = 100.0;
        if (written)
            fellBack(".Set.MotorCurrent", value, QStringLiteral("10 to 100"), QVariant(zone));
    });
}

void JSerialInstance::UpdateSetTemperatureLimit(JorvVArray values, int index, QVariant)
{
    takeZones(".Set.TemperatureLimit", setTemperatureLimit, values, index);
}

void JSerialInstance::UpdateSetLvdtModeEnable(JorvVArray values, int index, QVariant)
{
    takeZones(".Set.LvdtModeEnable", setLvdtModeEnable, values, index);
}

void JSerialInstance::UpdateSetDifferenceMax(JorvVArray values, int index, QVariant)
{
    takeZones(".Set.DifferenceMax", setDifferenceMax, values, index);
}

void JSerialInstance::UpdateSetRotationRange(JorvVArray values, int index, QVariant)
{
    takeZones(".Set.RotationRange", setRotationRange, values, index);
}

void JSerialInstance::UpdateCalibrationSelectZones(JorvVArray values, int index, QVariant)
{
    takeZones(".Calibration.SelectZones", calibrationSelectZones, values, index);
}

void JSerialInstance::UpdateCalibrationSelectAll(JorvVArray values, int index, QVariant)
{
    if (!scalarWindow(".Calibration.SelectAll", values, index))
        return;
    // Toggles: all when at most half are selected, none when more than half are.
    const bool select = values.at(0).toBool();
    const int selected = int(std::count(calibrationSelectZones.begin(), calibrationSelectZones.end(), true));
    const int half = nbrZones / 2;
    if ((select && selected <= half) || (!select && selected > half)) {
        for (bool &zone : calibrationSelectZones)
            zone = select;
    }
    PublishChanged(".Calibration.SelectZones", calibrationSelectZones);
}

template <typename Qualifies, typename Act>
void JSerialInstance::calibrationControl(const char *suffix, const JorvVArray &values, int index,
                                         const char *message, Qualifies qualifies, Act act)
{
    if (!scalarWindow(suffix, values, index) || !values.at(0).toBool())
        return;
    const int zones = std::min<int>(nbrZones, calibrationSelectZones.size());
    for (int zone = 0; zone < zones; ++zone) {
        if (!qualifies(zone))
            continue;
        Log(2, QString::fromLatin1(message).arg(zone + 1));
        act(zone);
    }
    resetCalibrationControls(suffix);
}

void JSerialInstance::resetCalibrationControls(const char *suffix)
{
    if (setupDisableResetControls)
        return;
    for (bool &zone : calibrationSelectZones)
        zone = false;
    PublishChanged(".Calibration.SelectZones", calibrationSelectZones);
    showValue(".Calibration.SelectAll", QVariant(false));
    showValue(suffix, QVariant(false));
}

void JSerialInstance::UpdateCalibrationStart(JorvVArray values, int index, QVariant)
{
    calibrationControl(
        ".Calibration.Start", values, index, "calibrating position of actuator #%1",
        [this](int zone) { return calibrationSelectZones[zone]; },
        [this](int zone) { commands[zone] = int(C::CalibrateActuator); });
    PublishChanged(".Set.Command", commands);
}

void JSerialInstance::UpdateCalibrationStop(JorvVArray values, int index, QVariant)
{
    calibrationControl(
        ".Calibration.Stop", values, index, "stopping positioning of actuator #%1",
        [this](int zone) {
            return calibrationSelectZones[zone] || statuses[zone] == int(ActuatorStatus::Calibrating);
        },
        [this](int zone) { commands[zone] = int(C::StopPositioning); });
    PublishChanged(".Set.Command", commands);
}

void JSerialInstance::UpdateCalibrationCopy(JorvVArray values, int index, QVariant)
{
    calibrationControl(
        ".Calibration.Copy", values, index, "copying setpoint to preset position of actuator #%1",
        [this](int zone) {
            return calibrationSelectZones[zone] && statuses[zone] != int(ActuatorStatus::Failed)
                && statuses[zone] != int(ActuatorStatus::NoResponse);
        },
        [this](int zone) {
            QReadLocker lock(&setpointLock);
            writePositions[zone] = positionSetpoints[zone];
        });
    PublishChanged(".Set.WritePosition", writePositions);
}

void JSerialInstance::UpdateCalibrationPreset(JorvVArray values, int index, QVariant)
{
    calibrationControl(
        ".Calibration.Preset", values, index, "presetting position of actuator #%1",
        [this](int zone) { return calibrationSelectZones[zone]; },
        [this](int zone) { commands[zone] = int(C::WriteActuatorPosition); });
    PublishChanged(".Set.Command", commands);
}

void JSerialInstance::UpdateActResetStatus(JorvVArray values, int index, QVariant)
{
    calibrationControl(
        ".Act.ResetStatus", values, index, "resetting binary status of actuator #%1",
        [this](int zone) { return calibrationSelectZones[zone]; },
        [this](int zone) { commands[zone] = int(C::ResetActuatorStatus); });
    PublishChanged(".Set.Command", commands);
}

void JSerialInstance::UpdateActStatus(JorvVArray values, int index, QVariant)
{
    // The written statuses become the zones' own; the tag already shows them.
    if (index < 0 || values.isEmpty())
        return;
    LogUpdateRequest(1, tag(".Act.Status"), values, index);
    const int end = WindowEnd(std::min<int>(nbrZones, statuses.size()), values, index);
    for (int zone = index; zone < end; ++zone)
        Convert(values.at(zone - index), statuses[zone]);
}

} // namespace jvl
