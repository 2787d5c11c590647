/*
 * Holds one static table of tags, each with its shape, its initial value and a bit mask of the
 * forms that bind it, and derives the public lists from it. The small builders one, array, values
 * and matrix turn a table line into a Row, working out columns and rows from the data where they
 * can. tags() hands out the whole table for publishing, while suffixes() filters it by form and
 * tagNames() puts the instance name in front. A new tag therefore needs just one new line in
 * rows(), and the three lists follow.
 */
#include "cdcontroltags.h"

#include <QtCore/QDateTime>

namespace guitest {
namespace cd {

// Builds the list by appending, so n = 0 gives an empty list. All elements share the type of the
// value passed in, which matters because FakePublisher::publish reads a tag's type from its first
// element. filled(3, QVariant(0.0)) gives three doubles, not three ints.
JorvVArray filled(int n, const QVariant &value)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(value);
    return values;
}

namespace {

// A tag and the forms that bind it.
struct Row
{
    // Ready to hand to FakePublisher::publish, which looks at this part alone and knows nothing of
    // forms.
    FakeTag tag;
    // A bit mask of Form values, not a single Form: 1 for the operation form, 2 for the tuning
    // form, 3 for both. A row with 0 here would still be published by tags() but would appear in
    // no form's suffix list.
    int forms;
};

// The enum class has no bitwise operators, so the masks are plain ints. Both is 1 | 2 = 3, which
// works because the Form values are separate bits. A further form would need the value 4, since 3
// would be read as the two existing forms together.
constexpr int Op = int(Form::Operation);
constexpr int Tu = int(Form::Tuning);
constexpr int Both = Op | Tu;

// Numbers from 0, replacing %1 in the pattern. Twenty entries of "Target Profile #%1" run from
// "Target Profile #0" to "Target Profile #19". The elements are wrapped in QVariant as strings, so
// the resulting tag is a text tag.
JorvVArray numbered(int n, const QString &pattern)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(QVariant(pattern.arg(i)));
    return values;
}

// A scalar tag: one value, one column, one row. The braces fill FakeTag in the order suffix,
// values, columns, rows, and the description keeps its default. The C++ type of the literal at the
// call decides the tag type, so 4 makes an int tag and 50.0 a double tag.
Row one(const char *suffix, const QVariant &value, int forms)
{
    return Row{FakeTag{QString::fromLatin1(suffix), JorvVArray{value}, 1, 1}, forms};
}

// A single-row tag of n equal values. The shape is n columns by 1 row, so ".Actuator.ZoneMode"
// with Zones = 10 gets 10 columns and 1 row. Using n for both the fill and the column count keeps
// the declared shape and the number of values equal.
Row array(const char *suffix, int n, const QVariant &value, int forms)
{
    return Row{FakeTag{QString::fromLatin1(suffix), filled(n, value), n, 1}, forms};
}

// For a single row whose elements differ or are spelled out. The column count is taken from the
// list, so adding an element widens the tag without a second number to change: JorvVArray{2, 9}
// gives 2 columns and 1 row.
Row values(const char *suffix, const JorvVArray &values, int forms)
{
    return Row{FakeTag{QString::fromLatin1(suffix), values, int(values.size()), 1}, forms};
}

// One row of values per model; element (row, column) at row * columns + column.
Row matrix(const char *suffix, int columns, const JorvVArray &rows, int forms)
{
    // The row count comes from dividing the number of values by the columns, so it can't be passed
    // wrongly, but the list length must be a multiple of columns and columns must not be 0. Three
    // values with 3 columns give 1 row. Four values would also give 1 row, because integer
    // division drops the remainder, and the shape would no longer cover the list.
    return Row{FakeTag{QString::fromLatin1(suffix), rows, columns, int(rows.size()) / columns}, forms};
}

// Fills the matrix with one value and leaves the shape to the overload above. For the stored
// setpoints, 10 columns and 20 rows make 200 values, and 200 / 10 leads back to 20 rows. Columns
// come before rows in the arguments, which is easy to swap unnoticed since both are ints.
Row matrix(const char *suffix, int columns, int rows, const QVariant &value, int forms)
{
    return matrix(suffix, columns, filled(columns * rows, value), forms);
}

// The table is a function-local static, built on the first call and kept until the program ends.
// Callers share it through a const reference and copy out what they need.
const QList<Row> &rows()
{
    // These shared values fix the types as well as the contents. The publisher takes a tag's type
    // from its first value, so swapping d0 for i0 would turn a double tag into an int tag although
    // both read as zero.
    const QVariant d0(0.0);
    const QVariant i0(0);
    const QVariant off(false);
    // A null string and an invalid date-time, yet each QVariant still carries its type, unlike a
    // default QVariant, which has none. The braces matter: with parentheses, QVariant
    // noText(QString()) would declare a function.
    const QVariant noText{QString()};
    const QVariant noTime{QDateTime()};
    // The order here is the order suffixes() returns. Each suffix should appear once: publishing a
    // repeated one replaces the earlier tag, yet both rows would still be listed. Sizes use the
    // header's constants, and ".NbrZones" and ".NbrDataboxes" publish the same constants, so the
    // counts a form reads match the array lengths. Derived sizes follow along: Zones / 2 is 5
    // frequencies and 10 * Zones + 10 is 110 geometry values. Literal sizes, such as the 480 alarm
    // texts and 100 reel times, don't follow any constant.
    static const QList<Row> list{
        // general
        one(".CustomerName", QStringLiteral("Jorv Customer"), Both),
        one(".Grade.CurrentCode", QStringLiteral("grade_#000"), Both),
        // CD control
        one(".CdControl.ActuatorType", 4, Both),
        one(".CdControl.Counter", 4, Both),
        one(".CdControl.Position.Average", 50.0, Both),
        one(".CdControl.TargetProfile.Mode", i0, Both),
        array(".CdControl.TargetProfile.Array", Databoxes, d0, Op),
        array(".CdControl.TargetProfile.Stats", StatisticsEntries, d0, Op),
        array(".CdControl.ErrorProfile.Array", Databoxes, d0, Op),
        array(".CdControl.ErrorProfile.Stats", StatisticsEntries, d0, Op),
        one(".CdControl.Statistics.Scan.Time", noTime, Op),
        array(".CdControl.Statistics.Reel.Time", 100, noTime, Op),
        one(".CdControl.Statistics.History.Clear", off, Op),
        array(".CdControl.ModelDelta.Array", Databoxes, d0, Both),
        array(".CdControl.SensorDelta.Array", Databoxes, d0, Both),
        // actuator
        one(".Actuator.GlobalMode", i0, Op),
        array(".Actuator.ZoneMode", Zones, i0, Op),
        array(".Actuator.ZoneModeAct", Zones, i0, Both),
        array(".Actuator.ZoneStatus", Zones, i0, Both),
        array(".Actuator.Zone.InLocal", Zones, off, Op),
        array(".Actuator.Setpoint.Array", Zones, d0, Both),
        array(".Actuator.Setpoint.Stats", StatisticsEntries, d0, Op),
        array(".Actuator.Feedback.Array", Zones, d0, Both),
        array(".Actuator.Feedback.History", Zones, d0, Op),
        array(".Actuator.Mode.History", Zones, i0, Op),
        array(".Actuator.Status.History", Zones, i0, Op),
        matrix(".Actuator.StoredSetpoint.Array", Zones, StoredProfiles, d0, Op),
        one(".Actuator.StoredSetpoint.Index", i0, Op),
        values(".Actuator.StoredSetpoint.Texts", numbered(StoredProfiles, QStringLiteral("Stored Setpoints #%1")), Op),
        one(".Actuator.StoredSetpoint.Save", off, Op),
        one(".Actuator.StoredSetpoint.Load", off, Op),
        one(".Actuator.StoredSetpoint.Clear", off, Op),
        array(".Actuator.StoredSetpoint.Stats", StatisticsEntries, d0, Op),
        one(".Actuator.Flushing.LoopCount", i0, Both),
        one(".Actuator.Flushing.StepCount", i0, Both),
        one(".Actuator.Flushing.Start", i0, Both),
        one(".Actuator.SystemRetracted", i0, Both),
        one(".Actuator.BreakerTripped", i0, Both),
        one(".Actuator.Link.Status", i0, Op),
        // machine
        one(".Machine.RemainingTime", d0, Both),
        one(".Machine.TransportDelay", 30.0, Both),
        one(".Machine.ReelSpeed", 400.0, Both),
        one(".Machine.Display.TrimMode", i0, Both),
        one(".Machine.TrimWidth", d0, Both),
        array(".Machine.Edges.TrimOffset", 2, d0, Op),
        one(".Machine.FlowRatio.CalcMode", 1, Op),
        one(".Machine.PressureDiff", d0, Op),
        one(".Machine.FlowRatio.Percent", 10.0, Op),
        one(".Machine.SheetBreak", true, Op),
        one(".Machine.ReelTurnup", off, Op),
        // scanner
        one(".Scanner.Position", d0, Op),
        one(".Scanner.Profile.Mode", i0, Both),
        one(".Scanner.Profile.Mixing", d0, Both),
        one(".Scanner.Link.Status", i0, Op),
        array(".Scanner.Profile.Array", Databoxes, d0, Both),
        array(".Scanner.Profile.Stats", StatisticsEntries, d0, Op),
        array(".Scanner.Profile.History", Databoxes, d0, Op),
        matrix(".Scanner.Profile.Stats2D", 20, 1, d0, Op),
        matrix(".Scanner.Profile.History2D", 20, 100, d0, Op),
        // profiles
        array(".MappedProfile.Array", Zones, d0, Op),
        array(".MappedProfile.Stats", StatisticsEntries, d0, Op),
        array(".MappedProfile.History", Zones, d0, Op),
        matrix(".MappedProfile.Stats2D", 20, 1, d0, Op),
        matrix(".MappedProfile.History2D", 20, 100, d0, Op),
        array(".MappedErrorProfile.Array", Zones, d0, Op),
        array(".MappedErrorProfile.Stats", StatisticsEntries, d0, Op),
        matrix(".MappedTargetProfile.Array", Zones, 20, d0, Op),
        one(".MappedTargetProfile.Index", i0, Op),
        values(".MappedTargetProfile.Texts", numbered(20, QStringLiteral("Target Profile #%1")), Op),
        one(".MappedTargetProfile.Sample", off, Op),
        one(".MappedTargetProfile.Clear", off, Op),
        array(".MappedTargetProfile.Stats", StatisticsEntries, d0, Op),
        array(".FilteredProfile.Array", Databoxes, d0, Op),
        array(".FilteredProfile.Stats", StatisticsEntries, d0, Op),
        // alarms
        array(".Alarms.Actual", 480, noText, Op),
        array(".Alarms.History", 480, noText, Op),

        // the tuning form's general settings
        one(".Grade.GeneralIndex", i0, Tu),
        one(".Machine.WebLength", 100.0, Tu),
        one(".Grade.CurrentIndex", i0, Tu),
        one(".NbrGradeEntries", 1, Tu),
        one(".CdControl.ControlMode", i0, Tu),
        one(".NbrZones", Zones, Tu),
        one(".NbrDataboxes", Databoxes, Tu),
        one(".CdControl.AdaptiveGain", 1.0, Tu),
        one(".CdControl.HeartBeat", -1, Tu),
        one(".Actuator.Link.HeartBeat", -1, Tu),
        one(".Scanner.Link.HeartBeat", -1, Tu),
        one(".NbrControls", 1, Tu),
        one(".CdControl.ControlIndex", i0, Tu),
        one(".CdControl.ControlTimeout", d0, Tu),
        array(".CdControl.ControlReady", 1, true, Tu),
        one(".Actuator.Flushing.CycleTime", 120, Tu),
        one(".Actuator.Flushing.GroupSize", 4, Tu),
        one(".Actuator.Flushing.NbrLoops", 1, Tu),
        one(".Actuator.Flushing.Inverted", i0, Tu),
        one(".VerboseLevel", 1, Tu),
        // grade and model tables
        array(".Grade.EnableModels", 3, off, Tu),
        array(".NbrGradeModels", 3, 1, Tu),
        one(".Grade.ResponseIndex", i0, Tu),
        one(".Grade.MappingIndex", i0, Tu),
        values(".Grade.CodeTable", JorvVArray{QStringLiteral("grade_#000")}, Tu),
        values(".Grade.GeneralTable", JorvVArray{i0}, Tu),
        values(".Grade.ResponseTable", JorvVArray{i0}, Tu),
        values(".Grade.MappingTable", JorvVArray{i0}, Tu),
        matrix(".Grade.GeneralModel", 2, JorvVArray{100.0, 400.0}, Tu),
        matrix(".Grade.ResponseModel", 3, JorvVArray{5.0, 45.0, 3.0}, Tu),
        matrix(".Grade.MappingModel", 10, JorvVArray{2.0, 1.0, 9.0, 100.0, 1.0, d0, 5.0, 5.0, d0, d0}, Tu),
        // actuator response
        array(".Actuator.Response.Sum", Databoxes, d0, Tu),
        array(".Actuator.Response.Diff", Databoxes, d0, Tu),
        array(".Actuator.Response.Array", ResponsePoints, d0, Tu),
        one(".Databox.PhysicalWidth", d0, Tu),
        one(".EdgeZone.WidthPercent", 100.0, Tu),
        one(".Actuator.RelativeGain", 5.0, Tu),
        one(".Actuator.PhysicalWidth", 100.0, Tu),
        one(".EdgeZone.NbrPerSide", i0, Tu),
        one(".Actuator.Response.Width", 3.0, Tu),
        // mapping and shrinkage
        array(".Shrinkage.Profile.Array", Zones, d0, Tu),
        array(".Shrinkage.Profile.Stats", StatisticsEntries, d0, Tu),
        values(".BumpTest.Zones", JorvVArray{2, 9}, Tu),
        values(".BumpTest.Databoxes", JorvVArray{1.0, 100.0}, Tu),
        one(".CdControl.Mapping.Model", 1, Tu),
        one(".Shrinkage.SheetWidth", d0, Tu),
        one(".Scanner.SheetWidth", d0, Tu),
        one(".CdControl.CalculateMapping", off, Tu),
        one(".CdControl.InitializeMapping", off, Tu),
        array(".Shrinkage.Edges.Width", 2, d0, Tu),
        array(".Shrinkage.Edges.Height", 2, 5.0, Tu),
        array(".Shrinkage.Edges.Offset", 2, d0, Tu),
        one(".Scanner.SheetWidth.Tracking", i0, Tu),
        array(".CdControl.Mapping.Array", Zones, d0, Tu),
        array(".Shrinkage.Profile.Width", Zones, d0, Tu),
        // scanner settings
        one(".Scanner.Profile.Timeout", 120.0, Tu),
        one(".Scanner.Profile.Reversed", off, Tu),
        one(".Scanner.Profile.FillHoles", off, Tu),
        one(".Scanner.Profile.Maximum", 60.0, Tu),
        one(".Scanner.Profile.Minimum", 30.0, Tu),
        one(".Scanner.SheetWidth.Maximum", 1550.0, Tu),
        one(".Scanner.Profile.Max2Sigma", 20.0, Tu),
        one(".Scanner.SheetWidth.Minimum", 1250.0, Tu),
        one(".Scanner.Profile.MinWidth", 50.0, Tu),
        one(".Scanner.Profile.Offset", i0, Tu),
        one(".Scanner.Profile.EdgeLimit", d0, Tu),
        one(".Scanner.Profile.IgnoreEdges", off, Tu),
        one(".Scanner.Profile.AutoCenter", off, Tu),
        // simulation
        one(".Simulation.ProfileAverage", 45.0, Tu),
        one(".Simulation.RandomNoise", 0.2, Tu),
        one(".Simulation.RandomWalk", 0.1, Tu),
        one(".Simulation.RandomBump", 5.0, Tu),
        one(".Simulation.ScannerCycleTime", 20.0, Tu),
        values(".Simulation.EdgeDataboxes", JorvVArray{4, 4}, Tu),
        array(".Simulation.EdgeOffsets", 2, d0, Tu),
        one(".Simulation.Initialize", off, Tu),
        // actuator settings
        one(".Actuator.Position.Maximum", 100.0, Tu),
        one(".Actuator.StepsForFullRange", i0, Tu),
        one(".CdControl.Position.Maximum", 99.0, Tu),
        one(".Actuator.Difference.Maximum", d0, Tu),
        one(".Actuator.Bending.Maximum", d0, Tu),
        one(".CdControl.Position.Minimum", 1.0, Tu),
        one(".Actuator.Stepping.Maximum", d0, Tu),
        one(".Actuator.Position.Minimum", d0, Tu),
        one(".Actuator.TimeConstant", 120.0, Tu),
        one(".Actuator.Position.Deadband", 0.1, Tu),
        one(".Actuator.SystemCycleTime", 10.0, Tu),
        one(".Actuator.OffsheetZones.Mode", i0, Tu),
        one(".Actuator.AccelerationMode", off, Tu),
        one(".Actuator.WaitForPositioned", off, Tu),
        one(".Actuator.NoRealFeedbacks", off, Tu),
        one(".Actuator.NoRealStatus", off, Tu),
        array(".Actuator.SetpointReal.Array", Zones, d0, Tu),
        array(".Actuator.FeedbackReal.Array", Zones, d0, Tu),
        // optimisation and filters
        one(".CdControl.Optimization.Mode", 1, Tu),
        one(".CdControl.Optimization.Controls", 100.0, Tu),
        one(".CdControl.Optimization.Smoothing", 0.2, Tu),
        one(".CdControl.Optimization.Splitting", d0, Tu),
        one(".FilteredProfile.Parameter", 4.0, Tu),
        one(".FilteredProfile.Adaption", 4.0, Tu),
        one(".FilteredProfile.2SigmaLimit", 2.5, Tu),
        one(".CdControl.Averaging.Mode", i0, Tu),
        one(".CdControl.Averaging.Maximum", 50.0, Tu),
        one(".CdControl.Averaging.Minimum", 30.0, Tu),
        one(".CdControl.Averaging.DeltaMax", 5.0, Tu),
        one(".CdControl.Averaging.Depth", 4.0, Tu),
        array(".CdControl.Optimization.Frequencies", Zones / 2, 1.0, Tu),
        // adaption
        one(".CdControl.Correlation.Enable", off, Tu),
        one(".CdControl.SensorDelta.Filter", 1.0, Tu),
        one(".CdControl.Correlation.FilterRange", 5.0, Tu),
        one(".CdControl.Correlation.WeightNoEdges", off, Tu),
        one(".CdControl.Correlation.WeightLimit", d0, Tu),
        array(".CdControl.ModelDelta.Filtered", Databoxes, d0, Tu),
        array(".CdControl.SensorDelta.Filtered", Databoxes, d0, Tu),
        array(".CdControl.Correlation.WeightArray", Databoxes, d0, Tu),
        matrix(".CdControl.Correlation.CoeffMatrix", CorrelationSize, CorrelationSize, d0, Tu),
        one(".CdControl.Correlation.Model", 2, Tu),
        one(".CdControl.Correlation.ActuatorRange", 3.0, Tu),
        one(".CdControl.Correlation.AcceptedRange", 50.0, Tu),
        one(".CdControl.Correlation.CoeffMinimum", 30.0, Tu),
        one(".CdControl.Correlation.FilteringDepth", 10, Tu),
        one(".CdControl.Correlation.Trend.Clear", off, Tu),
        array(".CdControl.Correlation.Trend.Time", TrendEntries, noTime, Tu),
        array(".CdControl.Correlation.Trend.Coeff", TrendEntries, d0, Tu),
        array(".CdControl.Correlation.Trend.LowerRaw", TrendEntries, d0, Tu),
        array(".CdControl.Correlation.Trend.Lower", TrendEntries, d0, Tu),
        array(".CdControl.Correlation.Trend.UpperRaw", TrendEntries, d0, Tu),
        array(".CdControl.Correlation.Trend.Upper", TrendEntries, d0, Tu),
        array(".CdControl.Correlation.Trend.GainRaw", TrendEntries, d0, Tu),
        array(".CdControl.Correlation.Trend.Gain", TrendEntries, d0, Tu),
        // slice-lip bending
        array(".Actuator.SliceLip.Geometry", 10 * Zones + 10, d0, Tu),
        array(".Actuator.SliceLip.Bending", Zones, d0, Tu),
    };
    return list;
}

} // namespace

