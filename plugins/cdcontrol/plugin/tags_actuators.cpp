// The actuator tags of a CD control instance: zone modes and zone status (setup data), the
// position arrays with their statistics, response and histories, the slice lip, the 20
// stored setpoint sets, and the remote I/O through which a PLC or DCS takes over zones.
#include "cdcontrolinstance.h"
#include "taggroups.h"

#include <arraypublication.h>
#include <finitenumbers.h>

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/elementconversions.h>

namespace cdcontrol {

namespace {

// Names the group and is never defined: it serves as the template argument that selects the
// specialisation below. The unnamed namespace keeps it, and with it TagGroup<Actuators>, local to
// this source, which is why the tables leave through the free functions at the end.
struct Actuators;

// Used in three places that must agree: the rows of ".Actuator.StoredSetpoint.Array", the number
// of texts, and the upper bound of the index, which is one less (19).
constexpr int kStoredSets = 20;
// Width shared by the ".Stats" tags of this group.
constexpr int kStatistics = 13;
constexpr int kResponse = 101;
// One mask for each of the four conditions in ".Actuator.ZoneStatusMasks"; the handler refuses
// writes that reach past this count.
constexpr int kZoneStatusMasks = 4;
constexpr int kFlushingDelay = 5000;  // ms from a changed global mode to the flushing step

// Copies an engine array into variants of its own element type, for the initialValues sources
// below. An array that is shorter than the tag, or still empty, does no harm: CreateTag fills the
// remaining elements with the initial value of the spec.
template <typename Array>
JorvVArray ToValues(const Array &array)
{
    JorvVArray values;
    values.reserve(array.size());
    for (const auto &value : array)
        values.append(QVariant::fromValue(value));
    return values;
}

} // namespace

template <>
struct TagGroup<Actuators>
{
    // Zone modes and status.

    static void UpdateActuatorZoneInLocal(CdControlInstance &cd, const TagUpdate &u)
    {
        // What was written is not read beyond this test; the engine's own array is what gets
        // published back.
        if (u.values.isEmpty())
            return;
        // Written by the engine only: any other write is reverted at once.
        jvl::UpdateChangedValues(u.tag, cd.m_actuatorZoneInLocal, 0, 0, QVariant(QString()));
    }

    static void UpdateActuatorZoneStatusMasks(CdControlInstance &cd, const TagUpdate &u)
    {
        // A write that does not fit is refused as a whole: three masks from index 2 would end at
        // 5, beyond the 4 there are, so none of them is taken. The second test covers an engine
        // array that has not been sized yet.
        if (u.index + u.values.size() > kZoneStatusMasks
            || cd.m_actuatorZoneStatusMasks.size() < kZoneStatusMasks)
            return;
        TakePatterns(u, cd.m_actuatorZoneStatusMasks);
        // The held status words are judged again because the masks decide what their bits mean;
        // without this a new mask would count only from the next status word on. As a stored tag
        // this one is also primed, so restored masks pass through here at start, before
        // ".Actuator.ZoneStatusBits" is created.
        cd.CheckActuatorZoneStatusBits(cd.m_actuatorZoneStatusBits);
    }

    static void UpdateActuatorZoneStatusBits(CdControlInstance &cd, const TagUpdate &u)
    {
        // Without zones there is nothing to hold the words, and a write that runs past the last
        // zone is dropped whole.
        if (cd.m_nbrZones <= 0 || u.index + u.values.size() > cd.m_actuatorZoneStatusBits.size())
            return;
        TakePatterns(u, cd.m_actuatorZoneStatusBits);
        // The check gets the complete array even when the write covered a few zones, so the status
        // is derived from the held words and not from the fragment that arrived.
        cd.CheckActuatorZoneStatusBits(cd.m_actuatorZoneStatusBits);
    }

