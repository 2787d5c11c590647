// What a Tasowheel instance writes to its slave controllers, through the real loader against
// the Tasowheel simulator: setpoints on the wire, parameter bits and resets, the move budget,
// readdressing, the address search, calibration, the retry of a refused parameter write and
// refusals (exception replies) that keep the unit answering.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/setpointcases.h>
#include <tasowheelsimulator.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::TasoWheelSimulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;
using Request = TasoWheelSimulator::Request;

namespace {

const char kPlugin[] = "jorv3tasowheel";

// Every request the simulator of the running test received. The instance polls without
// pause, so the simulator's own kept requests soon pass over the early ones (the first
// probes, a refused write and its retry); this record keeps them all, the raw frames of the
// writes only.
class WireRecord
{
public:
    void add(Request r)
    {
        if (r.function != 16)
            r.frame.clear();
        QMutexLocker lock(&m_mutex);
        m_requests.push_back(std::move(r));
    }
    std::vector<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_requests.clear();
    }

private:
    mutable QMutex m_mutex;
    std::vector<Request> m_requests;
};

WireRecord wire;

// The simulator's requests from now on go to the record, which starts empty.
void record(TasoWheelSimulator &sim)
{
    wire.clear();
    sim.setRequestLog([](const Request &r) { wire.add(r); });
}

std::vector<Request> writesTo(const TasoWheelSimulator &, int slave, int address)
{
    std::vector<Request> out;
    for (const Request &r : wire.requests()) {
        if (r.function == 16 && r.slave == slave && r.address == address)
            out.push_back(r);
    }
    return out;
}

int blockReads(const TasoWheelSimulator &, int slave, int address)
{
    int n = 0;
    for (const Request &r : wire.requests())
        n += r.function == 3 && r.slave == slave && r.address == address && r.answered ? 1 : 0;
    return n;
}

QStringList textsOf(const QString &name)
{
    QStringList out;
    for (const QVariant &v : Fixture::list(name))
        out << v.toString();
    return out;
}

JorvVArray texts(const QStringList &list)
{
    JorvVArray out;
    for (const QString &s : list)
        out.append(QVariant(s));
    return out;
}

} // namespace

class tst_TasoWheelWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setpointLandsInTheRegisters();
    void nonFiniteOrHugeSetpoints();
    void outOfRangeSetpointsAreLimited();
    void overlongSetpointWriteIsRefused();
    void enablingADisabledZone();
    void movesThenResetForAUnitThatNeverArrives();
    void readdressing_data();
    void readdressing();
    void searchListsAFreeSlave();
    void calibrationOffsetDoesNotMoveTheActuator();
    void refusedParameterWriteIsRetried();
    void refusalKeepsTheUnitAnswering();

