/*
 * Wraps the COM calls of an OPC DA client in objects: a host lists servers and connects one, the
 * server creates a group, and the group adds items that read and write. Asynchronous calls give
 * the server a transaction id; the sink's callbacks look up that id and the client handles, fill a
 * map of item values and call the handler. The transaction table and the groups' handle tables are
 * read and changed under the COM wrapper lock. Children point to their parent without owning it,
 * so items must be deleted before their group, and groups before their server.
 */
#include "opcwrappers.h"

#include <QtCore/QMutexLocker>

#include <string>

namespace opcdaclient {

const QString CATID_OPCDAServer20 = QStringLiteral("{63D5F432-CFE4-11D1-B2C8-0060083BA1FB}");

// Recursive because holders take it again: the COPCItem constructor holds it while registerItem
// locks, and WriteValueAsync holds it while it creates a transaction.
QRecursiveMutex &ComWrapperLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// VariantInit sets VT_EMPTY, so VariantClear and VariantCopy, which both free the old content of
// their target, never act on an uninitialised variant.
OPCItemData::OPCItemData() { VariantInit(&value); }
OPCItemData::~OPCItemData() { VariantClear(&value); }

// Deletes the values, not the item keys. Null values, as a new transaction holds them, do no harm
// here.
OPCItemDataMap::~OPCItemDataMap() { qDeleteAll(*this); }

void OPCItemDataMap::setValue(COPCItem *item, OPCItemData *data)
{
    auto it = find(item);
    if (it == end()) {
        insert(item, data);
    } else {
        // The old value may be null. The new one must not be the pointer already stored, which is
        // deleted here.
        delete it.value();
        it.value() = data;
    }
}

OPCPropertyValue::OPCPropertyValue() { VariantInit(&value); }
OPCPropertyValue::~OPCPropertyValue() { VariantClear(&value); }

// --- Transactions: ids in a table, so a callback never follows a server-supplied number ---

namespace {
// Callers must hold ComWrapperLock while they use the returned reference. The table does not own
// its transactions; each one enters and removes itself.
QHash<DWORD, COPCTransaction *> &transactionTable()
{
    static QHash<DWORD, COPCTransaction *> table;
    return table;
}
// Changed only under ComWrapperLock. Id 0 is never issued, because OnDataChange takes it as the
// mark of a plain subscription update.
DWORD nextTransactionId = 1;

// The value stays VT_EMPTY and the quality and time stamp stay 0. The caller takes ownership.
OPCItemData *errorOnly(HRESULT error)
{
    auto *data = new OPCItemData;
    data->error = error;
    return data;
}

// One item of a callback: a failure carries only its error; else the state and a copy of
// the value (a failed copy puts its own error in place).
OPCItemData *fromCallback(const VARIANT &value, WORD quality, const FILETIME &timeStamp, HRESULT error)
{
    // FAILED is true for negative codes only, so a success code other than S_OK keeps its value
    // and is stored as it came.
    if (FAILED(error))
        return errorOnly(error);
    auto *data = new OPCItemData;
    data->timeStamp = timeStamp;
    data->quality = quality;
    data->error = error;
    // Strings and arrays are duplicated, since the server's variants are its own and need not
    // outlive the callback.
    const HRESULT copied = VariantCopy(&data->value, &value);
    if (FAILED(copied))
        data->error = copied;
    return data;
}

// A wide, zero-terminated copy of a text for the length of a call.
std::u16string wide(const QString &text)
{
    return text.toStdU16String();
}

QString fromWide(LPCWSTR text)
{
    // Building a std::u16string from a null pointer is undefined. The text itself is not freed;
    // that stays with the caller.
    if (!text)
        return QString();
    return QString::fromStdU16String(std::u16string(text));
}

// Drops one reference and clears the pointer, so a second call does nothing. StopAsyncUpdates and
// the group's destructor can therefore both release the connection point.
template <class Interface>
void release(Interface *&pointer)
{
    if (pointer) {
        pointer->Release();
        pointer = nullptr;
    }
}

// A non-null result carries a reference that the caller must release. The cast is unchecked, so
// Interface and riid must name the same interface.
template <class Interface>
Interface *query(IUnknown *object, REFIID riid)
{
    void *result = nullptr;
    if (!object || FAILED(object->QueryInterface(riid, &result)))
        return nullptr;
    return static_cast<Interface *>(result);
}
} // namespace

COPCTransaction::COPCTransaction(const QList<COPCItem *> &list, ITransactionComplete *h, void *c)
    : handler(h), context(c)
{
    // Items start with a null value. One that is still null at completion got no result from the
    // server.
    for (COPCItem *item : list)
        items.insert(item, nullptr);
    QMutexLocker lock(&ComWrapperLock());
    // The counter wraps: after 4294967295 it yields 0, which is rejected, then 1, which is skipped
    // if a transaction with id 1 still exists.
    do {
        m_id = nextTransactionId++;
    } while (m_id == 0 || transactionTable().contains(m_id));
    transactionTable().insert(m_id, this);
}

COPCTransaction::~COPCTransaction()
{
    // Once the id is out of the table, a late callback finds nothing. The results go afterwards
    // with the items map.
    QMutexLocker lock(&ComWrapperLock());
    transactionTable().remove(m_id);
}

COPCTransaction *COPCTransaction::find(DWORD id)
{
    QMutexLocker lock(&ComWrapperLock());
    // An unknown id gives null. The pointer is good only until the transaction's owner deletes it.
    return id ? transactionTable().value(id) : nullptr;
}

void COPCTransaction::SetItemError(COPCItem *item, HRESULT error)
{
    // Also used for success codes: OnWriteComplete stores S_OK this way. An earlier result of the
    // item is deleted.
    items.setValue(item, errorOnly(error));
}

void COPCTransaction::complete()
{
    // Set before the handler runs, so the handler already sees a completed transaction. No member
    // is touched after the handler returns.
    completed = true;
    if (handler)
        handler->TransactionComplete(this);
}

// --- Hosts ---

COPCHost *CreateHost(const QString &hostName)
{
    // "LOCALHOST" or this machine's own name matches none of these and takes the remote path, with
    // DCOM activation and a remote registry lookup.
    if (hostName.isEmpty() || hostName == QLatin1String("localhost")
        || hostName == QLatin1String("127.0.0.1"))
        return new CLocalHost;
    return new CRemoteHost(hostName);
}

namespace {

bool categoryId(const QString &category, CATID *id)
{
    const std::u16string text = wide(category);
    return SUCCEEDED(CLSIDFromString(text.c_str(), id));
}

QString classIdText(REFCLSID classId)
{
    // A class id in text form has 38 characters with its braces, 39 with the terminator, so it
    // fits.
    OLECHAR text[40] = {};
    return StringFromGUID2(classId, text, 40) ? fromWide(text) : QString();
}

// The class ids of an enumeration, one at a time; null when the enumeration failed.
template <class Lister>
IEnumGUID *enumerate(Lister *lister, const CATID &category)
{
    // A template serves here because ICatInformation and IOPCServerList both offer this method but
    // share no interface that declares it. The caller releases the enumeration.
    IEnumGUID *classes = nullptr;
    if (FAILED(lister->EnumClassesOfCategories(1, &category, 0, nullptr, &classes)))
        return nullptr;
    return classes;
}

// Takes the server and wraps it; a server that cannot be browsed or has no item properties
// is of no use to the client. The caller's reference is released in every case.
COPCServer *wrapServer(IUnknown *object, const QString &name)
{
    auto *opcServer = query<IOPCServer>(object, IID_IOPCServer);
    // The reference count goes from 1 to 2 in the query and back to 1 here; what remains belongs
    // to opcServer. If the query failed, this gives up the caller's reference to the object.
    if (object)
        object->Release();
    if (!opcServer)
        return nullptr;
    auto *server = new COPCServer(opcServer, name);
    // The wrapper took its own reference in its constructor, so the one from the query is no
    // longer needed.
    opcServer->Release();
    // Deleting the wrapper releases all it acquired, so a refused server keeps no reference from
    // this client.
    if (!server->hasBrowse() || !server->hasItemProperties()) {
        delete server;
        return nullptr;
    }
    return server;
}

bool parseClassId(const QString &text, CLSID *classId)
{
    const std::u16string id = wide(text);
    return SUCCEEDED(CLSIDFromString(id.c_str(), classId));
}

} // namespace

bool CLocalHost::ListServers(const QString &category, QStringList &progIds, QStringList &classIds)
{
    CATID catid{};
    if (!categoryId(category, &catid))
        return false;
    ICatInformation *categories = nullptr;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICatInformation, reinterpret_cast<void **>(&categories))))
        return false;
    IEnumGUID *classes = enumerate(categories, catid);
    categories->Release();
    if (!classes)
        return false;
    // Results are appended, not assigned: the caller's earlier entries stay, and so do those found
    // before a failure.
    bool ok = true;
    CLSID classId{};
    ULONG fetched = 0;
    while (ok && classes->Next(1, &classId, &fetched) == S_OK && fetched == 1) {
        LPOLESTR progId = nullptr;
        // A single class without a ProgID ends the listing with false.
        if (FAILED(ProgIDFromCLSID(classId, &progId))) {
            ok = false;
            break;
        }
        // Both lists grow together, so an index names the same server in each.
        progIds.append(fromWide(progId));
        classIds.append(classIdText(classId));
        CoTaskMemFree(progId);
    }
    classes->Release();
    return ok;
}

