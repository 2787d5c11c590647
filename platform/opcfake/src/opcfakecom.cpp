// The in-memory servers as COM objects: a server object (IOPCServer, browsing, item
// properties), group objects (state, synchronous and asynchronous I/O, item management and the
// data-callback connection point), string and class-id enumerators, the OPC server list and
// the component categories manager, each made by a class object registered with the runtime.
// Every block handed to a client is task-allocated.

#include "opcfake.h"
#include "opcfakecom_p.h"

#include <jorvcomstandin.h>
#include <opcda.h>

#include <QtCore/QMutex>

#include <atomic>
#include <cstring>
#include <vector>

namespace opcfake {

namespace {

// Counts the RefCounted objects now alive, through their constructor and destructor. Atomic
// because objects may be made and released on different threads.
std::atomic<int> liveObjects{0};

// Reference count shared by every object here; an object starts with one reference.
class RefCounted
{
public:
    RefCounted() { ++liveObjects; }
    virtual ~RefCounted() { --liveObjects; }
    ULONG addRef() { return ++m_refs; }
    // Works from the value the decrement returned: once the count is 0 the object is deleted, so
    // m_refs can't be read again for the return value.
    ULONG release()
    {
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

// RefCounted doesn't derive from the COM interfaces, so its methods can't fill their virtual
// slots. This pair overrides AddRef and Release for all the interface bases of a class at once, so
// that they share one count.
#define FAKE_REFCOUNTED                                  \
    ULONG AddRef() override { return addRef(); }         \
    ULONG Release() override { return release(); }

// Answers one interface id for a QueryInterface and takes the reference the caller will own.
// Interface has to be named because each base of an object with several interfaces sits at its own
// address, and the pointer can't be adjusted any more once it is stored as void.
template <class Interface, class Object>
bool answer(Object *self, REFIID riid, REFIID iid, void **object)
{
    if (riid != iid)
        return false;
    *object = static_cast<Interface *>(self);
    self->AddRef();
    return true;
}

// Allocates a zeroed array the client can free with CoTaskMemFree. A count of 0 still gets a block
// of one element, so null means that the allocation failed and not that the list was empty. Zeroed
// elements give null strings and, for a VARIANT, VT_EMPTY.
template <class T>
T *taskArray(DWORD count)
{
    auto *block = static_cast<T *>(CoTaskMemAlloc(sizeof(T) * (count ? count : 1)));
    if (block)
        std::memset(static_cast<void *>(block), 0, sizeof(T) * (count ? count : 1));
    return block;
}

// Runs a call per item into a task-allocated error array: S_FALSE when any item failed.
template <class Call>
HRESULT perItem(DWORD count, HRESULT **errors, Call call)
{
    *errors = taskArray<HRESULT>(count);
    HRESULT result = S_OK;
    // A failed item doesn't stop the loop. With three items of which the second fails, the third
    // is still called, the array holds the failure in slot 1 and the result is S_FALSE. A success
    // code other than S_OK stays in its slot without changing the result.
    for (DWORD i = 0; i < count; ++i) {
        (*errors)[i] = call(i);
        if (FAILED((*errors)[i]))
            result = S_FALSE;
    }
    return result;
}

// An enumerator over a list fixed at creation, one interface per element type.
template <class Interface, class Element, const IID &Iid>
class Enumerator : public RefCounted, public Interface
{
public:
    explicit Enumerator(const QVector<Element> &elements) : m_elements(elements) {}
    FAKE_REFCOUNTED
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        // IUnknown and the one interface share a pointer here, as there is a single COM base.
        if (answer<Interface>(this, riid, IID_IUnknown, object) || answer<Interface>(this, riid, Iid, object))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }

protected:
    // Gives up to count elements through convert; S_FALSE when fewer were left.
    template <class Out, class Convert>
    HRESULT next(ULONG count, Out *elements, ULONG *fetched, Convert convert)
    {
        if (!elements)
            return E_POINTER;
        // Continues from where the last call stopped. With five elements, asking for three gives
        // three and S_OK, and asking for three again gives two and S_FALSE. A count of 0 gives
        // S_OK, even at the end of the list.
        ULONG given = 0;
        while (given < count && m_next < m_elements.size())
            elements[given++] = convert(m_elements.at(m_next++));
        // The fetched count is optional; a caller that passes null has just the return code to go
        // by.
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }

private:
    // Held by value, so changes made to the source list after creation don't show up in a running
    // enumeration.
    QVector<Element> m_elements;
    // Index of the next element to give out; it only moves forward, in next().
    int m_next = 0;
};

// Each string is task-allocated for the caller.
class EnumString : public Enumerator<IEnumString, QString, IID_IEnumString>
{
public:
    using Enumerator::Enumerator;
    HRESULT Next(ULONG count, LPOLESTR *elements, ULONG *fetched) override
    {
        return next(count, elements, fetched, [](const QString &text) { return comstandin::taskString(text); });
    }
};

// GUIDs are plain values copied into the caller's array, so unlike the strings of EnumString there
// is nothing for the caller to free per element.
class EnumGuid : public Enumerator<IEnumGUID, GUID, IID_IEnumGUID>
{
public:
    using Enumerator::Enumerator;
    HRESULT Next(ULONG count, GUID *elements, ULONG *fetched) override
    {
        return next(count, elements, fetched, [](const GUID &guid) { return guid; });
    }
};

// Hands the engine's callbacks to an advised IOPCDataCallback as the interface's arrays.
class SinkAdapter : public DataCallback
{
public:
    // Takes over a reference the caller already holds and doesn't add one; the destructor gives it
    // back. Group::Advise passes the reference it got from QueryInterface.
    explicit SinkAdapter(IOPCDataCallback *callback) : m_callback(callback) {}
    ~SinkAdapter() override { m_callback->Release(); }

