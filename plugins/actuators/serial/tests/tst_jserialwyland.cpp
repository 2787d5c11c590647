// A legacy Wyland instance (system 15) through the real loader, simulation off, its link on
// the Wyland bus master simulator on loopback: the commands of the first poll.
#include <wylandsimulator.h>

#include <jorvtestsupport/actuatortestfixture.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using Fixture = ActuatorTestFixture;

class tst_JSerialWyland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstPollReadsEverything();

private:
    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

namespace {

QStringList commandsOf(const jvl::WylandSimulator &simulator)
{
    QStringList out;
    for (const jvl::WylandSimulator::Request &r : simulator.requests())
        out << QString::fromStdString(r.command);
    return out;
}

} // namespace

void tst_JSerialWyland::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_JSerialWyland::firstPollReadsEverything()
{
    jvl::WylandSimulator simulator(2);
    QVERIFY(simulator.listen(0));
    const QString name = QStringLiteral("WS15");
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.ActuatorSystem", JorvVArray{15}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{16}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.SimulationMode", JorvVArray{false}));
    auto loader = m_fixture->load(
        name, "jorv3jserial", {QStringLiteral("%1.Link.Settings=127.0.0.1:%2").arg(p).arg(simulator.port())});
    QTRY_VERIFY(Fixture::value(p + ".Link.Connected").toBool());

    // The slave count from the master, the DIP switches of the master and of each slave, the
    // slaves' bus time-outs from the master, each slave's temperature, then the feedbacks.
    const QStringList fullRead{
        "MDM FF02 FF02", "MDM F000 F000", "MD0 F000 F000", "MD1 F000 F000",
        "MDM C080 C081", "MD0 C0F1 C0F1", "MD1 C0F1 C0F1", "I",
    };
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(simulator).size() >= fullRead.size(), 30000);
    QCOMPARE(commandsOf(simulator).mid(0, fullRead.size()), fullRead);
    QTRY_COMPARE(Fixture::value(p + ".Act.NbrSlaves").toInt(), 2);
    Fixture::unload(loader);
    simulator.stop();
}

QTEST_MAIN(tst_JSerialWyland)
#include "tst_jserialwyland.moc"
