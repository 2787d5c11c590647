// The setup, set-point, mode and calibration tags: the settings of positioning and
// communication, the per-zone set-points, parameters and commands, the zone disable modes
// and the calibration controls. Each writable tag reaches its Update<Tag> slot
// (jserialhandlers.cpp), which also takes the stored value at start.
#include "jserialdatatags.h"

#include <jorvvocabulary/actuatorvocabulary.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QReadWriteLock>

#include <cmath>

namespace jvl {

namespace {

using DataTags = JSerialDataTags;
using Spec = JSerialDataTags::Spec;
using Row = JSerialDataTags::Row;
using I = JSerialInstance;
using Common = JSerialCommon;

constexpr TagKind kScalar = TagKind::StoredConfiguration;
constexpr TagKind kArray = TagKind::StoredResizable;
constexpr TagKind kCommand = TagKind::Volatile;
constexpr TagSignal kWrites = TagSignal::WriteRequest;
constexpr int kOwn = kHandlerLogs;
constexpr auto kZones = JSerialTags::Zones;

#define JS_SETUP "Jorv Serial actuator setup data: "
#define JS_MODE "Jorv Serial actuator mode data: "
#define JS_RACK "Jorv Serial Rack actuator setup data: "
#define JS_CALIBRATION "Jorv Serial actuator calibration data: "
#define JS_ACTUAL "Jorv Serial actuator actual data: "


QVariant StartCommand(const I &t)
{
    return int(t.IsLegacySystem() ? ActuatorCommand::InvalidCommand : ActuatorCommand::ReadActuatorPosition);
}

#define JS_CALL(slot) &DataTags::Call<&I::slot>

// Creation order; each condition is checked where the row stands, so that the LVDT rows
// see the absolute-measurement setting its handler took.
const Row kSetup[] = {
    {nullptr, Spec(".Setup.AddressTable", kArray, QMetaType::Int, 0, JS_SETUP "address assignment table")
                  .columns(1, kZones)
                  .initialValues(&DataTags::zoneNumbers)
                  .created(&DataTags::sizeAddressTables)
                  .handler(JS_CALL(UpdateSetupAddressTable), kWrites, kOwn)},
    {nullptr, Spec(".Setup.ActuatorAutoEnable", kScalar, QMetaType::Bool, true,
                   JS_SETUP "auto enable mode of actuators after positioning failure")
                  .handler(JS_CALL(UpdateSetupActuatorAutoEnable), kWrites, kOwn)},
    {nullptr, Spec(".Setup.SimulationMode", kScalar, QMetaType::Bool, true,
                   JS_SETUP "simulation mode for actuator communication")
                  .handler(JS_CALL(UpdateSetupSimulationMode), kWrites, kOwn)},
    // Slope, offset and maximum delta start from the system type's values.
    {nullptr, Spec(".Setup.PositionSlope", kScalar, QMetaType::Double, 0.0, JS_SETUP "slope for position scaling")
                  .initialFrom(&DataTags::Value<&Common::setupPositionSlope>)
                  .handler(JS_CALL(UpdateSetupPositionSlope), kWrites, kOwn)},
    {nullptr, Spec(".Setup.PositionOffset", kScalar, QMetaType::Double, 0.0, JS_SETUP "offset for position scaling")
                  .initialFrom(&DataTags::Value<&Common::setupPositionOffset>)
                  .handler(JS_CALL(UpdateSetupPositionOffset), kWrites, kOwn)},
    {nullptr, Spec(".Setup.PositionDeadBand", kScalar, QMetaType::Double, 0.1, JS_SETUP "actuator position deadband")
                  .handler(JS_CALL(UpdateSetupPositionDeadBand), kWrites, kOwn)},
    {nullptr, Spec(".Setup.PositionDeltaMax", kScalar, QMetaType::Double, 0.0,
                   JS_SETUP "actuator position maximum delta [10.0]")
                  .initialFrom(&DataTags::Value<&Common::setupPositionDeltaMax>)
                  .handler(JS_CALL(UpdateSetupPositionDeltaMax), kWrites, kOwn)},
    {nullptr, Spec(".Setup.PositionNbrRetries", kScalar, QMetaType::Int, 5,
                   JS_SETUP "actuator position number of retries (default 5)")
                  .handler(JS_CALL(UpdateSetupPositionNbrRetries), kWrites, kOwn)},
    {nullptr, Spec(".Setup.PositionMinimum", kScalar, QMetaType::Double, 0.0, JS_SETUP "minimum actuator position")
                  .handler(JS_CALL(UpdateSetupPositionMinimum), kWrites, kOwn)},
    {nullptr, Spec(".Setup.PositionMaximum", kScalar, QMetaType::Double, 100.0, JS_SETUP "maximum actuator position")
                  .handler(JS_CALL(UpdateSetupPositionMaximum), kWrites, kOwn)},
    {nullptr, Spec(".Setup.FirmwareFileName", kScalar, QMetaType::QString, QStringLiteral("firmware.bin"),
                   JS_SETUP "file name including an optional full path for the downloadable firmware file")
                  .handler(JS_CALL(UpdateSetupFirmwareFileName), kWrites, kOwn)},
    {nullptr, Spec(".Setup.ProductionCodeList", kScalar, QMetaType::QString, QString(),
                   JS_SETUP "production code assignment list, csv format: code1_old=code1_new,code2_old=code2_new etc.")
                  .handler(JS_CALL(UpdateSetupProductionCodeList), kWrites, kOwn)},
    {nullptr, Spec(".Setup.LrcBlockCheck", kScalar, QMetaType::Bool, false,
                   JS_SETUP "enable LRC block check for actuator communication")
                  .handler(JS_CALL(UpdateSetupLrcBlockCheck), kWrites, kOwn)},
    {nullptr, Spec(".Setup.DisableResetControls", kScalar, QMetaType::Bool, false,
                   JS_SETUP "disable reset controls for calibration and alike")
                  .handler(JS_CALL(UpdateSetupDisableResetControls), kWrites, kOwn)},
    {nullptr, Spec(".Setup.DisableWritePosition", kScalar, QMetaType::Bool, false,
                   JS_SETUP "disable writing position to actuator")
                  .handler(JS_CALL(UpdateSetupDisableWritePosition), kWrites, kOwn)},
    {nullptr, Spec(".Setup.DistanceCheckActive", kScalar, QMetaType::Bool, false,
                   JS_SETUP "distance check active, e.g. check the distance between adjacent actuators")
                  .handler(JS_CALL(UpdateSetupDistanceCheckActive), kWrites, kOwn)},
    {nullptr, Spec(".Setup.BendingCheckActive", kScalar, QMetaType::Bool, false,
                   JS_SETUP "bending check active, e.g. check the 2nd-order bending of adjacent actuators")
                  .handler(JS_CALL(UpdateSetupBendingCheckActive), kWrites, kOwn)},
    {nullptr, Spec(".Setup.AbsoluteMeasurement", kScalar, QMetaType::Bool, false,
                   JS_SETUP "absolute LVDT measurement of actuator positions")
                  .handler(JS_CALL(UpdateSetupAbsoluteMeasurement), kWrites, kOwn)},
    {&DataTags::Absolute, Spec(".Setup.CommonLvdtSlope", kScalar, QMetaType::Double, 1.56,
                     JS_SETUP "common LVDT slope for absolute position measurement")
                    .handler(JS_CALL(UpdateSetupCommonLvdtSlope), kWrites, kOwn)},
    {nullptr, Spec(".Setup.PositionStepMax", kScalar, QMetaType::Double, 3.0,
                   JS_SETUP "maximum step distance while positioning [%]")
                  .handler(JS_CALL(UpdateSetupPositionStepMax), kWrites, kOwn)},
    {nullptr, Spec(".Setup.EStopEnable", kScalar, QMetaType::Bool, false,
                   JS_SETUP "enable E-stop (emergency-stop) mode, this is important for slice lip type actuators")
                  .handler(JS_CALL(UpdateSetupEStopEnable), kWrites, kOwn)},
    {nullptr, Spec(".Setup.HighTempHysteresis", kScalar, QMetaType::Double, 0.1,
                   JS_SETUP "high temperature warning hysteresis, to avoid permanent toggling")
                  .handler(JS_CALL(UpdateSetupHighTempHysteresis), kWrites, kOwn)},
    {nullptr, Spec(".Mode.ActuatorDisable", kArray, QMetaType::Bool, false, JS_MODE "actuator disable mode")
                  .columns(1, kZones)
                  .handler(JS_CALL(UpdateActuatorModeDisable), kWrites, kOwn)},
    // Random set-points when simulating from a new database; the targets start on them,
    // so that nothing is positioned at start.
    {nullptr, Spec(".Set.Position", kArray, QMetaType::Double, 0.0, JS_SETUP "position setpoint [%]")
                  .columns(1, kZones)
                  .initialValues(&DataTags::startSetpoints)
                  .limitedToPositions()
                  .handler(JS_CALL(UpdateSetPosition), kWrites, kOwn)
                  .notPrimed()
                  .created(&DataTags::settleSetpoints)},
    {&DataTags::NotRack, Spec(".Set.WritePosition", kArray, QMetaType::Double, 0.0, JS_SETUP "write position for calibration [%]")
                   .columns(1, kZones)
                   .handler(JS_CALL(UpdateSetWritePosition), kWrites, kOwn)},
    {nullptr, Spec(".Set.WriteParameter", kArray, QMetaType::QString, QString(),
                   JS_SETUP "general write parameter for any auxiliary write commands")
                  .columns(1, kZones)
                  .handler(JS_CALL(UpdateSetWriteParameter), kWrites, kOwn)},
    // Never restored: every start begins with the default command.
    {nullptr, Spec(".Set.Command", kCommand, QMetaType::Int, 0, JS_SETUP "command")
                  .columns(1, kZones)
                  .initialFrom(&StartCommand)
                  .handler(JS_CALL(UpdateSetCommand), kWrites, kOwn)
                  .primed()},
    // One slot for the speed array: power cycles (one value) for the ModuleTherm IR racks.
    {&DataTags::ThermIr, Spec(".Setup.NbrPowerCycles", kArray, QMetaType::Int, 0, JS_RACK "number of power cycles []")
                   .initialFrom(&DataTags::powerCycles)
                   .handler(JS_CALL(UpdateSetSpeedCycles), kWrites, kOwn)},
    {&DataTags::SpeedSystem, Spec(".Set.Speed", kArray, QMetaType::Int, 200, JS_SETUP "speed setpoint [Hz]")
                       .columns(1, kZones)
                       .handler(JS_CALL(UpdateSetSpeedCycles), kWrites, kOwn)},
    {&DataTags::RackMaster, Spec(".Setup.OperationMode", kScalar, QMetaType::Int, 1,
                       JS_RACK "operation mode, 1 = manual (default), 2 = flexible")
                      .handler(JS_CALL(UpdateSetupOperationMode), kWrites, kOwn)},
    {&DataTags::RackMaster, Spec(".Setup.CurrentSenseCycles", kScalar, QMetaType::Int, 10, JS_RACK "current sense cycles")
                      .handler(JS_CALL(UpdateSetupCurrentSenseCycles), kWrites, kOwn)},
    // A valid stored frequency is taken before its handler runs, so that the stored power
    // cycles stay.
    {&DataTags::ThermIr, Spec(".Setup.SupplyFrequency", kScalar, QMetaType::Int, 50, JS_RACK "supply frequency")
                   .handler(JS_CALL(UpdateSetupSupplyFrequency), kWrites, kOwn)
                   .notPrimed()
                   .created(&DataTags::settleSupplyFrequency)},
    {&DataTags::ThermIr, Spec(".Setup.HeatingUpTime", kScalar, QMetaType::Int, 10, JS_RACK "heating-up time of IR heaters [s]")
                   .handler(JS_CALL(UpdateSetupHeatingUpTime), kWrites, kOwn)},
    {&DataTags::ThermIr, Spec(".Setup.TimeConstant", kScalar, QMetaType::Int, 600,
                    JS_RACK "(thermal) time constant of ModuleTherm [s]")
                   .handler(JS_CALL(UpdateSetupTimeConstant), kWrites, kOwn)},
    {&DataTags::ThermIr, Spec(".Set.TriggerDelay", kArray, QMetaType::Int, 0,
                    JS_RACK "trigger delay, 0 = 0 deg., 1 = 60 deg., 2 = 120 deg.")
                   .columns(1, kZones)
                   .initialValues(&DataTags::triggerDelays)
                   .handler(JS_CALL(UpdateSetTriggerDelay), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Set.InitSpeed", kArray, QMetaType::Int, 200, JS_SETUP "calibration speed setpoint [Hz]")
                  .columns(1, kZones)
                  .handler(JS_CALL(UpdateSetCalibrationSpeed), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Set.LaggingMax", kArray, QMetaType::Double, 0.1, JS_SETUP "maximum lagging during positioning [%]")
                  .columns(1, kZones)
                  .handler(JS_CALL(UpdateSetLaggingMax), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Set.UseEncoder", kArray, QMetaType::Bool, true, JS_SETUP "use encoder for position feedback")
                  .columns(1, kZones)
                  .handler(JS_CALL(UpdateSetUseEncoder), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Set.MotorCurrent", kArray, QMetaType::Double, 100.0, JS_SETUP "motor current setpoint [%]")
                  .columns(1, kZones)
                  .handler(JS_CALL(UpdateSetMotorCurrent), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Set.TemperatureLimit", kArray, QMetaType::Double, 55.0,
                   JS_SETUP "maximum temperature limit [deg C]")
                  .columns(1, kZones)
                  .handler(JS_CALL(UpdateSetTemperatureLimit), kWrites, kOwn)},
    // Kept from the last complete read; the address assignment moves actuators back by it.
    {&DataTags::Single, Spec(".Set.SerialNumber", kArray, QMetaType::Int, 0, JS_SETUP "serial number")
                  .columns(1, kZones)
                  .handler(JS_CALL(UpdateSetSerialNumber), kWrites, kOwn)},
    {&DataTags::SingleAbsolute, Spec(".Set.LvdtModeEnable", kArray, QMetaType::Bool, true, JS_SETUP "LVDT mode enable")
                          .columns(1, kZones)
                          .handler(JS_CALL(UpdateSetLvdtModeEnable), kWrites, kOwn)},
    {&DataTags::SingleAbsolute, Spec(".Set.DifferenceMax", kArray, QMetaType::Double, 1.0,
                           JS_SETUP "maximum difference LVDT/encoder [%]")
                          .columns(1, kZones)
                          .handler(JS_CALL(UpdateSetDifferenceMax), kWrites, kOwn)},
    {&DataTags::RotationSystem, Spec(".Set.RotationRange", kArray, QMetaType::Int, 0, JS_SETUP "rotation range [deg]")
                          .columns(1, kZones)
                          .handler(JS_CALL(UpdateSetRotationRange), kWrites, kOwn)},
    // The calibration controls start false at every start and act only on a written true.
    {&DataTags::Single, Spec(".Calibration.SelectZones", kCommand, QMetaType::Bool, false,
                   JS_CALIBRATION "select/deselect individual zones")
                  .columns(1, kZones)
                  .handler(JS_CALL(UpdateCalibrationSelectZones), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Calibration.SelectAll", kCommand, QMetaType::Bool, false, JS_CALIBRATION "select/deselect all zones")
                  .handler(JS_CALL(UpdateCalibrationSelectAll), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Calibration.Start", kCommand, QMetaType::Bool, false, JS_CALIBRATION "start calibration process")
                  .handler(JS_CALL(UpdateCalibrationStart), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Calibration.Stop", kCommand, QMetaType::Bool, false, JS_CALIBRATION "stop calibration process")
                  .handler(JS_CALL(UpdateCalibrationStop), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Calibration.Copy", kCommand, QMetaType::Bool, false,
                   JS_CALIBRATION "copy setpoints to preset positions")
                  .handler(JS_CALL(UpdateCalibrationCopy), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Calibration.Preset", kCommand, QMetaType::Bool, false, JS_CALIBRATION "calibration position preset")
                  .handler(JS_CALL(UpdateCalibrationPreset), kWrites, kOwn)},
    {&DataTags::Single, Spec(".Act.ResetStatus", kCommand, QMetaType::Bool, false, JS_ACTUAL "reset actuator status")
                  .handler(JS_CALL(UpdateActResetStatus), kWrites, kOwn)},
};

} // namespace

void JSerialDataTags::createSetup(JSerialInstance &t)
{
    // The scaling of the legacy line systems and of the racks differs from the others'.
    if (t.IsLegacySystem()) {
        t.setupPositionSlope = -40.0;
        t.setupPositionOffset = -100.0;
    } else if (RackMaster(t)) {
        t.setupPositionSlope = 100.0;
        t.setupPositionOffset = 0.0;
        t.setupPositionDeltaMax = 100.0;
    }
    create(t, kSetup);
}

JorvVArray JSerialDataTags::zoneNumbers(const JSerialInstance &t)
{
    JorvVArray values;
    for (int zone = 1; zone <= t.nbrZones; ++zone)
        values.append(QVariant(zone));
    return values;
}

void JSerialDataTags::sizeAddressTables(JSerialInstance &t, const TagUpdate &)
{
    ResetArray(t.setupAddressTable, t.nbrZones, 0);
    ResetArray(t.setupReverseAddressTable, t.nbrZones, 0);
}

JorvVArray JSerialDataTags::startSetpoints(const JSerialInstance &t)
{
    JorvVArray values;
    if (!t.simulation)
        return values;
    // Normally distributed around the middle of the range, a tenth of the range wide,
    // rounded to the slope's resolution. The draws advance the instance's generator.
    auto &random = const_cast<JSerialInstance &>(t).simulationRandom;
    const double low = t.setupPositionMinimum;
    const double range = t.setupPositionMaximum - low;
    const double slope = t.setupPositionSlope;
    for (int zone = 0; zone < t.nbrZones; ++zone) {
        const double x = low + 0.5 * range + 0.1 * range * random.normal();
        values.append(QVariant(std::floor(x * slope + 0.5) / slope));
    }
    return values;
}

void JSerialDataTags::settleSetpoints(JSerialInstance &t, const TagUpdate &u)
{
    t.UpdateSetPosition(u.values, 0, QVariant(QString()));
    QWriteLocker lock(&t.setpointLock);
    for (int zone = 0; zone < t.nbrZones && zone < t.positionSetpoints.size(); ++zone) {
        t.sentSetpoint[zone] = t.positionSetpoints[zone];
        t.lastPositionSetpoint[zone] = t.positionSetpoints[zone];
    }
}

QVariant JSerialDataTags::powerCycles(const JSerialInstance &t)
{
    return QVariant(t.DefaultPowerCycles());
}

void JSerialDataTags::settleSupplyFrequency(JSerialInstance &t, const TagUpdate &u)
{
    if (!u.values.isEmpty())
        elements::ToInt(u.values.at(0), &t.setupSupplyFrequency);   // one that is no int leaves it
    t.UpdateSetupSupplyFrequency(u.values, 0, QVariant(QString()));
    t.showValue(".Setup.SupplyFrequency", QVariant(t.setupSupplyFrequency));
}

JorvVArray JSerialDataTags::triggerDelays(const JSerialInstance &t)
{
    // Zones take the three phases in groups of four: 0, 0, 0, 0, 1, 1, 1, 1, 2, ...
    JorvVArray values;
    for (int zone = 0; zone < t.nbrZones; ++zone)
        values.append(QVariant((zone / 4) % 3));
    return values;
}

} // namespace jvl
