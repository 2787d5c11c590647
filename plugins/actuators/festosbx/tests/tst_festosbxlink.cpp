// The instance against two simulated CPX terminals (17 zones, two groups): what each
// terminal receives per poll cycle, the inputs converted, and one terminal lost and set up
// again while the other keeps polling, and both terminals silent.
#include <cpxsimulator.h>
#include <wirefaults.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/setpointcases.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::CpxSimulator;
using jvl::test::ActuatorTestFixture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3festo-sbx";
const char kPluginName[] = "festo-sbx";

struct Exchange
{
    int function;
    int address;
    int count;
    bool operator==(const Exchange &o) const
    {
        return function == o.function && address == o.address && count == o.count;
    }
};

QVector<Exchange> RequestsOf(const CpxSimulator &sim, int group)
{
    QVector<Exchange> out;
    for (const CpxSimulator::Request &r : sim.requests()) {
        if (r.group == group)
            out.append(Exchange{r.function, r.address, r.count});
    }
    return out;
}

char *ToText(const Exchange &e)
{
    return QTest::toString(QStringLiteral("FC%1@%2x%3").arg(e.function).arg(e.address).arg(e.count));
}

} // namespace

namespace QTest {
template <>
char *toString(const Exchange &e)
{
    return ToText(e);
}
} // namespace QTest

class tst_FestoSbxLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pollCycle();
    void lostGroupSetUpAgain();
    void noSetpointBeforePositionsRead();
    void outOfRangeSetpointsAreLimited();
    void digitalOutputWords_data();
    void digitalOutputWords();
    void digitalOutputWindows_data();
    void digitalOutputWindows();
    void heartBeatStopsWhileSilent_data();
    void heartBeatStopsWhileSilent();
    void addressChannelFields_data();
    void addressChannelFields();
    void addressChannelWritten_data();
    void addressChannelWritten();
    void valveMovedWhileOpen_data();
    void valveMovedWhileOpen();

private:
    jvl::test::LoadedPlugin loadTwoGroups(const QString &name, CpxSimulator &sim);
    // Groups of four zones (one valve word each, as the terminal simulator lays it out).
    jvl::test::LoadedPlugin loadSmallGroups(const QString &name, CpxSimulator &sim, int zones,
                                            const QList<QPair<QString, JorvVArray>> &stored = {});

    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_FestoSbxLink::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

jvl::test::LoadedPlugin tst_FestoSbxLink::loadTwoGroups(const QString &name, CpxSimulator &sim)
{
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{17});
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Timeout"), JorvVArray{2000});
    // Without input modules the beam flag comes from another plug-in: stored as operational,
    // the steam box is not retracted.
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Act.BeamOperational"), JorvVArray{1});
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Settings"),
                       JorvVArray{QString::fromStdString(sim.address(0)), QString::fromStdString(sim.address(1))});
    return m_fixture->load(name, kPlugin, {});
}

void tst_FestoSbxLink::pollCycle()
{
    CpxSimulator sim(2);
    QVERIFY(sim.listen());
    // Zone 0's analog input: the first word of the analog input module (register word 3).
    sim.setInput(0, 3, 1000);
    const QString p = QStringLiteral("PC.FestoSBX");
    auto loader = loadTwoGroups(QStringLiteral("PC"), sim);
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(3));
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= 3, 20000);
    QTRY_COMPARE(Fixture::value(p + ".Act.Position", 0), QVariant(50.0));
    QCOMPARE(Fixture::value(p + ".Act.Pressure", 0), QVariant(1.0));
    // The first cycle found the system not retracted: the setpoints start where the zones stand.
    QCOMPARE(Fixture::value(p + ".Act.SystemRetracted"), QVariant(0));
    QCOMPARE(Fixture::value(p + ".Set.Position", 0).toDouble(), 50.0);

    const Exchange read{3, CpxSimulator::kInputRegister, 11};
    const Exchange write{16, CpxSimulator::kOutputRegister, 4};
    for (int g = 0; g < 2; ++g) {
        const QVector<Exchange> log = RequestsOf(sim, g);
        QVERIFY(log.size() >= 5);
        // The first cycle only reads; every cycle after it writes, then reads.
        QCOMPARE(log.at(0), read);
        for (int k = 1; k + 1 < log.size(); k += 2) {
            QCOMPARE(log.at(k), write);
            QCOMPARE(log.at(k + 1), read);
        }
    }
    Fixture::unload(loader);
}

