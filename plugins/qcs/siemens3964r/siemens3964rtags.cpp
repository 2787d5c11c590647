#include "siemens3964rtags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/handlersteps.h>
#include <jorvlib/tagpreparation.h>

namespace jvl {

namespace {

using Spec = Siemens3964RTags::Spec;
using Tags = Siemens3964RTags;
using rk512::kCounterCount;

#define SETUP "Z5-3964I link setup data: "
#define ACTUAL "Z5-3964I link actual data: "

constexpr int kMaxZones = 509;
constexpr int kMaxExtraResponse = 9;
using rk512::kProcessData19Size;
using rk512::kProcessData28Size;
using rk512::kProcessData29Size;

const Spec kHead[] = {
    VerboseLevelTag<Siemens3964RInstance>(
        SETUP "verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, 3 extensive"),
    Spec(".Link.Settings", TagKind::Volatile, QMetaType::QString, QString(),
         SETUP "MOXA / Startech Ethernet / serial TCP/RS232C/RS422/RS485 converter, for example 192.168.1.254:4001")
        .initialFrom(&Tags::linkSettings),
    Spec(".Link.Threaded", TagKind::Volatile, QMetaType::Bool, false,
         SETUP "link threaded parameter telling this instance to run in its own thread in order to allow more "
               "efficient multiple instances...")
        .initialFrom(&Tags::linkThreaded),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 30000,
         SETUP "link timeout [30000ms], determines receive timeout checking when waiting for a reply from the link")
        .range(0, 60000, 30000, Refusal::Fallback)
        .handler(&Tags::updateLinkTimeout),
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         ACTUAL "setup items required for this plugin")
        .columns(4)
        .initialValues(&Tags::setupItems),
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Bool, false,
         ACTUAL "link status of MOXA / StarTech Ethernet / serial TCP/RS232C/RS422/RS485 converter, 0 = false = "
                "disconnected, 1 = true = connected")
        .initialFrom(&Tags::linkConnected),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, -1,
         ACTUAL "link heartbeat, increments every actuator polling if there is at least some valid communication on "
                "all appropriate scanner links"),
    Spec(".Link.OkCounter", TagKind::StoredResizable, QMetaType::UInt, 0u, ACTUAL "link OK counter")
        .columns(kCounterCount)
        .created(&Tags::takeOkCounters),
    Spec(".Link.ErrorCounter", TagKind::StoredResizable, QMetaType::UInt, 0u, ACTUAL "link error counter")
        .columns(kCounterCount)
        .created(&Tags::takeErrorCounters),
    // Read at start only.
    Spec(".Setup.NbrZones", TagKind::StoredConfiguration, QMetaType::Int, 10, SETUP "link's number of zones [10]")
        .created(&Tags::takeZones),
    Spec(".Setup.NbrDataboxes", TagKind::StoredConfiguration, QMetaType::Int, 100,
         SETUP "link's number of databoxes [100]")
        .created(&Tags::takeDataboxes),
    Spec(".Setup.ExtraResponse.Size", TagKind::StoredConfiguration, QMetaType::Int, 0,
         SETUP "size of extra response array [0]")
        .created(&Tags::takeExtraResponseSize),
};

const Spec kExtraResponse[] = {
    Spec(".Setup.ExtraResponse.Array", TagKind::StoredResizable, QMetaType::Int, 0,
         ACTUAL "scanner profile raw array holding the raw scanner measurement values of the appropriate sensor "
                "across the web")
        .columns(1, Tags::ExtraResponse)
        .initialValues(&Tags::extraResponseDefaults)
        .handler(&Tags::updateExtraResponseArray),
};

