// The control loop's tags of a CD control instance: the counter, the filtered and error
// profiles, the position change and the model delta (actual data, each result that feeds
// the next step runs it through its handler), and the optimization, averaging and
// profile filter settings (setup data).
#include "cdcontrolinstance.h"
#include "taggroups.h"

#include <arraypublication.h>
#include <finitenumbers.h>

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>

#include <cmath>

namespace cdcontrol {

namespace {

// A key type without a definition, local to this file, that selects the TagGroup specialization
// holding the control loop's handlers and tables.
struct Control;

// Sets the columns of every .Stats tag in this file, six in all, so a change here resizes them
// together.
constexpr int kStatistics = 13;
// Replaces a held filter value that lies outside 0..100 when the new one is refused too; see
// TakeFilterValue. It equals the default of both filter tags.
constexpr double kDefaultFilterParameter = 4.0;
// Used where the filter parameter is an exponential factor and so names no depth itself. It is
// also the base to which the adaption adds its extra steps.
constexpr int kDefaultFilterDepth = 4;

// A filter parameter is an exponential factor up to 1, or an even moving-average depth
// up to 100.
bool IsFilterParameter(double value)
{
    // Exactly 1.0 counts as a factor, not as a depth of one. The handlers below split at the same
    // point with their tests for <= 1.0 and > 1.0, and the three places must stay in step.
    if (value >= 0.0 && value <= 1.0)
        return true;
    // Adding half the tolerance first lets values on both sides of an even number pass. 3.9999996
    // becomes 4.0000001 with remainder 0.0000001 and is accepted; without the shift its remainder
    // would be 1.9999996. 5.0 leaves about 1.0 and is refused, as is 1.5.
    return value > 1.0 && value <= 100.0 && std::fmod(value + 0.0000005, 2.0) < 0.000001;
}

int RoundedDepth(double value)
{
    // Rounds rather than truncates, because IsFilterParameter also accepts values just below an
    // even number: 3.9999996 has to become 4, while a plain cast would give 3.
    return int(std::lround(value));
}

} // namespace

// Holds no state; everything lives in the instance. The handlers fall into three kinds: those that
// start the next step of the loop, those that store a setting and ask for new control matrices,
// and those that keep related settings consistent and write the corrected values back to their
// tags.
template <>
struct TagGroup<Control>
{
    // The loop: each result's tag hands what was published (or written) to the next step.

    static void UpdateFilteredProfileArray(CdControlInstance &cd, const TagUpdate &u)
    {
        // The next step works from the values on the tag, not from a direct call by the code that
        // computed them, so this tag must exist and keep its handler for the loop to go on.
        cd.CheckFilteredProfile(u.values, u.index);
    }
    static void UpdateCdControlErrorProfileArray(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.CheckErrorProfile(u.values, u.index);
    }
    static void UpdateCdControlPositionDeltaArray(CdControlInstance &cd, const TagUpdate &u)
    {
        // The last step of the chain that is started from a tag here. The remaining error and
        // model delta arrays have no handler, so publishing them does not start another round.
        cd.CheckPositionChange(u.values, u.index);
    }

    // Optimization and averaging.

    template <typename T>
    static void TakeAndRebuild(CdControlInstance &cd, const TagUpdate &u, T &held)
    {
        // The new value must be held before the matrices are requested, or they could be built
        // from the old setting. The type is a template parameter so that the integer mode and the
        // double factors can share this function.
        cd.TakeScalar(u, held);
        // Nothing here compares the value with the previous one, so a write that leaves the
        // setting as it was also requests the matrices.
        cd.RequestControlMatrices();
    }
    static void UpdateCdControlOptimizationMode(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeAndRebuild(cd, u, cd.m_cdControlOptimizationMode);
    }
    static void UpdateCdControlOptimizationControls(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeAndRebuild(cd, u, cd.m_cdControlOptimizationControls);
    }
    static void UpdateCdControlOptimizationSmoothing(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeAndRebuild(cd, u, cd.m_cdControlOptimizationSmoothing);
    }
    static void UpdateCdControlOptimizationSplitting(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeAndRebuild(cd, u, cd.m_cdControlOptimizationSplitting);
    }