COPCServer *CLocalHost::ConnectServer(const QString &classIdString, const QString &name)
{
    CLSID classId{};
    if (!parseClassId(classIdString, &classId))
        return nullptr;
    IClassFactory *factory = nullptr;
    // CLSCTX_LOCAL_SERVER accepts only servers that run in a process of their own on this machine,
    // not in-process DLLs.
    if (FAILED(CoGetClassObject(classId, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void **>(&factory))) || !factory)
        return nullptr;
    IUnknown *object = nullptr;
    const HRESULT created = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&object));
    factory->Release();
    if (FAILED(created))
        return nullptr;
    return wrapServer(object, name);
}

COPCServer *CLocalHost::ConnectServerByProgId(const QString &progId)
{
    const std::u16string id = wide(progId);
    CLSID classId{};
    if (FAILED(CLSIDFromProgID(id.c_str(), &classId)))
        return nullptr;
    // Goes through the text form of the id to reuse ConnectServer; the ProgID becomes the server's
    // name.
    return ConnectServer(classIdText(classId), progId);
}

bool CRemoteHost::CreateRemoteInstance(REFCLSID classId, REFIID interfaceId, void **object)
{
    *object = nullptr;
    // Not const, because COSERVERINFO takes a writable pointer. The string must live until the
    // activation call returns.
    std::u16string host = wide(m_host);
    COAUTHINFO auth = {RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE};
    COSERVERINFO server = {0, &host[0], &auth, 0};
    MULTI_QI query = {&interfaceId, nullptr, S_OK};
    // The call has a result of its own and another for each interface asked for, so both are
    // checked, and the pointer too, before anything is handed out. The caller owns the reference.
    if (FAILED(CoCreateInstanceEx(classId, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query))
        || FAILED(query.hr) || !query.pItf)
        return false;
    *object = query.pItf;
    return true;
}

