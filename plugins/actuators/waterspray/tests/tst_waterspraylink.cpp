// A water-spray instance against the EK9000 simulator: the default images and the first
// cycles, the shared block transfers, the zones' sensor status, one closed-loop step, the
// interlock closing every valve, and a feed line that no zone sensor stands in for.
#include <ek9000simulator.h>
#include <wirefaults.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/setpointcases.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/sprayoutputwords.h>

#include <jorvlib/ek9000images.h>
#include <jorvlib/flowconversion.h>

#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using jvl::Ek9000Simulator;
using jvl::test::ActuatorTestFixture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3waterspray";
const char kPluginName[] = "waterspray";

// A zone sensor's raw value for 40 % of the maximum flow (309.9 ml/min).
uint16_t FortyPercentRaw()
{
    const jvl::FlowCoefficients k{37158.3, 618.076, -24.8611};
    const double pressure = jvl::ConvertFlow2Pressure(k, 0.4 * 309.9, 1.0);
    return uint16_t(std::floor(pressure * 3276.7 + 0.5));
}

// The open-loop output of a position: 98.301 counts per % over 13106.8, halves up.
int OpenLoopWord(double position)
{
    return int(std::floor(position * 98.301 + 13106.8 + 0.5));
}

QString Describe(const Ek9000Simulator &sim, int first = 0, int count = 3)
{
    QStringList text;
    const auto requests = sim.requests();
    for (int i = first; i < int(requests.size()) && i < first + count; ++i)
        text << QStringLiteral("FC%1@%2x%3").arg(requests[i].function).arg(requests[i].address).arg(requests[i].count);
    return text.join(QLatin1Char(' '));
}

} // namespace

class tst_WaterSprayLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultImagesAndFirstCycles();
    void imagesInBlocks();
    void sensorStatus_data();
    void sensorStatus();
    void closedLoopStep_data();
    void closedLoopStep();
    void interlockClosesOutputs();
    void feedLineNotFromZoneSensors();
    void failedRequestReleasesTheLink();
    void heartBeatStopsWhileSilent_data();
    void heartBeatStopsWhileSilent();
    void noSetpointBeforePositionsRead();
    void outOfRangeSetpointsAreLimited();
    void outputWordFields_data();
    void outputWordFields();
    void outputWindows_data();
    void outputWindows();
    void analogOutputHeldWithinItsRegister();
    void cleanupTestCase();

private:
    bool prepare(const QString &name, Ek9000Simulator &sim)
    {
        if (!sim.listen())
            return false;
        sim.setImageWords(17, 8);
        return m_fixture->seedTag(name, kPluginName, ".Link.Settings",
                                  JorvVArray{QStringLiteral("127.0.0.1:%1").arg(sim.port())});
    }

    // A first start against a closed port makes the set-points' record; the seeded values
    // then keep its shape.
    bool seedPositions(const QString &name, const JorvVArray &positions)
    {
        if (!m_fixture->seedTag(name, kPluginName, ".Link.Settings",
                                JorvVArray{QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort())}))
            return false;
        {
            auto loader = m_fixture->load(name, kPlugin, {});
            if (!QTest::qWaitFor([&] { return Fixture::published(name + ".WaterSpray.Act.ZoneWaterFlow"); }))
                return false;
        }
        return m_fixture->seedTag(name, kPluginName, ".Set.Position", positions);
    }

    // The running beam of outputWordFields, started by its first row.
    bool startFieldBeam();

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    std::unique_ptr<Ek9000Simulator> m_fieldSim;
    jvl::test::LoadedPlugin m_fieldBeam;
};

void tst_WaterSprayLink::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

// The outputs are read back first, then the inputs; from the next cycle on the outputs are
// written: 8 output words at 2048, 17 input words at 0.
void tst_WaterSprayLink::defaultImagesAndFirstCycles()
{
    Ek9000Simulator sim;
    QVERIFY(prepare(QStringLiteral("DI"), sim));
    auto loader = m_fixture->load(QStringLiteral("DI"), kPlugin, {});
    QTRY_COMPARE(Fixture::value(QStringLiteral("DI.WaterSpray.Link.Connected")), QVariant(1));
    QTRY_VERIFY(sim.requestCount() >= 4);
    QCOMPARE(Describe(sim, 0, 4), QStringLiteral("FC4@2048x8 FC4@0x17 FC16@2048x8 FC4@0x17"));
    Fixture::unload(loader);
}

