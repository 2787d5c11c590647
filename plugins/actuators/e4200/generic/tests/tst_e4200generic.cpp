// The generic I/O plug-in through the real loader against a rack of the MXIO stand-in with a
// 16-channel digital input module in slot 1, an 8-channel digital output module in slot 2 and
// a 2-channel analog output module in slot 3. The poll cycle runs every 50 ms.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/setpointcases.h>

#include <mxiostandin.h>

#include <QtTest/QtTest>

#include <limits>
#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3e4200generic";
const QString kPluginName = QStringLiteral("e4200generic");
const QString kInstance = QStringLiteral("GEN1");
const QString kRack = QStringLiteral("127.0.0.1");

QString tag(const char *suffix)
{
    return kInstance + QLatin1String(suffix);
}

} // namespace

class tst_E4200Generic : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everySlotATag();
    void doWordSetsChannels();
    void doWordBeyondTheChannels_data();
    void doWordBeyondTheChannels();
    void linkDownRefreshesOnlyStatus();
    void aoWrite_data();
    void aoWrite();
    void analogRounded();

private:
    void start();

    std::unique_ptr<Fixture> m_fixture;
    jvl::test::LoadedPlugin m_loaded;
};

void tst_E4200Generic::init()
{
    mxiostandin::reset();
    mxiostandin::addRack(kRack, {0x1600, 0x2800, 0x4202});
    mxiostandin::setAnalogValue(kRack, 3, 0, 10.0);
    mxiostandin::setAnalogValue(kRack, 3, 1, 11.0);
    m_fixture.reset(new Fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR)));
    QVERIFY(m_fixture->isValid());
}

void tst_E4200Generic::cleanup()
{
    Fixture::unload(m_loaded);
    m_fixture.reset();
}

void tst_E4200Generic::start()
{
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.PollCycleTime"), {50}));
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Link.IpAddresses")), 10000);
    Fixture::unload(m_loaded);
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".Link.IpAddresses"), {kRack}));
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".rack1.slot0.CPU.status")), 10000);
}

void tst_E4200Generic::everySlotATag()
{
    start();
    // The slots' tags are published one after another behind the CPU's.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".rack1.slot1.DI16.word")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".rack1.slot2.DO8.word")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".rack1.slot3.AO2.double")), 10000);
    QCOMPARE(Fixture::property(tag(".rack1.slot0.CPU.status")).columns, 3);
    QCOMPARE(Fixture::property(tag(".rack1.slot1.DI16.word")).columns, 1);
    QCOMPARE(Fixture::property(tag(".rack1.slot3.AO2.double")).columns, 2);
    // The CPU's tag is the rack's row of .Link.RackStatus.
    QTRY_COMPARE(Fixture::value(tag(".rack1.slot0.CPU.status")).toInt(), 0);
    QVERIFY(Fixture::published(tag(".System.Type")));
    QCOMPARE(Fixture::value(tag(".System.Type")).toInt(), 6);
    // No zones, so no planes, zones or address table.
    QVERIFY(!Fixture::published(tag(".System.NbrPlanes")));
    QVERIFY(!Fixture::published(tag(".System.NbrZones")));
    QVERIFY(!Fixture::published(tag(".Actuator.Addresses")));

    mxiostandin::setDigitalBits(kRack, 1, 0x8001);
    QTRY_COMPARE(Fixture::value(tag(".rack1.slot1.DI16.word")).toUInt(), 0x8001u);
}

void tst_E4200Generic::doWordSetsChannels()
{
    start();
    mxiostandin::setDigitalBits(kRack, 2, 0xFA);
    QTRY_COMPARE(Fixture::value(tag(".rack1.slot2.DO8.word")).toUInt(), 0xFAu);
    mxiostandin::clearCalls();
    Fixture::write(tag(".rack1.slot2.DO8.word"), 0, 5u);
    // Channels 0 and 2 set, 1 and 3 to 7 cleared at the next flush; the tag shows it after
    // the following poll.
    QTRY_COMPARE(mxiostandin::digitalBits(kRack, 2), 5u);
    QTRY_COMPARE(Fixture::value(tag(".rack1.slot2.DO8.word")).toUInt(), 5u);
    // One write of all 8 channels, before the poll that read it back.
    const QVector<mxiostandin::Call> calls = mxiostandin::calls();
    int write = -1;
    for (int i = 0; i < calls.size() && write < 0; ++i)
        if (calls.at(i).function == QLatin1String("E42_DO_Writes"))
            write = i;
    QVERIFY(write >= 0);
    QCOMPARE(calls.at(write).slot, 2);
    QCOMPARE(calls.at(write).first, 0);
    QCOMPARE(calls.at(write).count, 8);
    QCOMPARE(calls.at(write).bits, 5u);
    bool readBack = false;
    for (int i = write + 1; i < calls.size(); ++i)
        readBack = readBack || (calls.at(i).function == QLatin1String("E42_DO_Reads") && calls.at(i).slot == 2);
    QVERIFY(readBack);
}

