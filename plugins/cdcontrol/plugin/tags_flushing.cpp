// Actuator flushing of a dilution head box: requested in sheet break, it drives the
// zones group by group to their extreme positions, one step per cycle time, and then
// returns them to the setpoints they had before. A single-shot timer ticks once a second
// while a sequence runs; the remaining-time value is its countdown.
#include "cdcontrolinstance.h"
#include "taggroups.h"

#include <arraypublication.h>
#include <finitenumbers.h>

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>

#include <climits>

namespace cdcontrol {

namespace {
// Runs the flushing as a small state machine spread over timer ticks. The Start handler stores the
// request and arms the timer; each tick then checks the conditions, advances or ends the sequence,
// rearms the timer if work remains, and publishes the result. The step count is the state: 0 is
// idle, 1 to group size is flushing, and group size + 1 is waiting for the zones to return. The
// remaining settings are plain values that the tick reads from the instance.
struct Flushing;

constexpr int kFlushingRequestDelay = 5000;  // ms from a request to its first tick
constexpr int kFlushingTick = 1000;          // ms
// Counted down in ticks of one second, so the wait ends after 200 ticks even if a zone never
// arrives.
constexpr double kFlushingReturnWait = 200;  // s, longest wait for the previous setpoints
// The numeric order matters: the tick combines zone mode and global mode with qMax, so local
// outranks manual.
constexpr int kGlobalManual = 2;
constexpr int kGlobalLocal = 3;
}  // namespace

template <>
struct TagGroup<Flushing>
{
    // Ignores a malformed update completely. The timer is touched only if the value really
    // changes, so an update repeating the held request doesn't postpone a pending tick.
    static void UpdateActuatorFlushingStart(CdControlInstance &cd, const TagUpdate &u)
    {
        if (u.index != 0 || u.values.size() != 1)
            return;
        bool ok = false;
        const int request = IntValue(u.values.at(0), &ok);
        if (!ok)
            return;
        // A request is looked at 5 s after it was set; a running sequence sees a cleared
        // flag at its next tick. Only dilution head boxes (type 5) have the sequence.
        if (request != cd.m_actuatorFlushingStart
            && (cd.m_actuatorFlushingStart == 0 || cd.m_actuatorFlushingStepCount == 0)
            && cd.m_actuatorType == 5)
            cd.m_actuatorFlushingTimer.start(jvl::ScaledInterval(kFlushingRequestDelay));
        // Stored after the comparison above, which needs the old value. Clearing a request before
        // its first tick restarts the delay, and that tick then finds nothing to do except
        // publish.
        cd.m_actuatorFlushingStart = request;
    }
    static void UpdateActuatorFlushingInverted(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorFlushingInverted);
    }
    // Read on each tick, as it decides both the zone pattern and the number of steps in a loop.
    static void UpdateActuatorFlushingGroupSize(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorFlushingGroupSize);
    }
    // Loaded into the countdown when a step begins, so a change applies from the next step and
    // doesn't shorten the current one.
    static void UpdateActuatorFlushingCycleTime(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorFlushingCycleTime);
    }
    // Compared when a loop is complete, so a new number can still extend or end a running sequence
    // at that point.
    static void UpdateActuatorFlushingNbrLoops(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_actuatorFlushingNbrLoops);
    }

    static TagTable Setup();
    static TagTable Actual();
};