// 250 output words go as 123 + 123 + 4 at 2048, 2171, 2294; 130 input words as 125 + 5 at
// 0 and 125.
void tst_WaterSprayLink::imagesInBlocks()
{
    Ek9000Simulator sim;
    QVERIFY(sim.listen());
    jvl::ModbusTransport link(QStringLiteral("127.0.0.1:%1").arg(sim.port()), jvl::ModbusFraming::Tcp);
    QCOMPARE(link.open(), jvl::LinkTransport::OpenResult::Opened);
    quint16 words[jvl::ek9000::kImageWords] = {};
    for (int i = 0; i < 250; ++i)
        words[i] = quint16(i + 1);
    QVERIFY(jvl::ek9000::WriteImage(link, jvl::ek9000::kOutputBase, 250, words).done());
    QVERIFY(jvl::ek9000::ReadImage(link, 0, 130, words).done());
    link.close();
    QCOMPARE(Describe(sim, 0, 5), QStringLiteral("FC16@2048x123 FC16@2171x123 FC16@2294x4 FC4@0x125 FC4@125x5"));
    QCOMPARE(sim.output(249), uint16_t(250));
}

void tst_WaterSprayLink::sensorStatus_data()
{
    QTest::addColumn<int>("statusWord");
    QTest::addColumn<int>("status");

    QTest::newRow("error and under range") << 0x41 << 14;
    QTest::newRow("error and over range") << 0x42 << 15;
    QTest::newRow("error") << 0x40 << 3;
    QTest::newRow("good") << 0x00 << 2;
}

