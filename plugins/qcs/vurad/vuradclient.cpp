/*
 * Runs one ODX client link on its own worker thread. A full round reads the item file, resolves
 * the server name, connects, looks up and registers the symbol lists, then cycles updates until an
 * error, a restart request or Stop(). An error in the cycle reconnects with the items already
 * read, while a failed look-up or registration, or a restart, passes through nap() into a new
 * round. Callers and worker share m_state under m_mutex, and m_flags carries the started and
 * restart marks between the worker, the item store and the ODX calls.
 */
#include "vuradclient.h"

#include <jorvcore/base/timescale.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QtEndian>

#include <cstdio>

namespace vurad {

namespace {

// The values are passed as list numbers to LookupList() and RegisterList(), so order matters: RR
// is 1, WT is 9 and VNT is 11. An entry inserted in the middle renumbers those after it.
enum Lists { RR = 1, WR, RO, WO, ROnce, WOnce, RNew, WNew, WT, VO, VNT };

struct Step {
    int list;
    // Used as a printf format with the status as sole argument, so it needs exactly one %d.
    const char* text;
};

const Step lookups[] = {
    {RR, "Symbol lookup on read rate list failed with status %d"},
    {WR, "Symbol lookup on write rate list failed with status %d"},
    {RO, "Symbol lookup on read ordinal list failed with status %d"},
    {WO, "Symbol lookup on write ordinal list failed with status %d"},
    {WT, "Symbol lookup on write trigger list failed with status %d"},
    {ROnce, "Symbol lookup on read once list failed with status %d"},
    {WOnce, "Symbol lookup on write once list failed with status %d"},
    {RNew, "Symbol lookup on read new list failed with status %d"},
    {WNew, "Symbol lookup on write new list failed with status %d"},
};

struct Registration {
    int list;
    VuRadItemStore::Request request;
    const char* text;
};

// The request does not follow from the list name: WT is registered with ReadOrdinalRequest and WO
// with WriteFlagRequest. VNT is looked up but not registered.
const Registration registrations[] = {
    {ROnce, VuRadItemStore::ReadOnceRequest, "Register read once list failed with status %d"},
    {WOnce, VuRadItemStore::WriteOnceRequest, "Register write once list failed with status %d"},
    {RR, VuRadItemStore::ReadRateRequest, "Register read rate list failed with status %d"},
    {RO, VuRadItemStore::ReadOrdinalRequest, "Register read ordinal list failed with status %d"},
    {WR, VuRadItemStore::WriteRateRequest, "Register write rate list failed with status %d"},
    {WT, VuRadItemStore::ReadOrdinalRequest, "Register write ordinal trigger list failed with status %d"},
    {WO, VuRadItemStore::WriteFlagRequest, "Register write ordinal list failed with status %d"},
    {RNew, VuRadItemStore::ReadFlagRequest, "Register read new list failed with status %d"},
    {WNew, VuRadItemStore::WriteFlagRequest, "Register write new list failed with status %d"},
};

// Formatted texts of the loop are kept to 79 characters.
QString format(const char* text, int status)
{
    return QString::asprintf(text, status).left(79);
}

} // namespace

VuRadClient::VuRadClient(const QString& instanceName, const QString& instanceId, const QString& pluginName,
                         const QString& storageDirectory)
    : m_instanceName(instanceName), m_pluginName(pluginName)
{
    // Store and context point at each other and the callbacks below capture this, so the client
    // must stay at one address while they are in use.
    m_context.instance = &m_store;
    m_store.context = &m_context;
    m_store.flags = &m_flags;
    m_store.instanceId = instanceId;
    m_store.storageDirectory = storageDirectory;
    m_store.countRead = [this] { update([](State& s) { ++s.readCount; }); };
    m_store.countWrite = [this] { update([](State& s) { ++s.writeCount; }); };
    m_store.createPublication = [this](const VuRadItemStore::TagItem& t) {
        if (t.trigger)
            return m_itemTags.Acquire(t.name, VuRadItemTags::Trigger, HostElement::Int32, 1);
        const HostElement element = HostElementOf(t.conversion, t.write);
        // The last size is an element count: a hostSize of 8 with a 4-byte element gives 2.
        return m_itemTags.Acquire(t.name, t.write ? VuRadItemTags::WriteItem : VuRadItemTags::ReadItem, element,
                                  t.hostSize / ElementSize(element), t.conversion);
    };
    m_store.destroyPublication = [this](void* p) { m_itemTags.Release(p); };
    m_store.readValue = [this](void* p, const void* data, unsigned short size) { m_itemTags.Read(p, data, size); };
    m_store.fillValue = [this](void* p, void* data, unsigned short size) { m_itemTags.Fill(p, data, size); };
    m_store.takeTrigger = [this](void* p) { return m_itemTags.TakeTrigger(p); };
    m_store.OpenLogFile(instanceName + QLatin1Char('.') + pluginName);
}

VuRadClient::~VuRadClient()
{
    // Destroying a std::thread that is still joinable terminates the process, and the worker uses
    // this object's members.
    Stop();
}

void VuRadClient::Start()
{
    // A worker that ended by itself is still joinable, so Stop() must be called before Start() can
    // launch another.
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_store.zones = static_cast<short>(zones);
    m_store.databoxes = static_cast<short>(databoxes);
    m_thread = std::thread([this] { run(); });
}

void VuRadClient::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that a waiter cannot test m_stop, miss the notification and then
        // sleep out its full time.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Setting 0 while the cycle runs makes cycle() restart the link. A value set earlier is
// overwritten as connect() and registerLists() progress. The changed callback is not called here.
void VuRadClient::SetLinkStatus(int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.linkStatus = status;
}

void VuRadClient::SetLogLevels(int logLevel, int displayLevel)
{
    m_logLevel = logLevel;
    m_displayLevel = displayLevel;
}

void VuRadClient::ClearLinkStatus()
{
    // linkStatus and the alarm words are left alone; a linkStatus of 0 would be taken by cycle()
    // as a restart request.
    update([](State& s) { s.lastError = s.errorCounter = s.readCount = s.writeCount = 0; });
}

void VuRadClient::ClearLinkErrors()
{
    update([](State& s) { s.lastError = s.errorCounter = 0; });
}

VuRadClient::State VuRadClient::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

template <typename F>
void VuRadClient::update(F f)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        f(m_state);
    }
    // Called after the lock is released, since the callback may call Snapshot(), which locks the
    // same non-recursive mutex. It runs on whichever thread made the update.
    if (changed)
        changed();
}