void tst_FestoSbxLink::lostGroupSetUpAgain()
{
    CpxSimulator sim(2);
    QVERIFY(sim.listen());
    const QString p = QStringLiteral("LG.FestoSBX");
    auto loader = loadTwoGroups(QStringLiteral("LG"), sim);
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(3));

    sim.stop(0);
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(2));
    // Group 0's zones show NO RESPONSE with ZONE FAILED, group 1's stay OK.
    QTRY_COMPARE(Fixture::value(p + ".Act.Status", 0), QVariant(9));
    QCOMPARE(Fixture::value(p + ".Act.StatusBits", 0).toInt() & 0x2, 0x2);
    QCOMPARE(Fixture::value(p + ".Act.Status", 16), QVariant(2));
    const int before = int(RequestsOf(sim, 1).size());
    const int heartBeat = Fixture::value(p + ".Link.HeartBeat").toInt();
    QTRY_VERIFY(RequestsOf(sim, 1).size() > before + 10);
    QVERIFY(Fixture::value(p + ".Link.HeartBeat").toInt() > heartBeat);
    // Group 1 goes on positioning and its states and outputs are published without group 0.
    Fixture::write(p + ".Set.Position", 16, QVariant(60.0));
    QTRY_COMPARE(sim.output(1, 2), uint16_t(1200));
    QTRY_COMPARE(Fixture::value(p + ".Festo.AnalogOutputs", 1), QVariant(1200u));
    QTRY_COMPARE(Fixture::value(p + ".Act.Status", 16), QVariant(1));

    // Back on its port: set up again while group 1 is up.
    QVERIFY(sim.restart(0));
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(3));
    QTRY_COMPARE(Fixture::value(p + ".Act.Status", 0), QVariant(2));
    const int again = int(RequestsOf(sim, 0).size());
    QTRY_VERIFY(RequestsOf(sim, 0).size() > again + 4);
    Fixture::unload(loader);
}

jvl::test::LoadedPlugin tst_FestoSbxLink::loadSmallGroups(const QString &name, CpxSimulator &sim, int zones,
                                                          const QList<QPair<QString, JorvVArray>> &stored)
{
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{zones});
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.ZoneGroupSize"), JorvVArray{CpxSimulator::kValveZones});
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Timeout"), JorvVArray{2000});
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Act.BeamOperational"), JorvVArray{1});
    for (const auto &s : stored)
        m_fixture->seedTag(name, kPluginName, s.first, s.second);
    JorvVArray links;
    for (int g = 0; g < sim.groups(); ++g)
        links.append(QString::fromStdString(sim.address(g)));
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Settings"), links);
    return m_fixture->load(name, kPlugin, {});
}

namespace {

// The converter words a terminal was written while a zone's solenoid valve was open: what
// reached each zone of the group as its set-point.
QVector<QVector<int>> ConverterWordsOpened(const CpxSimulator &sim, int group)
{
    QVector<QVector<int>> words(CpxSimulator::kValveZones);
    for (const CpxSimulator::Request &r : sim.requests()) {
        if (r.group != group || r.function != 16 || int(r.words.size()) <= CpxSimulator::kValveWord)
            continue;
        for (int k = 0; k < CpxSimulator::kValveZones; ++k) {
            if (r.words[CpxSimulator::kValveWord] & (1u << (2 * k + 1)))
                words[k].append(r.words[CpxSimulator::kConverterWord]);
        }
    }
    return words;
}

} // namespace