// One tick has two halves: the first handles an active request, the second a missing one. Since
// the first half can clear the request, a sequence that is stopped or finished starts its return
// within the same tick. With group size 4, cycle time 120 s and one loop, the steps take 4 * 120 =
// 480 s before the return begins.
void CdControlInstance::ActuatorFlushingTimerTriggered()
{
    // The lower bound of 1 protects the modulo below from a division by zero. The references that
    // follow alias members, so what is assigned to them survives until the next tick.
    const int groupSize = qMax(1, m_actuatorFlushingGroupSize);
    int &request = m_actuatorFlushingStart;
    int &step = m_actuatorFlushingStepCount;
    int &loop = m_actuatorFlushingLoopCount;
    double &countdown = m_machineRemainingTime;

    // Checked on every tick, not just at the start, so sheet on the machine or a change to local
    // also ends a running sequence.
    if (request != 0) {
        if (!m_machineSheetBreak) {
            AddLogEntry(QStringLiteral("*** flushing request suspended as there is still sheet on the machine ***"));
            request = 0;
        } else if (m_actuatorGlobalMode == kGlobalLocal) {
            AddLogEntry(QStringLiteral("*** flushing request suspended as CD control global mode in local ***"));
            request = 0;
        }
    }

    if (request != 0) {
        if (step == 0) {
            AddLogEntry(QStringLiteral("*** flushing started, group size: %1, cycle time[s]: %2, number of loops: %3 ***")
                            .arg(m_actuatorFlushingGroupSize)
                            .arg(m_actuatorFlushingCycleTime)
                            .arg(m_actuatorFlushingNbrLoops));
            // Mode and setpoints are saved before they are overwritten, and only at step 0. Later
            // loops restart at step 1, so the flushing extremes never replace the saved setpoints.
            m_flushingGlobalMode = m_actuatorGlobalMode;
            m_actuatorGlobalMode = kGlobalManual;
            m_flushingSetpoints = m_actuatorSetpointArray;
            loop = 0;
            countdown = 0.0;
        }
        // At the start 0 becomes -1 and step 1 begins at once. A cycle time of 120 reaches 0 on
        // the 120th tick after that, which is when the next step is due.
        countdown -= 1.0;
        if (countdown < 0.5) {
            ++step;
            if (step <= 1 || step > groupSize) {
                step = 1;
                // No number of loops runs until the request is cleared.
                if (loop < m_actuatorFlushingNbrLoops || m_actuatorFlushingNbrLoops == 0)
                    ++loop;
                else
                    request = 0;
            }
            if (request != 0) {
                Log(1, QStringLiteral("flushing running, flushing step count: %1, loop count: %2").arg(step).arg(loop));
                const bool inverted = m_actuatorFlushingInverted != 0;
                // Zones in local keep their setpoints. value(i) returns a default for a missing
                // entry, so such a zone counts as not in local.
                for (int i = 0; i < m_actuatorSetpointArray.size(); ++i) {
                    if (m_actuatorZoneInLocal.value(i))
                        continue;
                    // With group size 4 and step 2, zones 1, 5, 9 and so on go to the maximum and
                    // the others to the minimum; inverted swaps the two.
                    const bool flushed = (i % groupSize == step - 1) != inverted;
                    m_actuatorSetpointArray[i] = flushed ? m_actuatorPositionMaximum : m_actuatorPositionMinimum;
                }
                UpdateChangesActuatorSetpointArray(m_actuatorSetpointArray, 0, 0);
                countdown = m_actuatorFlushingCycleTime;
            }
        }
        if (request != 0)
            m_actuatorFlushingTimer.start(jvl::ScaledInterval(kFlushingTick));
    }

    // Also reached in the tick that ended the last loop, because step was set back to 1 there.
    // Moving it to group size + 1 makes sure the setpoints are restored once and later ticks only
    // wait.
    if (request == 0 && step >= 1 && step <= groupSize) {
        step = groupSize + 1;
        Log(1, QStringLiteral("flushing finished, returning to previous setpoints, flushing step count: %1, loop count %2")
                   .arg(step)
                   .arg(loop));
        // A saved array of another length no longer matches the zones and is not used.
        if (m_flushingSetpoints.size() == m_actuatorSetpointArray.size())
            m_actuatorSetpointArray = m_flushingSetpoints;
        UpdateChangesActuatorSetpointArray(m_actuatorSetpointArray, 0, 0);
        countdown = kFlushingReturnWait;
        m_actuatorFlushingTimer.start(jvl::ScaledInterval(kFlushingTick));
    } else if (request == 0 && step > groupSize) {
        countdown -= 1.0;
        if (CheckActuatorPositionsReached(kGlobalManual) || countdown <= 0.5) {
            AddLogEntry(QStringLiteral("*** flushing stopped and all actuator zones have returned to their previous setpoints ***"));
            step = 0;
            loop = 0;
            countdown = 0.0;
            // A change to local made during the sequence is kept; otherwise the mode from before
            // the flushing comes back.
            if (m_actuatorGlobalMode != kGlobalLocal)
                m_actuatorGlobalMode = m_flushingGlobalMode;
        } else {
            m_actuatorFlushingTimer.start(jvl::ScaledInterval(kFlushingTick));
        }
    }

    // Done after both halves so that a mode change reaches the zones in the same tick. A zone mode
    // of 1 under global manual (2) gives 2, while a zone in mode 3 stays at 3.
    for (int i = 0; i < m_actuatorZoneModeAct.size() && i < m_actuatorZoneMode.size(); ++i)
        m_actuatorZoneModeAct[i] = qMax(m_actuatorZoneMode.at(i), m_actuatorGlobalMode);
    UpdateChangesActuatorZoneModeAct(m_actuatorZoneModeAct, 0, 0);
    jvl::UpdateValue(Tag(QStringLiteral(".Actuator.GlobalMode")), m_actuatorGlobalMode, 0);
    UpdateChangesActuatorFlushingStart(request);
    UpdateChangesActuatorFlushingStepCount(step);
    UpdateChangesActuatorFlushingLoopCount(loop);
    jvl::UpdateValue(Tag(QStringLiteral(".Machine.RemainingTime")), countdown, 0);
}

