#ifndef JORV_OPCDACLIENT_OPCWRAPPERS_H
#define JORV_OPCDACLIENT_OPCWRAPPERS_H

// A thin layer over the OPC DA 2.0 custom interfaces: find and connect a server on the local
// or a remote host through COM, create a group, add items, read and write them synchronously
// or asynchronously and receive subscription updates through the group's connection point.
// Interface references are released and every block a server returns is freed with the
// task allocator. Nothing here logs; every failure is a null result or false. Used from the
// plug-in thread only; item operations hold the COM wrapper lock.
//
// Handles given to the server are table ids, never addresses: a callback looks its item and
// its transaction up and ignores an id it did not issue or that is gone.

#include <opcda.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace opcdaclient {

class COPCGroup;
class COPCItem;
class COPCServer;
class COPCTransaction;
class VOpcPublication;

// The recursive lock that every item operation holds.
QRecursiveMutex &ComWrapperLock();

// The OPC DA 2.0 server category.
extern const QString CATID_OPCDAServer20;

using ::OPCDATASOURCE;
using ::OPC_DS_CACHE;
using ::OPC_DS_DEVICE;

struct OPCItemData
{
    OPCItemData();
    virtual ~OPCItemData();
    OPCItemData(const OPCItemData &) = delete;
    OPCItemData &operator=(const OPCItemData &) = delete;
    FILETIME timeStamp = {0, 0};
    WORD quality = 0;
    HRESULT error = S_OK;
    VARIANT value;
};

// Client handle (the item) to its value; owns the values.
class OPCItemDataMap : public QHash<COPCItem *, OPCItemData *>
{
public:
    OPCItemDataMap() = default;
    OPCItemDataMap(const OPCItemDataMap &) = delete;
    OPCItemDataMap &operator=(const OPCItemDataMap &) = delete;
    ~OPCItemDataMap();
    // Replaces the entry's value (deleting the old one).
    void setValue(COPCItem *item, OPCItemData *data);
};

class IAsyncDataCallback
{
public:
    virtual ~IAsyncDataCallback() = default;
    virtual void AsyncDataChanged(COPCGroup *group, OPCItemDataMap *items) = 0;
};

class ITransactionComplete
{
public:
    virtual ~ITransactionComplete() = default;
    virtual void TransactionComplete(COPCTransaction *transaction) = 0;
};

// One asynchronous operation. Its id, not its address, goes to the server; the owner must not
// delete it before it completed or was cancelled (deleting it makes late callbacks no-ops).
class COPCTransaction
{
public:
    COPCTransaction(const QList<COPCItem *> &items, ITransactionComplete *handler, void *context);
    virtual ~COPCTransaction();
    COPCTransaction(const COPCTransaction &) = delete;
    COPCTransaction &operator=(const COPCTransaction &) = delete;

    DWORD id() const { return m_id; }
    static COPCTransaction *find(DWORD id);   // null for an id not issued or gone

    void SetItemError(COPCItem *item, HRESULT error);
    void complete();   // sets the flag and calls the handler

    ITransactionComplete *handler = nullptr;
    bool completed = false;
    DWORD cancelId = DWORD(-1);
    void *context = nullptr;
    OPCItemDataMap items;

private:
    DWORD m_id = 0;
};

struct OPCServerStatus
{
    FILETIME startTime = {0, 0};
    FILETIME currentTime = {0, 0};
    FILETIME lastUpdateTime = {0, 0};
    DWORD serverState = 0;
    DWORD groupCount = 0;
    DWORD bandWidth = 0;
    WORD majorVersion = 0, minorVersion = 0, buildNumber = 0;
    QString vendor;
};

struct OPCPropertyDescription
{
    DWORD id = 0;
    QString description;
    VARTYPE type = VT_EMPTY;
};

struct OPCPropertyValue
{
    OPCPropertyValue();
    ~OPCPropertyValue();
    OPCPropertyValue(const OPCPropertyValue &) = delete;
    OPCPropertyValue &operator=(const OPCPropertyValue &) = delete;
    const OPCPropertyDescription *description = nullptr;
    VARIANT value;
};

