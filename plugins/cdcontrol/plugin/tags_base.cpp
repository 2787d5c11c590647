// The base tags of a CD control instance: verbose level, sizing and identity, the ready
// flags and control timeout, the product and customer names, and the heartbeat and link
// tags of the control cycle.
#include "cdcontrolinstance.h"
#include "taggroups.h"

#include <finitenumbers.h>

#include <jorvlib/bridgepublication.h>

#include <QtCore/QCoreApplication>

namespace cdcontrol {

namespace {
// An incomplete type used purely as a key: it picks the TagGroup specialization below and needs no
// definition. The unnamed namespace ties that specialization to this source file, so another file
// may have its own key named Base without a clash.
struct Base;
} // namespace

// Static functions only, with no state of its own: each value ends up in the CdControlInstance
// passed as cd. The Take functions are attached with created() and the Update functions with
// handler(), so which of the two a tag row names decides whether the engine hears of it at start
// or while running.
template <>
struct TagGroup<Base>
{
    // The sizing and identity tags reach the engine at start only.
    static void TakeActuatorType(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeCreated(u.spec, u.tag, u.values, cd.m_actuatorType);
    }
    static void TakeNbrControls(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeCreated(u.spec, u.tag, u.values, cd.m_nbrControls);
    }
    static void TakeNbrZones(CdControlInstance &cd, const TagUpdate &u)
    {
        // The zone count has to be settled at start because tags with zone or half-zone columns
        // are sized in this unit. The handler of the optimization frequencies also refuses to fill
        // its table while m_nbrZones is 0.
        cd.TakeCreated(u.spec, u.tag, u.values, cd.m_nbrZones);
    }
    static void TakeNbrDataboxes(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeCreated(u.spec, u.tag, u.values, cd.m_nbrDataboxes);
    }
    static void TakeNbrGradeEntries(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeCreated(u.spec, u.tag, u.values, cd.m_nbrGradeEntries);
    }
    static void TakeControlMode(CdControlInstance &cd, const TagUpdate &u)
    {
        // The tag row has no handler, so a later write stays on the tag and does not switch
        // m_controlMode in the middle of a control cycle.
        cd.TakeCreated(u.spec, u.tag, u.values, cd.m_controlMode);
    }
    // The setting counts from 1 (0 when unset); the engine's index is the 0-based
    // position of the own flag among the ready flags.
    static void TakeControlIndex(CdControlInstance &cd, const TagUpdate &u)
    {
        // A local stands in for the member here because the tag holds a 1-based number while
        // m_controlIndex is 0-based. It begins at the fallback of the spec's range, which is 0 for
        // this tag, so it has a defined value before TakeCreated gets it.
        int setting = u.spec.valueRange.fallback.toInt();
        cd.TakeCreated(u.spec, u.tag, u.values, setting);
        // A setting of 3 gives index 2 and a setting of 1 gives index 0. The unset value 0 would
        // give -1, which qMax lifts to 0, so the index can be used on the ready flags without a
        // check for negative values.
        cd.m_controlIndex = qMax(0, setting - 1);
    }
    // One flag per control, as the tag starts.
    static void TakeReadyFlags(CdControlInstance &cd, const TagUpdate &u)
    {
        // The length comes from the values the tag really has, and the resize must come before the
        // loop, which writes by index. An empty list leaves no flags at all.
        cd.m_controlReady.resize(u.values.size());
        for (int i = 0; i < u.values.size(); ++i)
            cd.m_controlReady[i] = u.values.at(i).toBool();
    }

    static void UpdateCdControlControlTimeout(CdControlInstance &cd, const TagUpdate &u)
    {
        // This is the one setup value in this group with an update handler of its own, so a new
        // timeout reaches m_controlTimeout without a restart. It is attached for write requests,
        // unlike the ready flags and heartbeats, which ask for every update.
        cd.TakeScalar(u, cd.m_controlTimeout);
    }
    static void UpdateCdControlControlReady(CdControlInstance &cd, const TagUpdate &u)
    {
        // The index goes along with the values because an update may cover just a part of the
        // flags, for example a single control reporting its own state at its own position.
        cd.TakeControlReady(u.values, u.index);
    }

