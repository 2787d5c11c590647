// The reply handling of a DE instance against the DE controller simulator and its request
// log: the chain of batches after the first answer, step-limited setpoints, a zone that
// stops answering, service mode and the operator's commands.
#include "de485testload.h"
#include "desimulator.h"

#include <controlport.h>
#include <wirefaults.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/faultcontrol.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/setpointcases.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::DeSimulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const int kWait = 30000;  // ms, generous for a loaded machine

// The command of a logged request: "[D01:SET POINT:200]" -> "SET POINT:200".
std::string Command(const DeSimulator::Request &r)
{
    const size_t colon = r.request.find(':');
    return colon == std::string::npos ? r.request : r.request.substr(colon + 1, r.request.size() - colon - 2);
}

// The commands the actuators received, each run of one command (a batch) once.
QStringList Batches(const DeSimulator &sim)
{
    QStringList runs;
    for (const DeSimulator::Request &r : sim.requests()) {
        QString command = QString::fromStdString(Command(r));
        command = command.section(QLatin1Char(':'), 0, 0) == QLatin1String("SET POINT") ? QStringLiteral("SET POINT") : command;
        if (runs.isEmpty() || runs.last() != command)
            runs << command;
    }
    return runs;
}

QStringList Requests(const DeSimulator &sim, const std::string &address, const std::string &command)
{
    QStringList found;
    for (const DeSimulator::Request &r : sim.requests()) {
        if (r.request.rfind("[" + address + ":" + command, 0) == 0)
            found << QString::fromStdString(r.request);
    }
    return found;
}

// What the actuators took, as the simulator's control port reports it.
struct Watched
{
    int count = -1;
    double low = 0.0;
    double high = 0.0;
};

Watched SetpointsTaken(jvl::test::FaultControl &control)
{
    static const QRegularExpression answer(QStringLiteral("^ok count=(\\d+) zeros=\\d+ low=(\\S+) high=(\\S+)$"));
    const QRegularExpressionMatch m = answer.match(QString::fromLatin1(control.command("setpoints")));
    Watched w;
    if (m.hasMatch())
        w = Watched{m.captured(1).toInt(), m.captured(2).toDouble(), m.captured(3).toDouble()};
    return w;
}

QVariantList Filled(int n, const QVariant &value)
{
    QVariantList values;
    for (int i = 0; i < n; ++i)
        values << value;
    return values;
}

} // namespace

class tst_DE485Replies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstAnswerChain_data();
    void firstAnswerChain();
    void stepLimitedSetpoints();
    void hostileSetpointsWithinLimits_data();
    void hostileSetpointsWithinLimits();
    void edgesLearnedAfterAWrite();
    void edgesKeptWhenTheirAnswerIsLost();
    void silentZoneFails();
    void positionError();
    void neighboursOfFailedZone_data();
    void neighboursOfFailedZone();
    void displayInVolts_data();
    void displayInVolts();
    void commands_data();
    void commands();

private:
    // Seeds the links onto the simulator's ports, the shortest poll cycle, the extensive log
    // and the extra settings before the instance's first start, then loads it.
    jvl::test::LoadedPlugin start(const QString &name, const DeSimulator &sim, const QStringList &arguments,
                                  const jvl::test::DeSettings &settings = {});

    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_DE485Replies::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

jvl::test::LoadedPlugin tst_DE485Replies::start(const QString &name, const DeSimulator &sim, const QStringList &arguments,
                                                const jvl::test::DeSettings &settings)
{
    jvl::test::DeSettings all{{QStringLiteral(".VerboseLevel"), JorvVArray{3}},
                              {QStringLiteral(".System.PollCycle"), JorvVArray{500}}};
    all << settings;
    return jvl::test::LoadDeInstance(*m_fixture, name, sim, arguments, all);
}

void tst_DE485Replies::firstAnswerChain_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<QVariantList>("values");
    // Dilution reads versions and edges and sets the volts display; slice lip reads versions,
    // slopes and offsets and ADC offsets and polls the status again. The second STATUS batch
    // positions nothing (every zone in service mode) and reads the ADC.
    QTest::newRow("dilution") << 0 << QStringList{"STATUS", "VERSION", "GETLIMITS", "VOLT:OFF", "STATUS", "ADC"}
                              << ".Actuator.UpperEdges" << QVariantList{95, 95};
    QTest::newRow("slice lip") << 1 << QStringList{"STATUS", "VERSION", "GETSLOPE", "GETADCOFS", "STATUS", "ADC"}
                               << ".Actuator.Position.Slope" << QVariantList{9000, 9000};
}