    // Checks the update element by element against the held table, so one bad element does not
    // cost the good ones beside it. An update that reaches past the end of the table changes
    // nothing, but the table is still published and the matrices are still requested.
    static void UpdateCdControlOptimizationFrequencies(CdControlInstance &cd, const TagUpdate &u)
    {
        DoubleArray &table = cd.m_cdControlOptimizationFrequencies;
        // The last element touched is index + size - 1, so the sum may equal the table size but
        // not exceed it. With 5 entries, 2 values at index 3 fit, while 3 values at index 3 are
        // dropped as a whole.
        if (cd.m_nbrZones > 0 && u.index + u.values.size() <= table.size()) {
            for (int k = 0; k < u.values.size(); ++k) {
                double value = 0.0;
                const bool ok = FiniteDouble(u.values.at(k), value);
                // A reference into the table, so the assignments below change the instance
                // directly and the old value can serve as the fallback.
                double &held = table[u.index + k];
                // A refused element keeps its old value: with 0.3 held, a write of 1.7 leaves 0.3.
                // If the old value is itself outside 0..1, for example -1, it is replaced by 0.0.
                if (ok && value >= 0.0 && value <= 1.0)
                    held = value;
                else if (held < 0.0 || held > 1.0)
                    held = 0.0;
            }
        }
        // The whole table goes back, so refused elements are undone on the tag.
        jvl::UpdateChangedValues(u.tag, table, 0, 0);
        // Requested once after the loop, so a write of many elements leads to one request and the
        // matrices are based on the finished table.
        cd.RequestControlMatrices();
    }

    // The position average bounds the averaging range from inside.
    static void BoundAveragingMaximum(CdControlInstance &cd)
    {
        // The limit gives way, never the average: with an average of 60 and a maximum of 50, the
        // maximum becomes 60. A maximum above the average stays as it is.
        if (cd.m_cdControlPositionAverage > cd.m_cdControlAveragingMaximum)
            cd.m_cdControlAveragingMaximum = cd.m_cdControlPositionAverage;
        // Published whether or not the limit moved, because the tag may still show a written value
        // that differs from the one now held.
        jvl::UpdateValue(cd.Tag(QStringLiteral(".CdControl.Averaging.Maximum")),
                         cd.m_cdControlAveragingMaximum, 0);
    }
    static void BoundAveragingMinimum(CdControlInstance &cd)
    {
        // The mirror of the upper limit: with an average of 40 and a minimum of 50, the minimum
        // comes down to 40. Once both functions have run, minimum <= average <= maximum holds for
        // the average at that moment.
        if (cd.m_cdControlAveragingMinimum > cd.m_cdControlPositionAverage)
            cd.m_cdControlAveragingMinimum = cd.m_cdControlPositionAverage;
        jvl::UpdateValue(cd.Tag(QStringLiteral(".CdControl.Averaging.Minimum")),
                         cd.m_cdControlAveragingMinimum, 0);
    }
    static void UpdateCdControlAveragingMode(CdControlInstance &cd, const TagUpdate &u)
    {
        // A change of mode is also the occasion to fit both limits around the present average
        // again, since the average can have moved since the limits were last written.
        cd.TakeScalar(u, cd.m_cdControlAveragingMode);
        // The mode's row stands before both limits in Setup, so this handler cannot take their
        // tags for granted. The bounding functions look their tag up again and pass it on without
        // a test, which makes this check their precondition.
        if (cd.Tag(QStringLiteral(".CdControl.Averaging.Maximum")))
            BoundAveragingMaximum(cd);
        if (cd.Tag(QStringLiteral(".CdControl.Averaging.Minimum")))
            BoundAveragingMinimum(cd);
    }
    static void UpdateCdControlAveragingMaximum(CdControlInstance &cd, const TagUpdate &u)
    {
        // Leaves before anything is stored or published unless the update is exactly one value at
        // index 0.
        if (u.index != 0 || u.values.size() != 1)
            return;
        // The written value is stored first and corrected second. With an average of 45, a write
        // of 30 is held as 30, then raised to 45 by the next call, and 45 is what goes back to the
        // tag.
        cd.TakeScalar(u, cd.m_cdControlAveragingMaximum);
        BoundAveragingMaximum(cd);
    }
    static void UpdateCdControlAveragingMinimum(CdControlInstance &cd, const TagUpdate &u)
    {
        if (u.index != 0 || u.values.size() != 1)
            return;
        cd.TakeScalar(u, cd.m_cdControlAveragingMinimum);
        // Must follow TakeScalar so that it judges the new value: a write of 70 with an average of
        // 45 ends as 45, both in the instance and on the tag.
        BoundAveragingMinimum(cd);
    }
    static void UpdateCdControlAveragingDeltaMax(CdControlInstance &cd, const TagUpdate &u)
    {
        // Stored without a request for new matrices, unlike the optimization settings above; the
        // same goes for the averaging depth.
        cd.TakeScalar(u, cd.m_cdControlAveragingDeltaMax);
    }
    static void UpdateCdControlAveragingDepth(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_cdControlAveragingDepth);
    }

