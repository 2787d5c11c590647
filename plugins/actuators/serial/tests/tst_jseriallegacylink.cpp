// A legacy Wyland instance loaded through the real loader in simulation mode, its link on an
// echo server on loopback: every command goes out as the master's reply and comes back.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/tagrecorder.h>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::TagRecorder;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3jserial";

// Sends back what it receives, on a free loopback port.
class EchoServer : public QTcpServer
{
public:
    EchoServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
        });
    }
};

// The tag's values after each recorded update, the windows of change-only updates applied.
QList<QVector<double>> history(const TagRecorder &recorder, int zones)
{
    QList<QVector<double>> states;
    QVector<double> now(zones, 0.0);
    for (const TagRecorder::Update &u : recorder.updates()) {
        for (int i = 0; i < u.values.size() && u.index + i < zones; ++i)
            now[u.index + i] = u.values.at(i).toDouble();
        states << now;
    }
    return states;
}

} // namespace

class tst_JSerialLegacyLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void simulatedPositioningOverEcho_data();
    void simulatedPositioningOverEcho();

private:
    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_JSerialLegacyLink::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_JSerialLegacyLink::simulatedPositioningOverEcho_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<bool>("threaded");
    QTest::newRow("dilution") << 15 << false;
    QTest::newRow("slice lip, own thread") << 16 << true;
}

void tst_JSerialLegacyLink::simulatedPositioningOverEcho()
{
    QFETCH(int, system);
    QFETCH(bool, threaded);
    constexpr int kZones = 10;
    constexpr double kStepLimit = 10.0;  // % per positioning run: the Wyland maximum delta
    constexpr double kSettling = 0.3;    // three dead bands either side of the target
    constexpr double kCode = 0.0125;     // half a code step of 0.025 %
    EchoServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QString name = QStringLiteral("WY%1").arg(system);
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.ActuatorSystem", JorvVArray{system}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{kZones}));
    QStringList arguments{QStringLiteral("%1.Link.Settings=127.0.0.1:%2").arg(p).arg(server.serverPort())};
    if (threaded)
        arguments << p + QStringLiteral(".Link.Threaded=true");
    auto loader = m_fixture->load(name, kPlugin, arguments);
    // The tags reach the cloud one by one: the legacy ones may come after the positions.
    QTRY_VERIFY(Fixture::published(p + ".Act.Position"));
    QTRY_VERIFY(Fixture::published(p + ".Act.SlaveSwitches"));
    TagRecorder positions(p + ".Act.Position");
    TagRecorder beats(p + ".Link.HeartBeat");
    QTRY_VERIFY(Fixture::value(p + ".Link.Connected").toBool());

    // Every completed reply counts one beat; the full read of the first poll shows the two
    // simulated slaves.
    QTRY_VERIFY(beats.updates().size() >= 8);
    QTRY_COMPARE(Fixture::value(p + ".Act.NbrSlaves").toInt(), 2);

    const QVector<double> setpoints{35.0, 20.0, 5.0, 0.0, 12.5, 40.0, 27.0, 0.0, 3.0, 18.0};
    JorvVArray written;
    for (double s : setpoints)
        written.append(s);
    Fixture::write(p + ".Set.Position", 0, written);
    auto converged = [&] {
        const QVariantList now = Fixture::list(p + ".Act.Position");
        for (int z = 0; z < kZones; ++z) {
            if (std::fabs(now.value(z).toDouble() - setpoints[z]) > kSettling + kCode)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(converged(), 60000);

    // No zone moved more than one limited step, with its settling, between two published lists.
    const QList<QVector<double>> states = history(positions, kZones);
    QVERIFY(states.size() >= 4);
    for (int k = 1; k < states.size(); ++k) {
        for (int z = 0; z < kZones; ++z) {
            const double step = std::fabs(states[k][z] - states[k - 1][z]);
            QVERIFY2(step <= kStepLimit + 2 * (kSettling + kCode),
                     qPrintable(QStringLiteral("zone %1 moved %2 in one update").arg(z).arg(step)));
        }
    }

    // A command write runs its sequence: a reset of the consistency clears the master, whose
    // simulated "O.K." sets every feedback to the calibration preset.
    TagRecorder afterClear(p + ".Act.Position");
    JorvVArray command{0, 0, 9};  // ResetConsistency for zone 2
    Fixture::write(p + ".Set.Command", 0, command);
    auto cleared = [&] {
        for (const QVector<double> &state : history(afterClear, kZones)) {
            if (state == QVector<double>(kZones, 102.0))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(cleared(), 30000);
    QTRY_COMPARE(Fixture::list(p + ".Set.Command").value(2).toInt(), 0);

    // The heartbeat counts on by one per reply.
    int previous = -1;
    for (const TagRecorder::Update &u : beats.updates()) {
        const int beat = u.values.value(0).toInt();
        if (previous >= 0)
            QCOMPARE(beat, (previous + 1) % 100);
        previous = beat;
    }
    Fixture::unload(loader);
}

QTEST_MAIN(tst_JSerialLegacyLink)
#include "tst_jseriallegacylink.moc"
