/*
 * Drives the COM runtime through Windows-style calls and sets its surroundings, such as reachable
 * machines and registry values, through the comstandin helpers. That state is shared by the whole
 * process, so init resets it before each test. Thing and ThingFactory count references and living
 * objects, which lets the activation test see what the runtime holds and gives back. Within a test
 * the order matters: a call is first expected to fail, then the missing piece is supplied and the
 * same call has to succeed.
 */
#include <QtTest/QtTest>

#include <jorvcomstandin.h>

// The COM runtime stand-in: class ids as text, activation through registered class objects
// (refused for unknown classes, unreachable or under-authenticated machines, aggregation),
// the registry's default values and the task allocator's count.
class tst_ComRuntime : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before every test function, and again before each data
    // row.
    void init();
    void guidText_data();
    void guidText();
    void activation();
    void registryDefaultValue();
    void taskAllocatorCounts();
};

namespace {

// Has to match kClassText. The first three fields are printed as numbers, and the eight bytes fill
// the last two groups: 01 23 become 0123, the other six 456789ABCDEF.
constexpr CLSID kClass = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
const QString kClassText = QStringLiteral("{12345678-9ABC-DEF0-0123-456789ABCDEF}");

// A class object that makes objects answering IUnknown only; counts what lives.
struct Thing : IUnknown
{
    static int live;
    // Starts at 1, the reference of whoever created the object.
    ULONG refs = 1;
    Thing() { ++live; }
    virtual ~Thing() { --live; }
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        *object = nullptr;
        // A refused interface leaves the caller with null, not with an old pointer.
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *object = this;
        // The pointer handed out is a reference of its own, which the caller has to release.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The count is kept in a local variable because refs no longer exists once the object has
        // deleted itself.
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
};
int Thing::live = 0;

// Lives on the test's stack, so Release only counts and does not delete. The count starts at 1,
// which makes any further reference held by the runtime visible.
struct ThingFactory : IClassFactory
{
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The new object holds one reference. A successful QueryInterface makes it two and Release
        // brings it back to one, the caller's; if the interface is refused, the same Release
        // deletes the object.
        auto *thing = new Thing;
        const HRESULT result = thing->QueryInterface(riid, object);
        thing->Release();
        return result;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

std::u16string wide(const QString &text)
{
    return text.toStdU16String();
}

} // namespace

void tst_ComRuntime::init()
{
    comstandin::reset();
}

void tst_ComRuntime::guidText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("upper") << kClassText << true;
    QTest::newRow("lower") << kClassText.toLower() << true;
    // Cuts the 36 characters between the braces out of the 38-character text.
    QTest::newRow("no braces") << kClassText.mid(1, 36) << false;
    // Still 38 characters long, so the length alone cannot reveal the mistake; the position of the
    // dash has to be checked.
    QTest::newRow("dash moved") << "{1234567-89ABC-DEF0-0123-456789ABCDEF}" << false;
    // Only the last digit is wrong, so a parser that stops early would accept it.
    QTest::newRow("not hex") << "{12345678-9ABC-DEF0-0123-456789ABCDEG}" << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_ComRuntime::guidText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::u16string w = wide(text);
    CLSID clsid{};
    // Compares success with the expectation, so the valid and the invalid rows share this one
    // check.
    QCOMPARE(SUCCEEDED(CLSIDFromString(w.c_str(), &clsid)), valid);
    if (!valid)
        return;
    QVERIFY(clsid == kClass);
    OLECHAR buffer[39];
    // The result counts the terminator: 38 characters and one zero fill the buffer of 39 exactly.
    QCOMPARE(StringFromGUID2(clsid, buffer, 39), 39);
    QCOMPARE(QString::fromUtf16(buffer), kClassText);
    QCOMPARE(StringFromGUID2(clsid, buffer, 38), 0);   // no room for the terminator
}

