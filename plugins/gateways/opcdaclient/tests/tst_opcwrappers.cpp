/*
 * Checks the opcdaclient COM wrappers by calling them directly and comparing their results with
 * the counters and logs of the fake server. Before each test, init sets up one server with one
 * item of value 1. Tests of a single feature open that item through OpenItem and collect callbacks
 * in Completions, while runSession walks the whole chain from listing to asynchronous refresh and
 * returns the names of the failed steps. Queued callbacks arrive only while events are processed,
 * so drain has to run before their effects are checked.
 */
#include <QtTest/QtTest>

#include "opccomruntime.h"
#include "opcwrappers.h"

#include <jorvcomstandin.h>
#include <opcfake.h>

#include <memory>

using namespace opcdaclient;

// The COM wrappers over the in-memory server: hosts, refused servers, subscriptions,
// transactions looked up by id, the authentication levels asked for, and what they do with
// COM itself: references and task-allocated blocks all given back, ProgIDs through the
// registry, the data callback through the connection point, failed calls of the server.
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
    void sessionGivesBackBlocksAndReferences();
    void progIdThroughRegistry_data();
    void progIdThroughRegistry();
    void dataCallbackThroughConnectionPoint();
    void serverFailureHandled_data();
    void serverFailureHandled();
};

namespace {

// A VT_R8 variant holds its double in place and owns no memory, so callers may copy it and drop it
// without VariantClear.
VARIANT r8(double value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

// Three passes let a callback that was queued during one pass still be delivered by a later one.
// Asynchronous writes and refreshes stay incomplete until this has run.
void drain()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// One item in a group of the local server; released in the order the interfaces need.
struct OpenItem
{
    CLocalHost host;
    // Members are initialised from top to bottom and destroyed in reverse, so the item goes first,
    // then the group, the server and the host. Each initialiser uses a member above it. The rate
    // must also stay above the group, which is given its address while being created.
    std::unique_ptr<COPCServer> server{host.ConnectServerByProgId("Vendor.DA.1")};
    DWORD rate = 0;
    std::unique_ptr<COPCGroup> group{server->CreateGroup("G", true, 1000, &rate, 0.f)};
    std::unique_ptr<COPCItem> item{group->AddItem("Tank1.Level", true)};
};

// Records callbacks for later comparison. The transaction pointers are not owned and serve only
// for identity, so a test must keep the transaction alive if it wants to look inside. Each update
// adds the number of items it carried: {1} means one callback with one item.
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
    // The server must exist before an item can be placed in it. Sessions rely on the starting
    // value 1, which they read back.
    opcfake::addServer("Vendor.DA.1");
    opcfake::setItem("Vendor.DA.1", "Tank1.Level", r8(1));
}

void tst_OpcWrappers::hostKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("local");
    // A null string and an empty one are separate rows because QString tells them apart; both must
    // mean this machine.
    QTest::newRow("null") << QString() << true;
    QTest::newRow("empty") << QString("") << true;
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("loopback") << "127.0.0.1" << true;
    // The comparison is case-sensitive, so this spelling produces a host that is not a CLocalHost.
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
    QVERIFY(host.ListServers(opcdaclient::CATID_OPCDAServer20, progIds, classIds));
    QCOMPARE(progIds, QStringList({"Vendor.DA.1", "Other.DA.2"}));
    // The size is checked before the index below is used. The two lists run in parallel: entry 1
    // of the class ids belongs to entry 1 of the ProgIDs, here the server added second.
    QCOMPARE(classIds.size(), 2);
    QCOMPARE(classIds[1], opcfake::classIdOf("Other.DA.2"));
}