void tst_DE485Replies::firstAnswerChain()
{
    QFETCH(int, type);
    QFETCH(QStringList, batches);
    QFETCH(QString, readBack);
    QFETCH(QVariantList, values);
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    const QString name = QStringLiteral("FA%1").arg(type);
    const QString p = name + QStringLiteral(".DE485");
    auto loader = start(name, sim, {p + ".System.Type=" + QString::number(type), p + ".NbrZones=2"});
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(Batches(sim).size() >= batches.size(), kWait);
    QCOMPARE(Batches(sim).mid(0, batches.size()), batches);
    QCOMPARE(Fixture::list(p + ".Actuator.Versions"), (QVariantList{"1.99", "1.99"}));
    QCOMPARE(Fixture::list(p + readBack), values);
    QCOMPARE(Fixture::value(p + ".Actuator.NbrZones").toInt(), 2);
    // The first answers are feedbacks and setpoints alike: nothing moves at start.
    QCOMPARE(Fixture::list(p + ".Actuator.Feedbacks"), (QVariantList{50.0, 50.0}));
    QCOMPARE(Fixture::list(p + ".Actuator.Setpoints"), (QVariantList{50.0, 50.0}));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{1, 1}), kWait);
    QVERIFY(Requests(sim, type == 0 ? "D01" : "A01", "SET POINT").isEmpty());
    Fixture::unload(loader);
}

void tst_DE485Replies::stepLimitedSetpoints()
{
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    sim.setPosition("D01", 10);
    LogCapture log;
    const QString p = QStringLiteral("SL.DE485");
    auto loader = start("SL", sim, {"SL.DE485.System.Type=0", "SL.DE485.NbrZones=2"},
                        {{QStringLiteral(".Setpoint.DeltaMax"), JorvVArray{10.0}}});
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{1, 1}), kWait);
    QCOMPARE(Fixture::value(p + ".Actuator.Feedbacks").toDouble(), 10.0);
    // A zone in service mode is locked out: its setpoint is not sent but follows the feedback.
    Fixture::write(p + ".Actuator.Setpoints", 1, QVariant(80.0));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("updating '%1.Actuator.Setpoints' [0-1]: (10, 50)").arg(p)), kWait);
    QCOMPARE(Fixture::value(p + ".Actuator.Setpoints", 1).toDouble(), 50.0);
    // Zone 1 out of service mode first, so that its setpoint is not taken back to the feedback.
    Fixture::write(p + ".Actuator.ServiceMode", 0, QVariant(false));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{0, 1}), kWait);
    Fixture::write(p + ".Actuator.Setpoints", 0, QVariant(50.0));
    QTRY_COMPARE_WITH_TIMEOUT(sim.position("D01"), 50, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Actuator.Feedbacks").toDouble(), 50.0, kWait);
    // One step of at most 10 per STATUS batch, each from the feedback reached.
    QCOMPARE(Requests(sim, "D01", "SET POINT"),
             (QStringList{"[D01:SET POINT:020]", "[D01:SET POINT:030]", "[D01:SET POINT:040]", "[D01:SET POINT:050]"}));
    // Zone 2 stays in service mode: never positioned.
    QVERIFY(Requests(sim, "D02", "SET POINT").isEmpty());
    QCOMPARE(sim.position("D02"), 50);
    Fixture::unload(loader);
}

// Set-points beyond what the actuators can reach, written as a plant's DE1 is set up (ten
// dilution zones, released from service mode): each zone's set-point is limited to the
// edges its actuator reports within 0 to 100 %, or to 0 to 100 % where it reports none, with
// one line for the write; NaN is refused. The actuators' side of the wire sees nothing beyond.
void tst_DE485Replies::hostileSetpointsWithinLimits_data()
{
    QTest::addColumn<bool>("reported");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::newRow("edges reported") << true << 5 << 95 << 5.0 << 95.0;
    QTest::newRow("no edges reported") << false << 0 << 0 << 0.0 << 100.0;
    QTest::newRow("edges beyond 0 to 100 %") << true << -20 << 120 << 0.0 << 100.0;
}

