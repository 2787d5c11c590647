// The ADS client through the real loader against the router stand-in: its tags, the symbol
// walk, notified values, writes with echo suppression, and a PLC that fails or stops.
#include <adsstandin.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/tagrecorder.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LoadedPlugin;
using jvl::test::LogCapture;
using jvl::test::TagRecorder;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3ads-client";
const char kPluginName[] = "ads-client";
const char kPlcText[] = "5.12.34.56.1.1:851";
const char kSetpoints[] = "PM1.PLC.CDCONTROL_Setpoints";
const int kWait = 20000;

QByteArray Ints(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values) {
        bytes.append(char(v & 0xFF));
        bytes.append(char((v >> 8) & 0xFF));
    }
    return bytes;
}

int CountFrom(const TagRecorder &recorder, const QString &updater)
{
    int n = 0;
    for (const TagRecorder::Update &u : recorder.updates())
        n += u.updater.toString() == updater ? 1 : 0;
    return n;
}

// Writes of values, not the handle releases of the walks.
QList<adsstandin::Write> ValueWrites()
{
    QList<adsstandin::Write> writes = adsstandin::writes();
    writes.erase(std::remove_if(writes.begin(), writes.end(),
                                [](const adsstandin::Write &w) { return w.indexGroup == ADSIGRP_SYM_RELEASEHND; }),
                 writes.end());
    return writes;
}

} // namespace

class tst_AdsClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void instanceTags_data();
    void instanceTags();
    void settingsRefused();
    void simulationHeartBeat();
    void unreachableServerStaysDown();
    void heartBeatStopsWhileUnreachable();
    void localAddress_data();
    void localAddress();
    void unfitPortNoLink_data();
    void unfitPortNoLink();
    void symbolsPublished();
    void versionChangeRenewsHandles();
    void failedHandleRequestDropsLink();
    void writesAndEchoes();
    void refusedWrites();
    void stoppedPlcNoticed();
    void instancesHaveOwnCallbacks();
    void teardownReleasesEverything();

private:
    void seedPlc(const QString &instance = QStringLiteral("PM1"), const QString &address = QLatin1String(kPlcText));
    void loadConnected();

    std::unique_ptr<Fixture> m_fixture;
    LoadedPlugin m_loaded;
    LoadedPlugin m_second;
    AmsAddr m_plc{};
};

