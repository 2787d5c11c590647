// A solids-spray instance loaded through the real loader against the EK9000 simulator: the
// bus table and image sizes, the requests of the first cycles after a set-up (read back,
// then write), the outputs read back being taken over, images larger than one request, a
// failed write block that releases the link, a push button that toggles its signal once,
// the open-loop control and the pressure sensor calibration.
#include <ek9000simulator.h>
#include <wirefaults.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/setpointcases.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/sprayoutputwords.h>
#include <jorvtestsupport/tagrecorder.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::Ek9000Simulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using jvl::test::TagRecorder;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3solids-spray";
const char kPluginName[] = "solids-spray";

struct Request
{
    int function;
    int address;
    int count;
};

QList<Request> Requests(const Ek9000Simulator &sim)
{
    QList<Request> list;
    for (const auto &r : sim.requests())
        list << Request{r.function, r.address, r.count};
    return list;
}

// The words of the first write of the output image, empty while there was none.
std::vector<uint16_t> FirstOutputWrite(const Ek9000Simulator &sim)
{
    for (const auto &r : sim.requests()) {
        if (r.function == 16)
            return r.words;
    }
    return {};
}

QString Describe(const QList<Request> &requests)
{
    QStringList text;
    for (const Request &r : requests)
        text << QStringLiteral("FC%1@%2x%3").arg(r.function).arg(r.address).arg(r.count);
    return text.join(QLatin1Char(' '));
}

} // namespace

class tst_SolidsSprayLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void busTableAndFirstCycles();
    void readBackOutputsTakenOver_data();
    void readBackOutputsTakenOver();
    void largeImagesInBlocks();
    void failedWriteBlockReleasesTheLink();
    void pushButtonTogglesOnce();
    void interlockRetracts_data();
    void interlockRetracts();
    void openLoopFiguresAndZoneStatus();
    void pressureSensorCalibration();
    void heartBeatStopsWhileSilent_data();
    void heartBeatStopsWhileSilent();
    void runningBeamKeepsItsZonesAtRestart();
    void outOfRangeSetpointsAreLimited_data();
    void outOfRangeSetpointsAreLimited();
    void outputWordFields_data();
    void outputWordFields();
    void outputWindows_data();
    void outputWindows();
    void cleanupTestCase();

private:
    // Open loop, zones at 30 %, 100 l/min combined and 40 l/min atomizing air, the beam
    // enabled; true once the zones' words are written.
    bool runOpenLoop(Ek9000Simulator &sim, const QString &p);
    // Seeds the link to the simulator; with large images (300 input and 300 output words:
    // two modules of 150 each) the module list and bus reference too, after a first start.
    bool prepare(const QString &name, Ek9000Simulator &sim, bool largeImages);

    // The running beam of outputWordFields, started by its first row.
    bool startFieldBeam();

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    std::unique_ptr<Ek9000Simulator> m_fieldSim;
    jvl::test::LoadedPlugin m_fieldBeam;
};

void tst_SolidsSprayLink::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

bool tst_SolidsSprayLink::prepare(const QString &name, Ek9000Simulator &sim, bool largeImages)
{
    if (!sim.listen())
        return false;
    if (!m_fixture->seedTag(name, kPluginName, ".Link.Settings",
                            JorvVArray{QStringLiteral("127.0.0.1:%1").arg(sim.port())}))
        return false;
    if (!largeImages)
        return true;
    {
        // The presets' records first: the seeded values then keep their shapes.
        sim.setFault(Ek9000Simulator::Fault::Silent);
        auto loader = m_fixture->load(name, kPlugin, {});
        if (!QTest::qWaitFor([&] { return Fixture::published(name + ".SolidsSpray.EtherCat.BusConfig.Ref"); }))
            return false;
    }
    sim.clearFaults();
    sim.clearRequests();
    JorvVArray modules(40);
    std::fill(modules.begin(), modules.end(), QVariant(0));
    const int row7[] = {9999, 4, 150, 150};  // digital in and out, 150 words each
    for (int i = 0; i < 4; ++i)
        modules[28 + i] = row7[i];
    modules[0] = 9000;
    modules[1] = 1;
    JorvVArray ref(512);
    std::fill(ref.begin(), ref.end(), QVariant(0));
    const int rows[] = {1, 1, 8, 1, 8, 1};
    for (int i = 0; i < 6; ++i)
        ref[i] = rows[i];
    sim.setImageWords(300, 300);
    return m_fixture->seedTag(name, kPluginName, ".EtherCat.ModuleList", modules)
           && m_fixture->seedTag(name, kPluginName, ".EtherCat.BusConfig.Ref", ref);
}