// A sensor in error: the zone shows why, with the other-error bit, and its feedback is its
// set-point.
void tst_WaterSprayLink::sensorStatus()
{
    QFETCH(int, statusWord);
    QFETCH(int, status);
    Ek9000Simulator sim;
    const QString name = QStringLiteral("SS%1").arg(statusWord);
    const QString p = name + QStringLiteral(".WaterSpray");
    QVERIFY(seedPositions(name, JorvVArray{25.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
    QVERIFY(prepare(name, sim));
    // Retracted: the set-points stay as stored.
    sim.setInput(16, 1);
    sim.setInput(0, uint16_t(statusWord));
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_COMPARE(Fixture::value(p + ".Act.Status", 0), QVariant(status));
    const bool error = statusWord & 0x40;
    QCOMPARE(Fixture::value(p + ".Act.StatusBits", 0).toInt() & 0xA, error ? 0x8 : 0);
    QCOMPARE(Fixture::value(p + ".Act.Position", 0), QVariant(error ? 25.0 : 0.0));
    Fixture::unload(loader);
}

void tst_WaterSprayLink::closedLoopStep_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("output");

    // Feedback 40 %, set-point 50 %: the output rises by 3.0 x 98.301, truncated.
    QTest::newRow("closed loop") << 0.3 << 20294;
    // Below 0.1 the output is the set-point's: 50 x 98.301 + 13106.8, rounded.
    QTest::newRow("open loop") << 0.05 << 18022;
}

void tst_WaterSprayLink::closedLoopStep()
{
    QFETCH(double, gain);
    QFETCH(int, output);
    Ek9000Simulator sim;
    const QString name = gain < 0.1 ? QStringLiteral("OL") : QStringLiteral("CL");
    const QString p = name + QStringLiteral(".WaterSpray");
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.FlowControlGain", JorvVArray{gain}));
    QVERIFY(prepare(name, sim));
    // Zone 0's sensor reads the pressure of 40 % of the maximum flow (309.9 ml/min).
    sim.setInput(1, FortyPercentRaw());
    sim.setOutput(0, 20000);
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_COMPARE(Fixture::value(p + ".Act.Position", 0), QVariant(40.0));
    // The set-point starts where the valve is; then 50 % is written.
    QTRY_COMPARE(Fixture::value(p + ".Set.Position", 0), QVariant(40.0));
    QTRY_VERIFY(sim.requestCount() >= 3);
    const int before = int(sim.requests()[2].words.at(0));
    Fixture::write(p + ".Set.Position", 0, QVariant(50.0));
    // The first output of zone 0 that differs from the one written for 40 %.
    auto firstChange = [&] {
        for (const auto &r : sim.requests()) {
            if (r.function == 16 && int(r.words.at(0)) != before)
                return int(r.words.at(0));
        }
        return -1;
    };
    QTRY_VERIFY(firstChange() >= 0);
    QCOMPARE(firstChange(), output);
    Fixture::unload(loader);
}

// Retracted (interlock input 0 set): every valve is driven to the position minimum, whatever
// its set-point.
void tst_WaterSprayLink::interlockClosesOutputs()
{
    Ek9000Simulator sim;
    QVERIFY(seedPositions(QStringLiteral("IL"), JorvVArray{50.0, 60.0, 70.0, 80.0, 90.0, 100.0, 10.0, 20.0}));
    QVERIFY(prepare(QStringLiteral("IL"), sim));
    sim.setInput(16, 1);
    for (int w = 0; w < 8; ++w)
        sim.setOutput(w, 25000);
    auto loader = m_fixture->load(QStringLiteral("IL"), kPlugin, {});
    QTRY_COMPARE(Fixture::value(QStringLiteral("IL.WaterSpray.Act.SystemRetracted")), QVariant(1));
    QTRY_COMPARE(sim.outputs(), std::vector<uint16_t>(8, 13107));
    Fixture::unload(loader);
}

// Without a general analog input module no zone sensor stands in for the feeding or the
// counter pressure: they keep their figures while zone 0 reads 3 bar.
void tst_WaterSprayLink::feedLineNotFromZoneSensors()
{
    Ek9000Simulator sim;
    const QString p = QStringLiteral("FL.WaterSpray");
    QVERIFY(prepare(QStringLiteral("FL"), sim));
    sim.setInput(1, 9830);
    sim.setInput(3, 9830);
    auto loader = m_fixture->load(QStringLiteral("FL"), kPlugin, {});
    QTRY_COMPARE(Fixture::value(p + ".Act.Pressure", 0), QVariant(3.0));
    QTest::qWait(100);
    QCOMPARE(Fixture::value(p + ".Act.FeedingPressure"), QVariant(5.0));
    QCOMPARE(Fixture::value(p + ".Act.CounterPressure"), QVariant(1.0));
    QCOMPARE(Fixture::value(p + ".Act.UsablePressure"), QVariant(4.0));
    Fixture::unload(loader);
}

// Any refused request releases the link at once: every zone shows no response with its
// failed bit, and .Link.Connected shows 0.
void tst_WaterSprayLink::failedRequestReleasesTheLink()
{
    Ek9000Simulator sim;
    const QString p = QStringLiteral("FR.WaterSpray");
    QVERIFY(prepare(QStringLiteral("FR"), sim));
    auto loader = m_fixture->load(QStringLiteral("FR"), kPlugin, {});
    QTRY_COMPARE(Fixture::value(p + ".Act.Status", 7), QVariant(2));
    sim.setFault(Ek9000Simulator::Fault::Exception);
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(0));
    QTRY_COMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{9, 9, 9, 9, 9, 9, 9, 9}));
    QCOMPARE(Fixture::value(p + ".Act.StatusBits", 0).toInt() & 0x2, 0x2);
    Fixture::unload(loader);
}

void tst_WaterSprayLink::heartBeatStopsWhileSilent_data()
{
    // The wire fault of every reply; none: the coupler answers nothing.
    // counts: the replies are still taken. Modbus TCP carries no check: a flipped data byte
    // leaves a reply that passes every check the client has (its header, function, byte
    // count), so it is taken as it came. A byte less leaves a short reply; bytes of no frame
    // after a reply go ahead of the next one, whose header then does not match.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("counts");
    QTest::newRow("silent coupler") << QByteArray() << false;
    QTest::newRow("corrupt") << QByteArray("corrupt") << true;
    QTest::newRow("drop") << QByteArray("drop") << false;
    QTest::newRow("truncate") << QByteArray("truncate") << false;
    QTest::newRow("garbage") << QByteArray("garbage") << false;
}