    void onDataChange(DWORD transactionId, DWORD groupHandle, const QVector<ItemState> &items) override
    {
        const DWORD count = DWORD(items.size());
        // The arrays have one spare element so that data() points at real storage even when there
        // are no items; count still tells the callee the true length.
        std::vector<OPCHANDLE> handles(count + 1);
        std::vector<VARIANT> values(count + 1);
        std::vector<WORD> qualities(count + 1);
        std::vector<FILETIME> times(count + 1);
        std::vector<HRESULT> errors(count + 1);
        // Goes to S_FALSE when at least one item carries a failure, which tells the client to look
        // through the error array.
        HRESULT masterError = S_OK;
        for (DWORD i = 0; i < count; ++i) {
            handles[i] = items[int(i)].clientHandle;
            // The items keep ownership of strings and arrays inside the values. No VariantClear
            // may be run on this vector, or the same memory would be freed twice.
            values[i] = items[int(i)].value;   // shallow: the callee copies what it keeps
            qualities[i] = items[int(i)].quality;
            times[i] = items[int(i)].timeStamp;
            errors[i] = items[int(i)].error;
            if (FAILED(errors[i]))
                masterError = S_FALSE;
        }
        // The local pointer and its extra reference keep the client's object alive through the
        // call. After it returns, m_callback must not be touched, as this adapter may be gone.
        IOPCDataCallback *callback = m_callback;   // the call may unadvise and delete this
        callback->AddRef();
        callback->OnDataChange(transactionId, groupHandle, S_OK, masterError, count, handles.data(),
                               values.data(), qualities.data(), times.data(), errors.data());
        callback->Release();
    }
    void onWriteComplete(DWORD transactionId, DWORD groupHandle,
                         const QVector<QPair<DWORD, HRESULT>> &results) override
    {
        const DWORD count = DWORD(results.size());
        std::vector<OPCHANDLE> handles(count + 1);
        std::vector<HRESULT> errors(count + 1);
        HRESULT masterError = S_OK;
        for (DWORD i = 0; i < count; ++i) {
            handles[i] = results[int(i)].first;
            errors[i] = results[int(i)].second;
            if (FAILED(errors[i]))
                masterError = S_FALSE;
        }
        // Same guard as in onDataChange: the client may unadvise from inside the call, so only the
        // local pointer is used afterwards.
        IOPCDataCallback *callback = m_callback;
        callback->AddRef();
        callback->OnWriteComplete(transactionId, groupHandle, masterError, count, handles.data(), errors.data());
        callback->Release();
    }
    void onCancelComplete(DWORD transactionId, DWORD groupHandle) override
    {
        IOPCDataCallback *callback = m_callback;
        callback->AddRef();
        callback->OnCancelComplete(transactionId, groupHandle);
        callback->Release();
    }

private:
    IOPCDataCallback *m_callback;
};

// The client's view of one engine group. It holds no items itself: each call goes to the engine
// with the server's program id and the group handle, so several objects or calls see the same
// engine state. The object owns just the adapter of its advised sink. It also acts as its own
// connection point.
class Group : public RefCounted,
              public IOPCGroupStateMgt,
              public IOPCSyncIO,
              public IOPCAsyncIO2,
              public IOPCItemMgt,
              public IConnectionPointContainer,
              public IConnectionPoint
{
public:
    Group(const QString &progId, DWORD handle) : m_progId(progId), m_handle(handle) {}
    ~Group() override
    {
        // Released without an Unadvise: the engine was given the raw adapter pointer, so it is
        // detached there before the adapter is deleted. The engine's group isn't removed here;
        // that is done by Server::RemoveGroup.
        if (m_sink) {
            unadvise(m_progId, m_handle, m_cookie);
            delete m_sink;
        }
    }
    FAKE_REFCOUNTED
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        // IUnknown goes through one fixed base, IOPCGroupStateMgt. COM compares IUnknown pointers
        // to tell whether two interfaces belong to the same object, so this choice must give the
        // same address on each query.
        if (answer<IOPCGroupStateMgt>(this, riid, IID_IUnknown, object)
            || answer<IOPCGroupStateMgt>(this, riid, IID_IOPCGroupStateMgt, object)
            || answer<IOPCSyncIO>(this, riid, IID_IOPCSyncIO, object)
            || answer<IOPCAsyncIO2>(this, riid, IID_IOPCAsyncIO2, object)
            || answer<IOPCItemMgt>(this, riid, IID_IOPCItemMgt, object)
            || answer<IConnectionPointContainer>(this, riid, IID_IConnectionPointContainer, object))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // IOPCSyncIO
    HRESULT Read(OPCDATASOURCE source, DWORD count, OPCHANDLE *serverHandles, OPCITEMSTATE **states,
                 HRESULT **errors) override
    {
        if (!serverHandles || !states || !errors || count == 0)
            return E_INVALIDARG;
        *states = nullptr;
        *errors = nullptr;
        // A nonzero code from takeCallFailure ends the call with that code; S_OK is zero and lets
        // it go on. The outputs were set to null before this, so the client finds no stale
        // pointers after such a failure.
        if (const HRESULT injected = internal::takeCallFailure(m_progId, "Read"))
            return injected;
        *states = taskArray<OPCITEMSTATE>(count);
        return perItem(count, errors, [&](DWORD i) {
            OPCITEMSTATE &out = (*states)[i];
            VariantInit(&out.vDataValue);
            ItemState state;
            // The cast keeps the number, so DataSource has to use the same values as
            // OPCDATASOURCE.
            const HRESULT error = read(m_progId, m_handle, serverHandles[i], DataSource(source), &state);
            if (SUCCEEDED(error)) {
                out.hClient = state.clientHandle;
                out.ftTimeStamp = state.timeStamp;
                out.wQuality = state.quality;
                // A deep copy: the client gets a value it must clear itself, independent of the
                // engine's state. For a failed item the slot stays zeroed with an empty VARIANT,
                // so clearing the whole array is still valid.
                VariantCopy(&out.vDataValue, &state.value);
            }
            return error;
        });
    }
    HRESULT Write(DWORD count, OPCHANDLE *serverHandles, VARIANT *values, HRESULT **errors) override
    {
        if (!serverHandles || !values || !errors || count == 0)
            return E_INVALIDARG;
        *errors = nullptr;
        if (const HRESULT injected = internal::takeCallFailure(m_progId, "Write"))
            return injected;
        return perItem(count, errors,
                       [&](DWORD i) { return write(m_progId, m_handle, serverHandles[i], values[i]); });
    }

    // IOPCAsyncIO2
    HRESULT Write(DWORD count, OPCHANDLE *serverHandles, VARIANT *values, DWORD transactionId,
                  DWORD *cancelId, HRESULT **errors) override
    {
        if (!serverHandles || !values || !errors || !cancelId || count == 0)
            return E_INVALIDARG;
        *errors = nullptr;
        if (const HRESULT injected = internal::takeCallFailure(m_progId, "WriteAsync"))
            return injected;
        // Queues the items one at a time. A failure of the call itself takes precedence over the
        // item's own error, so either kind ends up in that item's slot.
        const HRESULT result = perItem(count, errors, [&](DWORD i) {
            HRESULT itemError = S_OK;
            const HRESULT call = writeAsync(m_progId, m_handle, serverHandles[i], values[i],
                                            transactionId, cancelId, &itemError);
            return FAILED(call) ? call : itemError;
        });
        // A lone item with an unknown handle becomes a failure of the whole call, and the array is
        // freed since a client doesn't look for one after a failed call. With two items of which
        // one has a bad handle, the result stays S_FALSE and the array is returned.
        if (result == S_FALSE && count == 1 && (*errors)[0] == OPC_E_INVALIDHANDLE) {
            CoTaskMemFree(*errors);
            *errors = nullptr;
            return OPC_E_INVALIDHANDLE;   // nothing of the call was taken
        }
        return result;
    }
    HRESULT Refresh2(OPCDATASOURCE source, DWORD transactionId, DWORD *cancelId) override
    {
        if (!cancelId)
            return E_INVALIDARG;
        if (const HRESULT injected = internal::takeCallFailure(m_progId, "Refresh2"))
            return injected;
        return refresh(m_progId, m_handle, DataSource(source), transactionId, cancelId);
    }
    HRESULT Cancel2(DWORD cancelId) override { return cancel(m_progId, m_handle, cancelId); }

    // IOPCItemMgt
    HRESULT AddItems(DWORD count, OPCITEMDEF *definitions, OPCITEMRESULT **results, HRESULT **errors) override
    {
        if (!definitions || !results || !errors || count == 0)
            return E_INVALIDARG;
        *results = nullptr;
        *errors = nullptr;
        if (const HRESULT injected = internal::takeCallFailure(m_progId, "AddItems"))
            return injected;
        *results = taskArray<OPCITEMRESULT>(count);
        return perItem(count, errors, [&](DWORD i) {
            // The engine writes the server handle, canonical type and access rights straight into
            // the result slot; the client handle is passed in so that later reads and callbacks
            // can carry it.
            const OPCITEMDEF &d = definitions[i];
            OPCITEMRESULT &r = (*results)[i];
            return addItem(m_progId, m_handle, comstandin::fromOle(d.szItemID), d.bActive != FALSE, d.hClient,
                           &r.hServer, &r.vtCanonicalDataType, &r.dwAccessRights);
        });
    }
    HRESULT RemoveItems(DWORD count, OPCHANDLE *serverHandles, HRESULT **errors) override
    {
        if (!serverHandles || !errors || count == 0)
            return E_INVALIDARG;
        return perItem(count, errors, [&](DWORD i) { return removeItem(m_progId, m_handle, serverHandles[i]); });
    }

    // IConnectionPointContainer
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint **point) override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        // The data callback is the one outgoing interface offered; other ids get
        // CONNECT_E_NOCONNECTION with a null pointer.
        if (riid != IID_IOPCDataCallback)
            return CONNECT_E_NOCONNECTION;
        *point = static_cast<IConnectionPoint *>(this);
        // The point is the group itself, so a client that holds only the connection point still
        // keeps the group alive.
        AddRef();
        return S_OK;
    }

