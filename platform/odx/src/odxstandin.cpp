// The stand-in for jorv3odx: keeps the registered item arrays per context and, on each
// update, hands read items their scripted QCS data and write items a buffer of their QCS
// data size, through the items' callbacks, in the caller's thread.

#include "jorv3odx.h"
#include "odxstandin.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QVector>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// One call of a read or write registration. It holds the caller's pointers, not copies, so the
// context, the items and the trigger flag must stay alive until the context is shut down or Reset
// is called.
struct Registration {
    OdxContext* context;
    OdxItem* items;
    unsigned short count;
    bool write;
    int* trigger;   // transfers only while non-zero, cleared after each transfer
};

// What the tests have scripted and what the calls have left behind, one set per process. The mutex
// guards the fields here, but not the caller's items, which the callbacks work on without it.
struct Script {
    QMutex mutex;
    int startupFailures = 0;
    int startupStatus = 1;
    // Each update takes one from the front; with none left, updates return 0.
    std::deque<int> updateStatuses;
    QHash<QString, int> lookupFailures;
    QHash<QString, unsigned short> sizes;
    QHash<QString, QByteArray> values;
    QHash<QString, QByteArray> written;
    QVector<Registration> registrations;
    // Empty means defaultWait.
    std::function<void(int)> wait;
    bool silent = false;
    int startups = 0;
    int updates = 0;
    int shutdowns = 0;
    bool started = false;
    // The caller's own variable, so it must outlive the connection; shut-down and Reset forget it.
    int* debugLevel = nullptr;      // kept from the start-up, read at each update
    int lastDebugLevel = -1;
    unsigned int serverAddress = 0;
};

Script& script()
{
    static Script s;
    return s;
}

void defaultWait(int milliseconds)
{
    // With a scale of 0.1 a time-out of 200 ms sleeps 20 ms. Text that is no number reads as 0
    // and, like a negative scale, counts as 1. The sleep is at least 1 ms, so a loop of updates
    // with time-out 0 does not spin.
    const double scale = qEnvironmentVariableIsSet("JORV_TIME_SCALE")
                             ? qEnvironmentVariable("JORV_TIME_SCALE").toDouble()
                             : 1.0;
    QThread::msleep(static_cast<unsigned long>(std::max(1.0, milliseconds * (scale > 0 ? scale : 1.0))));
}

// Takes the mutex itself, so it must be called without it. An array registered twice is kept twice
// and is transferred twice by an update.
void addRegistration(OdxContext* context, OdxItem* items, unsigned short count, bool write, int* trigger)
{
    if (!items || count == 0)
        return;
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    s.registrations.append({context, items, count, write, trigger});
}

} // namespace

int odx_startup_odx(OdxContext* context, unsigned int serverAddress, const char* linkName, int, int, int, int,
                    int* debugLevel, unsigned short*)
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    // Counted before the checks, so failed attempts are in StartupCount too.
    ++s.startups;
    // A missing context or a link name longer than 11 characters is refused without using up a
    // scripted failure.
    if (!context || !linkName || std::strlen(linkName) > 11)
        return 2;
    if (s.startupFailures > 0) {
        --s.startupFailures;
        return s.startupStatus;
    }
    // Reached on success alone: a failed start-up leaves the flag, the debug level address and the
    // server address as they were.
    s.started = true;
    s.debugLevel = debugLevel;
    s.serverAddress = serverAddress;
    if (debugLevel)
        s.lastDebugLevel = *debugLevel;
    return 0;
}

// The time-outs are accepted and ignored; an update waits the time given to that call.
int odx_set_odx_timeouts(OdxContext*, int, int)
{
    return 0;
}

int odx_update_odx_client(OdxContext* context, int timeoutMs, int, int, unsigned short*)
{
    Script& s = script();
    std::function<void(int)> wait;
    int status = 0;
    bool silent = false;
    QVector<Registration> regs;
    {
        QMutexLocker lock(&s.mutex);
        ++s.updates;
        if (s.started && s.debugLevel)
            s.lastDebugLevel = *s.debugLevel;
        // With 0 and 5 queued, the first update transfers, the second returns 5 without callbacks
        // and the third transfers again. A silent server uses up the queue as well.
        if (!s.updateStatuses.empty()) {
            status = s.updateStatuses.front();
            s.updateStatuses.pop_front();
        }
        wait = s.wait;
        silent = s.silent;
        for (const Registration& r : qAsConst(s.registrations))
            if (r.context == context)
                regs.append(r);
    }
    (wait ? wait : defaultWait)(timeoutMs);
    // Tested after the wait, so a failing or silent update takes as long as a good one.
    if (status != 0 || silent)
        return status;
    for (const Registration& r : qAsConst(regs)) {
        if (r.trigger && *r.trigger == 0)
            continue;
        // Cleared before the items run, so a callback that sets the flag again asks for a transfer
        // at the next update.
        if (r.trigger)
            *r.trigger = 0;
        for (unsigned short i = 0; i < r.count; ++i) {
            OdxItem* item = r.items + i;
            if (!item->callback)
                continue;
            const QString name = QString::fromLatin1(item->qcsName);
            // The size comes from the look-up, which therefore has to precede the first update.
            QByteArray buffer(item->qcsDataSize, '\0');
            if (!r.write) {
                QMutexLocker lock(&s.mutex);
                const QByteArray value = s.values.value(name);
                // Copies the shorter of the two lengths: two scripted bytes for a 4-byte symbol
                // are followed by two zeros, and a longer value is cut off.
                std::memcpy(buffer.data(), value.constData(), std::min<int>(value.size(), buffer.size()));
            }
            item->callback(context->instance, item, buffer.data(), nullptr);
            // Keeps the buffer as the callback left it, whatever the callback returned; a later
            // write of the same name replaces it.
            if (r.write) {
                QMutexLocker lock(&s.mutex);
                s.written.insert(name, buffer);
            }
        }
    }
    return 0;
}