void tst_SolidsSprayLink::busTableAndFirstCycles()
{
    Ek9000Simulator sim;
    sim.setImageWords(16, 6);
    QVERIFY(prepare(QStringLiteral("LB"), sim, false));
    LogCapture log;
    auto loader = m_fixture->load(QStringLiteral("LB"), kPlugin, {});
    const QString p = QStringLiteral("LB.SolidsSpray");
    QTRY_VERIFY(Fixture::published(p + ".Act.SheetWidth"));
    // The coupler, three PWM modules, one analog input module.
    QCOMPARE(Fixture::list(p + ".EtherCat.BusConfig.Act").mid(0, 36),
             (QVariantList{1, 1, -1, 0, -1, 0, 4, 5, -1, 0, 0, 2, 4, 5, -1, 0, 2, 2, 4, 5, -1, 0, 4, 2,
                           5, 7, 0, 16, -1, 0, 0, 0, 0, 0, 0, 0}));
    QVERIFY(log.contains(QStringLiteral("EtherCatInputWords: 16 EtherCatOutputWords: 6")));

    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(1));
    QTRY_VERIFY(sim.requestCount() >= 4);
    const QList<Request> first = Requests(sim).mid(0, 4);
    QCOMPARE(Describe(first), QStringLiteral("FC4@2048x6 FC4@0x16 FC16@2048x6 FC4@0x16"));
    // Each zone's three PWM words and the input image reach the tags.
    QCOMPARE(Fixture::list(p + ".EtherCat.PWMOutputs").size(), 6);
    QCOMPARE(Fixture::list(p + ".EtherCat.AnalogInputs").size(), 8);

    // Raw PWM words written while the beam is retracted (not enabled) never reach the
    // coupler: the interlock applies over them in every cycle.
    QCOMPARE(Fixture::value(p + ".Act.SystemRetracted"), QVariant(1));
    Fixture::write(p + ".EtherCat.PWMOutputs", 0, JorvVArray{1000u, 1000u, 1000u, 1000u, 1000u, 1000u});
    const int until = sim.requestCount() + 6;
    QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= until; }));
    QCOMPARE(sim.outputs(), (std::vector<uint16_t>{0, 0, 0, 0, 0, 0}));
    Fixture::unload(loader);
}

void tst_SolidsSprayLink::readBackOutputsTakenOver_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("heldSignals");   // digital output word 0 as the coupler holds it
    QTest::addColumn<int>("firstSignals");  // its signal bits in the first write
    // Retracted, so the high voltage output is off whatever its flag.
    QTest::newRow("fluidization on") << QStringLiteral("LT1") << 0x0C << 0x0C;
    QTest::newRow("feeding, high voltage, standby") << QStringLiteral("LT2") << 0x13 << 0x11;
}