    // IConnectionPoint
    HRESULT Advise(IUnknown *sink, DWORD *cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        *cookie = 0;
        // One sink per group: a second Advise is refused until the first has been undone.
        if (m_sink)
            return CONNECT_E_ADVISELIMIT;
        IOPCDataCallback *callback = nullptr;
        // Asking for the callback interface up front refuses a sink that can't take data before
        // the engine hears of it. On success this holds a reference, which the adapter then owns.
        if (FAILED(sink->QueryInterface(IID_IOPCDataCallback, reinterpret_cast<void **>(&callback))) || !callback)
            return CONNECT_E_CANNOTCONNECT;
        auto *adapter = new SinkAdapter(callback);
        const HRESULT result = advise(m_progId, m_handle, adapter, cookie);
        if (FAILED(result)) {
            // Deleting the adapter also releases the client's callback, so a refused advise leaves
            // no reference behind.
            delete adapter;
            *cookie = 0;
            return result;
        }
        m_sink = adapter;
        m_cookie = *cookie;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        // The cookie must be the one Advise handed out; a wrong one leaves the running connection
        // untouched.
        if (!m_sink || cookie != m_cookie)
            return CONNECT_E_NOCONNECTION;
        unadvise(m_progId, m_handle, m_cookie);
        // The engine is told first and the members are cleared before the delete. The adapter's
        // destructor releases the client's callback, which can run client code, and by then the
        // group already shows no connection.
        SinkAdapter *adapter = m_sink;
        m_sink = nullptr;
        m_cookie = 0;
        delete adapter;
        return S_OK;
    }

private:
    QString m_progId;
    DWORD m_handle = 0;
    // Owned by the group and null while no sink is advised; m_cookie has a meaning only while this
    // is set.
    SinkAdapter *m_sink = nullptr;
    DWORD m_cookie = 0;
};

// The root object a client gets from the class object. It keeps the program id and the options
// read at creation, and asks the engine for everything else by that id. Groups it makes are
// separate objects with their own lifetime, so they may outlive it.
class Server : public RefCounted,
               public IOPCServer,
               public IOPCBrowseServerAddressSpace,
               public IOPCItemProperties
{
public:
    explicit Server(const QString &progId) : m_progId(progId), m_options(serverOptions(progId)) {}
    FAKE_REFCOUNTED
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        // Browsing and item properties are answered only if the options turn them on; otherwise
        // the client sees E_NOINTERFACE, as from a server that doesn't support them. IUnknown goes
        // through IOPCServer to give the object one identity.
        if (answer<IOPCServer>(this, riid, IID_IUnknown, object)
            || answer<IOPCServer>(this, riid, IID_IOPCServer, object)
            || (m_options.browse
                && answer<IOPCBrowseServerAddressSpace>(this, riid, IID_IOPCBrowseServerAddressSpace, object))
            || (m_options.properties && answer<IOPCItemProperties>(this, riid, IID_IOPCItemProperties, object)))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // IOPCServer
    HRESULT AddGroup(LPCWSTR name, BOOL active, DWORD requestedRate, OPCHANDLE, LONG *,
                     FLOAT *deadBand, DWORD, OPCHANDLE *groupHandle, DWORD *revisedRate,
                     REFIID riid, IUnknown **group) override
    {
        if (!groupHandle || !revisedRate || !group)
            return E_INVALIDARG;
        *group = nullptr;
        if (const HRESULT injected = internal::takeCallFailure(m_progId, "AddGroup"))
            return injected;
        DWORD handle = 0;
        // A null dead band counts as 0. The client's group handle, the time bias and the locale
        // are ignored.
        const HRESULT added = addGroup(m_progId, comstandin::fromOle(name), active != FALSE, requestedRate,
                                       deadBand ? *deadBand : 0.f, &handle, revisedRate);
        if (FAILED(added))
            return added;
        auto *object = new Group(m_progId, handle);
        // The new object starts with one reference and the query adds the client's, so the Release
        // brings 2 back to 1. If the query fails, the same Release takes 1 to 0 and deletes the
        // object.
        const HRESULT queried = object->QueryInterface(riid, reinterpret_cast<void **>(group));
        object->Release();
        if (FAILED(queried)) {
            // The engine's group was made before the interface query, so it has to be taken back,
            // or a group no client holds would remain.
            removeGroup(m_progId, handle);
            return queried;
        }
        *groupHandle = handle;
        return S_OK;
    }
    HRESULT GetStatus(OPCSERVERSTATUS **status) override
    {
        if (!status)
            return E_INVALIDARG;
        *status = nullptr;
        if (const HRESULT injected = internal::takeCallFailure(m_progId, "GetStatus"))
            return injected;
        // The server object works by name and can still be held when its program id is no longer
        // in the engine's list; it then reports E_FAIL.
        if (!progIds().contains(m_progId))
            return E_FAIL;
        // Qualified because the parameter named status hides the function.
        const ServerStatus s = opcfake::status(m_progId);
        OPCSERVERSTATUS *block = taskArray<OPCSERVERSTATUS>(1);
        if (!block)
            return E_OUTOFMEMORY;
        block->ftStartTime = s.startTime;
        block->ftCurrentTime = s.currentTime;
        block->ftLastUpdateTime = s.lastUpdateTime;
        block->dwServerState = OPCSERVERSTATE(s.state);
        block->dwGroupCount = s.groupCount;
        block->wMajorVersion = s.majorVersion;
        block->wMinorVersion = s.minorVersion;
        block->wBuildNumber = s.buildNumber;
        // A separate task allocation: the client frees this string as well as the block.
        block->szVendorInfo = comstandin::taskString(s.vendor);
        *status = block;
        return S_OK;
    }
    // Removes the engine's group only. A Group object the client still holds lives on until its
    // last Release. The force flag is ignored.
    HRESULT RemoveGroup(OPCHANDLE groupHandle, BOOL) override { return removeGroup(m_progId, groupHandle); }

    // IOPCBrowseServerAddressSpace
    HRESULT QueryOrganization(OPCNAMESPACETYPE *type) override
    {
        if (!type)
            return E_INVALIDARG;
        *type = OPC_NS_FLAT;
        return S_OK;
    }
    HRESULT BrowseOPCItemIDs(OPCBROWSETYPE type, LPCWSTR, VARTYPE, DWORD, IEnumString **ids) override
    {
        if (!ids)
            return E_INVALIDARG;
        *ids = nullptr;
        // The address space has no branches, so only the flat browse is accepted. The name filter,
        // data type and access rights are ignored and all item ids are enumerated; an empty space
        // still gives an enumerator and S_OK.
        if (type != OPC_FLAT)
            return E_INVALIDARG;
        if (const HRESULT injected = internal::takeCallFailure(m_progId, "BrowseOPCItemIDs"))
            return injected;
        *ids = new EnumString(browse(m_progId).toVector());
        return S_OK;
    }
    HRESULT GetItemID(LPWSTR dataId, LPWSTR *itemId) override
    {
        if (!dataId || !itemId)
            return E_INVALIDARG;
        *itemId = comstandin::taskString(comstandin::fromOle(dataId));   // a flat space: the name is the id
        return *itemId ? S_OK : E_OUTOFMEMORY;
    }

    // IOPCItemProperties
    HRESULT QueryAvailableProperties(LPWSTR itemId, DWORD *count, DWORD **ids, LPWSTR **descriptions,
                                     VARTYPE **types) override
    {
        if (!itemId || !count || !ids || !descriptions || !types)
            return E_INVALIDARG;
        *count = 0;
        *ids = nullptr;
        *descriptions = nullptr;
        *types = nullptr;
        QVector<Property> list;
        const HRESULT result = queryProperties(m_progId, comstandin::fromOle(itemId), &list);
        if (FAILED(result))
            return result;
        // An item without properties gives S_OK, a count of 0 and three blocks that the client
        // still frees. Each description is an allocation of its own.
        const DWORD n = DWORD(list.size());
        *ids = taskArray<DWORD>(n);
        *descriptions = taskArray<LPWSTR>(n);
        *types = taskArray<VARTYPE>(n);
        for (DWORD i = 0; i < n; ++i) {
            (*ids)[i] = list[int(i)].id;
            (*descriptions)[i] = comstandin::taskString(list[int(i)].description);
            (*types)[i] = list[int(i)].type;
        }
        *count = n;
        return S_OK;
    }
    HRESULT GetItemProperties(LPWSTR itemId, DWORD count, DWORD *propertyIds, VARIANT **values,
                              HRESULT **errors) override
    {
        if (!itemId || !propertyIds || !values || !errors || count == 0)
            return E_INVALIDARG;
        *values = nullptr;
        *errors = nullptr;
        QVector<DWORD> ids;
        for (DWORD i = 0; i < count; ++i)
            ids.append(propertyIds[i]);
        QVector<ItemState> read;
        const HRESULT result = readProperties(m_progId, comstandin::fromOle(itemId), ids, &read);
        if (FAILED(result))
            return result;
        *values = taskArray<VARIANT>(count);
        *errors = taskArray<HRESULT>(count);
        HRESULT any = S_OK;
        // Values and errors line up with the requested ids. If one of two ids fails, its value
        // stays VT_EMPTY, its slot holds the error, and the call returns S_FALSE.
        for (DWORD i = 0; i < count; ++i) {
            VariantInit(&(*values)[i]);
            (*errors)[i] = read.value(int(i)).error;
            if (FAILED((*errors)[i]))
                any = S_FALSE;
            else
                VariantCopy(&(*values)[i], &read[int(i)].value);
        }
        return any;
    }

private:
    QString m_progId;
    // A copy taken at creation, so later option changes don't alter which interfaces this object
    // offers.
    ServerOptions m_options;
};

// The OPC server list of a machine and its component categories manager, in one object:
// both enumerate the servers listed under a category.
class Catalog : public RefCounted, public IOPCServerList, public ICatInformation
{
public:
    FAKE_REFCOUNTED
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (answer<IOPCServerList>(this, riid, IID_IUnknown, object)
            || answer<IOPCServerList>(this, riid, IID_IOPCServerList, object)
            || answer<ICatInformation>(this, riid, IID_ICatInformation, object))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT EnumClassesOfCategories(ULONG implementedCount, const CATID *implemented, ULONG, const CATID *,
                                    IEnumGUID **classes) override
    {
        if (!classes)
            return E_INVALIDARG;
        // The servers are listed when the data access 2.0 category is among those asked for. A
        // null array counts as empty, and without a match the client gets an empty enumerator with
        // S_OK, not an error. Required categories are ignored.
        bool daServers = false;
        for (ULONG i = 0; implemented && i < implementedCount; ++i)
            daServers = daServers || implemented[i] == CATID_OPCDAServer20;
        QVector<GUID> guids;
        if (daServers) {
            for (const QString &progId : progIds()) {
                GUID clsid{};
                // A server is left out if its options hide it or if its class id text can't be
                // parsed.
                if (serverOptions(progId).listed && comstandin::guidFromText(classIdOf(progId), &clsid))
                    guids.append(clsid);
            }
        }
        *classes = new EnumGuid(guids);
        return S_OK;
    }
    HRESULT GetClassDetails(REFCLSID clsid, LPOLESTR *progId, LPOLESTR *userType) override
    {
        if (!progId || !userType)
            return E_INVALIDARG;
        *progId = nullptr;
        *userType = nullptr;
        // Looks the server up by class id whether or not it is listed, so a hidden server can
        // still be resolved by a client that knows its id.
        const QString name = progIdOf(comstandin::guidText(clsid));
        if (name.isEmpty())
            return REGDB_E_CLASSNOTREG;
        *progId = comstandin::taskString(name);
        *userType = comstandin::taskString(serverOptions(name).vendor);
        return S_OK;
    }
};

// Makes either a Server for its program id or, with an empty one, a Catalog, so one class serves
// all registrations.
class Factory : public RefCounted, public IClassFactory
{
public:
    explicit Factory(const QString &progId) : m_progId(progId) {}   // empty: the catalog
    FAKE_REFCOUNTED
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (answer<IClassFactory>(this, riid, IID_IUnknown, object)
            || answer<IClassFactory>(this, riid, IID_IClassFactory, object))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // None of the objects here can be part of an outer object, so aggregation is refused as
        // COM prescribes.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The catalog has no program id under which a failure could be looked up.
        if (!m_progId.isEmpty()) {
            if (const HRESULT injected = internal::takeCallFailure(m_progId, "CreateInstance"))
                return injected;
        }
        // Both types inherit IUnknown more than once, so the cast has to go through a named
        // interface to be unambiguous.
        IUnknown *instance = m_progId.isEmpty() ? static_cast<IUnknown *>(static_cast<IOPCServerList *>(new Catalog))
                                                : static_cast<IUnknown *>(static_cast<IOPCServer *>(new Server(m_progId)));
        // The query adds the client's reference and the Release drops the one from creation; if
        // the interface isn't supported, that Release destroys the instance.
        const HRESULT result = instance->QueryInterface(riid, object);
        instance->Release();
        return result;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    QString m_progId;
};

// What has to be undone by revokeAll. The mutex guards both the cookies and the catalog flag.
struct Registrations
{
    QMutex mutex;
    QVector<DWORD> cookies;
    bool catalog = false;
};

// The static is built on first use, which C++ makes thread-safe, so registration may run during
// the start-up of other static objects.
Registrations &registrations()
{
    static Registrations r;
    return r;
}

// Registers a class object for in-process, local and remote activation. REGCLS_MULTIPLEUSE lets
// one factory serve any number of activations until its cookie is revoked.
DWORD registerClass(REFCLSID clsid, const QString &progId)
{
    auto *factory = new Factory(progId);
    DWORD cookie = 0;
    CoRegisterClassObject(clsid, static_cast<IClassFactory *>(factory),
                          CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                          REGCLS_MULTIPLEUSE, &cookie);
    // The runtime holds its own reference while the class is registered, so dropping this one
    // leaves the factory's life tied to the registration.
    factory->Release();
    return cookie;
}

} // namespace

