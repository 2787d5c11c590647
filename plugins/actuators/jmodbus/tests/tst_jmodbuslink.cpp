// The instance's line against simulated steam-box slaves, over RTU over TCP and over a socat
// pty pair: the blocks each slave gets per cycle, the scaling of what is written and read,
// setpoints limited before they are scaled, one-shot commands sent once (also those stored
// before the first cycle), the attempts per block and a lost line set up again.
#include <steamboxrtusimulator.h>
#include <wirefaults.h>

#include <jorvlib/instanceseed.h>
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/setpointcases.h>
#include <jorvtestsupport/tagrecorder.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using jvl::ModbusSimulator;
using jvl::SteamboxRtuSimulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using jvl::test::PtyPair;
using jvl::test::TagRecorder;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3jmodbus";
const char kPluginName[] = "jmodbus";
const int n = 8;

struct Block
{
    int slave;
    int function;
    int address;
    int count;
    bool operator==(const Block &o) const
    {
        return slave == o.slave && function == o.function && address == o.address && count == o.count;
    }
};

Block BlockOf(const SteamboxRtuSimulator::Request &r)
{
    return Block{r.slave, r.function, r.address, r.count};
}

// The first write of a block to a slave from the request at `from` on; empty when none.
std::vector<uint16_t> WrittenFrom(const std::vector<SteamboxRtuSimulator::Request> &log, size_t from, int slave,
                                  int address)
{
    for (size_t k = from; k < log.size(); ++k) {
        if (log[k].slave == slave && log[k].function == 16 && log[k].address == address)
            return log[k].words;
    }
    return {};
}

// Whether some write of the block at address carried value at offset.
bool EverWritten(const SteamboxRtuSimulator &sim, int address, int offset, uint16_t value)
{
    for (const SteamboxRtuSimulator::Request &r : sim.requests()) {
        if (r.function == 16 && r.address == address && int(r.words.size()) > offset && r.words[size_t(offset)] == value)
            return true;
    }
    return false;
}

// The words of the line for an element of a window that is no number.
QString NoNumberWords()
{
    return QStringLiteral("is no number: its ");
}

// Where the log shows the first write cycle (the first request with function 16).
size_t FirstWrite(const std::vector<SteamboxRtuSimulator::Request> &log)
{
    for (size_t k = 0; k < log.size(); ++k) {
        if (log[k].function == 16)
            return k;
    }
    return log.size();
}

} // namespace

namespace QTest {
template <>
char *toString(const Block &b)
{
    return QTest::toString(QStringLiteral("slave %1 FC%2 %3@%4").arg(b.slave).arg(b.function).arg(b.count).arg(b.address));
}
} // namespace QTest

class tst_JModBusLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void blocksAndScaling_data();
    void blocksAndScaling();
    void oneShotsAndLimits();
    void outOfRangeSetpointsAreLimited();
    void attemptsPerBlock_data();
    void attemptsPerBlock();
    void timeoutZeroKeepsLineDown();
    void heartBeatStopsWhileSilent_data();
    void heartBeatStopsWhileSilent();
    void parameterWordFields_data();
    void parameterWordFields();
    void parameterWindows_data();
    void parameterWindows();
    void cleanupTestCase();

private:
    // The simulator on the path of the row ("tcp" or "pty"), the instance seeded with its
    // settings and a fast cycle.
    jvl::test::LoadedPlugin load(const QString &name, SteamboxRtuSimulator &sim, const QString &path, int zones,
                                 PtyPair &pty);

    // The line of parameterWordFields, started by its first row.
    bool startFieldLine();

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    std::unique_ptr<SteamboxRtuSimulator> m_fieldSim;
    PtyPair m_fieldPty;
    jvl::test::LoadedPlugin m_fieldLine;
};

void tst_JModBusLink::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

