// The actual-data tags: per-zone position feedback, the ten status flags and the status
// word they make, drift and open-limit counters, and the slave boards' temperature and
// voltages. The poll cycle fills them from the read blocks.
#include "jmodbusinstance.h"

#include <jorvlib/bridgepublication.h>

namespace jvl {

// Functions that the kActual table refers to, plus the creation step. Nested in the instance and
// declared its friend, so they reach the private working copy m_c directly.
struct JModBusInstance::ActualTags
{
    using I = JModBusInstance;

    // Written by other plug-ins only; nothing here reads it back.
    static void updateActStatus(I &t, const TagUpdate &u)
    {
        // publishActualData leaves .Act.Status out, so the poll cycle does not overwrite what
        // another plug-in wrote here.
        TakeElements(u, t.m_c.status);
    }
    static JorvVArray initialPositions(const I &t)
    {
        // Stays empty outside simulation. A simulated line is never opened, so no read block would
        // supply a position; the feedback then starts at the setpoints.
        JorvVArray values;
        if (t.m_c.simulationMode) {
            for (double v : t.m_c.setpoints)
                values << QVariant(v);
        }
        return values;
    }

    static void create(I &t);
};

namespace {

using I = JModBusInstance;
using Spec = TagSpecFor<I>;
using ActualTagSet = JModBusInstance::ActualTags;

// Shared shape of the rows below: volatile, one column, one element per zone. I::Zones is a unit
// and not a count, so the table can be constant while the zone number differs between instances.
Spec Actual(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::Volatile, type, std::move(initial), description).columns(1, I::Zones);
}

// The suffixes have to match the names in publishActualData, and the initial values repeat those
// of SetNbrZones (300, 35.0, 24.0, 23.5); change them together. The masks in the descriptions
// follow from unpackReadBlock, which shifts 1 by the flag's distance from Availability:
// CloseStopFault is two places on, so 1 << 2 = 0x0004.
const Spec kActual[] = {
    Actual(".Act.Position", QMetaType::Double, 0.0, "JModBus actuator actual data: position feedback [%]")
        .initialValues(&ActualTagSet::initialPositions),
    Actual(".Act.Status", QMetaType::Int, 0, "JModBus actuator actual data: actuator status")
        .handler(&ActualTagSet::updateActStatus),
    Actual(".Act.StatusBits", QMetaType::Int, 0,
           "JModBus actuator actual data: status bits. Please see the appropriate documentation"),
    Actual(".Act.Availability", QMetaType::Int, 0,
           "JModBus actuator actual data: availability, per zone, bit mask in actual status bits: 0x0001"),
    Actual(".Act.DoesNotCalibrate", QMetaType::Int, 0,
           "JModBus actuator actual data: does not calibrate, per zone, bit mask in actual status bits: 0x0002"),
    Actual(".Act.CloseStopFault", QMetaType::Int, 0,
           "JModBus actuator actual data: close stop fault, per zone, bit mask in actual status bits: 0x0004"),
    Actual(".Act.ExtraPulsesFault", QMetaType::Int, 0,
           "JModBus actuator actual data: extra pulses fault, per zone, bit mask in actual status bits: 0x0008"),
    Actual(".Act.OpenStopFault", QMetaType::Int, 0,
           "JModBus actuator actual data: open stop fault, per zone, bit mask in actual status bits: 0x0010"),
    Actual(".Act.GeneralFault", QMetaType::Int, 0,
           "JModBus actuator actual data: general fault, per zone, bit mask in actual status bits: 0x0020"),
    Actual(".Act.CalibrationOn", QMetaType::Int, 0,
           "JModBus actuator actual data: calibration on, per zone, bit mask in actual status bits: 0x0040"),
    Actual(".Act.EceCommStatus", QMetaType::Int, 0,
           "JModBus actuator actual data: ECE communication status, per zone, bit mask in actual status bits: 0x0080"),
    Actual(".Act.DriftAlarm", QMetaType::Int, 0,
           "JModBus actuator actual data: drift alarm, per zone, bit mask in actual status bits: 0x0100"),
    Actual(".Act.NotCalibrated", QMetaType::Int, 0,
           "JModBus actuator actual data: not calibrated, per zone, bit mask in actual status bits: 0x0200"),
    Actual(".Act.Drifting", QMetaType::Int, 0, "JModBus actuator actual data: drifting, per zone"),
    Actual(".Act.DriftingMin", QMetaType::Int, 0, "JModBus actuator actual data: drifting minimum, per zone"),
    Actual(".Act.DriftingMax", QMetaType::Int, 0, "JModBus actuator actual data: drifting maximum, per zone"),
    Actual(".Act.OpenLimit", QMetaType::Int, 300, "JModBus actuator actual data: open limit, per zone"),
    Actual(".Act.OpenLimitMin", QMetaType::Int, 300, "JModBus actuator actual data: open limit minimum, per zone"),
    Actual(".Act.OpenLimitMax", QMetaType::Int, 300, "JModBus actuator actual data: open limit maximum, per zone"),
    Actual(".Act.DriftInAutoReset", QMetaType::Int, 0, "JModBus actuator actual data: drift in autoreset, per zone"),
    Actual(".Act.Temperature", QMetaType::Double, 35.0,
           "JModBus actuator actual data: slave board temperature, per zone"),
    Actual(".Act.Voltage", QMetaType::Double, 24.0, "JModBus actuator actual data: slave board voltage, per zone"),
    Actual(".Act.VoltageMin", QMetaType::Double, 23.5,
           "JModBus actuator actual data: slave board voltage minimum, per zone"),
};

} // namespace

