// The engine's result hooks: each publishes one tag of the instance, sending only what
// changed. A hook whose tag does not exist publishes nothing and returns 0.
#include "cdcontrolinstance.h"

#include <arraypublication.h>
#include <arraytexts.h>

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/conversions.h>
#include <jorvlib/profilestatistics.h>
#include <jorvlib/vmath.h>

#include <QtCore/QDebug>

#include <algorithm>

namespace cdcontrol {

namespace {

// The overload is picked by the array type inside the UpdateChanges() template, so a hook with a
// new array type needs its own ArrayText() or the template does not compile for it. The helpers
// return text in the local 8-bit encoding, hence fromLocal8Bit().
QString ArrayText(const DoubleArray &values, int index, int verbose)
{
    return QString::fromLocal8Bit(DoubleArray2Local8(values, index, verbose, 2, 3));
}

QString ArrayText(const IntArray &values, int index, int verbose)
{
    return QString::fromLocal8Bit(IntArray2Local8(values, index, verbose, 2, 3));
}

QString ArrayText(const BoolArray &values, int index, int verbose)
{
    return QString::fromLocal8Bit(BoolArray2Local8(values, index, verbose, 2, 3));
}

// Needed by the trend time hook, the one entry of the array list below that publishes a
// DateTimeArray.
QString ArrayText(const DateTimeArray &values, int index, int verbose)
{
    return QString::fromLocal8Bit(DateTimeArray2Local8(values, index, verbose, 2, 3));
}

// Builds the name as one string literal at compile time for the message about a missing tag. Being
// a macro, it is not confined to the namespace it stands in.
#define CDCONTROL_HOOK_NAME(name) "cdcontrol::CdControlInstance::" #name

} // namespace

// Common path of the array hooks: a missing tag is logged and gives 0, otherwise the result of
// UpdateChangedValues() is handed back. The template is defined in a source file, so it can be
// instantiated only where this definition is visible; hooks that use it belong here.
template <typename Array>
int CdControlInstance::UpdateChanges(jvl::BridgePublication *tag, const char *hook,
                                     const Array &values, int index, int count)
{
    if (!tag) {
        Log(1, QStringLiteral("%1(): invalid publication").arg(QLatin1String(hook)));
        return 0;
    }
    const int sent = jvl::UpdateChangedValues(tag, values, index, count);
    // The level is tested before Log() is called because its argument is built first: without the
    // test, a long array would be turned into text on each change even with the message switched
    // off.
    if (sent > 0 && m_verboseLevel >= 2)
        Log(2, QStringLiteral("updated changes to '%1' %2")
                   .arg(tag->getName(), ArrayText(values, index, m_verboseLevel)));
    return sent;
}

// Single values take this overload, chosen by its three arguments. They always go to element 0, so
// a hook that addresses another element, such as the ready flag, cannot use it.
int CdControlInstance::UpdateChanges(jvl::BridgePublication *tag, const char *hook,
                                     const QVariant &value)
{
    if (!tag) {
        Log(1, QStringLiteral("%1(): invalid publication").arg(QLatin1String(hook)));
        return 0;
    }
    const int sent = jvl::UpdateValue(tag, value, 0);
    if (sent > 0 && m_verboseLevel >= 2)
        Log(2, QStringLiteral("updated changes to '%1' [0]: %2").arg(tag->getName(), value.toString()));
    return sent;
}

// Publishes a whole history line instead of single changes. The row has the full width and is
// filled first, then overlaid with the values from index on: width 5, index 2 and two values a and
// b give filler, filler, a, b, filler.
int CdControlInstance::UpdateHistory(jvl::BridgePublication *tag, const JorvVArray &values,
                                     int index, int count, int width, const QVariant &filler)
{
    // A missing tag is passed over without a message here, unlike in UpdateChanges(). The count is
    // checked only for its sign; how many values are copied depends on the size of the array and
    // the width.
    if (!tag || index < 0 || count < 0)
        return 0;
    // A negative width is raised to 0, as an array cannot be created with a negative size.
    JorvVArray row(qMax(0, width));
    std::fill(row.begin(), row.end(), filler);
    // Both limits are needed: the first drops values that would land beyond the row, the second
    // ends the copy when fewer values than columns were given and leaves the filler in the rest.
    for (int k = 0; index + k < width && k < values.size(); ++k)
        row[index + k] = values.at(k);
    // The row goes out without a comparison with the previous one, because each call stands for a
    // line of its own, even if two lines hold the same numbers.
    return tag->Update(row, 0, QStringLiteral("publisher"));
}

// Hooks that publish their array or value unchanged onto one tag.
#define CDCONTROL_PLAIN_ARRAY_HOOKS(X) \
    X(UpdateChangesCdControlMappingArray, DoubleArray, ".CdControl.Mapping.Array") \
    X(UpdateChangesBumpTestZones, IntArray, ".BumpTest.Zones") \
    X(UpdateChangesBumpTestDataboxes, DoubleArray, ".BumpTest.Databoxes") \
    X(UpdateChangesShrinkageEdgesHeight, DoubleArray, ".Shrinkage.Edges.Height") \
    X(UpdateChangesShrinkageEdgesWidth, DoubleArray, ".Shrinkage.Edges.Width") \
    X(UpdateChangesSimulationEdgeDataboxes, IntArray, ".Simulation.EdgeDataboxes") \
    X(UpdateChangesSimulationEdgeOffsets, DoubleArray, ".Simulation.EdgeOffsets") \
    X(UpdateChangesActuatorResponseStats, DoubleArray, ".Actuator.Response.Stats") \
    X(UpdateChangesActuatorResponseArray, DoubleArray, ".Actuator.Response.Array") \
    X(UpdateChangesActuatorResponseSum, DoubleArray, ".Actuator.Response.Sum") \
    X(UpdateChangesActuatorResponseDiff, DoubleArray, ".Actuator.Response.Diff") \
    X(UpdateChangesShrinkageProfileStats, DoubleArray, ".Shrinkage.Profile.Stats") \
    X(UpdateChangesShrinkageProfileArray, DoubleArray, ".Shrinkage.Profile.Array") \
    X(UpdateChangesShrinkageProfileWidth, DoubleArray, ".Shrinkage.Profile.Width") \
    X(UpdateChangesActuatorFeedbackRealStats, DoubleArray, ".Actuator.FeedbackReal.Stats") \
    X(UpdateChangesActuatorFeedbackRealArray, DoubleArray, ".Actuator.FeedbackReal.Array") \
    X(UpdateChangesActuatorSetpointRealStats, DoubleArray, ".Actuator.SetpointReal.Stats") \
    X(UpdateChangesActuatorSetpointRealArray, DoubleArray, ".Actuator.SetpointReal.Array") \
    X(UpdateChangesActuatorSetpointStats, DoubleArray, ".Actuator.Setpoint.Stats") \
    X(UpdateChangesActuatorFeedbackStats, DoubleArray, ".Actuator.Feedback.Stats") \
    X(UpdateChangesActuatorFeedbackArray, DoubleArray, ".Actuator.Feedback.Array") \
    X(UpdateChangesActuatorSliceLipGeometry, DoubleArray, ".Actuator.SliceLip.Geometry") \
    X(UpdateChangesActuatorSliceLipBending, DoubleArray, ".Actuator.SliceLip.Bending") \
    X(UpdateChangesActuatorZoneInLocal, BoolArray, ".Actuator.Zone.InLocal") \
    X(UpdateChangesActuatorZoneStatus, IntArray, ".Actuator.ZoneStatus") \
    X(UpdateChangesActuatorZoneMode, IntArray, ".Actuator.ZoneMode") \
    X(UpdateChangesActuatorZoneModeAct, IntArray, ".Actuator.ZoneModeAct") \
    X(UpdateChangesActuatorStoredSetpointStats, DoubleArray, ".Actuator.StoredSetpoint.Stats") \
    X(UpdateChangesScannerProfileRawArray, DoubleArray, ".Scanner.Profile.RawArray") \
    X(UpdateChangesScannerProfile2RawArray, DoubleArray, ".Scanner.Profile2.RawArray") \
    X(UpdateChangesScannerProfileStats, DoubleArray, ".Scanner.Profile.Stats") \
    X(UpdateChangesScannerProfileArray, DoubleArray, ".Scanner.Profile.Array") \
    X(UpdateChangesFilteredProfileStats, DoubleArray, ".FilteredProfile.Stats") \
    X(UpdateChangesFilteredProfileArray, DoubleArray, ".FilteredProfile.Array") \
    X(UpdateChangesMappedProfileStats, DoubleArray, ".MappedProfile.Stats") \
    X(UpdateChangesMappedProfileArray, DoubleArray, ".MappedProfile.Array") \
    X(UpdateChangesMappedErrorProfileStats, DoubleArray, ".MappedErrorProfile.Stats") \
    X(UpdateChangesMappedErrorProfileArray, DoubleArray, ".MappedErrorProfile.Array") \
    X(UpdateChangesCdControlTargetProfileStats, DoubleArray, ".CdControl.TargetProfile.Stats") \
    X(UpdateChangesCdControlTargetProfileArray, DoubleArray, ".CdControl.TargetProfile.Array") \
    X(UpdateChangesMappedTargetProfileStats, DoubleArray, ".MappedTargetProfile.Stats") \
    X(UpdateChangesCdControlErrorProfileStats, DoubleArray, ".CdControl.ErrorProfile.Stats") \
    X(UpdateChangesCdControlErrorProfileArray, DoubleArray, ".CdControl.ErrorProfile.Array") \
    X(UpdateChangesCdControlPositionDeltaStats, DoubleArray, ".CdControl.PositionDelta.Stats") \
    X(UpdateChangesCdControlPositionDeltaArray, DoubleArray, ".CdControl.PositionDelta.Array") \
    X(UpdateChangesCdControlRemainingErrorStats, DoubleArray, ".CdControl.RemainingError.Stats") \
    X(UpdateChangesCdControlRemainingErrorArray, DoubleArray, ".CdControl.RemainingError.Array") \
    X(UpdateChangesCdControlModelDeltaStats, DoubleArray, ".CdControl.ModelDelta.Stats") \
    X(UpdateChangesCdControlModelDeltaArray, DoubleArray, ".CdControl.ModelDelta.Array") \
    X(UpdateChangesCdControlModelDeltaFiltered, DoubleArray, ".CdControl.ModelDelta.Filtered") \
    X(UpdateChangesCdControlSensorDeltaStats, DoubleArray, ".CdControl.SensorDelta.Stats") \
    X(UpdateChangesCdControlSensorDeltaArray, DoubleArray, ".CdControl.SensorDelta.Array") \
    X(UpdateChangesCdControlSensorDeltaFiltered, DoubleArray, ".CdControl.SensorDelta.Filtered") \
    X(UpdateChangesCdControlCorrelationWeightArray, DoubleArray, ".CdControl.Correlation.WeightArray") \
    X(UpdateChangesCdControlCorrelationCoeffMatrix, DoubleArray, ".CdControl.Correlation.CoeffMatrix") \
    X(UpdateChangesCdControlCorrelationTrendTime, DateTimeArray, ".CdControl.Correlation.Trend.Time") \
    X(UpdateChangesCdControlCorrelationTrendCoeff, DoubleArray, ".CdControl.Correlation.Trend.Coeff") \
    X(UpdateChangesCdControlCorrelationTrendLowerRaw, DoubleArray, ".CdControl.Correlation.Trend.LowerRaw") \
    X(UpdateChangesCdControlCorrelationTrendLower, DoubleArray, ".CdControl.Correlation.Trend.Lower") \
    X(UpdateChangesCdControlCorrelationTrendUpperRaw, DoubleArray, ".CdControl.Correlation.Trend.UpperRaw") \
    X(UpdateChangesCdControlCorrelationTrendUpper, DoubleArray, ".CdControl.Correlation.Trend.Upper") \
    X(UpdateChangesCdControlCorrelationTrendGainRaw, DoubleArray, ".CdControl.Correlation.Trend.GainRaw") \
    X(UpdateChangesCdControlCorrelationTrendGain, DoubleArray, ".CdControl.Correlation.Trend.Gain") \
    X(UpdateChangesRemoteFeedbacks, DoubleArray, ".Remote.Feedbacks") \
    X(UpdateChangesRemoteSetpoints, DoubleArray, ".Remote.Setpoints") \
    X(UpdateChangesRemoteZoneModes, BoolArray, ".Remote.ZoneModes")

// The same scheme for single values: hook name, parameter type and tag suffix. The type has to
// match the declaration of the hook in the class, and QVariant must be constructible from it.
#define CDCONTROL_PLAIN_VALUE_HOOKS(X) \
    X(UpdateChangesMachineTransportDelay, double, ".Machine.TransportDelay") \
    X(UpdateChangesMachineFlowRatioPercent, double, ".Machine.FlowRatio.Percent") \
    X(UpdateChangesMachineFlowRatioReference, double, ".Machine.FlowRatio.Reference") \
    X(UpdateChangesCdControlCounter, int, ".CdControl.Counter") \
    X(UpdateChangesActuatorFlushingStart, int, ".Actuator.Flushing.Start") \
    X(UpdateChangesActuatorFlushingStepCount, int, ".Actuator.Flushing.StepCount") \
    X(UpdateChangesActuatorFlushingLoopCount, int, ".Actuator.Flushing.LoopCount") \
    X(UpdateChangesActuatorGainReference, double, ".Actuator.GainReference") \
    X(UpdateChangesDataboxPhysicalWidth, double, ".Databox.PhysicalWidth") \
    X(UpdateChangesCdControlMappingModel, int, ".CdControl.Mapping.Model") \
    X(UpdateChangesCdControlPositionAverage, double, ".CdControl.Position.Average") \
    X(UpdateChangesShrinkageSheetWidth, double, ".Shrinkage.SheetWidth") \
    X(UpdateChangesMachineTrimWidth, double, ".Machine.TrimWidth") \
    X(UpdateChangesScannerSheetWidthTracking, int, ".Scanner.SheetWidth.Tracking") \
    X(UpdateChangesScannerSheetWidthMaximum, double, ".Scanner.SheetWidth.Maximum") \
    X(UpdateChangesScannerSheetWidthMinimum, double, ".Scanner.SheetWidth.Minimum") \
    X(UpdateChangesScannerSheetWidth, double, ".Scanner.SheetWidth") \
    X(UpdateChangesScannerProfileOffset, int, ".Scanner.Profile.Offset") \
    X(UpdateChangesScannerProfileAutoCenter, bool, ".Scanner.Profile.AutoCenter") \
    X(UpdateChangesCdControlAdaptiveGain, double, ".CdControl.AdaptiveGain")

// Turns one list entry into a member function. The suffix has to be a string literal, since
// QStringLiteral works at compile time. The entry's name is substituted before
// CDCONTROL_HOOK_NAME() makes a string of it, so the log shows, for example,
// cdcontrol::CdControlInstance::UpdateChangesBumpTestZones.
#define CDCONTROL_DEFINE_ARRAY_HOOK(name, type, suffix) \
    int CdControlInstance::name(const type &values, int index, int count) \
    { \
        return UpdateChanges(Tag(QStringLiteral(suffix)), CDCONTROL_HOOK_NAME(name), values, index, count); \
    }
// The explicit QVariant keeps the value's own type, so a bool hook offers a bool and an int hook
// an int, and selects the overload for single values.
#define CDCONTROL_DEFINE_VALUE_HOOK(name, type, suffix) \
    int CdControlInstance::name(type value) \
    { \
        return UpdateChanges(Tag(QStringLiteral(suffix)), CDCONTROL_HOOK_NAME(name), QVariant(value)); \
    }

// These two lines generate the plain hooks. A further plain tag needs a list entry and a matching
// declaration in the class; hooks that shift the index, convert values or have side effects are
// written out below.
CDCONTROL_PLAIN_ARRAY_HOOKS(CDCONTROL_DEFINE_ARRAY_HOOK)
CDCONTROL_PLAIN_VALUE_HOOKS(CDCONTROL_DEFINE_VALUE_HOOK)

void CdControlInstance::AddLogEntry(QString text)
{
    // The qualification is essential: an unqualified call would find this same function and
    // recurse without end.
    CdControlAlarms::AddLogEntry(text);
}

// Written out because the flag goes to the element of the given control, while the overload for
// single values writes element 0. The tag holds one flag per CD control, and TakeControlReady()
// reads the entries of the others.
int CdControlInstance::UpdateChangesCdControlControlReady(bool ready, int controlIndex)
{
    jvl::BridgePublication *tag = Tag(QStringLiteral(".CdControl.ControlReady"));
    if (!tag) {
        // This message goes through the logging category directly instead of through Log().
        qCDebug(lcCdControl).noquote() << LogPrefix()
                                         << QStringLiteral("%1(): invalid publication")
                                                .arg(QLatin1String(CDCONTROL_HOOK_NAME(UpdateChangesCdControlControlReady)));
        return 0;
    }
    // Only the one element is offered, so the flags the other controls have published are left
    // alone. The index counts from 0, while the message below counts from 1.
    const int sent = jvl::UpdateValue(tag, ready, controlIndex);
    if (sent > 0)
        Log(2, QStringLiteral("CD control index #%1: updating our CD control ready to: %2")
                   .arg(m_controlIndex + 1)
                   .arg(ready ? QStringLiteral("true") : QStringLiteral("false")));
    return sent;
}

int CdControlInstance::UpdateChangesShrinkageEdgesOffset(const DoubleArray &values, int index,
                                                          int count)
{
    // The result covers the edge offsets alone. The trim offsets derived below go to a second tag
    // and do not add to the number returned.
    const int sent = UpdateChanges(Tag(QStringLiteral(".Shrinkage.Edges.Offset")),
                                   CDCONTROL_HOOK_NAME(UpdateChangesShrinkageEdgesOffset), values,
                                   index, count);
    // Edge offsets of the range given (none for the engine's count 0) become trim offsets.
    for (int i = qMax(0, index); i < index + count && i < values.size()
         && i < m_machineEdgesTrimOffset.size(); ++i)
        m_machineEdgesTrimOffset[i] = jvl::algo::vmath::Round(values.at(i) * m_actuatorPhysicalWidth, 0);
    // This is attempted on every call, whether or not the edge offsets changed. The trim offsets
    // are kept in m_machineEdgesTrimOffset even when the instance has no tag for them.
    if (jvl::BridgePublication *trim = Tag(QStringLiteral(".Machine.Edges.TrimOffset")))
        jvl::UpdateChangedValues(trim, m_machineEdgesTrimOffset, 0, 0);
    return sent;
}

int CdControlInstance::UpdateChangesActuatorSetpointArray(const DoubleArray &values, int index, int count)
{
    // Actuators that report their positions get none of the instance's starting zeros as
    // set-points before it has taken them from those positions: a driver would drive every
    // zone there (a sequencer that serves one zone at a time then reports those zeros as
    // positions).
    const bool zeros = std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; });
    // All three conditions must hold. One value other than zero lets the array through, as do
    // simulated feedbacks or positions already taken over; after that, a set-point array of zeros
    // is an ordinary one. An empty array also counts as zeros, because all_of() is true for it.
    if (zeros && !m_actuatorNoRealFeedbacks && !m_realFeedbacksInitialised) {
        // The flag limits the message to one, however often the engine calls the hook while the
        // positions are outstanding.
        if (!m_setpointsHeldLogged)
            Log(1, QStringLiteral("actuator setpoints held back until the actuators' positions are read"));
        m_setpointsHeldLogged = true;
        // 0 is what a hook returns when it has sent nothing, so a caller sees the held array as
        // unpublished.
        return 0;
    }
    return UpdateChanges(Tag(QStringLiteral(".Actuator.Setpoint.Array")),
                         CDCONTROL_HOOK_NAME(UpdateChangesActuatorSetpointArray), values, index, count);
}

