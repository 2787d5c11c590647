// The server entry of an instance: which server the pattern chooses, what it publishes, the
// status poll with its latched failure, the heartbeat that follows the server's clock, and
// that remote activation stays authenticated.
#include "opcinstancefixture.h"

#include <jorvlib/conversions.h>

using opctest::Instance;
using opctest::kSim;
using opctest::textsOf;

// Runs a VOpcServer, connected through the Instance fixture, against the opcfake server and
// compares the entries it publishes with what the fake was told to do. Servers and host settings
// go into the fake before the connect call that depends on them. Polls are then started by hand
// through ServerStateTriggered or RefreshServerState, except in the timer test, which waits for
// one. Time stands still unless a test advances the fake clock, so heartbeat and latch results do
// not depend on the speed of the machine.
class tst_OpcServerLink : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so servers
    // added for one row are gone in the next.
    void init() { opcfake::reset(); }
    void choosesByPattern_data();
    void choosesByPattern();
    void unlistedServerByClassId();
    void statusPublishedAndFailureLatched();
    void heartbeatFollowsServerClock();
    void stateTimerRuns();
    void remoteActivationStaysAuthenticated();
};

void tst_OpcServerLink::choosesByPattern_data()
{
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("selected");

    const QStringList three{QStringLiteral("Other.Server.1"), kSim, QStringLiteral("Matrikon.OPC.Simulation.2")};
    // The entry ending in .2 fits the pattern as well, so kSim wins only through its earlier place
    // in the list.
    QTest::newRow("default pattern, first match") << three << QStringLiteral("Matrikon.OPC.Sim*") << kSim;
    // The lower-case name comes first and would be chosen if the match ignored case.
    QTest::newRow("case sensitive")
        << QStringList{QStringLiteral("matrikon.opc.simulation.1"), QStringLiteral("Matrikon.OPC.Simulation.2")}
        << QStringLiteral("Matrikon.OPC.Sim*") << QStringLiteral("Matrikon.OPC.Simulation.2");
    QTest::newRow("one character") << three << QStringLiteral("Matrikon.OPC.Simulation.?")
                                   << kSim;
    QTest::newRow("no match") << three << QStringLiteral("Kepware.*") << QString();
    // The leading space leaves nothing before the separator. An empty name pattern has to select
    // no server rather than the first one.
    QTest::newRow("no name pattern") << three << QStringLiteral(" { {") << QString();
}

void tst_OpcServerLink::choosesByPattern()
{
    QFETCH(QStringList, servers);
    QFETCH(QString, pattern);
    QFETCH(QString, selected);
    // The order of adding is the order of the listing, and the comparison of OpcServerList below
    // depends on it.
    for (const QString &progId : servers)
        opcfake::addServer(progId);
    Instance instance;
    opcdaclient::VOpcServer *server = instance.connect(QString(), pattern);

    QCOMPARE(server->SelectedServerName(), selected);
    QCOMPARE(textsOf(".OpcServerList"), servers);   // every listed server, matching or not
    // These checks work both ways: for a row with an empty selection they demand a null server and
    // no selected or state entry.
    QCOMPARE(server->Server() != nullptr, !selected.isEmpty());
    QCOMPARE(opctest::published(".OpcServerSelected"), !selected.isEmpty());
    QCOMPARE(opctest::published(".OpcServerState"), !selected.isEmpty());
    if (!selected.isEmpty())
        QCOMPARE(textsOf(".OpcServerSelected"), QStringList{selected});
}

// A host that lists nothing: the class id of the pattern reaches the server, under the
// name pattern as written.
void tst_OpcServerLink::unlistedServerByClassId()
{
    opcfake::ServerOptions hidden;
    hidden.listed = false;
    const QString classId = opcfake::addServer(QStringLiteral("Hidden.Server.1"), hidden);
    Instance instance;
    opcdaclient::VOpcServer *server = instance.connect(QString(), QStringLiteral("Hidden*") + QStringLiteral(" ") + classId);

    QVERIFY(server->Server());
    QCOMPARE(server->SelectedServerName(), QStringLiteral("Hidden*"));
    QCOMPARE(textsOf(".OpcServerSelected"), QStringList{QStringLiteral("Hidden*")});
    QVERIFY(!opctest::published(".OpcServerList"));

    // Without a class id there is nothing to fall back on.
    opcdaclient::VOpcServer *none = instance.connect(QString(), QStringLiteral("Hidden*"));
    QVERIFY(!none->Server());
    QVERIFY(none->SelectedServerName().isEmpty());
}