// Needs m_c sized and the setpoints already loaded, since both the copy below and initialPositions
// read them.
void JModBusInstance::ActualTags::create(I &t)
{
    // Gives the working copy the same start as the tag: initialPositions fills only the tag's
    // values, not m_c.positions.
    if (t.m_c.simulationMode) {
        for (int z = 0; z < t.m_c.nbrZones; ++z)
            t.m_c.positions[z] = t.m_c.setpoints[z];
    }
    t.CreateTags(TagTable(kActual));
}

// Runs at the end of a poll cycle whose line is still up, after all slaves have been read.
// Publishing earlier could show a status word of mixed age, because its bits arrive in two read
// blocks: 0x0001 to 0x0040 in the first, 0x0080 to 0x0200 in the second.
void JModBusInstance::publishActualData()
{
    PublishChanged(".Act.Position", m_c.positions);
    PublishChanged(".Act.StatusBits", m_c.statusBits);
    // The ten flags keep the raw register word, while the status word records only whether it was
    // nonzero: a raw 5 shows as 5 here and as one set bit there.
    PublishChanged(".Act.Availability", m_c.availability);
    PublishChanged(".Act.DoesNotCalibrate", m_c.doesNotCalibrate);
    PublishChanged(".Act.CloseStopFault", m_c.closeStopFault);
    PublishChanged(".Act.ExtraPulsesFault", m_c.extraPulsesFault);
    PublishChanged(".Act.OpenStopFault", m_c.openStopFault);
    PublishChanged(".Act.GeneralFault", m_c.generalFault);
    PublishChanged(".Act.CalibrationOn", m_c.calibrationOn);
    PublishChanged(".Act.EceCommStatus", m_c.eceCommStatus);
    PublishChanged(".Act.DriftAlarm", m_c.driftAlarm);
    PublishChanged(".Act.NotCalibrated", m_c.notCalibrated);
    // From here on no quantity has a status bit. Drifting is taken as an unsigned word and the
    // counts after it as signed ones, so a register of 0xFFFF shows as 65535 in Drifting but as -1
    // in DriftingMin.
    PublishChanged(".Act.Drifting", m_c.drifting);
    PublishChanged(".Act.DriftingMin", m_c.driftingMin);
    PublishChanged(".Act.DriftingMax", m_c.driftingMax);
    PublishChanged(".Act.OpenLimit", m_c.openLimit);
    PublishChanged(".Act.OpenLimitMin", m_c.openLimitMin);
    PublishChanged(".Act.OpenLimitMax", m_c.openLimitMax);
    PublishChanged(".Act.DriftInAutoReset", m_c.driftInAutoReset);
    // Already converted from hundredths when unpacked: a register of 2350 is published as 23.5.
    PublishChanged(".Act.Temperature", m_c.temperature);
    PublishChanged(".Act.Voltage", m_c.voltage);
    PublishChanged(".Act.VoltageMin", m_c.voltageMin);
}

} // namespace jvl