void VuRadClient::log(const QString& text, int level)
{
    m_store.logLevel = m_logLevel;
    m_store.logDisplayLevel = m_displayLevel;
    m_store.OdxLog(text, level);
}

bool VuRadClient::pause(int milliseconds)
{
    if (m_stop)
        return false;
    // A wait hook replaces the real sleep and gets the unscaled milliseconds. Either way false
    // means that the worker has to wind up.
    if (wait)
        return wait(milliseconds) && !m_stop;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(jvl::ScaledInterval(milliseconds)), [this] { return m_stop.load(); });
    return !m_stop;
}

// Packs 16 codes into each word: code 305 sets bit 1 of word 19, as 305 = 19 * 16 + 1. The
// unsigned comparison also rejects negative codes.
void VuRadClient::raiseAlarm(int code)
{
    // Codes beyond the 20 alarm words raise nothing and count nothing.
    if (static_cast<unsigned>(code) > 319)
        return;
    m_alarmsRaised = true;
    update([code](State& s) {
        s.alarms[code / 16] |= 1 << (code % 16);
        ++s.errorCounter;
    });
}

void VuRadClient::clearAlarms()
{
    update([](State& s) { std::fill(s.alarms.begin(), s.alarms.end(), 0); });
}

static bool systemResolve(const QString& host, unsigned int& address)
{
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            // toIPv4Address() gives host byte order; the address is handed on in network byte
            // order.
            address = qToBigEndian<quint32>(a.toIPv4Address());
            return true;
        }
    }
    return false;
}

bool VuRadClient::resolve(unsigned int& address)
{
    // A look-up can hang on a name server that does not answer: it runs on a helper of its
    // own so that Stop need not wait for it; an abandoned helper ends on its own.
    struct Lookup {
        std::mutex mutex;
        bool finished = false;
        bool ok = false;
        unsigned int address = 0;
    };
    // Shared ownership keeps the result slot alive for a helper that outlasts this call. The
    // helper captures copies and not this, so it may even outlast the client.
    auto lookup = std::make_shared<Lookup>();
    std::function<bool(const QString&, unsigned int&)> resolver = resolveHost ? resolveHost : systemResolve;
    std::thread([lookup, resolver, host = m_store.ServerName()] {
        unsigned int a = 0;
        const bool ok = resolver(host, a);
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->ok = ok;
        lookup->address = a;
        lookup->finished = true;
    }).detach();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(lookup->mutex);
            if (lookup->finished) {
                address = lookup->address;
                return lookup->ok;
            }
        }
        if (m_stop)
            return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        // The helper does not signal m_wake, so its result is polled every 10 ms; Stop() wakes the
        // wait at once.
        m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_stop.load(); });
    }
}