void tst_AdsClient::initTestCase()
{
    m_fixture = std::make_unique<Fixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_AdsClient::init()
{
    adsstandin::reset();
    m_plc = adsstandin::address(QLatin1String(kPlcText));
    adsstandin::addPlc(m_plc);
    adsstandin::addSymbol(m_plc, QStringLiteral(".CDCONTROL_Setpoints"), QStringLiteral("ARRAY [0..9] OF INT"), 20,
                          QStringLiteral("CD set-points"), Ints({1, 2, 3}));
    adsstandin::addSymbol(m_plc, QStringLiteral(".OTHER_Value"), QStringLiteral("DINT"), 4);
    adsstandin::addSymbol(m_plc, QStringLiteral(".CDCONTROL_Line"), QStringLiteral("ST_Line"), 12);
    adsstandin::addSymbol(m_plc, QStringLiteral(".CDCONTROL_Name"), QStringLiteral("STRING(10)"), 11);
    adsstandin::addSymbol(m_plc, QStringLiteral("MAIN.rSpeed"), QStringLiteral("REAL"), 4);
}

void tst_AdsClient::cleanup()
{
    Fixture::unload(m_second);
    Fixture::unload(m_loaded);
    QFile::remove(m_fixture->databaseFile(QStringLiteral("PM1"), QLatin1String(kPluginName)));
    QFile::remove(m_fixture->databaseFile(QStringLiteral("PM2"), QLatin1String(kPluginName)));
}

void tst_AdsClient::seedPlc(const QString &instance, const QString &address)
{
    QVERIFY(m_fixture->seedTag(instance, QLatin1String(kPluginName), QStringLiteral(".Link.Settings"), {address}));
    QVERIFY(m_fixture->seedTag(instance, QLatin1String(kPluginName), QStringLiteral(".Setup.ItemPatterns"),
                               {QStringLiteral(".CDCONTROL_*"), QStringLiteral("MAIN.*:RO")}));
}

void tst_AdsClient::loadConnected()
{
    seedPlc();
    m_loaded = m_fixture->load(QStringLiteral("PM1"), kPlugin, {});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM1.AdsClient.Link.Connected")).toInt(), 1, kWait);
    QVERIFY(adsstandin::waitIdle());
}

void tst_AdsClient::instanceTags_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("values");
    const QStringList setupItems = {".VerboseLevel", ".Link.Settings", ".Link.Timeout", ".Setup.SimulationMode",
                                    ".Setup.IgnoreUpdates", ".Setup.ItemPrefix", ".Setup.PatternMatching",
                                    ".Setup.NbrItemPatterns", ".Setup.ItemPatterns"};
    QVariantList items;
    for (const QString &s : setupItems)
        items << QStringLiteral("PM1.AdsClient") + s;
    QVariantList patterns;
    patterns << QStringLiteral(".CDCONTROL_*");
    while (patterns.size() < 20)
        patterns << QString();
    QTest::newRow("verbose") << ".VerboseLevel" << QVariantList{1};
    QTest::newRow("settings") << ".Link.Settings" << QVariantList{QStringLiteral("192.168.1.1.1.1:851")};
    QTest::newRow("timeout") << ".Link.Timeout" << QVariantList{30000};
    QTest::newRow("simulation") << ".Setup.SimulationMode" << QVariantList{false};
    QTest::newRow("ignore") << ".Setup.IgnoreUpdates" << QVariantList{true};
    QTest::newRow("item prefix") << ".Setup.ItemPrefix" << QVariantList{QStringLiteral("PM1.PLC")};
    QTest::newRow("matching") << ".Setup.PatternMatching" << QVariantList{true};
    QTest::newRow("pattern count") << ".Setup.NbrItemPatterns" << QVariantList{20};
    QTest::newRow("patterns") << ".Setup.ItemPatterns" << patterns;
    QTest::newRow("setup items") << ".Setup.Items" << items;
    QTest::newRow("connected") << ".Link.Connected" << QVariantList{0};
    QTest::newRow("heartbeat") << ".Link.HeartBeat" << QVariantList{0};
    QTest::newRow("browsed") << ".ItemsBrowsed" << QVariantList{QString()};
    QTest::newRow("selected") << ".ItemsSelected" << QVariantList{QString()};
}

// A first start: the defaults; the default link address is no PLC of the router.
void tst_AdsClient::instanceTags()
{
    QFETCH(QString, suffix);
    QFETCH(QVariantList, values);
    m_loaded = m_fixture->load(QStringLiteral("PM1"), kPlugin, {});
    const QString name = QStringLiteral("PM1.AdsClient") + suffix;
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(QStringLiteral("PM1.AdsClient.ItemsSelected")), kWait);
    QCOMPARE(Fixture::list(name), values);
    QCOMPARE(Fixture::property(name).columns, values.size());
    QCOMPARE(Fixture::property(name).rows, 1);
    QVERIFY(Fixture::property(name).global);
}