// Two terminals whose zones stand at their positions, the second one out of reach when the
// instance starts: neither gets a write before its inputs were read, and every zone is
// positioned to where it stood (20 counts per %), never to the zeros the instance holds.
void tst_FestoSbxLink::noSetpointBeforePositionsRead()
{
    CpxSimulator sim(2);
    QVERIFY(sim.listen());
    auto standing = [](int zone) { return 600 + 100 * zone; };  // 30 % + 5 % per zone
    for (int z = 0; z < 8; ++z)
        sim.setInput(z / 4, CpxSimulator::kPositionWord + z % 4, uint16_t(standing(z)));
    sim.stop(1);
    const QString p = QStringLiteral("SR.FestoSBX");
    auto loader = loadSmallGroups(QStringLiteral("SR"), sim, 8);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(1), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Set.Position", 3), QVariant(45.0), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(ConverterWordsOpened(sim, 0)[3].size() >= 1, 30000);
    QVERIFY(sim.restart(1));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(3), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(ConverterWordsOpened(sim, 1)[3].size() >= 1, 30000);
    for (int z = 0; z < 8; ++z)
        QCOMPARE(Fixture::value(p + ".Set.Position", z).toDouble(), standing(z) / 20.0);

    for (int g = 0; g < 2; ++g) {
        bool read = false;
        for (const CpxSimulator::Request &r : sim.requests()) {
            if (r.group != g)
                continue;
            read = read || (r.function == 3 && r.address == CpxSimulator::kInputRegister);
            QVERIFY2(read || r.function != 16, qPrintable(QStringLiteral("group %1 written before it was read").arg(g)));
        }
        const QVector<QVector<int>> opened = ConverterWordsOpened(sim, g);
        for (int k = 0; k < CpxSimulator::kValveZones; ++k) {
            for (int word : opened[k])
                QCOMPARE(word, standing(4 * g + k));
        }
    }
    Fixture::unload(loader);
}

// The kit's rule on the wire: each value of one write limited to 10 .. 90 %, one line; the
// converter opens each zone at 200 or 1800 counts, never beyond.
void tst_FestoSbxLink::outOfRangeSetpointsAreLimited()
{
    CpxSimulator sim(1);
    QVERIFY(sim.listen());
    for (int k = 0; k < 4; ++k)
        sim.setInput(0, CpxSimulator::kPositionWord + k, 1000);
    const QString p = QStringLiteral("OR.FestoSBX");
    auto loader = loadSmallGroups(QStringLiteral("OR"), sim, 4,
                                  {{".Setup.PositionMinimum", JorvVArray{10.0}},
                                   {".Setup.PositionMaximum", JorvVArray{90.0}}});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Set.Position", 3), QVariant(50.0), 20000);

    jvl::test::LogCapture log;
    sim.clearRequests();
    Fixture::write(p + ".Set.Position", 0, jvl::test::OutOfRangeSetpointValues());
    const QVector<double> limited = jvl::test::LimitedSetpoints(10.0, 90.0);
    for (int k = 0; k < limited.size(); ++k) {
        const int word = int(limited[k] * 20);
        QTRY_VERIFY2_WITH_TIMEOUT(ConverterWordsOpened(sim, 0)[k].contains(word), qPrintable(QString::number(k)), 30000);
        QCOMPARE(Fixture::value(p + ".Set.Position", k), QVariant(limited[k]));
    }
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(p + ".Set.Position"))), 1);
    for (const QVector<int> &zone : ConverterWordsOpened(sim, 0)) {
        for (int word : zone)
            QVERIFY2(word >= 200 && word <= 1800, qPrintable(QString::number(word)));
    }
    Fixture::unload(loader);
}

// Raw valve words written from outside reach the terminal as 16-bit registers, a signed
// 16-bit number as its bits: a word that is no 16-bit pattern (beyond it, a fraction, 1e300)
// is refused whole with one line, never cut (0x1A000 to 0xA000), and the tag shows the words
// in force again; a text leaves the word in force, with one line. The sequencer drives the
// zones' bits 1, 3, 5 and 7; the others go out as written.
void tst_FestoSbxLink::digitalOutputWords_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<int>("high");   // the bits of no zone in the word as taken, -1 refused
    QTest::addColumn<bool>("noNumber");  // a text: the word in force (no such bits) stays

    const int others = 0xFF55;
    for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(jvl::elements::WireField::Pattern(16))) {
        const bool noNumber = !jvl::elements::IsNumber(c.written);
        QTest::newRow("valve word: " + c.name) << c.written << (noNumber ? 0 : c.sent ? int(c.onWire) & others : -1)
                                               << noNumber;
    }
    QTest::newRow("a word") << QVariant(0xA000) << 0xA000 << false;
    QTest::newRow("-1, every bit") << QVariant(-1) << others << false;
    QTest::newRow("-24576, 0xA000") << QVariant(-24576) << 0xA000 << false;
    QTest::newRow("beyond 16 bits") << QVariant(0x1A000) << -1 << false;
    QTest::newRow("text") << QVariant(QStringLiteral("x")) << 0 << true;
}

