// The setup-data tags: scaling and limits, options, controller-box settings, the per-zone
// disable mode, setpoints, commands, speeds and limits, and the calibration requests, created
// by system type. Stored settings are restored and pass their handler once
// (voithlvm6setuphandlers.cpp) before the first poll; per-zone tags start from their
// defaults again when the zone count changed.
#include "voithlvm6setupvalues.h"
#include "voithlvm6tags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {
namespace voithlvm6 {

namespace {

using Spec = VoithLVM6Tags::Spec;
using Tags = VoithLVM6Tags;
// Distinct names: the sources of the library are compiled in batches.
using Cm = VoithLVM6Common;
using St = Lvm6Settings;
using Za = Lvm6ZoneArrays;

const int kOwn = kHandlerLogs;

#define SETUP(text) "Voith LVM-6 actuator setup data: " text
#define BOX(text) "Voith LVM-6 actuator box setup data: " text
#define MODE(text) "Voith LVM-6 actuator mode data: " text
#define CALIBRATION(text) "Voith LVM-6 actuator calibration data: " text

bool IsRack(int system) { return system >= 10 && system <= 14; }
bool IsHeater(int system) { return system == 11 || system == 12; }
bool IsPlainRack(int system) { return system == 10 || system == 13 || system == 14; }

// Evaluated row by row: absolute measurement is the setting its own tag applied earlier.
enum class Created { Always, NotRack, NotRackLvdt, Heater, NotHeater, RackFlex, NotPlainRack, PerZoneLvdt, Rotation };

bool Creates(Created when, int system, bool absolute)
{
    switch (when) {
    case Created::Always: return true;
    case Created::NotRack: return !IsRack(system);
    case Created::NotRackLvdt: return !IsRack(system) && absolute;
    case Created::Heater: return IsHeater(system);
    case Created::NotHeater: return !IsHeater(system);
    case Created::RackFlex: return system >= 10 && system <= 12;
    case Created::NotPlainRack: return !IsPlainRack(system);
    case Created::PerZoneLvdt: return !IsPlainRack(system) && absolute;
    case Created::Rotation: return system == 5;
    }
    return false;
}

struct SetupRow
{
    Created when;
    Spec spec;
};

// Kept across restarts; a per-zone one starts from its defaults after a change of shape.
Spec Setting(const char *suffix, QMetaType::Type type, QVariant initial, const char *description,
             Spec::Handler handler)
{
    return Spec(suffix, TagKind::StoredConfiguration, type, std::move(initial), description)
        .handler(handler, TagSignal::WriteRequest, kOwn);
}

Spec ZoneSetting(const char *suffix, QMetaType::Type type, QVariant initial, const char *description,
           Spec::Handler handler)
{
    Spec spec = Spec(suffix, TagKind::StoredResizable, type, std::move(initial), description).columns(1, Tags::Zones);
    if (handler)
        spec.handler(handler, TagSignal::WriteRequest, kOwn);
    return spec;
}

// Starts from its default at every start; a request never fires from a stored value.
Spec Request(const char *suffix, int columns, const char *description)
{
    Spec spec = Spec(suffix, TagKind::Volatile, QMetaType::Bool, false, description);
    return columns ? spec.columns(1, Tags::Zones) : spec;
}

// In creation order.
const SetupRow kSetup[] = {
    {Created::Always, ZoneSetting(".Setup.AddressTable", QMetaType::Int, 0, SETUP("address assignment table"),
                         &Tags::updateAddressTable)
                       .initialValues(&Tags::startAddresses)
                       .created(&Tags::prepareAddressTable)},
    {Created::Always, Setting(".Setup.ActuatorAutoEnable", QMetaType::Bool, true,
                           SETUP("auto enable mode of actuators after positioning failure"),
                           &Tags::Scalar<&Cm::autoEnable>)},
    {Created::Always, Setting(".Setup.SimulationMode", QMetaType::Bool, true,
                           SETUP("simulation mode for actuator communication"), &Tags::Scalar<&Cm::simulation>)
                       .notPrimed()
                       .created(&Tags::Settle<&Tags::Scalar<&Cm::simulation>, &Tags::resetStatuses>)},
    {Created::Always, Setting(".Setup.PositionSlope", QMetaType::Double, 100.0, SETUP("slope for position scaling"),
                           &Tags::updatePositionSlope)},
    {Created::Always, Setting(".Setup.PositionOffset", QMetaType::Double, 0.0, SETUP("offset for position scaling"),
                           &Tags::Scalar<&Cm::positionOffset>)},
    {Created::Always, Setting(".Setup.PositionDeadBand", QMetaType::Double, 0.1, SETUP("actuator position deadband"),
                           &Tags::Scalar<&Cm::positionDeadBand>)},
    {Created::Always, Setting(".Setup.PositionDeltaMax", QMetaType::Double, 10.0,
                           SETUP("actuator position maximum delta [10.0]"), &Tags::Scalar<&Cm::positionDeltaMax>)
                       .initialFrom(&Tags::positionDeltaMax)},
    {Created::NotRack, Setting(".Setup.PositionNbrRetries", QMetaType::Int, 5,
                            SETUP("actuator position number of retries (default 5)"),
                            &Tags::Scalar<&Cm::positionRetries>)},
    {Created::Always, Setting(".Setup.PositionMinimum", QMetaType::Double, 0.0, SETUP("minimum actuator position"),
                           &Tags::PositionLimit<&St::positionMinimum>)},
    {Created::Always, Setting(".Setup.PositionMaximum", QMetaType::Double, 100.0, SETUP("maximum actuator position"),
                           &Tags::PositionLimit<&St::positionMaximum>)},
    {Created::NotRack, Setting(".Setup.FirmwareFileName", QMetaType::QString, QStringLiteral("firmware.bin"),
                            SETUP("file name including an optional full path for the downloadable firmware file"),
                            &Tags::updateFirmwareFileName)},
    {Created::NotRack, Setting(".Setup.ProductionCodeList", QMetaType::QString, QString(),
                            SETUP("production code assignment list, csv format: code1_old=code1_new,"
                                  "code2_old=code2_new etc."),
                            &Tags::updateProductionCodeList)},
    {Created::NotRack, Setting(".Setup.SnmpPortDetection", QMetaType::Bool, false,
                            SETUP("enable automatic SNMP port detection"), &Tags::Scalar<&St::snmpPortDetection>)},
    {Created::NotRack, Setting(".Setup.DisableWritePosition", QMetaType::Bool, false,
                            SETUP("disable writing position to actuator"), &Tags::Scalar<&St::disableWritePosition>)},
    {Created::NotRack, Setting(".Setup.DistanceCheckActive", QMetaType::Bool, false,
                            SETUP("distance check active, e.g. check the distance between adjacent actuators"),
                            &Tags::Scalar<&St::distanceCheck>)},
    // The sequencer reads it as its reload enable.
    {Created::NotRack, Setting(".Setup.BendingCheckActive", QMetaType::Bool, false,
                            SETUP("bending check active, e.g. check the 2nd-order bending of adjacent actuators"),
                            &Tags::Scalar<&St::bendingCheck>)},
    {Created::NotRack, Setting(".Setup.AbsoluteMeasurement", QMetaType::Bool, false,
                            SETUP("absolute LVDT measurement of actuator positions"),
                            &Tags::Scalar<&St::absoluteMeasurement>)},
    {Created::NotRackLvdt, Setting(".Setup.CommonLvdtSlope", QMetaType::Double, 1.56,
                                SETUP("common LVDT slope for absolute position measurement"),
                                &Tags::Scalar<&St::commonLvdtSlope>)},
    {Created::NotRack, Setting(".Setup.PositionStepMax", QMetaType::Double, 3.0,
                            SETUP("maximum step distance while positioning [%]"), &Tags::Scalar<&St::positionStepMax>)},
    // The sequencer's reset request: the next cycle resets every box and writes false back.
    {Created::NotRack, Setting(".Setup.EStopEnable", QMetaType::Bool, false,
                            SETUP("enable E-stop (emergency-stop) mode, this is important for slice lip type "
                                  "actuators"),
                            &Tags::Scalar<&St::eStop>)},
    {Created::NotRack, Setting(".Setup.HighTempHysteresis", QMetaType::Double, 0.1,
                            SETUP("high temperature warning hysteresis, to avoid permanent toggling"),
                            &Tags::Scalar<&St::highTempHysteresis>)},

    {Created::Always, ZoneSetting(".Mode.ActuatorDisable", QMetaType::Bool, false, MODE("actuator disable mode"),
                         &Tags::PerZone<&Cm::disableFlags>)},
    {Created::Always, ZoneSetting(".Set.Position", QMetaType::Double, 0.0, SETUP("position setpoint [%]"),
                         &Tags::updateSetpoints)
                       .initialValues(&Tags::startSetpoints)
                       .limitedToPositions()
                       .notPrimed()
                       .created(&Tags::Settle<&Tags::updateSetpoints, &Tags::takeStoredSetpoints>)},
    {Created::NotRack, ZoneSetting(".Set.WritePosition", QMetaType::Double, 0.0, SETUP("write position for calibration [%]"),
                          &Tags::updateWritePositions)},
    {Created::Always, ZoneSetting(".Set.WriteParameter", QMetaType::QString, QString(),
                         SETUP("general write parameter for any auxiliary write commands"),
                         &Tags::PerZone<&Cm::writeParameters>)},
    // Every start reads the status again, whatever was written before.
    {Created::Always, Spec(".Set.Command", TagKind::Volatile, QMetaType::Int, int(ActuatorCommand::ReadActuatorStatus),
                        SETUP("command"))
                       .columns(1, Tags::Zones)
                       .handler(&Tags::PerZone<&Cm::commands>, TagSignal::WriteRequest, kOwn)
                       .primed()},
    // One speed array behind either tag: power cycles on the heater racks, Hz elsewhere.
    {Created::Heater, Spec(".Setup.NbrPowerCycles", TagKind::StoredResizable, QMetaType::Int, 250,
                           BOX("number of power cycles []"))
                          .initialFrom(&Tags::powerCycles)
                          .handler(&Tags::updateSpeedCycles, TagSignal::WriteRequest, kOwn)
},
    {Created::NotHeater, ZoneSetting(".Set.Speed", QMetaType::Int, 200, SETUP("speed setpoint [Hz]"), &Tags::updateSpeedCycles)
},
    // The controller-box settings of the rack systems; a value out of range is undone.
    {Created::RackFlex, Setting(".Setup.OperationMode", QMetaType::Int, 1,
                                BOX("operation mode, 1 = manual (default), 2 = flexible"), &Tags::updateOperationMode)},
    {Created::RackFlex, Setting(".Setup.CurrentSenseCycles", QMetaType::Int, 10, BOX("current sense cycles"),
                                &Tags::updateCurrentSenseCycles)},
    {Created::Heater, Setting(".Setup.SupplyFrequency", QMetaType::Int, 50, BOX("supply frequency"),
                              &Tags::updateSupplyFrequency)
                          .notPrimed()
                          .created(&Tags::prepareSupplyFrequency)},
    {Created::Heater, Setting(".Setup.HeatingUpTime", QMetaType::Int, 10, BOX("heating-up time of IR heaters [s]"),
                              &Tags::updateHeatingUpTime)},
    {Created::Heater, Setting(".Setup.TimeConstant", QMetaType::Int, 600,
                              BOX("(thermal) time constant of ModuleTherm [s]"), &Tags::updateTimeConstant)},
    {Created::Heater, ZoneSetting(".Set.TriggerDelay", QMetaType::Int, 0,
                                  BOX("trigger delay, 0 = 0 deg., 1 = 60 deg., 2 = 120 deg."),
                                  &Tags::PerZone<&Za::triggerDelay>)},

    {Created::NotPlainRack, ZoneSetting(".Set.InitSpeed", QMetaType::Int, 200, SETUP("calibration speed setpoint [Hz]"),
                               &Tags::updateCalibrationSpeed)},
    {Created::NotPlainRack, ZoneSetting(".Set.LaggingMax", QMetaType::Double, 0.1,
                               SETUP("maximum lagging during positioning [%]"), &Tags::PerZone<&Za::laggingMax>)},
    {Created::NotPlainRack, ZoneSetting(".Set.UseEncoder", QMetaType::Bool, true, SETUP("use encoder for position feedback"),
                               &Tags::PerZone<&Za::useEncoder>)},
    {Created::NotPlainRack, ZoneSetting(".Set.MotorCurrent", QMetaType::Double, 100.0, SETUP("motor current setpoint [%]"),
                               &Tags::updateMotorCurrent)},
    {Created::NotPlainRack, ZoneSetting(".Set.TemperatureLimit", QMetaType::Double, 55.0,
                               SETUP("maximum temperature limit [deg C]"), &Tags::updateTemperatureLimit)},
    {Created::NotPlainRack, ZoneSetting(".Set.SerialNumber", QMetaType::QString, QString(), SETUP("serial number"), nullptr)},
    {Created::PerZoneLvdt, ZoneSetting(".Set.LvdtModeEnable", QMetaType::Bool, true, SETUP("LVDT mode enable"),
                              &Tags::PerZone<&Za::lvdtMode>)},
    {Created::PerZoneLvdt, ZoneSetting(".Set.DifferenceMax", QMetaType::Double, 1.0,
                              SETUP("maximum difference LVDT/encoder [%]"), &Tags::PerZone<&Za::differenceMax>)},
    {Created::Rotation, ZoneSetting(".Set.RotationRange", QMetaType::Int, 0, SETUP("rotation range [deg]"),
                           &Tags::PerZone<&Za::rotationRange>)},
    // The calibration requests take effect through their own handlers.
    {Created::NotPlainRack, Request(".Calibration.SelectZones", 1, CALIBRATION("select/deselect individual zones"))},
    {Created::NotPlainRack, Request(".Calibration.SelectAll", 0, CALIBRATION("select/deselect all zones"))},
    {Created::NotPlainRack, Request(".Calibration.Start", 0, CALIBRATION("start calibration process"))},
    {Created::NotPlainRack, Request(".Calibration.Stop", 0, CALIBRATION("stop calibration process"))},
    {Created::NotPlainRack, Request(".Calibration.Copy", 0, CALIBRATION("copy setpoints to preset positions"))},
    {Created::NotPlainRack, Request(".Calibration.Preset", 0, CALIBRATION("calibration position preset"))},
};

#undef SETUP
#undef BOX
#undef MODE
#undef CALIBRATION

} // namespace

void VoithLVM6Tags::createSetup(VoithLVM6Instance &t)
{
    // The maximum delta of the rack systems is wider.
    if (t.actuatorSystem >= 10 && t.actuatorSystem <= 12)
        t.positionDeltaMax = 100.0;
    for (const SetupRow &row : kSetup) {
        if (Creates(row.when, t.actuatorSystem, t.m_settings.absoluteMeasurement))
            t.CreateTag(row.spec);
    }
}

QVariant VoithLVM6Tags::positionDeltaMax(const VoithLVM6Instance &t)
{
    return t.positionDeltaMax;
}

QVariant VoithLVM6Tags::powerCycles(const VoithLVM6Instance &t)
{
    return MaxPowerCycles(t.m_settings.supplyFrequency);
}

JorvVArray VoithLVM6Tags::startAddresses(const VoithLVM6Instance &t)
{
    JorvVArray values;
    for (int i = 0; i < t.nbrZones; ++i)
        values.append(i + 1);
    return values;
}

JorvVArray VoithLVM6Tags::startSetpoints(const VoithLVM6Instance &t)
{
    // Simulated zones start scattered around mid-range; stored setpoints replace them.
    JorvVArray values;
    // The draws move the instance's generator, which no tag value depends on.
    auto &random = const_cast<VoithLVM6Instance &>(t).m_random;
    for (int i = 0; i < t.nbrZones; ++i) {
        values.append(t.simulation ? SimulatedSetpoint(random.normal(), t.m_settings.positionMinimum,
                                                       t.m_settings.positionMaximum, t.positionSlope)
                                   : 0.0);
    }
    return values;
}

void VoithLVM6Tags::prepareAddressTable(VoithLVM6Instance &t, const TagUpdate &)
{
    ResetArray(t.addressTable, t.nbrZones, 0);
    ResetArray(t.zoneTable, t.nbrZones, 0);
}

void VoithLVM6Tags::resetStatuses(VoithLVM6Instance &t, const TagUpdate &)
{
    // Without simulation nothing has answered yet.
    ResetArray(t.statuses, t.nbrZones, int(t.simulation ? ActuatorStatus::Ok : ActuatorStatus::NoResponse));
}

void VoithLVM6Tags::takeStoredSetpoints(VoithLVM6Instance &t, const TagUpdate &u)
{
    // A stored set-point is where the zone was left: the first cycle writes it to the zone as
    // its position, so that a box that restarted and reads 0 gets it back. The 0 of a
    // database that holds none (a new one, or the zone count changed) is no set-point: such
    // a zone takes its first position read over instead.
    //
    // One stored under other limits is limited, as every set-point is before it is taken. A
    // zone without one keeps its 0 (LimitSetpoints leaves an invalid element alone): limited,
    // the 0 would be stored as a set-point.
    JorvVArray values;
    for (int i = 0; i < t.nbrZones && i < t.setpoints.size() && i < t.m_zones.setpointKnown.size(); ++i) {
        t.m_zones.setpointKnown[i] = t.setpoints[i] != 0.0;
        values.append(t.m_zones.setpointKnown[i] ? QVariant(t.setpoints[i]) : QVariant());
    }
    const QString limited = LimitSetpoints(values, 0, t.GetPositionLimits());
    if (!limited.isEmpty()) {
        for (int i = 0; i < values.size(); ++i) {
            if (t.m_zones.setpointKnown[i])
                t.setpoints[i] = values.at(i).toDouble();
        }
        t.Warn(QStringLiteral("'%1': stored %2").arg(u.tag->getName(), limited));
        Republish(u, t.setpoints);
    }
    t.m_zones.lastSetpoint = t.setpoints;
}

} // namespace voithlvm6
} // namespace jvl
