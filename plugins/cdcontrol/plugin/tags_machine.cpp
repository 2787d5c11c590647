// Machine and process tags: speed and web length (the transport delay), reel changes, the
// sheet-break signal, flows for the flow ratio, the trim of the sheet edges and the
// actuator system's breaker and retraction signals.
#include "cdcontrolinstance.h"
#include "gradetables.h"
#include "taggroups.h"

#include <arraypublication.h>
#include <finitenumbers.h>

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/profilestatistics.h>
#include <jorvlib/vmath.h>

#include <limits>

namespace cdcontrol {

namespace {
// Checks written machine signals, stores them in CdControlInstance and starts what depends on
// them. Speed and web length lead to a new transport delay and go back into the general model of
// the running grade; reel signals restart or limit the profile statistics; a trim width is turned
// into edge offsets, whose own handler carries them on into the shrinkage mapping. A sheet break
// is only noted here and waits for a timer, and the retraction signal can change the ready state
// reported to the other controls. The tags are handed out in three tables so that each can be
// created at its own place.
struct Machine;

// Passed through jvl::ScaledInterval before use, so the real waiting time follows the time scale.
constexpr int kSheetBreakConfirmation = 10000;  // ms a reported sheet-break change must stand
// As a range from -kAnyNumber to kAnyNumber it covers every finite double, negative flows
// included, while infinity lies outside.
constexpr double kAnyNumber = std::numeric_limits<double>::max();

// One flag at index 0 that converts to bool.
bool TakeFlag(const TagUpdate &u, bool &flag)
{
    // On a false result the flag is left as it was, so callers can return without having changed
    // anything.
    if (!u.oneValueAtStart())
        return false;
    // A copy, because convert() changes the variant in place and the update is const.
    QVariant value = u.values.at(0);
    if (!value.convert(QMetaType::Bool))
        return false;
    flag = value.toBool();
    return true;
}

QString FlagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Static handlers and tag tables without data of their own; what they remember between calls, such
// as the last turnup flag or the pending sheet break, is held in the CdControlInstance.
template <>
struct TagGroup<Machine>
{
    using Statistics = jvl::ProfileStatistics;

    // Gathers the statistics objects that exist, so that the reel handlers treat both alike and
    // need no null checks. The vector holds plain pointers and does not own them.
    static QVector<Statistics *> ReelStatistics(CdControlInstance &cd)
    {
        QVector<Statistics *> all;
        for (Statistics *s : {cd.m_scannerProfileStatistics, cd.m_mappedProfileStatistics}) {
            if (s)
                all << s;
        }
        return all;
    }

    // Web length and reel speed of the running grade go back into its general model,
    // unless the written tag only mirrors another one.
    static void WriteGeneralModel(CdControlInstance &cd, const TagUpdate &u)
    {
        // A mirrored tag shows a value that belongs to another source, which should not become
        // part of the grade's recipe.
        if (u.tag->getSubscription())
            return;
        // Columns 0 and 1 are web length and reel speed, as in the general model rows of the grade
        // tags. Both are written whichever of the two changed; the other one simply repeats its
        // held value.
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::General, {{0, cd.m_machineWebLength}});
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::General, {{1, cd.m_machineReelSpeed}});
    }

    static void UpdateMachineReelSpeed(CdControlInstance &cd, const TagUpdate &u)
    {
        // If TakeScalar reports false, neither the delay nor the grade model is touched.
        if (!cd.TakeScalar(u, cd.m_machineReelSpeed))
            return;
        cd.CalculateTransportDelay();
        WriteGeneralModel(cd, u);
    }

    static void UpdateMachineWebLength(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        // Whole metres: a written double is rounded by the conversion to int.
        int length = RoundedInt(cd.m_machineWebLength);
        // The result is not needed: length starts as the held value, so if no new value is taken
        // the old one remains, rounded to whole metres. A held 120.4 becomes 120 and a written
        // 87.6 becomes 88.
        cd.TakeScalar(u, length);
        cd.m_machineWebLength = length;
        // Publishes the rounded length, so that tag and member agree even if a fraction was
        // written.
        jvl::UpdateValue(u.tag, cd.m_machineWebLength, 0);
        // The delay is calculated only once its tag exists; this setup tag belongs to a different
        // table than the delay tag.
        if (cd.Tag(QStringLiteral(".Machine.TransportDelay")))
            cd.CalculateTransportDelay();
        WriteGeneralModel(cd, u);
    }