int CdControlInstance::UpdateChangesActuatorStoredSetpointArray(const DoubleArray &values,
                                                                 int index, int count)
{
    // The tag keeps the stored sets one after the other, each m_nbrZones long. With 48 zones and
    // set 2 selected, index 0 is passed on as 96. The selected set must therefore be current
    // before the hook is called.
    return UpdateChanges(Tag(QStringLiteral(".Actuator.StoredSetpoint.Array")),
                         CDCONTROL_HOOK_NAME(UpdateChangesActuatorStoredSetpointArray), values,
                         index + m_actuatorStoredSetpointIndex * m_nbrZones, count);
}

int CdControlInstance::UpdateChangesMappedTargetProfileArray(const DoubleArray &values, int index,
                                                              int count)
{
    // The target profiles are laid out in the same way, selected by their own index: with 48 zones
    // and profile 1, index 5 becomes 53.
    return UpdateChanges(Tag(QStringLiteral(".MappedTargetProfile.Array")),
                         CDCONTROL_HOOK_NAME(UpdateChangesMappedTargetProfileArray), values,
                         index + m_mappedTargetProfileIndex * m_nbrZones, count);
}

int CdControlInstance::UpdateChangesScannerProfileAdjusted(const DoubleArray &values, int index,
                                                           int count)
{
    jvl::BridgePublication *tag = Tag(QStringLiteral(".Scanner.Profile.Adjusted"));
    const int sent = UpdateChanges(tag, CDCONTROL_HOOK_NAME(UpdateChangesScannerProfileAdjusted),
                                   values, index, count);
    // A result above 0 also proves that the tag exists, since UpdateChanges() returns 0 without
    // one; tag is used below on that ground. The statistics exist only between Start() and Stop(),
    // so a profile published outside that span is not counted.
    if (sent > 0 && m_scannerProfileStatistics) {
        JorvVArray adjusted;
        // The profile is read back from the tag because the call may have covered only part of it,
        // while the statistics are given the complete line.
        tag->RequestData(adjusted, 0, 0);
        m_scannerProfileStatistics->calculate2DStatistics(adjusted, CalculateZonesInAutoPercent());
    }
    return sent;
}