    // Profile filter: the parameter sets the default depth, the adaption the maximum to
    // which quiet profiles let the current depth grow; the counter follows.

    static bool TakeFilterValue(const TagUpdate &u, double &held)
    {
        // The result tells whether the update had the right shape, not whether its value was
        // accepted. The callers stop on false and leave every depth and tag untouched.
        if (u.index != 0 || u.values.size() != 1)
            return false;
        double value = 0.0;
        const bool ok = FiniteDouble(u.values.at(0), value);
        // The two filter tags have no range() in their rows, since a rule of factors plus even
        // depths does not fit a plain range, so this is where their values are checked. With 4.0
        // held, a write of 5.0 is refused and 4.0 remains.
        if (ok && IsFilterParameter(value))
            held = value;
        else if (held < 0.0 || held > 100.0)
            held = kDefaultFilterParameter;
        // Also true after a refused value, so that the caller goes on and publishes the held value
        // over the refused one.
        return true;
    }

    static void PublishCounter(CdControlInstance &cd)
    {
        // The counter has a table of its own and its tag may be absent when a filter setting is
        // handled. The callers set m_cdControlCounter beforehand, so the new count is held even
        // when it cannot be published.
        if (cd.Tag(QStringLiteral(".CdControl.Counter")))
            cd.UpdateChangesCdControlCounter(cd.m_cdControlCounter);
    }

    // Sets the minimum depth from the parameter, restarts the current depth there, moves the
    // maximum up if it has fallen below, and reloads the counter. The order matters, as each step
    // uses the result of the one before.
    static void UpdateFilteredProfileParameter(CdControlInstance &cd, const TagUpdate &u)
    {
        // Both are references, so the correction of the adaption further down changes the instance
        // as well as the tag.
        double &p = cd.m_filteredProfileParameter;
        double &a = cd.m_filteredProfileAdaption;
        if (!TakeFilterValue(u, p))
            return;
        // A parameter of 8 gives a minimum depth of 8, while an exponential factor such as 0.2
        // gives the default depth of 4.
        cd.m_adaptiveDepthMinimum = p <= 1.0 ? kDefaultFilterDepth : RoundedDepth(p);
        // Depth gained through quiet profiles is given up here. This also happens when the written
        // value was refused, because the function goes on with the held parameter.
        cd.m_adaptiveDepth = cd.m_adaptiveDepthMinimum;
        // An adaption of practically zero means the depth is fixed: the maximum equals the minimum
        // and leaves no room to grow. The small threshold avoids an exact comparison of doubles
        // with 0.
        if (a < 1e-6) {
            cd.m_adaptiveDepthMaximum = cd.m_adaptiveDepthMinimum;
        } else if (jvl::BridgePublication *adaption = cd.Tag(QStringLiteral(".FilteredProfile.Adaption"))) {
            // Applies to an adaption given as a depth. If the parameter goes up to 12 while
            // adaption and maximum are 8, both become 12 and the adaption tag is updated. Without
            // its tag nothing is corrected here, but UpdateFilteredProfileAdaption makes the same
            // correction when it runs.
            if (a > 1.0 && cd.m_adaptiveDepthMaximum < cd.m_adaptiveDepthMinimum) {
                cd.m_adaptiveDepthMaximum = cd.m_adaptiveDepthMinimum;
                a = cd.m_adaptiveDepthMinimum;
                jvl::UpdateValue(adaption, a, 0);
            }
        }
        // Puts the held parameter back on its own tag, which replaces a refused value.
        jvl::UpdateValue(u.tag, p, 0);
        // The counter starts over from the full depth in global mode 0, so a parameter of 8 gives
        // a count of 8. In any other mode it is held at 0.
        cd.m_cdControlCounter = cd.m_actuatorGlobalMode == 0 ? cd.m_adaptiveDepth : 0;
        PublishCounter(cd);
    }

