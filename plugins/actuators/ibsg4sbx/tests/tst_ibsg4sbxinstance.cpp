// An Interbus steambox instance loaded through the real loader on the simulated G4
// controller: its zone groups and poll cycle from the database, the link and heartbeat that
// follow the bus status, the images the driver receives, bus commands and the retracted
// input, and a group without zones that holds no barrier back.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/maskcases.h>
#include <jorvtestsupport/setpointcases.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/tagrecorder.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <ibsg4/ibsg4simulation.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using Fixture = ActuatorTestFixture;
namespace sim = ibsg4::sim;

namespace {

const char kPlugin[] = "jorv3ibsg4-sbx";
const int kWait = 30000;  // ms, generous for a loaded machine
const char kPluginName[] = "ibsg4-sbx";

QString Prefix(const QString &instance)
{
    return instance + QStringLiteral(".IbsG4-SBX");
}

// A row of the valve channel table: what opened beyond the valve of the zone that keeps its
// channel and the heartbeat, and the lines of the zone of the row. A channel in force opens
// its bit alone (`onWire` when sent), one that is no bit of a word none; `line` tells whether
// the row gives one line, naming the value (`named`).
void CheckChannelOutcome(unsigned short others, const QStringList &lines, bool sent, qint64 onWire, bool line,
                         const QString &named)
{
    QCOMPARE(others, sent ? (unsigned short)(1u << onWire) : (unsigned short)0);
    if (!line) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
        return;
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(named), qPrintable(lines.first()));
}

// The rows of the valve channel tables: every case of a bit of a 16-bit word, columns name
// (of the instance and its controller, `prefix` and the row's number), written, sent, onWire
// (the channel that opens) and line. An entry is taken as an int (a fraction rounded, 14.5 to
// 15); a channel beyond 0..15 opens no bit, with one line. An entry that is no whole number
// (a text, 1e300) keeps the channel in force, `kept`, with one line; with none in force (-1,
// the stored table at the start) the zone opens no bit.
void AddChannelRows(const QString &prefix, int kept)
{
    QTest::addColumn<QString>("name");
    jvl::test::AddWireFieldColumns();
    QTest::addColumn<bool>("line");
    int row = 0;
    for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(jvl::elements::WireField::Numbers(0, 15))) {
        int channel = 0;
        const bool whole = jvl::elements::ToInt(c.written, &channel);
        const bool bit = whole && channel >= 0 && channel <= 15;
        const bool sent = bit || (!whole && kept >= 0);
        QTest::newRow("valve channel: " + c.name) << QStringLiteral("%1%2").arg(prefix).arg(row++) << c.written << sent
                                                   << qint64(bit ? channel : kept) << !bit;
    }
}

} // namespace

class tst_IbsG4SbxInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedCounts();
    void heartBeatFollowsBus();
    void heartBeatStopsWhileSilent_data();
    void heartBeatStopsWhileSilent();
    void imagesReachDriver();
    void outOfRangeSetpointsAreLimited();
    void restartSendsTheStoredSetpoints();
    void busCommandsAndRetracted();
    void digitalOutputWords_data();
    void digitalOutputWords();
    void interlockMaskWrites_data();
    void interlockMaskWrites();
    void setupWrites_data();
    void setupWrites();
    void moduleListReadAsHexadecimal();
    void simulationMode();
    void addressChannelFields_data();
    void addressChannelFields();
    void addressChannelWrittenFields_data();
    void addressChannelWrittenFields();
    void valveMovedWhileOpen_data();
    void valveMovedWhileOpen();

private:
    // Loaded on its own simulated controller, named after the instance.
    jvl::test::LoadedPlugin load(const QString &name, int busStatus = 1);

    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

jvl::test::LoadedPlugin tst_IbsG4SbxInstance::load(const QString &name, int busStatus)
{
    sim::Reset(name);
    sim::SetBusStatus(name, busStatus);
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Settings"), JorvVArray{name});
    return m_fixture->load(name, kPlugin, {});
}