void VuRadClient::run()
{
    if (!m_store.AllocatePools()) {
        raiseAlarm(300);
        log(QStringLiteral("Unable to allocate memory for symbol arrays\n"), 1);
        return;   // the item file cannot be read without pools
    }
    while (!m_stop) {
        if (!initialize())
            return;
        unsigned int address = 0;
        log(QStringLiteral("Starting connection"), 2);
        bool resolved = resolve(address);
        while (resolved && !m_stop) {
            if (!connect(address))
                break;
            if (const int status = registerLists()) {
                Q_UNUSED(status)
                break;
            }
            cycle();
            // failed() comes first in the condition so that the link is shut down even when Stop()
            // ended the cycle.
            if (!failed() || m_stop)
                break;
            log(QStringLiteral("Starting connection"), 2);
            resolved = resolve(address);
        }
        if (m_stop)
            break;
        if (!resolved) {
            raiseAlarm(305);
            log(QString::asprintf("Unable to locate entry for host %s in /etc/hosts",
                                  m_store.ServerName().toLatin1().constData()).left(79),
                1);
        }
        nap();
    }
    // Reached with the flag still set when Stop() arrives after connect() but before cycle(), as
    // failed() and nap() were then both skipped.
    if (m_flags & OdxFlagStarted) {
        odx_shutdown_odx(&m_context, &m_flags);
        m_flags &= ~OdxFlagStarted;
    }
    m_store.FreeLists(3);
}

bool VuRadClient::initialize()
{
    log(QStringLiteral("Starting initialization"), 2);
    update([](State& s) {
        s.connected = false;
        s.lastError = 1;
        s.linkStatus = 0;
    });
    m_store.ResetPools();
    m_flags &= ~OdxFlagRestart;
    m_store.SetServerName("");
    m_store.SetClientName("");
    m_store.enableFlag = m_enable;
    m_store.forceFlag = m_force;
    // cycle() compares against this value; under force the enable signal is ignored there too.
    if (!m_force)
        m_lastEnable = m_enable;
    const QString own = m_instanceName + QLatin1Char('.') + m_pluginName + QStringLiteral(".cfg");
    // The instance's own file wins and the shared plugin file is tried only if that fails. With
    // neither, the worker ends for good instead of retrying.
    if (!m_store.ReadInputFile(own) && !m_store.ReadInputFile(m_pluginName + QStringLiteral(".cfg"))) {
        raiseAlarm(301);
        log(QStringLiteral("Unable to process input file"), 1);
        update([](State& s) { s.ended = true; });
        return false;
    }
    m_flags |= OdxFlagItemFileRead;
    if (m_store.ServerName().isEmpty()) {
        raiseAlarm(302);
        m_store.SetServerName("QCS");
        log(QStringLiteral("No ODX_Server section in input file - using QCS"), 1);
    }
    if (m_store.ClientName().isEmpty()) {
        raiseAlarm(303);
        m_store.SetClientName("JORV");
        log(QStringLiteral("No ODX_Client section in input file - using JORV"), 1);
    }
    // Each round gets a new number, but a plain reconnect keeps its name. Eleven characters leave
    // room for four digits after the prefix.
    m_linkName = QString::asprintf("MxLink %d", m_linkCounter++).left(11).toLatin1();
    return true;
}

bool VuRadClient::connect(unsigned int address)
{
    std::printf("\n");
    static const char spinner[] = "/-\\|";
    // Retries without limit until startup returns 0; only Stop() breaks off the wait.
    for (int k = 0;; ++k) {
        std::printf("Waiting for ODX server ... %c\r", spinner[k % 4]);
        std::fflush(stdout);
        m_debugLevel = m_debugRequest;
        const int status = odx_startup_odx(&m_context, address, m_linkName.constData(), 0, 0, 1, 1, &m_debugLevel, &m_flags);
        if (!pause(1000))
            return false;
        if (status == 0)
            break;
    }
    odx_set_odx_timeouts(&m_context, 6000, 6000);
    // Marks that a shutdown is owed; failed(), nap() and the end of run() each test and clear it,
    // so the link is not shut down twice.
    m_flags |= OdxFlagStarted;
    update([](State& s) { s.linkStatus = 1; });
    return true;
}

