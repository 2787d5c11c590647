/*
 * Shows one QCS link as tags and owns the client whose thread does the ODX traffic. Settings go
 * down: a tag handler stores the value in the instance and passes it to the client. State and item
 * events come up: the client's callbacks, called in the loop's thread, only queue PublishState or
 * TakeItemEvents, which then run in the instance's thread. Writes to item tags pass through
 * AcceptItemWrite to the client's item tags. The client has to exist before the tags are created,
 * and it is started only when tags, counts and callbacks are ready.
 */
#include "vuradinstance.h"

#include <jorvcore/base/timescale.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/tagpreparation.h>

#include <QtCore/QFileInfo>

#include <functional>

namespace jvl {

Q_LOGGING_CATEGORY(lcVuRad, "jorv.plugin.vu-rad")

#define SETUP "VuRad QCS link setup data: "

namespace {

// The tag of an item: a write is applied only when the item's host data can hold it.
class ItemPublication : public Publication
{
public:
    using Accept = std::function<bool(const JorvVArray &, int, const QVariant &, Publication *)>;
    ItemPublication(PluginInterface *plugin, const QString &name, const UserDataProperty &property, Accept accept,
                    QObject *parent)
        : Publication(plugin, name, property, parent), m_accept(std::move(accept))
    {
    }
    // Hands the request to the callback given at construction, here AcceptItemWrite, and returns
    // its verdict: true if the item's data took the values. The tag passes itself along so that
    // the callback can read its current values.
    bool UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData) override
    {
        return m_accept(values, index, userData, this);
    }

private:
    // Has to be set, since calling an empty std::function throws. It captures the instance, so the
    // tag must not outlive it.
    Accept m_accept;
};

} // namespace

// The tag table and its handlers; the handlers run in the instance's thread and hand what
// the client loop needs to it.
struct VuRadTags
{
    using Spec = TagSpecFor<VuRadInstance>;