const Spec kBlocks[] = {
    Spec(".Scanner.Profile.RawArray", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "scanner profile raw array holding the raw scanner measurement values of the appropriate sensor "
                "across the web")
        .columns(1, Tags::Databoxes),
    Spec(".Scanner.Profile.Slope", TagKind::StoredConfiguration, QMetaType::Double, 0.01,
         ACTUAL "scanner profile slope for scanner profile raw array coming from QCS link")
        .handler(&Tags::updateScannerProfileSlope),
    Spec(".Scanner.Profile2.RawArray", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "scanner profile #2 raw array holding the raw scanner measurement values of the appropriate sensor "
                "across the web")
        .columns(1, Tags::Databoxes),
    Spec(".Scanner.Profile2.Slope", TagKind::StoredConfiguration, QMetaType::Double, 0.01,
         ACTUAL "scanner profile #2 slope for scanner profile #2 raw array coming from QCS link")
        .handler(&Tags::updateScannerProfile2Slope),
    Spec(".Target.Profile.Array", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "target profile array holding the target profile used for CD controls")
        .columns(1, Tags::Zones),
    Spec(".Target.Profile.Slope", TagKind::StoredConfiguration, QMetaType::Double, 0.01,
         ACTUAL "target profile slope for target profile array coming from QCS link")
        .handler(&Tags::updateTargetProfileSlope),
    Spec(".Error.Profile.Mapped", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "mapped error profile array holding the mapped error profile calculated by CD controls")
        .columns(1, Tags::Zones),
    Spec(".Error.Profile.Databox", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "databox error profile array holding the databox error profile calculated by CD controls")
        .columns(1, Tags::Databoxes),
    Spec(".Error.Profile.Slope", TagKind::StoredConfiguration, QMetaType::Double, 0.01,
         ACTUAL "error profile slope for mapped and databox error profiles calculated by CD controls")
        .handler(&Tags::updateErrorProfileSlope),
    Spec(".Actuator.Feedback.Array", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "actuator feedback array holding the actuator feedback positions to the QCS")
        .columns(1, Tags::Zones),
    Spec(".Actuator.Setpoint.Array", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "actuator setpoint array holding the actuator setpoint positions from the QCS")
        .columns(1, Tags::Zones),
    Spec(".Actuator.SetpointAct.Array", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "actuator actual setpoint array holding the actual actuator setpoint positions to the QCS")
        .columns(1, Tags::Zones),
    Spec(".Actuator.Position.Slope", TagKind::StoredConfiguration, QMetaType::Double, 0.01,
         ACTUAL "actuator position slope for any position profiles being transmitted via the QCS link")
        .handler(&Tags::updateActuatorPositionSlope),
    Spec(".Actuator.Status.Array", TagKind::Volatile, QMetaType::Int, 0,
         ACTUAL "actuator status array holding the actuator status values to the QCS")
        .columns(1, Tags::Zones)
        .handler(&Tags::updateActuatorStatusArray)
        .primed(),
    Spec(".Actuator.Mode.Array", TagKind::Volatile, QMetaType::Int, 0,
         ACTUAL "actuator mode array holding the actuator mode values from the QCS")
        .columns(1, Tags::Zones)
        .handler(&Tags::updateActuatorModeArray),
    Spec(".Actuator.GlobalMode", TagKind::Volatile, QMetaType::Int, 0,
         "CD control setup data: value for actuator global mode, 0 = auto, 1 = remote, 2 = manual, 3 = local")
        .range(0, 3, 0)
        .handler(&Tags::updateActuatorGlobalMode),
    Spec(".Actuator.Flushing.Start", TagKind::Volatile, QMetaType::Int, 0,
         ACTUAL "actuator flushing start, 1 starts the actual (infinite) flushing process, 0 stops it again"),
    Spec(".Actuator.Flushing.Running", TagKind::Volatile, QMetaType::Int, 0,
         ACTUAL "actuator flushing running, showing the actual status of the flushing process, 1 indicates "
                "running, 0 idle"),
    Spec(".ProcessData19.Array", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "process data array DB19 coming from QCS link")
        .columns(kProcessData19Size),
    Spec(".ProcessData19.Slope", TagKind::StoredResizable, QMetaType::Double, 1.0,
         ACTUAL "process data slope for process data array DB19 coming from QCS link")
        .columns(kProcessData19Size)
        .initialValues(&Tags::processData19Slopes)
        .handler(&Tags::updateProcessData19Slope),
    Spec(".ProcessData28.Array", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "process data array DB28 coming from QCS link")
        .columns(kProcessData28Size),
    Spec(".ProcessData28.Slope", TagKind::StoredResizable, QMetaType::Double, 1.0,
         ACTUAL "process data slope for process data array DB28 coming from QCS link")
        .columns(kProcessData28Size)
        .handler(&Tags::updateProcessData28Slope),
    Spec(".ProcessData29.Array", TagKind::Volatile, QMetaType::Double, 0.0,
         ACTUAL "process data array DB29 coming from QCS link")
        .columns(kProcessData29Size),
    Spec(".ProcessData29.Slope", TagKind::StoredResizable, QMetaType::Double, 1.0,
         ACTUAL "process data slope for process data array DB29 coming from QCS link")
        .columns(kProcessData29Size)
        .initialValues(&Tags::processData29Slopes)
        .handler(&Tags::updateProcessData29Slope),
};