class COPCHost
{
public:
    virtual ~COPCHost() = default;
    virtual bool ListServers(const QString &category, QStringList &progIds, QStringList &classIds) = 0;
    virtual COPCServer *ConnectServer(const QString &classId, const QString &name) = 0;
    virtual COPCServer *ConnectServerByProgId(const QString &progId) = 0;
};

// A local host for a null or empty name, "localhost" or "127.0.0.1" (exact, case-sensitive);
// any other name is a remote host. Owned by the caller.
COPCHost *CreateHost(const QString &hostName);

class CLocalHost : public COPCHost
{
public:
    bool ListServers(const QString &category, QStringList &progIds, QStringList &classIds) override;
    COPCServer *ConnectServer(const QString &classId, const QString &name) override;
    COPCServer *ConnectServerByProgId(const QString &progId) override;
};

class CRemoteHost : public COPCHost
{
public:
    explicit CRemoteHost(const QString &hostName) : m_host(hostName) {}
    bool ListServers(const QString &category, QStringList &progIds, QStringList &classIds) override;
    COPCServer *ConnectServer(const QString &classId, const QString &name) override;
    COPCServer *ConnectServerByProgId(const QString &progId) override;
    const QString &hostName() const { return m_host; }

    // Activation at connect-level authentication with impersonation, asking for one
    // interface. A refusal is not retried at a lower level: that would run DCOM
    // unauthenticated.
    bool CreateRemoteInstance(REFCLSID classId, REFIID interfaceId, void **object);
    // The ProgID's class id from the host's registry ("SOFTWARE\Classes\<ProgID>\CLSID").
    bool RemoteClassIdFromProgId(const QString &progId, CLSID *classId);

private:
    QString m_host;
};

class COPCServer
{
public:
    // Holds a reference to the server; queries browsing and, when offered, item properties.
    COPCServer(IOPCServer *server, const QString &name);
    virtual ~COPCServer();
    COPCServer(const COPCServer &) = delete;
    COPCServer &operator=(const COPCServer &) = delete;

    bool hasBrowse() const { return m_browse != nullptr; }
    bool hasItemProperties() const { return m_properties != nullptr; }
    const QString &name() const { return m_name; }
    IOPCServer *opcServer() const { return m_server; }
    IOPCItemProperties *itemProperties() const { return m_properties; }

    bool BrowseItemIds(QStringList &itemIds);
    bool QueryStatus(OPCServerStatus &status);
    COPCGroup *CreateGroup(const QString &name, bool active, DWORD requestedRate, DWORD *revisedRate,
                           float deadBand);

private:
    IOPCServer *m_server = nullptr;
    IOPCBrowseServerAddressSpace *m_browse = nullptr;
    IOPCItemProperties *m_properties = nullptr;
    QString m_name;
};

class CAsyncDataCallback;

class COPCGroup
{
public:
    COPCGroup(const QString &name, bool active, DWORD requestedRate, DWORD *revisedRate,
              float deadBand, COPCServer *server);
    virtual ~COPCGroup();
    COPCGroup(const COPCGroup &) = delete;
    COPCGroup &operator=(const COPCGroup &) = delete;

    // Whether AddGroup gave the group; its other interfaces may still be missing.
    bool isValid() const { return m_stateMgt != nullptr; }
    DWORD serverHandle() const { return m_handle; }
    IOPCSyncIO *syncIO() const { return m_syncIO; }
    IOPCAsyncIO2 *asyncIO() const { return m_asyncIO; }
    IOPCItemMgt *itemMgt() const { return m_itemMgt; }
    COPCServer *server() const { return m_server; }
    const QString &name() const { return m_name; }
    const QList<COPCItem *> &items() const { return m_items; }
    IAsyncDataCallback *dataHandler() const { return m_handler; }
    // The item of a client handle, or null for a handle this group never issued.
    COPCItem *itemOfClientHandle(DWORD clientHandle) const;

    COPCItem *AddItem(const QString &itemId, bool active);
    bool StartAsyncUpdates(IAsyncDataCallback *handler);
    bool StopAsyncUpdates();
    COPCTransaction *RefreshAsync(OPCDATASOURCE source, ITransactionComplete *handler);
    bool CancelTransaction(COPCTransaction *transaction);

private:
    friend class COPCItem;
    DWORD registerItem(COPCItem *item);
    void unregisterItem(DWORD clientHandle);