    // Derives the maximum depth from the adaption, then fits the current depth and the counter
    // under it. The parameter is just read here, so its handler must have set the minimum depth
    // for the comparison below to make sense.
    static void UpdateFilteredProfileAdaption(CdControlInstance &cd, const TagUpdate &u)
    {
        const double p = cd.m_filteredProfileParameter;
        double &a = cd.m_filteredProfileAdaption;
        if (!TakeFilterValue(u, a))
            return;
        if (a > 0.0 && a <= 1.0) {
            // Each 0.1 by which the adaption lies below the parameter adds one step to the default
            // depth. A parameter of 0.5 and an adaption of 0.2 give 3 steps and a maximum of 7;
            // rounding matters, as the division may come out just under 3. An adaption above the
            // parameter gives a negative number, which qMax turns into 0 steps, so the maximum is
            // 4.
            cd.m_adaptiveDepthMaximum = qMax(0, RoundedDepth((p - a) / 0.1)) + kDefaultFilterDepth;
        } else if (a > 1.0) {
            // Above 1 the adaption is itself the maximum depth, and IsFilterParameter has already
            // limited new values to even numbers up to 100.
            cd.m_adaptiveDepthMaximum = RoundedDepth(a);
        } else {
            // Reached with an adaption of 0, which turns the growth off: the current depth goes
            // back to the minimum as well, so no earlier growth is left over.
            cd.m_adaptiveDepthMaximum = cd.m_adaptiveDepthMinimum;
            cd.m_adaptiveDepth = cd.m_adaptiveDepthMinimum;
        }
        if (cd.m_adaptiveDepthMinimum <= cd.m_adaptiveDepthMaximum) {
            // Lowers a depth that has outgrown the new maximum but does not raise one: depth 10
            // with a new maximum of 6 becomes 6, and depth 4 stays 4. Growing is left to the
            // control cycle.
            cd.m_adaptiveDepth = qMin(cd.m_adaptiveDepth, cd.m_adaptiveDepthMaximum);
        } else if (a > 1.0) {
            // An adaption depth below the minimum would turn the range upside down. With a minimum
            // of 12 and a written adaption of 8, both the maximum and the adaption become 12.
            cd.m_adaptiveDepthMaximum = cd.m_adaptiveDepthMinimum;
            a = cd.m_adaptiveDepthMinimum;
        }
        // Comes after all corrections so that the tag shows the final adaption, be it accepted,
        // raised to the minimum or kept after a refusal.
        jvl::UpdateValue(u.tag, a, 0);
        // The running count is cut down but not restarted, in contrast to a change of the
        // parameter. With a depth of 6, a count of 9 becomes 6 and a count of 3 goes on from 3.
        // Outside global mode 0 it is 0.
        cd.m_cdControlCounter =
            cd.m_actuatorGlobalMode == 0 ? qMin(cd.m_cdControlCounter, cd.m_adaptiveDepth) : 0;
        PublishCounter(cd);
    }

    static void UpdateFilteredProfile2SigmaLimit(CdControlInstance &cd, const TagUpdate &u)
    {
        // Just the limit is stored; depth, maximum and counter stay as they are until the limit is
        // next applied to a profile.
        cd.TakeScalar(u, cd.m_filteredProfile2SigmaLimit);
    }

    static TagTable Counter();
    static TagTable FilteredProfile();
    static TagTable MappedErrorProfile();
    static TagTable Output();
    static TagTable Setup();
};

// A table of one row without a handler: the count flows from the instance to the tag through
// PublishCounter, and a value written to the tag is not taken back by this table.
TagTable TagGroup<Control>::Counter()
{
    static const TagSpec specs[] = {
        TagSpec(".CdControl.Counter", TagKind::Volatile, QMetaType::Int, 4,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: value of the CD control counter, normally counting down and then reloading to the advised filter depth"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlCounter); }),
    };
    return MakeTagTable(specs);
}

// The array's handler starts the next step of the loop, whereas the statistics have none. Whatever
// the next step needs from the statistics must therefore be in place before the array is
// published.
TagTable TagGroup<Control>::FilteredProfile()
{
    using G = TagGroup<Control>;
    static const TagSpec specs[] = {
        TagSpec(".FilteredProfile.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of filtered profile array holding the filtered values of the appropriate sensor across the web"))
            .columns(kStatistics),
        TagSpec(".FilteredProfile.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: filtered profile array holding the filtered values of the appropriate sensor across the web"))
            .columns(1, TagUnit::Databoxes)
            .handler(&G::UpdateFilteredProfileArray, TagSignal::EveryUpdate, 2),
    };
    return MakeTagTable(specs);
}