#undef SETUP
#undef ACTUAL

bool ReadInt(const QVariant &value, int &out)
{
    bool ok = false;
    const int v = value.toString().trimmed().toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

void TakeCounters(const JorvVArray &restored, JorvUIntArray &counters)
{
    ResetArray(counters, kCounterCount, 0u);
    for (int i = 0; i < qMin(int(restored.size()), kCounterCount); ++i) {
        bool ok = false;
        const uint value = restored.at(i).toUInt(&ok);
        if (ok)
            counters[i] = value;
    }
}

// A write of values from its index that fits the array: each element that converts is
// taken as the rule says. False (nothing taken) for a write beyond the array.
template <typename Array, typename Take>
bool TakeElements(const TagUpdate &u, Array &array, Take &&take)
{
    if (u.index + u.values.size() > array.size())
        return false;
    for (int k = 0; k < u.values.size(); ++k)
        take(array[u.index + k], u.values.at(k));
    return true;
}

// A single slope: any finite number written alone at index 0 is taken; the slope in force
// is shown after every write, so a refused one is undone.
void TakeSlope(Siemens3964RInstance &t, const TagUpdate &u, double &slope)
{
    t.TakeScalar(u, slope);
    UpdateValue(u.tag, slope, 0);
}

void TakeSlopes(Siemens3964RInstance &t, const TagUpdate &u, JorvDoubleArray &slopes, const char *suffix)
{
    TakeElements(u, slopes, [](double &slope, const QVariant &value) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok && qIsFinite(v))
            slope = v;
    });
    t.PublishChanged(suffix, slopes);
}

} // namespace

TagTable Siemens3964RTags::head()
{
    return TagTable(kHead);
}

TagTable Siemens3964RTags::extraResponse()
{
    return TagTable(kExtraResponse);
}

TagTable Siemens3964RTags::blocks()
{
    return TagTable(kBlocks);
}

void Siemens3964RTags::sizeBlocks(Siemens3964RInstance &t)
{
    // The tags' start values reach the slopes through their handlers.
    t.m_blocks.size(t.m_zones, t.m_databoxes);
}

int Siemens3964RTags::Count(const Siemens3964RInstance &t, const QString &suffix, const QString &word,
                            const JorvVArray &restored, int fallback, int maximum)
{
    const QString name = t.InstanceName();
    int value = 0;
    const QVariant own = GetParameterValue(t.m_arguments, name + suffix);
    if (!(own.isValid() && ReadInt(own, value))) {
        value = 0;
        QString prefix = name;
        QVariant found = GetParameterValue(t.m_arguments, prefix + word);
        while (!found.isValid() && prefix.contains(QLatin1Char('.'))) {
            prefix.truncate(prefix.lastIndexOf(QLatin1Char('.')));
            found = GetParameterValue(t.m_arguments, prefix + word);
        }
        if (found.isValid())
            ReadInt(found, value);
    }
    if ((value < 1 || value > maximum) && !restored.isEmpty())
        ReadInt(restored.at(0), value);
    if (value < 1 || value > maximum)
        value = fallback;
    return value;
}