void tst_IbsG4SbxInstance::initTestCase()
{
    logcapture::install();
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_IbsG4SbxInstance::storedCounts()
{
    const QString name = QStringLiteral("SC");
    const QString p = Prefix(name);
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{24}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.PollCycle"), JorvVArray{5000}));
    const int first = logcapture::count();
    auto loader = load(name);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".IbsG4.AnalogOutputs"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(sim::Running(name), kWait);
    QCOMPARE(Fixture::list(p + ".Act.Position").size(), 24);
    QCOMPARE(Fixture::value(p + ".Link.PollCycle"), QVariant(20));
    QCOMPARE(sim::PollCycle(name), 20);
    QCOMPARE(Fixture::value(p + ".Setup.ActuatorSystem"), QVariant(17));
    const QStringList log = logcapture::lines(first);
    QCOMPARE(log.filter(QStringLiteral("constructing sequencer, index:")).size(), 2);
    // The default table puts group 1's valves on DO word 2, beyond the two words.
    QCOMPARE(log.filter(QStringLiteral("lies beyond the 2 digital output words")).size(), 8);
    QStringList items;
    for (const QVariant &v : Fixture::list(p + ".Setup.Items"))
        items << v.toString();
    QCOMPARE(items.size(), 30);
    QCOMPARE(items.first(), p + ".Link.Settings");
    QCOMPARE(items.last(), p + ".IbsG4.BusConfig.Ref");
    Fixture::unload(loader);
    QVERIFY(!sim::Running(name));
}

void tst_IbsG4SbxInstance::heartBeatFollowsBus()
{
    const QString name = QStringLiteral("HB");
    const QString p = Prefix(name);
    auto loader = load(name);
    jvl::test::TagRecorder beats(p + ".Link.HeartBeat");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), kWait);
    // 1..99, then 0.
    QTRY_VERIFY_WITH_TIMEOUT(beats.updates().size() >= 102, 30000);
    QVector<int> counted;
    for (const jvl::test::TagRecorder::Update &u : beats.updates())
        counted << u.values.value(0).toInt();
    const int one = counted.indexOf(1);
    QVERIFY(one >= 0);
    for (int k = 0; k < 100; ++k)
        QCOMPARE(counted.value(one + k), (k + 1) % 100);
    // Bit 0 of DO word 0 follows the counter's bit 0.
    bool set = false;
    bool clear = false;
    for (const sim::Capture &c : sim::DigitalOutputs(name)) {
        set = set || (c.words.value(0) & 1);
        clear = clear || !(c.words.value(0) & 1);
    }
    QVERIFY(set && clear);

    sim::SetBusStatus(name, 2);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(false), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".IbsG4.BusStatus"), QVariant(2), kWait);
    const QVariant frozen = Fixture::value(p + ".Link.HeartBeat");
    const sim::Capture held = sim::DigitalOutputs(name).value(sim::DigitalOutputs(name).size() - 1);
    QTest::qWait(200);  // four heartbeat periods in scaled time
    QCOMPARE(Fixture::value(p + ".Link.HeartBeat"), frozen);
    for (const sim::Capture &c : sim::DigitalOutputs(name)) {
        if (c.number > held.number)
            QCOMPARE(c.words.value(0) & 1, held.words.value(0) & 1);
    }
    Fixture::unload(loader);
}

void tst_IbsG4SbxInstance::heartBeatStopsWhileSilent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("linkTimeout");  // -1: the default, twice the poll cycle
    QTest::newRow("default time-out") << QStringLiteral("SL1") << -1;
    // Without a time-out the driver never reports the bus in error: the bus status it
    // delivered last stays "running", and only the heartbeat shows the silence.
    QTest::newRow("no time-out") << QStringLiteral("SL2") << 0;
}