private:
    jvl::test::LoadedPlugin start(const QString &instance, TasoWheelSimulator &sim, QStringList arguments)
    {
        record(sim);
        if (!sim.listenRtuOverTcp())
            return nullptr;
        arguments << QStringLiteral("LINK1=127.0.0.1:%1").arg(sim.port());
        return m_fixture->load(instance, kPlugin, arguments);
    }

    // One zone on one unit standing at the position; waits until the instance found the unit
    // and took its position as the set-point.
    jvl::test::LoadedPlugin startOneZone(const QString &instance, TasoWheelSimulator &sim,
                                                    double position)
    {
        sim.addUnit(1);
        sim.setPosition(0, position);
        sim.setSpeed(100.0);
        auto loader = start(instance, sim, {"ZONES=1"});
        const QString p = instance + QStringLiteral(".TasoWheel");
        if (!QTest::qWaitFor([&] { return Fixture::value(p + ".Act.NbrUnits") == QVariant(1); }, 20000)
            || !QTest::qWaitFor([&] { return Fixture::value(p + ".Set.Position") == QVariant(position); }, 5000))
            qWarning("zone of %s did not come up", qPrintable(instance));
        return loader;
    }

    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_TasoWheelWrites::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_TasoWheelWrites::setpointLandsInTheRegisters()
{
    TasoWheelSimulator sim;
    auto loader = startOneZone("W1", sim, 20.0);
    const QString p = QStringLiteral("W1.TasoWheel");
    QCOMPARE(Fixture::value(p + ".Act.NbrUnits"), QVariant(1));
    // The zone starts where its actuator stands.
    QCOMPARE(Fixture::value(p + ".Set.Position"), QVariant(20.0));
    QVERIFY(writesTo(sim, 1, 5).empty());

    Fixture::write(p + ".Set.Position", 0, QVariant(50.0));
    QTRY_COMPARE_WITH_TIMEOUT(sim.setpointCount(0), 32768, 10000);
    const auto writes = writesTo(sim, 1, 5);
    QCOMPARE(int(writes.size()), 1);
    QCOMPARE(writes[0].words, (std::vector<uint16_t>{0x0000, 0x8000}));
    const std::vector<uint8_t> frame{0x01, 0x10, 0x00, 0x05, 0x00, 0x02, 0x04, 0x00, 0x00, 0x80, 0x00, 0x52, 0x50};
    QCOMPARE(writes[0].frame, frame);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.Position"), QVariant(50.0), 10000);
    QTRY_COMPARE(Fixture::value(p + ".Act.Status"), QVariant(2));
    QCOMPARE(Fixture::value(p + ".Act.NbrMoves"), QVariant(1));

    // Below the range: limited to the position minimum (4 %), never wrapped.
    Fixture::write(p + ".Set.Position", 0, QVariant(-1.0 / 655.35));
    QTRY_COMPARE_WITH_TIMEOUT(int(writesTo(sim, 1, 5).size()), 2, 10000);
    QCOMPARE(writesTo(sim, 1, 5)[1].words, (std::vector<uint16_t>{0x0000, 0x0A3D}));
    Fixture::unload(loader);
}

void tst_TasoWheelWrites::nonFiniteOrHugeSetpoints()
{
    TasoWheelSimulator sim;
    auto loader = startOneZone("W9", sim, 44.0);
    const QString p = QStringLiteral("W9.TasoWheel");
    QCOMPARE(Fixture::value(p + ".Set.Position"), QVariant(44.0));

    // A non-finite setpoint is refused before it is taken: the tag keeps the setpoint in
    // force, and the next finite one is the only setpoint the unit gets.
    for (const double bad : {qInf(), -qInf(), qQNaN()})
        Fixture::write(p + ".Set.Position", 0, QVariant(bad));
    Fixture::write(p + ".VerboseLevel", 0, QVariant(2));  // handled after the writes above
    QTRY_COMPARE(Fixture::value(p + ".VerboseLevel"), QVariant(2));
    QCOMPARE(Fixture::value(p + ".Set.Position"), QVariant(44.0));
    Fixture::write(p + ".Set.Position", 0, QVariant(50.0));
    QTRY_COMPARE_WITH_TIMEOUT(sim.setpointCount(0), 32768, 10000);
    QCOMPARE(int(writesTo(sim, 1, 5).size()), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.Position"), QVariant(50.0), 10000);

    // A huge one goes out as the position maximum (96 %).
    Fixture::write(p + ".Set.Position", 0, QVariant(1e300));
    QTRY_COMPARE_WITH_TIMEOUT(int(writesTo(sim, 1, 5).size()), 2, 10000);
    QCOMPARE(writesTo(sim, 1, 5)[1].words, (std::vector<uint16_t>{0x0000, 0xF5C2}));
    Fixture::unload(loader);
}

void tst_TasoWheelWrites::outOfRangeSetpointsAreLimited()
{
    TasoWheelSimulator sim;
    for (int u = 0; u < 4; ++u) {
        sim.addUnit(u + 1);
        sim.setPosition(u, 50.0);
    }
    sim.setSpeed(0);
    auto loader = start("W10", sim, {"ZONES=4"});
    const QString p = QStringLiteral("W10.TasoWheel");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(4), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Set.Position", 3), QVariant(50.0), 10000);

    // Every value of one write limited to 4 .. 96 %, one line for the write.
    LogCapture log;
    Fixture::write(p + ".Set.Position", 0, jvl::test::OutOfRangeSetpointValues());
    const QVector<double> limited = jvl::test::LimitedSetpoints(4.0, 96.0);
    for (int u = 0; u < 4; ++u) {
        const int count = limited[u] == 4.0 ? 2621 : 62914;  // the limits x 655.35 counts
        QTRY_COMPARE_WITH_TIMEOUT(sim.setpointCount(u), count, 20000);
        QCOMPARE(Fixture::value(p + ".Set.Position", u), QVariant(limited[u]));
    }
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(p + ".Set.Position"))), 1);
    for (const Request &r : wire.requests()) {
        if (r.function == 16 && r.address == 5)
            QVERIFY2(r.words.size() == 2 && r.words[0] == 0, "a count beyond 16 bits reached a unit");
    }

    // Limits changed later hold for the set-points in force too.
    Fixture::write(p + ".Setup.PositionMaximum", 0, QVariant(80.0));
    Fixture::write(p + ".Set.Position", 1, QVariant(90.0));
    QTRY_COMPARE_WITH_TIMEOUT(sim.setpointCount(1), 52428, 20000);  // 80 x 655.35
    Fixture::unload(loader);
}