    static void UpdateActuatorZoneMode(CdControlInstance &cd, const TagUpdate &u)
    {
        const int zones = cd.m_nbrZones;
        // The loop writes the actual mode and the remote flag at the same zone number as the mode,
        // so all three arrays have to cover the zones before any element is touched.
        if (zones <= 0 || u.index + u.values.size() > cd.m_actuatorZoneMode.size()
            || cd.m_actuatorZoneModeAct.size() < zones || cd.m_remoteZoneModes.size() < zones)
            return;
        for (int k = 0; k < u.values.size(); ++k) {
            const int zone = u.index + k;
            bool ok = false;
            const int mode = IntValue(u.values.at(k), &ok);
            // A reference into the engine's array, so the assignments below change the held mode
            // directly. A written 7 leaves a held 2 as it is; if the held mode is itself outside 0
            // to 3, the zone falls back to 0 (auto).
            int &held = cd.m_actuatorZoneMode[zone];
            if (ok && mode >= 0 && mode <= 3)
                held = mode;
            else if (held < 0 || held > 3)
                held = 0;
            // The higher of the two modes wins, so the global mode can raise a zone but not lower
            // it. A zone in auto (0) under global manual (2) acts as 2, while a zone in local (3)
            // under global remote (1) stays at 3.
            cd.m_actuatorZoneModeAct[zone] = qMax(held, cd.m_actuatorGlobalMode);
            // Follows the actual mode, not the written one: a zone set to remote (1) while the
            // global mode is manual (2) acts as 2 and its remote flag is false.
            cd.m_remoteZoneModes[zone] = cd.m_actuatorZoneModeAct[zone] == 1;
        }
        // Whole arrays, also when nothing changed: a refused zone is restored on the tag.
        cd.UpdateChangesActuatorZoneMode(cd.m_actuatorZoneMode, 0, 0);
        cd.UpdateChangesActuatorZoneModeAct(cd.m_actuatorZoneModeAct, 0, 0);
        // This handler also runs when the stored zone modes are restored, and the remote tags are
        // created much later, so the tag may not exist yet. Nothing is lost then:
        // ".Remote.ZoneModes" takes m_remoteZoneModes as its initial values when it is created.
        if (cd.Tag(QStringLiteral(".Remote.ZoneModes")))
            cd.UpdateChangesRemoteZoneModes(cd.m_remoteZoneModes, 0, 0);
        // Comes last because the zone status is to be worked out from the modes just taken.
        cd.CalculateActuatorZoneStatus();
    }

    static void UpdateActuatorGlobalMode(CdControlInstance &cd, const TagUpdate &u)
    {
        // Kept for the comparison after TakeScalar. The tag reports every update, the instance's
        // own included, so without it a republished or refused value would run the checks again
        // and restart the flushing delay.
        const int before = cd.m_actuatorGlobalMode;
        cd.TakeScalar(u, cd.m_actuatorGlobalMode);
        if (cd.m_actuatorGlobalMode == before)
            return;
        // At start ".Actuator.ZoneMode" is primed before this tag, so the zone modes were combined
        // with the global mode the engine held at that moment. A restored global mode that differs
        // comes through here afterwards, and the zone status is calculated after its check.
        cd.CheckActuatorGlobalMode();
        cd.CalculateActuatorZoneStatus();
        // Starting a running QTimer begins its interval anew, so several changes in quick
        // succession lead to one delay counted from the last of them. Unscaled, changes at 0 s and
        // 3 s let it expire at 8 s and not at 5 s.
        cd.m_actuatorFlushingTimer.start(jvl::ScaledInterval(kFlushingDelay));
    }

    // Position arrays: every update, the engine's own included, goes to its check.

    static void UpdateActuatorFeedbackArray(CdControlInstance &cd, const TagUpdate &u)
    {
        // The index goes along because an update may cover part of the zones: values.at(0) then
        // belongs to zone u.index. The feedback arrays are volatile and not primed, so the zeros
        // they are created with do not reach their checks.
        cd.CheckActuatorFeedbacks(u.values, u.index);
    }
    static void UpdateActuatorFeedbackRealArray(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.CheckActuatorRealFeedbacks(u.values, u.index);
    }
    static void UpdateActuatorSetpointArray(CdControlInstance &cd, const TagUpdate &u)
    {
        // A stored tag, so its handler also runs at creation and the restored setpoints enter the
        // engine through this check.
        cd.CheckActuatorSetpoints(u.values, u.index);
    }
    static void UpdateActuatorSetpointRealArray(CdControlInstance &cd, const TagUpdate &u)
    {
        // Volatile but marked primed, so the check also sees the initial values. The table lists
        // this tag before ".Actuator.Setpoint.Array", so that happens before the stored setpoints
        // are restored.
        cd.CheckActuatorRealSetpoints(u.values, u.index);
    }

