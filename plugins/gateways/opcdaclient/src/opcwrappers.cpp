#include "opcwrappers.h"

#include <QtCore/QMutexLocker>

namespace opcdaclient {

const QString CATID_OPCDAServer20 = QStringLiteral("{63D5F432-CFE4-11D1-B2C8-0060083BA1FB}");

QRecursiveMutex &ComWrapperLock()
{
    static QRecursiveMutex lock;
    return lock;
}

OPCItemData::OPCItemData() { VariantInit(&value); }
OPCItemData::~OPCItemData() { VariantClear(&value); }

OPCItemDataMap::~OPCItemDataMap() { qDeleteAll(*this); }

void OPCItemDataMap::setValue(COPCItem *item, OPCItemData *data)
{
    auto it = find(item);
    if (it == end()) {
        insert(item, data);
    } else {
        delete it.value();
        it.value() = data;
    }
}

OPCPropertyValue::OPCPropertyValue() { VariantInit(&value); }
OPCPropertyValue::~OPCPropertyValue() { VariantClear(&value); }

// --- Transactions: ids in a table, so a callback never follows a server-supplied number ---

namespace {
QHash<DWORD, COPCTransaction *> &transactionTable()
{
    static QHash<DWORD, COPCTransaction *> table;
    return table;
}
DWORD nextTransactionId = 1;

OPCItemData *errorOnly(HRESULT error)
{
    auto *data = new OPCItemData;
    data->error = error;
    return data;
}

OPCItemData *fromState(const opcfake::ItemState &state)
{
    if (FAILED(state.error))
        return errorOnly(state.error);
    auto *data = new OPCItemData;
    data->timeStamp = state.timeStamp;
    data->quality = state.quality;
    data->error = state.error;
    const HRESULT copied = VariantCopy(&data->value, &state.value);
    if (FAILED(copied))
        data->error = copied;
    return data;
}
} // namespace

COPCTransaction::COPCTransaction(const QList<COPCItem *> &list, ITransactionComplete *h, void *c)
    : handler(h), context(c)
{
    for (COPCItem *item : list)
        items.insert(item, nullptr);
    QMutexLocker lock(&ComWrapperLock());
    do {
        m_id = nextTransactionId++;
    } while (m_id == 0 || transactionTable().contains(m_id));
    transactionTable().insert(m_id, this);
}

COPCTransaction::~COPCTransaction()
{
    QMutexLocker lock(&ComWrapperLock());
    transactionTable().remove(m_id);
}

COPCTransaction *COPCTransaction::find(DWORD id)
{
    QMutexLocker lock(&ComWrapperLock());
    return id ? transactionTable().value(id) : nullptr;
}

void COPCTransaction::SetItemError(COPCItem *item, HRESULT error)
{
    items.setValue(item, errorOnly(error));
}

void COPCTransaction::complete()
{
    completed = true;
    if (handler)
        handler->TransactionComplete(this);
}

// --- Hosts ---

COPCHost *CreateHost(const QString &hostName)
{
    if (hostName.isEmpty() || hostName == QLatin1String("localhost")
        || hostName == QLatin1String("127.0.0.1"))
        return new CLocalHost;
    return new CRemoteHost(hostName);
}

namespace {
bool listServers(QStringList &progIds, QStringList &classIds)
{
    for (const QString &progId : opcfake::progIds()) {
        if (!opcfake::serverOptions(progId).listed)
            continue;
        progIds.append(progId);
        classIds.append(opcfake::classIdOf(progId));
    }
    return true;
}

// A server that cannot be browsed or has no item properties is of no use to the client.
COPCServer *makeServer(const QString &classId, const QString &name)
{
    const QString progId = opcfake::progIdOf(classId);
    if (progId.isEmpty())
        return nullptr;
    auto *server = new COPCServer(progId, name);
    if (!server->hasBrowse() || !server->hasItemProperties()) {
        delete server;
        return nullptr;
    }
    return server;
}
} // namespace

bool CLocalHost::ListServers(const QString &category, QStringList &progIds, QStringList &classIds)
{
    if (category != CATID_OPCDAServer20)
        return true;   // the stand-in offers DA 2.0 servers only
    return listServers(progIds, classIds);
}

COPCServer *CLocalHost::ConnectServer(const QString &classId, const QString &name)
{
    if (FAILED(opcfake::activate(QString(), classId, opcfake::AuthnDefault, 0)))
        return nullptr;
    return makeServer(classId, name);
}

COPCServer *CLocalHost::ConnectServerByProgId(const QString &progId)
{
    const QString classId = opcfake::classIdOf(progId);
    return classId.isEmpty() ? nullptr : ConnectServer(classId, progId);
}

bool CRemoteHost::CreateRemoteInstance(const QString &classId)
{
    constexpr DWORD impersonate = 3;
    return SUCCEEDED(opcfake::activate(m_host, classId, opcfake::AuthnConnect, impersonate));
}

bool CRemoteHost::ListServers(const QString &category, QStringList &progIds, QStringList &classIds)
{
    // The remote server list object is activated like any server.
    static const QString serverList = QStringLiteral("OPC.ServerList.1");
    opcfake::addServer(serverList, {false, false, QStringLiteral("OPC server list")});
    if (!CreateRemoteInstance(opcfake::classIdOf(serverList)))
        return false;
    if (category != CATID_OPCDAServer20)
        return true;
    for (const QString &progId : opcfake::progIds()) {
        if (progId == serverList || !opcfake::serverOptions(progId).listed)
            continue;
        progIds.append(progId);
        classIds.append(opcfake::classIdOf(progId));
    }
    return true;
}

COPCServer *CRemoteHost::ConnectServer(const QString &classId, const QString &name)
{
    return CreateRemoteInstance(classId) ? makeServer(classId, name) : nullptr;
}

COPCServer *CRemoteHost::ConnectServerByProgId(const QString &progId)
{
    // The remote registry's look-up of the ProgID.
    const QString classId = opcfake::classIdOf(progId);
    return classId.isEmpty() ? nullptr : ConnectServer(classId, progId);
}

// --- Server ---

COPCServer::COPCServer(const QString &progId, const QString &name)
    : m_progId(progId), m_name(name)
{
    const opcfake::ServerOptions options = opcfake::serverOptions(progId);
    m_browse = options.browse;
    m_properties = m_browse && options.properties;
}

bool COPCServer::BrowseItemIds(QStringList &itemIds)
{
    if (!m_browse)
        return false;
    itemIds.append(opcfake::browse(m_progId));
    return true;
}

bool COPCServer::QueryStatus(OPCServerStatus &status)
{
    if (!opcfake::progIds().contains(m_progId))
        return false;
    const opcfake::ServerStatus s = opcfake::status(m_progId);
    status.startTime = s.startTime;
    status.currentTime = s.currentTime;
    status.lastUpdateTime = s.lastUpdateTime;
    status.serverState = s.state;
    status.groupCount = s.groupCount;
    status.bandWidth = 0;
    status.majorVersion = s.majorVersion;
    status.minorVersion = s.minorVersion;
    status.buildNumber = s.buildNumber;
    status.vendor = s.vendor;
    return true;
}

COPCGroup *COPCServer::CreateGroup(const QString &name, bool active, DWORD requestedRate,
                                   DWORD *revisedRate, float deadBand)
{
    return new COPCGroup(name, active, requestedRate, revisedRate, deadBand, this);
}

// --- Group ---

COPCGroup::COPCGroup(const QString &name, bool active, DWORD requestedRate, DWORD *revisedRate,
                     float deadBand, COPCServer *server)
    : m_server(server), m_name(name)
{
    DWORD handle = 0;
    if (SUCCEEDED(opcfake::addGroup(server->progId(), name, active, requestedRate, deadBand,
                                    &handle, revisedRate)))
        m_handle = handle;
}

COPCGroup::~COPCGroup()
{
    if (m_sink)
        StopAsyncUpdates();
    if (m_handle)
        opcfake::removeGroup(m_server->progId(), m_handle);
}

DWORD COPCGroup::registerItem(COPCItem *item)
{
    QMutexLocker lock(&ComWrapperLock());
    const DWORD handle = m_nextClientHandle++;
    m_byClientHandle.insert(handle, item);
    return handle;
}

void COPCGroup::unregisterItem(DWORD clientHandle)
{
    QMutexLocker lock(&ComWrapperLock());
    m_byClientHandle.remove(clientHandle);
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
    auto *item = new COPCItem(itemId, active, this);
    m_items.append(item);
    return item;
}

bool COPCGroup::StartAsyncUpdates(IAsyncDataCallback *handler)
{
    if (m_sink || !m_handle)
        return false;
    auto *sink = new CAsyncDataCallback(this);
    sink->AddRef();
    DWORD cookie = 0;
    if (FAILED(opcfake::advise(m_server->progId(), m_handle, sink, &cookie)) || cookie == 0) {
        sink->Release();
        return false;
    }
    m_sink = sink;
    m_cookie = cookie;
    m_handler = handler;
    return true;
}

bool COPCGroup::StopAsyncUpdates()
{
    if (!m_sink)
        return false;
    opcfake::unadvise(m_server->progId(), m_handle, m_cookie);
    m_sink->detach();
    m_sink->Release();
    m_sink = nullptr;
    m_cookie = 0;
    m_handler = nullptr;
    return true;
}

COPCTransaction *COPCGroup::RefreshAsync(OPCDATASOURCE source, ITransactionComplete *handler)
{
    if (!m_handle)
        return nullptr;
    auto *transaction = new COPCTransaction(m_items, handler, nullptr);
    DWORD cancelId = 0;
    if (FAILED(opcfake::refresh(m_server->progId(), m_handle, opcfake::DataSource(source),
                                transaction->id(), &cancelId))) {
        delete transaction;
        return nullptr;
    }
    transaction->cancelId = cancelId;
    return transaction;
}

bool COPCGroup::CancelTransaction(COPCTransaction *transaction)
{
    if (!transaction || !m_handle)
        return false;
    return SUCCEEDED(opcfake::cancel(m_server->progId(), m_handle, transaction->cancelId));
}

// --- Item ---

COPCItem::COPCItem(const QString &itemId, bool active, COPCGroup *group)
    : m_itemId(itemId), m_group(group)
{
    QMutexLocker lock(&ComWrapperLock());
    if (!group->isValid())
        return;
    m_clientHandle = group->registerItem(this);
    DWORD handle = 0, access = 0;
    VARTYPE type = 0;
    if (SUCCEEDED(opcfake::addItem(group->server()->progId(), group->serverHandle(), itemId, active,
                                   m_clientHandle, &handle, &type, &access))) {
        m_serverHandle = handle;
        m_type = type;
        m_access = access;
    }
}

COPCItem::~COPCItem()
{
    QMutexLocker lock(&ComWrapperLock());
    if (m_group->isValid() && m_serverHandle)
        opcfake::removeItem(m_group->server()->progId(), m_group->serverHandle(), m_serverHandle);
    if (m_clientHandle)
        m_group->unregisterItem(m_clientHandle);
}

bool COPCItem::QueryProperties(QVector<OPCPropertyDescription> &properties)
{
    QMutexLocker lock(&ComWrapperLock());
    if (!m_group->server()->hasItemProperties())
        return false;
    QVector<opcfake::Property> list;
    if (FAILED(opcfake::queryProperties(m_group->server()->progId(), m_itemId, &list)))
        return false;
    for (const opcfake::Property &p : qAsConst(list))
        properties.append(OPCPropertyDescription{p.id, p.description, p.type});
    return true;
}

bool COPCItem::ReadProperties(const QVector<OPCPropertyDescription> &properties,
                              QVector<OPCPropertyValue *> &values)
{
    QMutexLocker lock(&ComWrapperLock());
    if (!m_group->server()->hasItemProperties())
        return false;
    QVector<DWORD> ids;
    for (const OPCPropertyDescription &d : properties)
        ids.append(d.id);
    qDeleteAll(values);
    values.fill(nullptr, properties.size());
    QVector<opcfake::ItemState> read;
    if (FAILED(opcfake::readProperties(m_group->server()->progId(), m_itemId, ids, &read)))
        return false;
    for (int i = 0; i < read.size() && i < values.size(); ++i) {
        if (FAILED(read[i].error))
            continue;
        auto *value = new OPCPropertyValue;
        value->description = &properties[i];
        if (FAILED(VariantCopy(&value->value, &read[i].value)))
            VariantClear(&value->value);
        values[i] = value;
    }
    return true;
}

bool COPCItem::ReadValue(OPCItemData &data, OPCDATASOURCE source)
{
    QMutexLocker lock(&ComWrapperLock());
    if (!m_group->isValid() || !(m_access & opcfake::AccessReadable))
        return false;
    opcfake::ItemState state;
    if (FAILED(opcfake::read(m_group->server()->progId(), m_group->serverHandle(), m_serverHandle,
                             opcfake::DataSource(source), &state))
        || FAILED(state.error))
        return false;
    data.timeStamp = state.timeStamp;
    data.quality = state.quality;
    data.error = VariantCopy(&data.value, &state.value);
    return true;
}

bool COPCItem::WriteValue(const VARIANT *value)
{
    QMutexLocker lock(&ComWrapperLock());
    if (!m_group->isValid() || !value)
        return false;
    return SUCCEEDED(opcfake::write(m_group->server()->progId(), m_group->serverHandle(),
                                    m_serverHandle, *value));
}

COPCTransaction *COPCItem::WriteValueAsync(const VARIANT *value, ITransactionComplete *handler,
                                           void *context)
{
    QMutexLocker lock(&ComWrapperLock());
    if (!m_group->isValid() || !value)
        return nullptr;
    auto *transaction = new COPCTransaction({this}, handler, context);
    DWORD cancelId = 0;
    HRESULT itemError = S_OK;
    if (FAILED(opcfake::writeAsync(m_group->server()->progId(), m_group->serverHandle(),
                                   m_serverHandle, *value, transaction->id(), &cancelId,
                                   &itemError))) {
        delete transaction;
        return nullptr;
    }
    transaction->cancelId = cancelId;
    if (FAILED(itemError)) {
        // No completion follows from the server: the transaction is over before we return.
        transaction->SetItemError(this, itemError);
        transaction->complete();
    }
    return transaction;
}

// --- Sink ---

ULONG CAsyncDataCallback::Release()
{
    const ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

void CAsyncDataCallback::onDataChange(DWORD transactionId, DWORD,
                                      const QVector<opcfake::ItemState> &items)
{
    if (!m_group)
        return;
    if (transactionId != 0) {
        COPCTransaction *transaction = COPCTransaction::find(transactionId);
        if (!transaction)
            return;   // not ours, or already gone
        for (const opcfake::ItemState &state : items)
            if (COPCItem *item = m_group->itemOfClientHandle(state.clientHandle))
                transaction->items.setValue(item, fromState(state));
        transaction->complete();
        return;
    }
    IAsyncDataCallback *handler = m_group->dataHandler();
    if (!handler)
        return;
    OPCItemDataMap map;
    for (const opcfake::ItemState &state : items)
        if (COPCItem *item = m_group->itemOfClientHandle(state.clientHandle))
            map.setValue(item, fromState(state));
    handler->AsyncDataChanged(m_group, &map);
}

void CAsyncDataCallback::onWriteComplete(DWORD transactionId, DWORD,
                                         const QVector<QPair<DWORD, HRESULT>> &results)
{
    if (!m_group)
        return;
    COPCTransaction *transaction = COPCTransaction::find(transactionId);
    if (!transaction)
        return;
    for (const auto &result : results)
        if (COPCItem *item = m_group->itemOfClientHandle(result.first))
            transaction->SetItemError(item, result.second);
    transaction->complete();
}

void CAsyncDataCallback::onCancelComplete(DWORD, DWORD)
{
}

} // namespace opcdaclient