// A coupler that takes every connect and answers nothing, as behind a dead bus, or whose
// replies do not pass: the heartbeat stops within a poll cycle plus the link time-out (1.5 s
// on this time scale, plus the 0.5 s a request waits), stays still across the reconnects the
// coupler accepts, and counts again once it answers.
void tst_WaterSprayLink::heartBeatStopsWhileSilent()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, counts);
    Ek9000Simulator sim;
    const QString p = QStringLiteral("HB.WaterSpray");
    QVERIFY(prepare(QStringLiteral("HB"), sim));
    auto loader = m_fixture->load(QStringLiteral("HB"), kPlugin, {});
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(1));
    jvl::test::SilenceCheck check = jvl::test::SilenceCheck::forLink(p, 1);
    check.silence = [&sim, &fault](bool on) {
        if (!fault.isEmpty()) {
            jvl::sim::WireFaults::process().command(on ? fault.toStdString() : "off");
            return;
        }
        if (on)
            sim.setFault(Ek9000Simulator::Fault::Silent);
        else
            sim.clearFaults();
    };
    check.requests = [&sim] { return sim.requestCount(); };
    const QString failed = counts ? jvl::test::CheckCountsThrough(check) : jvl::test::CheckSilence(check);
    jvl::sim::WireFaults::process().clear();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    Fixture::unload(loader);
}

// A beam that runs when the instance starts, every valve at 40 % and zeros stored as the
// set-points: the outputs are read back before anything is written, and the first write
// holds each valve where it stands, never at the stored zeros.
void tst_WaterSprayLink::noSetpointBeforePositionsRead()
{
    Ek9000Simulator sim;
    const QString name = QStringLiteral("NR");
    const QString p = name + QStringLiteral(".WaterSpray");
    QVERIFY(seedPositions(name, JorvVArray{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.FlowControlGain", JorvVArray{0.05}));
    QVERIFY(prepare(name, sim));
    const int standing = OpenLoopWord(40.0);
    for (int z = 0; z < 8; ++z) {
        sim.setInput(2 * z + 1, FortyPercentRaw());
        sim.setOutput(z, uint16_t(standing));
    }
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_VERIFY(sim.requestCount() >= 6);
    QCOMPARE(Fixture::list(p + ".Set.Position"), QVector<QVariant>(8, 40.0).toList());
    const auto requests = sim.requests();
    QCOMPARE(Describe(sim, 0, 2), QStringLiteral("FC4@2048x8 FC4@0x17"));
    for (const auto &r : requests) {
        if (r.function != 16)
            continue;
        for (int z = 0; z < 8; ++z)
            QCOMPARE(int(r.words.at(size_t(z))), standing);
    }
    Fixture::unload(loader);
}

// The kit's rule on the wire: each value of one write limited to 10 .. 90 %, one line; open
// loop, the valves get the words of the limits.
void tst_WaterSprayLink::outOfRangeSetpointsAreLimited()
{
    Ek9000Simulator sim;
    const QString name = QStringLiteral("LM");
    const QString p = name + QStringLiteral(".WaterSpray");
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.FlowControlGain", JorvVArray{0.05}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.PositionMinimum", JorvVArray{10.0}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.PositionMaximum", JorvVArray{90.0}));
    QVERIFY(prepare(name, sim));
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(1));
    QTRY_VERIFY(sim.requestCount() >= 4);

    jvl::test::LogCapture log;
    Fixture::write(p + ".Set.Position", 0, jvl::test::OutOfRangeSetpointValues());
    const QVector<double> limited = jvl::test::LimitedSetpoints(10.0, 90.0);
    for (int z = 0; z < limited.size(); ++z) {
        QTRY_COMPARE(int(sim.output(z)), OpenLoopWord(limited[z]));
        QCOMPARE(Fixture::value(p + ".Set.Position", z), QVariant(limited[z]));
    }
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(p + ".Set.Position"))), 1);
    for (const auto &r : sim.requests()) {
        if (r.function != 16)
            continue;
        for (int z = 0; z < 8; ++z) {
            const int word = r.words.at(size_t(z));
            QVERIFY2(word >= OpenLoopWord(10.0) && word <= OpenLoopWord(90.0), qPrintable(QString::number(word)));
        }
    }
    Fixture::unload(loader);
}