// The DO8 module's word is a pattern of its 8 channels: a signed number of 8 bits stands for
// its bits (-1 is every channel). One that sets a bit beyond the channels, or is no number, is
// refused whole with one line, never cut to the channels.
void tst_E4200Generic::doWordBeyondTheChannels_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QString>("line");
    QTest::addColumn<uint>("bits");

    const QString beyond = QStringLiteral("sets bits beyond the module's 8 channels, refused");
    const QString none = QStringLiteral("no output word in the request, refused");
    const QString taken = QStringLiteral("Update request");
    QTest::newRow("-1: every channel") << QVariant(-1) << taken << 0xFFu;
    QTest::newRow("-128: channel 7") << QVariant(-128) << taken << 0x80u;
    QTest::newRow("text -1") << QVariant(QStringLiteral("-1")) << taken << 0xFFu;
    QTest::newRow("-129") << QVariant(-129) << beyond << 0xFAu;
    QTest::newRow("channel 8") << QVariant(0x105u) << beyond << 0xFAu;
    QTest::newRow("bit 40") << QVariant(Q_UINT64_C(0x10000000005)) << beyond << 0xFAu;
    QTest::newRow("text") << QVariant(QStringLiteral("five")) << none << 0xFAu;
}

void tst_E4200Generic::doWordBeyondTheChannels()
{
    QFETCH(QVariant, written);
    QFETCH(QString, line);
    QFETCH(uint, bits);
    start();
    mxiostandin::setDigitalBits(kRack, 2, 0xFA);
    QTRY_COMPARE(Fixture::value(tag(".rack1.slot2.DO8.word")).toUInt(), 0xFAu);
    mxiostandin::clearCalls();
    LogCapture log;
    Fixture::write(tag(".rack1.slot2.DO8.word"), 0, written);
    QTRY_VERIFY(log.contains(line));
    // The next poll shows the channels as they are: the word taken, or nothing written.
    QTRY_COMPARE(mxiostandin::digitalBits(kRack, 2), bits);
    QTRY_COMPARE(Fixture::value(tag(".rack1.slot2.DO8.word")).toUInt(), bits);
    if (bits == 0xFAu) {
        QVERIFY(mxiostandin::calls(QStringLiteral("E42_DO_Writes")).isEmpty());
        // A word within the channels still goes.
        Fixture::write(tag(".rack1.slot2.DO8.word"), 0, 0xFFu);
        QTRY_COMPARE(mxiostandin::digitalBits(kRack, 2), 0xFFu);
    }
}

void tst_E4200Generic::linkDownRefreshesOnlyStatus()
{
    start();
    QTRY_COMPARE(Fixture::value(tag(".rack1.slot0.CPU.status")).toInt(), 0);
    // The heartbeat counts the cycles in which the rack answered.
    QTRY_VERIFY(Fixture::value(tag(".Link.HeartBeat")).toInt() >= 2);
    mxiostandin::setReachable(kRack, false);
    mxiostandin::setDigitalBits(kRack, 1, 0x0F);
    // The rack's link status leaves 0 and the input keeps its last value.
    QTRY_VERIFY(Fixture::value(tag(".rack1.slot0.CPU.status")).toInt() != 0);
    QCOMPARE(Fixture::value(tag(".rack1.slot1.DI16.word")).toUInt(), 0u);
    // The status shows a failed poll, so the heartbeat stands through the cycles that follow.
    const int beat = Fixture::value(tag(".Link.HeartBeat")).toInt();
    mxiostandin::clearCalls();
    QTRY_VERIFY(mxiostandin::calls(QStringLiteral("MXEIO_Connect")).size() >= 2);
    QCOMPARE(Fixture::value(tag(".Link.HeartBeat")).toInt(), beat);
    mxiostandin::setReachable(kRack, true);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag(".rack1.slot1.DI16.word")).toUInt(), 0x0Fu, 15000);
    QTRY_VERIFY(Fixture::value(tag(".Link.HeartBeat")).toInt() > beat);
}

