// The actual-data tags: what the actuators report, kept in the per-zone arrays the
// protocols fill and pushed into the tags once per poll sequence, and the zone modes acted
// upon at the same step.
#include "jserialdatatags.h"

#include <jorvvocabulary/actuatorvocabulary.h>
#include <jorvlib/bridgepublication.h>

#include <QtCore/QReadWriteLock>

namespace jvl {

namespace {

using DataTags = JSerialDataTags;
using Spec = JSerialDataTags::Spec;
using Row = JSerialDataTags::Row;
using I = JSerialInstance;
using Common = JSerialCommon;

// Shared by every row of the table below, so a change here changes the kind of all these tags at
// once.
constexpr TagKind kActual = TagKind::Volatile;
// Upper end of the column range for values kept per zone. A row without columns(), such as
// ".Act.NbrZones", describes one value for the whole system.
constexpr auto kActualZones = JSerialTags::Zones;
// The same for values kept per rack master, whose number differs from the number of zones.
constexpr auto kRacks = JSerialTags::Racks;

// Joined at compile time with the string literal that follows, so it works only directly in front
// of one: with "temperature [deg C]" it gives "Jorv Serial actuator actual data: temperature [deg
// C]".
#define JS_ACTUAL "Jorv Serial actuator actual data: "
// The same for rows that exist for rack systems. Each row below pairs a condition on the system
// with its tag, and nullptr stands for no condition.
#define JS_RACK_ACTUAL "Jorv Serial Rack actuator actual data: "


// ".Act.Status" is created with the link state (JSerialTags::linkState).
const Row kActualRows[] = {
    {nullptr, Spec(".Act.NbrZones", kActual, QMetaType::Int, 0, JS_ACTUAL "auto-determined number of actuator zones")},
    {nullptr, Spec(".Act.Position", kActual, QMetaType::Double, 0.0, JS_ACTUAL "position feedback [%]")
                  .columns(1, kActualZones)
                  .initialValues(&DataTags::Current<&Common::positions>)},
    {&DataTags::NotRack, Spec(".Act.NbrRetries", kActual, QMetaType::Int, 0, JS_ACTUAL "actuator number of positioning retries")
                   .columns(1, kActualZones)},
    {nullptr, Spec(".Act.Temperature", kActual, QMetaType::Double, 0.0, JS_ACTUAL "temperature [deg C]")
                  .columns(1, kActualZones)},
    {nullptr, Spec(".Act.RawPosition", kActual, QMetaType::Double, 0.0, JS_ACTUAL "raw feedback position [%]")
                  .columns(1, kActualZones)},
    {&DataTags::InitSystem, Spec(".Act.InitStatus", kActual, QMetaType::Int, 0, JS_ACTUAL "initialization status")
                      .columns(1, kActualZones)},
    {&DataTags::Block, Spec(".Act.StatusBits", kActual, QMetaType::Int, 0,
                  JS_ACTUAL "status bits. Please see the appropriate documentation")
                 .columns(1, kActualZones)},
    // One array for both: power cycles for the ModuleTherm IR racks, else the speed.
    {&DataTags::ThermIr, Spec(".Act.NbrPowerCycles", kActual, QMetaType::Int, 0, JS_RACK_ACTUAL "number of power cycles []")
                   .columns(1, kActualZones)},
    {&DataTags::InitSystem, Spec(".Act.Speed", kActual, QMetaType::Int, 0, JS_ACTUAL "positioning speed [Hz]")
                      .columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.LaggingMax", kActual, QMetaType::Double, 0.0, JS_ACTUAL "lagging limit during positioning [%]")
                  .columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.EncoderUsed", kActual, QMetaType::Bool, true, JS_ACTUAL "encoder used for position feedbacks")
                  .columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.CurrentPhase1", kActual, QMetaType::Double, 0.0, JS_ACTUAL "motor current phase #1 [A]")
                  .columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.CurrentPhase2", kActual, QMetaType::Double, 0.0, JS_ACTUAL "motor current phase #2 [A]")
                  .columns(1, kActualZones)},
    {&DataTags::Block, Spec(".Act.Voltage", kActual, QMetaType::Double, 0.0, JS_ACTUAL "supply voltage [V]").columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.TemperatureLimit", kActual, QMetaType::Double, 0.0, JS_ACTUAL "temperature limit [deg C]")
                  .columns(1, kActualZones)},
    {&DataTags::Block, Spec(".Act.VersionROM", kActual, QMetaType::QString, QStringLiteral("?.??"),
                  JS_ACTUAL "firmware version in ROM")
                 .columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.VersionRAM", kActual, QMetaType::QString, QStringLiteral("?.??"),
                   JS_ACTUAL "firmware version in RAM")
                  .columns(1, kActualZones)},
    {&DataTags::Block, Spec(".Act.SerialNumber", kActual, QMetaType::Int, 0, JS_ACTUAL "serial number").columns(1, kActualZones)},
    {&DataTags::RackMaster, Spec(".Act.OperationMode", kActual, QMetaType::Int, 0,
                       JS_RACK_ACTUAL "operation mode, 1 = manual (default), 2 = flexible")},
    {&DataTags::RackMaster, Spec(".Act.CurrentSenseCycles", kActual, QMetaType::Int, 0, JS_RACK_ACTUAL "current sense cycles")},
    {&DataTags::ThermIr, Spec(".Act.HeatingUpTime", kActual, QMetaType::Int, 0, JS_RACK_ACTUAL "heating-up time of IR heaters [s]")},
    {&DataTags::ThermIr, Spec(".Act.TriggerDelay", kActual, QMetaType::Int, 0,
                    JS_RACK_ACTUAL "trigger delay, 0 = 0 deg., 1 = 60 deg., 2 = 120 deg.")
                   .columns(1, kActualZones)},
    {&DataTags::ThermIr, Spec(".Act.WaveRatio", kActual, QMetaType::Double, 0.0, JS_RACK_ACTUAL "wave ratio").columns(1, kActualZones)},
    {&DataTags::ThermIr, Spec(".Act.SupplyFrequency", kActual, QMetaType::Int, 0, JS_RACK_ACTUAL "supply frequency")
                   .columns(1, kActualZones)},
    {&DataTags::Rack, Spec(".Act.BreakerTripped", kActual, QMetaType::Int, 1, JS_RACK_ACTUAL "breaker tripped")},
    {&DataTags::Rack, Spec(".Act.SystemRetracted", kActual, QMetaType::Int, 1, JS_RACK_ACTUAL "system retracted")},
    {&DataTags::Rack, Spec(".Act.MasterStatus", kActual, QMetaType::Int, 0, JS_RACK_ACTUAL "master status").columns(1, kRacks)},
    {&DataTags::Rack, Spec(".Act.MasterVersion", kActual, QMetaType::QString, QStringLiteral("?.??"),
                 JS_RACK_ACTUAL "master version")
                .columns(1, kRacks)},
    {&DataTags::Rack, Spec(".Act.MasterSerialNbr", kActual, QMetaType::Int, 0, JS_RACK_ACTUAL "master serial number")
                .columns(1, kRacks)},
    {&DataTags::Rack, Spec(".Act.MasterRackType", kActual, QMetaType::QString, QStringLiteral("??"),
                 JS_RACK_ACTUAL "master rack type")
                .columns(1, kRacks)},
    {&DataTags::Single, Spec(".Act.ActuatorNumber", kActual, QMetaType::Int, 0, JS_ACTUAL "actuator number").columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.ProductionCode", kActual, QMetaType::QString, QStringLiteral("????????"),
                   JS_ACTUAL "production time code")
                  .columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.PositionOffsLow", kActual, QMetaType::Double, 0.0, JS_ACTUAL "position offset low end [%]")
                  .columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.PositionOffsHigh", kActual, QMetaType::Double, 0.0, JS_ACTUAL "position offset high end [%]")
                  .columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.PositionOffsBlock", kActual, QMetaType::Double, 0.0,
                   JS_ACTUAL "position offset at mechanical block [%]")
                  .columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.ADConverterSlope", kActual, QMetaType::Double, 0.0, JS_ACTUAL "A/D converter slope")
                  .columns(1, kActualZones)},
    {&DataTags::Single, Spec(".Act.ADConverterOffset", kActual, QMetaType::Double, 0.0, JS_ACTUAL "A/D converter offset")
                  .columns(1, kActualZones)},
    {&DataTags::SingleAbsolute, Spec(".Act.LvdtPosition", kActual, QMetaType::Double, 0.0, JS_ACTUAL "LVDT feedback position [%]")
                          .columns(1, kActualZones)},
    {&DataTags::SingleAbsolute, Spec(".Act.LvdtRawPosition", kActual, QMetaType::Double, 0.0,
                           JS_ACTUAL "LVDT raw feedback position []")
                          .columns(1, kActualZones)},
    {&DataTags::SingleAbsolute, Spec(".Act.LvdtSlope", kActual, QMetaType::Double, 0.0, JS_ACTUAL "LVDT slope")
                          .columns(1, kActualZones)},
    {&DataTags::SingleAbsolute, Spec(".Act.LvdtOffset", kActual, QMetaType::Double, 0.0, JS_ACTUAL "LVDT offset")
                          .columns(1, kActualZones)},
    {&DataTags::SingleAbsolute, Spec(".Act.LvdtSetup", kActual, QMetaType::Double, 0.0, JS_ACTUAL "LVDT setup")
                          .columns(1, kActualZones)},
    {&DataTags::RotationSystem, Spec(".Act.RotationRange", kActual, QMetaType::Int, 0, JS_ACTUAL "rotation range [deg]")
                          .columns(1, kActualZones)},
};

} // namespace