void tst_AdsClient::settingsRefused()
{
    QVERIFY(m_fixture->seedTag(QStringLiteral("PM1"), QLatin1String(kPluginName), QStringLiteral(".Setup.NbrItemPatterns"),
                               {5000}));
    QVERIFY(m_fixture->seedTag(QStringLiteral("PM1"), QLatin1String(kPluginName), QStringLiteral(".Setup.ItemPrefix"),
                               {QStringLiteral(".Line")}));
    m_loaded = m_fixture->load(QStringLiteral("PM1"), kPlugin, {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(QStringLiteral("PM1.AdsClient.ItemsSelected")), kWait);
    QCOMPARE(Fixture::value(QStringLiteral("PM1.AdsClient.Setup.NbrItemPatterns")).toInt(), 1000);
    QCOMPARE(Fixture::value(QStringLiteral("PM1.AdsClient.Setup.ItemPrefix")).toString(), QStringLiteral(".Line"));

    Fixture::write(QStringLiteral("PM1.AdsClient.VerboseLevel"), 0, 5);
    Fixture::write(QStringLiteral("PM1.AdsClient.Link.Timeout"), 0, 60001);
    Fixture::write(QStringLiteral("PM1.AdsClient.VerboseLevel"), 0, 4);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM1.AdsClient.VerboseLevel")).toInt(), 4, kWait);
    QCOMPARE(Fixture::value(QStringLiteral("PM1.AdsClient.Link.Timeout")).toInt(), 30000);
}

void tst_AdsClient::simulationHeartBeat()
{
    QVERIFY(m_fixture->seedTag(QStringLiteral("PM1"), QLatin1String(kPluginName),
                               QStringLiteral(".Setup.SimulationMode"), {true}));
    TagRecorder heartBeat(QStringLiteral("PM1.AdsClient.Link.HeartBeat"));
    m_loaded = m_fixture->load(QStringLiteral("PM1"), kPlugin, {});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM1.AdsClient.Link.Connected")).toInt(), 1, kWait);
    const auto wrapped = [&heartBeat] {
        QList<int> seen;
        for (const TagRecorder::Update &u : heartBeat.updates())
            if (u.index == 0 && !u.values.isEmpty())
                seen << u.values.at(0).toInt();
        const int at = seen.indexOf(3598);
        return at >= 0 && seen.mid(at, 3) == QList<int>({3598, 3599, 0});
    };
    QTRY_VERIFY_WITH_TIMEOUT(wrapped(), 240000);
    QCOMPARE(adsstandin::calls(QStringLiteral("AdsSyncReadStateReqEx")), 0);
}

void tst_AdsClient::unreachableServerStaysDown()
{
    seedPlc();
    adsstandin::setReachable(m_plc, false);
    m_loaded = m_fixture->load(QStringLiteral("PM1"), kPlugin, {});
    QTRY_VERIFY_WITH_TIMEOUT(adsstandin::calls(QStringLiteral("AdsSyncReadStateReqEx")) >= 3, kWait);
    QCOMPARE(Fixture::value(QStringLiteral("PM1.AdsClient.Link.Connected")).toInt(), 0);
    QCOMPARE(Fixture::value(QStringLiteral("PM1.AdsClient.Link.HeartBeat")).toInt(), 0);
    QCOMPARE(adsstandin::calls(QStringLiteral("AdsSyncAddDeviceNotificationReqEx")), 0);
}

// The PLC falls silent while followed: every request times out. The heartbeat stops by the
// next check of the server's state, the link shows it, and both come back with the PLC.
void tst_AdsClient::heartBeatStopsWhileUnreachable()
{
    loadConnected();
    jvl::test::SilenceCheck check = jvl::test::SilenceCheck::forLink(QStringLiteral("PM1.AdsClient"), 1);
    check.silence = [this](bool on) { adsstandin::setReachable(m_plc, !on); };
    check.requests = [] { return adsstandin::calls(QStringLiteral("AdsSyncReadStateReqEx")); };
    const QString failed = jvl::test::CheckSilence(check);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void tst_AdsClient::localAddress_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("line");   // the settings name a Net ID that is no whole address
    QTest::newRow("port only") << ":852" << "127.0.0.1.1.1:852" << false;
    QTest::newRow("five Net ID parts") << "5.12.34.56.1:801" << "127.0.0.1.1.1:801" << true;
    QTest::newRow("no port") << "5.12.34.56.1.1" << "127.0.0.1.1.1:851" << true;
    // Never the low byte: 300 would be the PLC at 44.12.34.56.1.1.
    QTest::newRow("Net ID part beyond a byte") << "300.12.34.56.1.1:801" << "127.0.0.1.1.1:801" << true;
}

// Settings without a whole AMS address name the router's own Net ID.
void tst_AdsClient::localAddress()
{
    QFETCH(QString, settings);
    QFETCH(QString, server);
    QFETCH(bool, line);
    LogCapture log;
    adsstandin::addPlc(adsstandin::address(QStringLiteral("44.12.34.56.1.1:801")));
    adsstandin::addSymbol(adsstandin::address(QStringLiteral("44.12.34.56.1.1:801")), QStringLiteral(".CDCONTROL_Wrapped"),
                          QStringLiteral("INT"), 2);
    const AmsAddr local = adsstandin::address(server);
    adsstandin::addPlc(local);
    adsstandin::addSymbol(local, QStringLiteral(".CDCONTROL_Local"), QStringLiteral("INT"), 2);
    seedPlc(QStringLiteral("PM1"), settings);
    m_loaded = m_fixture->load(QStringLiteral("PM1"), kPlugin, {});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM1.AdsClient.Link.Connected")).toInt(), 1, kWait);
    QVERIFY(Fixture::published(QStringLiteral("PM1.PLC.CDCONTROL_Local")));
    QVERIFY(!Fixture::published(QLatin1String(kSetpoints)));
    QVERIFY(!Fixture::published(QStringLiteral("PM1.PLC.CDCONTROL_Wrapped")));
    QCOMPARE(log.matching(QStringLiteral("link settings '%1' name no AMS address").arg(settings)).size(), line ? 1 : 0);
}

void tst_AdsClient::unfitPortNoLink_data()
{
    QTest::addColumn<QString>("settings");
    QTest::newRow("port only") << ":70000";
    QTest::newRow("Net ID and port") << "5.12.34.56.1.1:70000";
    QTest::newRow("port beyond 64 bits") << "5.12.34.56.1.1:99999999999999999999";
    QTest::newRow("port -1") << ":-1";
}

// A port that is a number no AMS port holds names no PLC: one line, and neither the router's
// PLC at 851 nor the Net ID's is taken in its place.
void tst_AdsClient::unfitPortNoLink()
{
    QFETCH(QString, settings);
    LogCapture log;
    const AmsAddr local = adsstandin::address(QStringLiteral("127.0.0.1.1.1:851"));
    adsstandin::addPlc(local);
    adsstandin::addSymbol(local, QStringLiteral(".CDCONTROL_Local"), QStringLiteral("INT"), 2);
    seedPlc(QStringLiteral("PM1"), settings);
    m_loaded = m_fixture->load(QStringLiteral("PM1"), kPlugin, {});
    QTRY_COMPARE_WITH_TIMEOUT(log.matching(QStringLiteral("link settings '%1': port ").arg(settings)).size(), 1, kWait);
    QCOMPARE(log.matching(QStringLiteral("link settings '%1' name no AMS address").arg(settings)).size(), 0);

    // A second instance armed after it has its first attempt after the first one's would have been.
    seedPlc(QStringLiteral("PM2"));
    m_second = m_fixture->load(QStringLiteral("PM2"), kPlugin, {});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM2.AdsClient.Link.Connected")).toInt(), 1, kWait);
    QCOMPARE(Fixture::value(QStringLiteral("PM1.AdsClient.Link.Connected")).toInt(), 0);
    QVERIFY(!Fixture::published(QStringLiteral("PM1.PLC.CDCONTROL_Local")));
    QVERIFY(!Fixture::published(QLatin1String(kSetpoints)));
    QCOMPARE(log.matching(QStringLiteral("link settings '%1': port ").arg(settings)).size(), 1);
}

void tst_AdsClient::symbolsPublished()
{
    TagRecorder connected(QStringLiteral("PM1.AdsClient.Link.Connected"));
    loadConnected();
    // The first attempt was enough.
    QCOMPARE(adsstandin::calls(QStringLiteral("AdsSyncReadDeviceInfoReqEx")), 1);
    QVERIFY(Fixture::published(QLatin1String(kSetpoints)));
    QVERIFY(Fixture::published(QStringLiteral("PM1.PLC.CDCONTROL_Name")));
    QVERIFY(Fixture::published(QStringLiteral("PM1.PLC.MAIN.rSpeed")));
    QVERIFY(!Fixture::published(QStringLiteral("PM1.PLC.OTHER_Value")));
    QVERIFY(!Fixture::published(QStringLiteral("PM1.PLC.CDCONTROL_Line")));  // a structure

    const UserDataProperty p = Fixture::property(QLatin1String(kSetpoints));
    QCOMPARE(p.columns, 10);
    QCOMPARE(p.type, int(QVariant::Int));
    QCOMPARE(p.description, QStringLiteral("CD set-points"));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QLatin1String(kSetpoints), 2).toInt(), 3, kWait);

    QCOMPARE(Fixture::list(QStringLiteral("PM1.AdsClient.ItemsBrowsed")),
             QVariantList({".CDCONTROL_Line", ".CDCONTROL_Name", ".CDCONTROL_Setpoints", ".OTHER_Value",
                           "MAIN.rSpeed"}));
    const QVariantList selected = Fixture::list(QStringLiteral("PM1.AdsClient.ItemsSelected"));
    QCOMPARE(selected.size(), 3);
    QVERIFY(selected.at(1).toString().startsWith(QStringLiteral(".CDCONTROL_Setpoints  ")));
    QVERIFY(selected.at(1).toString().section(QLatin1Char(' '), -1).toUInt() != 0);

    TagRecorder values{QLatin1String(kSetpoints)};
    adsstandin::setValue(m_plc, QStringLiteral(".CDCONTROL_Setpoints"), Ints({1, 2, 3, 44}));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QLatin1String(kSetpoints), 3).toInt(), 44, kWait);
    QCOMPARE(values.updates().last().updater.toString(), QStringLiteral("ads-server_5.12.34.56.1.1:851"));
    QCOMPARE(connected.updates().first().values.at(0).toInt(), 0);
}

