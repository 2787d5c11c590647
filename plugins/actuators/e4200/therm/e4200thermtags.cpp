// The VovadiDaz plug-in's own tags and texts.
#include "e4200therminstance.h"
#include "e4200tags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>

namespace jvl {

namespace {

using I = E4200ThermInstance;
using Spec = TagSpecFor<E4200Instance>;

const TagKind kScalar = TagKind::StoredConfiguration;
const TagKind kArray = TagKind::StoredResizable;
const TagKind kStatus = TagKind::Volatile;

// Upper limit for the slow cycle; it also bounds how weak the filter gets, as 1000 ms in 60000 ms
// gives a factor of 1/60.
const int kMostSlowCycle = 60000;  // ms

// 1, 2, 3, 1, 2, 3, ...
JorvVArray phaseRotation(const E4200Instance &instance)
{
    // The same rotation as the defaults in TakePhases() and BuildZones(); the three have to agree.
    JorvVArray values;
    for (int z = 0; z < instance.NbrZones(); ++z)
        values.append(z % 3 + 1);
    return values;
}

const Spec kSlowCycle =
    Spec(".System.SlowCycleOrBreakDelay", kScalar, QMetaType::Int, 10000, "slow cycle time [ms]");
const Spec kLineFrequency = Spec(".System.LineFrequencyOrMakeDelay", kScalar, QMetaType::Int, 60,
                                 "line frequency [Hz], either 50Hz or 60Hz are allowed..");

// ActuatorTag below indexes this table, so both have to keep the same order.
const Spec kActuator[] = {
    Spec(".Actuator.Setpoints", kStatus, QMetaType::Double, 0.0, "actuator setpoints (scaled values)")
        .columns(1, I::ZoneUnit)
        .initialValues(&E4200Tags::setpointRamp)
        .limitedToPositions(),
    Spec(".Actuator.SetpointsRaw", kStatus, QMetaType::Double, 0.0, "actuator raw setpoints (scaled values)")
        .columns(1, I::ZoneUnit),
    Spec(".Actuator.Feedbacks", kStatus, QMetaType::Double, 0.0, "actuator feedbacks (scaled values)")
        .columns(1, I::ZoneUnit),
    Spec(".Actuator.FeedbacksRaw", kStatus, QMetaType::Double, 0.0, "actuator raw feedbacks (scaled values)")
        .columns(1, I::ZoneUnit),
    Spec(".Actuator.FeedbacksStatus", kStatus, QMetaType::Int, 4, "actuator feedbacks status")
        .columns(1, I::ZoneUnit),
    Spec(".Actuator.Phases", kArray, QMetaType::Int, 1, "actuator phases L1-L2-L3")
        .columns(1, I::ZoneUnit)
        .initialValues(&phaseRotation),
};

enum ActuatorTag { Setpoints, SetpointsRaw, Feedbacks, FeedbacksRaw, FeedbacksStatus, Phases };

// One row per zone, holding the output and, with feedback, the feedback. OutputAddress(),
// FeedbackAddress() and ZoneOfElement() count elements in this row order.
const Spec kAddresses = Spec(".Actuator.Addresses", kArray, QMetaType::QString, QStringLiteral("-1:-1:-1"),
                             "actuator addresses, each zone / plane represented by the triple rack:slot:channel")
                            .columns(1, I::AddressColumnUnit)
                            .rows(1, I::ZoneUnit);

} // namespace

void E4200ThermInstance::CreateActuatorTags()
{
    // The fast cycle time is the lower limit, because a slow cycle shorter than the fast one would
    // leave nothing to filter over.
    m_slowCycleTime = ClampedScalar(kSlowCycle, nullptr, 10000, PollCycleTime(), kMostSlowCycle,
                                    "System: slow cycle time: %1 [ms]");

    // Scratch array, used again for each tag whose contents need not be kept as a member. The raw
    // values, for one, live in the time base.
    JorvVArray values;
    BridgePublication *line = CreateE4200Tag(kLineFrequency, values);
    int stored = 0;
    // An unreadable entry counts as 60 Hz. A stored 52 becomes 50 and a 57 becomes 60; in each of
    // these cases the value taken is logged and written back, so the tag shows the frequency in
    // use.
    const bool ok = elements::ToInt(values.value(0), &stored);
    m_lineFrequency = LineFrequency(ok ? stored : 60);
    if (line && (!ok || stored != m_lineFrequency)) {
        Log(1, QStringLiteral("*** line frequency <%1> is neither 50 nor 60 Hz, %2 Hz taken ***")
                   .arg(values.value(0).toString())
                   .arg(m_lineFrequency));
        values[0] = m_lineFrequency;
        line->Update(values, 0, QStringLiteral("publisher"));
    }
    Log(1, QStringLiteral("System: line frequency: %1 [Hz]").arg(m_lineFrequency));

    // The tag is kept for ConnectHandlers() and for publishing corrected setpoints; the array is
    // what BuildZones() hands to the phases.
    m_setpointsTag = CreateE4200Tag(kActuator[Setpoints], m_setpoints);
    CreateE4200Tag(kActuator[SetpointsRaw], values);
    CreateE4200Tag(E4200Tags::zone(E4200Tags::ZoneSetpointsStatusTag), m_setpointsStatus);
    CreateE4200Tag(kActuator[Feedbacks], values);
    CreateE4200Tag(kActuator[FeedbacksRaw], values);
    CreateE4200Tag(kActuator[FeedbacksStatus], m_feedbacksStatus);
    m_zoneDisableTag = CreateE4200Tag(E4200Tags::zone(E4200Tags::ZoneDisableTag), m_zoneDisable);

    BridgePublication *phases = CreateE4200Tag(kActuator[Phases], values);
    // Fills m_phases, which BuildZones() reads to place each zone; bad entries are corrected in
    // values and go back through the tag.
    TakePhases(phases, values);
}

const TagSpec &E4200ThermInstance::AddressesSpec() const
{
    return kAddresses;
}

} // namespace jvl