void tst_DE485Replies::hostileSetpointsWithinLimits()
{
    QFETCH(bool, reported);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    const int zones = 10;
    DeSimulator sim(1);
    sim.setEdges(reported, lower, upper);
    QVERIFY(sim.listen());
    jvl::sim::ControlPort port(jvl::sim::WireFaults::process());
    QVERIFY(port.listen());
    jvl::test::FaultControl control(port.port());
    QVERIFY(control.command("setpoints reset").startsWith("ok count=0 "));
    const QString name = QStringLiteral("HL%1").arg(reported ? QString::number(upper) : QStringLiteral("N"));
    const QString p = name + QStringLiteral(".DE485");
    const QString setpoints = p + QStringLiteral(".Actuator.Setpoints");
    auto loader = start(name, sim, {p + ".System.Type=0", p + ".NbrZones=10"},
                        {{QStringLiteral(".System.PollCycle"), JorvVArray{1000}},
                         {QStringLiteral(".Setpoint.Deadband"), JorvVArray{0.51}}});
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), Filled(zones, 1), kWait);
    const QVariantList released = Filled(zones, false);
    Fixture::write(p + ".Actuator.ServiceMode", 0, JorvVArray(released.begin(), released.end()));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), Filled(zones, 0), kWait);

    LogCapture log;
    Fixture::write(setpoints, 0, jvl::test::OutOfRangeSetpointValues());
    const QVector<double> limited = jvl::test::LimitedSetpoints(minimum, maximum);
    for (int z = 0; z < limited.size(); ++z) {
        const std::string address = QStringLiteral("D%1").arg(z + 1, 2, 10, QLatin1Char('0')).toStdString();
        QTRY_COMPARE_WITH_TIMEOUT(sim.position(address), int(limited[z]), kWait);
        QCOMPARE(Fixture::value(setpoints, z).toDouble(), limited[z]);
    }
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(setpoints))), 1);
    QVERIFY(log.contains(QStringLiteral("outside %1 to %2 limited: zone 1 -50 -> %1,").arg(minimum).arg(maximum)));
    Fixture::write(setpoints, 4, QVariant(qQNaN()));
    QTRY_VERIFY_WITH_TIMEOUT(
        log.contains(QStringLiteral("refused a write of 1 value(s) to '%1' [4]: a non-finite value").arg(setpoints)), kWait);
    // A few batches later: each actuator took its one set-point and is not asked again.
    const int polls = log.matching(QStringLiteral("received KC_DE_STATUS message")).size();
    QTRY_VERIFY_WITH_TIMEOUT(log.matching(QStringLiteral("received KC_DE_STATUS message")).size() >= polls + 3, kWait);
    QCOMPARE(Fixture::value(setpoints, 4).toDouble(), 50.0);
    QCOMPARE(sim.position("D05"), 50);
    QCOMPARE(Fixture::list(p + ".Actuator.ZoneStatus"), Filled(zones, 0));
    const Watched taken = SetpointsTaken(control);
    QCOMPARE(taken.count, 4);
    QCOMPARE(taken.low, minimum);
    QCOMPARE(taken.high, maximum);
    Fixture::unload(loader);
}