jvl::test::LoadedPlugin tst_JModBusLink::load(const QString &name, SteamboxRtuSimulator &sim, const QString &path,
                                              int zones, PtyPair &pty)
{
    QString settings;
    if (path == QLatin1String("pty")) {
        if (!pty.start() || !sim.openSerial(pty.second().toStdString()))
            return {};
        settings = pty.first() + QStringLiteral(",38400,N,8,1");
    } else {
        if (!sim.listen())
            return {};
        settings = QString::fromStdString(sim.address());
    }
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Settings"), JorvVArray{settings});
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.PollCycle"), JorvVArray{1000});
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Timeout"), JorvVArray{1000});
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{zones});
    return m_fixture->load(name, kPlugin, {});
}

void tst_JModBusLink::blocksAndScaling_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("rtu over tcp") << "tcp";
    QTest::newRow("pty pair") << "pty";
}

void tst_JModBusLink::blocksAndScaling()
{
    QFETCH(QString, path);
    SteamboxRtuSimulator sim(2);
    // Slave 1: zone 0 at 50.0, zone 1 at raw -1, zone 2 available and not calibrated,
    // zones 3 and 4 with board temperatures, zone 5 drifting.
    sim.setRegister(1, 1999, 5000);
    sim.setRegister(1, 2000, 0xFFFF);
    sim.setRegister(1, 1999 + n + 2, 1);
    sim.setRegister(1, 1999 + 10 * n + 2, 1);
    sim.setRegister(1, 1999 + 6 * n + 5, 0x8000);
    sim.setRegister(1, 1999 + 11 * n + 5, 0xFFFE);
    sim.setRegister(1, 1999 + 12 * n + 5, 0xFFFE);
    sim.setRegister(1, 1999 + 18 * n + 3, 0x0DAC);
    sim.setRegister(1, 1999 + 18 * n + 4, 0xFF38);
    const QString name = path == QLatin1String("pty") ? QStringLiteral("BSP") : QStringLiteral("BST");
    const QString p = name + QStringLiteral(".JModBus");
    PtyPair pty;
    // 12 zones in groups of 8: slave 2 serves zones 8..11 in its positions 0..3.
    auto loader = load(name, sim, path, 12, pty);
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.Position", 0), QVariant(50.0), 20000);
    QCOMPARE(Fixture::value(p + ".Act.Position", 1), QVariant(-0.01));
    QCOMPARE(Fixture::value(p + ".Act.StatusBits", 2), QVariant(0x0201));
    QCOMPARE(Fixture::value(p + ".Act.Availability", 2), QVariant(1));
    QCOMPARE(Fixture::value(p + ".Act.NotCalibrated", 2), QVariant(1));
    QCOMPARE(Fixture::value(p + ".Act.GeneralFault", 5), QVariant(32768));
    QCOMPARE(Fixture::value(p + ".Act.StatusBits", 5), QVariant(0x0020));
    QCOMPARE(Fixture::value(p + ".Act.Drifting", 5), QVariant(65534));
    QCOMPARE(Fixture::value(p + ".Act.DriftingMin", 5), QVariant(-2));
    QCOMPARE(Fixture::value(p + ".Act.Temperature", 3), QVariant(35.0));
    QCOMPARE(Fixture::value(p + ".Act.Temperature", 4), QVariant(-2.0));
    // The first complete cycle took the setpoints over from the slaves.
    QCOMPARE(Fixture::value(p + ".Set.Position", 0), QVariant(50.0));
    QTRY_VERIFY(FirstWrite(sim.requests()) + 12 < sim.requests().size());
    QTRY_VERIFY(Fixture::value(p + ".Link.HeartBeat").toInt() >= 1);

    const std::vector<SteamboxRtuSimulator::Request> log = sim.requests();
    const Block r1{1, 3, 1999, 64}, r2{1, 3, 2063, 64}, r3{1, 3, 2127, 40};
    const Block w1{1, 16, 999, 64}, w2{1, 16, 1063, 57}, w3{1, 16, 1120, 10};
    // The first cycle only reads, every slave in turn; every cycle after writes, then reads.
    const QVector<Block> firstCycle{r1, r2, r3, {2, 3, 1999, 64}, {2, 3, 2063, 64}, {2, 3, 2127, 40}};
    for (int k = 0; k < firstCycle.size(); ++k)
        QCOMPARE(BlockOf(log.at(size_t(k))), firstCycle.at(k));
    const size_t first = FirstWrite(log);
    const QVector<Block> writeCycle{w1, w2, w3, r1, r2, r3};
    for (int k = 0; k < writeCycle.size(); ++k)
        QCOMPARE(BlockOf(log.at(first + size_t(k))), writeCycle.at(k));
    QCOMPARE(BlockOf(log.at(first + 6)), (Block{2, 16, 999, 64}));

    const std::vector<uint16_t> written1 = WrittenFrom(log, first, 1, 999);
    QCOMPARE(int(written1.size()), 64);
    QCOMPARE(int(written1[0]), 5000);
    QCOMPARE(int(written1[1]), 0);            // -0.01 is limited to the position minimum
    QCOMPARE(int(written1[3 * n]), 1);        // auto reset enable
    QCOMPARE(int(written1[6 * n]), 2000);     // open or close stop limit
    const std::vector<uint16_t> written2 = WrittenFrom(log, first, 1, 1063);
    QCOMPARE(int(written2[0]), 9500);         // open alarm limit x 100
    QCOMPARE(int(written2[5 * n]), 200);      // motor speed x 100
    QCOMPARE(int(written2[4 * n]), 90);       // hysteresis x 100
    QCOMPARE(int(written2[7 * n]), 0);        // parameter 16
    const std::vector<uint16_t> written3 = WrittenFrom(log, first, 2, 1120);
    QCOMPARE(written3, (std::vector<uint16_t>{1, 1, 1, 1, 0, 0, 0, 0, 50, 100}));
    Fixture::unload(loader);
}