void tst_SolidsSprayLink::readBackOutputsTakenOver()
{
    QFETCH(QString, name);
    QFETCH(int, heldSignals);
    QFETCH(int, firstSignals);
    // One analog output module (output words 0 and 1), the zones' PWM words 2 to 7, one
    // digital output module (word 8); one digital input module after the zones' analog
    // inputs.
    Ek9000Simulator sim;
    sim.setImageWords(17, 9);
    QVERIFY(prepare(name, sim, false));
    for (const char *count : {".Setup.NbrAOModules", ".Setup.NbrDOModules", ".Setup.NbrDIModules"})
        QVERIFY(m_fixture->seedTag(name, kPluginName, count, JorvVArray{1}));
    const std::vector<uint16_t> held{1234, 4321, 20000, 20000, 20000, 20000, 20000, 20000, uint16_t(heldSignals)};
    for (int w = 0; w < int(held.size()); ++w)
        sim.setOutput(w, held[w]);
    auto loader = m_fixture->load(name, kPlugin, {});
    const QString p = name + QStringLiteral(".SolidsSpray");

    std::vector<uint16_t> first;
    QTRY_VERIFY(!(first = FirstOutputWrite(sim)).empty());
    QCOMPARE(Describe(Requests(sim).mid(0, 1)), QStringLiteral("FC4@2048x9"));
    QCOMPARE(first.size(), held.size());
    // The analog outputs continue as the coupler held them; the zones' PWM words are closed
    // while retracted; the switched signals are the coupler's.
    QCOMPARE((std::vector<uint16_t>(first.begin(), first.begin() + 8)),
             (std::vector<uint16_t>{1234, 4321, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(first[8] & 0x1F, firstSignals);
    QTRY_COMPARE(Fixture::list(p + ".EtherCat.AnalogOutputs"), (QVariantList{1234, 4321}));
    const char *const signalTags[] = {".Act.FeedingValve", ".Act.HighVoltage", ".Act.FluidizationValve",
                                      ".Act.FluidizationShaker", ".Act.SystemStandby"};
    for (int bit = 0; bit < 5; ++bit)
        QTRY_VERIFY2(Fixture::value(p + signalTags[bit]) == QVariant(bool(heldSignals & (1 << bit))), signalTags[bit]);
    Fixture::unload(loader);
}

void tst_SolidsSprayLink::largeImagesInBlocks()
{
    Ek9000Simulator sim;
    QVERIFY(prepare(QStringLiteral("LL"), sim, true));
    LogCapture log;
    auto loader = m_fixture->load(QStringLiteral("LL"), kPlugin, {});
    QTRY_VERIFY(sim.requestCount() >= 9);
    QVERIFY(log.contains(QStringLiteral("EtherCatInputWords: 300 EtherCatOutputWords: 300")));
    QCOMPARE(Describe(Requests(sim).mid(0, 9)),
             QStringLiteral("FC4@2048x125 FC4@2173x125 FC4@2298x50 FC4@0x125 FC4@125x125 FC4@250x50 "
                            "FC16@2048x123 FC16@2171x123 FC16@2294x54"));
    Fixture::unload(loader);
}

void tst_SolidsSprayLink::failedWriteBlockReleasesTheLink()
{
    Ek9000Simulator sim;
    QVERIFY(prepare(QStringLiteral("LF"), sim, true));
    sim.setExceptionAt(16, 2171, 4, -1);
    auto loader = m_fixture->load(QStringLiteral("LF"), kPlugin, {});
    const QString p = QStringLiteral("LF.SolidsSpray");
    QTRY_VERIFY(Fixture::published(p + ".Link.Connected"));
    TagRecorder connected(p + ".Link.Connected");
    // Read back (3 blocks) and inputs (3 blocks), then the first write block and the
    // failed second.
    QTRY_VERIFY(sim.requestCount() >= 8);
    auto upThenDown = [&] {
        bool up = false;
        for (const auto &u : connected.updates()) {
            up = up || u.values.value(0) == QVariant(1);
            if (up && u.values.value(0) == QVariant(0))
                return true;
        }
        return false;
    };
    QTRY_VERIFY(upThenDown());
    QCOMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{9, 9}));
    QCOMPARE(Fixture::list(p + ".Act.StatusBits"), (QVariantList{2, 2}));
    // The failed block ends the cycle: no third block, no input read.
    const QList<Request> requests = Requests(sim);
    int failed = -1;
    for (int i = 0; i < requests.size() && failed < 0; ++i) {
        if (requests[i].function == 16 && requests[i].address == 2171)
            failed = i;
    }
    QVERIFY(failed > 0);
    if (failed + 1 < requests.size())
        QCOMPARE(Describe(requests.mid(failed + 1, 1)), QStringLiteral("FC4@2048x125"));
    Fixture::unload(loader);
}

void tst_SolidsSprayLink::pushButtonTogglesOnce()
{
    Ek9000Simulator sim;
    // One digital input and one digital output module after the zones' modules: input word
    // 16 and output word 6.
    sim.setImageWords(17, 7);
    QVERIFY(prepare(QStringLiteral("LP"), sim, false));
    QVERIFY(m_fixture->seedTag(QStringLiteral("LP"), kPluginName, ".Setup.NbrDIModules", JorvVArray{1}));
    QVERIFY(m_fixture->seedTag(QStringLiteral("LP"), kPluginName, ".Setup.NbrDOModules", JorvVArray{1}));
    auto loader = m_fixture->load(QStringLiteral("LP"), kPlugin, {});
    const QString p = QStringLiteral("LP.SolidsSpray");
    QTRY_VERIFY(sim.requestCount() >= 4);
    QCOMPARE(Fixture::value(p + ".Act.FluidizationValve"), QVariant(false));

    auto cycles = [&](int n) {
        const int until = sim.requestCount() + 2 * n;
        return QTest::qWaitFor([&] { return sim.requestCount() >= until; });
    };
    sim.setInput(16, 0x04);  // pressed
    QVERIFY(cycles(3));
    QCOMPARE(Fixture::value(p + ".Act.FluidizationValve"), QVariant(false));
    sim.setInput(16, 0);  // released: toggles once
    QTRY_COMPARE(Fixture::value(p + ".Act.FluidizationValve"), QVariant(true));
    QVERIFY(cycles(3));
    QCOMPARE(Fixture::value(p + ".Act.FluidizationValve"), QVariant(true));
    QTRY_VERIFY(sim.output(6) & 0x04);
    Fixture::unload(loader);
}

void tst_SolidsSprayLink::interlockRetracts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("input");     // digital input word 0 as the coupler reads it
    QTest::addColumn<uint>("enable");    // .Setup.InterlockEnableMask
    QTest::addColumn<uint>("polarity");  // .Setup.InterlockPolarityMask
    QTest::addColumn<int>("retracted");
    QTest::newRow("interlock open") << QStringLiteral("LI1") << 0x00 << 0x40u << 0x00u << 0;
    QTest::newRow("interlock tripped") << QStringLiteral("LI2") << 0x40 << 0x40u << 0x00u << 1;
    QTest::newRow("inverted, input low trips") << QStringLiteral("LI3") << 0x00 << 0x40u << 0x40u << 1;
    QTest::newRow("inverted, input high open") << QStringLiteral("LI4") << 0x40 << 0x40u << 0x40u << 0;
    QTest::newRow("tripped input not enabled") << QStringLiteral("LI5") << 0x40 << 0x00u << 0x00u << 0;
    QTest::newRow("inverted input not enabled") << QStringLiteral("LI6") << 0x00 << 0x00u << 0x40u << 0;
}