bool CRemoteHost::RemoteClassIdFromProgId(const QString &progId, CLSID *classId)
{
    const std::u16string host = wide(m_host);
    const std::u16string key = wide(QStringLiteral("SOFTWARE\\Classes\\") + progId + QStringLiteral("\\CLSID"));
    HKEY remote = nullptr;
    // CLSIDFromProgID would answer from this machine's registration. Reading the host's registry
    // needs its Remote Registry service and read access for the calling account.
    if (RegConnectRegistryW(host.c_str(), HKEY_LOCAL_MACHINE, &remote) != ERROR_SUCCESS)
        return false;
    HKEY opened = nullptr;
    bool ok = RegOpenKeyExW(remote, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS;
    if (ok) {
        OLECHAR buffer[100] = {};
        // The buffer has 200 bytes and 198 are offered, so the last character stays 0 even if the
        // stored text lacks a terminator. A class id needs 78; a value over 198 bytes makes the
        // query fail.
        DWORD bytes = sizeof(buffer) - sizeof(OLECHAR);   // always zero-terminated
        DWORD type = 0;
        // A null value name reads the key's default value. The type is tested before the buffer is
        // parsed, so other data is never taken for a text.
        ok = RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &bytes)
                 == ERROR_SUCCESS
             && type == REG_SZ && SUCCEEDED(CLSIDFromString(buffer, classId));
        RegCloseKey(opened);
    }
    RegCloseKey(remote);
    return ok;
}

bool CRemoteHost::ListServers(const QString &category, QStringList &progIds, QStringList &classIds)
{
    CATID catid{};
    if (!categoryId(category, &catid))
        return false;
    IOPCServerList *list = nullptr;
    // The list object runs on the host itself and answers from the registrations there.
    if (!CreateRemoteInstance(CLSID_OpcServerList, IID_IOPCServerList, reinterpret_cast<void **>(&list)))
        return false;
    // Unlike the local listing, the list object must stay referenced after this, because the loop
    // asks it for the details of each class.
    IEnumGUID *classes = enumerate(list, catid);
    if (!classes) {
        list->Release();
        return false;
    }
    bool ok = true;
    CLSID classId{};
    ULONG fetched = 0;
    while (classes->Next(1, &classId, &fetched) == S_OK && fetched == 1) {
        LPOLESTR progId = nullptr;
        LPOLESTR userType = nullptr;
        // Either text may have been set despite the failure, so both are freed; CoTaskMemFree
        // accepts null. The user type is fetched only because the call returns it.
        if (FAILED(list->GetClassDetails(classId, &progId, &userType))) {
            CoTaskMemFree(progId);
            CoTaskMemFree(userType);
            ok = false;
            break;
        }
        progIds.append(fromWide(progId));
        classIds.append(classIdText(classId));
        CoTaskMemFree(progId);
        CoTaskMemFree(userType);
    }
    classes->Release();
    list->Release();
    return ok;
}

