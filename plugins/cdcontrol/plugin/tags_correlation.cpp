// Correlation and adaptive gain tags: the sensor delta, the correlation's weights,
// coefficient matrix and trends, the adaptive gain, and the settings of the correlation.
#include "cdcontrolinstance.h"
#include "taggroups.h"

#include <arraytexts.h>

namespace cdcontrol {

namespace {
// Connects the correlation tags to the control engine in both directions. Incoming tag updates
// pass through small static handlers into members of the CdControlInstance they are given, and two
// static tables tie each tag name to its type, size, default, limits and handler. Actual()
// describes results and trends, Setup() the operator's settings, and the two free functions at the
// end hand these tables out. Correlation is declared but never defined here: it serves purely as a
// template argument that selects this group. Nothing is calculated in the handlers; apart from the
// trend clearing they just store values.
struct Correlation;
} // namespace

// Holds static functions and no data, so one set of handlers can serve several instances; the
// state being changed is in the cd argument. Because Correlation sits in an unnamed namespace,
// this specialization is local to its translation unit, and another source file can use the same
// type name for its own group without a clash.
template <>
struct TagGroup<Correlation>
{
    // Works as a push button: a true value triggers the clearing, while false is ignored, so
    // resetting the tag to false does not clear the trends a second time.
    static void UpdateCdControlCorrelationTrendClear(CdControlInstance &cd, const TagUpdate &u)
    {
        // The size test has to stand before at(0), which must not be called on an empty list. A
        // single true at index 0 clears; the same value at index 1, or a list of two values, does
        // nothing.
        if (u.index == 0 && u.values.size() == 1 && u.values.at(0).toBool())
            cd.ClearCorrelationTrends();
    }

    // The engine reads these at their next use.
    static void UpdateCdControlSensorDeltaFilter(CdControlInstance &cd, const TagUpdate &u)
    {
        // In zones, limited by Setup() to 0..10. It is held apart from the correlation's own
        // filter range below, so changing one leaves the other as it is.
        cd.TakeScalar(u, cd.m_cdControlSensorDeltaFilter);
    }
    static void UpdateCdControlCorrelationFilterRange(CdControlInstance &cd, const TagUpdate &u)
    {
        // Also in zones but with a wider span, 0..100 and 5 by default. According to the tag text
        // it smooths both the model and the sensor changes ahead of the correlation.
        cd.TakeScalar(u, cd.m_correlationFilterRange);
    }
    static void UpdateCdControlCorrelationWeightLimit(CdControlInstance &cd, const TagUpdate &u)
    {
        // The default of 0 is also the lower end of the permitted range 0..100.
        cd.TakeScalar(u, cd.m_correlationWeightLimit);
    }
    static void UpdateCdControlCorrelationModel(CdControlInstance &cd, const TagUpdate &u)
    {
        // One of the two whole-number settings here, the other being the filtering depth. Setup()
        // limits it to 0..2, so adding another calculation model means widening that range and its
        // description along with the engine.
        cd.TakeScalar(u, cd.m_correlationModel);
    }
    static void UpdateCdControlCorrelationActuatorRange(CdControlInstance &cd, const TagUpdate &u)
    {
        // Given in actuator units, not in zones or databoxes. The range in Setup() begins at 1, so
        // zero is outside the permitted values.
        cd.TakeScalar(u, cd.m_correlationActuatorRange);
    }
    static void UpdateCdControlCorrelationCoeffMinimum(CdControlInstance &cd, const TagUpdate &u)
    {
        // Expressed in percent: the default is 30, not 0.3. Code comparing it with a coefficient
        // has to use the same scale.
        cd.TakeScalar(u, cd.m_correlationCoeffMinimum);
    }
    static void UpdateCdControlCorrelationAcceptedRange(CdControlInstance &cd, const TagUpdate &u)
    {
        // A percentage as well, 0..100 with 50 as default, and relative: it describes a share of a
        // range and not a number of databoxes.
        cd.TakeScalar(u, cd.m_correlationAcceptedRange);
    }
    static void UpdateCdControlCorrelationFilteringDepth(CdControlInstance &cd, const TagUpdate &u)
    {
        // A whole number from 0 to 480. The upper limit equals the number of columns of a stored
        // trend, so the depth can't be set beyond the trend length.
        cd.TakeScalar(u, cd.m_correlationFilteringDepth);
    }
    // Switches take any value as a bool; nothing is published back.
    static void TakeSwitch(const TagUpdate &u, bool &held)
    {
        if (u.index == 0 && u.values.size() == 1)
            held = u.values.at(0).toBool();
    }
    // The sense is negative: true switches the weighting at the edges off, and the default false
    // leaves it on.
    static void UpdateCdControlCorrelationWeightNoEdges(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeSwitch(u, cd.m_correlationWeightNoEdges);
    }
    // The other handlers don't look at this switch, so settings are accepted and kept while it is
    // off and are already in place when it is turned on.
    static void UpdateCdControlCorrelationEnable(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeSwitch(u, cd.m_correlationEnable);
    }