void tst_SolidsSprayLink::interlockRetracts()
{
    QFETCH(QString, name);
    QFETCH(int, input);
    QFETCH(uint, enable);
    QFETCH(uint, polarity);
    QFETCH(int, retracted);
    Ek9000Simulator sim;
    // One digital input module after the zones' modules: input word 16.
    sim.setImageWords(17, 6);
    sim.setInput(16, uint16_t(input));
    QVERIFY(prepare(name, sim, false));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.NbrDIModules", JorvVArray{1}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.InterlockEnableMask", JorvVArray{enable}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.InterlockPolarityMask", JorvVArray{polarity}));
    auto loader = m_fixture->load(name, kPlugin, {});
    const QString p = name + QStringLiteral(".SolidsSpray");
    QTRY_VERIFY(sim.requestCount() >= 4);
    QCOMPARE(Fixture::value(p + ".Setup.InterlockPolarityMask").toUInt(), polarity);
    // Enabled: only the interlock can keep the beam retracted.
    Fixture::write(p + ".Act.SystemEnable", 0, QVariant(1));
    QTRY_COMPARE(Fixture::value(p + ".Act.SystemEnable"), QVariant(1));
    const int until = sim.requestCount() + 6;
    QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= until; }, 30000));
    // Cycles after the enable: the value is the interlock's, whichever it is.
    QCOMPARE(Fixture::value(p + ".Act.SystemRetracted"), QVariant(retracted));
    QCOMPARE(Fixture::list(p + ".EtherCat.DigitalInputs").value(0).toInt(), input);
    Fixture::unload(loader);
}