void tst_OpcWrappers::refusesServerWithoutItemProperties()
{
    // With the second option false the server lacks what the wrapper requires, and connecting must
    // give null rather than an object that fails later.
    opcfake::addServer("NoProps.1", {true, false, {}});
    CLocalHost host;
    std::unique_ptr<COPCServer> bare(host.ConnectServerByProgId("NoProps.1"));
    QVERIFY(!bare);
    // The same host object connects to a complete server afterwards, so a refusal does not spoil
    // it for further use.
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
    // Unreachable: neither its registry nor an activation answers, and nothing is retried
    // below CONNECT.
    QVERIFY(!host.ConnectServerByProgId("Vendor.DA.1"));
    // The call by ProgID can already stop at the registry. Passing the class id skips that lookup,
    // so this one gets as far as the activation itself.
    QVERIFY(!host.ConnectServer(opcfake::classIdOf("Vendor.DA.1"), "Vendor.DA.1"));
    opcfake::setRemoteHost("pm1-opc", true);
    std::unique_ptr<COPCServer> server(host.ConnectServerByProgId("Vendor.DA.1"));
    QVERIFY(server);
    QStringList progIds, classIds;
    QVERIFY(host.ListServers(opcdaclient::CATID_OPCDAServer20, progIds, classIds));
    QCOMPARE(progIds, QStringList({"Vendor.DA.1"}));

    const auto log = opcfake::activations();
    // Only one connection succeeded, so a count of three or more means that the log also holds
    // other attempts. It also keeps the loop from passing on an empty log.
    QVERIFY(log.size() >= 3);
    for (const opcfake::Activation &a : log) {
        QCOMPARE(a.host, QString("pm1-opc"));
        QVERIFY2(a.authnLevel >= opcfake::AuthnConnect, "unauthenticated or downgraded activation");
    }
}

void tst_OpcWrappers::secondSubscriptionRefused()
{
    OpenItem open;
    COPCGroup *group = open.group.get();
    Completions first, second;
    QVERIFY(group->StartAsyncUpdates(&first));
    // The refusal must leave the first subscription untouched, which the single update after the
    // value change confirms: first receives {1} and second receives nothing.
    QVERIFY(!group->StartAsyncUpdates(&second));
    opcfake::setItem("Vendor.DA.1", "Tank1.Level", r8(2));
    drain();
    QCOMPARE(first.updates, QVector<int>({1}));
    QVERIFY(second.updates.isEmpty());
    QVERIFY(group->StopAsyncUpdates());
    // With the subscription already ended there is nothing to stop, and the group reports this as
    // false.
    QVERIFY(!group->StopAsyncUpdates());
}

void tst_OpcWrappers::failingAsyncWriteCompletesAtOnce()
{
    OpenItem open;
    COPCGroup *group = open.group.get();
    COPCItem *item = open.item.get();
    opcfake::injectWriteError("Vendor.DA.1", "Tank1.Level", E_FAIL);
    Completions handler;
    const VARIANT v = r8(5);
    // The caller owns the returned transaction. It is handed out even when the item was refused,
    // so that the error can be read from it.
    std::unique_ptr<COPCTransaction> t(item->WriteValueAsync(&v, &handler, nullptr));
    QVERIFY(t);
    // No events have been processed yet, so the completion must have come from within the call
    // itself. The server will send no callback for a write it has refused.
    QVERIFY(t->completed);
    QCOMPARE(handler.done, QVector<COPCTransaction *>({t.get()}));
    QCOMPARE(t->items.value(item)->error, E_FAIL);
}

void tst_OpcWrappers::callbacksLookUpTransactions()
{
    OpenItem open;
    COPCGroup *group = open.group.get();
    COPCItem *item = open.item.get();
    Completions handler;
    // OPC DA delivers write and refresh completions through the same callback interface as data
    // changes, so the subscription is opened first.
    QVERIFY(group->StartAsyncUpdates(&handler));

    const VARIANT v = r8(6);
    std::unique_ptr<COPCTransaction> write(item->WriteValueAsync(&v, &handler, nullptr));
    QVERIFY(write && !write->completed);
    // A transaction deleted before its completion arrives: the late callback finds no id.
    COPCTransaction *refresh = group->RefreshAsync(OPC_DS_CACHE, &handler);
    QVERIFY(refresh);
    delete refresh;
    drain();
    // The deleted refresh must not show up here, because its entry would be a dangling pointer.
    // The write queued before it still completes normally.
    QCOMPARE(handler.done, QVector<COPCTransaction *>({write.get()}));
    QVERIFY(SUCCEEDED(write->items.value(item)->error));

    // Ids the client never issued are ignored.
    CAsyncDataCallback sink(group);
    OPCHANDLE stray = 0xdeadbeef;
    VARIANT value = r8(1);
    WORD quality = opcfake::QualityGood;
    FILETIME time = {0, 0};
    HRESULT error = S_OK;
    // An unknown transaction id still answers S_OK to the server, and the unchanged count of one
    // below shows that no handler was told.
    QCOMPARE(sink.OnDataChange(0x7fffffff, group->serverHandle(), S_OK, S_OK, 1, &stray, &value, &quality,
                               &time, &error), S_OK);
    QCOMPARE(sink.OnWriteComplete(0x7ffffffe, group->serverHandle(), S_OK, 1, &stray, &error), S_OK);
    QCOMPARE(handler.done.size(), 1);
    // Transaction id 0 marks a subscription update, not a completion, so this call does reach the
    // handler. Its only handle is unknown, which leaves a map of size 0.
    sink.OnDataChange(0, group->serverHandle(), S_OK, S_OK, 1, &stray, &value, &quality, &time, &error);
    QCOMPARE(handler.updates.last(), 0);   // an unknown handle drops out of the map
    QVERIFY(group->StopAsyncUpdates());
}

