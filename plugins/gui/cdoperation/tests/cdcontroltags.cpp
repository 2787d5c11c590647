/*
 * Builds the table of fake tags that stands for a CD control instance. Small helpers pair a suffix
 * with its initial values and its shape, keeping the number of values equal to columns times rows.
 * The list is built anew on each call, and the plain list of suffixes is derived from it, so a tag
 * is added in one place only.
 */
#include "cdcontroltags.h"

#include <QtCore/QDateTime>

namespace cdoptest {

// A count of zero or less gives an empty array.
JorvVArray filled(int n, const QVariant &value)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(value);
    return values;
}

namespace {

// The pattern needs a %1, which takes the index counted from zero: 20 entries of "Stored Setpoints
// #%1" run from "Stored Setpoints #0" to "Stored Setpoints #19".
JorvVArray numbered(int n, const QString &pattern)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(QVariant(pattern.arg(i)));
    return values;
}

// The C++ type of the argument becomes the type of the tag's value: 4 makes an integer, 50.0 a
// double. Writing 50 for 50.0 would silently change the type.
guitest::FakeTag one(const char *suffix, const QVariant &value)
{
    return guitest::FakeTag{QString::fromLatin1(suffix), JorvVArray{value}, 1, 1};
}

// The n values are laid out as n columns in a single row.
guitest::FakeTag array(const char *suffix, int n, const QVariant &value)
{
    return guitest::FakeTag{QString::fromLatin1(suffix), filled(n, value), n, 1};
}

// Columns come before rows: 20 columns by 100 rows make 2000 values, and Zones by StoredProfiles
// makes 10 * 20 = 200.
guitest::FakeTag matrix(const char *suffix, int columns, int rows, const QVariant &value)
{
    return guitest::FakeTag{QString::fromLatin1(suffix), filled(columns * rows, value), columns, rows};
}

} // namespace