void tst_SolidsSprayLink::openLoopFiguresAndZoneStatus()
{
    Ek9000Simulator sim;
    sim.setImageWords(16, 6);
    QVERIFY(prepare(QStringLiteral("LO"), sim, false));
    LogCapture log;
    auto loader = m_fixture->load(QStringLiteral("LO"), kPlugin, {});
    const QString p = QStringLiteral("LO.SolidsSpray");
    // Set-points written to a running link: the outputs are taken over and written, and the
    // beam, retracted, has levelled its zone sensors. Those never stand in for the feeding
    // pressure, so it stays at its preset and the run permission can hold once enabled.
    QTRY_VERIFY(!FirstOutputWrite(sim).empty());
    const int retracted = sim.requestCount() + 6;
    QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= retracted; }));
    QCOMPARE(Fixture::value(p + ".Act.SystemRetracted"), QVariant(1));
    QCOMPARE(Fixture::value(p + ".Act.FeedingPressure"), QVariant(6.0));
    // Open loop (no flow control), zones at 30 %, 100 l/min combined and 40 l/min atomizing
    // air, the beam enabled.
    Fixture::write(p + ".Setup.FlowControlGain", 0, QVariant(0.0));
    Fixture::write(p + ".Set.Percentage", 0, JorvVArray{30.0, 30.0});
    Fixture::write(p + ".Set.CombinedAirFlows", 0, JorvVArray{100.0, 100.0});
    Fixture::write(p + ".Set.AtomizingAirFlow", 0, JorvVArray{40.0, 40.0});
    Fixture::write(p + ".Act.SystemEnable", 0, QVariant(1));
    QTRY_COMPARE(Fixture::list(p + ".Set.AirFlow").mid(0, 3), (QVariantList{30.0, 70.0, 40.0}));
    QTRY_COMPARE(Fixture::list(p + ".Set.Pressure").mid(0, 3), (QVariantList{0.061, 0.333, 1.209}));
    QTRY_COMPARE(sim.outputs(), (std::vector<uint16_t>{16548, 21138, 17698, 16548, 21138, 17698}));
    QTRY_COMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2}));
    QCOMPARE(Fixture::list(p + ".Act.StatusBits"), (QVariantList{0, 0}));

    // Zone 0's solids air pressure sensor below its range and faulty: open circuit, other
    // error.
    sim.setInput(0, 0x41);
    QTRY_COMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{14, 2}));
    QCOMPARE(Fixture::list(p + ".Act.StatusBits"), (QVariantList{0x8, 0}));

    // Standby: the combined air goes to the dosage air.
    Fixture::write(p + ".Act.SystemStandby", 0, QVariant(true));
    QTRY_COMPARE(Fixture::list(p + ".Set.AirFlow").mid(0, 3), (QVariantList{0.0, 100.0, 40.0}));

    // No beam-wide analog module (the default set-up): no feeding pressure sensor, and no
    // zone sensor stands in for one, so the feeding pressure keeps its last value (here the
    // preset) and the air flows and the actual percentage are computed from it.
    QVERIFY(log.contains(QStringLiteral("no feeding pressure is measured: the air flows use the last one, 6 bar")));
    const QVariantList flowsAt6 = Fixture::list(p + ".Act.AirFlow");
    for (int c = 1; c < 6; ++c)
        QVERIFY2(flowsAt6.at(c).toDouble() > 0.0, qPrintable(QString::number(c)));
    QTRY_VERIFY(Fixture::value(p + ".Act.Percentage", 1).toDouble() > 0.0);
    // A feeding pressure the operator enters is the one the flows are computed from.
    Fixture::write(p + ".Act.FeedingPressure", 0, QVariant(3.0));
    QTRY_VERIFY(Fixture::value(p + ".Act.AirFlow", 3).toDouble() < flowsAt6.at(3).toDouble());
    QVERIFY(Fixture::value(p + ".Act.AirFlow", 3).toDouble() > 0.0);
    for (const QVariant &pressure : Fixture::list(p + ".Act.FeedingPressures"))
        QCOMPARE(pressure, QVariant(3.0));
    // With the measured flows known, the closed flow loop moves the valves off the words of
    // the open loop.
    const int settled = sim.requestCount() + 6;
    QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= settled; }));
    const std::vector<uint16_t> openLoop = sim.outputs();
    Fixture::write(p + ".Setup.FlowControlGain", 0, QVariant(0.5));
    QTRY_VERIFY(sim.outputs() != openLoop);

    // No sheet width: no solids weight, the zones keep theirs and the trim does not run.
    Fixture::write(p + ".Setup.SolidsWeightControl", 0, QVariant(true));
    Fixture::write(p + ".Act.SheetWidth", 0, QVariant(0.0));
    QTRY_VERIFY(log.contains(QStringLiteral("solids weight not computed at sheet width 0 and machine speed 400")));
    const int until = sim.requestCount() + 6;
    QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= until; }));
    for (const char *suffix : {".Act.SolidsWeight", ".Set.Percentage", ".Act.SolidsFlow"}) {
        for (const QVariant &v : Fixture::list(p + suffix))
            QVERIFY2(qIsFinite(v.toDouble()), suffix);
    }
    QCOMPARE(Fixture::list(p + ".Set.Percentage"), (QVariantList{30.0, 30.0}));
    Fixture::unload(loader);
}