void tst_ComRuntime::activation()
{
    // Must outlive its registration, as the runtime keeps a pointer to it until
    // CoRevokeClassObject.
    ThingFactory factory;
    IUnknown *object = nullptr;
    // Nothing is registered yet, so the class is unknown.
    QCOMPARE(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&object)),
             REGDB_E_CLASSNOTREG);
    DWORD cookie = 0;
    QCOMPARE(CoRegisterClassObject(kClass, &factory, CLSCTX_ALL, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    QCOMPARE(factory.refs, 2u);   // the runtime holds it

    QCOMPARE(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&object)), S_OK);
    // One living object shows that the activation left no extra one behind; the Release below must
    // then bring the count to 0.
    QCOMPARE(Thing::live, 1);
    object->Release();
    QCOMPARE(Thing::live, 0);
    // Any non-null outer object asks for aggregation; the factory merely serves as one that is at
    // hand.
    QCOMPARE(CoCreateInstance(kClass, &factory, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&object)),
             CLASS_E_NOAGGREGATION);

    // Another machine: unknown, then reachable, then asking below its minimum.
    std::u16string host = wide("pm1");
    COAUTHINFO auth = {RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE};
    // Holds pointers to host and auth, so both must stay alive, and a later change to auth applies
    // to the next call without rebuilding the server structure.
    COSERVERINFO server = {0, &host[0], &auth, 0};
    MULTI_QI query = {&IID_IUnknown, nullptr, S_OK};
    QCOMPARE(CoCreateInstanceEx(kClass, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query), E_ACCESSDENIED);
    comstandin::setRemoteMachine("pm1", true);
    QCOMPARE(CoCreateInstanceEx(kClass, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query), S_OK);
    QVERIFY(query.pItf);
    // The interface came with a reference; releasing it also deletes the Thing behind it.
    query.pItf->Release();
    auth.dwAuthnLevel = RPC_C_AUTHN_LEVEL_NONE;
    QCOMPARE(CoCreateInstanceEx(kClass, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query), E_ACCESSDENIED);
    // The pointer from the earlier success was still in the structure, so this proves that a
    // refused call sets it to null.
    QVERIFY(!query.pItf);

    const QVector<comstandin::Activation> log = comstandin::activations();
    // Entry 0 is the unregistered class, 1 the local success, 2 the unknown machine, 3 the remote
    // success and 4 the refused authentication level.
    QCOMPARE(log.size(), 5);   // the aggregation was refused before activating
    QCOMPARE(log[2].host, QString("pm1"));
    QVERIFY(!log[2].succeeded && log[3].succeeded && !log[4].succeeded);
    QCOMPARE(log[3].classId, kClassText);
    QCOMPARE(log[4].authnLevel, RPC_C_AUTHN_LEVEL_NONE);

    QCOMPARE(CoRevokeClassObject(cookie), S_OK);
    // Revoking gives back the runtime's reference, leaving the test's own one before the factory
    // goes out of scope.
    QCOMPARE(factory.refs, 1u);
    QCOMPARE(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&object)),
             REGDB_E_CLASSNOTREG);
}

void tst_ComRuntime::registryDefaultValue()
{
    comstandin::setRegistryValue("SOFTWARE\\Classes\\Vendor.DA.1\\CLSID", kClassText);
    CLSID clsid{};
    const std::u16string progId = wide("vendor.da.1");   // keys compare without case
    QCOMPARE(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
    QVERIFY(clsid == kClass);

    HKEY remote = nullptr;
    const std::u16string host = wide("pm1");
    // The machine has not been declared reachable yet; the same call succeeds after
    // setRemoteMachine.
    QCOMPARE(RegConnectRegistryW(host.c_str(), HKEY_LOCAL_MACHINE, &remote), ERROR_BAD_NETPATH);
    comstandin::setRemoteMachine("pm1", true);
    QCOMPARE(RegConnectRegistryW(host.c_str(), HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
    HKEY key = nullptr;
    const std::u16string missing = wide("SOFTWARE\\Classes\\Missing.1\\CLSID");
    QCOMPARE(RegOpenKeyExW(remote, missing.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    const std::u16string path = wide("SOFTWARE\\Classes\\Vendor.DA.1\\CLSID");
    QCOMPARE(RegOpenKeyExW(remote, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);

    OLECHAR buffer[100] = {};
    // Room for only 5 characters, to provoke the answer that more is needed.
    DWORD bytes = 10;
    DWORD type = 0;
    QCOMPARE(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &bytes),
             ERROR_MORE_DATA);
    // The size needed is reported in bytes with the terminator: (38 + 1) * 2 = 78.
    QCOMPARE(bytes, DWORD((kClassText.size() + 1) * 2));
    QCOMPARE(buffer[0], char16_t(0));   // nothing written
    // The size goes in and comes out through the same variable, so it has to be set to the
    // buffer's capacity again before the next query.
    bytes = sizeof(buffer);
    QCOMPARE(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &bytes),
             ERROR_SUCCESS);
    QCOMPARE(type, REG_SZ);
    QCOMPARE(QString::fromUtf16(buffer), kClassText);
    QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle must not be accepted a second time.
    QCOMPARE(RegCloseKey(key), ERROR_INVALID_HANDLE);
    QCOMPARE(RegCloseKey(remote), ERROR_SUCCESS);
    // Both attempts are logged, the refused one as well as the successful one; opening keys adds
    // nothing.
    QCOMPARE(comstandin::registryConnections(), QStringList({"pm1", "pm1"}));
}

void tst_ComRuntime::taskAllocatorCounts()
{
    // Compared against a starting value, so the test does not depend on the count being 0.
    const int before = comstandin::liveTaskBlocks();
    void *a = CoTaskMemAlloc(16);
    LPOLESTR text = comstandin::taskString("abc");
    QCOMPARE(comstandin::liveTaskBlocks(), before + 2);
    QCOMPARE(comstandin::fromOle(text), QString("abc"));
    CoTaskMemFree(a);
    CoTaskMemFree(text);
    CoTaskMemFree(nullptr);
    // The address of a local variable stands for memory the allocator does not own; really freeing
    // it would corrupt the heap.
    int notOurs = 0;
    CoTaskMemFree(&notOurs);   // never handed out: left alone
    QCOMPARE(comstandin::liveTaskBlocks(), before);
}

QTEST_GUILESS_MAIN(tst_ComRuntime)
#include "tst_comruntime.moc"
