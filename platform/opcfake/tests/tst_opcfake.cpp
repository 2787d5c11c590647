/*
 * Drives the in-memory server through its free functions, naming servers by program id and groups
 * and items by the handles returned from earlier calls, and checks result codes, out values and
 * recorded callbacks. A slot that needs servers builds its own: a server first, then its items,
 * then a group, then group items that refer to the server's items. The callback slots also advise
 * a Sink, act, and run the event loop with drain before they look at what the Sink holds. Nothing
 * may have reached a Sink before that, so a check placed ahead of drain sees empty lists.
 */
#include <QtTest/QtTest>

#include <opcfake.h>

// The in-memory OPC server: the server list, items and their clock, groups with reads and
// writes, and the callbacks that arrive through the event loop only while a sink is advised.
class tst_OpcFake : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test slot, so slots can reuse names such as "S" and count
    // activations or writes from zero.
    void init() { opcfake::reset(); }
    void serverListAndActivation();
    void itemsPropertiesAndBrowse();
    void groupReadsAndWrites();
    void callbacksThroughEventLoop();
    void heldWriteCanBeCancelled();
};

namespace {

// A VT_R8 value owns no memory, so the tests pass these VARIANTs around without ever calling
// VariantClear.
VARIANT r8(double value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

// A delivery may post the next (a completed write posts its data change).
void drain()
{
    // processEvents returns once nothing is pending, so the fixed number of passes follows a chain
    // of deliveries without waiting for more.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Only records what arrives, in order of arrival, so a test can check afterwards both the number
// and the sequence of callbacks.
struct Sink : opcfake::DataCallback
{
    // Each entry pairs the transaction id with the items of one callback: 0 for a subscription
    // update, the caller's own id for a refresh.
    QVector<QPair<DWORD, QVector<opcfake::ItemState>>> changes;
    QVector<QPair<DWORD, HRESULT>> writes;
    QVector<DWORD> cancels;
    void onDataChange(DWORD transactionId, DWORD, const QVector<opcfake::ItemState> &items) override
    {
        changes.append(qMakePair(transactionId, items));
    }
    void onWriteComplete(DWORD transactionId, DWORD, const QVector<QPair<DWORD, HRESULT>> &results) override
    {
        // Flattens the results to one entry per item and drops the item's handle, so a completion
        // with two items would add two entries with the same transaction id.
        for (const auto &r : results)
            writes.append(qMakePair(transactionId, r.second));
    }
    void onCancelComplete(DWORD transactionId, DWORD) override { cancels.append(transactionId); }
};

} // namespace

void tst_OpcFake::serverListAndActivation()
{
    const QString a = opcfake::addServer("Vendor.Server.1");
    opcfake::addServer("Other.Server.2", {false, false, {}});
    // The list keeps the order of registration; sorted by name, "Other.Server.2" would come first.
    QCOMPARE(opcfake::progIds(), QStringList({"Vendor.Server.1", "Other.Server.2"}));
    QCOMPARE(opcfake::classIdOf("Vendor.Server.1"), a);
    // The lookup by class id must ignore case, hence the lower-case copy.
    QCOMPARE(opcfake::progIdOf(a.toLower()), QString("Vendor.Server.1"));
    QVERIFY(!opcfake::serverOptions("Other.Server.2").properties);

    // An empty host needs no setup, while a named host is refused until setRemoteHost admits it,
    // and even then a call with AuthnNone is refused.
    QCOMPARE(opcfake::activate("", a, opcfake::AuthnConnect, 3), S_OK);
    QCOMPARE(opcfake::activate("pm1", a, opcfake::AuthnConnect, 3), opcfake::E_ACCESSDENIED);
    opcfake::setRemoteHost("pm1", true);
    QCOMPARE(opcfake::activate("pm1", a, opcfake::AuthnNone, 3), opcfake::E_ACCESSDENIED);
    QCOMPARE(opcfake::activate("pm1", a, opcfake::AuthnConnect, 3), S_OK);
    QCOMPARE(opcfake::activate("pm1", "{00000000-0000-0000-0000-000000000000}", opcfake::AuthnConnect, 3),
             opcfake::REGDB_E_CLASSNOTREG);
    // Refused attempts are logged too: of the five entries, index 2 is the AuthnNone call and
    // index 3 the first success on "pm1".
    const auto log = opcfake::activations();
    QCOMPARE(log.size(), 5);
    QCOMPARE(log[2].authnLevel, DWORD(opcfake::AuthnNone));
    QVERIFY(log[3].succeeded);
}

void tst_OpcFake::itemsPropertiesAndBrowse()
{
    opcfake::addServer("S");
    opcfake::advanceClock(1500);
    // Nothing below advances the clock, so the status read at the end must report this same time
    // in both halves.
    const FILETIME now = opcfake::clock();
    opcfake::setItem("S", "b.Level", r8(1.5));
    opcfake::setItem("S", "a.Flow", r8(2), opcfake::QualityGood, opcfake::AccessReadable);
    QCOMPARE(opcfake::browse("S"), QStringList({"a.Flow", "b.Level"}));

    QVector<opcfake::Property> properties;
    QCOMPARE(opcfake::queryProperties("S", "a.Flow", &properties), S_OK);
    QCOMPARE(properties.size(), 5);
    QVector<opcfake::ItemState> values;
    // An unknown property fails only in its own entry: the call returns S_OK, 1 yields the value
    // type, 5 the access rights, and 999 carries an error.
    QCOMPARE(opcfake::readProperties("S", "a.Flow", {1, 5, 999}, &values), S_OK);
    QCOMPARE(values[0].value.iVal, SHORT(VT_R8));
    QCOMPARE(values[1].value.lVal, LONG(opcfake::AccessReadable));
    QVERIFY(FAILED(values[2].error));
    QCOMPARE(opcfake::queryProperties("S", "nothing", &properties), opcfake::OPC_E_UNKNOWNITEMID);

    // The item "x" exists here, so the query can only fail because of the server's options.
    opcfake::addServer("Bare", {true, false, {}});
    opcfake::setItem("Bare", "x", r8(0));
    QVERIFY(FAILED(opcfake::queryProperties("Bare", "x", &properties)));

    const opcfake::ServerStatus status = opcfake::status("S");
    QCOMPARE(status.currentTime.dwLowDateTime, now.dwLowDateTime);
    QCOMPARE(status.currentTime.dwHighDateTime, now.dwHighDateTime);
}

void tst_OpcFake::groupReadsAndWrites()
{
    opcfake::addServer("S");
    opcfake::setItem("S", "w", r8(1));
    opcfake::setItem("S", "r", r8(2), opcfake::QualityGood, opcfake::AccessReadable);
    // The server's rate overrides the request: the group asks for 100 and is told 500.
    opcfake::setRevisedRate("S", 500);
    DWORD group = 0, rate = 0;
    QCOMPARE(opcfake::addGroup("S", "G", true, 100, 0.f, &group, &rate), S_OK);
    QCOMPARE(rate, DWORD(500));
    DWORD other = 0;
    QVERIFY(FAILED(opcfake::addGroup("S", "G", true, 100, 0.f, &other, &rate)));

    DWORD w = 0, r = 0, access = 0;
    VARTYPE type = 0;
    QCOMPARE(opcfake::addItem("S", group, "w", true, 7, &w, &type, &access), S_OK);
    QCOMPARE(type, VARTYPE(VT_R8));
    QCOMPARE(opcfake::addItem("S", group, "r", true, 8, &r, &type, &access), S_OK);
    // The refused add gets the same out variables, so the checks of access and of writing through
    // r rely on it leaving both as the add of "r" set them.
    QCOMPARE(opcfake::addItem("S", group, "none", true, 9, &r, &type, &access),
             opcfake::OPC_E_UNKNOWNITEMID);
    QCOMPARE(access, DWORD(opcfake::AccessReadable));

    // Moves the clock past the time at which "w" was set, so the time stamp checked below must
    // come from the write.
    opcfake::advanceClock(10);
    QCOMPARE(opcfake::write("S", group, w, r8(3)), S_OK);
    QCOMPARE(opcfake::write("S", group, r, r8(3)), opcfake::OPC_E_BADRIGHTS);
    opcfake::ItemState state;
    QCOMPARE(opcfake::read("S", group, w, opcfake::SourceDevice, &state), S_OK);
    QCOMPARE(state.value.dblVal, 3.0);
    QCOMPARE(state.clientHandle, DWORD(7));
    QCOMPARE(state.timeStamp.dwLowDateTime, opcfake::clock().dwLowDateTime);

    // An injected failure shows in the return value, S_FALSE with the item's own error, and the
    // attempt still counts: one good write plus this one makes 2.
    opcfake::injectWriteError("S", "w", E_FAIL);
    DWORD cancelId = 0;
    HRESULT itemError = S_OK;
    QCOMPARE(opcfake::writeAsync("S", group, w, r8(4), 11, &cancelId, &itemError), S_FALSE);
    QCOMPARE(itemError, E_FAIL);
    QCOMPARE(opcfake::writeCount("S", "w"), 2);
}

void tst_OpcFake::callbacksThroughEventLoop()
{
    opcfake::addServer("S");
    opcfake::setItem("S", "w", r8(1));
    DWORD group = 0, item = 0, cookie = 0, cancelId = 0;
    QCOMPARE(opcfake::addGroup("S", "G", true, 100, 0.f, &group, nullptr), S_OK);
    QCOMPARE(opcfake::addItem("S", group, "w", true, 42, &item, nullptr, nullptr), S_OK);
    Sink sink;
    QCOMPARE(opcfake::advise("S", group, &sink, &cookie), S_OK);
    Sink second;
    DWORD secondCookie = 0;
    // A group accepts one sink at a time.
    QCOMPARE(opcfake::advise("S", group, &second, &secondCookie), opcfake::CONNECT_E_ADVISELIMIT);

    opcfake::setItem("S", "w", r8(2));
    opcfake::setItem("S", "w", r8(2));   // unchanged: no update
    HRESULT itemError = E_FAIL;
    QCOMPARE(opcfake::writeAsync("S", group, item, r8(5), 0x1234, &cancelId, &itemError), S_OK);
    QVERIFY(sink.changes.isEmpty() && sink.writes.isEmpty());   // nothing synchronous
    drain();
    // Draining first keeps the refresh last in the list; it delivers under id 77 although the
    // value has not changed since the write.
    QCOMPARE(opcfake::refresh("S", group, opcfake::SourceCache, 77, &cancelId), S_OK);
    drain();

    QCOMPARE(sink.writes.size(), 1);
    QCOMPARE(sink.writes[0], qMakePair(DWORD(0x1234), S_OK));
    // The subscription update, the write's own change, then the refresh.
    QCOMPARE(sink.changes.size(), 3);
    QCOMPARE(sink.changes[0].first, DWORD(0));
    QCOMPARE(sink.changes[0].second[0].clientHandle, DWORD(42));
    QCOMPARE(sink.changes[2].first, DWORD(77));
    QCOMPARE(sink.changes[2].second[0].value.dblVal, 5.0);

    // An update queued before unadvise never reaches the sink.
    opcfake::setItem("S", "w", r8(9));
    QCOMPARE(opcfake::unadvise("S", group, cookie), S_OK);
    drain();
    QCOMPARE(sink.changes.size(), 3);
}

void tst_OpcFake::heldWriteCanBeCancelled()
{
    opcfake::addServer("S");
    opcfake::setItem("S", "w", r8(1));
    DWORD group = 0, item = 0, cookie = 0, first = 0, second = 0;
    HRESULT itemError = S_OK;
    opcfake::addGroup("S", "G", true, 100, 0.f, &group, nullptr);
    opcfake::addItem("S", group, "w", true, 1, &item, nullptr, nullptr);
    Sink sink;
    opcfake::advise("S", group, &sink, &cookie);
    // Holding must start before the writes, so that both are still pending when the first one is
    // cancelled.
    opcfake::holdAsyncWrites("S", true);
    opcfake::writeAsync("S", group, item, r8(2), 5, &first, &itemError);
    opcfake::writeAsync("S", group, item, r8(3), 6, &second, &itemError);
    QCOMPARE(opcfake::cancel("S", group, first), S_OK);
    opcfake::releaseAsyncWrites("S");
    drain();
    QCOMPARE(sink.cancels, QVector<DWORD>({5}));
    QCOMPARE(sink.writes.size(), 1);
    QCOMPARE(sink.writes[0].first, DWORD(6));
    // The cancelled write never reached the item, so only the released one is counted.
    QCOMPARE(opcfake::writeCount("S", "w"), 1);
}

// Creates the QCoreApplication that drain needs, without requiring a display.
QTEST_GUILESS_MAIN(tst_OpcFake)
#include "tst_opcfake.moc"
