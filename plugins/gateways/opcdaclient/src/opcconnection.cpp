/*
 * Keeps one link to an OPC server alive, driven by stored tags and two single-shot timers.
 * OpcConnect() creates the server object and starts the connect timer; when that fires, the group,
 * item maps and published items are built and the refresh starts. A failure on the way ends in
 * OpcDisconnect(), which takes down whatever exists. The reconnect timer re-arms itself and both
 * retries a missing link and drops a stalled one. A null m_server means there is no link, and the
 * callbacks and timers decide by it.
 */
#include "opcconnection.h"

#include "opcdaclientlogging.h"
#include "opcgroup.h"
#include "opcitemmaps.h"
#include "opcpublishitems.h"
#include "opcserver.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/bridgepublication.h>

namespace opcdaclient {

using jvl::TagKind;
using jvl::TagUpdate;

namespace {
enum Unit { ItemPatterns = 1 };
constexpr int kMaximumPatterns = 1000;
constexpr int kLongestConnectDelay = 60000;
constexpr int kLongestReconnectDelay = 300000;
// A floor for the timer period, not for the tag: a stored delay of 0 stays 0 and still gives a
// tick every 5000 ms.
constexpr int kShortestReconnectPeriod = 5000;
const char kPublisher[] = "publisher";
} // namespace

// The tag table with its callbacks, nested so that static functions can use the connection's
// non-public members.
struct VOpcConnection::Tags
{
    using I = VOpcConnection;
    using Spec = jvl::TagSpecFor<I>;

    // A server created later gets the level from OpcConnect() instead.
    static void verboseLevel(I &t, const TagUpdate &u)
    {
        jvl::DriverInstance::UpdateVerboseLevel(t, u);
        if (t.m_server)
            t.m_server->SetVerboseLevel(t.VerboseLevel());
    }
    static void takeMatching(I &t, const TagUpdate &u)
    {
        if (!u.values.isEmpty())
            t.m_patternMatching = u.values.at(0).toBool();
    }
    // Text that is not an integer leaves the count as it was. Otherwise it is clamped and the tag
    // corrected to match: 5000 becomes 1000, 0 becomes 1. TagUnitCount() then reports the result
    // for the pattern list.
    static void takePatternCount(I &t, const TagUpdate &u)
    {
        bool ok = false;
        const int count = u.values.value(0).toString().toInt(&ok);
        if (!ok)
            return;
        t.m_patternCount = qBound(1, count, kMaximumPatterns);
        if (t.m_patternCount != count)
            u.tag->Update(QVariant(t.m_patternCount), 0, QString::fromLatin1(kPublisher));
    }
    static JorvVArray firstPattern(const I &) { return JorvVArray{QStringLiteral("Random.Array*")}; }
    // Acts only when the wish and the link differ, so writing true again does not rebuild a
    // running link. If connecting fails, m_enabled stays true and the reconnect timer tries again.
    static void enable(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.m_enabled = u.values.at(0).toBool();
        if (!t.m_server && t.m_enabled)
            t.OpcConnect();
        else if (t.m_server && !t.m_enabled)
            t.OpcDisconnect();
    }

    // Before the handler is connected and run once with the stored value.
    static void announceCallback(I &t, const TagUpdate &u)
    {
        t.Say(2, QStringLiteral("setting update callback for: %1").arg(u.tag->getName()));
    }