    // Stored setpoint sets.

    static void UpdateActuatorStoredSetpointTexts(CdControlInstance &cd, const TagUpdate &u)
    {
        // The texts do not depend on the number of zones, yet they are taken only when there are
        // zones. A write reaching past the last text is dropped whole.
        if (cd.m_nbrZones <= 0 || u.index + u.values.size() > cd.m_actuatorStoredSetpointTexts.size())
            return;
        // Each element is converted to text, so a written number 5 is held as "5".
        for (int k = 0; k < u.values.size(); ++k)
            cd.m_actuatorStoredSetpointTexts[u.index + k] = u.values.at(k).toString();
    }

    static void UpdateActuatorStoredSetpointIndex(CdControlInstance &cd, const TagUpdate &u)
    {
        // The index is a single value; a longer write or one at another position is ignored before
        // anything is read from it.
        if (u.index != 0 || u.values.size() != 1)
            return;
        // Bounded by the range in the table, 0 to 19, which keeps the row computed below within
        // the stored sets.
        cd.TakeScalar(u, cd.m_actuatorStoredSetpointIndex);
        // The newly selected set becomes the engine's and shows its statistics.
        if (jvl::BridgePublication *sets = cd.Tag(QStringLiteral(".Actuator.StoredSetpoint.Array"))) {
            // The sets lie one after another, one value per zone. With 60 zones, set 3 starts at 3
            // * 60 = 180 and covers elements 180 to 239. At start the index tag is created before
            // the array tag, so the lookup above finds nothing and this block is skipped; the sets
            // then reach the engine when the array tag is primed.
            const int first = cd.m_actuatorStoredSetpointIndex * cd.m_nbrZones;
            JorvVArray row;
            sets->RequestData(row, first, cd.m_nbrZones);
            // Passes the position within the whole array, not within the row, which is the same
            // form in which the array's own handler calls this check.
            cd.CheckActuatorStoredSetpoints(row, first);
        }
    }

    static void UpdateActuatorStoredSetpointArray(CdControlInstance &cd, const TagUpdate &u)
    {
        // The index counts through all sets: with 60 zones, element 185 is zone 5 of set 3. At
        // creation the restored array arrives in one piece from index 0.
        cd.CheckActuatorStoredSetpoints(u.values, u.index);
    }

    // Commands act on a written true and are not set back.
    static bool Commanded(const TagUpdate &u)
    {
        // A copy, because QVariant::convert changes the variant it is called on and the update's
        // values are constant. For an empty write it stays a null variant, and the size test below
        // ends the evaluation before the conversion.
        QVariant value = u.values.isEmpty() ? QVariant() : u.values.at(0);
        // The conversion comes before toBool so that a value with no boolean form is no command. A
        // number 1 or a text "true" acts like a boolean true; 0, "0" and "false" do nothing.
        return u.index == 0 && u.values.size() == 1 && value.convert(QMetaType::Bool) && value.toBool();
    }
    // The three command tags are volatile and not primed, and their handlers listen to writes of
    // other parties only. Creating the tags at start therefore runs no command, and neither does
    // an update by the instance itself.
    static void UpdateActuatorStoredSetpointSave(CdControlInstance &cd, const TagUpdate &u)
    {
        if (Commanded(u))
            cd.SaveStoredSetpoints();
    }
    static void UpdateActuatorStoredSetpointLoad(CdControlInstance &cd, const TagUpdate &u)
    {
        if (Commanded(u))
            cd.LoadStoredSetpoints();
    }
    static void UpdateActuatorStoredSetpointClear(CdControlInstance &cd, const TagUpdate &u)
    {
        if (Commanded(u))
            cd.ClearStoredSetpoints();
    }

