/*
 * Runs the part of an E4200 driver that its kinds share: publishing the tags, connecting the racks
 * and starting the poll cycle. Start goes through fixed stages, each using the results of the one
 * before: the counts size the later tags, the link settings build the rack array, and the modules
 * found there decide which addresses are valid. The kind's description supplies defaults, limits
 * and texts, while virtual methods add the derived class's tags, start-up work and handlers.
 * Numbers out of range are brought within their limits or replaced by the value already held, and
 * the choice is logged.
 */
#include "e4200instance.h"

#include "e4200tags.h"

#include <jorvcore/base/timescale.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace jvl {

using namespace E4200Tags;

namespace {

// The oldest MXIO version the plug-ins run with: 2.5.0.0.
const int kLeastDllVersion = 0x2500;
// Compared with the unscaled poll cycle time in StartPollTimer; below it the timer stays stopped.
const int kLeastPollCycle = 10;  // ms
const int kMostRacks = 10;

} // namespace

// The counts and the poll cycle time begin with the kind's defaults, which stay in force where no
// readable tag value replaces them.
E4200Instance::E4200Instance(PluginInterface *plugin, const QString &name, const E4200Kind &kind,
                             LogCategory category)
    : DriverInstance(plugin, name, category), m_kind(kind), m_nbrZones(kind.zonesDefault),
      m_nbrPlanes(kind.planesDefault), m_pollCycleTime(kind.pollCycleDefault)
{
    m_addresses.reserve(256);
    // Every kind's set-points are percent of the outputs' range.
    SetPositionLimits(0.0, 100.0);
}

E4200Instance::~E4200Instance()
{
    Log(1, QStringLiteral("%1 <%2>").arg(Plugin() ? Plugin()->GetLocalPluginName() : QString(), InstanceName()));
    // Handlers and timer go first, so that no update or poll cycle can reach the tags, addresses
    // and racks released after them.
    for (const QMetaObject::Connection &c : qAsConst(m_handlers))
        disconnect(c);
    m_handlers.clear();
    if (m_pollTimer) {
        m_pollTimer->stop();
        delete m_pollTimer;
        m_pollTimer = nullptr;
    }
    DeleteTags();
    m_addresses.clear();
    m_racks.reset();
    CloseDatabase();
}

// Text that reads as a number is accepted too, so "40" gives 40. Infinity and NaN convert without
// an error and are refused by the isfinite test. The output argument is overwritten even when the
// result is false.
bool E4200Instance::Number(const QVariant &value, double &number)
{
    bool ok = false;
    number = value.toDouble(&ok);
    return ok && std::isfinite(number);
}

// Six significant digits without trailing zeros: 33.3 stays 33.3, and 1234567 becomes 1.23457e+06.
QString E4200Instance::General(double value)
{
    return QString::number(value, 'g', 6);
}

QString E4200Instance::Description(const char *text) const
{
    return QString::fromLatin1(m_kind.descriptionPrefix) + TagDescription(text);
}

// A tag that could not be created is null and is skipped, so callers need not check it.
void E4200Instance::Publish(BridgePublication *tag, const JorvVArray &values)
{
    if (tag)
        tag->UpdateChanged(values, 0, 0, QVariant(QStringLiteral("publisher")), 2);
}

// Translates the units used in tag extents into the present counts. A tag created before its count
// is read would therefore get the default size.
int E4200Instance::TagUnitCount(int unit) const
{
    switch (unit) {
    case RackUnit: return m_nbrRacks;
    case ZoneUnit: return m_nbrZones;
    case PlaneUnit: return m_nbrPlanes;
    case FeedbackRowUnit: return std::max(1, m_nbrPlanes);
    case SlotUnit: return m_largestSlots;
    case AddressColumnUnit: return m_nbrPlanes + 1;
    default: return 1;
    }
}

// Creates a tag from its spec and hands its values back in the array, which is cleared first, so
// callers can reuse one array for several tags. On failure it logs and returns null.
BridgePublication *E4200Instance::CreateE4200Tag(const TagSpec &spec, JorvVArray &values, const char *text)
{
    // An extent is times * unit count + plus: times 1, plus 0 on the zone unit gives 2 with two
    // zones.
    const auto extent = [this](const TagExtent &e) {
        return e.times * (e.unit == kTagUnitOne ? 1 : TagUnitCount(e.unit)) + e.plus;
    };
    // Sources are asked at creation time and get this instance, so an initial value can depend on
    // the counts read so far.
    const QVariant initial = spec.initialSource ? spec.initialSource(*this) : spec.initial;
    const JorvVArray initialValues = spec.initialValuesSource ? spec.initialValuesSource(*this) : JorvVArray();
    values.clear();
    BridgePublication *tag = jvl::CreateTag(Owner(), spec, Description(text ? text : spec.description), extent(spec.columnExtent),
                                            extent(spec.rowExtent), initial, values, initialValues);
    if (!tag) {
        Log(1, QStringLiteral("*** could not publish '%1' ***").arg(QLatin1String(spec.suffix)));
        return nullptr;
    }
    AdoptTag(tag, &spec);
    return tag;
}

