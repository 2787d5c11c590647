// The scanner type of a DE instance: frames of a scanner interface board decoded and centred,
// the correlation fitted from the calibration points, and profiles received from the board
// simulator in every form a line delivers them.
#include "de485scanner.h"
#include "de485testload.h"
#include "desimulator.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>


#include <QtTest/QtTest>

#include <memory>

using jvl::DeSimulator;
using jvl::de485::ScannerFrame;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;
using Form = DeSimulator::FrameForm;

// Drives the scanner decoding on two levels. Frame() builds a simulator frame and Encoded() turns
// it into wire bytes, which ScannerFrame::Parse() and Profile() decode directly in the layout and
// centring tests. The other tests load a plugin instance against a DeSimulator in scanner mode,
// and those that send frames wait for both ends of the link first. Results are then read from the
// instance's tags and the captured log, which lag behind the wire and are therefore polled with a
// time-out. The metatype declaration lets a frame be a column of a test table.
Q_DECLARE_METATYPE(DeSimulator::ScannerFrame)

namespace {

const int kWait = 20000;  // ms, generous for a loaded machine
// Width of the instance's profile, independent of the databoxes in a frame: 100 values leave the
// rest 0, and 250 values are cut at 200.
const int kDataboxes = 200;

// The default calibration points: the fitted curve passes through each exactly.
const int kRaw[3] = {4360, 4125, 3700};
// Paired with kRaw by index: raw 4360 reads as 115, 4125 as 138 and 3700 as 170, so the value
// rises as the raw reading falls.
const double kProfile[3] = {115.0, 138.0, 170.0};

// Databoxes, centre and direction go into single bytes, so none may exceed 255. The values repeat
// the three calibration points, which makes the expected profile exact. The pattern is not
// symmetric over 100 values, so a reversed profile is told from one in order.
DeSimulator::ScannerFrame Frame(int databoxes, int centre, int direction)
{
    DeSimulator::ScannerFrame f;
    f.scanStart = 12;
    f.scanStop = 3456;
    f.databoxes = uint8_t(databoxes);
    f.centre = uint8_t(centre);
    f.direction = uint8_t(direction);
    for (int k = 0; k < databoxes; ++k)
        f.values.push_back(uint16_t(kRaw[k % 3]));
    return f;
}

// QByteArray copies the bytes here, so the result outlives the local vector.
QByteArray Encoded(const DeSimulator::ScannerFrame &frame)
{
    const std::vector<uint8_t> bytes = DeSimulator::EncodeScannerFrame(frame);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

} // namespace

class tst_DE485Scanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frameLayout();
    void centring_data();
    void centring();
    void correlationFromDefaultPoints();
    void profileTags();
    void heartBeatCountsProfiles();
    void lineForms_data();
    void lineForms();

private:
    // A scanner instance of kDataboxes databoxes on the simulator's port, connected.
    jvl::test::LoadedPlugin start(const QString &name, const DeSimulator &sim);