    // Remote I/O.

    static void UpdateRemoteSetpoints(CdControlInstance &cd, const TagUpdate &u)
    {
        // Reached by writes of other parties only, so values the instance publishes on this tag do
        // not return as remote setpoints.
        if (!u.values.isEmpty())
            cd.CheckRemoteSetpoints(u.values, u.index);
    }
    // At start no remote setpoint has arrived yet: a zone restored in REMOTE takes its
    // held setpoint as its remote setpoint instead of being driven to the tag's zeros.
    static void PrimeRemoteSetpoints(CdControlInstance &cd, const TagUpdate &u)
    {
        // Changed below, hence a copy; the update's own array is constant.
        JorvVArray values = u.values;
        // Stops at the shortest of the three arrays. Both engine arrays are already filled here,
        // since the tables of the zone modes and of the positions are created before the remote
        // tags; moving the remote tags ahead of them would prime from setpoints not yet restored.
        for (int z = 0; z < values.size() && z < cd.m_remoteZoneModes.size()
             && z < cd.m_actuatorSetpointArray.size(); ++z) {
            // With remote flags {false, true}, held setpoints {10, 25} and tag values {0, 0}, the
            // check receives {0, 25}: the zone in remote stays where it is, and the other keeps
            // the tag's zero.
            if (cd.m_remoteZoneModes[z])
                values[z] = cd.m_actuatorSetpointArray[z];
        }
        if (!values.isEmpty())
            cd.CheckRemoteSetpoints(values, 0);
    }
    static void UpdateRemoteZoneModes(CdControlInstance &cd, const TagUpdate &u)
    {
        // Also runs at creation. The tag then carries the flags copied from m_remoteZoneModes, so
        // priming hands the engine the modes it already holds and not a row of false values that
        // would end remote operation.
        if (!u.values.isEmpty())
            cd.CheckRemoteZoneModes(u.values, u.index);
    }
    static void UpdateRemoteZoneOpenCircuit(CdControlInstance &cd, const TagUpdate &u)
    {
        // Primed at creation with false for each zone, so the engine starts from a closed circuit
        // until a write says otherwise.
        if (!u.values.isEmpty())
            cd.CheckRemoteZoneOpenCircuit(u.values, u.index);
    }
    static void UpdateRemoteZoneShortCircuit(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.values.isEmpty())
            cd.CheckRemoteZoneShortCircuit(u.values, u.index);
    }

    // The received status words and the masks that select their bits: 32-bit patterns, a
    // signed number of 32 bits standing for its bits (-1 every bit, 0x80000000 the top one). A
    // value that is none (2^32 + 1, a fraction, a text) leaves its element, never cut into
    // other bits.
    static void TakePatterns(const TagUpdate &u, IntArray &array)
    {
        // Does not test the index itself: a caller has to make sure that u.index plus the number
        // of values fits the array, as both status handlers do first.
        for (int k = 0; k < u.values.size(); ++k) {
            quint32 bits = 0;
            // Elements are judged one by one, so a write of {4, "x", 8} changes the first and
            // third and leaves the second. The cast to int keeps the 32 bits as they are;
            // 0x80000000 is held as -2147483648 and still selects the top bit.
            if (jvl::elements::ToBits(u.values.at(k), &bits))
                array[u.index + k] = int(bits);
        }
    }

    // The tables are built in members, not in the free functions, because the TagGroup
    // specialisations are friends of the instance and the initial value lambdas read its engine
    // arrays.
    static TagTable Zones();
    static TagTable Response();
    static TagTable Positions();
    static TagTable Remote();
};