void tst_FestoSbxLink::digitalOutputWords()
{
    QFETCH(QVariant, written);
    QFETCH(int, high);
    QFETCH(bool, noNumber);
    const bool taken = high >= 0;
    const int others = 0xFF55;
    CpxSimulator sim(1);
    QVERIFY(sim.listen());
    const QString p = QStringLiteral("DW.FestoSBX");
    auto loader = loadSmallGroups(QStringLiteral("DW"), sim, 4);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= 3, 20000);

    jvl::test::LogCapture log;
    Fixture::write(p + ".Festo.DigitalOutputs", 0, written);
    // A tag of one word refuses a number beyond its unsigned int before the handler.
    const QString kitRefusal = QStringLiteral("refused a write of 1 value(s) to '%1.Festo.DigitalOutputs'").arg(p);
    QTRY_VERIFY(log.contains(QStringLiteral("digital outputs written by")) || log.contains(kitRefusal));
    sim.clearRequests();
    auto writes = [&sim, others] {
        QVector<int> highBits;
        for (const CpxSimulator::Request &r : sim.requests()) {
            if (r.function == 16 && int(r.words.size()) > CpxSimulator::kValveWord)
                highBits.append(r.words[CpxSimulator::kValveWord] & others);
        }
        return highBits;
    };
    // The first write may have been on its way before the handler ran.
    QTRY_VERIFY_WITH_TIMEOUT(writes().size() >= 4, 20000);
    for (int sent : writes().mid(1))
        QCOMPARE(sent, taken ? high : 0);
    QTRY_COMPARE(log.matching(QStringLiteral("digital outputs write refused")).size() + log.matching(kitRefusal).size(),
                 taken ? 0 : 1);
    QTRY_COMPARE(log.matching(QStringLiteral("is no number: its word left as it is")).size(), noNumber ? 1 : 0);
    QTRY_COMPARE(Fixture::value(p + ".Festo.DigitalOutputs", 0).toInt() & others, taken ? high : 0);
    Fixture::unload(loader);
}

// A window across the valve words of two terminals: a text leaves its terminal's word as it
// is, with one line, and the other terminal gets its word; a word beyond 16 bits in the same
// window refuses it whole, so neither terminal gets anything of it.
void tst_FestoSbxLink::digitalOutputWindows_data()
{
    QTest::addColumn<JorvVArray>("written");
    QTest::addColumn<QVector<int>>("high");  // per terminal: the bits of no zone as taken, -1 the word in force
    QTest::addColumn<QString>("line");       // the words of the one line the write gives

    const QVariant text(QStringLiteral("none"));
    const QString noNumber = QStringLiteral("is no number: its word left as it is");
    const QString refused = QStringLiteral("digital outputs write refused");
    QTest::newRow("a text, then a word") << JorvVArray{text, 0xA000} << QVector<int>{-1, 0xA000} << noNumber;
    QTest::newRow("a word, then a text") << JorvVArray{0xA000, text} << QVector<int>{0xA000, -1} << noNumber;
    QTest::newRow("a text, then a word beyond") << JorvVArray{text, 0x1A000} << QVector<int>{-1, -1} << refused;
    QTest::newRow("a word, then a word beyond") << JorvVArray{0xA000, 0x1A000} << QVector<int>{-1, -1} << refused;
}

