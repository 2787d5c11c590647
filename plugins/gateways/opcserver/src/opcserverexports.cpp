// The functions the outside OPC DA server kit looks up in this library.

#include "jorvopcserver.h"
#include "opcserverinstance.h"
#include "opcserverlogging.h"

#include <opcserverkit.h>

#include <QtCore/QDebug>

#include <cstdlib>

using namespace opckit;
using jvl::getJorvOPCServerInstance;

namespace {

// The kit gets the address of this record, not a copy, so it has to live as long as the library
// stays loaded. tst_opcserver compares all seven strings in this order; a change here has to be
// made there as well.
RegistryDefinition daRegistry = {
    u"{5B0D3E62-8F1A-4C7B-9E35-2A6D41C7F0B3}",
    u"{9C4E7A15-3D62-4B8F-A1E0-6F52B83D9C47}",
    u"Jorv.OPC-DA.Server",
    u"Jorv.OPC-DA.Server.31",
    u"Jorv OPC-DA Server",
    u"Jorv OPC-DA Server V3.1",
    u"Tolvarin",
};

// Null strings in a real record: a caller can read the fields without first testing the pointer
// OnGetAEServerRegistryDefinition returns.
RegistryDefinition aeRegistry = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

DWORD aeCallbacks[15] = {};

} // namespace

OPCKIT_EXPORT RegistryDefinition *OnGetDAServerRegistryDefinition()
{
    return &daRegistry;
}

OPCKIT_EXPORT RegistryDefinition *OnGetAEServerRegistryDefinition()
{
    return &aeRegistry;
}

// A null out pointer is skipped, so a caller may ask for just some of the values.
OPCKIT_EXPORT HRESULT OnGetDAServerParameters(DWORD *updateRate, WCHAR *branchSeparator, DWORD *zero)
{
    if (updateRate)
        *updateRate = 200;
    if (branchSeparator)
        *branchSeparator = u'.';
    if (zero)
        *zero = 0;
    return S_OK;
}

OPCKIT_EXPORT HRESULT OnGetDAOptimizationParameters(BYTE *a, BYTE *b, BYTE *c, BYTE *d)
{
    if (a)
        *a = 1;
    if (b)
        *b = 0;
    if (c)
        *c = 1;
    if (d)
        *d = 1;
    return S_OK;
}

// The table is one for the whole process, and the item table makes its kit calls through it. It
// therefore has to be filled before OnCreateServerItems, which creates properties and items at
// once.
OPCKIT_EXPORT HRESULT OnDefineDACallbacks(CreateItemFn createItem, RemoveItemFn removeItem,
                                          DefinePropertyFn defineProperty, SetItemValueFn setItemValue, DWORD kept1,
                                          DWORD kept2)
{
    DACallbackTable &table = DACallbackTable::Get();
    table.CreateItem = createItem;
    table.RemoveItem = removeItem;
    table.DefineProperty = defineProperty;
    table.SetItemValue = setItemValue;
    table.kept1 = kept1;
    table.kept2 = kept2;
    return S_OK;
}

OPCKIT_EXPORT HRESULT OnDefineAECallbacks(DWORD a0, DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6,
                                          DWORD a7, DWORD a8, DWORD a9, DWORD a10, DWORD a11, DWORD a12, DWORD a13,
                                          DWORD a14)
{
    const DWORD values[15] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14};
    for (int i = 0; i < 15; ++i)
        aeCallbacks[i] = values[i];
    return S_OK;
}

OPCKIT_EXPORT void OnStartupSignal(const char *commandLine)
{
    // Returns only after the server was built in the application thread, so the lookup that
    // follows finds it. The pointer is still null when the allocation failed, and the command line
    // is then dropped.
    jvl::startJorvOPCServer();
    if (jvl::JorvOPCServer *server = getJorvOPCServerInstance())
        server->setCommandLine(commandLine);
}

OPCKIT_EXPORT HRESULT OnCreateServerItems()
{
    jvl::JorvOPCServer *server = getJorvOPCServerInstance();
    if (!server)
        return E_NoInterface;
    // Must come first: a table that is not running records items and properties without calling
    // the kit, so the two calls below would create nothing there.
    server->setRunning(true);
    server->JorvAddProperties();
    server->SendCachedNames();
    return S_OK;
}

OPCKIT_EXPORT void OnShutdownSignal()
{
    // Stops the calls to the kit before the server is deleted, so that nothing in its teardown
    // reaches the kit's callbacks.
    if (jvl::JorvOPCServer *server = getJorvOPCServerInstance())
        server->setRunning(false);
    jvl::stopJorvOPCServer();
    // Ends the whole process with code 0; control never returns to the kit from this export.
    std::exit(0);
}

// Connections leave no trace here. Use is counted per item, through OnAddItems and OnRemoveItems.
OPCKIT_EXPORT HRESULT OnClientConnect()
{
    return S_OK;
}

OPCKIT_EXPORT HRESULT OnClientDisconnect()
{
    return S_OK;
}

namespace {

// Runs the operation for each handle and reports one result for the lot. A missing server is
// reported before the count is looked at, so even an empty call gives E_NoInterface then.
template<typename Operation>
HRESULT ForEachHandle(DWORD count, const DWORD *handles, Operation operation)
{
    jvl::JorvOPCServer *server = getJorvOPCServerInstance();
    if (!server)
        return E_NoInterface;
    // The signed view makes counts from 0x80000000 up negative, so they end here as empty calls
    // and the array is not touched.
    if (int(count) <= 0)
        return S_OK;
    if (!handles)
        return E_InvalidArg;
    bool allKnown = true;
    // The operation stands left of the &&, so it runs even after an earlier failure. With 0x40001,
    // 0x4ffff, 0x40001 and only the first known, both entries of 0x40001 are carried out and the
    // result is E_Handle.
    for (DWORD i = 0; i < count; ++i)
        allKnown = operation(server, int(handles[i])) && allKnown;
    return allKnown ? S_OK : E_Handle;
}

} // namespace