// Tags that belong together must keep matching sizes. The stored setpoints have StoredProfiles
// rows and as many texts; the mapped target profiles have 20 rows and 20 texts, both given as
// literal numbers, so a change to one needs the same change to the other.
QList<guitest::FakeTag> cdControlTags()
{
    // The shared start values fix the type as well as the content: d0 is a double, i0 an integer
    // and off a bool. They are not interchangeable, although all three mean zero.
    const QVariant d0(0.0);
    const QVariant i0(0);
    const QVariant off(false);
    // A null string still gives the variant the string type, which a default-constructed QVariant
    // would lack. The braces matter: with parentheses the line would declare a function.
    const QVariant noText{QString()};
    // An invalid date and time that still carries its type, for scans and reels without a time;
    // braced for the same reason as noText.
    const QVariant noTime{QDateTime()};
    // Not everything starts at zero or off: the sheet break starts as true, and values such as the
    // reel speed get a plausible number.
    return {
        // general
        one(".CustomerName", QStringLiteral("Jorv Customer")),
        one(".Grade.CurrentCode", QStringLiteral("grade_#000")),
        // CD control
        one(".CdControl.ActuatorType", 4),
        one(".CdControl.Counter", 4),
        one(".CdControl.Position.Average", 50.0),
        one(".CdControl.TargetProfile.Mode", i0),
        array(".CdControl.TargetProfile.Array", Databoxes, d0),
        array(".CdControl.TargetProfile.Stats", StatisticsEntries, d0),
        array(".CdControl.ErrorProfile.Array", Databoxes, d0),
        array(".CdControl.ErrorProfile.Stats", StatisticsEntries, d0),
        one(".CdControl.Statistics.Scan.Time", noTime),
        array(".CdControl.Statistics.Reel.Time", 100, noTime),
        one(".CdControl.Statistics.History.Clear", off),
        array(".CdControl.ModelDelta.Array", Databoxes, d0),
        array(".CdControl.SensorDelta.Array", Databoxes, d0),
        // actuator
        one(".Actuator.GlobalMode", i0),
        array(".Actuator.ZoneMode", Zones, i0),
        array(".Actuator.ZoneModeAct", Zones, i0),
        array(".Actuator.ZoneStatus", Zones, i0),
        array(".Actuator.Zone.InLocal", Zones, off),
        array(".Actuator.Setpoint.Array", Zones, d0),
        array(".Actuator.Setpoint.Stats", StatisticsEntries, d0),
        array(".Actuator.Feedback.Array", Zones, d0),
        array(".Actuator.Feedback.History", Zones, d0),
        array(".Actuator.Mode.History", Zones, i0),
        array(".Actuator.Status.History", Zones, i0),
        matrix(".Actuator.StoredSetpoint.Array", Zones, StoredProfiles, d0),
        one(".Actuator.StoredSetpoint.Index", i0),
        guitest::FakeTag{QStringLiteral(".Actuator.StoredSetpoint.Texts"),
                         numbered(StoredProfiles, QStringLiteral("Stored Setpoints #%1")), StoredProfiles, 1},
        one(".Actuator.StoredSetpoint.Save", off),
        one(".Actuator.StoredSetpoint.Load", off),
        one(".Actuator.StoredSetpoint.Clear", off),
        array(".Actuator.StoredSetpoint.Stats", StatisticsEntries, d0),
        one(".Actuator.Flushing.LoopCount", i0),
        one(".Actuator.Flushing.StepCount", i0),
        one(".Actuator.Flushing.Start", i0),
        one(".Actuator.SystemRetracted", i0),
        one(".Actuator.BreakerTripped", i0),
        one(".Actuator.Link.Status", i0),
        // machine
        one(".Machine.RemainingTime", d0),
        one(".Machine.TransportDelay", 30.0),
        one(".Machine.ReelSpeed", 400.0),
        one(".Machine.Display.TrimMode", i0),
        one(".Machine.TrimWidth", d0),
        array(".Machine.Edges.TrimOffset", 2, d0),
        one(".Machine.FlowRatio.CalcMode", 1),
        one(".Machine.PressureDiff", d0),
        one(".Machine.FlowRatio.Percent", 10.0),
        one(".Machine.SheetBreak", true),
        one(".Machine.ReelTurnup", off),
        // scanner
        one(".Scanner.Position", d0),
        one(".Scanner.Profile.Mode", i0),
        one(".Scanner.Profile.Mixing", d0),
        one(".Scanner.Link.Status", i0),
        array(".Scanner.Profile.Array", Databoxes, d0),
        array(".Scanner.Profile.Stats", StatisticsEntries, d0),
        array(".Scanner.Profile.History", Databoxes, d0),
        matrix(".Scanner.Profile.Stats2D", 20, 1, d0),
        matrix(".Scanner.Profile.History2D", 20, 100, d0),
        // profiles
        array(".MappedProfile.Array", Zones, d0),
        array(".MappedProfile.Stats", StatisticsEntries, d0),
        array(".MappedProfile.History", Zones, d0),
        matrix(".MappedProfile.Stats2D", 20, 1, d0),
        matrix(".MappedProfile.History2D", 20, 100, d0),
        array(".MappedErrorProfile.Array", Zones, d0),
        array(".MappedErrorProfile.Stats", StatisticsEntries, d0),
        matrix(".MappedTargetProfile.Array", Zones, 20, d0),
        one(".MappedTargetProfile.Index", i0),
        guitest::FakeTag{QStringLiteral(".MappedTargetProfile.Texts"),
                         numbered(20, QStringLiteral("Target Profile #%1")), 20, 1},
        one(".MappedTargetProfile.Sample", off),
        one(".MappedTargetProfile.Clear", off),
        array(".MappedTargetProfile.Stats", StatisticsEntries, d0),
        array(".FilteredProfile.Array", Databoxes, d0),
        array(".FilteredProfile.Stats", StatisticsEntries, d0),
        // alarms
        array(".Alarms.Actual", 480, noText),
        array(".Alarms.History", 480, noText),
    };
}

// Keeps the order of the table. The whole table with its values is built for this, so a caller
// that needs the suffixes repeatedly should keep the result.
QStringList cdControlTagSuffixes()
{
    QStringList suffixes;
    for (const guitest::FakeTag &tag : cdControlTags())
        suffixes.append(tag.suffix);
    return suffixes;
}

} // namespace cdoptest