// Reads a whole number from a tag and limits it to the range; a limited value is written back, so
// that the tag shows what is in force. The fallback is returned, without being limited or written,
// when the tag has no value or one that is no whole number.
int E4200Instance::ClampedScalar(const TagSpec &spec, const char *text, int fallback, int minimum, int maximum,
                                 const char *logText)
{
    JorvVArray values;
    BridgePublication *tag = CreateE4200Tag(spec, values, text);
    int held = fallback;
    int read = 0;
    if (!values.isEmpty() && elements::ToInt(values.at(0), &read)) {
        held = std::max(minimum, std::min(read, maximum));
        if (held != read) {
            values[0] = held;
            if (tag)
                tag->Update(values, 0, QStringLiteral("publisher"));
        }
    }
    if (logText)
        Log(1, QString::fromLatin1(logText).arg(held));
    return held;
}

// Each early return leaves the poll timer stopped and the update handlers unconnected.
void E4200Instance::Start()
{
    Log(1, QStringLiteral("%1 <%2>").arg(Plugin() ? Plugin()->GetLocalPluginName() : QString(), InstanceName()));
    if (!OpenDatabase(InstanceName()))
        return;
    if (dllVersion() < kLeastDllVersion) {
        Log(1, QStringLiteral("Insufficient MOXA dll version.."));
        return;
    }
    // The counts must come first: the link tags and the address list have an entry per rack, and
    // the actuator tags are sized by zones and planes.
    CreateCountTags();
    CreateLinkTags();
    CreateActuatorTags();

    // Needs the addresses, port and time-out from CreateLinkTags. Info tags and address table both
    // query this array, so they follow it.
    m_racks.reset(new moxa::MoxaE4200Array(m_ips, m_timeout, static_cast<unsigned short>(m_tcpPort), false,
                                           QString::fromLocal8Bit(LogPrefix())));
    CreateInfoTags();
    if (m_kind.zoned)
        SetUpAddresses();

    Log(1, QStringLiteral("Checking all MOXA ioLogik E4200 racks.."));
    bool allUp = true;
    for (int r = 0; r < m_nbrRacks; ++r)
        allUp = allUp && m_racks->linkOK(r);
    if (!m_racks->isValid()) {
        Log(1, QStringLiteral("*** invalid rack address list, so no further operations ***"));
        return;
    }
    // A rack that is down now is connected again by the poll cycle, and built once it answers.
    if (!allUp)
        Log(1, QStringLiteral("*** communication to at least one rack failed, it is connected again every poll cycle ***"));

    // Start-up work is done before any handler is connected, so a tag written meanwhile does not
    // call a handler of a half-started instance.
    StartUp();
    // Kept in m_handlers so that the destructor can disconnect it.
    if (m_kind.pollTimer)
        m_handlers.append(connect(m_pollCycleTag, &Publication::NotifyUpdatePluginsSignal, this,
                                  &E4200Instance::PollCycleTimeUpdated));
    ConnectHandlers();
    m_running = true;
    StartPollTimer();
}