void tst_TasoWheelWrites::overlongSetpointWriteIsRefused()
{
    TasoWheelSimulator sim;
    auto loader = startOneZone("W11", sim, 30.0);
    const QString p = QStringLiteral("W11.TasoWheel");
    LogCapture log;
    JorvVArray many;
    for (int k = 0; k < 100000; ++k)
        many.append(QVariant(60.0));
    Fixture::write(p + ".Set.Position", 0, many);
    QTRY_COMPARE(log.matching(QStringLiteral("refused a write of 100000 value(s) to '%1.Set.Position'").arg(p)).size(), 1);
    // The write is refused whole: the tag keeps its one zone, and nothing moved.
    Fixture::write(p + ".VerboseLevel", 0, QVariant(2));
    QTRY_COMPARE(Fixture::value(p + ".VerboseLevel"), QVariant(2));
    QCOMPARE(Fixture::values(p + ".Set.Position"), (JorvVArray{QVariant(30.0)}));
    QVERIFY(writesTo(sim, 1, 5).empty());
    Fixture::unload(loader);
}

void tst_TasoWheelWrites::enablingADisabledZone()
{
    TasoWheelSimulator sim;
    sim.addUnit(1);
    sim.setRegisterLockOpen(0, true);
    sim.setSpeed(0);
    auto loader = start("W2", sim, {"ZONES=1"});
    const QString p = QStringLiteral("W2.TasoWheel");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(1), 20000);
    QCOMPARE(Fixture::value(p + ".Set.ParameterBits"), QVariant(0x22));

    // Disabled: location off in the parameter bits, then a reset; the setpoint follows the
    // feedback.
    Fixture::write(p + ".Mode.ZoneDisabled", 0, QVariant(true));
    QTRY_COMPARE_WITH_TIMEOUT(sim.resetCount(0), 1, 10000);
    QCOMPARE(sim.registerValue(0, 0xAC13), uint16_t(0x0020));
    QTRY_COMPARE(Fixture::value(p + ".Set.ParameterBits"), QVariant(0x20));
    QTRY_VERIFY(Fixture::value(p + ".Act.StatusBits").toInt() & 1);
    sim.setPosition(0, 30.0);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Set.Position"), QVariant(30.0), 20000);
    QVERIFY(writesTo(sim, 1, 5).empty());

    wire.clear();
    Fixture::write(p + ".Mode.ZoneDisabled", 0, QVariant(false));
    QTRY_COMPARE_WITH_TIMEOUT(sim.resetCount(0), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(blockReads(sim, 1, 0xAC40) >= 1, 20000);
    // In one step: the parameter bits with location on, the reset; then both setup blocks.
    std::vector<std::pair<int, int>> sequence;
    for (const Request &r : wire.requests()) {
        if (r.function == 16 || r.address >= 0xAC00)
            sequence.emplace_back(r.address, r.function == 16 ? r.words.at(0) : -1);
    }
    const std::vector<std::pair<int, int>> expected{{0xAC13, 0x0022}, {4, 0xFF00}, {0xAC00, -1}, {0xAC40, -1}};
    QCOMPARE(sequence, expected);
    QTRY_VERIFY(!(Fixture::value(p + ".Act.StatusBits").toInt() & 1));
    Fixture::unload(loader);
}

