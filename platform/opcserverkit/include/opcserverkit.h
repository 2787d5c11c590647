#ifndef JORV_OPCSERVERKIT_H
#define JORV_OPCSERVERKIT_H

// The interface between an outside OPC DA server kit and the library that supplies its
// address space: the callbacks the kit hands over, the records it passes and the names of
// the functions it looks up in the library. The kit itself is outside the system; the
// harness beside this header plays it.

#include <jorvcom.h>

#define OPCKIT_EXPORT extern "C" __attribute__((visibility("default")))

namespace opckit {

// Access rights of an item, as OPC DA codes them.
constexpr DWORD AccessReadable = 1;
constexpr DWORD AccessWritable = 2;

// Item quality "good".
constexpr WORD QualityGood = 192;

constexpr HRESULT E_NoInterface = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_Handle = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_InvalidArg = static_cast<HRESULT>(0x80070057u);
// OPC DA: the item's access rights do not allow the operation.
constexpr HRESULT OPC_E_BadRights = static_cast<HRESULT>(0xC0040006u);

// The kit's Data Access callbacks. Their results are not read by the library.
typedef HRESULT (*CreateItemFn)(DWORD handle, LPCWSTR itemId, DWORD accessRights, const VARIANT *value,
                                DWORD one, DWORD zero, LONGLONG zero1, LONGLONG zero2);
typedef HRESULT (*RemoveItemFn)(DWORD handle);
typedef HRESULT (*DefinePropertyFn)(DWORD propertyId, BSTR name, const VARIANT *defaultValue);
typedef HRESULT (*SetItemValueFn)(DWORD handle, const VARIANT *value, DWORD quality, FILETIME timeStamp);

// The OPC DA 3.0 value-quality-time record of a write: 40 bytes, the value first.
struct OPCITEMVQT
{
    VARIANT vDataValue;
    BOOL bQualitySpecified;
    WORD wQuality;
    WORD wReserved;
    BOOL bTimeStampSpecified;
    DWORD dwReserved;
    FILETIME ftTimeStamp;
};
static_assert(sizeof(OPCITEMVQT) == 40, "a write record is 40 bytes");

// The registry definition: seven zero-terminated UTF-16 texts.
struct RegistryDefinition
{
    LPCWSTR clsid;
    LPCWSTR appId;
    LPCWSTR progId;
    LPCWSTR versionProgId;
    LPCWSTR serverName;
    LPCWSTR versionServerName;
    LPCWSTR vendor;
};

// The exports the kit looks up, by their undecorated names.
typedef RegistryDefinition *(*GetRegistryDefinitionFn)();
typedef HRESULT (*GetDAServerParametersFn)(DWORD *updateRate, WCHAR *branchSeparator, DWORD *zero);
typedef HRESULT (*GetDAOptimizationParametersFn)(BYTE *, BYTE *, BYTE *, BYTE *);
typedef HRESULT (*DefineDACallbacksFn)(CreateItemFn, RemoveItemFn, DefinePropertyFn, SetItemValueFn, DWORD,
                                       DWORD);
typedef HRESULT (*DefineAECallbacksFn)(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                       DWORD, DWORD, DWORD, DWORD, DWORD);
typedef void (*StartupSignalFn)(const char *commandLine);
typedef HRESULT (*NoArgumentFn)();
typedef void (*ShutdownSignalFn)();
typedef HRESULT (*HandlesFn)(DWORD count, const DWORD *handles);
typedef HRESULT (*RequestItemsFn)(DWORD count, LPCWSTR *itemIds, const VARTYPE *types);
typedef HRESULT (*WriteItemsFn)(DWORD count, const DWORD *handles, const OPCITEMVQT *values, HRESULT *results);
typedef HRESULT (*GetPropertyValueFn)(DWORD handle, LONG propertyId, VARIANT *value);
typedef HRESULT (*QueryPropertiesFn)(DWORD handle, DWORD *count, DWORD **ids);
typedef HRESULT (*TwoValuesFn)(DWORD, DWORD);
typedef HRESULT (*BrowseChangePositionFn)(DWORD, DWORD, DWORD);
typedef HRESULT (*BrowseGetFullItemIdFn)(DWORD, DWORD, LPWSTR *);
typedef HRESULT (*BrowseItemIdsFn)(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD *, LPWSTR **);
typedef HRESULT (*LogFn)(DWORD level, const char *text);
typedef HRESULT (*LogEnableFn)(DWORD);

} // namespace opckit

#endif // JORV_OPCSERVERKIT_H
