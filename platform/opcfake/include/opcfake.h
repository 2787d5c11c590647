#ifndef JORV_OPCFAKE_H
#define JORV_OPCFAKE_H

// An in-memory OPC DA 2.0 server that stands where a real one lives on Windows: a list of
// servers by ProgID and class id, per server its items (value, quality, time stamp, access
// rights, canonical type, properties), groups with their items, synchronous and
// asynchronous reads and writes, refreshes and subscriptions. Time stamps come from a
// server clock that only the test moves. Asynchronous completions and data changes are
// posted through the event loop of the thread that added the group and delivered to the
// callback advised at delivery time, so a sink removed meanwhile is never called.
//
// Handles are plain numbers: the server hands out group and item handles, the client hands
// in its own client handles and transaction ids and gets them back in callbacks unchanged;
// the server never interprets them. All functions are thread-safe.
//
// A client reaches the servers only through COM (jorvcomobj.h, opcda.h): every server added
// registers its class object with the COM runtime stand-in and its ProgID in the registry
// stand-in; the OPC server list and the component categories manager are registered too.
// The functions below are the back end those objects call and what tests drive.

#include <opcda.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace opcfake {

// OPC results and constants the client relies on.
using ::OPC_E_BADRIGHTS;
using ::OPC_E_UNKNOWNITEMID;
using ::OPC_E_INVALIDHANDLE;
using ::CONNECT_E_ADVISELIMIT;
using ::REGDB_E_CLASSNOTREG;
using ::E_ACCESSDENIED;
constexpr WORD QualityGood = 0xC0;
constexpr WORD QualityBad = 0x00;
constexpr DWORD AccessReadable = 1;
constexpr DWORD AccessWritable = 2;
enum DataSource : DWORD { SourceCache = 1, SourceDevice = 2 };
// RPC authentication levels as COM numbers them.
enum AuthnLevel : DWORD { AuthnDefault = 0, AuthnNone = 1, AuthnConnect = 2, AuthnCall = 3,
                          AuthnPkt = 4, AuthnPktIntegrity = 5, AuthnPktPrivacy = 6 };

// One item's state as a read or a callback delivers it. Owns its VARIANT.
struct ItemState
{
    ItemState();
    ItemState(const ItemState &other);
    ItemState &operator=(const ItemState &other);
    ~ItemState();
    DWORD clientHandle = 0;
    VARIANT value;
    WORD quality = QualityBad;
    FILETIME timeStamp = {0, 0};
    HRESULT error = S_OK;
};

struct Property
{
    DWORD id = 0;
    QString description;
    VARTYPE type = VT_EMPTY;
};

// The client's sink. Called in the thread that added the group, from its event loop.
class DataCallback
{
public:
    virtual ~DataCallback() = default;
    // transactionId 0: a subscription update; else the completion of a refresh.
    virtual void onDataChange(DWORD transactionId, DWORD groupHandle,
                              const QVector<ItemState> &items) = 0;
    virtual void onWriteComplete(DWORD transactionId, DWORD groupHandle,
                                 const QVector<QPair<DWORD, HRESULT>> &results) = 0;
    virtual void onCancelComplete(DWORD transactionId, DWORD groupHandle) = 0;
};

struct ServerOptions
{
    bool browse = true;      // offers IOPCBrowseServerAddressSpace
    bool properties = true;  // offers IOPCItemProperties
    QString vendor = QStringLiteral("jorv3 in-memory OPC server");
    bool listed = true;      // enumerated under the OPC DA 2.0 category (else reached by class id only)
};

struct ServerStatus
{
    FILETIME startTime = {0, 0};
    FILETIME currentTime = {0, 0};
    FILETIME lastUpdateTime = {0, 0};
    DWORD state = 1;  // OPC_STATUS_RUNNING
    DWORD groupCount = 0;
    WORD majorVersion = 2, minorVersion = 0, buildNumber = 1;
    QString vendor;
};

// A remote activation as the stand-in saw it.
struct Activation
{
    QString host;
    QString classId;
    DWORD authnLevel = AuthnDefault;
    DWORD impersonationLevel = 0;
    bool succeeded = false;
};

// No servers, no activations, the clock at 2020-01-01 00:00 UTC, nothing injected.
void reset();

// --- The server list and activation ---
// Adds a server; its class id is made up from the ProgID ("{...}"). Servers enumerate in the
// order added. Adding a ProgID again replaces nothing and returns its class id.
QString addServer(const QString &progId, const ServerOptions &options = {});
QStringList progIds();
QString classIdOf(const QString &progId);   // empty when unknown
QString progIdOf(const QString &classId);   // empty when unknown
ServerOptions serverOptions(const QString &progId);
// Hosts other than the local one must be made reachable; an unreachable host refuses
// every activation with E_ACCESSDENIED, and so does a host asked with a level below its
// minimum (default AuthnConnect). The COM runtime stand-in keeps the hosts and the log.
void setRemoteHost(const QString &host, bool reachable, DWORD minimumAuthnLevel = AuthnConnect);
// Checks an activation of a class id on a host (empty: local) and records the levels.
HRESULT activate(const QString &host, const QString &classId, DWORD authnLevel,
                 DWORD impersonationLevel);
