#ifndef JORV_JORVCOMOBJ_H
#define JORV_JORVCOMOBJ_H

// Stand-in for the COM object model on Linux: GUIDs, IUnknown with reference counts and
// interface queries, class objects and activation (local and on a named remote machine),
// the task allocator, connection points, component categories and the few registry calls
// that read a key's default value. Only what the OPC DA client calls is here, with the
// Windows signatures. Class objects are registered in this process by the servers that
// live in it (see jorvcomstandin.h); a remote machine is a name the stand-in was told about.
// The calls are thread-safe; the objects are not.

#include "jorvcom.h"

#include <cstddef>
#include <cstdint>

struct GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef GUID CATID;
typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;
typedef OLECHAR *LPOLESTR;

bool IsEqualGUID(REFGUID a, REFGUID b);
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

constexpr HRESULT CO_S_NOTALLINTERFACES = static_cast<HRESULT>(0x00080012u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_ALL = 0x17
};
enum COINIT : DWORD { COINIT_APARTMENTTHREADED = 0x2, COINIT_MULTITHREADED = 0x0 };
enum REGCLS : DWORD { REGCLS_SINGLEUSE = 0, REGCLS_MULTIPLEUSE = 1 };

// RPC security as COM numbers it.
constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
constexpr DWORD RPC_C_AUTHN_LEVEL_CONNECT = 2;
constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
constexpr DWORD EOAC_NONE = 0;

struct COAUTHIDENTITY;
struct COAUTHINFO
{
    DWORD dwAuthnSvc;
    DWORD dwAuthzSvc;
    LPWSTR pwszServerPrincName;
    DWORD dwAuthnLevel;
    DWORD dwImpersonationLevel;
    COAUTHIDENTITY *pAuthIdentityData;
    DWORD dwCapabilities;
};
struct COSERVERINFO
{
    DWORD dwReserved1;
    LPWSTR pwszName;
    COAUTHINFO *pAuthInfo;
    DWORD dwReserved2;
};

struct IUnknown;
struct MULTI_QI
{
    const IID *pIID;
    IUnknown *pItf;
    HRESULT hr;
};

// --- Interfaces: only the methods the client calls, in their slot order ---

struct IUnknown
{
    virtual HRESULT QueryInterface(REFIID riid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown
{
    virtual HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

struct IEnumString : IUnknown
{
    virtual HRESULT Next(ULONG count, LPOLESTR *elements, ULONG *fetched) = 0;
};

struct IEnumGUID : IUnknown
{
    virtual HRESULT Next(ULONG count, GUID *elements, ULONG *fetched) = 0;
};
typedef IEnumGUID IEnumCLSID;

struct ICatInformation : IUnknown
{
    virtual HRESULT EnumClassesOfCategories(ULONG implementedCount, const CATID *implemented,
                                            ULONG requiredCount, const CATID *required,
                                            IEnumCLSID **classes) = 0;
};

struct IConnectionPoint : IUnknown
{
    virtual HRESULT Advise(IUnknown *sink, DWORD *cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
};

struct IConnectionPointContainer : IUnknown
{
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint **point) = 0;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumString = {0x00000101, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumGUID = {0x0002E000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ICatInformation = {0x0002E013, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr CLSID CLSID_StdComponentCategoriesMgr = {0x0002E005, 0x0000, 0x0000,
                                                          {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A,
                                             {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A,
                                                      {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// --- Runtime ---

HRESULT CoInitializeEx(void *reserved, DWORD coInit);
void CoUninitialize();
HRESULT CoInitializeSecurity(void *securityDescriptor, LONG authnServiceCount, void *authnServices,
                             void *reserved1, DWORD authnLevel, DWORD impersonationLevel,
                             void *authList, DWORD capabilities, void *reserved3);

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown *classObject, DWORD context, DWORD flags,
                              DWORD *cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
// serverInfo null or without a name: this machine.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO *serverInfo, REFIID riid,
                         void **object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID riid, void **object);
HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown *outer, DWORD context, COSERVERINFO *serverInfo,
                           DWORD count, MULTI_QI *results);

// The task allocator: every block a server hands to its client, freed by the client.
void *CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void *block);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hex digits of either case.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID *clsid);
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int bufferChars);
// Through this machine's registry: "SOFTWARE\Classes\<ProgID>\CLSID" and
// "SOFTWARE\Classes\CLSID\<class id>\ProgID" (the ProgID is task-allocated).
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID *clsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR *progId);

// --- Registry: a key's default value, on this or a remote machine ---

struct HKEY__;
typedef HKEY__ *HKEY;
typedef DWORD REGSAM;
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t(0x80000002u));
constexpr REGSAM KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BAD_NETPATH = 53;
constexpr LONG ERROR_MORE_DATA = 234;

// machine null or empty: this machine. Only HKEY_LOCAL_MACHINE is offered.
LONG RegConnectRegistryW(LPCWSTR machine, HKEY key, HKEY *result);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY *result);
// Only the default value (name null or empty), of type REG_SZ, zero-terminated when it fits.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD *reserved, DWORD *type, BYTE *data,
                      DWORD *dataBytes);
LONG RegCloseKey(HKEY key);

#endif // JORV_JORVCOMOBJ_H