// The kit's rule on the wire: each value of one write limited to 20 .. 80 %, one line.
void tst_JModBusLink::outOfRangeSetpointsAreLimited()
{
    SteamboxRtuSimulator sim(1);
    for (int z = 0; z < n; ++z)
        sim.setRegister(1, 1999 + z, 5000);
    const QString name = QStringLiteral("LIM");
    const QString p = name + QStringLiteral(".JModBus");
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.PositionMinimum"), JorvVArray{20.0});
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.PositionMaximum"), JorvVArray{80.0});
    PtyPair pty;
    auto loader = load(name, sim, QStringLiteral("tcp"), n, pty);
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Set.Position", 3), QVariant(50.0), 20000);

    LogCapture log;
    Fixture::write(p + ".Set.Position", 0, jvl::test::OutOfRangeSetpointValues());
    const QVector<double> limited = jvl::test::LimitedSetpoints(20.0, 80.0);
    for (int z = 0; z < limited.size(); ++z) {
        QTRY_COMPARE_WITH_TIMEOUT(int(sim.registerValue(1, 999 + z)), int(limited[z] * 100), 20000);
        QCOMPARE(Fixture::value(p + ".Set.Position", z), QVariant(limited[z]));
    }
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(p + ".Set.Position"))), 1);
    Fixture::unload(loader);
}