// Fills the positions of a simulated system first and creates the tags afterwards. The order
// matters, because the ".Act.Position" row takes its initial values from the positions array.
void JSerialDataTags::createActual(JSerialInstance &t)
{
    // A simulated actuator starts where its set-point is.
    if (t.simulation) {
        // Set-points are read under their lock, which ends with this block and is not held while
        // the tags are created.
        QReadLocker lock(&t.setpointLock);
        // Bounded by both counts: with 48 zones and 40 set-points, the first 40 positions are
        // copied and the other 8 keep what they had.
        for (int zone = 0; zone < t.nbrZones && zone < t.positionSetpoints.size(); ++zone)
            t.positions[zone] = t.positionSetpoints[zone];
    }
    // Outside simulation the positions go in just as they stand.
    create(t, kActualRows);
}

// Works in two steps: it first settles which measurement counts as each zone's position, then
// pushes all arrays and single values to their tags. The calls are not sorted by system type as
// the table rows are, so a new tag needs both a row with the right condition and a call here.
void JSerialInstance::UpdateActualData()
{
    // Single values go through PublishValue and arrays through PublishChanged; the split follows
    // whether the tag's row has columns.
    PublishValue(".Act.NbrZones", actNbrZones);

    // This runs before anything is published, so that ".Act.Position" carries the position chosen
    // in this pass and not the one before.
    for (int zone = 0; zone < nbrZones; ++zone) {
        // The choice is made per zone and in this order. A zone in LVDT mode takes the LVDT
        // position, even on system 11. Otherwise system 11 with a time constant of 60 or more
        // keeps its present value, while at 59 the raw position is copied as on other systems. A
        // zone beyond the end of setLvdtModeEnable counts as not being in LVDT mode.
        if (setupAbsoluteMeasurement && zone < setLvdtModeEnable.size() && setLvdtModeEnable[zone])
            positions[zone] = actLvdtPosition[zone];
        else if (actuatorSystem == 11 && setupTimeConstant >= 60)
            continue;  // the thermal model's position stands
        else
            positions[zone] = rawPositions[zone];
    }

    // Except where the thermal model's value stands, the loop has just overwritten this array, so
    // a position written elsewhere does not last beyond this step.
    PublishChanged(".Act.Position", positions);
    // The one actual-data tag published here without a row in the table above.
    PublishChanged(".Act.Status", statuses);
    PublishChanged(".Act.StatusBits", actStatusBits);
    // actSpeed has two meanings and two rows, so the tag name must follow the system type: a
    // ModuleTherm IR rack's count of power cycles would otherwise appear as a speed in Hz.
    PublishChanged(IsThermIrRack() ? ".Act.NbrPowerCycles" : ".Act.Speed", actSpeed);
    PublishChanged(".Act.LaggingMax", actLaggingMax);
    PublishChanged(".Act.EncoderUsed", actEncoderUsed);
    PublishChanged(".Act.CurrentPhase1", actCurrentPhase1);
    PublishChanged(".Act.CurrentPhase2", actCurrentPhase2);
    PublishChanged(".Act.Voltage", actVoltage);
    PublishChanged(".Act.Temperature", temperatures);
    PublishChanged(".Act.TemperatureLimit", actTemperatureLimit);
    PublishChanged(".Act.VersionROM", actVersionROM);
    PublishChanged(".Act.VersionRAM", actVersionRAM);
    PublishChanged(".Act.SerialNumber", actSerialNumber);
    PublishChanged(".Act.ActuatorNumber", actActuatorNumber);
    PublishChanged(".Act.ProductionCode", actProductionCode);
    PublishChanged(".Act.PositionOffsLow", actPositionOffsLow);
    PublishChanged(".Act.PositionOffsHigh", actPositionOffsHigh);
    PublishChanged(".Act.PositionOffsBlock", actPositionOffsBlock);
    PublishChanged(".Act.ADConverterSlope", actADConverterSlope);
    PublishChanged(".Act.ADConverterOffset", actADConverterOffset);
    // Published unchanged beside ".Act.Position", so the two differ where the LVDT or the thermal
    // model supplies the position.
    PublishChanged(".Act.RawPosition", rawPositions);
    // Goes out for all zones, whether or not they use LVDT mode, so the LVDT reading can be
    // compared with the raw position before a zone is switched over.
    PublishChanged(".Act.LvdtPosition", actLvdtPosition);
    PublishChanged(".Act.LvdtRawPosition", actLvdtRawPosition);
    PublishChanged(".Act.LvdtSlope", actLvdtSlope);
    PublishChanged(".Act.LvdtOffset", actLvdtOffset);
    PublishChanged(".Act.LvdtSetup", actLvdtSetup);
    PublishChanged(".Act.RotationRange", actRotationRange);
    PublishValue(".Act.OperationMode", actOperationMode);
    PublishValue(".Act.CurrentSenseCycles", actCurrentSenseCycles);
    // One value for the system, unlike the three per-zone arrays after it.
    PublishValue(".Act.HeatingUpTime", actHeatingUpTime);
    PublishChanged(".Act.TriggerDelay", actTriggerDelay);
    PublishChanged(".Act.WaveRatio", actWaveRatio);
    PublishChanged(".Act.SupplyFrequency", actSupplyFrequency);
    // The rows of this tag and the next start at 1, so before the first publication a rack shows
    // as tripped and retracted.
    PublishValue(".Act.BreakerTripped", actBreakerTripped);
    PublishValue(".Act.SystemRetracted", actSystemRetracted);
    // From here on the arrays have one entry per rack, not per zone, and must not be indexed by a
    // zone number.
    PublishChanged(".Act.MasterStatus", actMasterStatus);
    PublishChanged(".Act.MasterVersion", actMasterVersion);
    // The rack master's own number; ".Act.SerialNumber" holds those kept per zone.
    PublishChanged(".Act.MasterSerialNbr", actMasterSerialNbr);
    PublishChanged(".Act.MasterRackType", actMasterRackType);
}