void tst_FestoSbxLink::digitalOutputWindows()
{
    QFETCH(JorvVArray, written);
    QFETCH(QVector<int>, high);
    QFETCH(QString, line);
    const int others = 0xFF55;
    const int inForce[2] = {0x0100, 0x0400};
    CpxSimulator sim(2);
    QVERIFY(sim.listen());
    const QString p = QStringLiteral("DV.FestoSBX");
    auto loader = loadSmallGroups(QStringLiteral("DV"), sim, 2 * CpxSimulator::kValveZones);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= 3, 20000);
    auto writes = [&sim, others](int group) {
        QVector<int> highBits;
        for (const CpxSimulator::Request &r : sim.requests()) {
            if (r.group == group && r.function == 16 && int(r.words.size()) > CpxSimulator::kValveWord)
                highBits.append(r.words[CpxSimulator::kValveWord] & others);
        }
        return highBits;
    };
    Fixture::write(p + ".Festo.DigitalOutputs", 0, JorvVArray{inForce[0], inForce[1]});
    QTRY_VERIFY(writes(0).contains(inForce[0]) && writes(1).contains(inForce[1]));

    jvl::test::LogCapture log;
    Fixture::write(p + ".Festo.DigitalOutputs", 0, written);
    QTRY_COMPARE(log.matching(line).size(), 1);
    sim.clearRequests();
    // The first write may have been on its way before the handler ran.
    QTRY_VERIFY_WITH_TIMEOUT(writes(0).size() >= 4 && writes(1).size() >= 4, 20000);
    for (int g = 0; g < 2; ++g) {
        const int expected = high[g] >= 0 ? high[g] : inForce[g];
        for (int sent : writes(g).mid(1))
            QCOMPARE(sent, expected);
        QTRY_COMPARE(Fixture::value(p + ".Festo.DigitalOutputs", g).toInt() & others, expected);
    }
    // A refused window names its word beyond alone.
    QCOMPARE(log.matching(QStringLiteral("is no number")).size(), line.contains(QStringLiteral("refused")) ? 0 : 1);
    Fixture::unload(loader);
}

void tst_FestoSbxLink::heartBeatStopsWhileSilent_data()
{
    // The wire fault of every reply; none: both terminals answer nothing.
    // counts: the replies are still taken. Modbus TCP carries no check: a flipped data byte
    // leaves a reply that passes every check the client has (its header, function, byte
    // count), so it is taken as it came. A byte less leaves a short reply; bytes of no frame
    // after a reply go ahead of the next one, whose header then does not match.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("counts");
    QTest::newRow("silent terminals") << QByteArray() << false;
    QTest::newRow("corrupt") << QByteArray("corrupt") << true;
    QTest::newRow("drop") << QByteArray("drop") << false;
    QTest::newRow("truncate") << QByteArray("truncate") << false;
    QTest::newRow("garbage") << QByteArray("garbage") << false;
}

// Both terminals keep their connections but answer nothing, or nothing that passes.
void tst_FestoSbxLink::heartBeatStopsWhileSilent()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, counts);
    CpxSimulator sim(2);
    QVERIFY(sim.listen());
    const QString p = QStringLiteral("HB.FestoSBX");
    auto loader = loadTwoGroups(QStringLiteral("HB"), sim);
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(3));
    jvl::test::SilenceCheck check = jvl::test::SilenceCheck::forLink(p, 3);
    check.heartBeatPeriodMs = check.pollCycleMs;  // one count per poll cycle
    check.silence = [&sim, &fault](bool on) {
        if (!fault.isEmpty()) {
            jvl::sim::WireFaults::process().command(on ? fault.toStdString() : "off");
            return;
        }
        for (int g = 0; g < 2; ++g)
            sim.setFailure(g, on ? jvl::ModbusSimulator::Failure::NoAnswer : jvl::ModbusSimulator::Failure::None);
    };
    check.requests = [&sim] { return int(sim.requests().size()); };
    const QString failed = counts ? jvl::test::CheckCountsThrough(check) : jvl::test::CheckSilence(check);
    jvl::sim::WireFaults::process().clear();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    Fixture::unload(loader);
}