    // The argument word, else the stored value; only kept and shown, the item file names the server.
    static void takeLinkSettings(VuRadInstance &t, const TagUpdate &u)
    {
        // The argument word is the full tag name, for example Q1.VuRad.Link.Settings.
        t.m_linkSettings = GetParameterText(t.m_arguments, t.InstanceName() + QLatin1String(u.spec.suffix));
        if (t.m_linkSettings.isEmpty() && !u.values.isEmpty())
            t.m_linkSettings = u.values.at(0).toString();
        t.PublishChanged(u.spec.suffix, JorvVArray{t.m_linkSettings});
        t.Log(1, QStringLiteral("VuRad QCS link: link settings: %1").arg(t.m_linkSettings));
    }
    // Lists the full tag names for .Setup.Items. There are 13 of them, matching the columns(13) of
    // that tag, so a name added here needs the column count raised too.
    static JorvVArray setupItems(const VuRadInstance &t)
    {
        JorvVArray names;
        for (const char *s : {".Link.Settings", ".Link.PollCycle", ".Link.Timeout", ".Setup.NbrZones",
                              ".Setup.NbrDataboxes", ".Setup.SimulationMode", ".Set.OdxDebugLevel",
                              ".Set.OdxLogLevel", ".Set.OdxLogDisplayLevel", ".Set.ForceCommunication",
                              ".Set.OdxClearLinkStatus", ".Set.OdxClearLinkErrors", ".Set.OdxLinkStatus"})
            names << t.InstanceName() + QLatin1String(s);
        return names;
    }
    // An argument word for the count, else the stored value, within 1..maximum, else the default.
    static int count(VuRadInstance &t, const TagUpdate &u, const char *word, int maximum, int fallback)
    {
        bool ok = false;
        int value = GetParameterText(t.m_arguments, t.InstanceName() + QLatin1String(u.spec.suffix)).toInt(&ok);
        // If the full tag name gives no number, the short word is tried from the instance name
        // upward: for Q1.VuRad first Q1.VuRad.NbrZones, then Q1.NbrZones. The first word that is a
        // number ends the search, even if it is out of range.
        for (QString name = t.InstanceName(); !ok && !name.isEmpty(); name = name.left(name.lastIndexOf('.'))) {
            value = GetParameterText(t.m_arguments, name + QLatin1String(word)).toInt(&ok);
            // Without this break the loop would not end: with no dot left, lastIndexOf gives -1
            // and left(-1) returns the whole name again.
            if (!name.contains('.'))
                break;
        }
        // An argument outside the limits is dropped in favour of the stored value, not cut to the
        // limit: with a maximum of 500, the word 800 and a stored 40 give 40. With no stored value
        // the 0 fails the next test and the fallback applies.
        if (!ok || value < 1 || value > maximum)
            value = u.values.isEmpty() ? 0 : u.values.at(0).toInt(&ok);
        if (!ok || value < 1 || value > maximum)
            value = fallback;
        // The count in force is published, so the tag shows the result of the search and not the
        // value it was loaded with.
        t.PublishValue(u.spec.suffix, value);
        return value;
    }
    // The constructor copies this count to the client after the tags are created; the client takes
    // it at Start, so it has to be known by then.
    static void takeZones(VuRadInstance &t, const TagUpdate &u)
    {
        t.m_zones = count(t, u, ".NbrZones", 500, 10);
        t.Log(1, QStringLiteral("VuRad QCS link: number of zones: %1").arg(t.m_zones));
    }
    static void takeDataboxes(VuRadInstance &t, const TagUpdate &u)
    {
        t.m_databoxes = count(t, u, ".NbrDataboxes", 2000, 100);
        t.Log(1, QStringLiteral("VuRad QCS link: number of databoxes: %1").arg(t.m_databoxes));
    }
    // A value out of range becomes the fallback, published back; the value in force is logged.
    static void updatePollCycle(VuRadInstance &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.TakeScalar(u, t.m_pollCycle);
        // An exchange counts as recent for one poll cycle plus the timeout, 20000 ms with both at
        // 10000. LinkHeartBeatTriggered stops beating when the last exchange is older.
        t.m_exchanges.setExchangeWindow(t.m_pollCycle + qMax(0, t.m_linkTimeout));
        t.Log(1, QStringLiteral("VuRad QCS link: link poll cycle: %1").arg(t.m_pollCycle));
    }
    // Shares the exchange window with updatePollCycle; both work it out from the two members, so
    // it comes out right whichever changes last.
    static void updateTimeout(VuRadInstance &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.TakeScalar(u, t.m_linkTimeout);
        t.m_exchanges.setExchangeWindow(t.m_pollCycle + qMax(0, t.m_linkTimeout));
        t.Log(1, QStringLiteral("VuRad QCS link: link timeout: %1").arg(t.m_linkTimeout));
    }
    // The client's setter only stores into an atomic, so it may be called while the loop is
    // running. The constructor passes the value once more before Start.
    static void updateEnable(VuRadInstance &t, const TagUpdate &u)
    {
        TakeSwitch(u, t.m_enable);
        if (t.m_client)
            t.m_client->SetEnable(t.m_enable);
    }
    // In simulation the heartbeat runs without exchanges, and the constructor shows the link as
    // connected at first.
    static void updateSimulation(VuRadInstance &t, const TagUpdate &u)
    {
        TakeSwitch(u, t.m_simulation);
        t.PublishChanged(".Setup.SimulationMode", JorvVArray{t.m_simulation});
    }
    static void updateForce(VuRadInstance &t, const TagUpdate &u)
    {
        TakeSwitch(u, t.m_force);
        if (t.m_client)
            t.m_client->SetForce(t.m_force);
    }
    // Serves the three level tags and tells them apart by suffix. Text that is not a number leaves
    // all levels as they are.
    static void updateLevels(VuRadInstance &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        bool ok = false;
        const int v = u.values.at(0).toInt(&ok);
        if (!ok)
            return;
        const QByteArray suffix(u.spec.suffix);
        if (suffix == ".Set.OdxDebugLevel") {
            t.m_debugLevel = v;
            // The constructor repeats the two log levels before Start but not this one, so it
            // reaches the client only from here.
            if (t.m_client)
                t.m_client->SetDebugLevel(v);
        }
        else if (suffix == ".Set.OdxLogLevel")
            t.m_logLevel = v;
        else
            t.m_logDisplayLevel = v;
        if (t.m_client)
            t.m_client->SetLogLevels(t.m_logLevel, t.m_logDisplayLevel);
    }
    // Passes an integer on to the client, where 0 asks for a restart. PublishState writes the link
    // status to the same tag, which is therefore both command and display.
    static void updateLinkStatus(VuRadInstance &t, const TagUpdate &u)
    {
        bool ok = false;
        if (u.oneValueAtStart() && t.m_client) {
            const int v = u.values.at(0).toInt(&ok);
            if (ok)
                t.m_client->SetLinkStatus(v);
        }
    }
    // Works like a push button: only true acts, and the tag is set back to false at once so that
    // it can be pressed again. The false itself is stopped by the first test and clears nothing.
    static void updateClear(VuRadInstance &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart() || !u.values.at(0).toBool() || !t.m_client)
            return;
        t.PublishValue(u.spec.suffix, false);
        if (QByteArray(u.spec.suffix) == ".Set.OdxClearLinkStatus")
            t.m_client->ClearLinkStatus();
        else
            t.m_client->ClearLinkErrors();
    }

    static const Spec head[];
    static const Spec actual[];
};