// A set-point written before the actuators reported their edges (0 to 100 % then) and beyond
// them is corrected on the tag once they are known, with one line, and the actuator is taken
// back to its edge once: the positioning does not chase what it cannot reach.
void tst_DE485Replies::edgesLearnedAfterAWrite()
{
    DeSimulator sim(1);
    sim.setEdges(false);
    QVERIFY(sim.listen());
    const QString p = QStringLiteral("EL.DE485");
    auto loader = start("EL", sim, {"EL.DE485.System.Type=0", "EL.DE485.NbrZones=2"});
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{1, 1}), kWait);
    Fixture::write(p + ".Actuator.ServiceMode", 0, JorvVArray{false, false});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{0, 0}), kWait);
    Fixture::write(p + ".Actuator.Setpoints", 0, QVariant(98.0));
    QTRY_COMPARE_WITH_TIMEOUT(sim.position("D01"), 98, kWait);

    // The zone count changes for a batch: the versions and the edges are read again.
    LogCapture log;
    sim.setEdges(true, 5, 95);
    sim.setSilentAddresses({"D02"});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Actuator.UpperEdges").toInt(), 95, kWait);
    sim.setSilentAddresses({});
    QTRY_COMPARE_WITH_TIMEOUT(sim.position("D01"), 95, kWait);
    QCOMPARE(Fixture::value(p + ".Actuator.Setpoints").toDouble(), 95.0);
    QCOMPARE(log.matching(QStringLiteral("'%1.Actuator.Setpoints': 1 set-point(s) outside 5 to 95 limited: zone 1 98 -> 95")
                              .arg(p)).size(),
             1);
    const int polls = log.matching(QStringLiteral("received KC_DE_STATUS message")).size();
    QTRY_VERIFY_WITH_TIMEOUT(log.matching(QStringLiteral("received KC_DE_STATUS message")).size() >= polls + 3, kWait);
    QCOMPARE(Requests(sim, "D01", "SET POINT"), (QStringList{"[D01:SET POINT:098]", "[D01:SET POINT:095]"}));
    QCOMPARE(Fixture::list(p + ".Actuator.ZoneStatus").value(0).toInt() & 4, 0);
    Fixture::unload(loader);
}

// The edges are read again when the zone count changes; a zone that does not answer then
// keeps the edges its actuator reported before, and its set-points stay limited to them.
void tst_DE485Replies::edgesKeptWhenTheirAnswerIsLost()
{
    DeSimulator sim(1);
    sim.setEdges(true, 5, 95);
    QVERIFY(sim.listen());
    const QString p = QStringLiteral("EK.DE485");
    auto loader = start("EK", sim, {"EK.DE485.System.Type=0", "EK.DE485.NbrZones=2"});
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{1, 1}), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.UpperEdges"), (QVariantList{95, 95}), kWait);

    LogCapture log;
    sim.setSilentAddresses({"D02"});
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("received KC_DE_GET_LIMITS message")), kWait);
    QCOMPARE(Fixture::list(p + ".Actuator.LowerEdges"), (QVariantList{5, 5}));
    QCOMPARE(Fixture::list(p + ".Actuator.UpperEdges"), (QVariantList{95, 95}));
    Fixture::write(p + ".Actuator.Setpoints", 0, JorvVArray{2.0, 98.0});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.Setpoints"), (QVariantList{5.0, 95.0}), kWait);
    QVERIFY(log.contains(QStringLiteral("outside 5 to 95 limited: zone 1 2 -> 5, zone 2 98 -> 95")));
    sim.setSilentAddresses({});
    Fixture::unload(loader);
}

void tst_DE485Replies::silentZoneFails()
{
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    LogCapture log;
    const QString p = QStringLiteral("SF.DE485");
    auto loader = start("SF", sim, {"SF.DE485.System.Type=0", "SF.DE485.NbrZones=2"});
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{1, 1}), kWait);
    sim.setSilentAddresses({"D02"});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{1, 2}), kWait);
    QCOMPARE(Fixture::list(p + ".Actuator.Feedbacks").value(0).toDouble(), 50.0);
    QVERIFY(!Fixture::list(p + ".Actuator.Feedbacks").value(1).isValid());
    // The first silent batch changes the zone count and reads the versions again; after it,
    // ten STATUS batches without the zone's position keep its feedback and the eleventh fails it.
    const QStringList lines = log.lines();
    const QString counted = QStringLiteral("updating '%1.Actuator.NbrZones' [0]: 1").arg(p);
    const QString failed = QStringLiteral("updating '%1.Actuator.ZoneStatus' [0-1]: (1, 2)").arg(p);
    int silent = -1;
    bool seen = false;
    for (const QString &line : lines) {
        if (line.contains(failed)) {
            seen = true;
            break;
        }
        if (line.contains(counted))
            silent = 0;
        if (silent >= 0 && line.endsWith(QLatin1String("status[2]:")))
            ++silent;
        if (line.contains(QStringLiteral("updating '%1.Actuator.ZoneStatus'").arg(p)))
            QVERIFY2(line.endsWith(QLatin1String("(1, 1)")) || line.endsWith(QLatin1String("(2, 2)")), qPrintable(line));
    }
    QVERIFY(seen);
    QCOMPARE(silent, 11);
    Fixture::unload(loader);
}