    static void UpdateMachineReelNumber(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        bool ok = false;
        const quint64 number = u.values.at(0).toULongLong(&ok);
        // Zero, unreadable text and the number already held are ignored. Writing reel 41 again
        // therefore does not throw away the statistics gathered for it, while 42 restarts both
        // with that number.
        if (!ok || number < 1 || number == cd.m_machineReelNumber)
            return;
        cd.m_machineReelNumber = number;
        for (Statistics *s : ReelStatistics(cd))
            s->initialize2DStatistics(0, 0, number);
    }

    // Starts a new reel from a plain signal instead of a number. m_machineReelNumber is left
    // unchanged.
    static void UpdateMachineReelTurnup(CdControlInstance &cd, const TagUpdate &u)
    {
        bool turnup = false;
        if (!TakeFlag(u, turnup))
            return;
        // A new reel on the rising edge only; the statistics number it themselves.
        if (turnup && !cd.m_machineReelTurnup) {
            for (Statistics *s : ReelStatistics(cd))
                s->initialize2DStatistics(0, 0, 0);
        }
        // Stored on both edges, because only a false in between prepares the next start. From a
        // held false, the writes true, true, false, true start two reels.
        cd.m_machineReelTurnup = turnup;
    }

    static void UpdateMachineReelMaxScans(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        // The result is not checked: the limit then held, new or old, is passed to the statistics
        // in either case.
        cd.TakeScalar(u, cd.m_machineReelMaxScans);
        for (Statistics *s : ReelStatistics(cd))
            s->setProfileCountMax(cd.m_machineReelMaxScans);
    }

    // Works like the maximum above, for the lower limit on the number of scans.
    static void UpdateMachineReelMinScans(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        cd.TakeScalar(u, cd.m_machineReelMinScans);
        for (Statistics *s : ReelStatistics(cd))
            s->setProfileCountMin(cd.m_machineReelMinScans);
    }

    // A reported change is applied only when it still stands after the confirmation time.
    static void UpdateMachineSheetBreak(CdControlInstance &cd, const TagUpdate &u)
    {
        bool reported = false;
        // Compares with the last reported state, not with the one in force. Repeating the same
        // report does not start the timer again, so a signal that is sent all the time can still
        // be confirmed.
        if (!TakeFlag(u, reported) || reported == cd.m_machineSheetBreakPending)
            return;
        cd.m_machineSheetBreakPending = reported;
        // A change back starts the time afresh. With unscaled time, a break reported at 0 s and
        // withdrawn at 4 s is decided at 14 s, and by then the pending state is "no break" again.
        cd.m_machineSheetBreakTimer.start(jvl::ScaledInterval(kSheetBreakConfirmation));
    }

