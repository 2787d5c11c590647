/*
 * Declares the COM vocabulary between an OPC DA client and a server. The client finds class ids
 * through IOPCServerList, gets a group from IOPCServer::AddGroup, and asks that group for its
 * other interfaces. IOPCItemMgt::AddItems trades item ids for server handles, which the read,
 * write and remove calls then take. Results of asynchronous calls travel the other way, through
 * the IOPCDataCallback that the client implements, and carry the client's own handles and
 * transaction ids. Per-item results come in arrays parallel to the input, so a call that succeeds
 * can still hold failed items.
 */
#ifndef JORV_OPCDA_H
#define JORV_OPCDA_H

// The OPC DA 2.0 custom interfaces and the OPC Common server list, as the OPC DA client
// calls them: each interface declares only the methods the client calls, in their slot
// order, with the arguments the OPC DA 2.0 interfaces define. Blocks a method hands out
// are task-allocated (CoTaskMemAlloc) and freed by the caller.

#include <jorvcomobj.h>

// Used for handles of both sides, so the compiler can't catch a mix-up. The parameter name tells
// which one is meant: phServer takes server handles, hClient and phClientItems carry the client's.
typedef DWORD OPCHANDLE;

enum OPCDATASOURCE : DWORD { OPC_DS_CACHE = 1, OPC_DS_DEVICE = 2 };
enum OPCBROWSETYPE : DWORD { OPC_BRANCH = 1, OPC_LEAF = 2, OPC_FLAT = 3 };
enum OPCNAMESPACETYPE : DWORD { OPC_NS_HIERARCHIAL = 1, OPC_NS_FLAT = 2 };
// The values start at 1, so a zeroed status block holds none of these states.
enum OPCSERVERSTATE : DWORD {
    OPC_STATUS_RUNNING = 1,
    OPC_STATUS_FAILED = 2,
    OPC_STATUS_NOCONFIG = 3,
    OPC_STATUS_SUSPENDED = 4,
    OPC_STATUS_TEST = 5,
    OPC_STATUS_COMM_FAULT = 6
};

// Bits of a mask: an item that can be read and written has 1 | 2 = 3 in dwAccessRights.
constexpr DWORD OPC_READABLE = 1;
constexpr DWORD OPC_WRITEABLE = 2;

// The top bit marks a failure, so as a signed HRESULT these are negative and FAILED() is true. The
// cast is needed because the unsigned literal doesn't fit a signed 32-bit value.
constexpr HRESULT OPC_E_INVALIDHANDLE = static_cast<HRESULT>(0xC0040001u);
constexpr HRESULT OPC_E_BADRIGHTS = static_cast<HRESULT>(0xC0040006u);
constexpr HRESULT OPC_E_UNKNOWNITEMID = static_cast<HRESULT>(0xC0040007u);
constexpr HRESULT OPC_E_DUPLICATENAME = static_cast<HRESULT>(0xC004000Cu);
constexpr HRESULT OPC_E_INVALID_PID = static_cast<HRESULT>(0xC0040203u);

// Filled by GetStatus. szVendorInfo is an allocation of its own, so the client frees it before it
// frees the block that points to it.
struct OPCSERVERSTATUS
{
    FILETIME ftStartTime;
    FILETIME ftCurrentTime;
    FILETIME ftLastUpdateTime;
    OPCSERVERSTATE dwServerState;
    DWORD dwGroupCount;
    DWORD dwBandWidth;
    WORD wMajorVersion;
    WORD wMinorVersion;
    WORD wBuildNumber;
    WORD wReserved;
    LPWSTR szVendorInfo;
};

// One item to add, filled in by the client. The server returns hClient in reads and callbacks, so
// it should identify the item on the client's side. VT_EMPTY as vtRequestedDataType asks for the
// item's canonical type.
struct OPCITEMDEF
{
    LPWSTR szAccessPath;
    LPWSTR szItemID;
    BOOL bActive;
    OPCHANDLE hClient;
    DWORD dwBlobSize;
    BYTE *pBlob;
    VARTYPE vtRequestedDataType;
    WORD wReserved;
};

// The answer to the OPCITEMDEF at the same index. It is meaningful only if the error at that index
// is a success. hServer is what Read, Write and RemoveItems expect, and a non-null pBlob is freed
// separately.
struct OPCITEMRESULT
{
    OPCHANDLE hServer;
    VARTYPE vtCanonicalDataType;
    WORD wReserved;
    DWORD dwAccessRights;
    DWORD dwBlobSize;
    BYTE *pBlob;
};

// One value from a synchronous read. vDataValue may own a string or an array, so it needs
// VariantClear before the array of states is freed.
struct OPCITEMSTATE
{
    OPCHANDLE hClient;
    FILETIME ftTimeStamp;
    WORD wQuality;
    WORD wReserved;
    VARIANT vDataValue;
};

struct IOPCServer : IUnknown
{
    // The group comes back through ppUnk as the interface named by riid. phServerGroup is the
    // handle RemoveGroup needs later, and pRevisedUpdateRate gives the rate the server really
    // uses, which can differ from the requested one.
    virtual HRESULT AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate,
                             OPCHANDLE hClientGroup, LONG *pTimeBias, FLOAT *pPercentDeadband,
                             DWORD dwLCID, OPCHANDLE *phServerGroup, DWORD *pRevisedUpdateRate,
                             REFIID riid, IUnknown **ppUnk) = 0;
    virtual HRESULT GetStatus(OPCSERVERSTATUS **ppServerStatus) = 0;
    virtual HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) = 0;
};