void tst_OpcWrappers::comInitialisedOnceAndAuthenticated()
{
    OpcComRuntime com;
    QVERIFY(com.acquire());
    // Only the first acquire initialises COM. The users then go 2, 1, 0, and COM stays up until
    // the last one leaves.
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
    // One security level is recorded for each of the two initialisations. The count also ensures
    // that the loop above had something to check.
    QCOMPARE(opcfake::securityLevels().size(), 2);

    opcfake::setComInitializeFails(true);
    QVERIFY(!com.acquire());
    // A failed acquire does not count as a user, so the caller owes no release for it.
    QCOMPARE(com.users(), 0);
}

namespace {

// One pass over every wrapper operation on one server; names the steps that failed.
QStringList runSession(COPCHost &host, const QString &progId, bool *sawUpdate = nullptr)
{
    // Most steps only add their name on failure and go on, so the result shows which later steps a
    // failure drags along. The names appear in the order of the code, and callers compare the
    // whole list.
    QStringList failed;
    QStringList progIds, classIds;
    if (!host.ListServers(opcdaclient::CATID_OPCDAServer20, progIds, classIds) || !progIds.contains(progId))
        failed << "ListServers";
    std::unique_ptr<COPCServer> server(host.ConnectServerByProgId(progId));
    // Everything after this point uses the server, so a failed connection is the only one that
    // ends the session early.
    if (!server)
        return failed << "Connect";
    OPCServerStatus status;
    if (!server->QueryStatus(status) || status.vendor.isEmpty())
        failed << "QueryStatus";
    QStringList ids;
    if (!server->BrowseItemIds(ids) || ids != QStringList({"Tank1.Level"}))
        failed << "BrowseItemIds";
    DWORD rate = 0;
    // CreateGroup and AddItem return an object even when the server refuses. The failure shows in
    // isValid() or in a server handle of 0, which is why neither pointer is tested for null here.
    std::unique_ptr<COPCGroup> group(server->CreateGroup("G", true, 1000, &rate, 0.f));
    if (!group->isValid())
        failed << "CreateGroup";
    std::unique_ptr<COPCItem> item(group->AddItem("Tank1.Level", true));
    if (item->serverHandle() == 0)
        failed << "AddItem";
    QVector<OPCPropertyDescription> properties;
    QVector<OPCPropertyValue *> values;
    // The order of the conditions matters: value(1) gives null for a list that is too short, and
    // only after that test may the pointer be followed.
    if (!item->QueryProperties(properties) || properties.size() < 5
        || !item->ReadProperties(properties, values) || !values.value(1)
        || values.value(1)->value.dblVal != 1.0)
        failed << "Properties";
    // The values belong to the caller and are deleted outside the condition, so they are released
    // after a failed check too.
    qDeleteAll(values);
    OPCItemData data;
    // This expects the value 1 from init. The session goes on to write 2 and then 3, so the item
    // must be set back before another session can pass.
    if (!item->ReadValue(data, OPC_DS_DEVICE) || data.value.dblVal != 1.0)
        failed << "ReadValue";
    const VARIANT two = r8(2);
    if (!item->WriteValue(&two))
        failed << "WriteValue";
    Completions handler;
    if (!group->StartAsyncUpdates(&handler))
        failed << "StartAsyncUpdates";
    const VARIANT three = r8(3);
    std::unique_ptr<COPCTransaction> write(item->WriteValueAsync(&three, &handler, nullptr));
    std::unique_ptr<COPCTransaction> refresh(group->RefreshAsync(OPC_DS_CACHE, &handler));
    if (!write)
        failed << "WriteValueAsync";
    if (!refresh)
        failed << "RefreshAsync";
    drain();
    // Testing the pointer first keeps one failure from being counted twice: if the write could not
    // start, only WriteValueAsync is listed and not WriteComplete.
    if (write && !write->completed)
        failed << "WriteComplete";
    // A refresh has to bring back data for this very item, so completion alone is not enough.
    if (refresh && (!refresh->completed || refresh->items.value(item.get()) == nullptr))
        failed << "RefreshComplete";
    if (sawUpdate)
        *sawUpdate = !handler.updates.isEmpty();
    // The handler is a local declared after the group and would be destroyed before it, so the
    // subscription must end while the handler still exists. The item is then released before its
    // group.
    group->StopAsyncUpdates();
    item.reset();
    group.reset();
    return failed;
}

} // namespace