void tst_DE485Replies::positionError()
{
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    sim.setStuckAddresses({"D01"});
    const QString p = QStringLiteral("PE.DE485");
    auto loader = start("PE", sim, {"PE.DE485.System.Type=0", "PE.DE485.NbrZones=1"},
                        {{QStringLiteral(".Setpoint.RetriesMax"), JorvVArray{3}}});
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), QVariantList{1}, kWait);
    Fixture::write(p + ".Actuator.ServiceMode", 0, QVariant(false));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), QVariantList{0}, kWait);
    Fixture::write(p + ".Actuator.Setpoints", 0, QVariant(90.0));
    // Three attempts at the setpoint, then the zone reports its position error.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), QVariantList{4}, kWait);
    QCOMPARE(Requests(sim, "D01", "SET POINT"),
             (QStringList{"[D01:SET POINT:090]", "[D01:SET POINT:090]", "[D01:SET POINT:090]"}));
    // A new setpoint starts the attempts again.
    Fixture::write(p + ".Actuator.Setpoints", 0, QVariant(70.0));
    QTRY_VERIFY_WITH_TIMEOUT(Requests(sim, "D01", "SET POINT").contains(QStringLiteral("[D01:SET POINT:070]")), kWait);
    Fixture::unload(loader);
}

void tst_DE485Replies::neighboursOfFailedZone_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("status");
    QTest::newRow("dilution") << 0 << QVariantList{0, 2, 0};
    // A slice lip cannot bend next to a dead actuator.
    QTest::newRow("slice lip") << 1 << QVariantList{1, 2, 1};
}

void tst_DE485Replies::neighboursOfFailedZone()
{
    QFETCH(int, type);
    QFETCH(QVariantList, status);
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    const QString name = QStringLiteral("NB%1").arg(type);
    const QString p = name + QStringLiteral(".DE485");
    auto loader = start(name, sim, {p + ".System.Type=" + QString::number(type), p + ".NbrZones=3"},
                        {{QStringLiteral(".Status.TimeoutsMax"), JorvVArray{1}}});
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{1, 1, 1}), kWait);
    Fixture::write(p + ".Actuator.ServiceMode", 0, JorvVArray{false, false, false});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{0, 0, 0}), kWait);
    sim.setSilentAddresses({type == 0 ? "D02" : "A02"});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), status, kWait);
    Fixture::unload(loader);
}

void tst_DE485Replies::displayInVolts_data()
{
    QTest::addColumn<bool>("minimal");
    QTest::newRow("full protocol") << false;
    // No versions, edges or volts display: only STATUS and what it needs.
    QTest::newRow("minimal protocol") << true;
}

void tst_DE485Replies::displayInVolts()
{
    QFETCH(bool, minimal);
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    LogCapture log;
    const QString name = minimal ? QStringLiteral("DVM") : QStringLiteral("DVF");
    const QString p = name + QStringLiteral(".DE485");
    auto loader = start(name, sim, {p + ".System.Type=0", p + ".NbrZones=2"},
                        {{QStringLiteral(".MinimalProtocolOnly"), JorvVArray{minimal}}});
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{1, 1}), kWait);
    Fixture::write(p + ".Actuator.DisplayInVolts", 0, QVariant(true));
    if (!minimal)
        QTRY_VERIFY_WITH_TIMEOUT(!Requests(sim, "D01", "VOLT:ON").isEmpty(), kWait);
    const int polls = log.matching(QStringLiteral("received KC_DE_STATUS message")).size();
    QTRY_VERIFY_WITH_TIMEOUT(log.matching(QStringLiteral("received KC_DE_STATUS message")).size() >= polls + 3, kWait);
    QCOMPARE(Requests(sim, "D01", "VOLT:ON").size(), minimal ? 0 : 1);
    QCOMPARE(Requests(sim, "D01", "VERSION").isEmpty(), minimal);
    Fixture::unload(loader);
}