// A controller that answers no poll: the heartbeat stops within the exchange window and
// counts again once the controller answers.
void tst_IbsG4SbxInstance::heartBeatStopsWhileSilent()
{
    QFETCH(QString, name);
    QFETCH(int, linkTimeout);
    const QString p = Prefix(name);
    if (linkTimeout >= 0)
        QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Timeout"), JorvVArray{linkTimeout}));
    auto loader = load(name);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), kWait);
    jvl::test::SilenceCheck check = jvl::test::SilenceCheck::forLink(p, true);
    check.silence = [name](bool on) { sim::SetResponding(name, !on); };
    if (linkTimeout == 0)
        check.faultShown = [] { return true; };
    const QString failure = jvl::test::CheckSilence(check);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Fixture::unload(loader);
}

void tst_IbsG4SbxInstance::imagesReachDriver()
{
    // Two groups, group 1 without zones (its valves lie beyond the image): group 0's
    // positions still reach the tags.
    const QString name = QStringLiteral("IM");
    const QString p = Prefix(name);
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{20}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.InterlockEnableMask"), JorvVArray{1}));
    sim::SetDigitalInputs(name, {0x8001});
    auto loader = load(name);
    sim::SetDigitalInputs(name, {0x8001});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".IbsG4.AnalogOutputs"), kWait);
    Fixture::write(p + ".Set.Position", 0, JorvVArray{50.0, 250.0});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Act.Position", 1).toDouble() > 0.0, 20000);
    QCOMPARE(Fixture::value(p + ".Act.Position", 0).toDouble(), 50.0);
    // 250 % is clamped to the maximum before scaling.
    QCOMPARE(Fixture::value(p + ".Act.Position", 1).toDouble(), 100.0);
    QVector<unsigned short> converter;
    for (const sim::Capture &c : sim::AnalogOutputs(name)) {
        if (converter.isEmpty() || converter.last() != c.words.value(0))
            converter << c.words.value(0);
    }
    QVERIFY(converter.contains(16384));
    QVERIFY(converter.contains(32767));
    QCOMPARE(Fixture::value(p + ".Act.Status", 0), QVariant(2));
    Fixture::unload(loader);
}

// The kit's rule at the G4 driver: each value of one write limited to 0 .. 100 %, one line;
// the converter gets the two ends of its range, never a wrapped word.
void tst_IbsG4SbxInstance::outOfRangeSetpointsAreLimited()
{
    const QString name = QStringLiteral("LIM");
    const QString p = Prefix(name);
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{4}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.InterlockEnableMask"), JorvVArray{1}));
    sim::SetDigitalInputs(name, {0x8001});
    auto loader = load(name);
    sim::SetDigitalInputs(name, {0x8001});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".IbsG4.AnalogOutputs"), kWait);
    jvl::test::LogCapture log;
    const quint64 before = sim::AnalogOutputs(name).isEmpty() ? 0 : sim::AnalogOutputs(name).last().number;
    Fixture::write(p + ".Set.Position", 0, jvl::test::OutOfRangeSetpointValues());
    const QVector<double> limited = jvl::test::LimitedSetpoints(0.0, 100.0);
    for (int z = 0; z < limited.size(); ++z) {
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.Position", z).toDouble(), limited[z], 20000);
        QCOMPARE(Fixture::value(p + ".Set.Position", z), QVariant(limited[z]));
    }
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(p + ".Set.Position"))), 1);
    for (const sim::Capture &c : sim::AnalogOutputs(name)) {
        const int word = c.words.value(0);
        QVERIFY2(c.number <= before || word == 0 || word == 32767, qPrintable(QString::number(word)));
    }
    Fixture::unload(loader);
}