// Everything a session took from COM is given back: each interface reference (the server's
// objects are all deleted) and each task-allocated block the server handed out.
void tst_OpcWrappers::sessionGivesBackBlocksAndReferences()
{
    opcfake::setRemoteHost("pm1-opc", true);
    // The counts are compared with these starting values, not with zero, so anything already alive
    // does not disturb the result. The inner block ends the hosts and the held server before the
    // second reading.
    const int blocks = comstandin::liveTaskBlocks();
    const int objects = opcfake::liveComObjects();
    {
        CLocalHost local;
        bool update = false;
        QCOMPARE(runSession(local, "Vendor.DA.1", &update), QStringList());
        QVERIFY(update);
        // The first session leaves 3 in the item. Without this line the second would report
        // Properties and ReadValue as failed, since both expect 1.
        opcfake::setItem("Vendor.DA.1", "Tank1.Level", r8(1));   // the session wrote it
        CRemoteHost remote("pm1-opc");
        QCOMPARE(runSession(remote, "Vendor.DA.1"), QStringList());

        std::unique_ptr<COPCServer> held(local.ConnectServerByProgId("Vendor.DA.1"));
        QVERIFY(opcfake::liveComObjects() > objects);   // the count sees what a wrapper holds
    }
    QCOMPARE(comstandin::liveTaskBlocks(), blocks);
    QCOMPARE(opcfake::liveComObjects(), objects);
    // Balanced references alone would not show that the server was also told to drop its groups.
    QVERIFY(opcfake::groupNames("Vendor.DA.1").isEmpty());
}

// A ProgID becomes a class id through the registry: on this machine through CLSIDFromProgID,
// on another through its registry's "SOFTWARE\Classes\<ProgID>\CLSID", before any activation.
// A ProgID missing there connects nothing and activates nothing.
void tst_OpcWrappers::progIdThroughRegistry_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("local") << QString();
    QTest::newRow("remote") << "pm1-opc";
}

void tst_OpcWrappers::progIdThroughRegistry()
{
    QFETCH(QString, host);
    opcfake::setRemoteHost("pm1-opc", true);
    std::unique_ptr<COPCHost> machine(CreateHost(host));

    std::unique_ptr<COPCServer> server(machine->ConnectServerByProgId("Vendor.DA.1"));
    QVERIFY(server);
    QCOMPARE(server->name(), QString("Vendor.DA.1"));
    // A single activation means that looking up the class id did not activate anything, on either
    // kind of host.
    QCOMPARE(opcfake::activations().size(), 1);
    QCOMPARE(opcfake::activations().first().host, host);
    QCOMPARE(opcfake::activations().first().classId, opcfake::classIdOf("Vendor.DA.1"));
    if (!host.isEmpty())
        QCOMPARE(comstandin::registryConnections(), QStringList({host}));

    // The class object is still registered; only the registry no longer names it.
    comstandin::removeRegistryKey("SOFTWARE\\Classes\\Vendor.DA.1\\CLSID");
    QVERIFY(!machine->ConnectServerByProgId("Vendor.DA.1"));
    QVERIFY(!machine->ConnectServerByProgId("Missing.1"));
    // Both failed attempts ended at the registry lookup, so the count is still the 1 from the
    // first connection.
    QCOMPARE(opcfake::activations().size(), 1);
    // The class id alone decides what is activated; the second argument is no registered ProgID
    // and the connection still succeeds.
    std::unique_ptr<COPCServer> byClassId(machine->ConnectServer(opcfake::classIdOf("Vendor.DA.1"), "by class id"));
    QVERIFY(byClassId);
}

