#include <QtTest/QtTest>

#include "opccomruntime.h"
#include "opcwrappers.h"

#include <memory>

using namespace opcdaclient;

// The COM wrappers over the in-memory server: hosts, refused servers, subscriptions,
// transactions looked up by id, and the authentication levels asked for.
class tst_OpcWrappers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hostKind_data();
    void hostKind();
    void listsEveryServer();
    void refusesServerWithoutItemProperties();
    void remoteActivationNeverUnauthenticated();
    void secondSubscriptionRefused();
    void failingAsyncWriteCompletesAtOnce();
    void callbacksLookUpTransactions();
    void comInitialisedOnceAndAuthenticated();
};

namespace {

VARIANT r8(double value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

void drain()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Completions : ITransactionComplete, IAsyncDataCallback
{
    QVector<COPCTransaction *> done;
    QVector<int> updates;
    void TransactionComplete(COPCTransaction *transaction) override { done.append(transaction); }
    void AsyncDataChanged(COPCGroup *, OPCItemDataMap *items) override { updates.append(items->size()); }
};

} // namespace

void tst_OpcWrappers::init()
{
    opcfake::reset();
    opcfake::addServer("Vendor.DA.1");
    opcfake::setItem("Vendor.DA.1", "Tank1.Level", r8(1));
}

void tst_OpcWrappers::hostKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("local");
    QTest::newRow("null") << QString() << true;
    QTest::newRow("empty") << QString("") << true;
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("upper case") << "LOCALHOST" << false;
    QTest::newRow("other") << "pm1-opc" << false;
}

void tst_OpcWrappers::hostKind()
{
    QFETCH(QString, name);
    std::unique_ptr<COPCHost> host(CreateHost(name));
    QTEST(dynamic_cast<CLocalHost *>(host.get()) != nullptr, "local");
}

void tst_OpcWrappers::listsEveryServer()
{
    opcfake::addServer("Other.DA.2");
    CLocalHost host;
    QStringList progIds, classIds;
    QVERIFY(host.ListServers(CATID_OPCDAServer20, progIds, classIds));
    QCOMPARE(progIds, QStringList({"Vendor.DA.1", "Other.DA.2"}));
    QCOMPARE(classIds.size(), 2);
    QCOMPARE(classIds[1], opcfake::classIdOf("Other.DA.2"));
}

void tst_OpcWrappers::refusesServerWithoutItemProperties()
{
    opcfake::addServer("NoProps.1", {true, false, {}});
    CLocalHost host;
    std::unique_ptr<COPCServer> bare(host.ConnectServerByProgId("NoProps.1"));
    QVERIFY(!bare);
    std::unique_ptr<COPCServer> server(host.ConnectServerByProgId("Vendor.DA.1"));
    QVERIFY(server);
    OPCServerStatus status;
    QVERIFY(server->QueryStatus(status));
    QStringList ids;
    QVERIFY(server->BrowseItemIds(ids));
    QCOMPARE(ids, QStringList({"Tank1.Level"}));
    QVERIFY(!host.ConnectServerByProgId("Missing.1"));
}

void tst_OpcWrappers::remoteActivationNeverUnauthenticated()
{
    CRemoteHost host("pm1-opc");
    QVERIFY(!host.ConnectServerByProgId("Vendor.DA.1"));   // unreachable: no retry below CONNECT
    opcfake::setRemoteHost("pm1-opc", true);
    std::unique_ptr<COPCServer> server(host.ConnectServerByProgId("Vendor.DA.1"));
    QVERIFY(server);
    QStringList progIds, classIds;
    QVERIFY(host.ListServers(CATID_OPCDAServer20, progIds, classIds));
    QCOMPARE(progIds, QStringList({"Vendor.DA.1"}));

    const auto log = opcfake::activations();
    QVERIFY(log.size() >= 3);
    for (const opcfake::Activation &a : log) {
        QCOMPARE(a.host, QString("pm1-opc"));
        QVERIFY2(a.authnLevel >= opcfake::AuthnConnect, "unauthenticated or downgraded activation");
    }
}

