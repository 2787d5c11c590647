// The instance's tags from tables, their handlers, the link status and the heartbeat.
#include "modbusservertags.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>

namespace jvl {

Q_LOGGING_CATEGORY(lcModbusServer, "jorv.plugin.modbus-server")

namespace {

const int kHeartBeatPeriod = 1000;       // ms
const int kHeartBeatLast = 999999999;    // then it starts again from 0
const QString kPublisher = QStringLiteral("publisher");

} // namespace

// Nested and a friend, so the static functions the tag tables point to can reach the instance's
// private members. Each gets the instance as its first argument.
struct ModbusServerTags::TagSet
{
    using I = ModbusServerTags;

    // Runs as the tag is created, inside the constructor, which afterwards tests m_linkSettings
    // for empty. Trimming makes a text of blanks count as empty there.
    static void takeLinkSettings(I &t, const TagUpdate &u)
    {
        t.m_linkSettings = u.values.value(0).toString().trimmed();
        t.Log(1, QStringLiteral("Modbus server link data: link settings: %1").arg(t.m_linkSettings));
    }
    // The window reads the settings at start only.
    static void linkSettingsWritten(I &t, const TagUpdate &u)
    {
        // m_linkSettings stays as it was, so LinkSettings() goes on returning the text taken at
        // start.
        t.Log(1, QStringLiteral("link settings written by '%1', used from the next start: %2")
                     .arg(u.updater.toString(), u.values.value(0).toString()));
    }
    static void updatePollCycle(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.LogUpdateRequest(1, u.tag, u.values, u.index);
        t.TakeScalar(u, t.m_pollCycle);
        // The exchange window is computed from the poll cycle, so it has to follow once
        // TakeScalar() has run.
        t.SetExchangeWindow();
    }
    static void updateLinkTimeout(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.LogUpdateRequest(1, u.tag, u.values, u.index);
        t.TakeScalar(u, t.m_linkTimeout);
        // The reconnect timer and the exchange window both derive from the timeout. Leaving out
        // either call would keep the old period in use there.
        t.RestartReconnectTimer();
        t.SetExchangeWindow();
    }
    static JorvVArray tagNames(const I &t)
    {
        return t.TagNames();
    }
    static void publishNames(I &t, const TagUpdate &u)
    {
        // The listing tag itself is passed to TagNames(). With no names to show, nothing is
        // published.
        JorvVArray names = t.TagNames(u.tag);
        if (!names.isEmpty())
            u.tag->Update(names, 0, kPublisher);
    }
};

namespace {

using I = ModbusServerTags;
using Spec = TagSpecFor<I>;
using Set = ModbusServerTags::TagSet;

Spec Setting(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, type, std::move(initial), description);
}

// With Refusal::Fallback a value out of range is replaced by the third number: 999 written to the
// poll cycle leaves 10000 in force. The verbose level has no fallback and keeps its previous
// value, so 5 written after 2 leaves 2.
const Spec kSettings[] = {
    Setting(".VerboseLevel", QMetaType::Int, 1,
            "Modbus server debug data: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, 3 extensive")
        .range(0, 4, 1)
        .handler(&DriverInstance::UpdateVerboseLevel, TagSignal::WriteRequest, kHandlerLogs),
    Setting(".Link.Settings", QMetaType::QString, QStringLiteral("127.0.0.1:502"),
            "Modbus server link data: link settings of Modbus TCP/RTU link, e.g. '127.0.0.1:502' (default) or "
            "'COM2,38400,N,8,1'")
        .created(&Set::takeLinkSettings)
        .handler(&Set::linkSettingsWritten)
        .notPrimed(),
    Setting(".Link.PollCycle", QMetaType::Int, 10000,
            "Modbus server link data: polling cycle time [5s], determines the global actuator polling")
        .range(1000, 30000, 10000, Refusal::Fallback)
        .handler(&Set::updatePollCycle, TagSignal::WriteRequest, kHandlerLogs),
};

// Created after the poll cycle is known: a stored timeout that is no number leaves twice
// the poll cycle.
const Spec kTimeout[] = {
    Setting(".Link.Timeout", QMetaType::Int, 10000,
            "Modbus server link data: link timeout [10000ms], determines receive timeout checking when waiting for "
            "a reply from the actuators")
        .range(0, 60000, 10000, Refusal::Fallback)
        .handler(&Set::updateLinkTimeout, TagSignal::WriteRequest, kHandlerLogs),
};

// The column's length is given as the unit ListedTags, which TagUnitCount() resolves to the size
// of m_tagList.
const Spec kListing[] = {
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "Modbus server link data: setup items required for this plugin")
        .columns(1, I::ListedTags)
        .initialValues(&Set::tagNames)
        .created(&Set::publishNames),
};

// The heartbeat starts at -1, like m_heartBeat, so a reader can tell "never counted" from the
// first count, 0.
const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Int, 0,
         "Modbus server link data: link status of Modbus TCP/RTU link"),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, -1,
         "Modbus server link data: link heartbeat, increments every second and wraps around at 100"),
};

} // namespace