struct IOPCBrowseServerAddressSpace : IUnknown
{
    virtual HRESULT QueryOrganization(OPCNAMESPACETYPE *pNameSpaceType) = 0;
    virtual HRESULT BrowseOPCItemIDs(OPCBROWSETYPE dwBrowseFilterType, LPCWSTR szFilterCriteria,
                                     VARTYPE vtDataTypeFilter, DWORD dwAccessRightsFilter,
                                     IEnumString **ppIEnumString) = 0;
    // Turns a name found while browsing into the full item id that AddItems takes. In a
    // hierarchical name space the two can differ.
    virtual HRESULT GetItemID(LPWSTR szItemDataID, LPWSTR *szItemID) = 0;
};

struct IOPCItemProperties : IUnknown
{
    // Hands out three parallel arrays of *pdwCount entries. The descriptions are separate strings,
    // to be freed one by one before their array.
    virtual HRESULT QueryAvailableProperties(LPWSTR szItemID, DWORD *pdwCount, DWORD **ppPropertyIDs,
                                             LPWSTR **ppDescriptions, VARTYPE **ppvtDataTypes) = 0;
    virtual HRESULT GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD *pdwPropertyIDs,
                                      VARIANT **ppvData, HRESULT **ppErrors) = 0;
};

// Held by the client as the group's identity; none of its methods is called.
struct IOPCGroupStateMgt : IUnknown
{
};

struct IOPCSyncIO : IUnknown
{
    // Returns S_FALSE when some items failed. SUCCEEDED() is true for that too, so ppErrors must
    // be checked for each item.
    virtual HRESULT Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE *phServer,
                         OPCITEMSTATE **ppItemValues, HRESULT **ppErrors) = 0;
    virtual HRESULT Write(DWORD dwCount, OPCHANDLE *phServer, VARIANT *pItemValues,
                          HRESULT **ppErrors) = 0;
};

struct IOPCAsyncIO2 : IUnknown
{
    // Returns before the write is complete. The outcome arrives in OnWriteComplete with the same
    // dwTransactionID, while *pdwCancelID is what Cancel2 takes.
    virtual HRESULT Write(DWORD dwCount, OPCHANDLE *phServer, VARIANT *pItemValues,
                          DWORD dwTransactionID, DWORD *pdwCancelID, HRESULT **ppErrors) = 0;
    // The values arrive through OnDataChange. A non-zero transaction id tells them from
    // subscription updates, which carry 0.
    virtual HRESULT Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD *pdwCancelID) = 0;
    virtual HRESULT Cancel2(DWORD dwCancelID) = 0;
};

struct IOPCItemMgt : IUnknown
{
    virtual HRESULT AddItems(DWORD dwCount, OPCITEMDEF *pItemArray, OPCITEMRESULT **ppAddResults,
                             HRESULT **ppErrors) = 0;
    virtual HRESULT RemoveItems(DWORD dwCount, OPCHANDLE *phServer, HRESULT **ppErrors) = 0;
};

// Implemented by the client and called by the server. The arrays belong to the caller and end with
// the call, so a value needed later must be copied.
struct IOPCDataCallback : IUnknown
{
    virtual HRESULT OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality,
                                 HRESULT hrMastererror, DWORD dwCount, OPCHANDLE *phClientItems,
                                 VARIANT *pvValues, WORD *pwQualities, FILETIME *pftTimeStamps,
                                 HRESULT *pErrors) = 0;
    // No asynchronous read is declared above, but this method keeps its place so that the ones
    // after it stay in their slots.
    virtual HRESULT OnReadComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality,
                                   HRESULT hrMastererror, DWORD dwCount, OPCHANDLE *phClientItems,
                                   VARIANT *pvValues, WORD *pwQualities, FILETIME *pftTimeStamps,
                                   HRESULT *pErrors) = 0;
    virtual HRESULT OnWriteComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMastererr,
                                    DWORD dwCount, OPCHANDLE *pClienthandles, HRESULT *pErrors) = 0;
    virtual HRESULT OnCancelComplete(DWORD dwTransid, OPCHANDLE hGroup) = 0;
};

struct IOPCServerList : IUnknown
{
    // Passing CATID_OPCDAServer20 as an implemented category lists the servers of that version.
    virtual HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID *rgcatidImpl,
                                            ULONG cRequired, const CATID *rgcatidReq,
                                            IEnumGUID **ppenumClsid) = 0;
    virtual HRESULT GetClassDetails(REFCLSID clsid, LPOLESTR *ppszProgID, LPOLESTR *ppszUserType) = 0;
};

// As inline constexpr variables these ids have a single definition across all including files, so
// no source file or import library has to supply them. Several differ only in the first field, so
// compare that one with care.
inline constexpr IID IID_IOPCServer = {0x39C13A4D, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCBrowseServerAddressSpace = {0x39C13A4F, 0x011E, 0x11D0,
                                                         {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCGroupStateMgt = {0x39C13A50, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCSyncIO = {0x39C13A52, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCItemMgt = {0x39C13A54, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCDataCallback = {0x39C13A70, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCAsyncIO2 = {0x39C13A71, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCItemProperties = {0x39C13A72, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCServerList = {0x13486D50, 0x4821, 0x11D2, {0xA4, 0x94, 0x3C, 0xB3, 0x06, 0xC1, 0x00, 0x00}};
inline constexpr CLSID CLSID_OpcServerList = {0x13486D51, 0x4821, 0x11D2, {0xA4, 0x94, 0x3C, 0xB3, 0x06, 0xC1, 0x00, 0x00}};
inline constexpr CATID CATID_OPCDAServer20 = {0x63D5F432, 0xCFE4, 0x11D1, {0xB2, 0xC8, 0x00, 0x60, 0x08, 0x3B, 0xA1, 0xFB}};

#endif // JORV_OPCDA_H