OPCKIT_EXPORT HRESULT OnAddItems(DWORD count, const DWORD *handles)
{
    return ForEachHandle(count, handles, [](jvl::JorvOPCServer *s, int h) { return s->JorvAddItem(h); });
}

OPCKIT_EXPORT HRESULT OnRemoveItems(DWORD count, const DWORD *handles)
{
    return ForEachHandle(count, handles, [](jvl::JorvOPCServer *s, int h) { return s->JorvRemoveItem(h); });
}

OPCKIT_EXPORT HRESULT OnRequestItems(DWORD count, LPCWSTR *itemIds, const VARTYPE *types)
{
    jvl::JorvOPCServer *server = getJorvOPCServerInstance();
    if (!server)
        return E_NoInterface;
    if (int(count) <= 0)
        return S_OK;
    if (!itemIds)
        return E_InvalidArg;
    bool all = true;
    // As in ForEachHandle, a failing entry does not stop the rest. A null id is passed on and
    // refused by JorvRequestItem; a null type array asks for VT_EMPTY throughout.
    for (DWORD i = 0; i < count; ++i)
        all = server->JorvRequestItem(itemIds[i], types ? types[i] : VARTYPE(VT_EMPTY)) && all;
    return all ? S_OK : E_Handle;
}

// Each entry gets its own result, and the return value sums them up. The early returns leave the
// results array as the caller filled it.
OPCKIT_EXPORT HRESULT OnWriteItems(DWORD count, const DWORD *handles, const OPCITEMVQT *values, HRESULT *results)
{
    jvl::JorvOPCServer *server = getJorvOPCServerInstance();
    if (!server)
        return E_NoInterface;
    if (int(count) <= 0)
        return S_OK;
    if (!handles || !values || !results)
        return E_InvalidArg;
    bool unknownHandle = false;
    bool refused = false;
    for (DWORD i = 0; i < count; ++i) {
        // Only the value of the record is read; quality and time stamp are ignored.
        results[i] = server->JorvWriteItem(int(handles[i]), const_cast<VARIANT *>(&values[i].vDataValue));
        unknownHandle = unknownHandle || results[i] == E_Handle;
        refused = refused || (results[i] != S_OK && results[i] != E_Handle);
    }
    // An unknown handle outranks a refused write. Results of E_Handle and S_OK give E_Handle
    // although the second value was written; one refused write among good ones gives S_FALSE.
    if (unknownHandle)
        return E_Handle;
    return refused ? S_FALSE : S_OK;
}

// A missing server, an unknown handle and an unknown property id all give S_FALSE, so the caller
// cannot tell them apart.
OPCKIT_EXPORT HRESULT OnGetPropertyValue(DWORD handle, LONG propertyId, VARIANT *value)
{
    jvl::JorvOPCServer *server = getJorvOPCServerInstance();
    if (!server)
        return S_FALSE;
    return server->JorvGetPropertyValue(int(handle), int(propertyId), value) ? S_OK : S_FALSE;
}

OPCKIT_EXPORT HRESULT OnQueryProperties(DWORD handle, DWORD *count, DWORD **ids)
{
    jvl::JorvOPCServer *server = getJorvOPCServerInstance();
    int n = 0;
    int *list = nullptr;
    if (server && server->JorvQueryProperties(int(handle), &n, &list)) {
        if (count)
            *count = DWORD(n);
        // The list goes to the caller without a copy, and the caller has to release it with free.
        // When there is no place to put it, it is freed here, or it would leak.
        if (ids)
            *ids = reinterpret_cast<DWORD *>(list);
        else
            std::free(list);
        return S_OK;
    }
    // Both outputs are cleared on failure, so a caller that ignores the result sees an empty list.
    if (count)
        *count = 0;
    if (ids)
        *ids = nullptr;
    return S_FALSE;
}

OPCKIT_EXPORT HRESULT OnRefreshItems(DWORD, DWORD)
{
    return S_OK;
}

OPCKIT_EXPORT HRESULT OnAckNotification(DWORD, DWORD)
{
    return S_OK;
}

OPCKIT_EXPORT HRESULT OnTranslateToItemId(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD)
{
    return S_OK;
}

OPCKIT_EXPORT HRESULT OnBrowseChangePosition(DWORD, DWORD, DWORD)
{
    return E_InvalidArg;
}

// The three browse exports refuse each call; those with outputs clear them first, so no stale
// pointer is left to read or free.
OPCKIT_EXPORT HRESULT OnBrowseGetFullItemID(DWORD, DWORD, LPWSTR *itemId)
{
    if (itemId)
        *itemId = nullptr;
    return E_InvalidArg;
}

OPCKIT_EXPORT HRESULT OnBrowseItemIDs(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD *count, LPWSTR **itemIds)
{
    if (count)
        *count = 0;
    if (itemIds)
        *itemIds = nullptr;
    return E_InvalidArg;
}

OPCKIT_EXPORT HRESULT OnLog(DWORD level, const char *text)
{
    // A null text is logged as an empty one.
    qCDebug(lcOpcServer).noquote() << "Onlog - level:" << level << (text ? text : "");
    return S_OK;
}

OPCKIT_EXPORT HRESULT OnLogEnable(DWORD)
{
    return S_FALSE;
}