// The valve channel of a zone as the stored address table gives it: a bit of the terminal's
// valve word (0..15, a fraction rounded: 14.5 is 15) opens exactly that bit; one beyond, -1,
// 1e300 or a text leaves the zone out with one line, and no bit opens for it (a text is never
// taken as channel 0).
void tst_FestoSbxLink::addressChannelFields_data()
{
    QTest::addColumn<QString>("name");  // of the instance
    jvl::test::AddWireFieldColumns();
    int row = 0;
    for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(jvl::elements::WireField::Numbers(0, 15))) {
        int channel = 0;
        const bool bit = jvl::elements::ToInt(c.written, &channel) && channel >= 0 && channel <= 15;
        QTest::newRow("valve channel: " + c.name) << QStringLiteral("AC%1").arg(row++) << c.written << bit
                                                   << qint64(channel);
    }
}

namespace {

// The valve words the terminal was sent, in order.
QVector<int> ValveWords(const CpxSimulator &sim)
{
    QVector<int> words;
    for (const CpxSimulator::Request &r : sim.requests()) {
        if (r.function == 16 && int(r.words.size()) > CpxSimulator::kValveWord)
            words << r.words[CpxSimulator::kValveWord];
    }
    return words;
}

// Rising edges of a bit in a run of valve words.
int Openings(const QVector<int> &words, int bit)
{
    int count = 0;
    bool open = false;
    for (int word : words) {
        count += !open && (word & bit) ? 1 : 0;
        open = word & bit;
    }
    return count;
}

} // namespace

void tst_FestoSbxLink::addressChannelFields()
{
    QFETCH(QString, name);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    const QString p = name + QStringLiteral(".FestoSBX");
    {
        // The table's record first, on a closed port: the seeded values then keep its shape.
        m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{4});
        m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.ZoneGroupSize"),
                           JorvVArray{CpxSimulator::kValveZones});
        m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Settings"),
                           JorvVArray{QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort())});
        auto first = m_fixture->load(name, kPlugin, {});
        QTRY_VERIFY(Fixture::published(p + ".Setup.AddressTable"));
    }
    // Zones 1 to 3 on bits 3, 5 and 7 of the valve word, zone 0 on the channel of the row.
    const JorvVArray table{0, 0, written, 0, 0, 3, 0, 0, 5, 0, 0, 7};
    CpxSimulator sim(1);
    QVERIFY(sim.listen());
    jvl::test::LogCapture log;
    // Each valve open for several poll cycles.
    auto loader = loadSmallGroups(name, sim, 4,
                                  {{".Setup.AddressTable", table}, {".Setup.SteamValveSettleDelay", JorvVArray{4000}}});
    auto valveWords = [&sim] { return ValveWords(sim); };
    auto openings = [&sim](int bit) { return Openings(ValveWords(sim), bit); };
    // Zone 1's valve opened at two visits: the sequencer went round every zone (the first
    // round after a connect may pass zone 0 over, judged before the inputs were read).
    QTRY_VERIFY_WITH_TIMEOUT(openings(0x0008) >= 2, 60000);
    int others = 0;  // bits that opened beyond zones 1 to 3
    for (int word : valveWords())
        others |= word & ~0x00A8;
    QStringList lines;
    for (const QString &line : log.lines()) {
        if (line.contains(QStringLiteral("***")) && line.contains(QStringLiteral("zone #1")))
            lines << line;
    }
    if (sent) {
        QCOMPARE(others, int(1 << onWire));
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
    } else {
        QCOMPARE(others, 0);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(written.toString()), qPrintable(lines.first()));
    }
    Fixture::unload(loader);
}