// The settings. Link settings, zones and databoxes are taken by created handlers, which look at
// the argument words first; the other settings use ordinary handlers. The two times fall back to
// 10000 when out of range, so a poll cycle of 500 becomes 10000 and not 1000.
const VuRadTags::Spec VuRadTags::head[] = {
    Spec(".Link.Settings", TagKind::StoredConfiguration, QMetaType::QString, QStringLiteral("127.0.0.1:6500"),
         "VuRad QCS link: link settings of the QCS's MX-OPEN TCP link, host and port [127.0.0.1:6500]")
        .created(&VuRadTags::takeLinkSettings),
    Spec(".Link.PollCycle", TagKind::StoredConfiguration, QMetaType::Int, 10000,
         "VuRad QCS link: polling cycle time [5s], determines the global actuator polling")
        .range(1000, 30000, 10000, Refusal::Fallback)
        .handler(&VuRadTags::updatePollCycle)
        .primed(),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 10000,
         "VuRad QCS link: link timeout [10000ms], determines receive timeout checking when waiting for a reply "
         "from the QCS")
        .range(0, 60000, 10000, Refusal::Fallback)
        .handler(&VuRadTags::updateTimeout)
        .primed(),
    Spec(".Setup.NbrZones", TagKind::StoredConfiguration, QMetaType::Int, 10, SETUP "link's number of zones [10]")
        .created(&VuRadTags::takeZones),
    Spec(".Setup.NbrDataboxes", TagKind::StoredConfiguration, QMetaType::Int, 100,
         SETUP "link's number of databoxes [100]")
        .created(&VuRadTags::takeDataboxes),
    Spec(".Setup.SimulationMode", TagKind::StoredConfiguration, QMetaType::Bool, false,
         SETUP "simulation mode for actuator communication [false]")
        .handler(&VuRadTags::updateSimulation)
        .primed(),
    Spec(".Set.OdxDebugLevel", TagKind::StoredConfiguration, QMetaType::Int, 1,
         SETUP "set ODX debug level, 0 = min., 4 = max.")
        .handler(&VuRadTags::updateLevels)
        .primed(),
    Spec(".Set.OdxLogLevel", TagKind::StoredConfiguration, QMetaType::Int, 1,
         SETUP "set ODX log level, 0 = min., 4 = max.")
        .handler(&VuRadTags::updateLevels)
        .primed(),
    Spec(".Set.OdxLogDisplayLevel", TagKind::StoredConfiguration, QMetaType::Int, 1,
         SETUP "set ODX log display level, 0 = min., 4 = max.")
        .handler(&VuRadTags::updateLevels)
        .primed(),
    Spec(".Set.ForceCommunication", TagKind::StoredConfiguration, QMetaType::Bool, false,
         SETUP "force ODX communication overriding other conditions")
        .handler(&VuRadTags::updateForce)
        .primed(),
    Spec(".Set.OdxClearLinkStatus", TagKind::Volatile, QMetaType::Bool, false,
         SETUP "clear ODX link status, e.g. reset any counters etc.")
        .handler(&VuRadTags::updateClear),
    Spec(".Set.OdxClearLinkErrors", TagKind::Volatile, QMetaType::Bool, false,
         SETUP "clear ODX link errors, e.g. reset any alarms etc.")
        .handler(&VuRadTags::updateClear),
    Spec(".Set.OdxLinkStatus", TagKind::Volatile, QMetaType::Int, 0,
         SETUP "set / show ODX link status, 0=started, 1=offline, 2=online, 3=error")
        .handler(&VuRadTags::updateLinkStatus),
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "VuRad QCS link: setup items required for this plugin")
        .columns(13)
        .initialValues(&VuRadTags::setupItems),
};