int odx_shutdown_odx(OdxContext* context, unsigned short*)
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    ++s.shutdowns;
    s.started = false;
    s.debugLevel = nullptr;
    // Runs backwards, so that a removal does not shift the entries still to be looked at.
    // Registrations of other contexts stay.
    for (int i = s.registrations.size() - 1; i >= 0; --i)
        if (s.registrations.at(i).context == context)
            s.registrations.remove(i);
    return 0;
}

int odx_lookup_symbols_array(OdxContext*, const char*, int, int, unsigned short*, unsigned short count,
                             OdxItem* items)
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    // Stops at the first symbol scripted to fail; the items before it keep the sizes and buffers
    // they were given.
    for (unsigned short i = 0; items && i < count; ++i) {
        OdxItem& item = items[i];
        const QString name = QString::fromLatin1(item.qcsName);
        if (s.lookupFailures.contains(name))
            return s.lookupFailures.value(name);
        item.qcsDataSize = s.sizes.value(name, 4);
        // Tag items get a host buffer of the QCS data size, which the caller frees.
        auto* symbol = static_cast<OdxSymbol*>(item.symbol);
        // Data that is already set is kept, so a second look-up does not replace a buffer the
        // caller holds. Names beginning with 'l' get none. The buffer has at least 8 bytes, even
        // for a 4-byte symbol.
        if (symbol && !symbol->data && symbol->name[0] != 'l')
            symbol->data = std::calloc(1, std::max<size_t>(item.qcsDataSize, 8));
    }
    return 0;
}

// Just the context, trigger, count and items have an effect; the names, rate and on-change
// arguments are not looked at.
int odx_read_symbols_array(OdxContext* context, int* trigger, int, int, const char*, const char*, int, int, int,
                           unsigned short*, unsigned short count, OdxItem* items)
{
    addRegistration(context, items, count, false, trigger);
    return 0;
}

int odx_write_symbols_array(OdxContext* context, int* trigger, int, int, const char*, const char*, int, int, int*,
                            unsigned short*, unsigned short count, OdxItem* items)
{
    addRegistration(context, items, count, true, trigger);
    return 0;
}

int odx_build_odx_timestamp(char* buffer)
{
    const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd hh:mm:ss.zzz")).toLatin1();
    // The stamp has 19 characters: six for the date, a blank and twelve for the time. Exactly
    // these are copied, so the caller provides the room and the closing NUL.
    std::strncpy(buffer, stamp.constData(), 19);
    return 0;
}

namespace jorv::odx {

void SetSilent(bool silent)
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    s.silent = silent;
}

// Drops the registrations without touching the caller's items or their buffers. The start-up
// status may stay, as it is read only while failures are pending and FailStartups sets both.
void Reset()
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    s.startupFailures = 0;
    s.updateStatuses.clear();
    s.lookupFailures.clear();
    s.sizes.clear();
    s.values.clear();
    s.written.clear();
    s.registrations.clear();
    s.wait = nullptr;
    s.silent = false;
    s.startups = s.updates = s.shutdowns = 0;
    s.started = false;
    s.debugLevel = nullptr;
    s.lastDebugLevel = -1;
    s.serverAddress = 0;
}

void FailStartups(int count, int status)
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    s.startupFailures = count;
    // A status of 0 would read as success, so it becomes 1.
    s.startupStatus = status != 0 ? status : 1;
}

void QueueUpdateStatus(int status)
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    // A 0 may be queued too, to place a good update between failing ones.
    s.updateStatuses.push_back(status);
}

void FailLookup(const QString& qcsName, int status)
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    s.lookupFailures.insert(qcsName, status);
}

void SetSymbol(const QString& qcsName, unsigned short size, const QByteArray& value)
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    // The size reaches an item at its next look-up, the value at its next read, so a new size
    // needs a new look-up.
    s.sizes.insert(qcsName, size);
    s.values.insert(qcsName, value);
}

QByteArray Written(const QString& qcsName)
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    // Empty when no write callback has run for this symbol.
    return s.written.value(qcsName);
}

void SetWait(std::function<void(int)> wait)
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    // Called without the lock held, so the function may itself use the script, for example to
    // queue the next status.
    s.wait = std::move(wait);
}

// Defines a getter that reads one int field under the lock.
#define JORV_ODX_COUNT(Name, field)          \
    int Name()                               \
    {                                        \
        Script& s = script();                \
        QMutexLocker lock(&s.mutex);         \
        return s.field;                      \
    }
JORV_ODX_COUNT(StartupCount, startups)
JORV_ODX_COUNT(UpdateCount, updates)
JORV_ODX_COUNT(ShutdownCount, shutdowns)
JORV_ODX_COUNT(DebugLevel, lastDebugLevel)
#undef JORV_ODX_COUNT

int RegisteredItemCount()
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    int n = 0;
    // Adds up read and write registrations of all contexts; an item registered twice counts twice.
    for (const Registration& r : qAsConst(s.registrations))
        n += r.count;
    return n;
}

unsigned int ServerAddress()
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    return s.serverAddress;
}

bool Started()
{
    Script& s = script();
    QMutexLocker lock(&s.mutex);
    return s.started;
}

} // namespace jorv::odx