// The G4 steam box reads no positions (its positions are the converter words it sends): at
// a restart it positions every zone to the set-point stored before, never to a default.
void tst_IbsG4SbxInstance::restartSendsTheStoredSetpoints()
{
    const QString name = QStringLiteral("RS");
    const QString p = Prefix(name);
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{4}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.InterlockEnableMask"), JorvVArray{1}));
    const JorvVArray stored{30.0, 40.0, 60.0, 70.0};
    QVariantList positions;
    QSet<int> words{0};  // the minimum closes the converter between zones
    for (const QVariant &v : stored) {
        positions << v;
        words << qRound(v.toDouble() * 327.67);
    }
    {
        sim::SetDigitalInputs(name, {0x8001});
        auto loader = load(name);
        sim::SetDigitalInputs(name, {0x8001});
        QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".IbsG4.AnalogOutputs"), kWait);
        Fixture::write(p + ".Set.Position", 0, stored);
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Position"), positions, 20000);
        Fixture::unload(loader);
    }
    auto loader = load(name);
    sim::SetDigitalInputs(name, {0x8001});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Position"), positions, 20000);
    QCOMPARE(Fixture::list(p + ".Set.Position"), positions);
    const auto captures = sim::AnalogOutputs(name);
    QVERIFY(!captures.isEmpty());
    for (const auto &capture : captures) {
        const int word = capture.words.value(0);
        QVERIFY2(words.contains(word), qPrintable(QString::number(word)));
    }
    Fixture::unload(loader);
}

void tst_IbsG4SbxInstance::busCommandsAndRetracted()
{
    const QString name = QStringLiteral("BC");
    const QString p = Prefix(name);
    auto loader = load(name);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), kWait);
    const int first = logcapture::count();
    Fixture::write(p + ".IbsG4.BusCommand", 0, QVariant(6));
    Fixture::write(p + ".IbsG4.BusCommand", 0, QVariant(Q_INT64_C(4294967297)));   // not "stop bus"
    Fixture::write(p + ".IbsG4.BusCommand", 0, QVariant(2));
    QTRY_COMPARE_WITH_TIMEOUT(sim::BusCommands(name), QVector<int>{2}, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(logcapture::lines(first).filter(QStringLiteral("update triggered for: ") + p +
                                                              ".IbsG4.BusCommand by '").size(), 3, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(logcapture::lines(first).filter(QStringLiteral("refused: not 0..5")).size(), 2, kWait);
    QCOMPARE(sim::BusCommands(name), QVector<int>{2});

    sim::SetDigitalInputs(name, {0x0001});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".IbsG4.DigitalInputs"), QVariant(1), kWait);
    QCOMPARE(Fixture::value(p + ".Act.SystemRetracted"), QVariant(1));
    sim::SetDigitalInputs(name, {0x8000});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.SystemRetracted"), QVariant(0), kWait);
    Fixture::unload(loader);
}

// Raw valve words written from outside reach the controller only as 16-bit patterns (a
// signed 16-bit number stands for its bits): a window of two words with one element that is
// none (65536, a fraction, 1e300) is refused whole with one line, and the tag shows the words
// in force again; a text leaves its word as it is, with one line, and the other word is
// handed over. Bits 12..15 are no zone's valve and no heartbeat.
void tst_IbsG4SbxInstance::digitalOutputWords_data()
{
    QTest::addColumn<QVariant>("second");
    QTest::addColumn<int>("high");   // bits 12..15 of the second word as taken, -1 refused
    QTest::addColumn<bool>("noNumber");  // a text: the second word in force (no such bits) stays

    for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(jvl::elements::WireField::Pattern(16))) {
        const bool noNumber = !jvl::elements::IsNumber(c.written);
        QTest::newRow("valve word: " + c.name) << c.written << (noNumber ? 0 : c.sent ? int(c.onWire) & 0xF000 : -1)
                                               << noNumber;
    }

    QTest::newRow("two words") << QVariant(0x2000) << 0x2000 << false;
    QTest::newRow("-1, every bit") << QVariant(-1) << 0xF000 << false;
    QTest::newRow("-24576, 0xA000") << QVariant(-24576) << 0xA000 << false;
    QTest::newRow("65536") << QVariant(65536) << -1 << false;
    QTest::newRow("text") << QVariant(QStringLiteral("x")) << 0 << true;
}