// What the link reports, filled by PublishState and, for the heartbeat, by its timer. The
// exception is .Link.Enable, a stored setting with a handler. The alarm tag takes its width from
// the client's AlarmWords, the size of the alarm list in the client's state.
const VuRadTags::Spec VuRadTags::actual[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Bool, false,
         "VuRad QCS link: link status of the QCS's MX-OPEN TCP link, false = disconnected, true = connected"),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "VuRad QCS link: link heartbeat, increments every second and wraps around at 100"),
    Spec(".Link.Enable", TagKind::StoredConfiguration, QMetaType::Bool, true,
         "VuRad QCS link: enable link connection, false=disable, true=enable")
        .handler(&VuRadTags::updateEnable)
        .primed(),
    Spec(".AlarmData", TagKind::Volatile, QMetaType::Int, 0,
         "VuRad actual data: alarm data with fixed assignments for all actuator alarms, 0 = general alarms, 1-500 = "
         "zone alarms, 501-564 = controller alarms, 565-599 = spare alarms")
        .columns(vurad::VuRadClient::AlarmWords),
    Spec(".Act.OdxLinkReadCount", TagKind::Volatile, QMetaType::Int, 0,
         "VuRad QCS link actual data: ODX link read OK counter"),
    Spec(".Act.OdxLinkWriteCount", TagKind::Volatile, QMetaType::Int, 0,
         "VuRad QCS link actual data: ODX link write OK counter"),
    Spec(".Act.OdxLinkErrorCounter", TagKind::Volatile, QMetaType::Int, 0,
         "VuRad QCS link actual data: ODX link error counterer"),
    Spec(".Act.OdxLinkLastError", TagKind::Volatile, QMetaType::Int, 0,
         "VuRad QCS link actual data: ODX link last error"),
};