void tst_AdsClient::versionChangeRenewsHandles()
{
    loadConnected();
    const QVariantList before = Fixture::list(QStringLiteral("PM1.AdsClient.ItemsSelected"));
    TagRecorder values{QLatin1String(kSetpoints)};
    adsstandin::loadNewProgram(m_plc);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(QStringLiteral("PM1.AdsClient.ItemsSelected")) != before, kWait);
    QCOMPARE(Fixture::list(QStringLiteral("PM1.AdsClient.ItemsSelected")).size(), before.size());
    QCOMPARE(adsstandin::handles(), before.size());  // the old ones released

    // The same tag, followed through its new handle.
    adsstandin::setValue(m_plc, QStringLiteral(".CDCONTROL_Setpoints"), Ints({9}));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QLatin1String(kSetpoints), 0).toInt(), 9, kWait);
    QVERIFY(Fixture::published(QLatin1String(kSetpoints)));
    QCOMPARE(Fixture::property(QLatin1String(kSetpoints)).columns, 10);
}

void tst_AdsClient::failedHandleRequestDropsLink()
{
    loadConnected();
    TagRecorder connected(QStringLiteral("PM1.AdsClient.Link.Connected"));
    adsstandin::injectError(QStringLiteral("AdsSyncReadWriteReqEx2"), adsstandin::ErrSymbolNotFound, 1,
                            ADSIGRP_SYM_HNDBYNAME);
    adsstandin::loadNewProgram(m_plc);
    const auto sequence = [&connected] {
        QList<int> seen;
        for (const TagRecorder::Update &u : connected.updates())
            seen << u.values.at(0).toInt();
        return seen;
    };
    // Down after the failed walk, up again once the server is checked anew.
    QTRY_VERIFY_WITH_TIMEOUT(sequence().contains(0), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(sequence().last(), 1, kWait);
    QVERIFY(Fixture::published(QLatin1String(kSetpoints)));
}

void tst_AdsClient::writesAndEchoes()
{
    loadConnected();
    TagRecorder values{QLatin1String(kSetpoints)};
    QTRY_VERIFY_WITH_TIMEOUT(!values.updates().isEmpty(), kWait);
    values.clear();
    const QString fromPlc = QStringLiteral("ads-server_5.12.34.56.1.1:851");

    // One element written: the whole value goes, with the others from the tag.
    Fixture::write(QLatin1String(kSetpoints), 3, 7);
    QTRY_COMPARE_WITH_TIMEOUT(adsstandin::value(m_plc, QStringLiteral(".CDCONTROL_Setpoints")), Ints({1, 2, 3, 7, 0, 0, 0, 0, 0, 0}),
                              kWait);
    QVERIFY(adsstandin::waitIdle());
    QCOMPARE(ValueWrites().size(), 1);
    QCOMPARE(ValueWrites().at(0).data.size(), 20);
    // The PLC reported the write back: that one report is dropped, the next change is not.
    QCOMPARE(CountFrom(values, fromPlc), 0);
    adsstandin::setValue(m_plc, QStringLiteral(".CDCONTROL_Setpoints"), Ints({1, 2, 3, 7, 5}));
    QTRY_COMPARE_WITH_TIMEOUT(CountFrom(values, fromPlc), 1, kWait);

    // Equal to the tag: nothing sent.
    Fixture::write(QLatin1String(kSetpoints), 4, 5);
    // A write the PLC program overrides is never reported; the next genuine change still counts.
    adsstandin::setHeld(m_plc, QStringLiteral(".CDCONTROL_Setpoints"), true);
    Fixture::write(QLatin1String(kSetpoints), 0, 100);
    QTRY_COMPARE_WITH_TIMEOUT(ValueWrites().size(), 2, kWait);
    QCOMPARE(ValueWrites().at(1).data.left(2), Ints({100}));  // the equal write sent nothing
    adsstandin::setHeld(m_plc, QStringLiteral(".CDCONTROL_Setpoints"), false);
    adsstandin::setValue(m_plc, QStringLiteral(".CDCONTROL_Setpoints"), Ints({1, 2, 3, 7, 6}));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QLatin1String(kSetpoints), 4).toInt(), 6, kWait);
    QCOMPARE(Fixture::value(QLatin1String(kSetpoints), 0).toInt(), 1);

    // STRING(10) takes ten characters and its terminator (a longer text: tst_adswritefields).
    Fixture::write(QStringLiteral("PM1.PLC.CDCONTROL_Name"), 0, QStringLiteral("ABCDEFGHIJ"));
    QTRY_COMPARE_WITH_TIMEOUT(adsstandin::value(m_plc, QStringLiteral(".CDCONTROL_Name")), QByteArray("ABCDEFGHIJ\0", 11),
                              kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM1.PLC.CDCONTROL_Name")).toString(),
                              QStringLiteral("ABCDEFGHIJ"), kWait);
}