int VuRadClient::registerLists()
{
    for (const Step& step : lookups) {
        if (const int status = m_store.LookupList(step.list, 3, &m_flags)) {
            // The status doubles as the alarm code: status 17 would set bit 1 of word 1.
            raiseAlarm(status);
            log(format(step.text, status), 1);
            return status;
        }
    }
    if (const int status = m_store.LookupList(VNT, 2, &m_flags)) {
        raiseAlarm(status);
        log(format("Symbol lookup on new data trigger list failed with status %d", status), 1);
        return status;
    }
    for (const Registration& r : registrations) {
        if (const int status = m_store.RegisterList(r.list, &m_flags, r.request)) {
            raiseAlarm(status);
            log(format(r.text, status), 1);
            return status;
        }
    }
    update([](State& s) {
        s.connected = true;
        s.lastError = 0;
        s.linkStatus = 2;
    });
    log(QStringLiteral("Starting update cycle"), 2);
    return 0;
}

void VuRadClient::cycle()
{
    while (!m_stop) {
        // Alarms from the previous attempt stay visible until the link is cycling again. The error
        // counter is not reset with them.
        if (m_alarmsRaised) {
            m_alarmsRaised = false;
            clearAlarms();
        }
        m_debugLevel = m_debugRequest;
        log(QStringLiteral("Calling odx_update_odx_client()"), 3);
        if (const int status = odx_update_odx_client(&m_context, 1000, 50, 50, &m_flags)) {
            raiseAlarm(status);
            log(format("odx_update_odx_client() failed with status %d", status), 1);
            return;
        }
        log(QStringLiteral("Calling UpdateHostClient()"), 3);
        if (const int status = m_store.UpdateHostClient(1000, 50, 50)) {
            raiseAlarm(status);
            log(format("UpdateHostClient() failed with status %d", status), 1);
            return;
        }
        if (m_flags & OdxFlagRestart) {
            log(QStringLiteral("Restart flag set"), 2);
            odx_update_odx_client(&m_context, 1000, 0, 50, &m_flags);
            return;
        }
        // The store receives the enable flag only in initialize(), so a change needs a full
        // restart to reach it.
        if (!m_force && m_enable != m_lastEnable) {
            m_lastEnable = m_enable;
            log(m_lastEnable ? QStringLiteral("Actuator communication o.k.")
                             : QStringLiteral("Actuator communication down"),
                2);
            m_flags |= OdxFlagRestart;
            return;
        }
        if (Snapshot().linkStatus == 0) {
            log(QStringLiteral("System restart requested by operator"), 2);
            m_flags |= OdxFlagRestart;
            return;
        }
        update([](State& s) { s.connected = true; });
    }
}

bool VuRadClient::failed()
{
    update([](State& s) {
        s.connected = false;
        s.lastError = 1;
        s.linkStatus = 3;
    });
    log(QStringLiteral("Shutting down connection and freeing data"), 2);
    if (m_flags & OdxFlagStarted) {
        odx_shutdown_odx(&m_context, &m_flags);
        m_flags &= ~OdxFlagStarted;
    }
    // The reconnect skips initialize() and so depends on the items read earlier, whereas nap()
    // frees with 3 because the file is read anew.
    m_store.FreeLists(1);
    // A requested restart re-reads the item file; any other failure reconnects at once.
    return !(m_flags & OdxFlagRestart);
}

void VuRadClient::nap()
{
    log(QStringLiteral("Shutting down connection, freeing symbol lists, take a nap"), 2);
    if (m_flags & OdxFlagStarted) {
        odx_shutdown_odx(&m_context, &m_flags);
        m_flags &= ~OdxFlagStarted;
    }
    m_store.FreeLists(3);
    // After a failure the alarms stay up for 58 s and are then clear for 2 s, making a minute in
    // all. A requested restart waits only the 2 s.
    if (!(m_flags & OdxFlagRestart) && !pause(58000))
        return;
    clearAlarms();
    pause(2000);
}

} // namespace vurad