// The same written while the steam box runs: zone 1's valve opens the written bit (a fraction
// rounded); a channel that is no bit of the valve word is named in one line and opens no bit;
// an entry that is no whole number is named in one line and leaves zone 1 on its channel in
// force (bit 3), which the tag shows again.
void tst_FestoSbxLink::addressChannelWritten_data()
{
    QTest::addColumn<QString>("name");  // of the instance: each row starts from the default table
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<int>("bit");       // zone 1's valve bit after the write, -1 none
    QTest::addColumn<QString>("line");  // the words of its line, none when empty

    const QString kept = QStringLiteral("is no whole number: zone #2's address is left as it is");
    const QString noBit = QStringLiteral("is no bit of a 16-bit output word (0..15)");
    QTest::newRow("15") << QStringLiteral("AW0") << QVariant(15) << 15 << QString();
    QTest::newRow("16") << QStringLiteral("AW1") << QVariant(16) << -1 << QStringLiteral("[5] <16> ") + noBit;
    QTest::newRow("-1") << QStringLiteral("AW2") << QVariant(-1) << -1 << QStringLiteral("[5] <-1> ") + noBit;
    QTest::newRow("a fraction") << QStringLiteral("AW3") << QVariant(14.5) << 15 << QString();
    QTest::newRow("1e300") << QStringLiteral("AW4") << QVariant(1e300) << 3 << QStringLiteral("[5] <1e+300> ") + kept;
    QTest::newRow("a text") << QStringLiteral("AW5") << QVariant(QStringLiteral("none")) << 3
                            << QStringLiteral("[5] <none> ") + kept;
}

void tst_FestoSbxLink::addressChannelWritten()
{
    QFETCH(QString, name);
    QFETCH(QVariant, written);
    QFETCH(int, bit);
    QFETCH(QString, line);
    CpxSimulator sim(1);
    QVERIFY(sim.listen());
    const QString p = name + QStringLiteral(".FestoSBX");
    auto loader = loadSmallGroups(name, sim, 4);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= 3, 20000);
    jvl::test::LogCapture log;
    Fixture::write(p + ".Setup.AddressTable", 5, written);
    // The handler has run once the row's line is there; the tag then shows the entry in force.
    const QString named = QStringLiteral("*** %1.Setup.AddressTable").arg(p);
    if (!line.isEmpty())
        QTRY_VERIFY(!log.matching(named).isEmpty());
    int whole = 0;
    const QVariant shown = jvl::elements::ToInt(written, &whole) ? written : QVariant(bit);
    QTRY_COMPARE(Fixture::value(p + ".Setup.AddressTable", 5), shown);
    // Set-points the zones (whose valves do not move them) never reach: every visit opens a
    // valve.
    Fixture::write(p + ".Set.Position", 0, JorvVArray{50.0, 50.0, 50.0, 50.0});
    sim.clearRequests();
    // The valve bits that open from here on, beyond those of zones 0, 2 and 3 (1, 5 and 7).
    auto opened = [&sim](int bits) {
        int count = 0;
        int rising = 0;
        int previous = -1;
        for (const CpxSimulator::Request &r : sim.requests()) {
            if (r.function != 16 || int(r.words.size()) <= CpxSimulator::kValveWord)
                continue;
            const int word = r.words[CpxSimulator::kValveWord];
            if (previous >= 0) {
                rising |= word & ~previous & ~0x00A2;
                count += (word & ~previous & bits) ? 1 : 0;
            }
            previous = word;
        }
        return bits ? count : rising;
    };
    // Zone 0's valve opened at two visits, and zone 1's where it has one: the sequencer went
    // round every zone.
    QTRY_VERIFY_WITH_TIMEOUT(opened(0x0002) >= 2 && (bit < 0 || opened(1 << bit) >= 1), 60000);
    QCOMPARE(opened(0), bit >= 0 ? 1 << bit : 0);
    const QStringList lines = log.matching(named);
    if (line.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
    } else {
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(line) && lines.first().contains(QStringLiteral("zone #2's")),
                 qPrintable(lines.first()));
    }
    Fixture::unload(loader);
}

// Zone #1's channel changed while its valve is open: the close clears the bit the valve was
// opened on, not only the one the table names now, so from the close on no write the terminal
// gets has the old bit, and the zone's next opening takes the new channel (or no bit, for a
// channel that is none). With the terminal lost before the close, the close comes in the
// sequencer's restart, and the terminal set up again gets no trace of the old bit either.
void tst_FestoSbxLink::valveMovedWhileOpen_data()
{
    QTest::addColumn<QString>("name");   // of the instance: each row starts from the default table
    QTest::addColumn<int>("channel");    // written for zone #1
    QTest::addColumn<bool>("linkLost");  // the terminal lost while the valve is open

    QTest::newRow("channel 1 to 2") << QStringLiteral("VM0") << 2 << false;
    QTest::newRow("channel 1 to 16, no bit") << QStringLiteral("VM1") << 16 << false;
    QTest::newRow("channel 1 to 2, terminal lost before the close") << QStringLiteral("VM2") << 2 << true;
}

