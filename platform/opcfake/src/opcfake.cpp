/*
 * Keeps the servers, groups, items and pending operations in one process-wide State behind a
 * recursive mutex. Functions look up a server or group by ProgID and handle, change it under the
 * lock, and hand callbacks to post(), which queues them on an object living in the group's thread.
 * An asynchronous write, a refresh and a cancellation take this path, and so does a changed value
 * from setItem, which writes use as well. Cancellation works through State::pending: a queued
 * delivery whose id has gone from there does nothing. Class registration and the COM runtime are
 * left to the internal and comstandin functions.
 */
#include "opcfake.h"
#include "opcfakecom_p.h"

#include <jorvcomstandin.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QThread>

#include <functional>
#include <memory>

namespace opcfake {

// VARIANT has no constructor, so its type must be set to VT_EMPTY before anything copies into it
// or clears it.
ItemState::ItemState() { VariantInit(&value); }
ItemState::ItemState(const ItemState &other)
    : clientHandle(other.clientHandle), quality(other.quality), timeStamp(other.timeStamp),
      error(other.error)
{
    // VariantCopy first clears its destination. Without this line it would read an undefined type
    // and might free a garbage pointer.
    VariantInit(&value);
    VariantCopy(&value, &other.value);
}
ItemState &ItemState::operator=(const ItemState &other)
{
    if (this != &other) {
        clientHandle = other.clientHandle;
        quality = other.quality;
        timeStamp = other.timeStamp;
        error = other.error;
        // The old value needs no separate release, because VariantCopy clears the destination
        // before it copies, strings and arrays included.
        VariantCopy(&value, &other.value);
    }
    return *this;
}
ItemState::~ItemState() { VariantClear(&value); }

namespace {

// 2020-01-01 00:00 UTC in 100 ns since 1601.
constexpr ULONGLONG StartTicks = 132223104000000000ull;

// An item of a server, shared by the groups that hold it. The clientHandle inside state stays 0
// here; reads and callbacks fill it in on their own copy.
struct Item
{
    ItemState state;
    DWORD access = AccessReadable | AccessWritable;
    VARTYPE canonicalType = VT_EMPTY;
    QVector<Property> extraProperties;
    // Parallel to extraProperties: index i in both belongs to the same property, so they must grow
    // together.
    QVector<ItemState> extraValues;
    // Injected errors in the order they will be used; a write takes the first.
    QVector<HRESULT> writeErrors;
    // Counts attempts, including those that fail with an injected error or for lack of rights.
    int writes = 0;
};

// One membership of an item in a group. The same item id may be in a group several times, with
// different server and client handles.
struct GroupItem
{
    QString itemId;
    DWORD clientHandle = 0;
    bool active = true;
};

struct Group
{
    QString name;
    bool active = true;
    DWORD rate = 0;
    QMap<DWORD, GroupItem> items;       // by server handle
    // A borrowed pointer, null while nobody is advised. The client must unadvise before it
    // destroys the sink.
    DataCallback *sink = nullptr;
    DWORD cookie = 0;
    std::shared_ptr<QObject> poster;    // lives in the thread that added the group
};

// An operation that can still be cancelled. Entries in State::pending leave deliver empty, because
// the queued call already carries it; entries in Server::held keep it until the write is released.
struct Pending
{
    DWORD group = 0;
    DWORD cancelId = 0;
    DWORD transactionId = 0;
    std::function<void(DataCallback *)> deliver;
};

struct Server
{
    QString classId;
    ServerOptions options;
    QMap<QString, Item> items;
    QMap<DWORD, Group> groups;
    // The one counter for group handles, item handles and advise cookies, so these never coincide
    // within a server. Adding a group, two items and a sink gives 1, 2, 3 and 4. It starts at 1,
    // which leaves 0 free for "none".
    DWORD nextHandle = 1;
    bool adviseFails = false;
    // 0 means that groups get the rate they ask for.
    DWORD revisedRate = 0;
    bool holdWrites = false;
    // Writes waiting for releaseAsyncWrites, oldest first.
    QVector<Pending> held;
    FILETIME startTime = {0, 0};
    DWORD serverState = 1;
};

struct State
{
    // Recursive because locked functions call each other: write holds it when applyWrite calls
    // setItem, which locks it again. A plain mutex would deadlock there.
    QRecursiveMutex mutex;
    // ProgIDs in the order added. The hash below has no defined order, so enumeration relies on
    // this list, and both must change together.
    QStringList order;
    QHash<QString, Server> servers;
    ULONGLONG clock = StartTicks;
    // Not set back by reset(), so an id from before a reset doesn't name a new operation.
    DWORD nextCancelId = 1;
    QHash<DWORD, Pending> pending;   // by cancel id, until delivered or cancelled
    QHash<QString, QVector<HRESULT>> callFailures;   // by ProgID + "/" + method
};

// Created on first use, which avoids depending on the initialisation order of globals in other
// source files.
State *state()
{
    static State s;
    return &s;
}

// FILETIME holds the ticks as two 32-bit halves. 0x100000005 ticks, for example, become low 5 and
// high 1; setClock joins them the other way round.
FILETIME toFileTime(ULONGLONG ticks)
{
    return FILETIME{DWORD(ticks & 0xffffffffu), DWORD(ticks >> 32)};
}

// Takes no lock: the caller must hold the mutex, and may use the pointer only while holding it and
// until servers are added or removed. Null for an unknown ProgID.
Server *findServer(const QString &progId)
{
    auto it = state()->servers.find(progId);
    return it == state()->servers.end() ? nullptr : &it.value();
}

// Needs the mutex held, like findServer. Null when either the server or the group is unknown, so a
// non-null result also proves that the server exists.
Group *findGroup(const QString &progId, DWORD handle)
{
    Server *server = findServer(progId);
    if (!server)
        return nullptr;
    auto it = server->groups.find(handle);
    return it == server->groups.end() ? nullptr : &it.value();
}

// Decides whether setItem notifies anyone. A different type counts as a change even for an equal
// number, so VT_I2 5 and VT_I4 5 differ.
bool sameValue(const VARIANT &a, const VARIANT &b)
{
    if (a.vt != b.vt)
        return false;
    // Compares by length and content, not by pointer, so embedded zeros count. A null BSTR has
    // length 0 and equals an empty one.
    if (a.vt == VT_BSTR)
        return SysStringLen(a.bstrVal) == SysStringLen(b.bstrVal)
            && std::equal(a.bstrVal, a.bstrVal + SysStringLen(a.bstrVal), b.bstrVal);
    if (a.vt & VT_ARRAY)
        return false;   // arrays always count as changed
    return a.ullVal == b.ullVal;
}

// Posts a delivery to the group's thread; the sink is looked up when it runs, so a sink
// that was unadvised meanwhile is not called. With a cancel id the delivery can still be
// cancelled until it runs.
void post(const QString &progId, DWORD groupHandle, DWORD cancelId,
          std::function<void(DataCallback *)> deliver)
{
    // The caller holds the mutex. If the group is gone, the delivery is dropped and no cancel id
    // is recorded.
    Group *group = findGroup(progId, groupHandle);
    if (!group)
        return;
    if (cancelId)
        state()->pending.insert(cancelId, Pending{groupHandle, cancelId, 0, {}});
    // The queued connection runs this in the thread that created the poster, and only once that
    // thread processes events. It never runs inside the call that posted it. Destroying the poster
    // with its group discards what is still queued.
    QMetaObject::invokeMethod(group->poster.get(), [progId, groupHandle, cancelId, deliver]() {
        DataCallback *sink = nullptr;
        {
            QMutexLocker lock(&state()->mutex);
            // Removing the id both checks and claims it. After cancel() it is missing and the
            // delivery ends here; after this line cancel() finds nothing and fails. Id 0 marks a
            // delivery that can't be cancelled.
            if (cancelId && !state()->pending.remove(cancelId))
                return;
            if (Group *g = findGroup(progId, groupHandle))
                sink = g->sink;
        }
        // Called after the lock is released, so a sink that waits for another thread doesn't block
        // that thread's calls into the server.
        if (sink)
            deliver(sink);
    }, Qt::QueuedConnection);
}

QVector<Property> standardProperties(const Item &item)
{
    QVector<Property> list = {
        {1, QStringLiteral("Item Canonical DataType"), VT_I2},
        {2, QStringLiteral("Item Value"), VT_VARIANT},
        {3, QStringLiteral("Item Quality"), VT_I2},
        {4, QStringLiteral("Item Timestamp"), VT_DATE},
        {5, QStringLiteral("Item Access Rights"), VT_I4},
    };
    return list + item.extraProperties;
}

} // namespace

// The COM side is revoked and reset before the servers are cleared, and the catalog is registered
// last so that it is there for the next test. Destroying the groups also destroys their posters,
// so callbacks still queued for them are dropped.
void reset()
{
    internal::revokeAll();
    comstandin::reset();
    {
        QMutexLocker lock(&state()->mutex);
        state()->order.clear();
        state()->servers.clear();
        state()->pending.clear();
        state()->clock = StartTicks;
        state()->callFailures.clear();
    }
    internal::registerCatalog();
}

HRESULT coInitialize()
{
    return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void coUninitialize()
{
    CoUninitialize();
}

HRESULT coInitializeSecurity(DWORD authnLevel, DWORD impersonationLevel)
{
    // The -1 leaves the choice of authentication services to COM; the two levels are what the
    // caller decides.
    return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, authnLevel, impersonationLevel, nullptr,
                                EOAC_NONE, nullptr);
}

int comInitializations()
{
    return comstandin::comInitializations();
}

int comInitialized()
{
    return comstandin::comInitialized();
}

QVector<DWORD> securityLevels()
{
    return comstandin::securityLevels();
}

void setComInitializeFails(bool fails)
{
    comstandin::setInitializeFails(fails);
}

// Appends, so successive calls line up: error A twice and then error B once gives A, A, B. The
// ProgID isn't checked, so failures can be queued before the server is added. A count of 0 or less
// queues nothing.
void failCall(const QString &progId, const QString &method, HRESULT error, int times)
{
    QMutexLocker lock(&state()->mutex);
    QVector<HRESULT> &queue = state()->callFailures[progId + QLatin1Char('/') + method];
    for (int i = 0; i < times; ++i)
        queue.append(error);
}

// Hands out the next injected failure and uses it up; S_OK means none is queued. The plain
// functions below, such as read and write, don't ask it, so calling them directly leaves the queue
// as it is.
HRESULT internal::takeCallFailure(const QString &progId, const char *method)
{
    QMutexLocker lock(&state()->mutex);
    auto it = state()->callFailures.find(progId + QLatin1Char('/') + QLatin1String(method));
    if (it == state()->callFailures.end() || it->isEmpty())
        return S_OK;
    return it->takeFirst();
}

QString addServer(const QString &progId, const ServerOptions &options)
{
    internal::registerCatalog();
    QMutexLocker lock(&state()->mutex);
    // A known ProgID returns before anything changes, so its items, groups and first options stay.
    if (Server *existing = findServer(progId))
        return existing->classId;
    // An MD5 digest has 32 hex digits, split below as 8 + 4 + 4 + 4 + 12 to look like a class id.
    // The id depends on the ProgID alone, so it is the same in every run and after a reset.
    const QByteArray hash = QCryptographicHash::hash(progId.toUtf8(), QCryptographicHash::Md5).toHex().toUpper();
    Server server;
    server.classId = QStringLiteral("{%1-%2-%3-%4-%5}").arg(QString::fromLatin1(hash.mid(0, 8)),
        QString::fromLatin1(hash.mid(8, 4)), QString::fromLatin1(hash.mid(12, 4)),
        QString::fromLatin1(hash.mid(16, 4)), QString::fromLatin1(hash.mid(20, 12)));
    server.options = options;
    server.startTime = toFileTime(state()->clock);
    state()->order.append(progId);
    state()->servers.insert(progId, server);
    internal::registerServer(progId, server.classId);
    return server.classId;
}

QStringList progIds()
{
    QMutexLocker lock(&state()->mutex);
    return state()->order;
}

QString classIdOf(const QString &progId)
{
    QMutexLocker lock(&state()->mutex);
    const Server *server = findServer(progId);
    return server ? server->classId : QString();
}

QString progIdOf(const QString &classId)
{
    // A class id may come back with lower-case hex digits, while those made here are upper case,
    // so the comparison ignores case.
    QMutexLocker lock(&state()->mutex);
    for (const QString &progId : qAsConst(state()->order))
        if (state()->servers.value(progId).classId.compare(classId, Qt::CaseInsensitive) == 0)
            return progId;
    return QString();
}

ServerOptions serverOptions(const QString &progId)
{
    QMutexLocker lock(&state()->mutex);
    const Server *server = findServer(progId);
    return server ? server->options : ServerOptions{};
}

void setRemoteHost(const QString &host, bool reachable, DWORD minimumAuthnLevel)
{
    comstandin::setRemoteMachine(host, reachable, minimumAuthnLevel);
}

HRESULT activate(const QString &host, const QString &classId, DWORD authnLevel,
                 DWORD impersonationLevel)
{
    return comstandin::admitActivation(host, classId, authnLevel, impersonationLevel);
}

QVector<Activation> activations()
{
    QVector<Activation> list;
    for (const comstandin::Activation &a : comstandin::activations())
        list.append(Activation{a.host, a.classId, a.authnLevel, a.impersonationLevel, a.succeeded});
    return list;
}

FILETIME clock()
{
    QMutexLocker lock(&state()->mutex);
    return toFileTime(state()->clock);
}

void setClock(const FILETIME &time)
{
    QMutexLocker lock(&state()->mutex);
    state()->clock = (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void advanceClock(qint64 milliseconds)
{
    QMutexLocker lock(&state()->mutex);
    // One millisecond is 10000 ticks of 100 ns, so 1500 ms add 15000000. A negative argument wraps
    // in unsigned arithmetic and moves the clock back. Moving the clock triggers no callbacks.
    state()->clock += ULONGLONG(milliseconds) * 10000u;
}

void setItem(const QString &progId, const QString &itemId, const VARIANT &value, WORD quality,
             DWORD access)
{
    QMutexLocker lock(&state()->mutex);
    Server *server = findServer(progId);
    if (!server)
        return;
    // Must be asked before the next line, because operator[] creates a missing item.
    const bool known = server->items.contains(itemId);
    Item &item = server->items[itemId];
    // Compared before the new value is stored. A new item counts as changed, though no group can
    // hold it yet.
    const bool changed = !known || !sameValue(item.state.value, value) || item.state.quality != quality;
    VariantCopy(&item.state.value, &value);
    item.state.quality = quality;
    // The time stamp moves even when value and quality stay the same; only the callbacks are left
    // out.
    item.state.timeStamp = toFileTime(state()->clock);
    item.access = access;
    // Set by the first value that isn't empty and kept afterwards. An item created with VT_I4
    // stays VT_I4 even if a VT_R8 is stored later.
    if (item.canonicalType == VT_EMPTY)
        item.canonicalType = value.vt;
    if (!changed)
        return;
    for (auto g = server->groups.begin(); g != server->groups.end(); ++g) {
        if (!g->active || !g->sink)
            continue;
        // Collects the group's active entries for this item, so a group holding it twice gets one
        // callback with two states. They are copies: two quick changes give two callbacks with
        // their own values, not the latest value twice.
        QVector<ItemState> update;
        for (const GroupItem &gi : qAsConst(g->items)) {
            if (gi.itemId == itemId && gi.active) {
                ItemState s = item.state;
                s.clientHandle = gi.clientHandle;
                update.append(s);
            }
        }
        if (update.isEmpty())
            continue;
        const DWORD handle = g.key();
        // Transaction id 0 marks a subscription update, and cancel id 0 means it can't be
        // cancelled. The handle is captured by value because the iterator is gone when this runs.
        post(progId, handle, 0, [handle, update](DataCallback *sink) {
            sink->onDataChange(0, handle, update);
        });
    }
}

bool itemValue(const QString &progId, const QString &itemId, VARIANT *value)
{
    QMutexLocker lock(&state()->mutex);
    Server *server = findServer(progId);
    if (!server || !server->items.contains(itemId))
        return false;
    // Initialises without clearing, so whatever the caller's VARIANT held before isn't released.
    // On a false return above it is left untouched.
    VariantInit(value);
    return SUCCEEDED(VariantCopy(value, &server->items[itemId].state.value));
}

void addProperty(const QString &progId, const QString &itemId, const Property &property,
                 const VARIANT &value)
{
    QMutexLocker lock(&state()->mutex);
    Server *server = findServer(progId);
    if (!server || !server->items.contains(itemId))
        return;
    Item &item = server->items[itemId];
    item.extraProperties.append(property);
    ItemState s;
    VariantCopy(&s.value, &value);
    item.extraValues.append(s);
}

QStringList browse(const QString &progId)
{
    QMutexLocker lock(&state()->mutex);
    const Server *server = findServer(progId);
    // QMap keeps its keys in order, which gives the sorted list without a sort.
    return server ? server->items.keys() : QStringList();
}

// An unknown server gives the defaults, state 1 and an empty vendor, and no error. The last update
// time is simply the current clock.
ServerStatus status(const QString &progId)
{
    QMutexLocker lock(&state()->mutex);
    ServerStatus result;
    if (const Server *server = findServer(progId)) {
        result.startTime = server->startTime;
        result.currentTime = toFileTime(state()->clock);
        result.lastUpdateTime = result.currentTime;
        result.groupCount = DWORD(server->groups.size());
        result.state = server->serverState;
        result.vendor = server->options.vendor;
    }
    return result;
}

void injectWriteError(const QString &progId, const QString &itemId, HRESULT error, int times)
{
    QMutexLocker lock(&state()->mutex);
    Server *server = findServer(progId);
    // An unknown item is ignored, so errors can be injected only after setItem has created it.
    if (!server || !server->items.contains(itemId))
        return;
    for (int i = 0; i < times; ++i)
        server->items[itemId].writeErrors.append(error);
}

void setAdviseFails(const QString &progId, bool fails)
{
    QMutexLocker lock(&state()->mutex);
    if (Server *server = findServer(progId))
        server->adviseFails = fails;
}

void setServerState(const QString &progId, DWORD serverState)
{
    QMutexLocker lock(&state()->mutex);
    if (Server *server = findServer(progId))
        server->serverState = serverState;
}

void setRevisedRate(const QString &progId, DWORD rate)
{
    QMutexLocker lock(&state()->mutex);
    if (Server *server = findServer(progId))
        server->revisedRate = rate;
}

// Affects writes made from now on. Switching it off doesn't release those already held;
// releaseAsyncWrites does that.
void holdAsyncWrites(const QString &progId, bool hold)
{
    QMutexLocker lock(&state()->mutex);
    if (Server *server = findServer(progId))
        server->holdWrites = hold;
}

void releaseAsyncWrites(const QString &progId)
{
    QMutexLocker lock(&state()->mutex);
    Server *server = findServer(progId);
    if (!server)
        return;
    // Takes the list and empties it first, so no write can be released twice. The hold itself
    // stays on, and later writes are held again.
    const QVector<Pending> held = server->held;
    server->held.clear();
    for (const Pending &p : held)
        if (state()->pending.contains(p.cancelId))   // not cancelled meanwhile
            post(progId, p.group, p.cancelId, p.deliver);
}

int writeCount(const QString &progId, const QString &itemId)
{
    QMutexLocker lock(&state()->mutex);
    Server *server = findServer(progId);
    return server && server->items.contains(itemId) ? server->items[itemId].writes : 0;
}

HRESULT addGroup(const QString &progId, const QString &name, bool active, DWORD requestedRate,
                 float, DWORD *groupHandle, DWORD *revisedRate)
{
    QMutexLocker lock(&state()->mutex);
    Server *server = findServer(progId);
    if (!server || !groupHandle)
        return E_INVALIDARG;
    // Unnamed groups may repeat; a non-empty name must be unique within its server.
    for (const Group &g : qAsConst(server->groups))
        if (!name.isEmpty() && g.name == name)
            return OPC_E_DUPLICATENAME;
    Group group;
    group.name = name;
    group.active = active;
    group.rate = server->revisedRate ? server->revisedRate : requestedRate;
    // A QObject belongs to the thread that creates it, so this line fixes where the group's
    // callbacks arrive. That thread must run an event loop, or nothing is delivered.
    group.poster = std::make_shared<QObject>();
    const DWORD handle = server->nextHandle++;
    server->groups.insert(handle, group);
    *groupHandle = handle;
    if (revisedRate)
        *revisedRate = group.rate;
    return S_OK;
}

// Drops the group with its items, sink and poster. Destroying the poster removes callbacks still
// queued for the group.
HRESULT removeGroup(const QString &progId, DWORD groupHandle)
{
    QMutexLocker lock(&state()->mutex);
    Server *server = findServer(progId);
    return server && server->groups.remove(groupHandle) ? S_OK : E_INVALIDARG;
}

QStringList groupNames(const QString &progId)
{
    QMutexLocker lock(&state()->mutex);
    QStringList names;
    if (const Server *server = findServer(progId))
        for (const Group &g : server->groups)
            names.append(g.name);
    return names;
}

HRESULT addItem(const QString &progId, DWORD groupHandle, const QString &itemId, bool active,
                DWORD clientHandle, DWORD *serverHandle, VARTYPE *canonicalType, DWORD *access)
{
    QMutexLocker lock(&state()->mutex);
    Server *server = findServer(progId);
    Group *group = findGroup(progId, groupHandle);
    if (!group)
        return E_INVALIDARG;
    // server can't be null here, because findGroup found the group through the same ProgID.
    if (!server->items.contains(itemId))
        return OPC_E_UNKNOWNITEMID;
    const Item &item = server->items[itemId];
    // Each call makes a new entry, even for an item already in the group, and the client tells
    // them apart by client handle.
    const DWORD handle = server->nextHandle++;
    group->items.insert(handle, GroupItem{itemId, clientHandle, active});
    if (serverHandle)
        *serverHandle = handle;
    if (canonicalType)
        *canonicalType = item.canonicalType;
    if (access)
        *access = item.access;
    return S_OK;
}

HRESULT removeItem(const QString &progId, DWORD groupHandle, DWORD serverHandle)
{
    QMutexLocker lock(&state()->mutex);
    Group *group = findGroup(progId, groupHandle);
    return group && group->items.remove(serverHandle) ? S_OK : OPC_E_INVALIDHANDLE;
}

namespace {
// The item whose properties are asked for, on a server that offers item properties.
HRESULT propertyItem(const QString &progId, const QString &itemId, const Item **item)
{
    // The caller holds the mutex, because the pointer handed out leads into the server's item map.
    // It is set only on success. A server with properties switched off fails like an unknown one.
    Server *server = findServer(progId);
    if (!server || !server->options.properties)
        return E_FAIL;
    auto it = server->items.constFind(itemId);
    if (it == server->items.constEnd())
        return OPC_E_UNKNOWNITEMID;
    *item = &it.value();
    return S_OK;
}
} // namespace

HRESULT queryProperties(const QString &progId, const QString &itemId, QVector<Property> *properties)
{
    QMutexLocker lock(&state()->mutex);
    const Item *item = nullptr;
    const HRESULT found = propertyItem(progId, itemId, &item);
    if (SUCCEEDED(found))
        *properties = standardProperties(*item);
    return found;
}

// Gives one entry per id, in the order asked. An unknown id sets the error in its own entry while
// the call still returns S_OK, so callers must check each entry.
HRESULT readProperties(const QString &progId, const QString &itemId, const QVector<DWORD> &ids,
                       QVector<ItemState> *values)
{
    QMutexLocker lock(&state()->mutex);
    const Item *found = nullptr;
    const HRESULT result = propertyItem(progId, itemId, &found);
    if (FAILED(result))
        return result;
    const Item &item = *found;
    values->clear();
    for (DWORD id : ids) {
        ItemState s;
        switch (id) {
        // The type can be set directly because a fresh ItemState holds VT_EMPTY, with nothing to
        // release.
        case 1: s.value.vt = VT_I2; s.value.iVal = SHORT(item.canonicalType); break;
        case 2: VariantCopy(&s.value, &item.state.value); break;
        case 3: s.value.vt = VT_I2; s.value.iVal = SHORT(item.state.quality); break;
        case 5: s.value.vt = VT_I4; s.value.lVal = LONG(item.access); break;
        default: {
            // Assumed unknown until the search finds it. The loop runs to the end, so for an id
            // added twice the later value wins.
            s.error = OPC_E_INVALID_PID;
            for (int i = 0; i < item.extraProperties.size(); ++i)
                if (item.extraProperties[i].id == id) {
                    VariantCopy(&s.value, &item.extraValues[i].value);
                    s.error = S_OK;
                }
        }
        }
        values->append(s);
    }
    return S_OK;
}

// The source is ignored: cache and device reads both return the stored state, and an inactive
// group can be read too. On failure *result stays as it was.
HRESULT read(const QString &progId, DWORD groupHandle, DWORD serverHandle, DataSource,
             ItemState *result)
{
    QMutexLocker lock(&state()->mutex);
    Group *group = findGroup(progId, groupHandle);
    if (!group || !group->items.contains(serverHandle))
        return OPC_E_INVALIDHANDLE;
    const GroupItem &gi = group->items[serverHandle];
    const Item &item = findServer(progId)->items[gi.itemId];
    if (!(item.access & AccessReadable))
        return OPC_E_BADRIGHTS;
    *result = item.state;
    // Set after the copy, which brought the item's own handle 0 with it.
    result->clientHandle = gi.clientHandle;
    return S_OK;
}

namespace {
// Applies one write to the item, or takes the next injected error.
HRESULT applyWrite(const QString &progId, const QString &itemId, const VARIANT &value)
{
    Server *server = findServer(progId);
    Item &item = server->items[itemId];
    ++item.writes;
    if (!item.writeErrors.isEmpty())
        return item.writeErrors.takeFirst();
    if (!(item.access & AccessWritable))
        return OPC_E_BADRIGHTS;
    // Passes on the present quality and access, because the default arguments of setItem would
    // make the item good and writable again.
    const WORD quality = item.state.quality;
    const DWORD access = item.access;
    setItem(progId, itemId, value, quality, access);
    return S_OK;
}
} // namespace

HRESULT write(const QString &progId, DWORD groupHandle, DWORD serverHandle, const VARIANT &value)
{
    QMutexLocker lock(&state()->mutex);
    Group *group = findGroup(progId, groupHandle);
    if (!group || !group->items.contains(serverHandle))
        return OPC_E_INVALIDHANDLE;
    return applyWrite(progId, group->items[serverHandle].itemId, value);
}

// The value isn't stored here but when the completion runs in the group's thread, so until then a
// read returns the old one. Whether the write is held or posted, its cancel id is in
// State::pending when this returns.
HRESULT writeAsync(const QString &progId, DWORD groupHandle, DWORD serverHandle,
                   const VARIANT &value, DWORD transactionId, DWORD *cancelId, HRESULT *itemError)
{
    QMutexLocker lock(&state()->mutex);
    Group *group = findGroup(progId, groupHandle);
    if (!group || !group->items.contains(serverHandle))
        return OPC_E_INVALIDHANDLE;
    const GroupItem gi = group->items[serverHandle];
    Item &item = findServer(progId)->items[gi.itemId];
    if (!item.writeErrors.isEmpty() || !(item.access & AccessWritable)) {
        // Counted here because no completion follows. Other writes are counted in applyWrite at
        // delivery, so a held one isn't in writeCount yet.
        ++item.writes;
        *itemError = item.writeErrors.isEmpty() ? OPC_E_BADRIGHTS : item.writeErrors.takeFirst();
        // S_FALSE is a success code: the call worked and the item failed. *cancelId isn't set on
        // this path.
        return S_FALSE;
    }
    *itemError = S_OK;
    const DWORD id = state()->nextCancelId++;
    if (cancelId)
        *cancelId = id;
    VARIANT copy;
    VariantInit(&copy);
    VariantCopy(&copy, &value);
    // Takes over the contents of copy bit by bit, which is why copy itself is never cleared.
    // std::function needs a copyable callable, so the copies of the lambda share one VARIANT, and
    // the last to go clears it.
    auto shared = std::shared_ptr<VARIANT>(new VARIANT(copy), [](VARIANT *v) { VariantClear(v); delete v; });
    const DWORD clientHandle = gi.clientHandle;
    const QString itemId = gi.itemId;
    auto deliver = [progId, groupHandle, transactionId, clientHandle, itemId, shared](DataCallback *sink) {
        HRESULT result;
        {
            QMutexLocker lock(&state()->mutex);
            // An error injected while the write was held is taken here and reaches the client
            // through onWriteComplete.
            result = applyWrite(progId, itemId, *shared);
        }
        // Outside the locked block, so the sink runs without the mutex.
        sink->onWriteComplete(transactionId, groupHandle, {qMakePair(clientHandle, result)});
    };
    Server *server = findServer(progId);
    if (server->holdWrites) {
        // Registers the id at once, so that cancel() finds a write that is held and not yet
        // posted.
        state()->pending.insert(id, Pending{groupHandle, id, transactionId, {}});
        server->held.append(Pending{groupHandle, id, transactionId, deliver});
    } else {
        post(progId, groupHandle, id, deliver);
    }
    return S_OK;
}

HRESULT refresh(const QString &progId, DWORD groupHandle, DataSource, DWORD transactionId,
                DWORD *cancelId)
{
    QMutexLocker lock(&state()->mutex);
    Group *group = findGroup(progId, groupHandle);
    // An inactive or empty group has nothing to refresh. An active group whose items are all
    // inactive passes, and its callback has an empty list.
    if (!group || !group->active || group->items.isEmpty())
        return E_FAIL;
    const DWORD id = state()->nextCancelId++;
    if (cancelId)
        *cancelId = id;
    QVector<ItemState> update;
    const Server *server = findServer(progId);
    for (const GroupItem &gi : qAsConst(group->items)) {
        if (!gi.active)
            continue;
        // The values are taken at the time of the call, so a change before delivery doesn't show
        // in this callback.
        ItemState s = server->items[gi.itemId].state;
        s.clientHandle = gi.clientHandle;
        update.append(s);
    }
    post(progId, groupHandle, id, [groupHandle, transactionId, update](DataCallback *sink) {
        sink->onDataChange(transactionId, groupHandle, update);
    });
    return S_OK;
}

HRESULT cancel(const QString &progId, DWORD groupHandle, DWORD cancelId)
{
    QMutexLocker lock(&state()->mutex);
    auto it = state()->pending.find(cancelId);
    // Fails if the operation was already delivered or cancelled, or belongs to another group.
    if (it == state()->pending.end() || it->group != groupHandle)
        return E_FAIL;
    // Read before the erase, which makes the iterator invalid.
    const DWORD transactionId = it->transactionId;
    state()->pending.erase(it);
    // The notice has cancel id 0, so it can't be cancelled in turn. The original delivery, if
    // queued, finds its id gone and does nothing.
    post(progId, groupHandle, 0, [groupHandle, transactionId](DataCallback *sink) {
        sink->onCancelComplete(transactionId, groupHandle);
    });
    return S_OK;
}

HRESULT advise(const QString &progId, DWORD groupHandle, DataCallback *sink, DWORD *cookie)
{
    QMutexLocker lock(&state()->mutex);
    Group *group = findGroup(progId, groupHandle);
    if (!group || !sink || !cookie)
        return E_INVALIDARG;
    if (findServer(progId)->adviseFails)
        return E_FAIL;
    // One sink per group: a second advise is refused until the first is removed with its cookie.
    if (group->sink)
        return CONNECT_E_ADVISELIMIT;
    group->sink = sink;
    group->cookie = findServer(progId)->nextHandle++;
    *cookie = group->cookie;
    return S_OK;
}

HRESULT unadvise(const QString &progId, DWORD groupHandle, DWORD cookie)
{
    QMutexLocker lock(&state()->mutex);
    Group *group = findGroup(progId, groupHandle);
    // The cookie must match, so an outdated one can't remove a sink advised later. Callbacks
    // already queued look up the sink when they run and find none.
    if (!group || !group->sink || group->cookie != cookie)
        return E_INVALIDARG;
    group->sink = nullptr;
    group->cookie = 0;
    return S_OK;
}

} // namespace opcfake