COPCServer *CRemoteHost::ConnectServer(const QString &classIdString, const QString &name)
{
    CLSID classId{};
    void *object = nullptr;
    // The id is parsed first, so a malformed one never reaches the network. Asking for
    // IID_IUnknown is what makes the cast below valid.
    if (!parseClassId(classIdString, &classId) || !CreateRemoteInstance(classId, IID_IUnknown, &object))
        return nullptr;
    return wrapServer(static_cast<IUnknown *>(object), name);
}

COPCServer *CRemoteHost::ConnectServerByProgId(const QString &progId)
{
    CLSID classId{};
    if (!RemoteClassIdFromProgId(progId, &classId))
        return nullptr;
    return ConnectServer(classIdText(classId), progId);
}

// --- Server ---

COPCServer::COPCServer(IOPCServer *server, const QString &name)
    : m_server(server), m_name(name)
{
    // A wrapper without a server stays usable: browsing and status return false, and a group
    // created from it is not valid.
    if (!m_server)
        return;
    // This reference is the wrapper's own, given back in the destructor; the caller keeps the one
    // it had.
    m_server->AddRef();
    // Item properties are asked for only after browsing was found, so a server that offers only
    // the properties reports neither.
    m_browse = query<IOPCBrowseServerAddressSpace>(m_server, IID_IOPCBrowseServerAddressSpace);
    if (m_browse)
        m_properties = query<IOPCItemProperties>(m_server, IID_IOPCItemProperties);
}

COPCServer::~COPCServer()
{
    // Groups must be gone by now, because their destructor calls RemoveGroup through this wrapper.
    release(m_properties);
    release(m_browse);
    release(m_server);
}

bool COPCServer::BrowseItemIds(QStringList &itemIds)
{
    if (!m_browse)
        return false;
    OPCNAMESPACETYPE organisation = OPC_NS_FLAT;
    m_browse->QueryOrganization(&organisation);   // result ignored
    IEnumString *names = nullptr;
    const std::u16string filter;
    // OPC_FLAT asks for the items as one list even when the address space is a tree. VT_EMPTY and
    // access rights 0 restrict neither type nor access.
    if (FAILED(m_browse->BrowseOPCItemIDs(OPC_FLAT, filter.c_str(), VT_EMPTY, 0, &names)) || !names)
        return false;
    bool ok = true;
    LPOLESTR name = nullptr;
    ULONG fetched = 0;
    while (names->Next(1, &name, &fetched) == S_OK && fetched == 1) {
        LPWSTR itemId = nullptr;
        // A browse name need not be a full item id. GetItemID turns it into the id that AddItem
        // needs.
        const HRESULT found = m_browse->GetItemID(name, &itemId);
        if (SUCCEEDED(found))
            itemIds.append(fromWide(itemId));
        CoTaskMemFree(itemId);
        CoTaskMemFree(name);
        name = nullptr;
        // The first name that cannot be resolved ends the browse with false; ids found before it
        // stay in the list. An enumeration without names returns true and adds nothing.
        if (FAILED(found)) {
            ok = false;
            break;
        }
    }
    names->Release();
    return ok;
}

bool COPCServer::QueryStatus(OPCServerStatus &status)
{
    if (!m_server)
        return false;
    OPCSERVERSTATUS *block = nullptr;
    const HRESULT result = m_server->GetStatus(&block);
    // A block that comes with a failure is freed too. The vendor text goes first, as its pointer
    // lives in the block.
    if (FAILED(result) || !block) {
        if (block) {
            CoTaskMemFree(block->szVendorInfo);
            CoTaskMemFree(block);
        }
        return false;
    }
    status.startTime = block->ftStartTime;
    status.currentTime = block->ftCurrentTime;
    status.lastUpdateTime = block->ftLastUpdateTime;
    status.serverState = block->dwServerState;
    status.groupCount = block->dwGroupCount;
    status.bandWidth = block->dwBandWidth;
    status.majorVersion = block->wMajorVersion;
    status.minorVersion = block->wMinorVersion;
    status.buildNumber = block->wBuildNumber;
    // Without a vendor text, status.vendor keeps what the caller had in it.
    if (block->szVendorInfo) {
        status.vendor = fromWide(block->szVendorInfo);
        CoTaskMemFree(block->szVendorInfo);
    }
    CoTaskMemFree(block);
    return true;
}

COPCGroup *COPCServer::CreateGroup(const QString &name, bool active, DWORD requestedRate,
                                   DWORD *revisedRate, float deadBand)
{
    // Never null, even when the server refuses the group: the caller checks isValid() and owns the
    // result, as no list of groups is kept here.
    return new COPCGroup(name, active, requestedRate, revisedRate, deadBand, this);
}