void tst_JModBusLink::oneShotsAndLimits()
{
    SteamboxRtuSimulator sim(1);
    const QString p = QStringLiteral("OS.JModBus");
    // Stored before the start: kept until a write cycle has sent it.
    QVERIFY(jvl::vtype3::SeedTagValues(m_fixture->databaseFile(QStringLiteral("OS"), kPluginName),
                                       QStringLiteral(".Set.ResetFaults"), JorvVArray{0, 1, 0, 0, 0, 0, 0, 0}, true));
    sim.setRegister(1, 1999, 5000);
    PtyPair pty;
    auto loader = load(QStringLiteral("OS"), sim, QStringLiteral("tcp"), 8, pty);
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.Position", 0), QVariant(50.0), 20000);
    QTRY_COMPARE(Fixture::value(p + ".Set.ResetFaults", 1), QVariant(0));
    const std::vector<SteamboxRtuSimulator::Request> log = sim.requests();
    QVERIFY(FirstWrite(log) < log.size());
    const size_t first = FirstWrite(log);
    QCOMPARE(int(WrittenFrom(log, first, 1, 999).at(n + 1)), 1);
    QTRY_COMPARE(int(WrittenFrom(sim.requests(), first + 1, 1, 999).size()), 64);
    QCOMPARE(int(WrittenFrom(sim.requests(), first + 1, 1, 999).at(n + 1)), 0);

    // Written while running: sent in one write cycle, then back to 0.
    Fixture::write(p + ".Set.StartCalibration", 3, QVariant(1));
    // W2 from 999 + 8n: start calibration is its second run.
    QTRY_VERIFY(EverWritten(sim, 999 + 8 * n, n + 3, 1));
    QTRY_COMPARE(Fixture::value(p + ".Set.StartCalibration", 3), QVariant(0));
    QTRY_COMPARE(int(sim.registerValue(1, 999 + 9 * n + 3)), 0);

    // Limited to the position range before scaling, and never wrapped.
    Fixture::write(p + ".Set.Position", 0, QVariant(150.0));
    QTRY_COMPARE(int(sim.registerValue(1, 999)), 10000);
    Fixture::write(p + ".Set.Position", 0, QVariant(-20.0));
    QTRY_COMPARE(int(sim.registerValue(1, 999)), 0);
    // A scaling that puts it beyond the signed word holds it at the end, named once.
    LogCapture held;
    Fixture::write(p + ".Setup.PositionSlope", 0, QVariant(1000.0));
    Fixture::write(p + ".Set.Position", 0, QVariant(90.0));
    QTRY_COMPARE(int(sim.registerValue(1, 999)), 32767);
    const int sent = sim.requestCount();
    QTRY_VERIFY(sim.requestCount() > sent + 12);
    QCOMPARE(held.matching(QStringLiteral("*** zone #1 setpoint 90 scales to 90000, beyond a signed register word "
                                          "(-32768..32767): 32767 sent ***")).size(), 1);
    Fixture::write(p + ".Set.OpenOrCloseStopLimit", 0, QVariant(70000));
    QTRY_COMPARE(int(sim.registerValue(1, 999 + 6 * n)), 65535);
    QTRY_COMPARE(Fixture::value(p + ".Set.OpenOrCloseStopLimit", 0), QVariant(65535));
    QCOMPARE(held.matching(QStringLiteral("is beyond a register word")).size(), 1);
    Fixture::write(p + ".Set.SetOpenAlarmLimit", 0, QVariant(95.6));
    QTRY_COMPARE(int(sim.registerValue(1, 999 + 8 * n)), 9600);

    // Simulation switched on while the line runs applies from the next start only: the
    // feedback still comes from the slave.
    Fixture::write(p + ".Setup.SimulationMode", 0, QVariant(true));
    Fixture::write(p + ".Setup.PositionSlope", 0, QVariant(100.0));
    Fixture::write(p + ".Set.Position", 0, QVariant(70.0));
    QTRY_COMPARE(int(sim.registerValue(1, 999)), 7000);
    const int seen = sim.requestCount();
    QTRY_VERIFY(sim.requestCount() > seen + 6);
    QCOMPARE(Fixture::value(p + ".Act.Position", 0), QVariant(50.0));
    Fixture::unload(loader);
}

void tst_JModBusLink::attemptsPerBlock_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("silent");
    QTest::addColumn<bool>("lost");

    QTest::newRow("tcp, answered at the third attempt") << "tcp" << 2 << false;
    QTest::newRow("tcp, three silent attempts") << "tcp" << 3 << true;
    QTest::newRow("pty, three silent attempts") << "pty" << 3 << true;
}