void tst_TasoWheelWrites::movesThenResetForAUnitThatNeverArrives()
{
    TasoWheelSimulator sim;
    sim.addUnit(1);
    sim.setRegisterLockOpen(0, true);
    sim.setFault(0, TasoWheelSimulator::Fault::Stuck);
    auto loader = start("W3", sim, {"ZONES=1"});
    const QString p = QStringLiteral("W3.TasoWheel");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(1), 20000);
    QTRY_COMPARE(Fixture::value(p + ".Set.FirmwareVersion"), QVariant(4.06));

    Fixture::write(p + ".Set.Position", 0, QVariant(80.0));
    QTRY_COMPARE_WITH_TIMEOUT(sim.resetCount(0), 1, 20000);
    // Three moves (the budget), then a reset in place of a fourth.
    QCOMPARE(int(writesTo(sim, 1, 5).size()), 3);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.Status"), QVariant(3), 20000);
    QCOMPARE(Fixture::value(p + ".Act.NbrMoves"), QVariant(4));
    const int reads = blockReads(sim, 1, 0);
    QTRY_VERIFY(blockReads(sim, 1, 0) > reads + 3);
    QCOMPARE(int(writesTo(sim, 1, 5).size()), 3);
    QCOMPARE(sim.resetCount(0), 1);
    Fixture::unload(loader);
}

void tst_TasoWheelWrites::readdressing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("ids");         // the units' slave ids at start
    QTest::addColumn<bool>("lockOpen");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QStringList>("finalTable");
    QTest::addColumn<QList<int>>("finalIds");

    QTest::newRow("mode 1: a spare takes its place") << 1 << QList<int>{1, 247} << true << QStringList{"1:1", "247:1"}
                                                     << QStringList{"1:1", "2:1"} << QList<int>{1, 2};
    QTest::newRow("closed lock: never") << 1 << QList<int>{1, 247} << false << QStringList{"1:1", "247:1"}
                                        << QStringList{"1:1", "247:1"} << QList<int>{1, 247};
    QTest::newRow("mode 0: never") << 0 << QList<int>{1, 247} << true << QStringList{"1:1", "247:1"}
                                   << QStringList{"1:1", "247:1"} << QList<int>{1, 247};
    QTest::newRow("mode 2: in sequence left alone") << 2 << QList<int>{1, 2} << true << QStringList{"1:1", "2:1"}
                                                    << QStringList{"1:1", "2:1"} << QList<int>{1, 2};
    QTest::newRow("mode 2: out of sequence, an id in use waits")
        << 2 << QList<int>{5, 1} << true << QStringList{"5:1", "1:1"} << QStringList{"1:1", "2:1"} << QList<int>{1, 2};
}