void tst_OpcWrappers::secondSubscriptionRefused()
{
    CLocalHost host;
    std::unique_ptr<COPCServer> server(host.ConnectServerByProgId("Vendor.DA.1"));
    DWORD rate = 0;
    std::unique_ptr<COPCGroup> group(server->CreateGroup("G", true, 1000, &rate, 0.f));
    std::unique_ptr<COPCItem> item(group->AddItem("Tank1.Level", true));
    Completions first, second;
    QVERIFY(group->StartAsyncUpdates(&first));
    QVERIFY(!group->StartAsyncUpdates(&second));
    opcfake::setItem("Vendor.DA.1", "Tank1.Level", r8(2));
    drain();
    QCOMPARE(first.updates, QVector<int>({1}));
    QVERIFY(second.updates.isEmpty());
    QVERIFY(group->StopAsyncUpdates());
    QVERIFY(!group->StopAsyncUpdates());
}

void tst_OpcWrappers::failingAsyncWriteCompletesAtOnce()
{
    CLocalHost host;
    std::unique_ptr<COPCServer> server(host.ConnectServerByProgId("Vendor.DA.1"));
    DWORD rate = 0;
    std::unique_ptr<COPCGroup> group(server->CreateGroup("G", true, 1000, &rate, 0.f));
    std::unique_ptr<COPCItem> item(group->AddItem("Tank1.Level", true));
    opcfake::injectWriteError("Vendor.DA.1", "Tank1.Level", E_FAIL);
    Completions handler;
    const VARIANT v = r8(5);
    std::unique_ptr<COPCTransaction> t(item->WriteValueAsync(&v, &handler, nullptr));
    QVERIFY(t);
    QVERIFY(t->completed);
    QCOMPARE(handler.done, QVector<COPCTransaction *>({t.get()}));
    QCOMPARE(t->items.value(item.get())->error, E_FAIL);
}

void tst_OpcWrappers::callbacksLookUpTransactions()
{
    CLocalHost host;
    std::unique_ptr<COPCServer> server(host.ConnectServerByProgId("Vendor.DA.1"));
    DWORD rate = 0;
    std::unique_ptr<COPCGroup> group(server->CreateGroup("G", true, 1000, &rate, 0.f));
    std::unique_ptr<COPCItem> item(group->AddItem("Tank1.Level", true));
    Completions handler;
    QVERIFY(group->StartAsyncUpdates(&handler));

    const VARIANT v = r8(6);
    std::unique_ptr<COPCTransaction> write(item->WriteValueAsync(&v, &handler, nullptr));
    QVERIFY(write && !write->completed);
    // A transaction deleted before its completion arrives: the late callback finds no id.
    COPCTransaction *refresh = group->RefreshAsync(OPC_DS_CACHE, &handler);
    QVERIFY(refresh);
    delete refresh;
    drain();
    QCOMPARE(handler.done, QVector<COPCTransaction *>({write.get()}));
    QVERIFY(SUCCEEDED(write->items.value(item.get())->error));

    // Ids the client never issued are ignored.
    CAsyncDataCallback sink(group.get());
    opcfake::ItemState stray;
    stray.clientHandle = 0xdeadbeef;
    sink.onDataChange(0x7fffffff, group->serverHandle(), {stray});
    sink.onWriteComplete(0x7ffffffe, group->serverHandle(), {qMakePair(DWORD(0xdeadbeef), S_OK)});
    QCOMPARE(handler.done.size(), 1);
    sink.onDataChange(0, group->serverHandle(), {stray});
    QCOMPARE(handler.updates.last(), 0);   // an unknown handle drops out of the map
    QVERIFY(group->StopAsyncUpdates());
}

void tst_OpcWrappers::comInitialisedOnceAndAuthenticated()
{
    OpcComRuntime com;
    QVERIFY(com.acquire());
    QVERIFY(com.acquire());   // a second instance
    QCOMPARE(opcfake::comInitializations(), 1);
    com.release();
    QCOMPARE(opcfake::comInitialized(), 1);
    com.release();
    QCOMPARE(opcfake::comInitialized(), 0);
    QVERIFY(com.acquire());   // loading again initialises again
    QCOMPARE(opcfake::comInitializations(), 2);
    com.release();
    for (DWORD level : opcfake::securityLevels())
        QVERIFY2(level >= opcfake::AuthnConnect, "process security without authentication");
    QCOMPARE(opcfake::securityLevels().size(), 2);

    opcfake::setComInitializeFails(true);
    QVERIFY(!com.acquire());
    QCOMPARE(com.users(), 0);
}

QTEST_GUILESS_MAIN(tst_OpcWrappers)
#include "tst_opcwrappers.moc"