    static void UpdateActuatorLinkHeartBeat(CdControlInstance &cd, const TagUpdate &u)
    {
        // Starts as false so that an empty update counts as a failed one. The 0 chosen below for
        // an empty list is just a placeholder and must not reach the engine as a heartbeat.
        bool ok = false;
        // The emptiness test has to come before at(0), which requires an element at that position.
        const int value = u.values.isEmpty() ? 0 : IntValue(u.values.at(0), &ok);
        if (ok)
            cd.TakeActuatorLinkHeartBeat(value);
    }
    static void UpdateActuatorLinkStatusBits(CdControlInstance &cd, const TagUpdate &u)
    {
        bool ok = false;
        const quint32 bits = u.values.isEmpty() ? 0 : UIntValue(u.values.at(0), &ok);
        // The flag is needed because 0 is a proper bit pattern, with no bit set, and cannot double
        // as a sign of a bad value. Reading as unsigned keeps the top bit usable as a status bit.
        if (ok)
            cd.TakeActuatorLinkStatusBits(bits);
    }
    static void UpdateScannerLinkHeartBeat(CdControlInstance &cd, const TagUpdate &u)
    {
        bool ok = false;
        const int value = u.values.isEmpty() ? 0 : IntValue(u.values.at(0), &ok);
        // A value that does not convert is dropped without a call, so the engine sees it as no
        // heartbeat rather than as a changed one.
        if (ok)
            cd.TakeScannerLinkHeartBeat(value);
    }