// The AO2 module's channels, 10 and 11 mA before the write: a value that is no number at all
// leaves its channel as it is and the other is taken; one that is not finite sends nothing.
void tst_E4200Generic::aoWrite_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<double>("channel0");
    QTest::addColumn<double>("channel1");
    QTest::addColumn<int>("limited");  // values limited to the module's 4 .. 20 mA, in one line
    QTest::addColumn<QString>("line"); // the one line of a channel left or a write refused
    const QString none;
    const QString left = QStringLiteral("is no number: its channel left as it is");
    const QString notFinite = QStringLiteral("is no finite number, request refused");
    QTest::newRow("both") << 0 << QVariantList{12.5, 13.0} << 12.5 << 13.0 << 0 << none;
    QTest::newRow("only channel 1") << 1 << QVariantList{12.5} << 10.0 << 12.5 << 0 << none;
    QTest::newRow("no number leaves channel 1") << 0 << QVariantList{12.5, QStringLiteral("abc")} << 12.5 << 11.0
                                                << 0 << left;
    QTest::newRow("no number leaves channel 0") << 0 << QVariantList{QStringLiteral("abc"), 13.0} << 10.0 << 13.0
                                                << 0 << left;
    QTest::newRow("not finite refused") << 0 << QVariantList{12.5, std::numeric_limits<double>::quiet_NaN()} << 10.0
                                        << 11.0 << 0 << notFinite;
    QTest::newRow("outside refused") << 2 << QVariantList{12.5} << 10.0 << 11.0 << 0 << none;
    QTest::newRow("beyond the module's range") << 0 << QVariantList{-50.0, 150.0} << 4.0 << 20.0 << 2 << none;
    QTest::newRow("huge") << 0 << QVariantList{1e300, -1e300} << 20.0 << 4.0 << 2 << none;
    QTest::newRow("one in range, one beyond") << 0 << QVariantList{12.5, 20.5} << 12.5 << 20.0 << 1 << none;
    QTest::newRow("no number, one beyond") << 0 << QVariantList{QStringLiteral("abc"), 20.5} << 10.0 << 20.0 << 1
                                           << left;
}

void tst_E4200Generic::aoWrite()
{
    QFETCH(int, index);
    QFETCH(QVariantList, written);
    QFETCH(double, channel0);
    QFETCH(double, channel1);
    QFETCH(int, limited);
    QFETCH(QString, line);
    start();
    QTRY_COMPARE(Fixture::list(tag(".rack1.slot3.AO2.double")), (QVariantList{10.0, 11.0}));
    LogCapture log;
    JorvVArray values;
    for (const QVariant &v : written)
        values.append(v);
    Fixture::write(tag(".rack1.slot3.AO2.double"), index, values);
    QTRY_VERIFY(log.contains(QStringLiteral("Update request")));
    // A marker write behind it: once it is cached and flushed, the first one was handled too.
    Fixture::write(tag(".rack1.slot2.DO8.word"), 0, 1u);
    QTRY_COMPARE(mxiostandin::digitalBits(kRack, 2), 1u);
    QTRY_COMPARE(Fixture::list(tag(".rack1.slot3.AO2.double")), (QVariantList{channel0, channel1}));
    QCOMPARE(mxiostandin::analogValue(kRack, 3, 0), channel0);
    QCOMPARE(mxiostandin::analogValue(kRack, 3, 1), channel1);
    if (limited > 0)
        QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(tag(".rack1.slot3.AO2.double"), limited))), 1);
    if (!line.isEmpty())
        QCOMPARE(log.matching(line).size(), 1);
}

void tst_E4200Generic::analogRounded()
{
    mxiostandin::setAnalogValue(kRack, 3, 0, 4.12345);
    mxiostandin::setAnalogValue(kRack, 3, 1, 4.1235);
    start();
    QTRY_COMPARE(Fixture::list(tag(".rack1.slot3.AO2.double")), (QVariantList{4.123, 4.124}));
}

QTEST_GUILESS_MAIN(tst_E4200Generic)
#include "tst_e4200generic.moc"
