// A legacy Wyland instance (system 15) through the real loader, simulation off, its link on
// the Wyland bus master simulator on loopback: the commands of the first poll, a run restarted
// after a motor overload, a calibration run to its end and a silent bus master.
#include <wirefaults.h>
#include <wylandsimulator.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/setpointcases.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/tagrecorder.h>
#include <jorvvocabulary/actuatorvocabulary.h>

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
    void overloadRestartsTheRun_data();
    void overloadRestartsTheRun();
    void calibrationRunsToTheOpenEnd();
    void outOfRangeSetpointsAreLimited();
    void heartBeatStopsWhileSilent_data();
    void heartBeatStopsWhileSilent();

private:
    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

namespace {

constexpr int kZoneOverload = 0x02;  // a zone's alarm word: its motor was overloaded

QStringList commandsOf(const jvl::WylandSimulator &simulator)
{
    QStringList out;
    for (const jvl::WylandSimulator::Request &r : simulator.requests())
        out << QString::fromStdString(r.command);
    return out;
}

// The commands from the first one equal to `first` on, empty when it was not sent.
QStringList commandsFrom(const jvl::WylandSimulator &simulator, const QString &first)
{
    const QStringList all = commandsOf(simulator);
    const int at = all.indexOf(first);
    return at < 0 ? QStringList() : all.mid(at);
}

// A running instance of system 15 with 16 zones on the simulator, its first poll done.
struct WylandLine
{
    explicit WylandLine(ActuatorTestFixture &fixture, const QString &name, int retries = 5,
                        const QList<QPair<const char *, JorvVArray>> &stored = {})
        : p(name + QStringLiteral(".J-Serial"))
    {
        if (!simulator.listen(0))
            return;
        if (!fixture.seedTag(p, "jserial", ".Setup.ActuatorSystem", JorvVArray{15})
            || !fixture.seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{16})
            || !fixture.seedTag(p, "jserial", ".Setup.SimulationMode", JorvVArray{false})
            || !fixture.seedTag(p, "jserial", ".Setup.PositionNbrRetries", JorvVArray{retries}))
            return;
        for (const auto &s : stored) {
            if (!fixture.seedTag(p, "jserial", s.first, s.second))
                return;
        }
        loader = fixture.load(
            name, "jorv3jserial", {QStringLiteral("%1.Link.Settings=127.0.0.1:%2").arg(p).arg(simulator.port())});
        seeded = true;
    }
    ~WylandLine()
    {
        Fixture::unload(loader);
        simulator.stop();
    }
    // The first poll's feedbacks came back with their checksum.
    bool ready() const
    {
        return Fixture::value(p + ".Act.NbrSlaves").toInt() == 2
               && Fixture::list(p + ".Act.Position").value(15).toDouble() == 50.0;
    }

    jvl::WylandSimulator simulator{2};
    QString p;
    jvl::test::LoadedPlugin loader;
    bool seeded = false;
};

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

void tst_JSerialWyland::overloadRestartsTheRun_data()
{
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("overloadedRuns");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("reached");
    QTest::newRow("every run, limit 3") << 3 << -1 << 3 << false;
    QTest::newRow("first run only") << 5 << 1 << 2 << true;
}

void tst_JSerialWyland::overloadRestartsTheRun()
{
    QFETCH(int, retries);
    QFETCH(int, overloadedRuns);
    QFETCH(int, runs);
    QFETCH(bool, reached);
    WylandLine line(*m_fixture, QStringLiteral("WO%1").arg(retries), retries);
    QVERIFY(line.seeded);
    QTRY_VERIFY_WITH_TIMEOUT(line.ready(), 30000);
    line.simulator.setFault(jvl::WylandSimulator::Fault::Overload, 3, overloadedRuns);

    // Zone 3 (slave 0, motor 3) from 50 % to 55 %: code 0x87D0 - 200.
    JorvVArray setpoints;
    for (int z = 0; z < 16; ++z)
        setpoints.append(z == 3 ? 55.0 : 50.0);
    Fixture::write(line.p + ".Set.Position", 0, setpoints);
    const QString move = QStringLiteral("P038708");

    // The overloaded run is started again, up to the retry limit, then the feedbacks are read.
    QStringList expected{move};
    for (int k = 0; k < runs; ++k)
        expected << QStringLiteral("S");
    expected << QStringLiteral("I");
    QTRY_VERIFY_WITH_TIMEOUT(commandsFrom(line.simulator, move).size() >= expected.size(), 30000);
    QCOMPARE(commandsFrom(line.simulator, move).mid(0, expected.size()), expected);
    QCOMPARE(line.simulator.runsStarted(), runs);
    const uint16_t at = line.simulator.position(3);
    QCOMPARE(at == jvl::WylandSimulator::code(55.0), reached);
    QCOMPARE(line.simulator.position(4), jvl::WylandSimulator::code(50.0));
    // The feedback read after the last run shows where the motor stands.
    QTRY_COMPARE(Fixture::list(line.p + ".Act.Position").value(3).toDouble(), jvl::WylandSimulator::percent(at));
    QVERIFY(Fixture::list(line.p + ".AlarmData").value(4).toInt() & kZoneOverload);
}