// Drops the masks and keeps table order. A tag bound by both forms has a single row, so it is
// listed and published once. The result covers both forms together, so the same list can serve a
// test of either one.
QList<FakeTag> tags()
{
    QList<FakeTag> list;
    for (const Row &row : rows())
        list.append(row.tag);
    return list;
}

QStringList suffixes(Form form)
{
    QStringList list;
    for (const Row &row : rows()) {
        // Tests a bit instead of comparing for equality, so shared rows are found for either form.
        // A row marked Both gives 3 & 2 = 2 for Tuning and is listed, while an operation-only row
        // gives 1 & 2 = 0 and is skipped.
        if (row.forms & int(form))
            list.append(row.tag.suffix);
    }
    return list;
}

QStringList tagNames(Form form, const QString &instance)
{
    QStringList names;
    // The suffixes begin with a dot, so plain concatenation gives the full name: "CD1" with
    // ".Grade.CurrentCode" becomes "CD1.Grade.CurrentCode". An instance name passed with a
    // trailing dot would produce two.
    for (const QString &suffix : suffixes(form))
        names.append(instance + suffix);
    // Sorting makes the result independent of the table order, so rows can be regrouped without
    // changing it. A list compared with this one must be sorted the same way, by case-sensitive
    // QString order, which puts ".CdControl.Counter" ahead of ".CustomerName" although the table
    // has them the other way round.
    names.sort();
    return names;
}

} // namespace cd
} // namespace guitest