    // The stored trends continue in the engine.
    static void TakeTrendTime(CdControlInstance &cd, const TagUpdate &u)
    {
        JorvVArray2DateTimeArray(u.values, cd.m_correlationTrendTime);
    }
// Generates one function per numeric trend, with the same signature as the handlers so that its
// address fits the created() entries. TakeTrendCoeff, for example, converts u.values into
// cd.m_correlationTrendCoeff. The time trend is written out by hand because it needs the date-time
// converter. The body ends with a brace, which is why the uses below carry no semicolon.
#define CDCONTROL_TAKE_TREND(name, member) \
    static void name(CdControlInstance &cd, const TagUpdate &u) { JorvVArray2DoubleArray(u.values, cd.member); }
    // A further trend needs a line here, a member in CdControlInstance and a table entry in
    // Actual() with the same column count. The names differ by little more than "Raw", and as the
    // members go through the same conversion, the compiler won't notice if two of them are
    // swapped.
    CDCONTROL_TAKE_TREND(TakeTrendCoeff, m_correlationTrendCoeff)
    CDCONTROL_TAKE_TREND(TakeTrendLowerRaw, m_correlationTrendLowerRaw)
    CDCONTROL_TAKE_TREND(TakeTrendLower, m_correlationTrendLower)
    CDCONTROL_TAKE_TREND(TakeTrendUpperRaw, m_correlationTrendUpperRaw)
    CDCONTROL_TAKE_TREND(TakeTrendUpper, m_correlationTrendUpper)
    CDCONTROL_TAKE_TREND(TakeTrendGainRaw, m_correlationTrendGainRaw)
    CDCONTROL_TAKE_TREND(TakeTrendGain, m_correlationTrendGain)
#undef CDCONTROL_TAKE_TREND