void tst_JSerialWyland::calibrationRunsToTheOpenEnd()
{
    WylandLine line(*m_fixture, QStringLiteral("WC15"));
    QVERIFY(line.seeded);
    QTRY_VERIFY_WITH_TIMEOUT(line.ready(), 30000);

    // Calibrate zone 2: it runs in full steps toward the open end until it stops at the end
    // stop, its counter is preset to the calibration position and the feedbacks read again.
    JorvVArray command;
    for (int z = 0; z < 16; ++z)
        command.append(z == 2 ? int(jvl::ActuatorCommand::CalibrateActuator) : 0);
    jvl::test::TagRecorder positions(line.p + ".Act.Position");
    Fixture::write(line.p + ".Set.Command", 0, command);
    const QString preset = QStringLiteral("I027FB0");
    QTRY_VERIFY_WITH_TIMEOUT(commandsFrom(line.simulator, preset).size() >= 2, 60000);
    QCOMPARE(commandsFrom(line.simulator, preset).value(1), QStringLiteral("I"));
    QCOMPARE(Fixture::list(line.p + ".Set.Command").value(2).toInt(), 0);
    // The read after the preset shows the calibration position (the zone's set-point then
    // takes it back toward 50 %).
    auto presetShown = [&] {
        for (const jvl::test::TagRecorder::Update &u : positions.updates()) {
            if (2 >= u.index && 2 < u.index + u.values.size() && u.values.at(2 - u.index).toDouble() == 102.0)
                return true;
        }
        return false;
    };
    QTRY_VERIFY(presetShown());
    // Steps of 1023 codes: two free runs, then the one that met the end stop; nothing but
    // zone 2 was sent anywhere.
    QStringList run = commandsOf(line.simulator);
    run = run.mid(0, run.indexOf(preset) + 1);
    QCOMPARE(run.filter(QRegularExpression(QStringLiteral("^P"))).value(0), QStringLiteral("P0283D1"));
    QCOMPARE(run.count(QStringLiteral("S")), 3);
    QCOMPARE(run.filter(QRegularExpression(QStringLiteral("^I.+"))), QStringList{preset});
    QCOMPARE(run.filter(QRegularExpression(QStringLiteral("^P(?!02)"))), QStringList());
    // The other zones did not move, and no alarm stays for the calibrated one.
    QCOMPARE(line.simulator.position(3), jvl::WylandSimulator::code(50.0));
    QCOMPARE(Fixture::list(line.p + ".AlarmData").value(3).toInt(), 0);
}

// The kit's rule on the Wyland bus: each value of one write limited to 10 .. 90 %, one
// line; the motors run to the codes of the limits.
void tst_JSerialWyland::outOfRangeSetpointsAreLimited()
{
    WylandLine line(*m_fixture, QStringLiteral("WL15"), 5,
                    {{".Setup.PositionMinimum", JorvVArray{10.0}}, {".Setup.PositionMaximum", JorvVArray{90.0}}});
    QVERIFY(line.seeded);
    QTRY_VERIFY_WITH_TIMEOUT(line.ready(), 30000);
    jvl::test::LogCapture log;
    JorvVArray setpoints = jvl::test::OutOfRangeSetpointValues();
    while (setpoints.size() < 16)
        setpoints.append(50.0);
    Fixture::write(line.p + ".Set.Position", 0, setpoints);
    const QVector<double> limited = jvl::test::LimitedSetpoints(10.0, 90.0);
    for (int z = 0; z < limited.size(); ++z) {
        QTRY_COMPARE_WITH_TIMEOUT(line.simulator.position(z), jvl::WylandSimulator::code(limited[z]), 60000);
        QCOMPARE(Fixture::list(line.p + ".Set.Position").value(z).toDouble(), limited[z]);
    }
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(line.p + ".Set.Position"))), 1);
    QCOMPARE(line.simulator.position(4), jvl::WylandSimulator::code(50.0));
}