// --- Group ---

COPCGroup::COPCGroup(const QString &name, bool active, DWORD requestedRate, DWORD *revisedRate,
                     float deadBand, COPCServer *server)
    : m_server(server), m_name(name)
{
    IOPCServer *opc = server ? server->opcServer() : nullptr;
    if (!opc)
        return;
    const std::u16string groupName = wide(name);
    DWORD revised = 0;
    OPCHANDLE handle = 0;
    IUnknown *group = nullptr;
    // The group's client handle is 0, since the sink knows its group by pointer. The server may
    // grant another rate than requested; it goes to revisedRate, or to a local when the caller
    // passed null.
    if (FAILED(opc->AddGroup(groupName.c_str(), active ? TRUE : FALSE, requestedRate, 0, nullptr, &deadBand,
                             0, &handle, revisedRate ? revisedRate : &revised, IID_IOPCGroupStateMgt, &group))
        || !group)
        return;
    // AddGroup was asked for IID_IOPCGroupStateMgt, so the pointer already is that interface
    // despite its IUnknown type. Casting through void keeps the address unchanged.
    m_stateMgt = static_cast<IOPCGroupStateMgt *>(static_cast<void *>(group));
    m_handle = handle;
    // Each interface is asked for only if the one before it was found. A group without synchronous
    // or asynchronous access thus has no item management, and its items are never added at the
    // server, though isValid() is true.
    m_syncIO = query<IOPCSyncIO>(m_stateMgt, IID_IOPCSyncIO);
    if (m_syncIO)
        m_asyncIO = query<IOPCAsyncIO2>(m_stateMgt, IID_IOPCAsyncIO2);
    if (m_asyncIO)
        m_itemMgt = query<IOPCItemMgt>(m_stateMgt, IID_IOPCItemMgt);
}

COPCGroup::~COPCGroup()
{
    // The server may hold its reference to the sink for longer, so the sink must be detached
    // before the group goes. Items are not deleted here.
    if (m_sink)
        StopAsyncUpdates();
    // FALSE asks for an unforced removal; the references the group still holds are released right
    // after.
    if (m_server && m_server->opcServer() && m_stateMgt)
        m_server->opcServer()->RemoveGroup(m_handle, FALSE);
    release(m_connectionPoint);
    release(m_itemMgt);
    release(m_asyncIO);
    release(m_syncIO);
    release(m_stateMgt);
}

DWORD COPCGroup::registerItem(COPCItem *item)
{
    QMutexLocker lock(&ComWrapperLock());
    // Handles start at 1, so 0 in an item means it was never registered. They are not reused on
    // removal, so a late callback for a deleted item does not reach a newer one.
    const DWORD handle = m_nextClientHandle++;
    m_byClientHandle.insert(handle, item);
    return handle;
}

void COPCGroup::unregisterItem(DWORD clientHandle)
{
    QMutexLocker lock(&ComWrapperLock());
    m_byClientHandle.remove(clientHandle);
    // Runs while the item's destructor is still in its body, so clientHandle() can be asked. After
    // a removal the next entry slides into place i; stepping back makes the loop visit it.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i)->clientHandle() == clientHandle)
            m_items.removeAt(i--);
}

COPCItem *COPCGroup::itemOfClientHandle(DWORD clientHandle) const
{
    QMutexLocker lock(&ComWrapperLock());
    return m_byClientHandle.value(clientHandle);
}

COPCItem *COPCGroup::AddItem(const QString &itemId, bool active)
{
    // The constructor adds the item at the server. The item is returned even if that failed, then
    // with server handle 0. The group lists it but leaves deletion to the caller.
    auto *item = new COPCItem(itemId, active, this);
    m_items.append(item);
    return item;
}

bool COPCGroup::StartAsyncUpdates(IAsyncDataCallback *handler)
{
    // A second start is refused until StopAsyncUpdates has run; the running subscription keeps its
    // handler.
    if (m_sink || !m_stateMgt)
        return false;
    auto *container = query<IConnectionPointContainer>(m_stateMgt, IID_IConnectionPointContainer);
    if (!container)
        return false;
    IConnectionPoint *point = nullptr;
    const HRESULT found = container->FindConnectionPoint(IID_IOPCDataCallback, &point);
    container->Release();
    if (FAILED(found) || !point)
        return false;
    auto *sink = new CAsyncDataCallback(this);
    // The count starts at 0, so this is the group's own reference. Advise normally adds the
    // server's, making 2; Unadvise brings it back to 1, and the group's Release deletes the sink.
    sink->AddRef();
    DWORD cookie = 0;
    if (FAILED(point->Advise(static_cast<IOPCDataCallback *>(sink), &cookie)) || cookie == 0) {
        point->Release();
        sink->Release();
        return false;
    }
    // Stored only once the subscription stands. An update that arrives during Advise finds no
    // handler and is dropped in OnDataChange.
    m_connectionPoint = point;
    m_sink = sink;
    m_cookie = cookie;
    m_handler = handler;
    return true;
}