void tst_OpcServerLink::statusPublishedAndFailureLatched()
{
    opcfake::addServer(kSim);
    Instance instance;
    opcdaclient::VOpcServer *server = instance.connect();
    opctest::Watch state(opctest::kInstance + QStringLiteral(".OpcServerState"));

    // A poll that is carried out returns 1. The same call returns 2 further down, once the failure
    // is latched.
    QCOMPARE(server->RefreshServerState(true), 1);
    QStringList texts = textsOf(".OpcServerState");
    QCOMPARE(texts.size(), 10);
    // The expected time comes from the fake clock, so the machine's own time in this field would
    // fail the test.
    QCOMPARE(texts.at(1), jvl::Conversions::FileTime2QDateTime(opcfake::clock()).toString(Qt::ISODate));
    QCOMPARE(texts.at(3), QStringLiteral("1"));
    QCOMPARE(texts.at(9), opcfake::ServerOptions().vendor);
    QCOMPARE(state.lastUserData().toString(), QStringLiteral("publisher"));
    QVERIFY(!server->Failed());

    opcfake::setServerState(kSim, 4);   // suspended
    server->ServerStateTriggered();
    // The poll that finds the bad state still publishes it, and the latch only silences the polls
    // after it.
    QCOMPARE(textsOf(".OpcServerState").at(3), QStringLiteral("4"));
    QVERIFY(server->Failed());
    // Both snapshots are taken after the failing poll, so the comparisons below cover only what
    // happens later.
    const int updates = state.updates.size();
    const JorvVArray heartBeat = opctest::valuesOf(".OpcServerHeartBeat");

    // Latched: no more polls, no more state or heartbeat, even when the server recovers.
    opcfake::setServerState(kSim, 1);
    // Without this step the heartbeat would stand still anyway because the server time had not
    // moved, and its check would prove nothing about the latch.
    opcfake::advanceClock(5000);
    server->ServerStateTriggered();
    QCOMPARE(server->RefreshServerState(true), 2);
    QCOMPARE(state.updates.size(), updates);
    QCOMPARE(opctest::valuesOf(".OpcServerHeartBeat"), heartBeat);
}

void tst_OpcServerLink::heartbeatFollowsServerClock()
{
    opcfake::addServer(kSim);
    Instance instance;
    opcdaclient::VOpcServer *server = instance.connect();
    auto beat = [] { return opctest::valuesOf(".OpcServerHeartBeat").value(0).toInt(); };
    QCOMPARE(beat(), 0);

    // The first poll counts as a beat although the clock has not moved since connecting: 0 becomes
    // 1, two polls at the same time leave 1, and one more after 1000 makes 2.
    server->ServerStateTriggered();
    QCOMPARE(beat(), 1);
    server->ServerStateTriggered();   // the clock stands still: no beat
    server->ServerStateTriggered();
    QCOMPARE(beat(), 1);
    opcfake::advanceClock(1000);
    server->ServerStateTriggered();
    QCOMPARE(beat(), 2);
    // A standing clock holds back the beat but is not treated as a failure.
    QVERIFY(!server->Failed());
    QCOMPARE(server->ServerCurrentTime(), jvl::Conversions::FileTime2QDateTime(opcfake::clock()));
}

void tst_OpcServerLink::stateTimerRuns()
{
    opcfake::addServer(kSim);
    Instance instance;
    instance.connect();
    opctest::Watch state(opctest::kInstance + QStringLiteral(".OpcServerState"));
    // Nothing triggers a poll here; the macro runs the event loop until the instance's own timer
    // has done so. Using value(3) instead of at(3) tolerates a list that is still too short.
    QTRY_COMPARE(textsOf(".OpcServerState").value(3), QStringLiteral("1"));
    instance.server.reset();
    QVERIFY(!opctest::published(".OpcServerState"));
    QVERIFY(!opctest::published(".OpcServerHeartBeat"));
    QVERIFY(!opctest::published(".OpcServerList"));
}

// DCOM to another host asks for connect-level authentication and never falls back to none,
// also when the host refuses that level.
void tst_OpcServerLink::remoteActivationStaysAuthenticated()
{
    opcfake::addServer(kSim);
    // In upper case this name is not taken for the local machine, so the connection goes the
    // remote way.
    opcfake::setRemoteHost(QStringLiteral("LOCALHOST"), true);
    Instance instance;
    QVERIFY(instance.connect(QStringLiteral("LOCALHOST"))->Server());

    // This host demands more than connect level, so the connection must fail instead of being
    // tried again with less.
    opcfake::setRemoteHost(QStringLiteral("opc-host"), true, opcfake::AuthnPktPrivacy);
    QVERIFY(!instance.connect(QStringLiteral("opc-host"))->Server());

    const QVector<opcfake::Activation> activations = opcfake::activations();
    // The loop below would pass on an empty log, so a minimum count is checked first.
    QVERIFY(activations.size() >= 3);
    for (const opcfake::Activation &a : activations) {
        QVERIFY2(a.authnLevel >= opcfake::AuthnConnect, qPrintable(a.host));
        QCOMPARE(a.impersonationLevel, DWORD(3));
    }
}

QTEST_GUILESS_MAIN(tst_OpcServerLink)
#include "tst_opcserverlink.moc"