void E4200Instance::CreateCountTags()
{
    JorvVArray values;
    CreateE4200Tag(common(SystemTypeTag), values, m_kind.systemTypeText);
    Log(1, QStringLiteral("System: actuator type: %1").arg(values.value(0).toInt()));
    m_nbrRacks = ClampedScalar(common(NbrRacksTag), nullptr, 1, 1, kMostRacks, "System: number of racks: %1");
    // Kinds without zones keep the counts set in the constructor. Planes are read before zones,
    // because the most zones allowed depends on them.
    if (m_kind.zoned) {
        m_nbrPlanes = ClampedScalar(common(NbrPlanesTag), m_kind.planesText, m_kind.planesDefault, m_kind.planesMinimum,
                                    m_kind.planesMaximum, m_kind.planesLogText);
        // The division drops its remainder before the multiplication by 8: one rack with four
        // planes gives 16 / 6 = 2, so 16 zones. From 15 planes on, one rack would give 0, which is
        // raised to 1 to keep the range valid.
        const int mostZones = std::max(1, (m_nbrRacks * 16) / (m_nbrPlanes + 2) * 8);
        m_nbrZones = ClampedScalar(common(NbrZonesTag), m_kind.zonesText, m_kind.zonesDefault, 1, mostZones,
                                   "System: number of zones: %1");
    }

    JorvVArray poll;
    m_pollCycleTag = CreateE4200Tag(common(PollCycleTimeTag), poll, m_kind.pollCycleText);
    int read = 0;
    // A value that is no whole number leaves the kind's default in force and the tag unchanged.
    if (elements::ToInt(poll.value(0), &read)) {
        m_pollCycleTime = std::max(m_kind.pollCycleMinimum, std::min(read, m_kind.pollCycleMaximum));
        if (m_pollCycleTime != read && m_pollCycleTag) {
            Log(1, QStringLiteral("*** .System.PollCycleTime %1 ms outside %2..%3 ms, %4 ms taken ***")
                       .arg(read)
                       .arg(m_kind.pollCycleMinimum)
                       .arg(m_kind.pollCycleMaximum)
                       .arg(m_pollCycleTime));
            poll[0] = m_pollCycleTime;
            m_pollCycleTag->Update(poll, 0, QStringLiteral("publisher"));
        }
    }
    Log(1, QString::fromLatin1(m_kind.pollCycleLogText).arg(m_pollCycleTime));
    if (!m_kind.pollTimer)
        return;
    // Created stopped; Start starts it as its last step, once racks and handlers are ready.
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &E4200Instance::timeoutPollCycleTimer);
}

void E4200Instance::CreateLinkTags()
{
    JorvVArray ips;
    CreateE4200Tag(common(IpAddressesTag), ips);
    m_ips.clear();
    // Takes exactly one entry per rack; a missing one becomes an empty text, so list positions
    // always match rack numbers.
    for (int r = 0; r < m_nbrRacks; ++r) {
        const QString ip = ips.value(r).toString().trimmed();
        Log(1, QStringLiteral("Rack #%1: IP address: %2").arg(r + 1).arg(ip));
        m_ips.append(ip);
    }
    JorvVArray values;
    CreateE4200Tag(common(TcpPortTag), values);
    // A port or time-out that is no number of its range (-1 among them) is never taken cut
    // or wrapped (-1 ms would wait for ever).
    quint16 port = 0;
    if (elements::ToWord(values.value(0), &port))
        m_tcpPort = port;
    else if (!values.isEmpty())
        Log(1, QStringLiteral("*** TCP port %1 out of range, %2 is used ***").arg(values.value(0).toString()).arg(m_tcpPort));
    Log(1, QStringLiteral("TCP port: %1").arg(m_tcpPort));
    CreateE4200Tag(common(TimeoutTag), values);
    quint32 timeout = 0;
    if (elements::ToUInt(values.value(0), &timeout))
        m_timeout = timeout;
    else if (!values.isEmpty())
        Log(1, QStringLiteral("*** TCP timeout %1 out of range, %2 ms is used ***").arg(values.value(0).toString()).arg(m_timeout));
    Log(1, QStringLiteral("TCP timeout: %1 [ms]").arg(m_timeout));

    m_rackStatusTag = CreateE4200Tag(common(RackStatusTag), m_rackStatus);
    JorvVArray beat;
    m_heartBeatTag = CreateE4200Tag(common(HeartBeatTag), beat);
    m_lastRackStatus.fill(moxa::MoxaStatus::DisconnectedStatus, m_nbrRacks);
}

void E4200Instance::CreateInfoTags()
{
    m_knownSlots.fill(0, m_nbrRacks);
    // At least one column, even when no rack has shown a slot yet. This is settled before the tags
    // below are created, since their extents may use it.
    m_largestSlots = 1;
    for (int r = 0; r < m_nbrRacks; ++r) {
        m_knownSlots[r] = m_racks->nbrSlots(r);
        m_largestSlots = std::max(m_largestSlots, m_knownSlots[r]);
    }
    JorvVArray values;
    CreateE4200Tag(common(InfoNbrSlotsTag), values);
    CreateE4200Tag(common(InfoSystemTag), values);
    CreateE4200Tag(common(InfoModulesTag), values);
    RefreshInfoTags();
}