// A zone's analog output that the pressure scaling puts beyond its register goes out at the
// register's end, never wrapped into a low pressure, and is named once while it stays so.
void tst_WaterSprayLink::analogOutputHeldWithinItsRegister()
{
    Ek9000Simulator sim;
    const QString name = QStringLiteral("AH");
    const QString p = name + QStringLiteral(".WaterSpray");
    QVERIFY(prepare(name, sim));
    sim.setImageWords(17, 10);
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.NbrAOModules", JorvVArray{1}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.PressureOffset", JorvVArray{70000.0}));
    jvl::test::LogCapture log;
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_COMPARE(int(sim.output(0)), 65535);
    const int cycles = sim.requestCount() + 10;
    QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= cycles; }));
    QCOMPARE(int(sim.output(0)), 65535);
    QCOMPARE(log.matching(QStringLiteral("*** zone #1 analog output of")).size(), 1);
    QVERIFY(log.matching(QStringLiteral("*** zone #1 analog output of")).first().contains(
        QStringLiteral("beyond its register (0..65535): 65535 sent ***")));
    Fixture::unload(loader);
}

void tst_WaterSprayLink::cleanupTestCase()
{
    Fixture::unload(m_fieldBeam);
    m_fieldSim.reset();
}

// One analog output module (output words 0 and 1), the zones' PWM words 2 to 9, two digital
// output modules (words 10 and 11); the interlock open and zones 0 and 1 disabled, so that
// their valves and analog outputs and the second digital module's word reach the coupler as
// written.
bool tst_WaterSprayLink::startFieldBeam()
{
    if (m_fieldBeam)
        return true;
    const QString name = QStringLiteral("WF");
    m_fieldSim = std::make_unique<Ek9000Simulator>();
    Ek9000Simulator &sim = *m_fieldSim;
    if (!prepare(name, sim) || !m_fixture->seedTag(name, kPluginName, ".Setup.NbrAOModules", JorvVArray{1})
        || !m_fixture->seedTag(name, kPluginName, ".Setup.NbrDOModules", JorvVArray{2}))
        return false;
    sim.setImageWords(17, 12);
    m_fieldBeam = m_fixture->load(name, kPlugin, {});
    const bool written = QTest::qWaitFor([&] {
        for (const auto &r : sim.requests()) {
            if (r.function == 16)
                return true;
        }
        return false;
    }, 20000);
    if (!written || Fixture::value(name + QStringLiteral(".WaterSpray.Act.SystemRetracted")) != QVariant(0)) {
        Fixture::unload(m_fieldBeam);
        return false;
    }
    Fixture::write(name + QStringLiteral(".WaterSpray.Mode.ActuatorDisable"), 0, JorvVArray{true, true});
    return true;
}

// The raw output words peers write reach the coupler as the field of each takes them (see
// sprayoutputwords.h).
void tst_WaterSprayLink::outputWordFields_data()
{
    jvl::test::AddSprayOutputWordRows({1, 11}, {0, 2}, {0, 0});
}

void tst_WaterSprayLink::outputWordFields()
{
    QVERIFY(startFieldBeam());
    jvl::test::CheckSprayOutputWord(*m_fieldSim, QStringLiteral("WF.WaterSpray"));
}

// A window of raw words: a text leaves its word and the other is sent; a word beyond its
// field refuses the window (see sprayoutputwords.h). Digital word 0 carries the watchdog.
void tst_WaterSprayLink::outputWindows_data()
{
    jvl::test::AddSprayOutputWindowRows({0, {10, 11}, false}, {0, {2, 3}, true}, {0, {0, 1}, true});
}

void tst_WaterSprayLink::outputWindows()
{
    QVERIFY(startFieldBeam());
    jvl::test::CheckSprayOutputWindow(*m_fieldSim, QStringLiteral("WF.WaterSpray"));
}

QTEST_MAIN(tst_WaterSprayLink)
#include "tst_waterspraylink.moc"