// The connection to the bus master stays, but the master answers nothing, or nothing
// that passes its check.
void tst_JSerialWyland::heartBeatStopsWhileSilent_data()
{
    // fault: the wire fault of every answer; none: the master falls silent. Answers a
    // minute late come long after each command's time-out; none may be taken for the
    // answer to a later command. counts: the answers are still taken; shown: the log line
    // whose count rises under the fault, where the link status cannot show it (lines keep
    // coming).
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("counts");
    QTest::addColumn<QString>("shown");
    QTest::newRow("silent master") << QByteArray() << false << QString();
    QTest::newRow("late answers") << QByteArray("delay:60000") << false << QString();
    // The flipped byte of each feedback read is a separator of the position list, which
    // neither a field nor the list's checksum covers: the list does not read, its checksum
    // is not taken, and the intact lines around it count nothing.
    QTest::newRow("corrupt") << QByteArray("corrupt") << false << QStringLiteral("checksum failure, feedbacks:");
    // A byte less shifts the list's fields: its checksum fails, the answer is not taken.
    QTest::newRow("drop") << QByteArray("drop") << false << QStringLiteral("checksum failure, feedbacks:");
    QTest::newRow("truncate") << QByteArray("truncate") << false << QString();
    // Bytes of no line after each whole answer: the answers are taken.
    QTest::newRow("garbage") << QByteArray("garbage") << true << QString();
}

void tst_JSerialWyland::heartBeatStopsWhileSilent()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, counts);
    QFETCH(QString, shown);
    jvl::test::LogCapture log;
    WylandLine line(*m_fixture, QStringLiteral("WHB"));
    QVERIFY(line.seeded);
    QTRY_VERIFY_WITH_TIMEOUT(line.ready(), 30000);
    const QString p = line.p;
    jvl::test::SilenceCheck check;
    check.heartBeat = p + ".Link.HeartBeat";
    check.pollCycleMs = Fixture::value(p + ".Link.PollCycle").toInt();
    check.linkTimeoutMs = Fixture::value(p + ".Link.Timeout").toInt();
    check.heartBeatPeriodMs = 0;  // one count per reply
    int shownBefore = 0;
    check.silence = [&line, &fault, &log, &shown, &shownBefore](bool on) {
        if (on && !shown.isEmpty())
            shownBefore = log.matching(shown).size();
        if (fault.isEmpty())
            line.simulator.setFault(on ? jvl::WylandSimulator::Fault::Silence : jvl::WylandSimulator::Fault::None);
        else
            jvl::sim::WireFaults::process().command(on ? fault.toStdString() : "off");
    };
    // The receive time-out's alarm, or the link dropped: the master, asked and silent, is
    // dropped and connected again, so a late answer finds no connection to come on; when
    // each command's reply wait drops it first, the receive time-out never runs out. Where
    // lines keep coming, more of the line that tells the fault than before it.
    check.faultShown = [&p, &log, &shown, &shownBefore] {
        if (!shown.isEmpty())
            return log.matching(shown).size() > shownBefore;
        return (Fixture::list(p + ".AlarmData").value(0).toInt() & 0x10) != 0
               || !Fixture::value(p + ".Link.Connected").toBool();
    };
    check.requests = [&line] { return line.simulator.requestCount(); };
    check.recovered = [&line] { return line.ready(); };
    const QString failed = counts ? jvl::test::CheckCountsThrough(check) : jvl::test::CheckSilence(check);
    jvl::sim::WireFaults::process().clear();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

QTEST_MAIN(tst_JSerialWyland)
#include "tst_jserialwyland.moc"