// The array has one column per zone, while the filtered profile has one per databox. Neither row
// has a handler, so publishing this result does not drive the loop.
TagTable TagGroup<Control>::MappedErrorProfile()
{
    static const TagSpec specs[] = {
        TagSpec(".MappedErrorProfile.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of mapped error profile array holding the mapped (and filtered..) values of the error profile used for CD controls"))
            .columns(kStatistics),
        TagSpec(".MappedErrorProfile.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: mapped error profile array holding the mapped (and filtered..) values of the error profile used for CD controls"))
            .columns(1, TagUnit::Zones),
    };
    return MakeTagTable(specs);
}

// The error profile and the position delta have handlers and carry the loop on; the other results
// are for display and reading. Widths differ as well: the position delta has one column per zone,
// and the other arrays here have one per databox, so the two kinds cannot be compared index by
// index.
TagTable TagGroup<Control>::Output()
{
    using G = TagGroup<Control>;
    static const TagSpec specs[] = {
        TagSpec(".CdControl.ErrorProfile.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of CD control error profile array holding the actual error profile before the current control action"))
            .columns(kStatistics),
        TagSpec(".CdControl.ErrorProfile.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control error profile array holding the actual error profile before the current control action"))
            .columns(1, TagUnit::Databoxes)
            .handler(&G::UpdateCdControlErrorProfileArray, TagSignal::EveryUpdate, 2),
        TagSpec(".CdControl.PositionDelta.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of CD control position delta array holding the actuator position changes due to the current control action"))
            .columns(kStatistics),
        TagSpec(".CdControl.PositionDelta.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control position delta array holding the actuator position changes due to the current control action"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateCdControlPositionDeltaArray, TagSignal::EveryUpdate, 2),
        TagSpec(".CdControl.RemainingError.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of CD control remaining error array holding the error profile which is expected to remain after the current control action"))
            .columns(kStatistics),
        TagSpec(".CdControl.RemainingError.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control remaining error array holding the error profile which is expected to remain after the current control action"))
            .columns(1, TagUnit::Databoxes),
        TagSpec(".CdControl.ModelDelta.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of CD control model delta array holding the expected sensor changes due to the current control action"))
            .columns(kStatistics),
        TagSpec(".CdControl.ModelDelta.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control model delta array holding the expected sensor changes due to the current control action"))
            .columns(1, TagUnit::Databoxes),
        TagSpec(".CdControl.ModelDelta.Filtered", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control model delta filtered array holding the expected filtered sensor changes due to the current control action"))
            .columns(1, TagUnit::Databoxes),
    };
    return MakeTagTable(specs);
}