    static void create(I &t)
    {
        // The order matters: the enable tag comes last because its handler can call OpcConnect()
        // at once, which looks up the host, server pattern and connect delay tags listed before
        // it.
        static const Spec kTags[] = {
            Spec(".VerboseLevel", TagKind::StoredConfiguration, QMetaType::Int, 0,
                 QT_TRANSLATE_NOOP("opcdaclient::VOpcConnection",
                                   "verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, 3 extensive"))
                .range(0, 3, 1)
                .handler(&verboseLevel, jvl::TagSignal::WriteRequest, jvl::kHandlerLogs),
            Spec(".OpcConnectDelay", TagKind::StoredConfiguration, QMetaType::Int, 3000,
                 "Jorv OPC client plugin: OPC connect delay [ms]"),
            Spec(".OpcReconnectDelay", TagKind::StoredConfiguration, QMetaType::Int, 30000,
                 "Jorv OPC client plugin: OPC reconnect delay [ms]"),
            Spec(".OpcHostName", TagKind::StoredConfiguration, QMetaType::QString, QStringLiteral("localhost"),
                 "Jorv OPC client plugin: host name of the location of the OPC server"),
            Spec(".OpcServerPattern", TagKind::StoredConfiguration, QMetaType::QString,
                 QStringLiteral("Matrikon.OPC.Sim*"), "Jorv OPC client plugin: OPC server name pattern"),
            Spec(".OpcPatternMatching", TagKind::StoredConfiguration, QMetaType::Bool, true,
                 "Jorv OPC client plugin: pattern matching enabled")
                .created(&takeMatching),
            Spec(".OpcNbrItemPatterns", TagKind::StoredConfiguration, QMetaType::Int, 20,
                 "Jorv OPC client plugin: number of item patterns")
                .created(&takePatternCount),
            Spec(".OpcItemPatterns", TagKind::StoredConfiguration, QMetaType::QString, QString(),
                 "Jorv OPC client plugin: list of OPC item patterns")
                .columns(1, ItemPatterns)
                .initialValues(&firstPattern),
            Spec(".OpcEnableConnection", TagKind::StoredConfiguration, QMetaType::Bool, true,
                 "Jorv OPC client plugin: enable OPC connection")
                .created(&announceCallback)
                .handler(&enable),
        };
        t.CreateTags(jvl::TagTable(kTags));
    }
};

VOpcConnection::VOpcConnection(jvl::PluginInterface *plugin, const QString &instanceId, QObject *parent)
    : jvl::DriverInstance(plugin, instanceId, &lcOpcDaClient, parent),
      m_instancePrefix(jvl::LogSafeText(instanceId) + QStringLiteral(": "))
{
    m_verboseLevel = 0;
    m_connectTimer.setSingleShot(true);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &VOpcConnection::ConnectTimerTriggered);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &VOpcConnection::LinkReconnectTriggered);
    if (!OpenDatabase(instanceId))
        return;   // a name that could reach outside the storage folder: no tags, no link
    // A stored enable connects while the tags are made.
    Tags::create(*this);
    m_connectDelay = 0;
    // The first tick comes after the shortest period. With m_reconnectDelay at 0 it skips the
    // check of the server clock, then reads the stored delay for the ticks that follow.
    m_reconnectTimer.start(jvl::ScaledInterval(kShortestReconnectPeriod));
    m_reconnectDelay = 0;
}

VOpcConnection::~VOpcConnection()
{
    m_connectTimer.stop();
    m_reconnectTimer.stop();
    disconnect(&m_connectTimer, nullptr, this, nullptr);
    disconnect(&m_reconnectTimer, nullptr, this, nullptr);
    // The link goes before the tags, since the server and the item maps were given pointers to
    // some of them.
    OpcDisconnect();
    // The tags go in one sweep; each is named as it goes.
    for (const char *what : {"enabling OPC connection", "OPC item patterns", "OPC number of item patterns",
                             "OPC item pattern matching", "OPC server pattern", "OPC host name", "OPC connect delay",
                             "OPC reconnect delay", "OPC verbose level"})
        Say(2, QStringLiteral("deleting publication for %1..").arg(QLatin1String(what)));
    DeleteTags();
    CloseDatabase();
}

void VOpcConnection::Say(int level, const QString &text) const
{
    Log(level, m_instancePrefix + text);
}

int VOpcConnection::TagUnitCount(int unit) const
{
    return unit == ItemPatterns ? m_patternCount : 1;
}

// Returns held when the tag is missing, gives no data or does not hold an integer. A number out of
// range is clamped and written back, so the tag shows what is in force: with a maximum of 60000,
// 90000 becomes 60000 and -5 becomes 0.
int VOpcConnection::ReadDelay(const char *suffix, int maximum, int held)
{
    jvl::BridgePublication *tag = Tag(QLatin1String(suffix));
    QVariant value;
    if (!tag || !tag->RequestData(value, 0))
        return held;
    bool ok = false;
    const int written = value.toString().toInt(&ok);
    if (!ok)
        return held;
    const int delay = qBound(0, written, maximum);
    if (delay != written)
        tag->Update(QVariant(delay), 0, QString::fromLatin1(kPublisher));
    return delay;
}

// Call only while m_server is null, as both callers check; an existing server object would be
// leaked. On failure the pointer is null again, which lets the next reconnect tick retry.
void VOpcConnection::OpcConnect()
{
    m_server = new VOpcServer(Plugin(), DatabaseThread(), InstanceName(), Tag(QStringLiteral(".OpcHostName")),
                              Tag(QStringLiteral(".OpcServerPattern")), VerboseLevel(), this);
    if (!m_server->Server()) {
        Say(1, QStringLiteral("FAILED to connect to OPC server or host !!!"));
        OpcDisconnect();
        return;
    }
    m_server->SetVerboseLevel(VerboseLevel());
    Say(1, QStringLiteral("connected to OPC server or host.."));
    m_connectDelay = ReadDelay(".OpcConnectDelay", kLongestConnectDelay, m_connectDelay);
    Say(1, QStringLiteral("OPC connect delay [ms]: %1").arg(m_connectDelay));
    m_connectTimer.start(jvl::ScaledInterval(qBound(0, m_connectDelay, kLongestConnectDelay)));
}

void VOpcConnection::Fail(const QString &text)
{
    Say(1, text);
    OpcDisconnect();
}

