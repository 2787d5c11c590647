// Actuator setup values: gain, response shape and widths, position limits, deadband and
// steps, the off-sheet zone mode, flags and times. Slice-lip types (4 and 9) fall back to
// limits of their own.
#include "cdcontrolinstance.h"
#include "gradetables.h"
#include "taggroups.h"

#include <finitenumbers.h>

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>

#include <cmath>

namespace cdcontrol {

namespace {
// Handles operator-set actuator values: when a setup tag changes, a handler takes the value into a
// member of the CdControlInstance and then refreshes what is derived from it, such as the adaptive
// gain, the response curve, the shrinkage mapping or the cycle timer. ActuatorSetup is only a key
// that selects the TagGroup specialization, so it needs no definition. Two tables, one for gains
// and one for limits, tie each tag to its default, range, initial value and handler. The instance
// members are the shared state: the table lambdas read them for initial values and the handlers
// overwrite them, so a handler must store its value before it calls a calculation.
struct ActuatorSetup;

} // namespace

// Returns true and sets width only if the bump test yields a usable databox width. On false, width
// keeps the value the caller put there, so callers must test the result before using it.
bool CdControlInstance::DataboxWidthFromBumpTest(double &width) const
{
    // Two zones and two databoxes are the least that can give a width. With fewer, the method
    // leaves quietly, because having no bump test is a normal state. The check also keeps the
    // indexes 0 and 1 in the log call below within bounds.
    if (m_bumpTestZones.size() < 2 || m_bumpTestDataboxes.size() < 2)
        return false;
    const double calculated = CalculateBumpTestDataboxWidth();
    // Exactly 0.0 is how the calculation reports that no width could be found. This case is
    // logged, unlike the one above, because bump-test data is present but gives no result.
    if (calculated == 0.0) {
        Log(1, QStringLiteral("databox physical width not calculated: bump-test databoxes %1 and %2 give no width")
                   .arg(m_bumpTestDataboxes[0])
                   .arg(m_bumpTestDataboxes[1]));
        return false;
    }
    width = calculated;
    return true;
}

// Handlers are static and get the instance as an argument, so the tables can hold them as plain
// function pointers. Those that go on to recalculate something or write a grade row first check
// oneValueAtStart and leave everything untouched if it fails, while those that only store a value
// hand the update straight to TakeScalar or TakeSwitch.
template <>
struct TagGroup<ActuatorSetup>
{
    // Slice-lip head boxes and coaters (types 4 and 9) have wider ranges of their own.
    static bool SliceLip(const CdControlInstance &cd) { return cd.m_actuatorType == 4 || cd.m_actuatorType == 9; }

    // Builds the range for a value whose fallback depends on the actuator type. Only the fallback
    // is exchanged: minimum and maximum still come from the tag's spec, so a slice-lip fallback
    // has to lie within them, as 2000 does within -10000 to 10000.
    static TagRange Fallback(const CdControlInstance &cd, const TagUpdate &u, double sliceLip)
    {
        // This is a copy, so the shared static spec stays unchanged and a later change of the
        // actuator type takes effect at the next update.
        TagRange range = u.spec.valueRange;
        if (SliceLip(cd))
            range.fallback = sliceLip;
        return range;
    }