    // Shared by the tests of the class. Each instance gets its own name and so its own tags, which
    // keeps one test's values out of the next.
    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_DE485Scanner::initTestCase()
{
    // Created here because QtTest runs this slot before the others and skips them all if it fails.
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

// The name becomes the first part of each tag, as in "PT.DE485.Scanner.Profile". The caller keeps
// the returned loader and hands it to unload() at the end.
jvl::test::LoadedPlugin tst_DE485Scanner::start(const QString &name, const DeSimulator &sim)
{
    const QString p = name + QStringLiteral(".DE485");
    return jvl::test::LoadDeInstance(*m_fixture, name, sim,
                                     {p + ".System.Type=3", p + ".NbrDataboxes=" + QString::number(kDataboxes)},
                                     {{QStringLiteral(".VerboseLevel"), JorvVArray{2}}});
}

void tst_DE485Scanner::frameLayout()
{
    DeSimulator::ScannerFrame f = Frame(2, 1, 0);
    f.values = {0x1234, 0xfffe};
    const QByteArray bytes = Encoded(f);
    // The size is fixed: two databoxes still fill a frame of kSize bytes.
    QCOMPARE(bytes.size(), ScannerFrame::kSize);
    // Words are little-endian: start beef, scanStart 12 (0c00), scanStop 3456 (800d). Then come
    // single bytes for databoxes 2, direction 0 and centre 1, in that order, and the values begin
    // at byte 9.
    QCOMPARE(bytes.left(13).toHex(), QByteArray("efbe0c00800d0200013412feff"));
    const ScannerFrame parsed = ScannerFrame::Parse(bytes);
    QCOMPARE(int(parsed.start), 0xbeef);
    QCOMPARE(int(parsed.scanStop), 3456);
    QCOMPARE(parsed.values, (QVector<int>{0x1234, 0xfffe}));
    // Values beyond the bytes received read as 0, invalid.
    const ScannerFrame cut = ScannerFrame::Parse(bytes.left(11));
    QCOMPARE(cut.values, (QVector<int>{0x1234, 0}));
    QCOMPARE(cut.ValidCount(), 1);
}

void tst_DE485Scanner::centring_data()
{
    QTest::addColumn<DeSimulator::ScannerFrame>("frame");
    QTest::addColumn<int>("first");  // element of the frame's first value
    QTest::newRow("centre 50") << Frame(100, 50, 0) << 49;
    // From the far end the centre is counted from the other side: 100 - 1 - 50 = 49, so the first
    // value goes to element 99 - 49 = 50. The values themselves keep the order of the frame.
    QTest::newRow("centre 50 from the far end") << Frame(100, 50, 1) << 50;
    // Centring 120 on element 99 would need a negative first element, so the profile starts at 0
    // and databoxes 200 to 249 fall off the end.
    QTest::newRow("centre beyond the half width") << Frame(250, 120, 0) << 0;
    DeSimulator::ScannerFrame leadingZeros = Frame(100, 50, 0);
    leadingZeros.values[0] = 0;
    leadingZeros.values[1] = 0;
    QTest::newRow("two invalid values first") << leadingZeros << 49;
    DeSimulator::ScannerFrame trailingZeros = Frame(100, 50, 1);
    trailingZeros.values[98] = 0;
    trailingZeros.values[99] = 0;
    QTest::newRow("two invalid values last, from the far end") << trailingZeros << 50;
    DeSimulator::ScannerFrame invalidInside = Frame(100, 50, 0);
    invalidInside.values[10] = 999;
    invalidInside.values[20] = 65535;
    QTest::newRow("invalid values inside") << invalidInside << 49;
}

// Every databox keeps its place: the centre databox lands on element 99 of 200, an invalid
// value reads 0 where it was, and the values after it are not moved toward the start.
void tst_DE485Scanner::centring()
{
    QFETCH(DeSimulator::ScannerFrame, frame);
    QFETCH(int, first);
    const ScannerFrame parsed = ScannerFrame::Parse(Encoded(frame));
    const JorvVArray profile = parsed.Profile(kDataboxes);
    QCOMPARE(profile.size(), kDataboxes);
    // Skipped for a centre of 100 or more, where the start is held at 0 and the centre cannot land
    // on element 99.
    if (parsed.Centre() < kDataboxes / 2)
        QCOMPARE(first + parsed.Centre(), kDataboxes / 2 - 1);
    for (int i = 0; i < kDataboxes; ++i) {
        const int k = i - first;
        int expected = 0;
        // The lower bound is tested before the cast to size_t, which would turn a negative k into
        // a huge index. Validity comes from IsValid() on both sides, so this compares placement,
        // not the limits themselves.
        if (k >= 0 && k < int(frame.values.size()) && ScannerFrame::IsValid(frame.values[size_t(k)]))
            expected = frame.values[size_t(k)];
        QCOMPARE(profile.at(i).toInt(), expected);
    }
}

void tst_DE485Scanner::correlationFromDefaultPoints()
{
    DeSimulator sim(1);
    // Set before listen(), so the first connection already meets a scanner.
    sim.setScannerMode(true);
    QVERIFY(sim.listen());
    const QString p = QStringLiteral("CO.DE485");
    auto loader = start("CO", sim);
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".Correlation.Parameters"), kWait);
    QVariantList abc = Fixture::list(p + ".Correlation.Parameters");
    QCOMPARE(abc.size(), 3);
    // These fit value = c - a / (b - raw). For raw 4360: 6560.9756 - 4360 = 2200.9756, 524744.79 /
    // 2200.9756 = 238.4146, and 353.4146 - 238.4146 = 115.
    QVERIFY(qAbs(abc.at(0).toDouble() - 524744.79) < 0.01);
    QVERIFY(qAbs(abc.at(1).toDouble() - 6560.9756) < 0.0001);
    QVERIFY(qAbs(abc.at(2).toDouble() - 353.4146) < 0.0001);
    // A point out of range is ignored: the same parameters again.
    Fixture::write(p + ".Correlation.SensorValue", 1, QVariant(50));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Correlation.SensorValue", 1).toInt(), 50, kWait);
    QCOMPARE(Fixture::list(p + ".Correlation.Parameters"), abc);
    // Moving the middle point from 4125 to a usable 4200 must change the fit, which shows that the
    // unchanged parameters before came from ignoring the 50.
    Fixture::write(p + ".Correlation.SensorValue", 1, QVariant(4200));
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(p + ".Correlation.Parameters") != abc, kWait);
    Fixture::unload(loader);
}