    // This handler and the ones that follow, up to the display trim mode, only store the value.
    // The permitted ranges are given with the tags, and no calculation is started from here.
    static void UpdateMachineTemperature(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_machineTemperature);
    }
    static void UpdateMachinePressureDiff(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_machinePressureDiff);
    }
    static void UpdateMachineActuatorFlow(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_machineActuatorFlow);
    }
    static void UpdateMachineTotalFlow(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_machineTotalFlow);
    }
    // Its tag is registered for every update, unlike those of the two flows, so that a percentage
    // published by the plugin itself is taken over as well.
    static void UpdateMachineFlowRatioPercent(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_machineFlowRatioPercent);
    }
    static void UpdateMachineFlowRatioCalcMode(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_machineFlowRatioCalcMode);
    }
    static void UpdateMachineFlowRatioReference(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_machineFlowRatioReference);
    }
    static void UpdateMachineDisplayTrimMode(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_machineDisplayTrimMode);
    }

    // The trim width leaves equal strips at both edges of the actuator width.
    static void UpdateMachineTrimWidth(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        double written = 0.0;
        const bool ok = FiniteDouble(u.values.at(0), written);
        // Widths below 100 mm are ignored, as are values that are not finite. The held width is
        // then published again further down.
        if (ok && written >= 100.0 && cd.m_machineEdgesTrimOffset.size() >= 2) {
            const double total = cd.CalculateActuatorTotalWidth();
            // Keeps the width between 30 and 100 percent of the total. With a total of 8000, a
            // written 9000 becomes 8000 and a written 2000 becomes 2400.
            cd.m_machineTrimWidth = qMax(qMin(written, total), 0.3 * total);
            // A width of 7600 out of 8000 gives 200 at each edge. The lower bound of 30 percent
            // limits an offset to 35 percent of the total, which stays below the 40 percent
            // accepted by the handler of the offsets.
            const double offset = jvl::algo::vmath::Round((total - cd.m_machineTrimWidth) / 2.0, 2);
            cd.m_machineEdgesTrimOffset[0] = offset;
            cd.m_machineEdgesTrimOffset[1] = offset;
        }
        jvl::UpdateValue(u.tag, cd.m_machineTrimWidth, 0);
        // The offsets tag is registered for every update, so this publication runs
        // UpdateMachineEdgesTrimOffset, which converts the offsets to zones and recalculates the
        // mapping.
        if (jvl::BridgePublication *offsets = cd.Tag(QStringLiteral(".Machine.Edges.TrimOffset")))
            jvl::UpdateChangedValues(offsets, cd.m_machineEdgesTrimOffset, 0, 0);
    }

    // Trim offsets (mm) become the edge offsets (zones) of the shrinkage mapping.
    static void UpdateMachineEdgesTrimOffset(CdControlInstance &cd, const TagUpdate &u)
    {
        // Both arrays are indexed by edge below, 0 for the lower and 1 for the upper one, and
        // therefore need two entries. A write beyond the second edge is refused as a whole.
        if (u.index + u.count > 2 || cd.m_machineEdgesTrimOffset.size() < 2
            || cd.m_shrinkageEdgesOffset.size() < 2)
            return;
        // At most 40 percent per edge leaves at least 20 percent of the width between the two
        // strips. With a total of 8000 the limit is 3200.
        const double limit = 0.4 * cd.CalculateActuatorTotalWidth();
        for (int k = 0; k < qMin(u.count, u.values.size()); ++k) {
            const int edge = u.index + k;
            double &held = cd.m_machineEdgesTrimOffset[edge];
            double written = 0.0;
            const bool ok = FiniteDouble(u.values.at(k), written);
            // A refused offset keeps the held one. The held one is tested too, because the limit
            // follows the actuator width and may have dropped below it; the offset then becomes 0.
            if (ok && written >= 0.0 && written <= limit)
                held = written;
            else if (held < 0.0 || held > limit)
                held = 0.0;
            // The call is given only the edge number, so the new offset is stored before it.
            // Without a positive physical width there is no zone position to calculate, and the
            // old zone offset remains.
            if (cd.m_actuatorPhysicalWidth > 0.000001)
                cd.m_shrinkageEdgesOffset[edge] = jvl::algo::vmath::Round(cd.CalculatePositionZone(edge), 2);
        }
        jvl::UpdateChangedValues(u.tag, cd.m_machineEdgesTrimOffset, 0, 0);
        if (jvl::BridgePublication *edges = cd.Tag(QStringLiteral(".Shrinkage.Edges.Offset")))
            jvl::UpdateChangedValues(edges, cd.m_shrinkageEdgesOffset, 0, 0);
        // Comes last, when the offsets of both edges are in place, so one write of two values
        // leads to one calculation.
        cd.CalculateShrinkageMapping();
    }

    static void UpdateActuatorBreakerTripped(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        // The simulation has no breaker.
        if (cd.m_simulationScannerCycleTime >= 1.0) {
            cd.m_actuatorBreakerTripped = 0;
            jvl::UpdateValue(u.tag, 0, 0);
            return;
        }
        bool ok = false;
        const int state = IntValue(u.values.at(0), &ok);
        // Only a change of state is logged, so a signal sent repeatedly does not fill the log. A
        // change between two nonzero states, such as 1 to 2, counts as a change and is logged with
        // the new number.
        if (!ok || state == cd.m_actuatorBreakerTripped)
            return;
        cd.m_actuatorBreakerTripped = state;
        cd.AddLogEntry(state != 0
                           ? QStringLiteral("*** breaker tripped indicated by PLC/DCS (%1) ***").arg(state)
                           : QStringLiteral("^^^ breaker ON indicated by PLC/DCS (0) ^^^"));
    }

    static void UpdateActuatorSystemRetracted(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        // For these types a written state is overruled and 0 is put back into the tag, so the
        // system always counts as being on the sheet.
        if (cd.IsSliceLipActuatorType()) {
            // A slice lip or coater cannot leave the sheet.
            cd.m_actuatorSystemRetracted = 0;
            jvl::UpdateValue(u.tag, 0, 0);
        } else {
            bool ok = false;
            const int state = IntValue(u.values.at(0), &ok);
            // An unreadable or unchanged state is not stored or logged, but the check and the
            // ready state below are still worked through.
            if (ok && state != cd.m_actuatorSystemRetracted) {
                cd.m_actuatorSystemRetracted = state;
                cd.AddLogEntry(state != 0
                                   ? QStringLiteral("*** system (beam) retracted indicated by PLC/DCS (%1) ***").arg(state)
                                   : QStringLiteral("^^^ system (beam) on sheet indicated by PLC/DCS (0) ^^^"));
            }
        }
        // Called after the state has been settled on either path, so it sees the final value.
        cd.CheckActuatorSystemRetracted();
        // The ready state is derived from the retraction signal only in global mode 0; in other
        // modes this handler leaves it alone.
        if (cd.m_actuatorGlobalMode != 0)
            return;
        // A retracted system must not hold the other controls back.
        const bool ready = cd.m_actuatorSystemRetracted != 0;
        cd.SetOwnReady(ready);
        // The control index counts from 0 but is shown from 1, so index 0 is logged as #1.
        cd.Log(1, QStringLiteral("CD control index #%1: setting our CD control ready to: %2")
                      .arg(cd.m_controlIndex + 1)
                      .arg(FlagText(ready)));
        // Passes the state on under this control's own index, after it has been set locally.
        cd.UpdateChangesCdControlControlReady(ready, cd.m_controlIndex);
    }

    static TagTable Tags();
    static TagTable SetupTags();   // the group's setup data, created in its place among the actual data
    static TagTable SignalTags();  // the actuator system's plant signals
};