void tst_SolidsSprayLink::pressureSensorCalibration()
{
    // One beam-wide analog module (channels 0 to 7: feed groups 0 and 1 on channels 0 and
    // 1), the zones' module after it (channels 8 to 15); one zone per feed group.
    Ek9000Simulator sim;
    sim.setImageWords(32, 6);
    QVERIFY(prepare(QStringLiteral("LC"), sim, false));
    QVERIFY(m_fixture->seedTag(QStringLiteral("LC"), kPluginName, ".Setup.NbrAIModules", JorvVArray{1}));
    QVERIFY(m_fixture->seedTag(QStringLiteral("LC"), kPluginName, ".Setup.FeedGroupSize", JorvVArray{1}));
    // Raw values at 3276.7 per bar: feed groups at 6.0 and 6.2 bar, every zone sensor at 6.1.
    auto setChannel = [&](int channel, uint16_t value) { sim.setInput(2 * channel + 1, value); };
    setChannel(0, 19660);
    setChannel(1, 20316);
    for (int channel : {8, 9, 10, 12, 13, 14})
        setChannel(channel, 19988);
    auto loader = m_fixture->load(QStringLiteral("LC"), kPlugin, {});
    const QString p = QStringLiteral("LC.SolidsSpray");
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(1));

    // Retracted with the feeding valve open, the sensors are levelled to their mean of
    // 6.1 bar at once; the offsets are published once the beam is enabled.
    QTRY_COMPARE(Fixture::list(p + ".Act.FeedingPressures"), (QVariantList{6.1, 6.1}));
    QCOMPARE(Fixture::list(p + ".Set.FeedingOffset"), (QVariantList{0.0, 0.0}));
    Fixture::write(p + ".Act.SystemEnable", 0, QVariant(1));
    QTRY_COMPARE(Fixture::list(p + ".Set.FeedingOffset"), (QVariantList{0.1, -0.1}));
    QCOMPARE(Fixture::list(p + ".Set.PressureOffset"), (QVariantList{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));

    // A request ends by itself after its time.
    TagRecorder calibration(p + ".Act.PressureCalibration");
    Fixture::write(p + ".Act.PressureCalibration", 0, QVariant(true));
    QTRY_VERIFY(calibration.updates().size() >= 3 && calibration.updates().last().values.value(0) == QVariant(false));
    Fixture::unload(loader);
}

void tst_SolidsSprayLink::heartBeatStopsWhileSilent_data()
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
void tst_SolidsSprayLink::heartBeatStopsWhileSilent()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, counts);
    Ek9000Simulator sim;
    const QString p = QStringLiteral("HB.SolidsSpray");
    QVERIFY(prepare(QStringLiteral("HB"), sim, false));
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