bool COPCGroup::StopAsyncUpdates()
{
    if (!m_sink || !m_connectionPoint)
        return false;
    // The server is told to stop first. Detaching then makes a sink that is still referenced
    // elsewhere answer its callbacks without touching the group.
    m_connectionPoint->Unadvise(m_cookie);
    release(m_connectionPoint);
    m_sink->detach();
    m_sink->Release();
    m_sink = nullptr;
    m_cookie = 0;
    m_handler = nullptr;
    return true;
}

COPCTransaction *COPCGroup::RefreshAsync(OPCDATASOURCE source, ITransactionComplete *handler)
{
    if (!m_asyncIO)
        return nullptr;
    // Covers every item now in the group and belongs to the caller. The answer comes through the
    // sink's OnDataChange with this id, so StartAsyncUpdates must have succeeded before.
    auto *transaction = new COPCTransaction(m_items, handler, nullptr);
    DWORD cancelId = 0;
    if (FAILED(m_asyncIO->Refresh2(source, transaction->id(), &cancelId))) {
        // Also takes the id back out of the table; the handler is not called.
        delete transaction;
        return nullptr;
    }
    transaction->cancelId = cancelId;
    return transaction;
}

bool COPCGroup::CancelTransaction(COPCTransaction *transaction)
{
    if (!transaction || !m_asyncIO)
        return false;
    // Only asks the server. The transaction is neither completed nor deleted here, and its handler
    // hears nothing of the cancellation.
    return SUCCEEDED(m_asyncIO->Cancel2(transaction->cancelId));
}

// --- Item ---

COPCItem::COPCItem(const QString &itemId, bool active, COPCGroup *group)
    : m_itemId(itemId), m_group(group)
{
    QMutexLocker lock(&ComWrapperLock());
    IOPCItemMgt *itemMgt = group->itemMgt();
    if (!itemMgt)
        return;
    // Registered before the server learns of the item, because the handle is part of the
    // definition and callbacks name the item by it.
    m_clientHandle = group->registerItem(this);
    std::u16string id = wide(itemId);
    // VT_EMPTY requests the server's canonical type, which comes back in the result.
    OPCITEMDEF definition = {nullptr, &id[0], active ? TRUE : FALSE, m_clientHandle, 0, nullptr, VT_EMPTY, 0};
    OPCITEMRESULT *results = nullptr;
    HRESULT *errors = nullptr;
    // AddItems can succeed as a whole while it rejects the item, so errors[0] decides. A rejected
    // item keeps server handle 0 and access rights 0, and ReadValue then returns false.
    if (SUCCEEDED(itemMgt->AddItems(1, &definition, &results, &errors)) && results && errors) {
        CoTaskMemFree(results[0].pBlob);
        if (SUCCEEDED(errors[0])) {
            m_serverHandle = results[0].hServer;
            m_type = results[0].vtCanonicalDataType;
            m_access = results[0].dwAccessRights;
        }
    }
    CoTaskMemFree(results);
    CoTaskMemFree(errors);
}

COPCItem::~COPCItem()
{
    QMutexLocker lock(&ComWrapperLock());
    if (IOPCItemMgt *itemMgt = m_group->itemMgt()) {
        // A server handle of 0 means the server never accepted the item, so there is nothing to
        // remove.
        if (m_serverHandle) {
            HRESULT *errors = nullptr;
            OPCHANDLE handle = m_serverHandle;
            itemMgt->RemoveItems(1, &handle, &errors);
            CoTaskMemFree(errors);
        }
    }
    // From here on, callbacks that name this item are ignored.
    if (m_clientHandle)
        m_group->unregisterItem(m_clientHandle);
}

bool COPCItem::QueryProperties(QVector<OPCPropertyDescription> &properties)
{
    QMutexLocker lock(&ComWrapperLock());
    IOPCItemProperties *props = m_group->server()->itemProperties();
    if (!props)
        return false;
    std::u16string id = wide(m_itemId);
    DWORD count = 0;
    DWORD *ids = nullptr;
    LPWSTR *descriptions = nullptr;
    VARTYPE *types = nullptr;
    if (FAILED(props->QueryAvailableProperties(&id[0], &count, &ids, &descriptions, &types)))
        return false;
    // Descriptions are appended to what the caller passed. Each text is copied and freed on its
    // own before the array that holds the pointers.
    for (DWORD i = 0; i < count; ++i) {
        properties.append(OPCPropertyDescription{ids ? ids[i] : 0,
                                                 descriptions ? fromWide(descriptions[i]) : QString(),
                                                 types ? types[i] : VARTYPE(VT_EMPTY)});
        if (descriptions)
            CoTaskMemFree(descriptions[i]);
    }
    CoTaskMemFree(ids);
    CoTaskMemFree(descriptions);
    CoTaskMemFree(types);
    return true;
}