    static TagTable Actual();
    // Both tables are defined further down, after kTrendLength, which Actual() needs.
    static TagTable Setup();
};

namespace {
// Common column count of the eight stored trends. They must stay equally long because the time
// trend is the axis of the other seven: column i of each belongs to time stamp i. The limit of the
// filtering depth in Setup() is a separate literal 480 and does not follow a change made here.
constexpr int kTrendLength = 480;
} // namespace

// Describes values that are mostly outputs. Trend.Clear is the one entry with an update handler;
// the trends have created() functions that take back stored contents, and the adaptive gain starts
// from the value the instance holds.
TagTable TagGroup<Correlation>::Actual()
{
    using G = TagGroup<Correlation>;
    // Built on the first call and reused afterwards, so entries can't depend on a particular
    // instance. QT_TRANSLATE_NOOP merely marks the texts for extraction and leaves them
    // untranslated; the wording is the lookup key, so editing a text detaches its existing
    // translations. Profiles are sized with TagUnit::Databoxes and follow the databox count,
    // whereas the statistics have 13 fixed columns and the matrix 21 by 21, that is 441
    // coefficients.
    static const TagSpec specs[] = {
        TagSpec(".CdControl.SensorDelta.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of CD control sensor delta array holding the actual sensor changes due to the current control action"))
            .columns(13),
        TagSpec(".CdControl.SensorDelta.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control sensor delta array holding the actual sensor changes due to the current control action"))
            .columns(1, TagUnit::Databoxes),
        TagSpec(".CdControl.SensorDelta.Filtered", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control sensor delta filtered array holding the actual filtered sensor changes due to the current control action"))
            .columns(1, TagUnit::Databoxes),
        TagSpec(".CdControl.Correlation.WeightArray", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation weighting array holding the actual weighting profile of the filtered model and sensor delta arrays"))
            .columns(1, TagUnit::Databoxes),
        TagSpec(".CdControl.Correlation.CoeffMatrix", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation coefficient matrix holding the correlation coefficients for sensor and model data cross correlation"))
            .columns(21)
            .rows(21),
        TagSpec(".CdControl.Correlation.Trend.Clear", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation clear all correlation coefficient calculation trends"))
            .handler(&G::UpdateCdControlCorrelationTrendClear),
        TagSpec(".CdControl.Correlation.Trend.Time", TagKind::StoredResizable, QMetaType::QDateTime, QDateTime(),
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation calculation time stamp holding the trend axis for the correlation coefficient being identified"))
            .columns(kTrendLength)
            .created(&G::TakeTrendTime),
        TagSpec(".CdControl.Correlation.Trend.Coeff", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation coefficient calculation result holding the trend of the correlation coefficient being identified"))
            .columns(kTrendLength)
            .created(&G::TakeTrendCoeff),
        TagSpec(".CdControl.Correlation.Trend.LowerRaw", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation coefficient calculation result holding the trend of the lower raw databox being identified"))
            .columns(kTrendLength)
            .created(&G::TakeTrendLowerRaw),
        TagSpec(".CdControl.Correlation.Trend.Lower", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation coefficient calculation result holding the trend of the lower filtered databox being identified"))
            .columns(kTrendLength)
            .created(&G::TakeTrendLower),
        TagSpec(".CdControl.Correlation.Trend.UpperRaw", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation coefficient calculation result holding the trend of the upper raw databox being identified"))
            .columns(kTrendLength)
            .created(&G::TakeTrendUpperRaw),
        TagSpec(".CdControl.Correlation.Trend.Upper", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation coefficient calculation result holding the trend of the upper filtered databox being identified"))
            .columns(kTrendLength)
            .created(&G::TakeTrendUpper),
        TagSpec(".CdControl.Correlation.Trend.GainRaw", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation coefficient calculation result holding the trend of the raw CD control gain being identified"))
            .columns(kTrendLength)
            .created(&G::TakeTrendGainRaw),
        TagSpec(".CdControl.Correlation.Trend.Gain", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control correlation coefficient calculation result holding the trend of the CD control gain being identified"))
            .columns(kTrendLength)
            .created(&G::TakeTrendGain),
        TagSpec(".CdControl.AdaptiveGain", TagKind::Volatile, QMetaType::Double, 1.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: value of the CD control adaptive gain telling how much actuators position change will be caused by a sensor value change"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlAdaptiveGain); }),
    };
    return MakeTagTable(specs);
}

// Describes the settings, all of them stored as configuration. Each entry pairs an initialFrom()
// function, which reads the member, with a handler that writes the same member; the two must name
// the same one, or the tag would show a different setting from the one it changes.
TagTable TagGroup<Correlation>::Setup()
{
    using G = TagGroup<Correlation>;
    // The arguments of range() are minimum, maximum and default. The default also appears in the
    // constructor and partly in the text: ActuatorRange has 3.0, range(1.0, 10.0, 3.0) and
    // "[1..10, default 3]", so a change has to be made in all three places. The two Bool entries
    // have no range. The lambdas capture nothing and receive the instance as an argument, which
    // lets the shared static table work for whichever instance is asked.
    static const TagSpec specs[] = {
        TagSpec(".CdControl.SensorDelta.Filter", TagKind::StoredConfiguration, QMetaType::Double, 1.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control sensor delta filter parameter (nbr. zones) for filtering the actual sensor changes due to the current control action"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlSensorDeltaFilter); })
            .range(0.0, 10.0, 1.0)
            .handler(&G::UpdateCdControlSensorDeltaFilter),
        TagSpec(".CdControl.Correlation.FilterRange", TagKind::StoredConfiguration, QMetaType::Double, 5.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control correlation filter range parameter (nbr. zones) for filtering the actual model and sensor changes for correlation calculations"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_correlationFilterRange); })
            .range(0.0, 100.0, 5.0)
            .handler(&G::UpdateCdControlCorrelationFilterRange),
        TagSpec(".CdControl.Correlation.WeightNoEdges", TagKind::StoredConfiguration, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control correlation weighting parameter for disabling (true) the actual weighting profile of the filtered model and sensor delta arrays at the edges"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_correlationWeightNoEdges); })
            .handler(&G::UpdateCdControlCorrelationWeightNoEdges),
        TagSpec(".CdControl.Correlation.WeightLimit", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control correlation weighting limit parameter for filtering the actual weighting profile of the filtered model and sensor delta arrays"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_correlationWeightLimit); })
            .range(0.0, 100.0, 0.0)
            .handler(&G::UpdateCdControlCorrelationWeightLimit),
        TagSpec(".CdControl.Correlation.Model", TagKind::StoredConfiguration, QMetaType::Int, 2,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control correlation calculation model parameter, 0 = Pearson's, 1 = Xoru difference, 2 = Xoru difference ^ 2 (default)"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_correlationModel); })
            .range(0, 2, 2)
            .handler(&G::UpdateCdControlCorrelationModel),
        TagSpec(".CdControl.Correlation.ActuatorRange", TagKind::StoredConfiguration, QMetaType::Double, 3.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control correlation calculation actuator range in actuator units [1..10, default 3]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_correlationActuatorRange); })
            .range(1.0, 10.0, 3.0)
            .handler(&G::UpdateCdControlCorrelationActuatorRange),
        TagSpec(".CdControl.Correlation.CoeffMinimum", TagKind::StoredConfiguration, QMetaType::Double, 30.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control correlation coefficient minimum limit [ 0..100%, default 30% ]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_correlationCoeffMinimum); })
            .range(0.0, 100.0, 30.0)
            .handler(&G::UpdateCdControlCorrelationCoeffMinimum),
        TagSpec(".CdControl.Correlation.AcceptedRange", TagKind::StoredConfiguration, QMetaType::Double, 50.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control correlation calculation relative range for accepting lower and upper center databox values [ 0..100%, default 50% ]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_correlationAcceptedRange); })
            .range(0.0, 100.0, 50.0)
            .handler(&G::UpdateCdControlCorrelationAcceptedRange),
        TagSpec(".CdControl.Correlation.FilteringDepth", TagKind::StoredConfiguration, QMetaType::Int, 10,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control correlation calculation filter depth for averaging lower and upper center databox values"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_correlationFilteringDepth); })
            .range(0, 480, 10)
            .handler(&G::UpdateCdControlCorrelationFilteringDepth),
        TagSpec(".CdControl.Correlation.Enable", TagKind::StoredConfiguration, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control correlation calculation parameter to enable usage of lower and upper center databox values"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_correlationEnable); })
            .handler(&G::UpdateCdControlCorrelationEnable),
    };
    return MakeTagTable(specs);
}

// Gives other source files access to the table, as they can't name Correlation and therefore can't
// call the group directly.
TagTable CorrelationTags()
{
    return TagGroup<Correlation>::Actual();
}

// Kept apart from CorrelationTags() so that settings and actual values can be registered
// independently of each other.
TagTable CorrelationSetupTags()
{
    return TagGroup<Correlation>::Setup();
}

} // namespace cdcontrol