// The subscription is the group's connection point for IOPCDataCallback: updates reach the
// handler only between Advise and Unadvise, and a refused Advise starts nothing.
void tst_OpcWrappers::dataCallbackThroughConnectionPoint()
{
    OpenItem open;
    COPCGroup *group = open.group.get();
    // Taken with server, group and item already open, so a difference can only come from
    // subscribing.
    const int objects = opcfake::liveComObjects();

    opcfake::setAdviseFails("Vendor.DA.1", true);
    Completions handler;
    QVERIFY(!group->StartAsyncUpdates(&handler));
    QCOMPARE(opcfake::liveComObjects(), objects);   // the connection point was given back
    opcfake::setAdviseFails("Vendor.DA.1", false);

    // The refused attempt must not leave the group marked as subscribed, or this call would be
    // turned down like a second subscription.
    QVERIFY(group->StartAsyncUpdates(&handler));
    opcfake::advanceClock(1000);
    opcfake::setItem("Vendor.DA.1", "Tank1.Level", r8(7));
    drain();
    QCOMPARE(handler.updates, QVector<int>({1}));
    QVERIFY(group->StopAsyncUpdates());
    opcfake::setItem("Vendor.DA.1", "Tank1.Level", r8(8));
    // Processing events after the change to 8 gives a late update the chance to arrive, so the
    // unchanged {1} really shows that delivery has stopped.
    drain();
    QCOMPARE(handler.updates, QVector<int>({1}));
    QCOMPARE(opcfake::liveComObjects(), objects);
}

// A failed HRESULT of any server method fails that step alone (or what needs its result),
// and leaks nothing.
void tst_OpcWrappers::serverFailureHandled_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<HRESULT>("result");
    // Step names must be listed in the order in which runSession meets them, because the lists are
    // compared entry by entry.
    QTest::addColumn<QStringList>("failed");
    QTest::newRow("CreateInstance") << "CreateInstance" << E_OUTOFMEMORY << QStringList({"Connect"});
    QTest::newRow("GetStatus") << "GetStatus" << E_FAIL << QStringList({"QueryStatus"});
    QTest::newRow("BrowseOPCItemIDs") << "BrowseOPCItemIDs" << E_FAIL << QStringList({"BrowseItemIds"});
    // Without a group neither the item nor the subscription works. Properties is absent from the
    // list because those calls still succeed without a valid group.
    QTest::newRow("AddGroup") << "AddGroup" << E_FAIL
                              << QStringList({"CreateGroup", "AddItem", "ReadValue", "WriteValue",
                                              "StartAsyncUpdates", "WriteValueAsync", "RefreshAsync"});
    // The group itself is valid here, so StartAsyncUpdates still succeeds, while a refresh fails
    // with no item added.
    QTest::newRow("AddItems") << "AddItems" << opcfake::OPC_E_UNKNOWNITEMID
                              << QStringList({"AddItem", "ReadValue", "WriteValue", "WriteValueAsync",
                                              "RefreshAsync"});
    QTest::newRow("Read") << "Read" << E_FAIL << QStringList({"ReadValue"});
    QTest::newRow("Write") << "Write" << E_ACCESSDENIED << QStringList({"WriteValue"});
    QTest::newRow("WriteAsync") << "WriteAsync" << E_FAIL << QStringList({"WriteValueAsync"});
    QTest::newRow("Refresh2") << "Refresh2" << E_FAIL << QStringList({"RefreshAsync"});
}

void tst_OpcWrappers::serverFailureHandled()
{
    QFETCH(QString, method);
    QFETCH(HRESULT, result);
    QFETCH(QStringList, failed);
    const int blocks = comstandin::liveTaskBlocks();
    const int objects = opcfake::liveComObjects();
    // The failure is set before the session starts, so that it also covers the creation of the
    // server object.
    opcfake::failCall("Vendor.DA.1", method, result);
    CLocalHost host;
    // An exact match is required: a step that fails without being listed breaks the test just as
    // one that unexpectedly succeeds.
    QCOMPARE(runSession(host, "Vendor.DA.1"), failed);
    QCOMPARE(comstandin::liveTaskBlocks(), blocks);
    QCOMPARE(opcfake::liveComObjects(), objects);
}

// The GUI-less main supplies a QCoreApplication, which drain needs for processing events.
QTEST_GUILESS_MAIN(tst_OpcWrappers)
#include "tst_opcwrappers.moc"