bool tst_SolidsSprayLink::runOpenLoop(Ek9000Simulator &sim, const QString &p)
{
    if (!QTest::qWaitFor([&] { return !FirstOutputWrite(sim).empty(); }))
        return false;
    Fixture::write(p + ".Setup.FlowControlGain", 0, QVariant(0.0));
    Fixture::write(p + ".Set.Percentage", 0, JorvVArray{30.0, 30.0});
    Fixture::write(p + ".Set.CombinedAirFlows", 0, JorvVArray{100.0, 100.0});
    Fixture::write(p + ".Set.AtomizingAirFlow", 0, JorvVArray{40.0, 40.0});
    Fixture::write(p + ".Act.SystemEnable", 0, QVariant(1));
    return QTest::qWaitFor([&] {
        return sim.outputs() == std::vector<uint16_t>{16548, 21138, 17698, 16548, 21138, 17698};
    }, 20000);
}

// A beam that runs when its instance starts again (enabled, no interlock): the outputs are
// read back before anything is written, and no write closes the running zones.
void tst_SolidsSprayLink::runningBeamKeepsItsZonesAtRestart()
{
    Ek9000Simulator sim;
    sim.setImageWords(16, 6);
    const QString name = QStringLiteral("RR");
    const QString p = name + QStringLiteral(".SolidsSpray");
    QVERIFY(prepare(name, sim, false));
    {
        auto loader = m_fixture->load(name, kPlugin, {});
        QVERIFY(runOpenLoop(sim, p));
        Fixture::unload(loader);
    }
    const std::vector<uint16_t> running = sim.outputs();
    sim.clearRequests();
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_VERIFY(Requests(sim).size() >= 8);
    QCOMPARE(Describe(Requests(sim).mid(0, 2)), QStringLiteral("FC4@2048x6 FC4@0x16"));
    for (const auto &r : sim.requests()) {
        if (r.function == 16)
            QCOMPARE(r.words, running);
    }
    Fixture::unload(loader);
}

void tst_SolidsSprayLink::outOfRangeSetpointsAreLimited_data()
{
    QTest::addColumn<JorvVArray>("written");
    QTest::addColumn<QVariantList>("taken");
    // The kit's cases two zones at a time, each limited to 10 .. 90 %.
    for (const jvl::test::SetpointPair &pair : jvl::test::OutOfRangeSetpointPairs(10.0, 90.0))
        QTest::newRow(pair.name.constData()) << pair.written << pair.taken;
}

// The kit's rule on the wire: the percentages of one write limited to 10 .. 90 %, one line;
// the valves get exactly the words of the limits written in range.
void tst_SolidsSprayLink::outOfRangeSetpointsAreLimited()
{
    QFETCH(JorvVArray, written);
    QFETCH(QVariantList, taken);
    Ek9000Simulator sim;
    sim.setImageWords(16, 6);
    const QString name = QStringLiteral("LM%1").arg(QTest::currentDataTag()[0] == '-' ? 1 : 2);
    const QString p = name + QStringLiteral(".SolidsSpray");
    QVERIFY(prepare(name, sim, false));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.PositionMinimum", JorvVArray{10.0}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.PositionMaximum", JorvVArray{90.0}));
    auto loader = m_fixture->load(name, kPlugin, {});
    QVERIFY(QTest::qWaitFor([&] { return !FirstOutputWrite(sim).empty(); }));
    Fixture::write(p + ".Setup.FlowControlGain", 0, QVariant(0.0));
    Fixture::write(p + ".Set.CombinedAirFlows", 0, JorvVArray{100.0, 100.0});
    Fixture::write(p + ".Set.AtomizingAirFlow", 0, JorvVArray{40.0, 40.0});
    Fixture::write(p + ".Act.SystemEnable", 0, QVariant(1));

    // The words of the limits, written in range.
    Fixture::write(p + ".Set.Percentage", 0, JorvVArray{taken[0], taken[1]});
    QTRY_COMPARE(Fixture::list(p + ".Set.Percentage"), taken);
    QTRY_VERIFY(sim.outputs() != std::vector<uint16_t>(6, 0));
    const int settled = sim.requestCount() + 4;
    QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= settled; }));
    const std::vector<uint16_t> atLimits = sim.outputs();
    Fixture::write(p + ".Set.Percentage", 0, JorvVArray{50.0, 50.0});
    QTRY_VERIFY(sim.outputs() != atLimits);

    jvl::test::LogCapture log;
    Fixture::write(p + ".Set.Percentage", 0, written);
    QTRY_COMPARE(sim.outputs(), atLimits);
    QCOMPARE(Fixture::list(p + ".Set.Percentage"), taken);
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(p + ".Set.Percentage", 2))), 1);
    Fixture::unload(loader);
}