QVector<Activation> activations();
// COM objects of the servers not yet released (servers, groups, enumerators, factories).
int liveComObjects();

// --- COM runtime of the calling process (forwarded to the runtime stand-in) ---
// CoInitialize/CoUninitialize counted; CoInitializeSecurity records the levels asked for.
HRESULT coInitialize();
void coUninitialize();
HRESULT coInitializeSecurity(DWORD authnLevel, DWORD impersonationLevel);
int comInitializations();          // successful coInitialize calls since reset
int comInitialized();              // initialisations not yet undone
QVector<DWORD> securityLevels();   // authentication level of every coInitializeSecurity
void setComInitializeFails(bool fails);

// --- The server clock ---
FILETIME clock();
void setClock(const FILETIME &time);
void advanceClock(qint64 milliseconds);

// --- Items (by ProgID) ---
// Adds or updates an item with the clock's time; a changed value or quality reaches every
// active, subscribed group holding the item. The canonical type follows the first value.
void setItem(const QString &progId, const QString &itemId, const VARIANT &value,
             WORD quality = QualityGood, DWORD access = AccessReadable | AccessWritable);
bool itemValue(const QString &progId, const QString &itemId, VARIANT *value);  // caller clears
void addProperty(const QString &progId, const QString &itemId, const Property &property,
                 const VARIANT &value);
// Fully qualified item ids, sorted.
QStringList browse(const QString &progId);
ServerStatus status(const QString &progId);

// --- Injection ---
// The next calls of a COM method of a server fail with this result: "CreateInstance",
// "AddGroup", "GetStatus", "BrowseOPCItemIDs", "AddItems", "Read", "Write", "WriteAsync"
// (IOPCAsyncIO2::Write), "Refresh2".
void failCall(const QString &progId, const QString &method, HRESULT error, int times = 1);
// The next writes (synchronous or asynchronous) of an item fail with this item error.
void injectWriteError(const QString &progId, const QString &itemId, HRESULT error, int times = 1);
// Advise on the server's groups fails (as servers without a data-callback point do).
void setAdviseFails(const QString &progId, bool fails);
// The state GetStatus reports (1 running, 2 failed, 3 no configuration, 4 suspended, 5 test,
// 6 communication fault).
void setServerState(const QString &progId, DWORD state);
// Groups get this revised rate instead of the requested one (0: the requested one).
void setRevisedRate(const QString &progId, DWORD rate);
// Asynchronous writes are held until released, so a test can write during a pending one.
void holdAsyncWrites(const QString &progId, bool hold);
void releaseAsyncWrites(const QString &progId);
int writeCount(const QString &progId, const QString &itemId);  // sync and async

// --- The OPC calls the wrappers make (by ProgID, handles are the server's) ---
HRESULT addGroup(const QString &progId, const QString &name, bool active, DWORD requestedRate,
                 float deadBand, DWORD *groupHandle, DWORD *revisedRate);
HRESULT removeGroup(const QString &progId, DWORD groupHandle);
QStringList groupNames(const QString &progId);
HRESULT addItem(const QString &progId, DWORD groupHandle, const QString &itemId, bool active,
                DWORD clientHandle, DWORD *serverHandle, VARTYPE *canonicalType, DWORD *access);
HRESULT removeItem(const QString &progId, DWORD groupHandle, DWORD serverHandle);
HRESULT queryProperties(const QString &progId, const QString &itemId, QVector<Property> *properties);
// One value and error per id; a failed error leaves its value empty.
HRESULT readProperties(const QString &progId, const QString &itemId, const QVector<DWORD> &ids,
                       QVector<ItemState> *values);
HRESULT read(const QString &progId, DWORD groupHandle, DWORD serverHandle, DataSource source,
             ItemState *state);
HRESULT write(const QString &progId, DWORD groupHandle, DWORD serverHandle, const VARIANT &value);
// The call succeeds unless the group or item is unknown; *itemError carries an item's
// failure at once (then no completion follows), else a completion is posted.
HRESULT writeAsync(const QString &progId, DWORD groupHandle, DWORD serverHandle,
                   const VARIANT &value, DWORD transactionId, DWORD *cancelId, HRESULT *itemError);
HRESULT refresh(const QString &progId, DWORD groupHandle, DataSource source,
                DWORD transactionId, DWORD *cancelId);
HRESULT cancel(const QString &progId, DWORD groupHandle, DWORD cancelId);
HRESULT advise(const QString &progId, DWORD groupHandle, DataCallback *sink, DWORD *cookie);
HRESULT unadvise(const QString &progId, DWORD groupHandle, DWORD cookie);

} // namespace opcfake

#endif // JORV_OPCFAKE_H
