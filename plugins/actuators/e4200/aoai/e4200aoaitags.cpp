// The analog I/O plug-in's own tags and texts.
#include "e4200aoaiinstance.h"
#include "e4200tags.h"

namespace jvl {

namespace {

using I = E4200AOAIInstance;
using Spec = TagSpecFor<E4200Instance>;

const TagKind kArray = TagKind::StoredResizable;
const TagKind kStatus = TagKind::Volatile;

const Spec kActuator[] = {
    Spec(".Actuator.Setpoints", kArray, QMetaType::Double, 0.0, "actuator setpoints (scaled values)")
        .columns(1, I::ZoneUnit)
        .initialValues(&E4200Tags::setpointRamp)
        .limitedToPositions(),
    Spec(".Actuator.SetpointsRaw", kStatus, QMetaType::Double, 50.0, "actuator raw setpoints (direct AO readings)")
        .columns(1, I::ZoneUnit),
    Spec(".Actuator.SetpointsStatus", kStatus, QMetaType::Int, 4, "actuator setpoints status").columns(1, I::ZoneUnit),
    Spec(".Actuator.Feedbacks", kStatus, QMetaType::Double, 0.0, "actuator feedbacks (scaled values)")
        .columns(1, I::ZoneUnit)
        .rows(1, I::FeedbackRowUnit),
    Spec(".Actuator.FeedbacksRaw", kStatus, QMetaType::Double, 0.0, "actuator raw feedbacks (direct AI readings)")
        .columns(1, I::ZoneUnit)
        .rows(1, I::FeedbackRowUnit),
    Spec(".Actuator.FeedbacksStatus", kStatus, QMetaType::Int, 4, "actuator feedbacks status")
        .columns(1, I::ZoneUnit)
        .rows(1, I::FeedbackRowUnit),
    Spec(".Actuator.ZoneDisable", kArray, QMetaType::Bool, false,
         "actuator zone disable, set to true to disable any actuator movements")
        .columns(1, I::ZoneUnit),
};

enum ActuatorTag { Setpoints, SetpointsRaw, SetpointsStatus, Feedbacks, FeedbacksRaw, FeedbacksStatus, ZoneDisable };

const Spec kAddresses = Spec(".Actuator.Addresses", kArray, QMetaType::QString, QStringLiteral("-1:-1:-1"),
                             "actuator addresses, each zone AOAI[/AI2..] represented by the triple rack:slot:channel")
                            .columns(1, I::AddressColumnUnit)
                            .rows(1, I::ZoneUnit);

} // namespace

void E4200AOAIInstance::CreateActuatorTags()
{
    m_setpointsTag = CreateE4200Tag(kActuator[Setpoints], m_setpoints);
    CreateE4200Tag(kActuator[SetpointsRaw], m_setpointsRaw);
    CreateE4200Tag(kActuator[SetpointsStatus], m_setpointsStatus);
    CreateE4200Tag(kActuator[Feedbacks], m_feedbacks);
    CreateE4200Tag(kActuator[FeedbacksRaw], m_feedbacksRaw);
    CreateE4200Tag(kActuator[FeedbacksStatus], m_feedbacksStatus);
    m_zoneDisableTag = CreateE4200Tag(kActuator[ZoneDisable], m_zoneDisable);
    m_heldCurrent.fill(qQNaN(), NbrZones());
}

const TagSpec &E4200AOAIInstance::AddressesSpec() const
{
    return kAddresses;
}

} // namespace jvl