// Registered factories count too, so the number can reach 0 only after revokeAll and once clients
// have released what they hold. Sink adapters aren't reference-counted and don't appear in it.
int liveComObjects()
{
    return liveObjects.load();
}

namespace internal {

// Makes a server creatable by class id and writes the registry values that map program id to class
// id and back. Class id text that can't be parsed registers nothing and writes nothing.
void registerServer(const QString &progId, const QString &classId)
{
    GUID clsid{};
    if (!comstandin::guidFromText(classId, &clsid))
        return;
    const DWORD cookie = registerClass(clsid, progId);
    {
        QMutexLocker lock(&registrations().mutex);
        registrations().cookies.append(cookie);
    }
    comstandin::setRegistryValue(QStringLiteral("SOFTWARE\\Classes\\%1\\CLSID").arg(progId), classId);
    comstandin::setRegistryValue(QStringLiteral("SOFTWARE\\Classes\\CLSID\\%1\\ProgID").arg(classId), progId);
}

void registerCatalog()
{
    {
        QMutexLocker lock(&registrations().mutex);
        // The check and the set happen under one lock, so of two callers only one registers. The
        // lock is let go before the runtime is called.
        if (registrations().catalog)
            return;
        registrations().catalog = true;
    }
    // Two class ids lead to the same kind of object; each gets its own factory and its own cookie.
    const DWORD list = registerClass(CLSID_OpcServerList, QString());
    const DWORD categories = registerClass(CLSID_StdComponentCategoriesMgr, QString());
    QMutexLocker lock(&registrations().mutex);
    registrations().cookies << list << categories;
}

// Swapping the list out under the lock empties it in one step, so no cookie is revoked twice. The
// revoking runs without the lock because it releases factories and calls into the runtime.
// Clearing the flag lets registerCatalog register again.
void revokeAll()
{
    QVector<DWORD> cookies;
    {
        QMutexLocker lock(&registrations().mutex);
        cookies.swap(registrations().cookies);
        registrations().catalog = false;
    }
    for (DWORD cookie : qAsConst(cookies))
        CoRevokeClassObject(cookie);
}

} // namespace internal

} // namespace opcfake