void tst_AdsClient::refusedWrites()
{
    LogCapture log;
    loadConnected();
    adsstandin::setValue(m_plc, QStringLiteral("MAIN.rSpeed"), QByteArray("\x00\x00\x80\x3f", 4));  // 1.0
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM1.PLC.MAIN.rSpeed")).toDouble(), 1.0, kWait);

    // Read only: refused, nothing sent, the tag keeps the PLC's value.
    Fixture::write(QStringLiteral("PM1.PLC.MAIN.rSpeed"), 0, 2.5);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("write to 'PM1.PLC.MAIN.rSpeed' refused: no write access")),
                             kWait);
    QCOMPARE(Fixture::value(QStringLiteral("PM1.PLC.MAIN.rSpeed")).toDouble(), 1.0);

    // A failed write: refused, and the link counts as down until checked again.
    TagRecorder connected(QStringLiteral("PM1.AdsClient.Link.Connected"));
    adsstandin::injectError(QStringLiteral("AdsSyncWriteReqEx"), adsstandin::ErrTimeout);
    Fixture::write(QLatin1String(kSetpoints), 0, 50);
    QTRY_COMPARE_WITH_TIMEOUT(ValueWrites().size(), 1, kWait);
    QCOMPARE(ValueWrites().at(0).result, int32_t(adsstandin::ErrTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(connected.updates().size() >= 2 && connected.updates().at(1).values.at(0).toInt() == 0,
                             kWait);
    QCOMPARE(Fixture::value(QLatin1String(kSetpoints), 0).toInt(), 1);

    // Not connected: refused without a write.
    adsstandin::setReachable(m_plc, false);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM1.AdsClient.Link.Connected")).toInt(), 0, kWait);
    Fixture::write(QLatin1String(kSetpoints), 0, 51);
    QTRY_VERIFY_WITH_TIMEOUT(
        log.contains(QStringLiteral("write to 'PM1.PLC.CDCONTROL_Setpoints' refused: ADS link not connected")), kWait);
    QCOMPARE(ValueWrites().size(), 1);
    QCOMPARE(Fixture::value(QLatin1String(kSetpoints), 0).toInt(), 1);
}

void tst_AdsClient::stoppedPlcNoticed()
{
    loadConnected();
    adsstandin::setRunning(m_plc, false);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM1.AdsClient.Link.Connected")).toInt(), 0, kWait);
    adsstandin::setRunning(m_plc, true);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM1.AdsClient.Link.Connected")).toInt(), 1, kWait);
    adsstandin::setValue(m_plc, QStringLiteral(".CDCONTROL_Setpoints"), Ints({8}));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QLatin1String(kSetpoints), 0).toInt(), 8, kWait);
}