int CdControlInstance::UpdateChangesMappedProfileAdjusted(const DoubleArray &values, int index,
                                                          int count)
{
    jvl::BridgePublication *tag = Tag(QStringLiteral(".MappedProfile.Adjusted"));
    const int sent = UpdateChanges(tag, CDCONTROL_HOOK_NAME(UpdateChangesMappedProfileAdjusted),
                                   values, index, count);
    // Works like the scanner hook above but feeds the statistics object of the mapped profile,
    // which is m_nbrZones wide. A profile that changed nothing returns 0 and does not reach the
    // statistics.
    if (sent > 0 && m_mappedProfileStatistics) {
        JorvVArray adjusted;
        tag->RequestData(adjusted, 0, 0);
        m_mappedProfileStatistics->calculate2DStatistics(adjusted, CalculateZonesInAutoPercent());
    }
    return sent;
}

int CdControlInstance::UpdateChangesRemoteZoneStatus(const IntArray &values, int index, int count)
{
    // The engine's status numbers are reduced to flags: 0, 4, 1 becomes false, true, true. As the
    // flags are what is compared, a zone going from 4 to 1 causes no update.
    BoolArray flags(values.size());
    for (int i = 0; i < values.size(); ++i)
        flags[i] = values.at(i) != 0;
    return UpdateChanges(Tag(QStringLiteral(".Remote.ZoneStatus")),
                         CDCONTROL_HOOK_NAME(UpdateChangesRemoteZoneStatus), flags, index, count);
}