bool COPCItem::ReadProperties(const QVector<OPCPropertyDescription> &properties,
                              QVector<OPCPropertyValue *> &values)
{
    QMutexLocker lock(&ComWrapperLock());
    IOPCItemProperties *props = m_group->server()->itemProperties();
    if (!props)
        return false;
    QVector<DWORD> ids;
    for (const OPCPropertyDescription &d : properties)
        ids.append(d.id);
    // Values of an earlier call are deleted, so the vector may be passed again but must hold only
    // owned or null pointers.
    qDeleteAll(values);
    // Sized before the server is asked: after a failed call the vector still has one null per
    // property.
    values.fill(nullptr, properties.size());
    if (ids.isEmpty())
        return true;
    std::u16string id = wide(m_itemId);
    VARIANT *read = nullptr;
    HRESULT *errors = nullptr;
    if (FAILED(props->GetItemProperties(&id[0], DWORD(ids.size()), ids.data(), &read, &errors)))
        return false;
    for (int i = 0; i < ids.size(); ++i) {
        if (read && errors && SUCCEEDED(errors[i])) {
            auto *value = new OPCPropertyValue;
            // Points into the caller's vector, which must outlive the values and must not be
            // changed or resized meanwhile.
            value->description = &properties[i];
            // If the copy fails, the entry is still present but holds VT_EMPTY; null is left for
            // errors reported by the server.
            if (FAILED(VariantCopy(&value->value, &read[i])))
                VariantClear(&value->value);
            values[i] = value;
        }
        // Runs for failed entries too, so that a string or array inside the variant is freed
        // before the block itself.
        if (read)
            VariantClear(&read[i]);
    }
    CoTaskMemFree(errors);
    CoTaskMemFree(read);
    return true;
}

bool COPCItem::ReadValue(OPCItemData &data, OPCDATASOURCE source)
{
    QMutexLocker lock(&ComWrapperLock());
    IOPCSyncIO *io = m_group->syncIO();
    // Access rights are the bits the server gave when the item was added. WriteValue makes no such
    // test and leaves the refusal to the server.
    if (!io || !(m_access & OPC_READABLE))
        return false;
    OPCHANDLE handle = m_serverHandle;
    OPCITEMSTATE *state = nullptr;
    HRESULT *errors = nullptr;
    if (FAILED(io->Read(source, 1, &handle, &state, &errors)))
        return false;
    const bool ok = state && errors && SUCCEEDED(errors[0]);
    if (ok) {
        data.timeStamp = state->ftTimeStamp;
        data.quality = state->wQuality;
        // Replaces and frees the old content of data.value. A failed copy shows only in
        // data.error, since the method still returns true. When it returns false, data is
        // unchanged.
        data.error = VariantCopy(&data.value, &state->vDataValue);
    }
    if (state)
        VariantClear(&state->vDataValue);
    CoTaskMemFree(state);
    CoTaskMemFree(errors);
    return ok;
}

bool COPCItem::WriteValue(const VARIANT *value)
{
    QMutexLocker lock(&ComWrapperLock());
    IOPCSyncIO *io = m_group->syncIO();
    if (!io || !value)
        return false;
    OPCHANDLE handle = m_serverHandle;
    // A bitwise copy shares strings and arrays with the caller's value, so it must not be cleared
    // here.
    VARIANT copy = *value;   // the interface takes a non-const array; the server only reads it
    HRESULT *errors = nullptr;
    const HRESULT result = io->Write(1, &handle, &copy, &errors);
    const bool ok = SUCCEEDED(result) && errors && SUCCEEDED(errors[0]);
    CoTaskMemFree(errors);
    return ok;
}

COPCTransaction *COPCItem::WriteValueAsync(const VARIANT *value, ITransactionComplete *handler,
                                           void *context)
{
    // Held until the method returns: a completion on another thread waits in COPCTransaction::find
    // until cancelId is stored.
    QMutexLocker lock(&ComWrapperLock());
    IOPCAsyncIO2 *io = m_group->asyncIO();
    if (!io || !value)
        return nullptr;
    auto *transaction = new COPCTransaction({this}, handler, context);
    OPCHANDLE handle = m_serverHandle;
    VARIANT copy = *value;
    DWORD cancelId = 0;
    HRESULT *errors = nullptr;
    // If the call itself fails, the handler is never called and null is the only sign.
    if (FAILED(io->Write(1, &handle, &copy, transaction->id(), &cancelId, &errors))) {
        CoTaskMemFree(errors);
        delete transaction;
        return nullptr;
    }
    transaction->cancelId = cancelId;
    // A missing error array counts as a failure of the item.
    const HRESULT itemError = errors ? errors[0] : E_FAIL;
    CoTaskMemFree(errors);
    if (FAILED(itemError)) {
        // No completion follows from the server: the transaction is over before we return.
        transaction->SetItemError(this, itemError);
        // The handler runs inside this call, with the wrapper lock held and before the caller has
        // the returned pointer.
        transaction->complete();
    }
    return transaction;
}