void tst_DE485Scanner::profileTags()
{
    DeSimulator sim(1);
    sim.setScannerMode(true);
    QVERIFY(sim.listen());
    const QString p = QStringLiteral("PT.DE485");
    auto loader = start("PT", sim);
    QVERIFY(loader);
    // The tag covers the instance's end and the count the simulator's; a frame sent earlier might
    // have no line to go out on.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected").toBool() && sim.connectionCount(0) == 1, kWait);
    DeSimulator::ScannerFrame frame = Frame(100, 50, 0);
    frame.values[99] = 0;  // off the sheet
    sim.sendScannerFrame(0, frame);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".Scanner.RawAverage"), kWait);
    QVariantList raw;
    QVariantList profile;
    qint64 sum = 0;
    for (int i = 0; i < kDataboxes; ++i) {
        const int k = i - 49;
        // Databox 99 was zeroed above, so only 0 to 98 count, on elements 49 to 147.
        const bool placed = k >= 0 && k < 99;
        raw << (placed ? kRaw[k % 3] : 0);
        profile << (placed ? kProfile[k % 3] : 0.0);
        sum += placed ? kRaw[k % 3] : 0;
    }
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Scanner.RawProfile"), raw, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Scanner.Profile"), profile, kWait);
    // The mean is over the 99 valid values, not the 200 elements, and rounded to nearest by adding
    // half the divisor: 402105 / 99 = 4061.67 gives 4062.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Scanner.RawAverage").toInt(), int((sum + 49) / 99), kWait);
    Fixture::unload(loader);
}

// A connected scanner that sends nothing shows no life: the heartbeat counts the profiles
// taken, not the instance's poll ticks.
void tst_DE485Scanner::heartBeatCountsProfiles()
{
    DeSimulator sim(1);
    sim.setScannerMode(true);
    QVERIFY(sim.listen());
    const QString p = QStringLiteral("HB.DE485");
    LogCapture log;
    // Loaded without start(), which sets log level 2; this test counts the poll lines at level 3.
    auto loader = jvl::test::LoadDeInstance(*m_fixture, "HB", sim,
                                            {p + ".System.Type=3", p + ".NbrDataboxes=" + QString::number(kDataboxes)},
                                            {{QStringLiteral(".VerboseLevel"), JorvVArray{3}}});
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected").toBool() && sim.connectionCount(0) == 1, kWait);
    const QVariant before = Fixture::value(p + ".Link.HeartBeat");
    const QRegularExpression tick(QStringLiteral("polling cycle triggered"));
    const int ticks = log.count(tick);
    // Three more ticks must pass first, otherwise an unchanged heartbeat would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(log.count(tick) >= ticks + 3, kWait);
    QCOMPARE(Fixture::value(p + ".Link.HeartBeat"), before);

    for (int n = 1; n <= 2; ++n) {
        sim.sendScannerFrame(0, Frame(100, 50, 0));
        // Waiting after each frame ties one step of the heartbeat to one profile. A tag without a
        // value yet counts as 0 here.
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt(), before.toInt() + n, kWait);
    }
    Fixture::unload(loader);
}

void tst_DE485Scanner::lineForms_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("profiles");
    QTest::newRow("whole") << int(Form::Whole) << 1;
    QTest::newRow("split") << int(Form::Split) << 1;
    QTest::newRow("junk prefix") << int(Form::JunkPrefix) << 1;
    // The second frame in the same read is kept.
    QTest::newRow("back to back") << int(Form::BackToBack) << 2;
    // Dropped after the frame time-out; the next frame comes whole.
    QTest::newRow("incomplete") << int(Form::Incomplete) << 1;
}

void tst_DE485Scanner::lineForms()
{
    QFETCH(int, form);
    QFETCH(int, profiles);
    DeSimulator sim(1);
    sim.setScannerMode(true);
    QVERIFY(sim.listen());
    LogCapture log;
    const QString name = QStringLiteral("LF%1").arg(form);
    const QString p = name + QStringLiteral(".DE485");
    auto loader = start(name, sim);
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected").toBool() && sim.connectionCount(0) == 1, kWait);
    const DeSimulator::ScannerFrame frame = Frame(100, 50, 0);
    sim.sendScannerFrame(0, frame, Form(form));
    if (Form(form) == Form::Incomplete) {
        // The next frame must wait for the drop, or its first bytes would be taken as the rest of
        // the broken one.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("incomplete frame of 254 bytes dropped")), kWait);
        sim.sendScannerFrame(0, frame);
    }
    const QString received = QStringLiteral("linkID: 1, profile size: %1").arg(kDataboxes);
    QTRY_COMPARE_WITH_TIMEOUT(log.matching(received).size(), profiles, kWait);
    // The log line comes before the tags are delivered.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Scanner.RawProfile", 49).toInt(), kRaw[0], kWait);
    // Elements 49 and 148 hold the frame's first and last values, so a shift by leftover or junk
    // bytes shows at either end. Databox 99 has raw kRaw[0], hence 115.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Scanner.Profile", 148).toDouble(), kProfile[99 % 3], kWait);
    QCOMPARE(log.matching(QStringLiteral("adjusted data mapping on scanner link: 1, nbrDbx: 100, centerDbx: 50")).size(), profiles);
    Fixture::unload(loader);
}

QTEST_MAIN(tst_DE485Scanner)
#include "tst_de485scanner.moc"