void tst_TasoWheelWrites::readdressing()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, ids);
    QFETCH(bool, lockOpen);
    QFETCH(QStringList, table);
    QFETCH(QStringList, finalTable);
    QFETCH(QList<int>, finalIds);
    static int run = 0;
    const QString instance = QStringLiteral("RA%1").arg(++run);
    QVERIFY(m_fixture->seedTag(instance, "tasowheel", ".Setup.AutoAddressingMode", JorvVArray{QVariant(mode)}));
    QVERIFY(m_fixture->seedTag(instance, "tasowheel", ".Setup.AddressTable", texts(table)));
    TasoWheelSimulator sim;
    for (int id : ids) {
        const int u = sim.addUnit(id);
        sim.setRegisterLockOpen(u, lockOpen);
    }
    auto loader = start(instance, sim, {"ZONES=2"});
    const QString p = instance + QStringLiteral(".TasoWheel");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(2), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(textsOf(p + ".Setup.AddressTable") == finalTable && sim.slaveId(0) == finalIds[0]
                                 && sim.slaveId(1) == finalIds[1],
                             20000);
    // Some more cycles change nothing; no two units ever share an id on the line.
    const int reads = blockReads(sim, finalIds[1], 0);
    QTRY_VERIFY_WITH_TIMEOUT(blockReads(sim, finalIds[1], 0) >= reads + 3, 20000);
    QCOMPARE(sim.slaveId(0), finalIds[0]);
    QCOMPARE(sim.slaveId(1), finalIds[1]);
    int readdressed = 0;
    for (int u = 0; u < 2; ++u)
        readdressed += ids[u] != finalIds[u] ? 1 : 0;
    int addressWrites = 0;
    for (const Request &r : wire.requests())
        addressWrites += r.function == 16 && r.address == 0xAC04 ? 1 : 0;
    QCOMPARE(addressWrites, readdressed);
    QCOMPARE(sim.resetCount(0) + sim.resetCount(1), readdressed);
    if (QByteArray(QTest::currentDataTag()).contains("in use")) {
        // The unit at 1 moved to 2 before the unit at 5 took 1.
        std::vector<int> order;
        for (const Request &r : wire.requests()) {
            if (r.function == 16 && r.address == 0xAC04)
                order.push_back(r.slave);
        }
        QCOMPARE(order, (std::vector<int>{1, 5}));
    }
    Fixture::unload(loader);
}

void tst_TasoWheelWrites::searchListsAFreeSlave()
{
    TasoWheelSimulator sim;
    sim.addUnit(1);
    sim.addUnit(2);
    sim.addUnit(246);  // present, but not in the address table
    auto loader = start("W4", sim, {"ZONES=3"});
    const QString p = QStringLiteral("W4.TasoWheel");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.AvailableSlaves"), QVariant(QStringLiteral("246:1")), 30000);
    QCOMPARE(Fixture::value(p + ".Act.NbrUnits"), QVariant(2));
    std::vector<int> probes;
    for (const Request &r : wire.requests()) {
        if (r.function == 3 && r.address == 0 && r.count == 1)
            probes.push_back(r.slave);
    }
    QVERIFY(probes.size() >= 2);
    QCOMPARE(probes[0], 247);
    QCOMPARE(probes[1], 246);
    Fixture::unload(loader);
}

void tst_TasoWheelWrites::calibrationOffsetDoesNotMoveTheActuator()
{
    TasoWheelSimulator sim;
    sim.addUnit(1);
    auto loader = start("W5", sim, {"ZONES=1"});
    const QString p = QStringLiteral("W5.TasoWheel");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(1), 20000);
    QTRY_COMPARE(Fixture::value(p + ".Set.Position"), QVariant(50.0));

    Fixture::write(p + ".Calibration.PositionOffset", 0, QVariant(2.5));
    QTRY_COMPARE(Fixture::value(p + ".Set.Position"), QVariant(47.5));
    // The count sent is where the actuator already stands; the scale moved, the actuator not.
    QTRY_COMPARE_WITH_TIMEOUT(sim.setpointCount(0), 32768, 10000);
    QTRY_COMPARE(Fixture::value(p + ".Act.Position"), QVariant(47.5));
    // The simulated actuator stood half a count below; it travels that half count in its own time.
    QTRY_COMPARE(sim.position(0), 32768 / 655.35);
    Fixture::unload(loader);
}

void tst_TasoWheelWrites::refusedParameterWriteIsRetried()
{
    TasoWheelSimulator sim;
    sim.addUnit(1);  // setup registers locked
    sim.addUnit(2);
    auto loader = start("W6", sim, {"ZONES=2"});
    const QString p = QStringLiteral("W6.TasoWheel");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(2), 20000);

    // The locked controller refuses the write; the next step of the zone tries again.
    Fixture::write(p + ".Set.LocateStepSize", 0, QVariant(40));
    QTRY_VERIFY_WITH_TIMEOUT(writesTo(sim, 1, 0xAC63).size() >= 2, 20000);
    QCOMPARE(sim.registerValue(0, 0xAC63), uint16_t(30));
    QCOMPARE(sim.resetCount(0), 0);

    sim.setRegisterLockOpen(0, true);
    QTRY_COMPARE_WITH_TIMEOUT(sim.registerValue(0, 0xAC63), uint16_t(40), 20000);
    QTRY_COMPARE(sim.resetCount(0), 1);
    QTRY_VERIFY_WITH_TIMEOUT(blockReads(sim, 1, 0xAC40) >= 2, 20000);
    QTRY_COMPARE(Fixture::value(p + ".Set.LocateStepSize"), QVariant(40));
    const size_t writes = writesTo(sim, 1, 0xAC63).size();
    const int reads = blockReads(sim, 1, 0);
    QTRY_VERIFY_WITH_TIMEOUT(blockReads(sim, 1, 0) > reads + 3, 20000);
    QCOMPARE(writesTo(sim, 1, 0xAC63).size(), writes);
    Fixture::unload(loader);
}