void tst_DE485Replies::commands_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("bank");
    QTest::addColumn<int>("zone");
    QTest::addColumn<QStringList>("sent");    // on the selected bank's link
    QTest::addColumn<QStringList>("chain");   // the batches that follow
    QTest::addColumn<QString>("logLine");
    QTest::newRow("edges of bank 2") << 0 << ".Actuator.StartCalibration" << 2 << 999
                                     << QStringList{"[D01:EDGE]", "[D02:EDGE]", "[D03:EDGE]"} << QStringList{"STATUS"}
                                     << "calibrating dilution edges of bank: 2, zone: 4, count: 3";
    QTest::newRow("auto ADC offset") << 1 << ".Actuator.StartCalibration" << 1 << 2 << QStringList{"[A02:SETADCOFS]"}
                                     << QStringList{"STATUS"} << "setting auto ADC offset of bank: 1, zone: 2, count: 1";
    // The slopes and offsets read at start go out, then are read back with the ADC offsets.
    QTest::newRow("slope and offset") << 1 << ".Actuator.SetSlopeOffset" << 2 << 1
                                      << QStringList{"[A01:SETSLOPE:9000:-4100]"} << QStringList{"GETSLOPE", "GETADCOFS", "STATUS"}
                                      << "setting ADC slope & offset of bank: 2, zone: 4, count: 1";
    QTest::newRow("manual ADC offset") << 1 << ".Actuator.SetManualADCOffset" << 1 << 999
                                       << QStringList{"[A01:SETADCOFSMAN:0]", "[A02:SETADCOFSMAN:0]", "[A03:SETADCOFSMAN:0]"}
                                       << QStringList{"STATUS"} << "setting manual ADC offset of bank: 1, zone: 1, count: 3";
    QTest::newRow("zone out of range") << 0 << ".Actuator.StartCalibration" << 1 << 4 << QStringList{} << QStringList{}
                                       << "calibration refused: no zone selected";
}

void tst_DE485Replies::commands()
{
    QFETCH(int, type);
    QFETCH(QString, command);
    QFETCH(int, bank);
    QFETCH(int, zone);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, chain);
    QFETCH(QString, logLine);
    DeSimulator sim(2);
    QVERIFY(sim.listen());
    LogCapture log;
    const QString name = QStringLiteral("CM%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".DE485");
    auto loader = start(name, sim, {p + ".System.Type=" + QString::number(type), p + ".NbrZones=3", p + ".NbrBanks=2",
                                    p + ".System.NbrLinks=2"});
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{1, 1, 1, 1, 1, 1}), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".Actuator.ADCReading"), kWait);
    Fixture::write(p + ".Actuator.BankSelection", 0, QVariant(bank));
    Fixture::write(p + ".Actuator.ZoneSelection", 0, QVariant(zone));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Actuator.ZoneSelection").toInt(), zone, kWait);
    sim.clearRequests();
    Fixture::write(p + command, 0, QVariant(true));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(logLine), kWait);
    // Taken once: the command and the selection are reset.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + command).toBool(), false, kWait);
    QCOMPARE(Fixture::value(p + ".Actuator.ZoneSelection").toInt(), 0);
    QCOMPARE(Fixture::value(p + ".Actuator.BankSelection").toInt(), 0);
    // Two polls later every request of the command and its chain has gone out.
    const int polls = log.matching(QStringLiteral("received KC_DE_STATUS message")).size();
    QTRY_VERIFY_WITH_TIMEOUT(log.matching(QStringLiteral("received KC_DE_STATUS message")).size() >= polls + 2, kWait);
    QStringList commands;
    for (const DeSimulator::Request &r : sim.requests()) {
        const QString c = QString::fromStdString(Command(r));
        if (c != QLatin1String("STATUS") && c != QLatin1String("ADC") && !c.startsWith(QLatin1String("GET")))
            commands << QString::number(r.port + 1) + QLatin1Char('>') + QString::fromStdString(r.request);
    }
    QStringList expected;
    for (const QString &r : qAsConst(sent))
        expected << QString::number(bank) + QLatin1Char('>') + r;
    QCOMPARE(commands, expected);
    if (!sent.isEmpty()) {
        const QStringList batches = Batches(sim);
        const QString first = QString::fromStdString(Command(DeSimulator::Request{0, sent.first().toStdString(), {}, false}));
        const int at = batches.indexOf(first);
        QVERIFY2(at >= 0, qPrintable(batches.join(QLatin1Char(' '))));
        QCOMPARE(batches.mid(at + 1, chain.size()), chain);
    }
    Fixture::unload(loader);
}

QTEST_MAIN(tst_DE485Replies)
#include "tst_de485replies.moc"