TagTable TagGroup<Flushing>::Setup()
{
    using G = TagGroup<Flushing>;
    // Inverted accepts the full int range because the tick only distinguishes zero from non-zero.
    // The other three have real limits, and a loop count of 0 means endless.
    static const TagSpec specs[] = {
        TagSpec(".Actuator.Flushing.Inverted", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: actuator flushing direction inverted, e.g. actuator zone minimum and maximum direction got inverted"))
            .range(INT_MIN, INT_MAX, 0, Refusal::Ignore)
            .handler(&G::UpdateActuatorFlushingInverted),
        TagSpec(".Actuator.Flushing.GroupSize", TagKind::StoredConfiguration, QMetaType::Int, 4,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: actuator flushing group size, defining the size of one flushing group [2..9]"))
            .range(2, 9, 4)
            .handler(&G::UpdateActuatorFlushingGroupSize),
        TagSpec(".Actuator.Flushing.CycleTime", TagKind::StoredConfiguration, QMetaType::Int, 120,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: actuator flushing cycle time, defining the time for one flushing step [10..1000s]"))
            .range(10, 1000, 120)
            .handler(&G::UpdateActuatorFlushingCycleTime),
        TagSpec(".Actuator.Flushing.NbrLoops", TagKind::StoredConfiguration, QMetaType::Int, 1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: actuator number of flushing loops, defining how many complete flushing loops will be run [1], 0 -> run forever"))
            .range(0, 1000, 1)
            .handler(&G::UpdateActuatorFlushingNbrLoops),
    };
    return MakeTagTable(specs);
}

TagTable TagGroup<Flushing>::Actual()
{
    using G = TagGroup<Flushing>;
    // Start is the sole input; the step and loop counts have no handler and are written by the
    // tick.
    static const TagSpec specs[] = {
        TagSpec(".Actuator.Flushing.Start", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator flushing start, only allowed in manual mode, this applies to CD dilution weight controls only"))
            .handler(&G::UpdateActuatorFlushingStart, TagSignal::EveryUpdate),
        TagSpec(".Actuator.Flushing.StepCount", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator flushing step count, showing the actual step sequence of the flushing process, 0 indicates idle")),
        TagSpec(".Actuator.Flushing.LoopCount", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator flushing loop count, showing the actual loop number of the flushing process, 0 indicates idle")),
    };
    return MakeTagTable(specs);
}

TagTable FlushingSetupTags()
{
    return TagGroup<Flushing>::Setup();
}

TagTable FlushingTags()
{
    return TagGroup<Flushing>::Actual();
}

}  // namespace cdcontrol