// Also called when a rack is built late. With an invalid rack array it publishes 0 slots and empty
// texts instead of asking the racks.
void E4200Instance::RefreshInfoTags()
{
    const bool valid = m_racks->isValid();
    JorvVArray slotCounts;
    for (int r = 0; r < m_nbrRacks; ++r) {
        const int n = valid ? m_racks->nbrSlots(r) : 0;
        slotCounts.append(n);
        if (!valid)
            continue;
        if (n < 1)
            Log(1, QStringLiteral("Rack #%1: *** no valid slots available on this rack ***").arg(r + 1));
        else
            Log(1, QStringLiteral("Rack #%1: number of slots: %2").arg(r + 1).arg(n));
        // Only grows, so the modules table never loses columns while running.
        m_largestSlots = std::max(m_largestSlots, n);
    }
    Publish(Tag(QStringLiteral(".Info.NbrSlots")), slotCounts);

    JorvVArray system;
    system.append(dllInfo());
    Log(1, dllInfo());
    // Two rows per rack follow the library's line: rack r (from 0) has its connection at 1 + 2r
    // and its firmware at 2 + 2r, so two racks give five rows.
    for (int r = 0; r < m_nbrRacks; ++r) {
        system.append(valid ? QStringLiteral("Rack #%1: %2").arg(r + 1).arg(m_racks->connectionInfo(r)) : QString());
        system.append(valid ? QStringLiteral("Rack #%1: %2").arg(r + 1).arg(m_racks->firmwareInfo(r)) : QString());
        if (valid) {
            Log(1, system.at(system.size() - 2).toString());
            Log(1, system.last().toString());
        }
    }
    Publish(Tag(QStringLiteral(".Info.System")), system);

    // The table is filled rack by rack: slot s of rack r is element r * columns + s, and slots a
    // smaller rack lacks are empty texts that keep later racks aligned.
    const int columns = m_largestSlots;
    JorvVArray modules;
    for (int r = 0; r < m_nbrRacks; ++r) {
        for (int s = 0; s < columns; ++s) {
            QString text;
            // A rack without slots still shows the description of its slot 0.
            if (valid && s < std::max(m_racks->nbrSlots(r), 1)) {
                text = QStringLiteral("Rack #%1: %2").arg(r + 1).arg(m_racks->description(r, s));
                Log(1, text);
            }
            modules.append(text);
        }
    }
    BridgePublication *modulesTag = Tag(QStringLiteral(".Info.Modules"));
    if (!modulesTag)
        return;
    UserDataProperty property = modulesTag->getDataProperty();
    // The column count belongs to the tag's properties, so a wider table has to be republished
    // with them before its values are published.
    if (property.columns != columns) {
        // A rack built later shows more slots than the tag had columns.
        property.columns = columns;
        modulesTag->Republish(modules, property);
    }
    Publish(modulesTag, modules);
}

void E4200Instance::StartPollTimer()
{
    if (!m_pollTimer)
        return;
    // The limit applies to the configured time; only the interval given to the timer is scaled.
    if (m_pollCycleTime >= kLeastPollCycle) {
        m_pollTimer->start(ScaledInterval(m_pollCycleTime));
    } else {
        m_pollTimer->stop();
        Log(1, QStringLiteral("*** poll cycle timer stopped as interval of %1 ms is below limit of %2 ms ***")
                   .arg(m_pollCycleTime)
                   .arg(kLeastPollCycle));
    }
}

// False for an element outside the table and for one whose address was refused or still waits for
// its rack.
bool E4200Instance::Served(int element) const
{
    return element >= 0 && element < m_addresses.size() && m_addresses.at(element).isValid();
}

// Applies a written range of disable flags and calls back only for zones whose state changed, so
// writing the same flag again has no effect.
void E4200Instance::TakeZoneDisable(JorvVArray &flags, const JorvVArray &data, int index, int count,
                                    const QString &disabledText,
                                    const std::function<void(int zone, bool disabled)> &changed)
{
    if (index < 0 || count <= 0)
        return;
    // Flags beyond the last zone are ignored: with two zones, index 1 and count 5 touch zone 1
    // only (logged as #2).
    const int end = std::min(index + count, std::min(NbrZones(), flags.size()));
    for (int i = index; i < end; ++i) {
        // The data starts at the written index, so data[0] belongs to zone index. An element
        // missing from the data reads as false, which enables the zone.
        const bool now = data.value(i - index).toBool();
        if (flags.at(i).toBool() == now)
            continue;
        // Stored before the callback, so that code reading the flags there sees the new state.
        flags[i] = now;
        Log(1, QStringLiteral("Actuator zone #%1 %2").arg(i + 1).arg(now ? disabledText : QStringLiteral("enabled")));
        changed(i, now);
    }
}

} // namespace jvl