ModbusServerTags::ModbusServerTags(PluginInterface *plugin, const QString &instance, QObject *parent)
    : DriverInstance(plugin, instance, &lcModbusServer, parent)
{
    // Without a database there are no tags and no running timers, and IsValid() tells the owner
    // so.
    if (!OpenDatabase(instance))
        return;
    SetInstanceName(instance + QStringLiteral(".ModbusServer"));
    CreateTags(TagTable(kSettings));
    // Has to stand between the two tables: kSettings sets the poll cycle, kTimeout may replace
    // this value. A poll cycle of 10000 gives 20000 here.
    m_linkTimeout = 2 * m_pollCycle;
    CreateTags(TagTable(kTimeout));
    CreateTags(TagTable(kListing));
    CreateTags(TagTable(kLinkState));

    connect(&m_reconnectTimer, &QTimer::timeout, this, &ModbusServerTags::LinkReconnectTriggered);
    RestartReconnectTimer();
    SetExchangeWindow();
    connect(&m_heartBeatTimer, &QTimer::timeout, this, &ModbusServerTags::LinkHeartBeatTriggered);
    m_heartBeatTimer.start(ScaledInterval(kHeartBeatPeriod));
    // Logs the link at once; the timer would do so only after a whole timeout, or not at all when
    // the timeout is 0.
    if (!m_linkSettings.isEmpty())
        LinkReconnectTriggered();
}

ModbusServerTags::~ModbusServerTags()
{
    // The timers stop first so that no slot publishes again. Then both tags get 0 while they still
    // exist, so that no reader is left with a live-looking link, and only then do the tags and the
    // database go.
    m_heartBeatTimer.stop();
    m_reconnectTimer.stop();
    disconnect(&m_heartBeatTimer, nullptr, this, nullptr);
    disconnect(&m_reconnectTimer, nullptr, this, nullptr);
    m_linkConnected = 0;
    if (BridgePublication *connected = Tag(QStringLiteral(".Link.Connected")))
        connected->UpdateValue(m_linkConnected, 0, kPublisher);
    m_heartBeat = 0;
    if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
        heartBeat->UpdateValue(m_heartBeat, 0, kPublisher);
    DeleteTags();
    CloseDatabase(0);
}

void ModbusServerTags::SetLinkConnected(bool connected)
{
    // Repeated reports of the same state end here, which gives one log line and one publication
    // per change.
    if (m_linkConnected == int(connected))
        return;
    m_linkConnected = connected ? 1 : 0;
    Log(1, QStringLiteral("Modbus link %1: %2").arg(connected ? QStringLiteral("connected") : QStringLiteral("released"),
                                                     m_linkSettings));
    if (BridgePublication *tag = Tag(QStringLiteral(".Link.Connected")))
        tag->UpdateValue(m_linkConnected, 0, kPublisher);
}

void ModbusServerTags::LinkReconnectTriggered()
{
    if (m_linkConnected)
        return;
    if (m_linkSettings.split(QLatin1Char(',')).size() == 5)
        Log(1, QStringLiteral("setting up serial Modbus RTU link to: %1").arg(m_linkSettings));
    else
        Log(1, QStringLiteral("setting up Modbus RTU TCP link to: %1").arg(m_linkSettings));
}

void ModbusServerTags::RequestServed()
{
    m_exchanges.exchangeCompleted();
}

void ModbusServerTags::SetExchangeWindow()
{
    // A poll cycle of 10000 and a timeout of 20000 give 30000 ms. The window is never shorter than
    // one heartbeat period, and a negative timeout counts as 0.
    m_exchanges.setExchangeWindow(qMax(kHeartBeatPeriod, m_pollCycle + qMax(0, m_linkTimeout)));
}

void ModbusServerTags::LinkHeartBeatTriggered()
{
    // Listening is no sign of life: the heartbeat counts the masters' requests.
    if (!m_linkConnected || !m_exchanges.exchangeRecent())
        return;
    // The first count turns -1 into 0. While the link is down or no request is recent, the value
    // stands still instead of being reset.
    m_heartBeat = m_heartBeat >= kHeartBeatLast ? 0 : m_heartBeat + 1;
    if (BridgePublication *tag = Tag(QStringLiteral(".Link.HeartBeat")))
        tag->Update(QVariant(m_heartBeat), 0, kPublisher);
}

int ModbusServerTags::TagUnitCount(int unit) const
{
    return unit == ListedTags ? m_tagList.size() : DriverInstance::TagUnitCount(unit);
}

const char *ModbusServerTags::TranslationContext() const
{
    // Not this class's name: Qt finds a text only under the context it is filed under in the
    // catalogues.
    return "jvl::ModbusServerInstance";
}

void ModbusServerTags::RestartReconnectTimer()
{
    // A QTimer with interval 0 would fire on every pass of the event loop, so a timeout of 0
    // switches the reconnect timer off.
    if (m_linkTimeout > 0)
        m_reconnectTimer.start(ScaledInterval(m_linkTimeout));
    else
        m_reconnectTimer.stop();
}

} // namespace jvl