void tst_SolidsSprayLink::cleanupTestCase()
{
    Fixture::unload(m_fieldBeam);
    m_fieldSim.reset();
}

// One analog output module (output words 0 and 1), the zones' PWM words 2 to 7, two digital
// output modules (words 8 and 9, the feeding valve open as the coupler holds them); the beam
// enabled and zone 1 disabled, so that the words of the analog outputs, of zone 1's valves
// and of the second digital module reach the coupler as written.
bool tst_SolidsSprayLink::startFieldBeam()
{
    if (m_fieldBeam)
        return true;
    const QString name = QStringLiteral("WF");
    const QString p = name + QStringLiteral(".SolidsSpray");
    m_fieldSim = std::make_unique<Ek9000Simulator>();
    m_fieldSim->setImageWords(16, 10);
    m_fieldSim->setOutput(8, 0x01);
    if (!prepare(name, *m_fieldSim, false)
        || !m_fixture->seedTag(name, kPluginName, ".Setup.NbrAOModules", JorvVArray{1})
        || !m_fixture->seedTag(name, kPluginName, ".Setup.NbrDOModules", JorvVArray{2}))
        return false;
    m_fieldBeam = m_fixture->load(name, kPlugin, {});
    Ek9000Simulator &sim = *m_fieldSim;
    if (!QTest::qWaitFor([&] { return !FirstOutputWrite(sim).empty(); }, 20000))
        return false;
    Fixture::write(p + ".Mode.ZoneDisabled", 0, JorvVArray{false, true});
    Fixture::write(p + ".Setup.FlowControlGain", 0, QVariant(0.0));
    Fixture::write(p + ".Set.Percentage", 0, JorvVArray{30.0, 30.0});
    Fixture::write(p + ".Set.CombinedAirFlows", 0, JorvVArray{100.0, 100.0});
    Fixture::write(p + ".Set.AtomizingAirFlow", 0, JorvVArray{40.0, 40.0});
    Fixture::write(p + ".Act.SystemEnable", 0, QVariant(1));
    // Zone 0 runs: the run permission holds.
    if (QTest::qWaitFor([&] { return sim.output(2) == 16548; }, 20000))
        return true;
    Fixture::unload(m_fieldBeam);
    return false;
}

// The raw output words peers write reach the coupler as the field of each takes them (see
// sprayoutputwords.h).
void tst_SolidsSprayLink::outputWordFields_data()
{
    jvl::test::AddSprayOutputWordRows({1, 9}, {3, 5}, {0, 0});
}

void tst_SolidsSprayLink::outputWordFields()
{
    QVERIFY(startFieldBeam());
    jvl::test::CheckSprayOutputWord(*m_fieldSim, QStringLiteral("WF.SolidsSpray"));
}

// A window of raw words: a text leaves its word and the other is sent; a word beyond its
// field refuses the window (see sprayoutputwords.h). Digital word 0 carries the switched
// signals and the watchdog; zone 1's PWM words and both analog outputs are the writer's.
void tst_SolidsSprayLink::outputWindows_data()
{
    jvl::test::AddSprayOutputWindowRows({0, {8, 9}, false}, {3, {5, 6}, true}, {0, {0, 1}, true});
}

void tst_SolidsSprayLink::outputWindows()
{
    QVERIFY(startFieldBeam());
    jvl::test::CheckSprayOutputWindow(*m_fieldSim, QStringLiteral("WF.SolidsSpray"));
}

QTEST_GUILESS_MAIN(tst_SolidsSprayLink)
#include "tst_solidsspraylink.moc"