QVariant Siemens3964RTags::linkSettings(const Siemens3964RInstance &t)
{
    return t.m_linkSettings;
}

QVariant Siemens3964RTags::linkThreaded(const Siemens3964RInstance &t)
{
    return t.m_threaded;
}

QVariant Siemens3964RTags::linkConnected(const Siemens3964RInstance &t)
{
    return t.IsSerial();
}

JorvVArray Siemens3964RTags::setupItems(const Siemens3964RInstance &t)
{
    const QString name = t.InstanceName();
    return JorvVArray{name + QStringLiteral(".VerboseLevel"), name + QStringLiteral(".Link.Settings"),
                      name + QStringLiteral(".Link.Threaded"), name + QStringLiteral(".Link.Timeout")};
}

JorvVArray Siemens3964RTags::extraResponseDefaults(const Siemens3964RInstance &t)
{
    JorvVArray values;
    for (const int word : t.m_extraResponse)
        values.append(word);
    return values;
}

JorvVArray Siemens3964RTags::processData19Slopes(const Siemens3964RInstance &)
{
    JorvVArray values;
    FillArray(values, kProcessData19Size, 1.0);
    values[2] = values[6] = 0.01;
    values[3] = values[4] = 10.0;
    return values;
}

JorvVArray Siemens3964RTags::processData29Slopes(const Siemens3964RInstance &)
{
    JorvVArray values;
    FillArray(values, kProcessData29Size, 1.0);
    values[3] = values[4] = 10.0;
    values[6] = values[22] = values[24] = values[28] = 0.01;
    values[23] = 0.1;
    return values;
}

void Siemens3964RTags::takeOkCounters(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeCounters(u.values, t.m_okCounters);
}

void Siemens3964RTags::takeErrorCounters(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeCounters(u.values, t.m_errorCounters);
}

void Siemens3964RTags::takeZones(Siemens3964RInstance &t, const TagUpdate &u)
{
    t.m_zones = Count(t, QStringLiteral(".Setup.NbrZones"), QStringLiteral(".NbrZones"), u.values, 10, kMaxZones);
    UpdateValue(u.tag, t.m_zones, 0);
}

void Siemens3964RTags::takeDataboxes(Siemens3964RInstance &t, const TagUpdate &u)
{
    t.m_databoxes = Count(t, QStringLiteral(".Setup.NbrDataboxes"), QStringLiteral(".NbrDataboxes"), u.values, 100,
                          kMaxZones);
    UpdateValue(u.tag, t.m_databoxes, 0);
}

void Siemens3964RTags::takeExtraResponseSize(Siemens3964RInstance &t, const TagUpdate &u)
{
    int size = 0;
    if (!ReadInt(GetParameterText(t.m_arguments, t.InstanceName() + QStringLiteral(".Setup.ExtraResponse.Size")),
                 size)
        || size < 0 || size > kMaxExtraResponse)
        size = 0;
    t.m_extraResponseSize = size;
    ResetArray(t.m_extraResponse, size, 0);
    t.m_extraResponseTexts.clear();
    if (size > 0)
        t.m_extraResponse[0] = 1;
    if (size > 4)
        t.m_extraResponse[4] = 512;
    UpdateValue(u.tag, size, 0);
}