void tst_IbsG4SbxInstance::digitalOutputWords()
{
    QFETCH(QVariant, second);
    QFETCH(int, high);
    QFETCH(bool, noNumber);
    const bool taken = high >= 0;
    const QString name = QStringLiteral("DO");
    const QString p = Prefix(name);
    auto loader = load(name);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!sim::DigitalOutputs(name).isEmpty(), kWait);
    const quint64 before = sim::DigitalOutputs(name).last().number;
    const int first = logcapture::count();
    Fixture::write(p + ".IbsG4.DigitalOutputs", 0, JorvVArray{0xA000, second});
    QTRY_COMPARE_WITH_TIMEOUT(logcapture::lines(first).filter(QStringLiteral("digital outputs written by")).size(), 1,
                              kWait);
    // A few images handed over since: the written words are in them, or no trace of them.
    QTRY_VERIFY_WITH_TIMEOUT(sim::DigitalOutputs(name).last().number > before + 3, kWait);
    bool seen = false;
    for (const sim::Capture &c : sim::DigitalOutputs(name)) {
        if (c.number <= before)
            continue;
        const bool written = (c.words.value(0) & 0xF000) == 0xA000;
        QVERIFY2(taken || (!written && (c.words.value(1) & 0xF000) == 0), qPrintable(QString::number(c.number)));
        seen = seen || (written && int(c.words.value(1) & 0xF000) == high);
    }
    QCOMPARE(seen, taken);
    QTRY_COMPARE_WITH_TIMEOUT(logcapture::lines(first).filter(QStringLiteral("digital outputs write refused")).size(),
                              taken ? 0 : 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(logcapture::lines(first).filter(QStringLiteral("is no number: its word left as it is"))
                                  .size(), noNumber ? 1 : 0, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".IbsG4.DigitalOutputs", 0).toInt() & 0xF000, taken ? 0xA000 : 0, kWait);
    // The text's word shows the word in force again.
    if (noNumber)
        QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".IbsG4.DigitalOutputs", 1).toString() != second.toString(), kWait);
    Fixture::unload(loader);
}

// The interlock enable mask takes a peer's write as a 16-bit pattern (-1 is every bit), the
// default 0 with one line only for one that is none (a text, 65536), never a cut mask; the
// tag shows the mask in force and a write that is taken names its writer.
void tst_IbsG4SbxInstance::interlockMaskWrites_data()
{
    jvl::test::AddMaskRows({{QStringLiteral(".Setup.InterlockEnableMask"), 0}}, 16, false);
}

void tst_IbsG4SbxInstance::interlockMaskWrites()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(uint, inForce);
    QFETCH(bool, defaultTaken);
    const QString name = QStringLiteral("IL");
    const QString p = Prefix(name);
    auto loader = load(name);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".IbsG4.AnalogOutputs"), kWait);
    const int first = logcapture::count();
    jvl::test::CheckMaskWrite(p + suffix, written, inForce, defaultTaken,
                              QStringLiteral("is no 16-bit mask, the default 0 taken"));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(logcapture::lines(first).filter(QStringLiteral("%1 set to 0x%2 by").arg(suffix)
                                                                  .arg(inForce, 0, 16)).size(), 1, kWait);
    Fixture::unload(loader);
}

void tst_IbsG4SbxInstance::setupWrites_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("inForce");

    QTest::newRow("slope too small") << ".Setup.PositionSlope" << QVariant(0.0005) << QVariant(327.67);
    QTest::newRow("negative slope") << ".Setup.PositionSlope" << QVariant(-2.0) << QVariant(-2.0);
    QTest::newRow("delta delay beyond 10000") << ".Setup.PositionDeltaDelay" << QVariant(20000.0) << QVariant(0.0);
    QTest::newRow("interlock mask text") << ".Setup.InterlockEnableMask" << QVariant(QStringLiteral("x")) << QVariant(0);
    QTest::newRow("poll cycle beyond 1000") << ".Link.PollCycle" << QVariant(5000) << QVariant(20);
}

void tst_IbsG4SbxInstance::setupWrites()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(QVariant, inForce);
    const QString name = QStringLiteral("SW");
    const QString p = Prefix(name);
    auto loader = load(name);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".IbsG4.AnalogOutputs"), kWait);
    Fixture::write(p + suffix, 0, written);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + suffix).toDouble(), inForce.toDouble(), kWait);
    Fixture::unload(loader);
}