    // Takes the gain, then the reference that belongs to it, then stores the gain in the current
    // grade row. The order matters, since the calculation and the row both read the member and not
    // the written tag value.
    static void UpdateActuatorRelativeGain(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        cd.TakeScalar(u, cd.m_actuatorRelativeGain, Fallback(cd, u, 50.0));
        // The current profile average becomes the reference of the new gain.
        if (cd.Tag(QStringLiteral(".Actuator.GainReference")))
            cd.CalculateAdaptiveGain(true);
        // Column 0 of the response row holds the gain, column 1 the gain reference and column 2
        // the response width. The numbers in the three handlers must stay in step with the column
        // order of that grade table.
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::Response, {{0, cd.m_actuatorRelativeGain}});
    }
    // Counterpart of the gain handler. It passes false to CalculateAdaptiveGain because the
    // reference has just been entered here, whereas the gain handler passes true to have the
    // profile average taken as the new reference.
    static void UpdateActuatorGainReference(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        cd.TakeScalar(u, cd.m_actuatorGainReference);
        if (cd.Tag(QStringLiteral(".Actuator.RelativeGain")))
            cd.CalculateAdaptiveGain(false);
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::Response, {{1, cd.m_actuatorGainReference}});
    }
    // The width shapes the response curve, and the control matrices depend on that curve. The
    // curve is therefore recalculated before new matrices are requested; the other order could
    // build them from the old shape.
    static void UpdateActuatorResponseWidth(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        cd.TakeScalar(u, cd.m_actuatorResponseWidth);
        cd.CalculateActuatorResponse(0, 0, 1.0);
        cd.RequestControlMatrices();
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::Response, {{2, cd.m_actuatorResponseWidth}});
    }
    // Follows the same sequence as the response width, but writes no grade row, so the mode is not
    // stored per grade by this handler.
    static void UpdateActuatorResponseMode(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        cd.TakeScalar(u, cd.m_actuatorResponseMode);
        cd.CalculateActuatorResponse(0, 0, 1.0);
        cd.RequestControlMatrices();
    }
    // A new zone width can change the databox width derived from the bump test, and both widths
    // matter for the mapping between zones and databoxes. The zone width is stored first, then the
    // databox width, and the mapping comes last so that it sees both new values.
    static void UpdateActuatorPhysicalWidth(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        cd.TakeScalar(u, cd.m_actuatorPhysicalWidth);
        double width = 0.0;
        if (cd.DataboxWidthFromBumpTest(width)) {
            // The member is set even if the databox tag can't be found, so the calculation below
            // works with the new width in either case. Publishing it is the optional part.
            cd.m_databoxPhysicalWidth = width;
            if (cd.Tag(QStringLiteral(".Databox.PhysicalWidth")))
                cd.UpdateChangesDataboxPhysicalWidth(width);
        }
        // Runs outside the condition above, because the new zone width alone is reason enough to
        // renew the mapping when no bump test is available.
        cd.CalculateShrinkageMapping();
    }

    // The fallbacks of the position tags form a set. Ordinary actuators get 0 to 100 with CD
    // control kept to 5 to 95, slice lips get -2000 to 2000 with CD control kept to -1800 to 1800.
    // Both leave CD control a margin of 5 percent of the span at each end, so change these numbers
    // together.
    static void UpdateActuatorPositionMaximum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorPositionMaximum, Fallback(cd, u, 2000.0));
    }
    static void UpdateActuatorPositionMinimum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorPositionMinimum, Fallback(cd, u, -2000.0));
    }
    static void UpdateCdControlPositionMaximum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_cdControlPositionMaximum, Fallback(cd, u, 1800.0));
    }
    static void UpdateCdControlPositionMinimum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_cdControlPositionMinimum, Fallback(cd, u, -1800.0));
    }
    // The slice-lip fallback 0.0 is the middle of -1800 to 1800, just as the ordinary 50.0 is the
    // middle of 5 to 95.
    static void UpdateCdControlPositionAverage(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_cdControlPositionAverage, Fallback(cd, u, 0.0));
    }
    // The deadband must stay below the span of the actuator positions.
    static void UpdateActuatorPositionDeadband(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        // The upper limit depends on two other members, which a fixed range in the spec can't
        // express, so this handler checks the value itself instead of calling TakeScalar.
        const double span = cd.m_actuatorPositionMaximum - cd.m_actuatorPositionMinimum;
        double &held = cd.m_actuatorPositionDeadband;
        // Both upper bounds apply. With positions from 0 to 100 the span is 100, so 0.5 fits and
        // 150 does not; with -2000 to 2000 the span is 4000, yet 1500 is still refused because of
        // the bound of 1000. A NaN fails the comparisons and never fits.
        const auto fits = [span](double value) { return value >= 0.0 && value <= 1000.0 && value < span; };
        double written = 0.0;
        const bool ok = FiniteDouble(u.values.at(0), written);
        // There are three outcomes: a good entry replaces the held value, a bad entry leaves a
        // held value that still fits, and the type's fallback is used only if the held value
        // doesn't fit either, for instance after the position limits were narrowed.
        if (ok && fits(written))
            held = written;
        else if (!fits(held))
            held = SliceLip(cd) ? 1.0 : 0.1;
        // Writes back the value actually held, so that after a refused entry the tag shows the
        // deadband in use and not the refused number.
        jvl::UpdateValue(u.tag, held, 0);
    }
    static void UpdateActuatorDifferenceMaximum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorDifferenceMaximum);
    }
    // Slice lips fall back to a bending limit of 500, while other types fall back to the spec's 0,
    // which turns the limit off. The difference and stepping limits have no such distinction and
    // use 0 for every type.
    static void UpdateActuatorBendingMaximum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorBendingMaximum, Fallback(cd, u, 500.0));
    }
    static void UpdateActuatorSteppingMaximum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorSteppingMaximum);
    }
    static void UpdateActuatorOffsheetZonesMode(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorOffsheetZonesMode);
    }

    // The four flags go through TakeSwitch, which needs no range, and their specs accordingly
    // declare none.
    static void UpdateActuatorAccelerationMode(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeSwitch(u, cd.m_actuatorAccelerationMode);
    }
    static void UpdateActuatorNoRealFeedbacks(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeSwitch(u, cd.m_actuatorNoRealFeedbacks);
    }
    static void UpdateActuatorNoRealStatus(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeSwitch(u, cd.m_actuatorNoRealStatus);
    }
    static void UpdateActuatorWaitForPositioned(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeSwitch(u, cd.m_actuatorWaitForPositioned);
    }

    static void UpdateActuatorTimeConstant(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorTimeConstant);
    }
    // Besides storing the cycle time, this starts or stops the timer that drives the actuator
    // cycle, so the timer follows the setting without a restart.
    static void UpdateActuatorSystemCycleTime(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        cd.TakeScalar(u, cd.m_actuatorSystemCycleTime);
        // The small threshold treats zero and values next to it as switched off, so the timer is
        // never started with a vanishing period. A setting of 5.0 starts it, 0 stops it.
        if (cd.m_actuatorSystemCycleTime > 1e-6)
            cd.StartTimer(cd.m_actuatorSystemCycleTimer, cd.m_actuatorSystemCycleTime);
        else
            cd.m_actuatorSystemCycleTimer.stop();
    }
    // The count includes both end positions, so 4001 steps over -2000 to 2000 give a resolution of
    // 1, and the ordinary 1001 over 0 to 100 give 0.1. These match the deadband fallbacks of 1.0
    // and 0.1.
    static void UpdateActuatorStepsForFullRange(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorStepsForFullRange, Fallback(cd, u, 4001));
    }

    static TagTable Gains();
    static TagTable Limits();
};