// Builds the second half of the link in order of dependence: the maps need the server, the items
// need group and maps, the refresh needs the items. The timer is started only by OpcConnect(), so
// the three pointers are still null here.
void VOpcConnection::ConnectTimerTriggered()
{
    Say(1, QStringLiteral("OPC connect timer triggered.."));
    if (!m_server)
        return;
    ++m_connectCounter;
    m_group = new VOpcGroup(Plugin(), DatabaseThread(), m_server, m_connectCounter, this);
    if (!m_group->ComGroup())
        return Fail(QStringLiteral("FAILED to setup OPC group or item map !!!"));
    m_maps = new VOpcItemMaps(Plugin(), DatabaseThread(), m_server, m_patternCount, m_patternMatching,
                              Tag(QStringLiteral(".OpcItemPatterns")));
    if (m_maps->SelectedItems().isEmpty())
        return Fail(QStringLiteral("FAILED to setup OPC group or item map !!!"));
    m_items = new VOpcPublishItems(Plugin(), DatabaseThread(), m_server, m_group, m_maps);
    if (!m_items->IsValid())
        return Fail(QStringLiteral("FAILED to publish Jorv OPC items !!!"));
    // All or nothing: a single item that fails to publish gives up the whole link.
    if (m_items->ErrorCount() > 0)
        return Fail(QStringLiteral("FAILED to publish all Jorv OPC items, %1 errors occured !!!").arg(m_items->ErrorCount()));
    if (!m_group->StartRefresh(m_items))
        return Fail(QStringLiteral("FAILED to start group refresh operation !!!"));
    m_running = true;
    Say(1, QStringLiteral("enabled OPC group refresh operation.."));
}

// Safe to repeat and to call on a half-built link, because missing parts are skipped and deleted
// ones nulled. Stopping the connect timer keeps a pending setup from running after the link is
// gone. The refresh stops first, then the parts go in reverse order of creation, so none outlives
// what it was built on.
void VOpcConnection::OpcDisconnect()
{
    m_connectTimer.stop();
    m_running = false;
    if (!m_server)
        return;
    if (m_group && m_group->StopRefresh())
        Say(1, QStringLiteral("disabled OPC group refresh operation.."));
    if (m_items) {
        Say(1, QStringLiteral("deleting OPC publisher items.."));
        delete m_items;
        m_items = nullptr;
    }
    if (m_maps) {
        Say(1, QStringLiteral("deleting OPC item maps.."));
        delete m_maps;
        m_maps = nullptr;
    }
    if (m_group) {
        Say(1, QStringLiteral("deleting OPC group entry.."));
        delete m_group;
        m_group = nullptr;
    }
    Say(1, QStringLiteral("deleting OPC server entry.."));
    delete m_server;
    m_server = nullptr;
}

// Takes one step per tick: a link dropped here is not reopened until the next tick, about 30 s
// later with the default delay. The state test at the top only logs; the branches below decide.
void VOpcConnection::LinkReconnectTriggered()
{
    if (!m_server || m_server->RefreshServerState(false) != 1)
        Say(1, m_enabled ? QStringLiteral("FAILED to establish OPC connection !!!")
                         : QStringLiteral("OPC connection disabled via '.OpcEnableConnection' tag.."));
    if (!m_server) {
        if (m_enabled)
            OpcConnect();
    } else if (!m_enabled) {
        OpcDisconnect();
    } else if (m_reconnectDelay > 0) {
        if (m_server->Failed()) {
            OpcDisconnect();
        } else {
            const QDateTime serverTime = m_server->ServerCurrentTime();
            // The clock must have moved on since the last tick. A last time of 12:00:05 and a
            // reading of 12:00:35 pass; 12:00:05 again, an earlier time or an invalid one drops
            // the link.
            if (serverTime.isValid() && (!m_lastServerTime.isValid() || serverTime > m_lastServerTime)) {
                m_lastServerTime = serverTime;
            } else {
                Say(1, QStringLiteral("OPC server time stood still for a reconnect period.."));
                OpcDisconnect();
            }
        }
    }
    // Read at the end, so a changed delay first affects the coming interval. Setting 0 turns off
    // the clock and failure checks above, but not the retries.
    const int delay = ReadDelay(".OpcReconnectDelay", kLongestReconnectDelay, m_reconnectDelay);
    if (delay != m_reconnectDelay)
        Say(1, QStringLiteral("OPC reconnect delay [ms]: %1").arg(delay));
    m_reconnectDelay = delay;
    // Each path through the method reaches this line; without it the single-shot timer would stop
    // and a lost link would stay down. A delay of 2000 waits 5000, one of 30000 waits 30000,
    // before scaling.
    m_reconnectTimer.start(jvl::ScaledInterval(qMax(m_reconnectDelay, kShortestReconnectPeriod)));
}

} // namespace opcdaclient