void tst_IbsG4SbxInstance::moduleListReadAsHexadecimal()
{
    const QString name = QStringLiteral("ML");
    const QString p = Prefix(name);
    auto loader = load(name);
    QTRY_COMPARE_WITH_TIMEOUT(sim::ModuleList(name).value(4), 0x01BF, kWait);
    Fixture::write(p + ".IbsG4.ModuleList", 1, QVariant(10));
    QTRY_COMPARE_WITH_TIMEOUT(sim::ModuleList(name).value(1), 16, kWait);
    QCOMPARE(sim::ModuleNames(name).value(0), QStringLiteral("IB ST 24 BK-T"));
    Fixture::unload(loader);
}

void tst_IbsG4SbxInstance::simulationMode()
{
    // Connected from the start whatever the bus says; positions start at the setpoints.
    const QString name = QStringLiteral("SM");
    const QString p = Prefix(name);
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.SimulationMode"), JorvVArray{true}));
    auto loader = load(name, 0);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".IbsG4.AnalogOutputs"), kWait);
    QCOMPARE(Fixture::value(p + ".Link.Connected"), QVariant(true));
    QCOMPARE(Fixture::value(p + ".Act.SystemRetracted"), QVariant(0));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".IbsG4.BusStatus"), QVariant(0), kWait);
    QCOMPARE(Fixture::value(p + ".Link.Connected"), QVariant(true));
    const QVariantList setpoints = Fixture::list(p + ".Set.Position");
    QCOMPARE(setpoints.size(), 10);
    QCOMPARE(Fixture::list(p + ".Act.Position"), setpoints);
    for (const QVariant &v : setpoints)
        QVERIFY(v.toDouble() > 0.0 && v.toDouble() < 100.0);
    Fixture::unload(loader);
}

// The valve channel of a zone as the stored address table gives it: a bit of a 16-bit output
// word (0..15, a fraction rounded) opens exactly that bit of the zone's word; one beyond, -1,
// 1e300 or a text leaves the zone out with one line, and no bit of any word opens for it,
// never another zone's valve (16 would otherwise be bit 0, -1 bit 15, a text zone 0's bit 0).
void tst_IbsG4SbxInstance::addressChannelFields_data()
{
    AddChannelRows(QStringLiteral("AC"), -1);
}

void tst_IbsG4SbxInstance::addressChannelFields()
{
    QFETCH(QString, name);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    QFETCH(bool, line);
    const QString p = Prefix(name);
    // Two zones of group 0 on word 1: zone 1 on bit 1, zone 0 on the channel of the row.
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{2}));
    {
        // The table's record first: the seeded values then keep its shape.
        auto first = load(name);
        QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".IbsG4.AnalogOutputs"), kWait);
    }
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.AddressTable"),
                               JorvVArray{0, 1, written, 0, 1, 1}));
    const int first = logcapture::count();
    auto loader = load(name);
    // Zone 1's valve opened twice: the sequencer went round its zones.
    auto opened = [&](unsigned short bit) {
        int count = 0;
        for (const sim::Capture &c : sim::DigitalOutputs(name))
            count += (c.words.value(1) & bit) ? 1 : 0;
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(opened(0x0002) >= 2, kWait);
    QStringList lines;
    for (const QString &line : logcapture::lines(first)) {
        if (line.contains(QStringLiteral("***")) && line.contains(QStringLiteral("zone 0")))
            lines << line;
    }
    unsigned short others = 0;  // bits that opened beyond zone 1's valve and the heartbeat
    for (const sim::Capture &c : sim::DigitalOutputs(name))
        others |= (c.words.value(0) & ~0x0001) | (c.words.value(1) & ~0x0002);
    CheckChannelOutcome(others, lines, sent, onWire, line, written.toString());
    Fixture::unload(loader);
}

// The same written while the steam box runs (the sequencers read module and channel at every
// step): zone 1's valve opens the written bit, or, for a channel that is no bit of a word,
// none at all, with one line, never another zone's; an entry that is no whole number leaves
// zone 1 on its channel in force (bit 1), with one line, and the tag shows that channel.
void tst_IbsG4SbxInstance::addressChannelWrittenFields_data()
{
    AddChannelRows(QStringLiteral("AW"), 1);
}