    // The three tables are kept apart so that BaseTags, IdentityTags and LinkTags can each hand
    // out one of them, and the caller decides when each set is used.
    static TagTable Sizing();
    static TagTable Identity();
    static TagTable Links();
};

// The rows differ in how they connect to the engine. The sizes, the actuator type and the control
// mode have created() alone, the timeout has handler() alone, and the ready flags have both, as
// they are sized at start and then change while running. The control index has no initialFrom(),
// since its member is 0-based and would show the wrong number on the tag.
TagTable TagGroup<Base>::Sizing()
{
    using G = TagGroup<Base>;
    // Built once, on the first call, and kept until the program ends. All instances share these
    // rows, so nothing in them may belong to one instance; that is why the start values come from
    // captureless lambdas that receive the instance as an argument.
    static const TagSpec specs[] = {
        jvl::VerboseLevelTag<CdControlInstance>(
            QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                              "CD control setup data: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, 3 extensive")),
        TagSpec(".CdControl.ActuatorType", TagKind::StoredConfiguration, QMetaType::Int, 4,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: kind of actuator system [0..10, default 4]: 0 moisture steam box, 1 moisture water spray, 2 moisture electrical IR, 3 moisture gas heating, 4 weight slice lip head box, 5 weight dilution head box, 6 caliper induction heating, 7 caliper air blow box, 8 caliper hydraulic roll, 9 coat weight slice-lip, 10 thermal diebolts; takes effect at the next start"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_actuatorType); })
            .range(0, 10, 4)
            .created(&G::TakeActuatorType),
        TagSpec(".NbrControls", TagKind::StoredConfiguration, QMetaType::Int, 1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: number of CD controls within the installation [1..10, default 1]; takes effect at the next start"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_nbrControls); })
            .range(1, 10, 1)
            .created(&G::TakeNbrControls),
        TagSpec(".NbrZones", TagKind::StoredConfiguration, QMetaType::Int, 10,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: number of actuator zones [2..480, default 10]; takes effect at the next start"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_nbrZones); })
            .range(2, 480, 10)
            .created(&G::TakeNbrZones),
        TagSpec(".NbrDataboxes", TagKind::StoredConfiguration, QMetaType::Int, 100,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: number of databoxes of the measured profile [10..5000, default 100]; takes effect at the next start"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_nbrDataboxes); })
            .range(10, 5000, 100)
            .created(&G::TakeNbrDataboxes),
        TagSpec(".NbrGradeEntries", TagKind::StoredConfiguration, QMetaType::Int, 1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: number of entries of the grade tables [1..480, default 1]; takes effect at the next start"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_nbrGradeEntries); })
            .range(1, 480, 1)
            .created(&G::TakeNbrGradeEntries),
        TagSpec(".CdControl.ControlMode", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: CD control mode [0..3, default 0]: 0 static, 1 integrating, 2 manual, 3 dynamic CD control; takes effect at the next start"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_controlMode); })
            .range(0, 3, 0)
            .created(&G::TakeControlMode),
        TagSpec(".CdControl.ControlReady", TagKind::Volatile, QMetaType::Bool, true,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control ready status, 0=false=not-ready, 1=true=ready"))
            .columns(1, TagUnit::Controls)
            .created(&G::TakeReadyFlags)
            .handler(&G::UpdateCdControlControlReady, TagSignal::EveryUpdate, 2),
        TagSpec(".CdControl.ControlIndex", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: index of this CD control within the installation [1..10, 0 when out of range], its position among the ready flags; takes effect at the next start"))
            .range(1, 10, 0)
            .created(&G::TakeControlIndex),
        TagSpec(".CdControl.ControlTimeout", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: maximum timeout [-3600..3600s, default 0s disables, negative number always waits until timer expired] to wait for all other CD controls to become ready"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_controlTimeout); })
            .range(-3600, 3600, 0.0)
            .handler(&G::UpdateCdControlControlTimeout, TagSignal::WriteRequest, 2),
    };
    // The array is passed without a count, so a new row needs no second edit here.
    return MakeTagTable(specs);
}

// Both rows carry a default text and nothing else: no range, no created() and no handler(). The
// names are stored on their tags, and this table copies neither of them into the instance.
TagTable TagGroup<Base>::Identity()
{
    static const TagSpec specs[] = {
        TagSpec(".ProductName", TagKind::StoredConfiguration, QMetaType::QString,
                QStringLiteral("Jorv CD Control"),
                QT_TRANSLATE_NOOP("cdcontrol::CdControl", "CD control setup data: name of this Jorv product")),
        TagSpec(".CustomerName", TagKind::StoredConfiguration, QMetaType::QString,
                QStringLiteral("Jorv Customer"),
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: name of this customer specific installation")),
    };
    return MakeTagTable(specs);
}

// Incoming signals have handlers: the two link heartbeats and the actuator status bits. The
// control's own heartbeat and the two link status tags have none, so a change to them starts
// nothing through this table. The link heartbeats also ask for every update and are primed, while
// the status bits keep the default signal.
TagTable TagGroup<Base>::Links()
{
    using G = TagGroup<Base>;
    // The default of the status bits is written 0u so that the stored variant is unsigned, in line
    // with the declared QMetaType::UInt. The heartbeats are signed and begin at -1.
    static const TagSpec specs[] = {
        TagSpec(".CdControl.HeartBeat", TagKind::Volatile, QMetaType::Int, -1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control heartbeat for other parties to check we're still alive and kicking")),
        TagSpec(".Actuator.Link.HeartBeat", TagKind::Volatile, QMetaType::Int, -1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator link heartbeat of all its Ethernet / serial links telling us there is at least some actuator communication going on"))
            .handler(&G::UpdateActuatorLinkHeartBeat, TagSignal::EveryUpdate, 3)
            .primed(),
        TagSpec(".Actuator.Link.StatusBits", TagKind::Volatile, QMetaType::UInt, 0u,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator link status bits. Please see the appropriate documentation"))
            .handler(&G::UpdateActuatorLinkStatusBits),
        TagSpec(".Actuator.Link.Status", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator link status telling there is at least some valid communication on all appropriate actuator links, 0:red=bad, 1:yellow=so-so, 2:green=OK")),
        TagSpec(".Scanner.Link.HeartBeat", TagKind::Volatile, QMetaType::Int, -1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner link heartbeat of all its Ethernet / serial links telling us there is at least some scanner communication going on"))
            .handler(&G::UpdateScannerLinkHeartBeat, TagSignal::EveryUpdate, 2)
            .primed(),
        TagSpec(".Scanner.Link.Status", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner link status telling there is at least some valid communication on all appropriate scanner links, 0:red=bad, 1:yellow=so-so, 2:green=OK")),
    };
    return MakeTagTable(specs);
}

// The key type is local to this file, so other files cannot name TagGroup<Base>. This function and
// the two after it are their way to the tables.
TagTable BaseTags()
{
    return TagGroup<Base>::Sizing();
}

TagTable IdentityTags()
{
    return TagGroup<Base>::Identity();
}

// Returns the rows whose handlers call into the running engine, so the instance passed to them
// must be ready to take heartbeats and status bits.
TagTable LinkTags()
{
    return TagGroup<Base>::Links();
}

} // namespace cdcontrol