void tst_TasoWheelWrites::refusalKeepsTheUnitAnswering()
{
    TasoWheelSimulator sim;
    // Slice-lip controllers: the first at its power-up default (setup registers locked,
    // location errors ignored, which system 51 clears), the second refuses every request.
    sim.addUnit(1);
    sim.addUnit(2);
    sim.setFault(1, TasoWheelSimulator::Fault::Exception, 4);
    LogCapture log;
    auto loader = start("W7", sim, {"ZONES=2", "SYSTEM=51"});
    const QString p = QStringLiteral("W7.TasoWheel");

    // Both answer: the line stays up, the refusals show in the zones' status (LOCKED, NAK)
    // and status bits (other error), not as zones that fail.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Status"), (QVariantList{12, 11}), 20000);
    for (int z = 0; z < 2; ++z)
        QCOMPARE(Fixture::value(p + ".Act.StatusBits", z).toInt() & 0xF, 8);
    QTRY_COMPARE(Fixture::value(p + ".Act.NbrUnits"), QVariant(2));
    QCOMPARE(Fixture::list(p + ".Link.Connected"), QVariantList{true});
    QCOMPARE(Fixture::value(p + ".Link.StatusBits"), QVariant(0u));
    QTRY_VERIFY(Fixture::value(p + ".Link.HeartBeat").toInt() > 0);
    QVERIFY(log.contains("tasowheel:W7: Modbus REFUSED writing data to unit: 1 slave: 1:1 base: 44051 size: 1: "
                         "Illegal data address"));
    QVERIFY(log.contains("tasowheel:W7: Modbus REFUSED reading data from unit: 2 slave: 2:1 base: 0 size: 21: "
                         "Slave device or server failure"));

    // The refused write is tried again, but not in every step of the zone.
    QTRY_VERIFY_WITH_TIMEOUT(writesTo(sim, 1, 0xAC13).size() >= 2 && blockReads(sim, 1, 0) >= 40, 20000);
    QVERIFY2(int(writesTo(sim, 1, 0xAC13).size()) * 2 <= blockReads(sim, 1, 0),
             qPrintable(QStringLiteral("%1 writes in %2 steps").arg(writesTo(sim, 1, 0xAC13).size())
                            .arg(blockReads(sim, 1, 0))));
    QCOMPARE(sim.registerValue(0, 0xAC13), uint16_t(0x0022));
    QVERIFY(!log.contains(QStringLiteral("releasing Modbus link #1 to: 127.0.0.1:%1").arg(sim.port())));

    // Opened, the controller takes the write at its next try and is reset; the other
    // answers again and gets the same write.
    for (int u = 0; u < 2; ++u)
        sim.setRegisterLockOpen(u, true);
    sim.setFault(1, TasoWheelSimulator::Fault::None);
    QTRY_COMPARE_WITH_TIMEOUT(sim.registerValue(0, 0xAC13), uint16_t(0x0002), 20000);
    QTRY_COMPARE(sim.resetCount(0), 1);
    QTRY_COMPARE_WITH_TIMEOUT(sim.registerValue(1, 0xAC13), uint16_t(0x0002), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2}), 20000);
    QCOMPARE(Fixture::value(p + ".Act.StatusBits", 0).toInt() & 0xF, 0);
    Fixture::unload(loader);
}

QTEST_GUILESS_MAIN(tst_TasoWheelWrites)
#include "tst_tasowheelwrites.moc"