// The order of rows matters to the handlers: the averaging mode stands before its limits and the
// filter parameter before its adaption, which is why those handlers look up the later tags before
// using them. The frequencies are the one resizable row, sized in half zones and without
// initialFrom().
TagTable TagGroup<Control>::Setup()
{
    using G = TagGroup<Control>;
    // The averaging limits are the rows that name Refusal::Keep. Their accepted range is wide,
    // -10000 to 10000, and the real restriction comes from the position average in their handlers.
    // The two filter rows have no range() because TakeFilterValue does that check.
    static const TagSpec specs[] = {
        TagSpec(".CdControl.Optimization.Mode", TagKind::StoredConfiguration, QMetaType::Int, 1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: position optimization mode for CD control, 0 = none, 1 = average, 2 = minimize, 3 = maximize"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlOptimizationMode); })
            .range(0, 3, 1)
            .handler(&G::UpdateCdControlOptimizationMode),
        TagSpec(".CdControl.Optimization.Controls", TagKind::StoredConfiguration, QMetaType::Double, 90.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: position optimization controls in [%], 0[%] = absolute optimization mode .. 100[%] = relative optimization mode"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlOptimizationControls); })
            .range(0.0, 100.0, 90.0)
            .handler(&G::UpdateCdControlOptimizationControls),
        TagSpec(".CdControl.Optimization.Smoothing", TagKind::StoredConfiguration, QMetaType::Double, 0.2,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: smoothing factor for actuator position optimization"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlOptimizationSmoothing); })
            .range(0.0, 1000.0, 0.2)
            .handler(&G::UpdateCdControlOptimizationSmoothing),
        TagSpec(".CdControl.Optimization.Splitting", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: splitting factor for position optimization with frequency splitting"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlOptimizationSplitting); })
            .range(0.0, 1000.0, 0.0)
            .handler(&G::UpdateCdControlOptimizationSplitting),
        TagSpec(".CdControl.Optimization.Frequencies", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: table with frequencies / wavelengths to calculate frequency splitting between different actuator systems, for example with 2 moisture CD controls"))
            .columns(1, TagUnit::HalfZones)
            .handler(&G::UpdateCdControlOptimizationFrequencies),
        TagSpec(".CdControl.Averaging.Mode", TagKind::StoredConfiguration, QMetaType::Int, 1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: averaging mode for CD control, 0 = no averaging, 1 = fixed averaging, 2 = minimized averaging, 3 = maximized averaging"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlAveragingMode); })
            .range(0, 3, 1)
            .handler(&G::UpdateCdControlAveragingMode),
        TagSpec(".CdControl.Averaging.Maximum", TagKind::StoredConfiguration, QMetaType::Double, 50.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: maximum position for CD control averaging [%,EU]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlAveragingMaximum); })
            .range(-10000.0, 10000.0, 50.0, Refusal::Keep)
            .handler(&G::UpdateCdControlAveragingMaximum),
        TagSpec(".CdControl.Averaging.Minimum", TagKind::StoredConfiguration, QMetaType::Double, 50.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: minimum position for CD control averaging [%,EU]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlAveragingMinimum); })
            .range(-10000.0, 10000.0, 50.0, Refusal::Keep)
            .handler(&G::UpdateCdControlAveragingMinimum),
        TagSpec(".CdControl.Averaging.DeltaMax", TagKind::StoredConfiguration, QMetaType::Double, 4.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: maximum position delta for CD control averaging [%,EU]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlAveragingDeltaMax); })
            .range(0.0, 100.0, 4.0)
            .handler(&G::UpdateCdControlAveragingDeltaMax),
        TagSpec(".CdControl.Averaging.Depth", TagKind::StoredConfiguration, QMetaType::Double, 10.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: parameter to configure filtering behavior for CD control averaging, < 1 makes it an exponential filter with exactly that filter factor, e.g. 0.2 means 20% of the latest value, and 80% history. Integer values above 1 will configure it as floating average filtering, with this giving the filter depth"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlAveragingDepth); })
            .range(0.0, 100.0, 10.0)
            .handler(&G::UpdateCdControlAveragingDepth),
        TagSpec(".FilteredProfile.Parameter", TagKind::StoredConfiguration, QMetaType::Double, 4.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: parameter to configure filtering behavior for the filtered profile, < 1 makes it an exponential filter with exactly that filter factor, e.g. 0.2 means 20% of the latest profile, and 80% history. Integer values above 1 will configure it as floating average filtering, with this giving the filter depth"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_filteredProfileParameter); })
            .handler(&G::UpdateFilteredProfileParameter),
        TagSpec(".FilteredProfile.Adaption", TagKind::StoredConfiguration, QMetaType::Double, 4.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: adaption parameter to configure filtering behavior for the filtered profile, if < 1 and < filtered profile parameter exponential filtering will be adapted between those 2 values, else if > filtered profile parameter adaption of filter depth of the averaging filter will take place between those 2 values"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_filteredProfileAdaption); })
            .handler(&G::UpdateFilteredProfileAdaption),
        TagSpec(".FilteredProfile.2SigmaLimit", TagKind::StoredConfiguration, QMetaType::Double, 2.5,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: relative 2-sigma limit to configure automatic switching of filtering depth for the filtered profile, a relative 2-sigma below the limit will increment the filter depth in steps of 2 up to the adaption parameter value, a 2-sigma above the limit will reset the filter depth to the default (4)"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_filteredProfile2SigmaLimit); })
            .range(0.0, 50.0, 2.5)
            .handler(&G::UpdateFilteredProfile2SigmaLimit),
    };
    return MakeTagTable(specs);
}

// Like the four functions after it, this makes a table available to other files, which cannot name
// the local key type Control.
TagTable ControlSetupTags()
{
    return TagGroup<Control>::Setup();
}

// Separate from the setup table, so the counter tag can be absent while the filter settings are
// handled; PublishCounter allows for that.
TagTable ControlCounterTags()
{
    return TagGroup<Control>::Counter();
}

TagTable FilteredProfileTags()
{
    return TagGroup<Control>::FilteredProfile();
}

TagTable MappedErrorProfileTags()
{
    return TagGroup<Control>::MappedErrorProfile();
}

// Returns the rows that include the handlers of the error profile and the position delta, so using
// this table is what links those two steps of the loop.
TagTable ControlOutputTags()
{
    return TagGroup<Control>::Output();
}

} // namespace cdcontrol