// Covers the values that describe how a zone acts on the web. Each default appears twice in a
// spec, once as the tag's default and once as the fallback of its range, and the two should be
// kept equal.
TagTable TagGroup<ActuatorSetup>::Gains()
{
    using G = TagGroup<ActuatorSetup>;
    // Being static, the specs are built once on the first call and outlive it, so pointers to them
    // stay valid. The initialFrom lambdas capture nothing and read the instance they are given,
    // which lets one table serve several instances.
    static const TagSpec specs[] = {
        TagSpec(".Actuator.RelativeGain", TagKind::StoredConfiguration, QMetaType::Double, 5.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: actuator relative gain = actuator zone change related to profile change, both given in appropriate engineering units"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorRelativeGain); })
            .range(-1000, 1000, 5.0)
            .handler(&G::UpdateActuatorRelativeGain),
        TagSpec(".Actuator.GainReference", TagKind::StoredConfiguration, QMetaType::Double, 45.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: actuator gain reference automatically holding the profile average when relative gain got set"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorGainReference); })
            .range(1, 1000, 45.0)
            .handler(&G::UpdateActuatorGainReference, TagSignal::EveryUpdate),
        TagSpec(".Actuator.Response.Width", TagKind::StoredConfiguration, QMetaType::Double, 3.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: relative width of actuator zone response, e.g. if the width of one actuator zone is 60 mm, and the total width of the response on the web is 180 mm, then the response width will be 3.0"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorResponseWidth); })
            .range(1, 10, 3.0)
            .handler(&G::UpdateActuatorResponseWidth),
        TagSpec(".Actuator.Response.Mode", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: mode for actuator zone response curve generation, mode = 0 uses a cosine function, mode = 1 uses a specially tailored polynomial function"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorResponseMode); })
            .range(-1, 3, 0.0)
            .handler(&G::UpdateActuatorResponseMode),
        TagSpec(".Actuator.PhysicalWidth", TagKind::StoredConfiguration, QMetaType::Double, 100.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl", "CD control setup data: physical width of an actuator zone [mm,EU]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorPhysicalWidth); })
            .range(1, 1000, 100.0)
            .handler(&G::UpdateActuatorPhysicalWidth),
    };
    return MakeTagTable(specs);
}

// Covers limits, deadband, flags, times and step count. The defaults here are those for ordinary
// actuators; slice-lip values come in only later, when a handler passes its own fallback.
TagTable TagGroup<ActuatorSetup>::Limits()
{
    using G = TagGroup<ActuatorSetup>;
// Shortens the specs of the Double tags and uses the fallback for both default and range, so the
// two can't drift apart. It expands to an expression without a closing comma or semicolon, which
// lets an entry chain further calls, as the cycle time does to pass TagSignal::EveryUpdate. Int
// and Bool tags are written out because their type differs.
#define CDCONTROL_DOUBLE_SETUP(suffix, member, minimum, maximum, fallback, slot, text) \
    TagSpec(suffix, TagKind::StoredConfiguration, QMetaType::Double, fallback, \
            QT_TRANSLATE_NOOP("cdcontrol::CdControl", text)) \
        .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.member); }) \
        .range(minimum, maximum, fallback) \
        .handler(&G::slot)
    static const TagSpec specs[] = {
        CDCONTROL_DOUBLE_SETUP(".Actuator.Position.Maximum", m_actuatorPositionMaximum, -10000, 10000, 100.0,
                               UpdateActuatorPositionMaximum,
                               "CD control setup data: maximum actuator position [%,EU]"),
        CDCONTROL_DOUBLE_SETUP(".Actuator.Position.Minimum", m_actuatorPositionMinimum, -10000, 10000, 0.0,
                               UpdateActuatorPositionMinimum,
                               "CD control setup data: minimum actuator position [%,EU]"),
        CDCONTROL_DOUBLE_SETUP(".CdControl.Position.Maximum", m_cdControlPositionMaximum, -10000, 10000, 95.0,
                               UpdateCdControlPositionMaximum,
                               "CD control setup data: maximum position for all actuators if CD control is active [%,EU]"),
        CDCONTROL_DOUBLE_SETUP(".CdControl.Position.Minimum", m_cdControlPositionMinimum, -10000, 10000, 5.0,
                               UpdateCdControlPositionMinimum,
                               "CD control setup data: minimum position for all actuators if CD control is active [%,EU]"),
        CDCONTROL_DOUBLE_SETUP(".CdControl.Position.Average", m_cdControlPositionAverage, -10000, 10000, 50.0,
                               UpdateCdControlPositionAverage,
                               "CD control setup data: average position for all actuators if CD control is active [%,EU]"),
        CDCONTROL_DOUBLE_SETUP(".Actuator.Position.Deadband", m_actuatorPositionDeadband, 0, 1000, 0.1,
                               UpdateActuatorPositionDeadband,
                               "CD control setup data: deadband for actuator positioning [%,EU]"),
        CDCONTROL_DOUBLE_SETUP(".Actuator.Difference.Maximum", m_actuatorDifferenceMaximum, 0, 10000, 0.0,
                               UpdateActuatorDifferenceMaximum,
                               "CD control setup data: maximum position difference between adjacent actuator zones [%,EU], 0 disables this feature (default)"),
        CDCONTROL_DOUBLE_SETUP(".Actuator.Bending.Maximum", m_actuatorBendingMaximum, 0, 10000, 0.0,
                               UpdateActuatorBendingMaximum,
                               "CD control setup data: maximum bending of slice lip at any actuator zone [%,EU], 0 disables this feature (default)"),
        CDCONTROL_DOUBLE_SETUP(".Actuator.Stepping.Maximum", m_actuatorSteppingMaximum, 0, 10000, 0.0,
                               UpdateActuatorSteppingMaximum,
                               "CD control setup data: maximum position stepping of any actuator zone [%,EU], 0 disables this feature (default)"),
        TagSpec(".Actuator.OffsheetZones.Mode", TagKind::StoredConfiguration, QMetaType::Int, 4,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: operation mode of offsheet actuator zones, 0 = move to actuator minimum, 1= move to CD control minimum, 2 = no positioning movement, 3 = exactly to last neighbor, 4 = parallel to last neighbor"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorOffsheetZonesMode); })
            .range(0, 5, 4)
            .handler(&G::UpdateActuatorOffsheetZonesMode),
        TagSpec(".Actuator.AccelerationMode", TagKind::StoredConfiguration, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: acceleration mode of the actuator for slow thermal systems, 0 (false) disables, 1 (true) enables"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorAccelerationMode); })
            .handler(&G::UpdateActuatorAccelerationMode),
        TagSpec(".Actuator.NoRealFeedbacks", TagKind::StoredConfiguration, QMetaType::Bool, true,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: flag for no real feedbacks available from actuator system, 0 (false) real feedbacks, 1 (true) no real feedbacks"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorNoRealFeedbacks); })
            .handler(&G::UpdateActuatorNoRealFeedbacks),
        TagSpec(".Actuator.NoRealStatus", TagKind::StoredConfiguration, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: flag for no real status available from actuator system, 0 (false) real status, 1 (true) no real status"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorNoRealStatus); })
            .handler(&G::UpdateActuatorNoRealStatus),
        TagSpec(".Actuator.WaitForPositioned", TagKind::StoredConfiguration, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: flag for waiting for all actuator zones to be positioned before allowing CD controls to continue, 0 disable, 1 enable"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorWaitForPositioned); })
            .handler(&G::UpdateActuatorWaitForPositioned),
        CDCONTROL_DOUBLE_SETUP(".Actuator.TimeConstant", m_actuatorTimeConstant, 0, 10000, 20.0,
                               UpdateActuatorTimeConstant,
                               "CD control setup data: time constant of actuators [sec], below 100 sec. it'll be modeled as linear movement and interpreted as units / sec., above with PT1 behavior with this time constant"),
        CDCONTROL_DOUBLE_SETUP(".Actuator.SystemCycleTime", m_actuatorSystemCycleTime, 0, 1000, 5.0,
                               UpdateActuatorSystemCycleTime,
                               "CD control setup data: cycle time of the underlying actuator system hardware [sec], 0 disabled the calculation / simulation of the actuators")
            .handler(&G::UpdateActuatorSystemCycleTime, TagSignal::EveryUpdate),
        TagSpec(".Actuator.StepsForFullRange", TagKind::StoredConfiguration, QMetaType::Int, 1001,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: number of steps for the full range of an actuator, e.g. 101 at an resolution of 1% (0 disables)"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorStepsForFullRange); })
            .range(0, 100001, 1001)
            .handler(&G::UpdateActuatorStepsForFullRange),
    };
#undef CDCONTROL_DOUBLE_SETUP
    return MakeTagTable(specs);
}

// The group type is local to this source file, so this function and the next are how other code
// gets at its tables.
TagTable ActuatorGainTags()
{
    return TagGroup<ActuatorSetup>::Gains();
}

TagTable ActuatorLimitTags()
{
    return TagGroup<ActuatorSetup>::Limits();
}

} // namespace cdcontrol