void tst_JModBusLink::attemptsPerBlock()
{
    QFETCH(QString, path);
    QFETCH(int, silent);
    QFETCH(bool, lost);
    SteamboxRtuSimulator sim(1);
    const QString name = QStringLiteral("AT%1%2").arg(path).arg(silent);
    const QString p = name + QStringLiteral(".JModBus");
    PtyPair pty;
    auto loader = load(name, sim, path, 8, pty);
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), 20000);
    QTRY_VERIFY(FirstWrite(sim.requests()) < sim.requests().size());
    TagRecorder connected(p + ".Link.Connected");
    LogCapture log;
    const int from = sim.requestCount();
    sim.setFailure(1, ModbusSimulator::Failure::NoAnswer, 0, silent);
    QTRY_VERIFY_WITH_TIMEOUT(sim.requestCount() > from + silent + 6, 20000);
    const std::vector<SteamboxRtuSimulator::Request> requests = sim.requests();
    // The request that met the silence is sent again, up to three times in all.
    const size_t at = requests.size() - size_t(sim.requestCount() - from);
    for (int k = 1; k < silent; ++k)
        QCOMPARE(BlockOf(requests.at(at + size_t(k))), BlockOf(requests.at(at)));
    if (lost) {
        QTRY_VERIFY(log.contains(QStringLiteral("ModBus FAILED to")));
        QVERIFY(log.matching(QStringLiteral("ModBus FAILED to")).first().contains(QStringLiteral("slave: 1 (3 attempts")));
        // Released, and set up again by the reconnect timer.
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), 20000);
        bool wentDown = false;
        for (const TagRecorder::Update &u : connected.updates())
            wentDown = wentDown || !u.values.value(0).toBool();
        QVERIFY(wentDown);
    } else {
        QVERIFY(BlockOf(requests.at(at + size_t(silent))) == BlockOf(requests.at(at)));
        QVERIFY(!log.contains(QStringLiteral("ModBus FAILED to")));
        QCOMPARE(Fixture::value(p + ".Link.Connected"), QVariant(true));
    }
    Fixture::unload(loader);
}

void tst_JModBusLink::timeoutZeroKeepsLineDown()
{
    SteamboxRtuSimulator sim(1);
    const QString p = QStringLiteral("TZ.JModBus");
    PtyPair pty;
    auto loader = load(QStringLiteral("TZ"), sim, QStringLiteral("tcp"), 8, pty);
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), 20000);
    Fixture::write(p + ".Link.Timeout", 0, QVariant(0));
    QTRY_COMPARE(Fixture::value(p + ".Link.Timeout"), QVariant(0));
    sim.setFailure(1, ModbusSimulator::Failure::NoAnswer, 0, 3);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(false), 20000);
    // Nothing sets it up again, and nothing is asked of the slaves, until a timeout comes.
    const int heartBeat = Fixture::value(p + ".Link.HeartBeat").toInt();
    const int seen = sim.requestCount();
    QTest::qWait(300);
    QCOMPARE(sim.requestCount(), seen);
    QCOMPARE(Fixture::value(p + ".Link.HeartBeat").toInt(), heartBeat);
    Fixture::write(p + ".Link.Timeout", 0, QVariant(1000));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), 20000);
    QTRY_VERIFY(sim.requestCount() > seen + 3);
    Fixture::unload(loader);
}

void tst_JModBusLink::heartBeatStopsWhileSilent_data()
{
    // The wire fault of every reply; none: the slave answers nothing. Bytes of no frame
    // after a reply go ahead of the next one, which then fails its CRC.
    QTest::addColumn<QByteArray>("fault");
    QTest::newRow("silent slave") << QByteArray();
    QTest::newRow("corrupt") << QByteArray("corrupt");
    QTest::newRow("drop") << QByteArray("drop");
    QTest::newRow("truncate") << QByteArray("truncate");
    QTest::newRow("garbage") << QByteArray("garbage");
}