// Acts on changes only, by comparing the wanted mode of each zone with the mode last applied.
// Disabling a zone is logged and recorded but queues no command here, while enabling one also
// queues two. The tags are published afterwards in either case.
void JSerialInstance::ApplyActuatorModes()
{
    for (int zone = 0; zone < nbrZones; ++zone) {
        // Read once, so that the value compared, logged and recorded is the same one.
        const bool disable = actuatorDisable[zone];
        // Without this test a zone in service would have its status reset and read again at every
        // pass.
        if (disable == appliedActuatorDisable[zone])
            continue;
        // Zones count from 0 in the arrays and from 1 in the log and in the commands: index 0 is
        // actuator #1.
        Log(2, QStringLiteral("received mode update for actuator #%1: %2")
                   .arg(zone + 1)
                   .arg(QLatin1String(disable ? "disable" : "enable")));
        // A zone back in service starts from a clean status.
        if (!disable) {
            // The reset is queued ahead of the read, so that the status asked for is the one after
            // the reset and not the old one.
            QueueActuatorCommand(int(ActuatorCommand::ResetActuatorStatus), zone + 1);
            QueueActuatorCommand(int(ActuatorCommand::ReadActuatorStatus), zone + 1);
        }
        // Recorded for both directions. If a disable were not recorded, the later enable would
        // look like no change and its reset would be left out.
        appliedActuatorDisable[zone] = disable;
    }
    // Published after the loop, when every change has been acted upon.
    PublishChanged(".Mode.ActuatorDisable", actuatorDisable);
    {
        // The inner braces limit the lock to this one publication; only the set-points need it
        // here, so writers are not held up by the rest of the method.
        QReadLocker lock(&setpointLock);
        PublishChanged(".Set.Position", positionSetpoints);
    }
    // Published after the lock has been released, since the commands array is not read under the
    // set-point lock here.
    PublishChanged(".Set.Command", commands);
}

} // namespace jvl