void tst_IbsG4SbxInstance::addressChannelWrittenFields()
{
    QFETCH(QString, name);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    QFETCH(bool, line);
    const QString p = Prefix(name);
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{2}));
    auto loader = load(name);
    QTRY_VERIFY_WITH_TIMEOUT(!sim::DigitalOutputs(name).isEmpty(), kWait);
    auto opened = [&](quint64 after, unsigned short bit) {
        int count = 0;
        for (const sim::Capture &c : sim::DigitalOutputs(name))
            count += c.number > after && (c.words.value(1) & bit) ? 1 : 0;
        return count;
    };
    // Zone 0 moves to bit 5, then zone 1 to the channel of the row.
    Fixture::write(p + ".Setup.AddressTable", 2, QVariant(5));
    QTRY_VERIFY_WITH_TIMEOUT(opened(0, 0x0020) >= 1, kWait);
    const int first = logcapture::count();
    Fixture::write(p + ".Setup.AddressTable", 5, written);
    // The handler has run once the row's line is there; the tag then shows the entry in force.
    if (line)
        QTRY_VERIFY_WITH_TIMEOUT(!logcapture::lines(first).filter(QStringLiteral("zone 1's")).isEmpty(), kWait);
    int channel = 0;
    const QVariant shown = jvl::elements::ToInt(written, &channel) ? written : QVariant(int(onWire));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Setup.AddressTable", 5), shown, kWait);
    // From a step after the write on.
    const quint64 taken = sim::DigitalOutputs(name).last().number;
    QTRY_VERIFY_WITH_TIMEOUT(opened(taken, 0x0020) >= 1, kWait);
    const quint64 after = sim::DigitalOutputs(name).last().number;
    // Zone 0's valve opened twice since, and zone 1's where it has one: a link lost on a
    // loaded machine starts the group over at zone 0.
    QTRY_VERIFY_WITH_TIMEOUT(opened(after, 0x0020) >= 2 && (!sent || opened(after, 1u << onWire) >= 1), kWait);
    unsigned short others = 0;  // bits that opened beyond zone 0's valve and the heartbeat
    for (const sim::Capture &c : sim::DigitalOutputs(name)) {
        if (c.number > after)
            others |= (c.words.value(0) & ~0x0001) | (c.words.value(1) & ~0x0020);
    }
    const QStringList lines = logcapture::lines(first).filter(QStringLiteral("zone 1's"));
    CheckChannelOutcome(others, lines, sent, onWire, line, QStringLiteral("<%1>").arg(written.toString()));
    Fixture::unload(loader);
}

// Zone 1's valve (word 1, bit 1) moved while it is open: the close clears the bit the valve
// was opened on, not only the one the table names now, so from the close on no image the
// driver gets has the old bit, and the zone's next opening takes the new address (or no bit,
// for a channel that is none). With the bus lost before the close, the close comes in the
// sequencer's restart, and no image after it carries the old bit either.
void tst_IbsG4SbxInstance::valveMovedWhileOpen_data()
{
    QTest::addColumn<QString>("name");  // of the instance and its controller
    QTest::addColumn<int>("module");    // written for zone 1
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("busLost");  // the bus lost while the valve is open

    QTest::newRow("channel 1 to 5") << QStringLiteral("VM0") << 1 << 5 << false;
    QTest::newRow("module 1 to 0") << QStringLiteral("VM1") << 0 << 1 << false;
    QTest::newRow("channel 1 to 16, no bit") << QStringLiteral("VM2") << 1 << 16 << false;
    QTest::newRow("channel 1 to 5, bus lost before the close") << QStringLiteral("VM3") << 1 << 5 << true;
}