TagTable TagGroup<Machine>::Tags()
{
    using G = TagGroup<Machine>;
    // The transport delay and the remaining time have no handler: they are results to be read, and
    // writing to them starts nothing in this group. The trim width has no range here because its
    // handler applies limits that depend on the actuator width.
    static const TagSpec specs[] = {
        TagSpec(".Machine.TransportDelay", TagKind::Volatile, QMetaType::Double, 30.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: transport delay time of the paper / board machine due to transport through the machine [s]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_machineTransportDelay); }),
        TagSpec(".Machine.RemainingTime", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: remaining time due to transport delay through the machine, or other waiting conditions [s]")),
        TagSpec(".Machine.ReelSpeed", TagKind::StoredResizable, QMetaType::Double, 400.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: machine speed of the paper / board machine at the reel [m/min,EU]"))
            .range(0, 10000, QVariant(), Refusal::Ignore)
            .handler(&G::UpdateMachineReelSpeed, TagSignal::WriteRequest, 2),
        TagSpec(".Machine.ReelNumber", TagKind::StoredResizable, QMetaType::ULongLong, quint64(1),
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: reel number given by the PPS/MIS or alike"))
            .handler(&G::UpdateMachineReelNumber),
        TagSpec(".Machine.ReelTurnup", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: reel turnup signal, active on rising edge 0->1"))
            .handler(&G::UpdateMachineReelTurnup, TagSignal::WriteRequest, 2)
            .primed(),
        TagSpec(".Machine.ReelMaxScans", TagKind::StoredResizable, QMetaType::Int, 250,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: maximum number of scans of a reel to be accepted for the reel statistics"))
            .range(0, 500, 250, Refusal::Keep)
            .handler(&G::UpdateMachineReelMaxScans),
        TagSpec(".Machine.ReelMinScans", TagKind::StoredResizable, QMetaType::Int, 25,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: minimum number of scans of a reel to be accepted for the reel statistics"))
            .range(0, 500, 25, Refusal::Keep)
            .handler(&G::UpdateMachineReelMinScans),
        TagSpec(".Machine.SheetBreak", TagKind::Volatile, QMetaType::Bool, true,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile timeout flag for indicating sheet break condition"))
            .handler(&G::UpdateMachineSheetBreak),
        TagSpec(".Machine.Temperature", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: temperature at actuator, e.g. incoming steam temperature at steambox"))
            .range(0, 500, QVariant(), Refusal::Ignore)
            .handler(&G::UpdateMachineTemperature, TagSignal::WriteRequest, 2),
        TagSpec(".Machine.PressureDiff", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: pressure (difference) at actuator, e.g. between low and high consistency headers"))
            .range(0, 2000, QVariant(), Refusal::Ignore)
            .handler(&G::UpdateMachinePressureDiff, TagSignal::WriteRequest, 2),
        TagSpec(".Machine.ActuatorFlow", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: measured / calculated flow to actuator, e.g. dilution low consistency header"))
            .range(-kAnyNumber, kAnyNumber, QVariant(), Refusal::Ignore)
            .handler(&G::UpdateMachineActuatorFlow, TagSignal::WriteRequest, 2),
        TagSpec(".Machine.TotalFlow", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: measured / calculated total flow to machine, e.g. high consistency header or total headbox flow"))
            .range(-kAnyNumber, kAnyNumber, QVariant(), Refusal::Ignore)
            .handler(&G::UpdateMachineTotalFlow, TagSignal::WriteRequest, 2),
        TagSpec(".Machine.FlowRatio.Percent", TagKind::Volatile, QMetaType::Double, 10.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: flow ratio between actuator flow and total flow in percent"))
            .range(3, 30, QVariant(), Refusal::Ignore)
            .handler(&G::UpdateMachineFlowRatioPercent, TagSignal::EveryUpdate, 2),
        TagSpec(".Machine.TrimWidth", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: machine trim width calculated from physical zone width profile across the web [mm,EU]"))
            .handler(&G::UpdateMachineTrimWidth),
    };
    return MakeTagTable(specs);
}

TagTable TagGroup<Machine>::SetupTags()
{
    using G = TagGroup<Machine>;
    // The edge offsets ask for every update because UpdateMachineTrimWidth publishes to them and
    // depends on their handler to update the shrinkage mapping. The web length has its range here,
    // 5 to 5000 m, while the rounding to whole metres is done in the handler.
    static const TagSpec specs[] = {
        TagSpec(".Machine.WebLength", TagKind::StoredResizable, QMetaType::Double, 100.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: length of web from actuator to scanner [m,EU]"))
            .range(5, 5000, 100, Refusal::Keep)
            .handler(&G::UpdateMachineWebLength),
        TagSpec(".Machine.FlowRatio.CalcMode", TagKind::StoredResizable, QMetaType::Int, 1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: flow ratio calculation mode, 0 = pressure diff., 1 = flow ratio act / total, 2 = flow ratio act / remain, 3 = flow ratio %"))
            .range(0, 3, 1)
            .handler(&G::UpdateMachineFlowRatioCalcMode),
        TagSpec(".Machine.FlowRatio.Reference", TagKind::StoredConfiguration, QMetaType::Double, 10.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: flow ratio reference automatically holding the flow ratio when relative gain got set"))
            .range(0, 100, 10.0)
            .handler(&G::UpdateMachineFlowRatioReference, TagSignal::EveryUpdate),
        TagSpec(".Machine.Edges.TrimOffset", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: trim width at the edges of the sheet, index 0 is for lower edge, index 1 for upper one"))
            .columns(2)
            .handler(&G::UpdateMachineEdgesTrimOffset, TagSignal::EveryUpdate),
        TagSpec(".Machine.Display.TrimMode", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: display machine trim mode, 0: no trim display (default), 1: edge trim offsets, 2: total trim width, this will automatically center the trim!"))
            .range(0, 2, 0)
            .handler(&G::UpdateMachineDisplayTrimMode),
    };
    return MakeTagTable(specs);
}

TagTable TagGroup<Machine>::SignalTags()
{
    using G = TagGroup<Machine>;
    // Neither signal has a range: their handlers accept any integer, treat 0 as the normal state
    // and each other value as retracted or tripped.
    static const TagSpec specs[] = {
        TagSpec(".Actuator.SystemRetracted", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator system (beam..) has been retracted from web and thus not in operation anymore"))
            .handler(&G::UpdateActuatorSystemRetracted),
        TagSpec(".Actuator.BreakerTripped", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator breaker tripped, this applies mainly to air blow boxes and infrared heaters"))
            .handler(&G::UpdateActuatorBreakerTripped),
    };
    return MakeTagTable(specs);
}

// The type Machine is local to this source, so this function and the two after it are how other
// code gets at the tables.
TagTable MachineTags()
{
    return TagGroup<Machine>::Tags();
}

TagTable MachineSetupTags()
{
    return TagGroup<Machine>::SetupTags();
}

TagTable MachineSignalTags()
{
    return TagGroup<Machine>::SignalTags();
}

} // namespace cdcontrol
