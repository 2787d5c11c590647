/*
 * Builds the list of fake tags that a serial actuator form binds to, cut to fit the actuator
 * system number. tags() starts from a common list and appends further groups according to a few
 * flags derived from that number, while one() and row() give a tag its values and shape. with()
 * lets a test swap single tags before it hands the list to a publisher.
 */
#include "serialactuatortags.h"

namespace guitest {
namespace serial {

namespace {

JorvVArray filled(int n, const QVariant &value)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(value);
    return values;
}

// Both ends count, so between(system, 10, 14) is true for 10 and for 14.
bool between(int system, int low, int high)
{
    return system >= low && system <= high;
}

} // namespace

FakeTag one(const char *suffix, const QVariant &value)
{
    return FakeTag{QString::fromLatin1(suffix), JorvVArray{value}, 1, 1};
}

FakeTag row(const char *suffix, const JorvVArray &values)
{
    // The column count is taken from the values, so it cannot disagree with them.
    return FakeTag{QString::fromLatin1(suffix), values, int(values.size()), 1};
}

QList<FakeTag> tags(int system, int zones)
{
    // The flags overlap: 11 and 12 are rack systems as well as heater racks, so the conditions
    // below combine them. System 3 sets none and gets each optional group but those for heater
    // racks and LVM-6.
    const bool rack = between(system, 10, 14);
    const bool wyland = system == 15 || system == 16;
    const bool heaterRack = system == 11 || system == 12;
    const bool lvm6 = system == 6;
    auto perZone = [zones](const char *suffix, const QVariant &value) { return row(suffix, filled(zones, value)); };

    // Addresses count from 1: three zones give 1, 2, 3.
    JorvVArray addresses;
    for (int zone = 1; zone <= zones; ++zone)
        addresses.append(zone);

    // A tag's type follows its first value, so 0.0, 0 and false are not interchangeable here. The
    // position offset is -100 for systems 15 and 16, 0 for 10 to 12 and 20 for the others, 13 and
    // 14 included.
    QList<FakeTag> list{
        one(".Setup.ActuatorSystem", system),
        one(".Setup.NbrZones", zones),
        row(".Setup.AddressTable", addresses),
        one(".Setup.FirmwareFileName", QStringLiteral("firmware.bin")),
        one(".Setup.HighTempHysteresis", 0.1),
        one(".Setup.PositionDeadBand", 0.1),
        one(".Setup.PositionDeltaMax", system == 10 ? 100.0 : 10.0),
        one(".Setup.PositionMinimum", 0.0),
        one(".Setup.PositionMaximum", 100.0),
        one(".Setup.PositionNbrRetries", 5),
        one(".Setup.PositionOffset", wyland ? -100.0 : between(system, 10, 12) ? 0.0 : 20.0),
        one(".Setup.PositionSlope", wyland ? -40.0 : 100.0),
        one(".Setup.PositionStepMax", 10.0),
        one(".Link.HeartBeat", 0),
        one(".Link.PollCycle", 5000),
        one(".Link.Timeout", 10000),
        one(".VerboseLevel", 1),
        one(".Setup.AbsoluteMeasurement", false),
        one(".Setup.ActuatorAutoEnable", true),
        one(".Setup.BendingCheckActive", false),
        one(".Setup.DistanceCheckActive", false),
        one(".Setup.DisableWritePosition", false),
        one(".Setup.DisableResetControls", false),
        one(".Setup.EStopEnable", false),
        one(".Setup.SimulationMode", true),
        one(".Setup.LrcBlockCheck", false),
        one(".Calibration.SelectAll", false),
        one(".Calibration.Start", false),
        one(".Calibration.Stop", false),
        one(".Calibration.Copy", false),
        one(".Calibration.Preset", false),
        one(".Act.ResetStatus", false),
        perZone(".Calibration.SelectZones", false),
        perZone(".Mode.ActuatorDisable", false),
        perZone(".Set.Command", wyland ? 0 : 10),
        perZone(".Set.Position", 0.0),
        perZone(".Set.WritePosition", 0.0),
        one(".Act.NbrZones", 0),
        perZone(".Act.Position", 0.0),
        perZone(".Act.RawPosition", 0.0),
        perZone(".Act.Status", 9),
        perZone(".Act.Temperature", 0.0),
    };
    // LVM-6 has one link entry per controller box where the other systems have a single one under
    // the same suffix, so just one branch may add these tags.
    if (lvm6) {
        list << row(".Link.Settings", filled(Lvm6Boxes, QStringLiteral("127.0.0.1:502")))
             << row(".Link.Connected", filled(Lvm6Boxes, false))
             << row(".Link.MACAddr", filled(Lvm6Boxes, QStringLiteral("00-00-00-00-00-00")))
             << row(".Switch.IPAddr", filled(Lvm6Switches, QStringLiteral("127.0.0.1")))
             << row(".Switch.MACAddr", filled(Lvm6Switches, QStringLiteral("00-00-00-00-00-00")))
             << one(".Setup.SnmpPortDetection", false);
    } else {
        list << one(".Link.Settings", QStringLiteral("127.0.0.1:7")) << one(".Link.Connected", false);
    }
    if (!rack && !wyland) {
        list << perZone(".Set.InitSpeed", 200) << perZone(".Set.LaggingMax", 0.1)
             << perZone(".Set.MotorCurrent", 100.0) << perZone(".Set.SerialNumber", 0)
             << perZone(".Set.TemperatureLimit", 55.0) << perZone(".Set.UseEncoder", true)
             << perZone(".Act.ADConverterOffset", 0.0) << perZone(".Act.ADConverterSlope", 0.0)
             << perZone(".Act.ActuatorNumber", 0) << perZone(".Act.CurrentPhase1", 0.0)
             << perZone(".Act.CurrentPhase2", 0.0) << perZone(".Act.EncoderUsed", true)
             << perZone(".Act.LaggingMax", 0.0) << perZone(".Act.PositionOffsLow", 0.0)
             << perZone(".Act.PositionOffsHigh", 0.0) << perZone(".Act.PositionOffsBlock", 0.0)
             << perZone(".Act.ProductionCode", QStringLiteral("????????"))
             << perZone(".Act.TemperatureLimit", 0.0) << perZone(".Act.VersionRAM", QStringLiteral("?.??"));
    }
    // System 11 takes the first branch, 10 the second, and 15 neither.
    if (heaterRack)
        list << one(".Setup.NbrPowerCycles", 1) << perZone(".Act.NbrPowerCycles", 0);
    else if (!wyland)
        list << perZone(".Set.Speed", 200) << perZone(".Act.Speed", 0);
    if (!heaterRack && !wyland)
        list << perZone(".Act.InitStatus", 0);
    if (!rack)
        list << perZone(".Act.NbrRetries", 0);
    if (!wyland) {
        list << perZone(".Act.SerialNumber", 0) << perZone(".Act.StatusBits", 0)
             << perZone(".Act.VersionROM", QStringLiteral("?.??")) << perZone(".Act.Voltage", 0.0);
    }
    return list;
}

QList<FakeTag> with(QList<FakeTag> tags, const QList<FakeTag> &replacements)
{
    // The whole tag is replaced, shape and description too, and keeps its place in the list. A
    // replacement whose suffix is not in the list is dropped, and of two with the same suffix the
    // later wins.
    for (FakeTag &tag : tags) {
        for (const FakeTag &replacement : replacements) {
            if (replacement.suffix == tag.suffix)
                tag = replacement;
        }
    }
    return tags;
}

} // namespace serial
} // namespace guitest