void tst_IbsG4SbxInstance::valveMovedWhileOpen()
{
    QFETCH(QString, name);
    QFETCH(int, module);
    QFETCH(int, channel);
    QFETCH(bool, busLost);
    const unsigned short oldBit = 0x0002;    // zone 1: word 1, channel 1
    const unsigned short otherBit = 0x0001;  // zone 0: word 1, channel 0
    // The valve bits of both words beyond the heartbeat and zone 0's, word 0 in the high half.
    auto valves = [](const sim::Capture &c) {
        return (unsigned(c.words.value(0) & ~0x0001u) << 16) | unsigned(c.words.value(1) & ~otherBit);
    };
    const unsigned newBits = channel < 16 ? (1u << channel) << (module == 0 ? 16 : 0) : 0u;
    const QString p = Prefix(name);
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{2}));
    // Each valve open for 40 s nominal (2 s here): time to change its address while it is open.
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.SteamValveSettleDelay"), JorvVArray{40000}));
    auto loader = load(name);
    auto last = [&name] {
        const QVector<sim::Capture> images = sim::DigitalOutputs(name);
        return images.isEmpty() ? sim::Capture() : images.last();
    };
    QTRY_VERIFY_WITH_TIMEOUT(last().words.value(1) & oldBit, kWait);
    const int logged = logcapture::count();
    Fixture::write(p + ".Setup.AddressTable", 4, JorvVArray{module, channel});
    // The handler runs right after its line, in the thread of the sequencer's steps.
    const QString request = QStringLiteral("update request to '%1.Setup.AddressTable'").arg(p);
    QTRY_VERIFY_WITH_TIMEOUT(!logcapture::lines(logged).filter(request).isEmpty(), kWait);
    QVERIFY2(last().words.value(1) & oldBit, "the valve closed before its address changed");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Setup.AddressTable", 4), QVariant(module), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Setup.AddressTable", 5), QVariant(channel), kWait);
    quint64 from = last().number;
    if (busLost) {
        sim::SetBusStatus(name, 2);
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(false), kWait);
        // With the link down the heartbeat hands nothing over: the next image is the restart's.
        from = last().number;
        QTRY_VERIFY_WITH_TIMEOUT(last().number > from, kWait);
        sim::SetBusStatus(name, 1);
    }
    auto since = [&name, from] {
        QVector<sim::Capture> images;
        for (const sim::Capture &c : sim::DigitalOutputs(name)) {
            if (c.number > from)
                images << c;
        }
        return images;
    };
    // Zone 0's valve opened twice since: zone 1 was closed and opened once more between.
    auto openings = [&since] {
        int count = 0;
        bool open = false;
        for (const sim::Capture &c : since()) {
            count += !open && (c.words.value(1) & otherBit) ? 1 : 0;
            open = c.words.value(1) & otherBit;
        }
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(openings() >= 2, kWait);
    const QVector<sim::Capture> images = since();
    int first = 0;  // zone 0's first opening
    while (first < images.size() && !(images[first].words.value(1) & otherBit))
        ++first;
    // From the close on: zone 0's opening, or with the bus lost, the restart's image.
    const int closed = busLost ? 0 : first;
    int stale = 0;
    QStringList staleWords;
    for (int k = closed; k < images.size(); ++k) {
        if (!(images[k].words.value(1) & oldBit))
            continue;
        ++stale;
        const QString word = QStringLiteral("0x%1").arg(images[k].words.value(1), 0, 16);
        if (!staleWords.contains(word))
            staleWords << word;
    }
    QVERIFY2(stale == 0, qPrintable(QStringLiteral("word 1 bit 1 set in %1 of %2 images after the close (word 1: %3)")
                                        .arg(stale).arg(images.size() - closed)
                                        .arg(staleWords.join(QStringLiteral(", ")))));
    // Zone 1's next opening: the new address, alone.
    int second = first;
    while (second < images.size() && (images[second].words.value(1) & otherBit))
        ++second;
    unsigned opened = 0;
    for (int k = second; k < images.size() && !(images[k].words.value(1) & otherBit); ++k)
        opened |= valves(images[k]);
    QCOMPARE(opened, newBits);
    Fixture::unload(loader);
}

QTEST_MAIN(tst_IbsG4SbxInstance)
#include "tst_ibsg4sbxinstance.moc"