// A device server that takes every connect while its RTU line is dead, or passes replies
// that fail their check: the heartbeat stops within a poll cycle plus the link time-out (and
// the three attempts of the request that met the fault), stays still across the reconnects
// the server accepts, and counts again once the slave answers.
void tst_JModBusLink::heartBeatStopsWhileSilent()
{
    QFETCH(QByteArray, fault);
    SteamboxRtuSimulator sim(1);
    const QString p = QStringLiteral("HB.JModBus");
    PtyPair pty;
    auto loader = load(QStringLiteral("HB"), sim, QStringLiteral("tcp"), 8, pty);
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), 20000);
    jvl::test::SilenceCheck check = jvl::test::SilenceCheck::forLink(p, true);
    check.silence = [&sim, &fault](bool on) {
        if (!fault.isEmpty()) {
            jvl::sim::WireFaults::process().command(on ? fault.toStdString() : "off");
            return;
        }
        sim.setFailure(1, on ? ModbusSimulator::Failure::NoAnswer : ModbusSimulator::Failure::None);
    };
    check.requests = [&sim] { return sim.requestCount(); };
    const QString failed = jvl::test::CheckSilence(check);
    jvl::sim::WireFaults::process().clear();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    Fixture::unload(loader);
}

void tst_JModBusLink::cleanupTestCase()
{
    Fixture::unload(m_fieldLine);
    m_fieldSim.reset();
}

bool tst_JModBusLink::startFieldLine()
{
    if (m_fieldLine)
        return true;
    m_fieldSim = std::make_unique<SteamboxRtuSimulator>(1);
    SteamboxRtuSimulator &sim = *m_fieldSim;
    m_fieldLine = load(QStringLiteral("WF"), sim, QStringLiteral("tcp"), n, m_fieldPty);
    if (m_fieldLine && QTest::qWaitFor([&] { return FirstWrite(sim.requests()) < sim.requests().size(); }, 20000))
        return true;
    Fixture::unload(m_fieldLine);
    return false;
}

// The parameter words of the write blocks reach the slaves in register words, which they
// read signed or unsigned (-32768..65535): what lies within goes out exactly (a fraction
// rounded, as the slaves' integers are); a number beyond is held at the word's end, which
// the slave gets and the tag shows, with one line; a text that is no number leaves its zone
// as it is: nothing of it is sent, one line, the tag shows the value in force.
void tst_JModBusLink::parameterWordFields_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("reg");      // the register of slave 1 it goes to
    QTest::addColumn<double>("scale"); // register units per unit of the tag
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<qint64>("onWire");
    QTest::addColumn<QString>("line");  // the words of its line, none when empty

    const jvl::elements::WireField word = jvl::elements::WireField::Numbers(-32768, 65535);
    struct Parameter
    {
        QByteArray label;
        const char *suffix;
        int element;
        int reg;
        bool oneValue;  // the tag of one slave's value
    };
    const Parameter parameters[] = {
        {"stop limit of zone 3", ".Set.OpenOrCloseStopLimit", 3, 999 + 6 * n + 3, false},
        {"parameter 17", ".Set.Parameter.17", 0, 1000 + 16 * n, true},
    };
    for (const Parameter &p : parameters) {
        for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(word)) {
            // A number beyond the word is held at its nearer end; a fraction is rounded.
            bool sent = true;
            qint64 onWire = 0;
            QString line;
            double number = 0.0;
            int whole = 0;
            if (!jvl::elements::ToDouble(c.written, &number)) {
                sent = false;
                line = NoNumberWords();
            } else if (p.oneValue && !jvl::elements::ToInt(c.written, &whole)) {
                // A tag of one value refuses a number beyond its int before the handler.
                sent = false;
                line = QStringLiteral("is not a int");
            } else {
                const double rounded = std::floor(number + 0.5);
                const double held = qBound(-32768.0, rounded, 65535.0);
                onWire = qint64(held) & 0xFFFF;
                if (held != rounded)
                    line = QStringLiteral("is beyond a register word");
            }
            QTest::newRow((p.label + ": " + c.name).constData())
                << QString::fromLatin1(p.suffix) << p.element << p.reg << 1.0 << c.written << sent << onWire << line;
        }
    }
    // Motor speeds go out in hundredths of rps.
    const char *speed = ".Set.MotorSpeed";
    const int speedRegister = 999 + 13 * n + 2;
    QTest::newRow("motor speed: largest that fits") << speed << 2 << speedRegister << 100.0 << QVariant(655.35)
                                                    << true << qint64(65535) << QString();
    QTest::newRow("motor speed: one beyond") << speed << 2 << speedRegister << 100.0 << QVariant(655.36) << true
                                             << qint64(65535) << QStringLiteral("is beyond a register word");
    QTest::newRow("motor speed: -1") << speed << 2 << speedRegister << 100.0 << QVariant(-1.0) << true
                                     << qint64(0xFF9C) << QString();
    QTest::newRow("motor speed: 1e300") << speed << 2 << speedRegister << 100.0 << QVariant(1e300) << true
                                        << qint64(65535) << QStringLiteral("is beyond a register word");
    QTest::newRow("motor speed: text, no number") << speed << 2 << speedRegister << 100.0
                                                  << QVariant(QStringLiteral("none")) << false << qint64(0)
                                                  << NoNumberWords();
    // Open alarm limits are whole percent, x 100.
    const char *alarm = ".Set.SetOpenAlarmLimit";
    const int alarmRegister = 999 + 8 * n + 2;
    QTest::newRow("open alarm limit: the text 95.6") << alarm << 2 << alarmRegister << 100.0
                                                     << QVariant(QStringLiteral("95.6")) << true << qint64(9600)
                                                     << QString();
    QTest::newRow("open alarm limit: largest that fits") << alarm << 2 << alarmRegister << 100.0 << QVariant(655)
                                                         << true << qint64(65500) << QString();
    QTest::newRow("open alarm limit: one beyond") << alarm << 2 << alarmRegister << 100.0 << QVariant(656) << true
                                                  << qint64(65500) << QStringLiteral("is beyond a register word");
}

