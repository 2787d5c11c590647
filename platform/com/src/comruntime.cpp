// The COM runtime stand-in: class objects, activation, the task allocator and the COM
// initialisation of the process. The registry calls are in registry.cpp.

#include "jorvcomstandin.h"
#include "comruntime_p.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QMutex>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Plays the COM runtime within one process: servers register class objects under cookies, and
// clients reach them by class id, on this machine or on a named remote one. An activation first
// passes admitActivation, which checks and records the attempt; then the class object is looked up
// and queried for an interface. CoCreateInstance goes through CoCreateInstanceEx, which gets the
// class factory this way, makes one instance and queries that for the interfaces wanted. State is
// shared in a single Runtime under one mutex, and the ProgID calls read the registry through
// registryValue.
struct ClassObject
{
    GUID clsid;
    IUnknown *object = nullptr;
    DWORD context = 0;
};

struct RemoteMachine
{
    bool reachable = false;
    DWORD minimumLevel = RPC_C_AUTHN_LEVEL_CONNECT;
};

// The mutex guards the other fields. A QMutex is not recursive by default, so code holding it must
// not call a function that takes it too, such as CoTaskMemAlloc or machineReachable.
struct Runtime
{
    QMutex mutex;
    QMap<DWORD, ClassObject> classObjects;   // by cookie
    // Counts up from 1 and is not set back by reset, so a cookie given out before a reset still
    // names its own class object.
    DWORD nextCookie = 1;
    QHash<QString, RemoteMachine> machines;
    QVector<comstandin::Activation> activations;
    int initializations = 0;
    int initialized = 0;
    bool initializeFails = false;
    QVector<DWORD> securityLevels;
    QHash<void *, std::size_t> taskBlocks;
};

// The function-local static is built on first use, so class objects may be registered even while
// other files' static objects are being constructed.
Runtime &runtime()
{
    static Runtime r;
    return r;
}

// The class object of a class id with one more reference, or null.
IUnknown *classObjectOf(REFCLSID clsid)
{
    QMutexLocker lock(&runtime().mutex);
    // The map runs in cookie order, so of two registrations of one class id the older one answers.
    for (const ClassObject &entry : qAsConst(runtime().classObjects)) {
        if (entry.clsid == clsid) {
            // The reference is taken under the lock; otherwise CoRevokeClassObject on another
            // thread could release the last one between the lookup and the AddRef.
            entry.object->AddRef();
            return entry.object;
        }
    }
    return nullptr;
}

QString hostOf(const COSERVERINFO *serverInfo)
{
    return serverInfo ? comstandin::fromOle(serverInfo->pwszName) : QString();
}

// Checks and records an activation, then gives the class object asked for.
HRESULT activateClass(REFCLSID clsid, const COSERVERINFO *serverInfo, REFIID riid, void **object)
{
    *object = nullptr;
    // Without authentication info the activation counts as RPC_C_AUTHN_LEVEL_DEFAULT (0), which a
    // remote machine with the usual minimum of RPC_C_AUTHN_LEVEL_CONNECT (2) refuses.
    const COAUTHINFO *auth = serverInfo ? serverInfo->pAuthInfo : nullptr;
    const HRESULT admitted = comstandin::admitActivation(
        hostOf(serverInfo), comstandin::guidText(clsid),
        auth ? auth->dwAuthnLevel : RPC_C_AUTHN_LEVEL_DEFAULT, auth ? auth->dwImpersonationLevel : 0);
    if (FAILED(admitted))
        return admitted;
    IUnknown *classObject = classObjectOf(clsid);
    // Admission and lookup lock separately, so the class may have been revoked in between.
    if (!classObject)
        return REGDB_E_CLASSNOTREG;
    // A successful query gives the caller a reference of its own, so the one from classObjectOf is
    // dropped whatever the outcome.
    const HRESULT result = classObject->QueryInterface(riid, object);
    classObject->Release();
    return result;
}

} // namespace

