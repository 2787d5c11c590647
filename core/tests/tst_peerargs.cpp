/*
 * Runs a table of parameter lists through two steps: PeerArgument reduces the list to one
 * argument, and ParsePeerArgument returns the role and fills in address and port. Each row states
 * all three results, so a change in either step shows up under the row's name.
 */
#include <QtTest/QtTest>

#include <jorvcore/peer/multipeer.h>
#include <jorvcore/peer/multipeerspur.h>

using jvl::UCON::MultiPeer;
using jvl::UCON::MultiPeerSpur;

// How a peer connection point's parameters pick its role, address and port.
class tst_PeerArgs : public QObject
{
    Q_OBJECT
private slots:
    void forms_data();
    void forms();
};

void tst_PeerArgs::forms_data()
{
    // Column names and types must match the QFETCH calls in forms().
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<bool>("daemon");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    QTest::newRow("no parameters") << QStringList() << true << "NULL" << 4801;
    QTest::newRow("DEST= address and port") << QStringList{"DEST=192.0.2.7:5000"} << false << "192.0.2.7" << 5000;
    QTest::newRow("dest= lower case, no port") << QStringList{"dest=192.0.2.7"} << false << "192.0.2.7" << 4801;
    QTest::newRow("NULL: port") << QStringList{"NULL:4900"} << true << "NULL" << 4900;
    QTest::newRow("null: lower case") << QStringList{"null:4903"} << true << "null" << 4903;
    QTest::newRow("DEST=NULL: port") << QStringList{"DEST=NULL:4801"} << true << "NULL" << 4801;
    QTest::newRow("DEST=-1: port") << QStringList{"DEST=-1:4902"} << true << "-1" << 4902;
    // 70000 exceeds 65535 and falls back to 4801; plain truncation to 16 bits would give 4464.
    QTest::newRow("port beyond 16 bits") << QStringList{"DEST=plant-host:70000"} << false << "plant-host" << 4801;
    QTest::newRow("port not a number") << QStringList{"DEST=plant-host:abc"} << false << "plant-host" << 4801;
    QTest::newRow("last match wins") << QStringList{"DEST=192.0.2.7:1", "NULL:2"} << true << "NULL" << 2;
    QTest::newRow("other parameters ignored") << QStringList{"--mt", "DEST=h:4000", "x"} << false << "h" << 4000;
    // The match is not tied to the start of the parameter: the text before DEST= is dropped,
    // leaving h2:4001.
    QTest::newRow("DEST= inside a parameter") << QStringList{"peerDEST=h2:4001"} << false << "h2" << 4001;
}

void tst_PeerArgs::forms()
{
    QFETCH(QStringList, parameters);
    QFETCH(bool, daemon);
    QFETCH(QString, address);
    QFETCH(int, port);

    QString a;
    // No row expects port 0, so a port left unwritten fails the comparison.
    quint16 p = 0;
    QCOMPARE(MultiPeerSpur::ParsePeerArgument(MultiPeer::PeerArgument(parameters), &a, &p), daemon);
    QCOMPARE(a, address);
    QCOMPARE(int(p), port);
}

QTEST_GUILESS_MAIN(tst_PeerArgs)
#include "tst_peerargs.moc"