void tst_JModBusLink::parameterWordFields()
{
    QFETCH(QString, suffix);
    QFETCH(int, element);
    QFETCH(int, reg);
    QFETCH(double, scale);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    QFETCH(QString, line);
    QVERIFY(startFieldLine());
    SteamboxRtuSimulator &sim = *m_fieldSim;
    const QString tag = QStringLiteral("WF.JModBus") + suffix;

    // A value every register holds, in force on the wire.
    const int inForce = 1200;
    Fixture::write(tag, element, QVariant(inForce / scale));
    QTRY_COMPARE(int(sim.registerValue(1, reg)), inForce);

    LogCapture log;
    const int from = sim.requestCount();
    Fixture::write(tag, element, written);
    if (sent) {
        QTRY_COMPARE(qint64(sim.registerValue(1, reg)), onWire);
        // A value held within the word: the tag shows what went out; any other as written.
        if (!line.isEmpty())
            QTRY_COMPARE(qint64(std::floor(Fixture::value(tag, element).toDouble() * scale + 0.5)) & 0xFFFF, onWire);
        else
            QCOMPARE(Fixture::value(tag, element), written);
    } else {
        QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= from + 18; }));
        QCOMPARE(int(sim.registerValue(1, reg)), inForce);
        QTRY_COMPARE(Fixture::value(tag, element).toDouble() * scale, double(inForce));
    }
    if (line.isEmpty()) {
        QCOMPARE(log.matching(QStringLiteral("***")).filter(tag).size(), 0);
        return;
    }
    QTRY_COMPARE(log.matching(line).size(), 1);
    const QString text = log.matching(line).first();
    QVERIFY2(text.contains(tag) && text.contains(QString::number(element)) && text.contains(written.toString()),
             qPrintable(text));
}