void tst_FestoSbxLink::valveMovedWhileOpen()
{
    QFETCH(QString, name);
    QFETCH(int, channel);
    QFETCH(bool, linkLost);
    const int oldBit = 0x0002;    // zone #1 on channel 1
    const int otherBit = 0x0008;  // zone #2 on channel 3
    const int newBit = channel < 16 ? 1 << channel : 0;
    CpxSimulator sim(1);
    QVERIFY(sim.listen());
    const QString p = name + QStringLiteral(".FestoSBX");
    // Each valve open for 40 s nominal (2 s here): time to change its address while it is open.
    auto loader = loadSmallGroups(name, sim, 2, {{".Setup.SteamValveSettleDelay", JorvVArray{40000}}});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= 3, 20000);
    // Set-points the zones (whose valves do not move them) never reach: every visit opens a
    // valve, zone #1's with the converter at 1000.
    Fixture::write(p + ".Set.Position", 0, JorvVArray{50.0, 60.0});
    QTRY_VERIFY_WITH_TIMEOUT((sim.output(0, CpxSimulator::kValveWord) & oldBit)
                                 && sim.output(0, CpxSimulator::kConverterWord) == 1000, 30000);
    jvl::test::LogCapture log;
    Fixture::write(p + ".Setup.AddressTable", 2, QVariant(channel));
    // The handler runs right after its line, in the thread of the sequencer's steps.
    QTRY_VERIFY(log.contains(QStringLiteral("update request to '%1.Setup.AddressTable'").arg(p)));
    QVERIFY2(sim.output(0, CpxSimulator::kValveWord) & oldBit, "the valve closed before its channel changed");
    QTRY_COMPARE(Fixture::value(p + ".Setup.AddressTable", 2), QVariant(channel));
    sim.clearRequests();
    if (linkLost) {
        sim.stop(0);
        // The restart closes the valves and puts the converter at the minimum.
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Festo.AnalogOutputs", 0), QVariant(0u), 30000);
        sim.clearRequests();
        QVERIFY(sim.restart(0));
    }
    auto valveWords = [&sim] { return ValveWords(sim); };
    // Zone #2's valve opened twice since: zone #1 was closed and opened once more between.
    QTRY_VERIFY_WITH_TIMEOUT(Openings(valveWords(), otherBit) >= 2, 60000);
    const QVector<int> words = valveWords();
    int first = 0;  // zone #2's first opening
    while (first < words.size() && !(words[first] & otherBit))
        ++first;
    // From the close on: zone #2's opening, or with the terminal lost, its first write again.
    const int closed = linkLost ? 0 : first;
    int stale = 0;
    QStringList staleWords;
    for (int k = closed; k < words.size(); ++k) {
        if (!(words[k] & oldBit))
            continue;
        ++stale;
        const QString word = QStringLiteral("0x%1").arg(words[k], 0, 16);
        if (!staleWords.contains(word))
            staleWords << word;
    }
    QVERIFY2(stale == 0, qPrintable(QStringLiteral("bit 1 set in %1 of %2 writes after the close (%3)").arg(stale)
                                        .arg(words.size() - closed).arg(staleWords.join(QStringLiteral(", ")))));
    // Zone #1's next opening: the new channel, alone.
    int second = first;
    while (second < words.size() && (words[second] & otherBit))
        ++second;
    int opened = 0;
    for (int k = second; k < words.size() && !(words[k] & otherBit); ++k)
        opened |= words[k];
    QCOMPARE(opened, newBit);
    Fixture::unload(loader);
}

QTEST_MAIN(tst_FestoSbxLink)
#include "tst_festosbxlink.moc"