namespace comstandin {

bool comInitializedNow()
{
    QMutexLocker lock(&runtime().mutex);
    return runtime().initialized > 0;
}

void reset()
{
    // The task blocks stay recorded: CoTaskMemFree ignores addresses it does not know, so
    // forgetting them would leak blocks still in use. The inner scope drops this mutex before
    // resetRegistry takes the registry's.
    Runtime &r = runtime();
    {
        QMutexLocker lock(&r.mutex);
        r.machines.clear();
        r.activations.clear();
        r.initializations = 0;
        r.initialized = 0;
        r.initializeFails = false;
        r.securityLevels.clear();
    }
    resetRegistry();
}

void setRemoteMachine(const QString &host, bool reachable, DWORD minimumAuthnLevel)
{
    QMutexLocker lock(&runtime().mutex);
    runtime().machines.insert(host, RemoteMachine{reachable, minimumAuthnLevel});
}

bool machineReachable(const QString &host)
{
    QMutexLocker lock(&runtime().mutex);
    // A name that was not set yields a default RemoteMachine, which is unreachable. Names are
    // compared exactly, including case.
    return host.isEmpty() || runtime().machines.value(host).reachable;
}

HRESULT admitActivation(const QString &host, const QString &classId, DWORD authnLevel,
                        DWORD impersonationLevel)
{
    GUID clsid{};
    const bool parsed = guidFromText(classId, &clsid);
    QMutexLocker lock(&runtime().mutex);
    bool registered = false;
    for (const ClassObject &entry : qAsConst(runtime().classObjects))
        registered = registered || (parsed && entry.clsid == clsid);
    // A readable class id is recorded in guidText's upper-case form, whatever case it came in. An
    // unreadable one is recorded as given and matches no class.
    Activation activation{host, parsed ? guidText(clsid) : classId, authnLevel, impersonationLevel, false};
    HRESULT result = S_OK;
    if (!host.isEmpty()) {
        const RemoteMachine machine = runtime().machines.value(host);
        if (!machine.reachable || authnLevel < machine.minimumLevel)
            result = E_ACCESSDENIED;
    }
    // The machine is judged before the class, so a refusing machine answers E_ACCESSDENIED even
    // for a class that is not registered. Refused attempts are recorded as well.
    if (SUCCEEDED(result) && !registered)
        result = REGDB_E_CLASSNOTREG;
    activation.succeeded = SUCCEEDED(result);
    runtime().activations.append(activation);
    return result;
}

QVector<Activation> activations()
{
    QMutexLocker lock(&runtime().mutex);
    return runtime().activations;
}

int comInitializations()
{
    QMutexLocker lock(&runtime().mutex);
    return runtime().initializations;
}

int comInitialized()
{
    QMutexLocker lock(&runtime().mutex);
    return runtime().initialized;
}

QVector<DWORD> securityLevels()
{
    QMutexLocker lock(&runtime().mutex);
    return runtime().securityLevels;
}

void setInitializeFails(bool fails)
{
    QMutexLocker lock(&runtime().mutex);
    runtime().initializeFails = fails;
}

int liveTaskBlocks()
{
    QMutexLocker lock(&runtime().mutex);
    return runtime().taskBlocks.size();
}

QString guidText(REFGUID g)
{
    // Each field is padded with zeros to its full width, so the text has 38 characters: Data1
    // 0x2E005 becomes 0002E005. The first two bytes of Data4 form the fourth group, the other six
    // the last.
    return QStringLiteral("{%1-%2-%3-%4%5-%6%7%8%9%10%11}")
        .arg(g.Data1, 8, 16, QLatin1Char('0'))
        .arg(g.Data2, 4, 16, QLatin1Char('0'))
        .arg(g.Data3, 4, 16, QLatin1Char('0'))
        .arg(g.Data4[0], 2, 16, QLatin1Char('0'))
        .arg(g.Data4[1], 2, 16, QLatin1Char('0'))
        .arg(g.Data4[2], 2, 16, QLatin1Char('0'))
        .arg(g.Data4[3], 2, 16, QLatin1Char('0'))
        .arg(g.Data4[4], 2, 16, QLatin1Char('0'))
        .arg(g.Data4[5], 2, 16, QLatin1Char('0'))
        .arg(g.Data4[6], 2, 16, QLatin1Char('0'))
        .arg(g.Data4[7], 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool guidFromText(const QString &text, GUID *guid)
{
    // {8-4-4-4-12}
    if (text.size() != 38 || text.front() != QLatin1Char('{') || text.back() != QLatin1Char('}'))
        return false;
    // Positions in the text with the brace at 0: digits 1 to 8, dash at 9, digits 10 to 13, dash
    // at 14, and so on. A dash anywhere else, or a missing one, is refused.
    static const int dashes[] = {9, 14, 19, 24};
    QString hex;
    for (int i = 1; i < 37; ++i) {
        const bool dash = std::find(std::begin(dashes), std::end(dashes), i) != std::end(dashes);
        if (dash != (text.at(i) == QLatin1Char('-')))
            return false;
        if (!dash) {
            if (!isxdigit(text.at(i).toLatin1()))
                return false;
            hex.append(text.at(i));
        }
    }
    bool ok = true;
    GUID g{};
    g.Data1 = hex.mid(0, 8).toUInt(&ok, 16);
    g.Data2 = WORD(hex.mid(8, 4).toUInt(&ok, 16));
    g.Data3 = WORD(hex.mid(12, 4).toUInt(&ok, 16));
    // The 32 digits now stand without dashes. The first 16 filled Data1 to Data3, so byte 0 comes
    // from digits 16 and 17 and byte 7 from digits 30 and 31.
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = BYTE(hex.mid(16 + 2 * i, 2).toUInt(&ok, 16));
    *guid = g;
    return true;
}

QString fromOle(LPCOLESTR text)
{
    if (!text)
        return QString();
    int length = 0;
    while (text[length])
        ++length;
    return QString::fromUtf16(text, length);
}

LPOLESTR taskString(const QString &text)
{
    // One unit more than the text for the closing zero: "ab" takes 3 units, 6 bytes. The caller
    // owns the copy and frees it with CoTaskMemFree.
    auto *copy = static_cast<LPOLESTR>(CoTaskMemAlloc((std::size_t(text.size()) + 1) * sizeof(OLECHAR)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text.utf16(), std::size_t(text.size()) * sizeof(OLECHAR));
    copy[text.size()] = 0;
    return copy;
}

} // namespace comstandin

bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3
        && std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

HRESULT CoInitializeEx(void *, DWORD)
{
    QMutexLocker lock(&runtime().mutex);
    if (runtime().initializeFails)
        return E_FAIL;
    // One count only grows until reset, the other falls with CoUninitialize: two initialisations
    // and one uninitialisation leave 2 and 1. A call made to fail changes neither.
    ++runtime().initializations;
    ++runtime().initialized;
    return S_OK;
}

void CoUninitialize()
{
    QMutexLocker lock(&runtime().mutex);
    // Surplus calls stop at zero, so they cannot cancel out a later initialisation.
    if (runtime().initialized > 0)
        --runtime().initialized;
}

HRESULT CoInitializeSecurity(void *, LONG, void *, void *, DWORD authnLevel, DWORD, void *, DWORD, void *)
{
    QMutexLocker lock(&runtime().mutex);
    runtime().securityLevels.append(authnLevel);
    return S_OK;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown *classObject, DWORD context, DWORD, DWORD *cookie)
{
    if (!classObject || !cookie)
        return E_INVALIDARG;
    // The table owns this reference until CoRevokeClassObject gives it back.
    classObject->AddRef();
    QMutexLocker lock(&runtime().mutex);
    *cookie = runtime().nextCookie++;
    runtime().classObjects.insert(*cookie, ClassObject{clsid, classObject, context});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    IUnknown *object = nullptr;
    {
        QMutexLocker lock(&runtime().mutex);
        auto it = runtime().classObjects.find(cookie);
        if (it == runtime().classObjects.end())
            return E_INVALIDARG;
        object = it->object;
        runtime().classObjects.erase(it);
    }
    // Released outside the lock: this may destroy the object, and a destructor that frees task
    // memory would otherwise wait for the mutex held here.
    object->Release();
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, COSERVERINFO *serverInfo, REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    return activateClass(clsid, serverInfo, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    MULTI_QI query{&riid, nullptr, S_OK};
    const HRESULT result = CoCreateInstanceEx(clsid, outer, context, nullptr, 1, &query);
    if (SUCCEEDED(result))
        *object = query.pItf;
    // With a single query CoCreateInstanceEx never reports a partial success: the one interface is
    // either answered or the call fails with E_NOINTERFACE.
    return FAILED(result) ? result : query.hr;
}

HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown *outer, DWORD, COSERVERINFO *serverInfo,
                           DWORD count, MULTI_QI *results)
{
    if (count == 0 || !results)
        return E_INVALIDARG;
    // Filled in before the remaining checks, so that the caller finds null pointers and a failure
    // code in each entry when a later step fails.
    for (DWORD i = 0; i < count; ++i) {
        results[i].pItf = nullptr;
        results[i].hr = E_NOINTERFACE;
    }
    if (outer)
        return CLASS_E_NOAGGREGATION;
    void *factoryPointer = nullptr;
    HRESULT result = activateClass(clsid, serverInfo, IID_IClassFactory, &factoryPointer);
    if (FAILED(result))
        return result;
    auto *factory = static_cast<IClassFactory *>(factoryPointer);
    IUnknown *instance = nullptr;
    result = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&instance));
    factory->Release();
    if (FAILED(result))
        return result;
    DWORD answered = 0;
    for (DWORD i = 0; i < count; ++i) {
        results[i].hr = instance->QueryInterface(*results[i].pIID, reinterpret_cast<void **>(&results[i].pItf));
        if (SUCCEEDED(results[i].hr))
            ++answered;
    }
    // Drops the creation reference. The interfaces answered hold their own, and if there are none
    // the instance can go away here.
    instance->Release();
    if (answered == 0)
        return E_NOINTERFACE;
    // With one of two interfaces answered the result is CO_S_NOTALLINTERFACES, which passes
    // SUCCEEDED, so callers asking for several must check each hr.
    return answered == count ? S_OK : CO_S_NOTALLINTERFACES;
}

void *CoTaskMemAlloc(std::size_t size)
{
    // malloc may return null for zero bytes, which would look like a failure, so at least one byte
    // is requested.
    void *block = std::malloc(size ? size : 1);
    if (block) {
        QMutexLocker lock(&runtime().mutex);
        runtime().taskBlocks.insert(block, size);
    }
    return block;
}

void CoTaskMemFree(void *block)
{
    if (!block)
        return;
    {
        // The entry goes before the memory does. After the free, another thread could be given the
        // same address, and its new entry would be the one removed.
        QMutexLocker lock(&runtime().mutex);
        // A block the allocator never handed out is left alone rather than corrupting the heap.
        if (!runtime().taskBlocks.remove(block))
            return;
    }
    std::free(block);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID *clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    // Null text reads as empty and is refused for its length. On failure the caller's class id is
    // left as it was.
    return comstandin::guidFromText(comstandin::fromOle(text), clsid) ? S_OK : CO_E_CLASSSTRING;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int bufferChars)
{
    const QString text = comstandin::guidText(guid);
    // The text needs 39 characters with its closing zero. A buffer of 38 gives 0 and is not
    // written to.
    if (!buffer || bufferChars < text.size() + 1)
        return 0;
    std::memcpy(buffer, text.utf16(), std::size_t(text.size()) * sizeof(OLECHAR));
    buffer[text.size()] = 0;
    return text.size() + 1;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID *clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    const QString value = comstandin::registryValue(
        QStringLiteral("SOFTWARE\\Classes\\%1\\CLSID").arg(comstandin::fromOle(progId)));
    // An unknown ProgID reads as an empty value, which fails to parse and so also gives
    // CO_E_CLASSSTRING.
    return comstandin::guidFromText(value, clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR *progId)
{
    if (!progId)
        return E_INVALIDARG;
    *progId = nullptr;
    const QString value = comstandin::registryValue(
        QStringLiteral("SOFTWARE\\Classes\\CLSID\\%1\\ProgID").arg(comstandin::guidText(clsid)));
    if (value.isEmpty())
        return REGDB_E_CLASSNOTREG;
    *progId = comstandin::taskString(value);
    return *progId ? S_OK : E_OUTOFMEMORY;
}