void tst_AdsClient::instancesHaveOwnCallbacks()
{
    const AmsAddr second = adsstandin::address(QStringLiteral("5.12.34.57.1.1:851"));
    adsstandin::addPlc(second);
    adsstandin::addSymbol(second, QStringLiteral(".CDCONTROL_Setpoints"), QStringLiteral("INT"), 2);
    seedPlc(QStringLiteral("PM2"), QStringLiteral("5.12.34.57.1.1:851"));
    loadConnected();
    m_second = m_fixture->load(QStringLiteral("PM2"), kPlugin, {});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM2.AdsClient.Link.Connected")).toInt(), 1, kWait);
    adsstandin::setValue(second, QStringLiteral(".CDCONTROL_Setpoints"), Ints({12}));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM2.PLC.CDCONTROL_Setpoints")).toInt(), 12, kWait);

    // Unloading the second leaves the first followed.
    Fixture::unload(m_second);
    QVERIFY(!Fixture::published(QStringLiteral("PM2.PLC.CDCONTROL_Setpoints")));
    adsstandin::setValue(m_plc, QStringLiteral(".CDCONTROL_Setpoints"), Ints({13}));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QLatin1String(kSetpoints), 0).toInt(), 13, kWait);
}

void tst_AdsClient::teardownReleasesEverything()
{
    loadConnected();
    QVERIFY(adsstandin::notifications() > 0);
    // The first release fails: no more is asked of the PLC, but no tag stays behind.
    adsstandin::injectError(QStringLiteral("AdsSyncDelDeviceNotificationReqEx"), adsstandin::ErrTimeout);
    Fixture::unload(m_loaded);
    QVERIFY(!Fixture::published(QLatin1String(kSetpoints)));
    QVERIFY(!Fixture::published(QStringLiteral("PM1.PLC.CDCONTROL_Name")));
    QVERIFY(!Fixture::published(QStringLiteral("PM1.PLC.MAIN.rSpeed")));
    QCOMPARE(adsstandin::openPorts(), 0);
    QCOMPARE(adsstandin::notifications(), 0);  // closing the ports ended them

    // A clean unload releases every handle.
    init();
    loadConnected();
    Fixture::unload(m_loaded);
    QCOMPARE(adsstandin::handles(), 0);
    QCOMPARE(adsstandin::notifications(), 0);
    QCOMPARE(adsstandin::openPorts(), 0);
}

QTEST_GUILESS_MAIN(tst_AdsClient)
#include "tst_adsclient.moc"