// --- Sink ---

HRESULT CAsyncDataCallback::QueryInterface(REFIID riid, void **object)
{
    if (!object)
        return E_INVALIDARG;
    if (riid == IID_IUnknown || riid == IID_IOPCDataCallback) {
        *object = static_cast<IOPCDataCallback *>(this);
        // COM expects each interface pointer handed out to carry its own reference.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CAsyncDataCallback::Release()
{
    // Kept in a local, because m_refs is gone once the object has deleted itself.
    const ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

namespace {
// Fills a map from the arrays of a callback; handles this group never issued drop out.
void fillItemDataMap(COPCGroup *group, OPCItemDataMap &map, DWORD count, const OPCHANDLE *handles,
                     const VARIANT *values, const WORD *qualities, const FILETIME *timeStamps,
                     const HRESULT *errors)
{
    // If one array is missing, the map stays as it was; the callbacks still call their handlers.
    if (!handles || !values || !qualities || !timeStamps || !errors)
        return;
    // With handles 3 and 99, of which only 3 was issued, the map gets one entry. A handle that
    // occurs twice keeps its last value.
    for (DWORD i = 0; i < count; ++i)
        if (COPCItem *item = group->itemOfClientHandle(handles[i]))
            map.setValue(item, fromCallback(values[i], qualities[i], timeStamps[i], errors[i]));
}
} // namespace

HRESULT CAsyncDataCallback::OnDataChange(DWORD transactionId, OPCHANDLE groupHandle, HRESULT masterQuality,
                                         HRESULT masterError, DWORD count,
                                         OPCHANDLE *clientHandles, VARIANT *values, WORD *qualities,
                                         FILETIME *timeStamps, HRESULT *errors)
{
    // Null once StopAsyncUpdates has detached the sink.
    if (!m_group)
        return S_OK;
    if (transactionId != 0)   // a refresh completes as a read does
        return OnReadComplete(transactionId, groupHandle, masterQuality, masterError, count, clientHandles,
                              values, qualities, timeStamps, errors);
    IAsyncDataCallback *handler = m_group->dataHandler();
    if (!handler)
        return S_OK;
    // The map and its values die when this method returns, so the handler must copy what it wants
    // to keep.
    OPCItemDataMap map;
    fillItemDataMap(m_group, map, count, clientHandles, values, qualities, timeStamps, errors);
    handler->AsyncDataChanged(m_group, &map);
    return S_OK;
}

HRESULT CAsyncDataCallback::OnReadComplete(DWORD transactionId, OPCHANDLE, HRESULT, HRESULT, DWORD count,
                                           OPCHANDLE *clientHandles, VARIANT *values, WORD *qualities,
                                           FILETIME *timeStamps, HRESULT *errors)
{
    if (!m_group)
        return S_OK;
    COPCTransaction *transaction = COPCTransaction::find(transactionId);
    if (!transaction)
        return S_OK;   // not ours, or already gone
    // The results go into the transaction's own map, so they live as long as the transaction.
    // Items the server left out keep their null value.
    fillItemDataMap(m_group, transaction->items, count, clientHandles, values, qualities, timeStamps, errors);
    transaction->complete();
    return S_OK;
}

HRESULT CAsyncDataCallback::OnWriteComplete(DWORD transactionId, OPCHANDLE, HRESULT, DWORD count,
                                            OPCHANDLE *clientHandles, HRESULT *errors)
{
    if (!m_group)
        return S_OK;
    COPCTransaction *transaction = COPCTransaction::find(transactionId);
    if (!transaction)
        return S_OK;
    // Without the arrays no item gets a result, but the transaction still completes and its
    // handler is called.
    for (DWORD i = 0; clientHandles && errors && i < count; ++i)
        if (COPCItem *item = m_group->itemOfClientHandle(clientHandles[i]))
            transaction->SetItemError(item, errors[i]);
    transaction->complete();
    return S_OK;
}

HRESULT CAsyncDataCallback::OnCancelComplete(DWORD, OPCHANDLE)
{
    // The transaction stays as it is; its owner decides when to delete it.
    return S_OK;
}

} // namespace opcdaclient