TagTable TagGroup<Actuators>::Zones()
{
    using G = TagGroup<Actuators>;
    // Static because a TagTable holds a bare pointer to the specs and each TagUpdate refers to its
    // spec, so they must outlive this call. The table is built once and shared by all instances,
    // which is why values that differ between instances come from functions taking the instance.
    // The order matters: masks come before the status words they select from, and zone modes
    // before the global mode.
    static const TagSpec specs[] = {
        TagSpec(".Actuator.Zone.InLocal", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: values for actuator zone in local mode array, true = local, false = any other mode"))
            .columns(1, TagUnit::Zones)
            .initialValues([](const CdControlInstance &cd) { return ToValues(cd.m_actuatorZoneInLocal); })
            .handler(&G::UpdateActuatorZoneInLocal, TagSignal::EveryUpdate),
        TagSpec(".Actuator.ZoneStatus", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: values of actuator zone status array, bit0 = zone disabled, bit1 = zone failure, bit2 = positioning error, bit3 = other error, bit4/5 = upper/lower actuator limit, bit6/7 = upper/lower control limit, bit8/9 = upper/lower bend limit"))
            .columns(1, TagUnit::Zones)
            .initialValues([](const CdControlInstance &cd) { return ToValues(cd.m_actuatorZoneStatus); }),
        TagSpec(".Actuator.ZoneStatusMasks", TagKind::StoredResizable, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: values of actuator zone status masks array, defaults to 1:bit0 = DISABLED, 2:bit1 = FAILED, 4:bit2 = POS. ERROR, 8:bit3 = OTHER ERROR"))
            .columns(kZoneStatusMasks)
            .initialValues([](const CdControlInstance &) { return JorvVArray{1, 2, 4, 8}; })
            .handler(&G::UpdateActuatorZoneStatusMasks),
        TagSpec(".Actuator.ZoneStatusBits", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: values of actuator zone status bits array, 0 = OK, bit0 = DISABLED, bit1 = FAILED, bit2 = POS ERROR, bit3 = OTHER ERROR"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateActuatorZoneStatusBits, TagSignal::EveryUpdate, 2),
        TagSpec(".Actuator.ZoneMode", TagKind::StoredResizable, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: values for actuator zone mode array, 0 = auto, 1 = remote, 2 = manual, 3 = local"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateActuatorZoneMode),
        TagSpec(".Actuator.ZoneModeAct", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: values for actuator actual zone mode array, 0 = auto, 1 = remote, 2 = manual, 3 = local"))
            .columns(1, TagUnit::Zones),
        TagSpec(".Actuator.GlobalMode", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: value for actuator global mode, 0 = auto, 1 = remote, 2 = manual, 3 = local"))
            .range(0, 3, 0)
            .handler(&G::UpdateActuatorGlobalMode, TagSignal::EveryUpdate),
    };
    // The number of specs is deduced from the array, so adding or removing an entry needs no count
    // to be adjusted.
    return MakeTagTable(specs);
}

TagTable TagGroup<Actuators>::Response()
{
    // None of these tags has a handler, so a write to them changes nothing in the engine. All
    // start at zero after each start; the sum and difference curves have one value per databox,
    // while the response function has a fixed length that does not depend on the machine.
    static const TagSpec specs[] = {
        TagSpec(".Actuator.Response.Sum", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: sum of all actuator responses across the web, all actuators moving by the same amount to the same direction"))
            .columns(1, TagUnit::Databoxes),
        TagSpec(".Actuator.Response.Diff", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: difference of all actuator responses across the web, all actuators moving by the same amount to the opposite directions"))
            .columns(1, TagUnit::Databoxes),
        TagSpec(".Actuator.Response.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistics information of the actuator response array"))
            .columns(kStatistics),
        TagSpec(".Actuator.Response.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: array holding the actuator response function"))
            .columns(kResponse),
    };
    return MakeTagTable(specs);
}

TagTable TagGroup<Actuators>::Positions()
{
    using G = TagGroup<Actuators>;
    // Setpoints and stored sets survive a restart; feedbacks, statistics and histories start from
    // zero. The stored arrays are resizable: when the number of zones changes, their values are
    // renewed from the initial array, so the setpoints and all 20 sets return to zero. Widths
    // follow the zones: with 60 of them the slice lip geometry has 10 * 60 + 10 = 610 values and
    // the stored sets 60 * 20 = 1200. The index has to stay ahead of the stored array, because its
    // handler copes with the array missing.
    static const TagSpec specs[] = {
        TagSpec(".Actuator.FeedbackReal.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of actuator feedback array holding the real feedback positions of all CD actuator zones across the web [EU]"))
            .columns(kStatistics),
        TagSpec(".Actuator.FeedbackReal.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator feedback array holding the real feedback positions of all CD actuator zones across the web [EU]"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateActuatorFeedbackRealArray, TagSignal::EveryUpdate, 2),
        TagSpec(".Actuator.SetpointReal.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of actuator setpoint array holding the real setpoint positions of all CD actuator zones across the web [EU]"))
            .columns(kStatistics),
        TagSpec(".Actuator.SetpointReal.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator setpoint array holding the real setpoint positions of all CD actuator zones across the web [EU]"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateActuatorSetpointRealArray, TagSignal::EveryUpdate, 2)
            .primed(),
        TagSpec(".Actuator.Setpoint.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of actuator setpoint array holding the setpoint positions of all CD actuator zones across the web [EU]"))
            .columns(kStatistics),
        TagSpec(".Actuator.Setpoint.Array", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator setpoint array holding the setpoint positions of all CD actuator zones across the web [EU]"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateActuatorSetpointArray, TagSignal::EveryUpdate, 2),
        TagSpec(".Actuator.Feedback.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of actuator feedback array holding the feedback positions of all CD actuator zones across the web [EU]"))
            .columns(kStatistics),
        TagSpec(".Actuator.Feedback.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator feedback array holding the feedback positions of all CD actuator zones across the web [EU]"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateActuatorFeedbackArray, TagSignal::EveryUpdate, 2),
        TagSpec(".Actuator.Feedback.History", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator feedback history holding the history of feedback positions of all CD actuator zones across the web [EU]"))
            .columns(1, TagUnit::Zones),
        TagSpec(".Actuator.SliceLip.Geometry", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator array holding the calculated slice lip geometry based on the positions of all CD actuator zones across the web [EU]"))
            .columns(10, TagUnit::Zones, 10),
        TagSpec(".Actuator.SliceLip.Bending", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actuator array holding the calculated slice lip bending based on the positions of all CD actuator zones across the web [EU]"))
            .columns(1, TagUnit::Zones),
        TagSpec(".Actuator.Status.History", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: history of actuator zone status array, bit0 = zone disabled, bit1 = zone failure, bit2 = positioning error, bit3 = other error, bit4/5 = upper/lower actuator limit, bit6/7 = upper/lower control limit, bit8/9 = upper/lower bend limit"))
            .columns(1, TagUnit::Zones),
        TagSpec(".Actuator.Mode.History", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: history of actuator zone mode array, 0 = auto, 1 = remote, 2 = manual, 3 = local"))
            .columns(1, TagUnit::Zones),
        TagSpec(".Actuator.StoredSetpoint.Texts", TagKind::StoredResizable, QMetaType::QString, QString(),
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: texts to describe each of the stored actuator setpoint arrays, will be displayed to describe the selected stored actuator setpoint array"))
            .columns(kStoredSets)
            .initialValues([](const CdControlInstance &) {
                // Default texts for a tag that has no stored ones to restore.
                JorvVArray texts;
                // Numbered from 0 to 19, so that the number in a text equals the value of
                // ".Actuator.StoredSetpoint.Index" that selects the set.
                for (int i = 0; i < kStoredSets; ++i)
                    texts.append(QStringLiteral("Stored Setpoints #%1").arg(i));
                return texts;
            })
            .handler(&G::UpdateActuatorStoredSetpointTexts),
        TagSpec(".Actuator.StoredSetpoint.Index", TagKind::StoredResizable, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: index into stored actuator setpoint array [0..19, default 0], for addressing one out of many stored actuator setpoint arrays"))
            .range(0, kStoredSets - 1, 0)
            .handler(&G::UpdateActuatorStoredSetpointIndex),
        TagSpec(".Actuator.StoredSetpoint.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of stored actuator setpoint array holding the stored actuator setpoints used for backup / recovery"))
            .columns(kStatistics),
        TagSpec(".Actuator.StoredSetpoint.Array", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: stored actuator setpoint array holding the stored actuator setpoints used for backup / recovery"))
            .columns(1, TagUnit::Zones)
            .rows(kStoredSets)
            .handler(&G::UpdateActuatorStoredSetpointArray, TagSignal::EveryUpdate, 2),
        TagSpec(".Actuator.StoredSetpoint.Save", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: save setpoints to selected stored actuator setpoint array"))
            .handler(&G::UpdateActuatorStoredSetpointSave),
        TagSpec(".Actuator.StoredSetpoint.Load", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: load setpoints from selected stored actuator setpoint array"))
            .handler(&G::UpdateActuatorStoredSetpointLoad),
        TagSpec(".Actuator.StoredSetpoint.Clear", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: clear setpoints of selected stored actuator setpoint array"))
            .handler(&G::UpdateActuatorStoredSetpointClear),
    };
    return MakeTagTable(specs);
}

TagTable TagGroup<Actuators>::Remote()
{
    using G = TagGroup<Actuators>;
    // The setpoints have a created handler in place of primed, since priming would pass the tag's
    // zeros straight to UpdateRemoteSetpoints. They also stand before the zone modes, so
    // CheckRemoteSetpoints has seen the substituted setpoints by the time the modes are primed.
    // Feedbacks and zone status have no handler: they carry values outwards, and a write to them
    // is not taken by the engine.
    static const TagSpec specs[] = {
        TagSpec(".Remote.Feedbacks", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: remote feedbacks holding the position feedbacks of all CD actuator zones across the web [%,EU]"))
            .columns(1, TagUnit::Zones),
        TagSpec(".Remote.Setpoints", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: remote setpoints holding the position setpoints of all CD actuator zones across the web [%,EU]"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateRemoteSetpoints)
            .created(&G::PrimeRemoteSetpoints),
        TagSpec(".Remote.ZoneModes", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: remote zone modes of all CD actuator zones across the web, 0 = false = AUTO, 1 = true = MANUAL"))
            .columns(1, TagUnit::Zones)
            .initialValues([](const CdControlInstance &cd) { return ToValues(cd.m_remoteZoneModes); })
            .handler(&G::UpdateRemoteZoneModes)
            .primed(),
        TagSpec(".Remote.ZoneStatus", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: remote zone status of all CD actuator zones across the web, 0 = false = OK, 1 = true = FAILED"))
            .columns(1, TagUnit::Zones),
        TagSpec(".Remote.ZoneOpenCircuit", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: remote zone open circuit of all CD actuator zones across the web, 0 = false = OK, 1 = true = OPEN CIRCUIT"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateRemoteZoneOpenCircuit)
            .primed(),
        TagSpec(".Remote.ZoneShortCircuit", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: remote zone short circuit of all CD actuator zones across the web, 0 = false = OK, 1 = true = SHORT CIRCUIT"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateRemoteZoneShortCircuit)
            .primed(),
    };
    return MakeTagTable(specs);
}

// Setup data: created before the engine's calculations are on and listed in ".SetupItems". The
// handlers primed here therefore run before the position and remote tags exist.
TagTable ActuatorZoneTags()
{
    return TagGroup<Actuators>::Zones();
}

TagTable ActuatorResponseTags()
{
    return TagGroup<Actuators>::Response();
}

// Created with the actual data, after the zone tags, so the zone modes are already held when the
// stored setpoints are restored and checked.
TagTable ActuatorPositionTags()
{
    return TagGroup<Actuators>::Positions();
}

// Last of the actual data tables, which PrimeRemoteSetpoints relies on for its held setpoints and
// remote flags.
TagTable RemoteTags()
{
    return TagGroup<Actuators>::Remote();
}

} // namespace cdcontrol