// The order of the steps matters: name and directory for the client, the client for the tag
// handlers, the tags for the counts and settings copied to the client, and Start last, because the
// callbacks may come from the loop's thread from then on.
VuRadInstance::VuRadInstance(PluginInterface *plugin, const QString &id, const QStringList &arguments)
    : DriverInstance(plugin, id, &lcVuRad), m_arguments(arguments), m_id(id)
{
    // For the id Q1 the word is Q1.VuRad.Prefix. Without it the instance is named Q1.VuRad; with
    // the prefix Link it would be Q1.Link, and the tag names change along with it.
    QString prefix = GetParameterText(m_arguments, id + QStringLiteral(".VuRad.Prefix"));
    if (prefix.isEmpty())
        prefix = QStringLiteral("VuRad");
    SetInstanceName(id + QLatin1Char('.') + prefix);

    QString directory = plugin ? plugin->getJorvCloud()->GetStorageLocation() : QString();
    // With no storage location the client's files are looked for beside the plugin's own file.
    if (directory.isEmpty() && plugin)
        directory = QFileInfo(plugin->GetLocalPluginFileName()).absolutePath();
    // Created before the database is opened, so that the destructor has a client to stop even when
    // the constructor returns early.
    m_client = std::make_unique<vurad::VuRadClient>(InstanceName(), id,
                                                    plugin ? plugin->GetLocalPluginName() : QStringLiteral("vu-rad"),
                                                    directory);
    if (!OpenDatabase(id))
        return;   // the loader refuses the instance
    CreateTags(MakeTagTable(VuRadTags::head));
    CreateTags(MakeTagTable(VuRadTags::actual));
    // Only now, because the created handlers of both tables read the argument words.
    m_arguments.clear();
    // The client takes both counts at Start; a later change of these fields would not reach the
    // running loop.
    m_client->zones = m_zones;
    m_client->databoxes = m_databoxes;
    m_client->SetEnable(m_enable);
    m_client->SetForce(m_force);
    m_client->SetLogLevels(m_logLevel, m_logDisplayLevel);
    // One pending call each, however often the loop reports (every item transfer counts).
    m_client->changed = [this] {
        // exchange sets the flag and returns its old value in one step, so of several reports only
        // the first queues a call. The queued connection moves the work out of the loop's thread,
        // where tags must not be touched.
        if (!m_statePending.exchange(true))
            QMetaObject::invokeMethod(this, "PublishState", Qt::QueuedConnection);
    };
    m_client->ItemTags().eventsQueued = [this] {
        if (!m_itemEventsPending.exchange(true))
            QMetaObject::invokeMethod(this, "TakeItemEvents", Qt::QueuedConnection);
    };

    // The beat comes every second, scaled, but LinkHeartBeatTriggered decides each time whether
    // the counter moves.
    connect(&m_heartBeatTimer, &QTimer::timeout, this, &VuRadInstance::LinkHeartBeatTriggered);
    m_exchanges.setExchangeWindow(m_pollCycle + qMax(0, m_linkTimeout));
    m_heartBeatTimer.start(ScaledInterval(1000));
    connect(&m_pollTimer, &QTimer::timeout, this, &VuRadInstance::LinkPollCycleTriggered);
    m_pollTimer.start(ScaledInterval(m_pollCycle));
    // Simulation shows the link connected until the client's initialization says otherwise.
    if (m_simulation) {
        m_connected = true;
        PublishValue(".Link.Connected", true);
    }
    m_client->Start();
}

// Takes things down in the reverse of their use: the loop, its callbacks, the item tags, the
// timers, then the fixed tags and the database.
VuRadInstance::~VuRadInstance()
{
    // The loop ends first; state posted before is dropped with the instance.
    m_client->Stop();
    // Stop has joined the thread, so no callback can be running while it is replaced.
    m_client->changed = nullptr;
    m_client->ItemTags().eventsQueued = nullptr;
    // The item tags go while the instance and the client are still whole, since their accept
    // callback uses both.
    qDeleteAll(m_itemTags);
    m_itemTags.clear();
    m_heartBeatTimer.stop();
    m_pollTimer.stop();
    // The last values have to be published before DeleteTags removes the tags that show them.
    PublishValue(".Link.Connected", false);
    PublishValue(".Link.HeartBeat", 0);
    DeleteTags();
    CloseDatabase();
}

void VuRadInstance::PublishState()
{
    // Cleared before the snapshot is taken. A change after that queues a new call; with the flag
    // cleared after the snapshot, a change in between would be missed until the next one.
    m_statePending = false;
    const vurad::VuRadClient::State s = m_client->Snapshot();
    m_connected = s.connected;
    // A read counter that has moved means that data came in, which keeps the heartbeat going. A
    // counter back at 0 is only remembered: going from 7 to 0 is no exchange, and the next 1 is.
    if (s.readCount != m_readCount) {
        m_readCount = s.readCount;
        if (s.readCount > 0)
            m_exchanges.exchangeCompleted();
    }
    PublishValue(".Link.Connected", s.connected);
    PublishValue(".Set.OdxLinkStatus", s.linkStatus);
    PublishValue(".Act.OdxLinkLastError", s.lastError);
    PublishValue(".Act.OdxLinkErrorCounter", s.errorCounter);
    PublishValue(".Act.OdxLinkReadCount", s.readCount);
    PublishValue(".Act.OdxLinkWriteCount", s.writeCount);
    JorvVArray alarms;
    alarms.reserve(int(s.alarms.size()));
    for (int a : s.alarms)
        alarms << a;
    PublishChanged(".AlarmData", alarms);
}