    IOPCGroupStateMgt *m_stateMgt = nullptr;
    IOPCSyncIO *m_syncIO = nullptr;
    IOPCAsyncIO2 *m_asyncIO = nullptr;
    IOPCItemMgt *m_itemMgt = nullptr;
    IConnectionPoint *m_connectionPoint = nullptr;
    DWORD m_handle = 0;
    COPCServer *m_server = nullptr;
    CAsyncDataCallback *m_sink = nullptr;
    QList<COPCItem *> m_items;
    QHash<DWORD, COPCItem *> m_byClientHandle;
    DWORD m_nextClientHandle = 1;
    QString m_name;
    DWORD m_cookie = 0;
    IAsyncDataCallback *m_handler = nullptr;
};

class COPCItem
{
public:
    COPCItem(const QString &itemId, bool active, COPCGroup *group);
    virtual ~COPCItem();
    COPCItem(const COPCItem &) = delete;
    COPCItem &operator=(const COPCItem &) = delete;

    DWORD serverHandle() const { return m_serverHandle; }
    DWORD clientHandle() const { return m_clientHandle; }
    VARTYPE canonicalType() const { return m_type; }
    DWORD accessRights() const { return m_access; }
    const QString &itemId() const { return m_itemId; }
    COPCGroup *group() const { return m_group; }

    bool QueryProperties(QVector<OPCPropertyDescription> &properties);
    // One entry per description, null where the server reported an error; owned by the caller.
    bool ReadProperties(const QVector<OPCPropertyDescription> &properties,
                        QVector<OPCPropertyValue *> &values);
    bool ReadValue(OPCItemData &data, OPCDATASOURCE source);
    bool WriteValue(const VARIANT *value);
    COPCTransaction *WriteValueAsync(const VARIANT *value, ITransactionComplete *handler, void *context);

    // Kept for the item publisher and the publications; not used here.
    VOpcPublication *publication = nullptr;
    int arrayIndex = -1;
    int ignoreRefresh = 0;
    int pendingWrites = 0;
    COPCTransaction *writeTransaction = nullptr;

private:
    DWORD m_serverHandle = 0;
    DWORD m_clientHandle = 0;
    VARTYPE m_type = 0;
    DWORD m_access = 0;
    QString m_itemId;
    COPCGroup *m_group = nullptr;
};

// The data-change sink of a group's subscription, advised at its connection point; reference
// counted (from 0), deleted when the last reference goes.
class CAsyncDataCallback : public IOPCDataCallback
{
public:
    explicit CAsyncDataCallback(COPCGroup *group) : m_group(group) {}
    CAsyncDataCallback(const CAsyncDataCallback &) = delete;
    CAsyncDataCallback &operator=(const CAsyncDataCallback &) = delete;

    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    HRESULT OnDataChange(DWORD transactionId, OPCHANDLE groupHandle, HRESULT masterQuality,
                         HRESULT masterError, DWORD count, OPCHANDLE *clientHandles, VARIANT *values,
                         WORD *qualities, FILETIME *timeStamps, HRESULT *errors) override;
    HRESULT OnReadComplete(DWORD transactionId, OPCHANDLE groupHandle, HRESULT masterQuality,
                           HRESULT masterError, DWORD count, OPCHANDLE *clientHandles, VARIANT *values,
                           WORD *qualities, FILETIME *timeStamps, HRESULT *errors) override;
    HRESULT OnWriteComplete(DWORD transactionId, OPCHANDLE groupHandle, HRESULT masterError,
                            DWORD count, OPCHANDLE *clientHandles, HRESULT *errors) override;
    HRESULT OnCancelComplete(DWORD transactionId, OPCHANDLE groupHandle) override;
    virtual ~CAsyncDataCallback() = default;

    void detach() { m_group = nullptr; }

private:
    ULONG m_refs = 0;
    COPCGroup *m_group = nullptr;
};

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCWRAPPERS_H