void Siemens3964RTags::updateExtraResponseArray(Siemens3964RInstance &t, const TagUpdate &u)
{
    // Each value goes out as one unsigned word of a send job's reaction. A write (or a stored
    // array at start) with a number that no word holds is refused whole: the values in force
    // stay and are shown again, and error counter 4 counts it. A text that is no number is
    // taken as it stands, with the write's other values: its word answers 0, counted under
    // error counter 4 in each reaction (ExtraResponseWords).
    if (u.index < 0)
        return;
    const elements::WireField word = elements::WireField::Unsigned(16);
    const QString what = QStringLiteral("an extra response word");
    QVector<qint64> taken;
    for (int k = 0; k < u.values.size(); ++k) {
        qint64 number = 0;
        if (elements::IsNumber(u.values.at(k)) && !elements::ToField(u.values.at(k), word, &number)) {
            LogUnfitElement(t, u.tag->getName(), u.index + k, u.values.at(k), word, what);
            ++t.m_errorCounters[rk512::CounterExtraResponse];
            t.PublishCounters();
            u.tag->UpdateChanged(t.ExtraResponseInForce(), 0, 0, QVariant(QString()), 2);
            return;
        }
        taken.append(number);
    }
    for (int k = 0; k < taken.size() && u.index + k < t.m_extraResponse.size(); ++k) {
        const int position = u.index + k;
        t.m_extraResponse[position] = int(taken.at(k));
        if (elements::IsNumber(u.values.at(k))) {
            t.m_extraResponseTexts.remove(position);
        } else {
            t.m_extraResponseTexts.insert(position, u.values.at(k));
            t.Log(1, QStringLiteral("*** %1 [%2] <%3> is no number: answered as word 0, counted ***")
                         .arg(u.tag->getName())
                         .arg(position)
                         .arg(u.values.at(k).toString()));
        }
    }
}

void Siemens3964RTags::updateLinkTimeout(Siemens3964RInstance &t, const TagUpdate &u)
{
    if (!u.oneValueAtStart())
        return;
    t.TakeScalar(u, t.m_linkTimeout);
    t.ApplyLinkTimeout();
}

void Siemens3964RTags::updateScannerProfileSlope(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeSlope(t, u, t.m_blocks.scannerProfileSlope);
}

void Siemens3964RTags::updateScannerProfile2Slope(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeSlope(t, u, t.m_blocks.scannerProfile2Slope);
}

void Siemens3964RTags::updateTargetProfileSlope(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeSlope(t, u, t.m_blocks.targetSlope);
}

void Siemens3964RTags::updateErrorProfileSlope(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeSlope(t, u, t.m_blocks.errorSlope);
}

void Siemens3964RTags::updateActuatorPositionSlope(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeSlope(t, u, t.m_blocks.positionSlope);
}

void Siemens3964RTags::updateActuatorStatusArray(Siemens3964RInstance &t, const TagUpdate &u)
{
    // The status words of DB 13 are built from these: a write with a number that is no whole
    // number of an int is refused whole and the statuses in force are shown again; an element
    // that is no number leaves its zone's status as it is, the others are taken.
    if (u.index + u.values.size() > t.m_blocks.status.size())
        return;
    StoreFieldsWhole(t, t.m_blocks.status, u, elements::WireField::Signed(32), QStringLiteral("an actuator status"),
                     NonNumbers::LeavePosition);
}

void Siemens3964RTags::updateActuatorModeArray(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeElements(u, t.m_blocks.modes, [](int &mode, const QVariant &value) {
        int v = 0;
        if (ReadInt(value, v) && v >= 0 && v <= 3)
            mode = v;
        else if (mode < 0 || mode > 3)
            mode = 0;
    });
    t.PublishChanged(".Actuator.Mode.Array", t.m_blocks.modes);
}

void Siemens3964RTags::updateActuatorGlobalMode(Siemens3964RInstance &t, const TagUpdate &u)
{
    t.TakeScalar(u, t.m_blocks.globalMode);
    // A refused write is undone; so is one the held mode was corrected from.
    UpdateValue(u.tag, t.m_blocks.globalMode, 0);
}

void Siemens3964RTags::updateProcessData19Slope(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeSlopes(t, u, t.m_blocks.processData19Slopes, ".ProcessData19.Slope");
}

void Siemens3964RTags::updateProcessData28Slope(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeSlopes(t, u, t.m_blocks.processData28Slopes, ".ProcessData28.Slope");
}

void Siemens3964RTags::updateProcessData29Slope(Siemens3964RInstance &t, const TagUpdate &u)
{
    TakeSlopes(t, u, t.m_blocks.processData29Slopes, ".ProcessData29.Slope");
}

} // namespace jvl