// A window of zones written at once: a text leaves its zone as it is, with one line, and the
// other zones go out; a number beyond the word is still held at its end; a non-finite number
// refuses the window whole, so nothing of it reaches the slave.
void tst_JModBusLink::parameterWindows_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("reg");              // the register of the window's first zone (4), slave 1
    QTest::addColumn<double>("scale");         // register units per unit of the tag
    QTest::addColumn<JorvVArray>("written");   // at zone 4 on
    QTest::addColumn<QVector<int>>("sent");    // per zone: the register word, -1 the word in force
    QTest::addColumn<QStringList>("lines");    // the words of each line the write gives

    // A non-finite number is refused by the tag itself, whose line names only the 1st, 10th,
    // 100th... such refusal of the instance: the rows look at the wire alone.
    const QVariant text(QStringLiteral("none"));
    const QStringList nonFinite;
    const char *stop = ".Set.OpenOrCloseStopLimit";
    const int stopRegister = 999 + 6 * n + 4;
    QTest::newRow("stop limits: a text between two words")
        << stop << stopRegister << 1.0 << JorvVArray{1300, text, 1500} << QVector<int>{1300, -1, 1500}
        << QStringList{NoNumberWords()};
    QTest::newRow("stop limits: a text after a word held at the end")
        << stop << stopRegister << 1.0 << JorvVArray{70000, text, 1500} << QVector<int>{65535, -1, 1500}
        << QStringList{QStringLiteral("is beyond a register word"), NoNumberWords()};
    QTest::newRow("stop limits: a text spelling a number") << stop << stopRegister << 1.0
                                                           << JorvVArray{1300, QStringLiteral("1400"), 1500}
                                                           << QVector<int>{1300, 1400, 1500} << QStringList();
    QTest::newRow("stop limits: infinity between two words")
        << stop << stopRegister << 1.0 << JorvVArray{1300, qInf(), 1500} << QVector<int>{-1, -1, -1}
        << nonFinite;
    QTest::newRow("stop limits: a text and NaN") << stop << stopRegister << 1.0 << JorvVArray{text, qQNaN(), 1500}
                                                 << QVector<int>{-1, -1, -1} << nonFinite;
    const char *speed = ".Set.MotorSpeed";
    const int speedRegister = 999 + 13 * n + 4;
    QTest::newRow("motor speeds: a text between two speeds")
        << speed << speedRegister << 100.0 << JorvVArray{2.5, text, 3.5} << QVector<int>{250, -1, 350}
        << QStringList{NoNumberWords()};
    QTest::newRow("motor speeds: infinity between two speeds")
        << speed << speedRegister << 100.0 << JorvVArray{2.5, -qInf(), 3.5} << QVector<int>{-1, -1, -1}
        << nonFinite;
}

void tst_JModBusLink::parameterWindows()
{
    QFETCH(QString, suffix);
    QFETCH(int, reg);
    QFETCH(double, scale);
    QFETCH(JorvVArray, written);
    QFETCH(QVector<int>, sent);
    QFETCH(QStringList, lines);
    QVERIFY(startFieldLine());
    SteamboxRtuSimulator &sim = *m_fieldSim;
    const QString tag = QStringLiteral("WF.JModBus") + suffix;
    const int zone = 4;

    // Values every register holds, in force on the wire.
    const int inForce[3] = {1200, 1210, 1220};
    Fixture::write(tag, zone, JorvVArray{inForce[0] / scale, inForce[1] / scale, inForce[2] / scale});
    for (int k = 0; k < 3; ++k)
        QTRY_COMPARE(int(sim.registerValue(1, reg + k)), inForce[k]);

    LogCapture log;
    const int from = sim.requestCount();
    Fixture::write(tag, zone, written);
    for (int k = 0; k < 3; ++k) {
        if (sent[k] >= 0)
            QTRY_COMPARE(int(sim.registerValue(1, reg + k)), sent[k]);
    }
    for (const QString &words : lines)
        QTRY_COMPARE(log.matching(words).filter(tag).size(), 1);
    // The zones that got nothing keep their words through the cycles since, and the tag shows
    // the words in force.
    QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= from + 18; }));
    for (int k = 0; k < 3; ++k) {
        const int word = sent[k] >= 0 ? sent[k] : inForce[k];
        QCOMPARE(int(sim.registerValue(1, reg + k)), word);
        QTRY_COMPARE(qRound(Fixture::value(tag, zone + k).toDouble() * scale), word);
    }
    QCOMPARE(log.matching(QStringLiteral("***")).filter(tag).size(), lines.size());
}

QTEST_MAIN(tst_JModBusLink)
#include "tst_jmodbuslink.moc"