int CdControlInstance::UpdateChangesActuatorFeedbackHistory(const JorvVArray &values, int index,
                                                            int count)
{
    // The filler is 0.0 and not 0 so that the columns without a value hold doubles, like the
    // feedbacks themselves.
    return UpdateHistory(Tag(QStringLiteral(".Actuator.Feedback.History")), values, index, count,
                         m_nbrZones, 0.0);
}

int CdControlInstance::UpdateChangesActuatorStatusHistory(const JorvVArray &values, int index,
                                                          int count)
{
    // Status numbers are integers, so the filler is an integer 0; a zone without a value therefore
    // reads as status 0.
    return UpdateHistory(Tag(QStringLiteral(".Actuator.Status.History")), values, index, count,
                         m_nbrZones, 0);
}

int CdControlInstance::UpdateChangesActuatorModeHistory(const JorvVArray &values, int index,
                                                        int count)
{
    // Mode lines are filled with integers too, which makes a zone without a value read as mode 0.
    return UpdateHistory(Tag(QStringLiteral(".Actuator.Mode.History")), values, index, count,
                         m_nbrZones, 0);
}

int CdControlInstance::UpdateChangesScannerProfileHistory(const JorvVArray &values, int index,
                                                          int count)
{
    // The scanner profile is the one history that is as wide as the number of databoxes. With
    // m_nbrZones here, a profile with more databoxes than zones would lose its end.
    return UpdateHistory(Tag(QStringLiteral(".Scanner.Profile.History")), values, index, count,
                         m_nbrDataboxes, 0.0);
}

int CdControlInstance::UpdateChangesMappedProfileHistory(const JorvVArray &values, int index,
                                                         int count)
{
    // The mapped profile has one value per zone, so its line is as wide as those of the actuator
    // histories and not as the scanner's.
    return UpdateHistory(Tag(QStringLiteral(".MappedProfile.History")), values, index, count,
                         m_nbrZones, 0.0);
}

} // namespace cdcontrol