// Beats only while connected and, outside simulation, only while an exchange is recent, so a link
// that is nominally up but silent stops beating. The counter goes from 99 to 0.
void VuRadInstance::LinkHeartBeatTriggered()
{
    if (!m_connected || (!m_simulation && !m_exchanges.exchangeRecent()))
        return;
    m_heartBeat = (m_heartBeat + 1) % 100;
    PublishValue(".Link.HeartBeat", m_heartBeat);
}

void VuRadInstance::LinkPollCycleTriggered()
{
    Log(3, QStringLiteral("polling cycle started.."));
    Log(3, QStringLiteral("polling cycle finished.."));
}

// Applies the queued events in the order given, which matters because a value finds its tag only
// after the create event. The flag is cleared before the events are taken, so that one arriving
// meanwhile queues another call.
void VuRadInstance::TakeItemEvents()
{
    using Event = vurad::VuRadItemTags::Event;
    m_itemEventsPending = false;
    for (Event &e : m_client->ItemTags().TakeEvents()) {
        // Null for a name without a tag: a create event then makes one, a value is dropped, and a
        // destroy deletes nothing.
        Publication *tag = m_itemTags.value(e.name);
        switch (e.kind) {
        case Event::Create: {
            // A second create for the same name keeps the existing tag with its values and
            // columns.
            if (tag)
                break;
            const int type = e.isFloat ? QMetaType::Double : QMetaType::Int;
            // The callback asks the tag for its name on each write instead of capturing e, which
            // is gone when this loop ends.
            tag = new ItemPublication(
                Plugin(), e.name,
                UserDataProperty(QStringLiteral("Vu-RAD publication"), e.columns, 1, type, true),
                [this](const JorvVArray &values, int index, const QVariant &writer, Publication *t) {
                    return AcceptItemWrite(t->getName(), values, index, writer, t);
                },
                this);
            m_itemTags.insert(e.name, tag);
            // A write item starts from what its host data holds: the values last written, else zeros.
            if (e.values.isEmpty() && e.role != vurad::VuRadItemTags::ReadItem)
                for (int i = 0; i < e.columns; ++i)
                    e.values << (e.isFloat ? QVariant(0.0) : QVariant(0));
            // A read item that comes without values gets no update here; its first value event
            // sets them.
            if (!e.values.isEmpty())
                tag->Update(e.values, 0, QStringLiteral("publisher"));
            break;
        }
        case Event::Value:
            if (tag)
                tag->Update(e.values, 0, QStringLiteral("publisher"));
            break;
        case Event::Destroy:
            // Taken out of the map before deletion, so that no later lookup finds a deleted tag.
            m_itemTags.remove(e.name);
            delete tag;
            break;
        }
    }
}

// Decides on a write to an item tag. The item is written as a whole, so a partial write is first
// laid over the current values: {9} at index 1 of {1, 2, 3, 4} hands on {1, 9, 3, 4}. Returns true
// only if the item tags accept the complete set.
bool VuRadInstance::AcceptItemWrite(const QString &name, const JorvVArray &values, int index, const QVariant &writer,
                                    Publication *tag)
{
    JorvVArray all;
    tag->RequestData(all, 0, 0);
    // A negative index or values reaching past the end are not cut to fit; the write goes on to
    // the warning below and is refused.
    if (index >= 0 && index + values.size() <= all.size()) {
        for (int i = 0; i < values.size(); ++i)
            all[index + i] = values.at(i);
        vurad::VuRadItemTags::Unfit unfit;
        if (m_client->ItemTags().Write(name, all, &unfit)) {
            Log(1, QStringLiteral("item write to %1 by %2").arg(name, writer.toString()));
            return true;
        }
        // Nothing of the write reaches the QCS; the tag keeps the values in force.
        if (unfit.element >= 0) {
            // When a single element is to blame, the log names it with its value and the range
            // allowed. Other refusals get the general warning instead.
            Log(1, elements::UnfitElementLine(name, unfit.element, all.at(unfit.element), unfit.range,
                                              QStringLiteral("the ODX item's data")));
            return false;
        }
    }
    qCWarning(lcVuRad).noquote() << LogPrefix() << "refused write to" << name << "at" << index << "by"
                                 << writer.toString() << ": the item's data cannot hold it";
    return false;
}

} // namespace jvl
