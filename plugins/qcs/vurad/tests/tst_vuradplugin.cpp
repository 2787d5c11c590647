// The ODX link through the real loader against the jorv3odx stand-in, scripted from here:
// no item file, an operator restart, counters, a second instance, item data in its tags,
// the heartbeat, the set-up counts, unloading a running client, and what reaches the QCS of
// item writes that do or do not fit.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/tagrecorder.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <jorvcore/base/timescale.h>
#include <odxstandin.h>

#include <QtTest/QtTest>

#include <cstring>
#include <limits>
#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LoadedPlugin;
using Fixture = ActuatorTestFixture;

class tst_VuRadPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noItemFileRaisesAlarm301_data();
    void noItemFileRaisesAlarm301();
    void operatorRestartAndSecondInstance();
    void itemDataAndUpdateFailure();
    void heartBeatWrapsAfter99();
    void heartBeatStopsWhileSilent();
    void setupCountsFromArguments_data();
    void setupCountsFromArguments();
    void unloadCutsTheNapShort();
    void linkWriteOutOfRangeFallsBack_data();
    void linkWriteOutOfRangeFallsBack();
    void itemWritesOnTheWire_data();
    void itemWritesOnTheWire();

private:
    void writeItems(const QString &id, const QByteArray &text = QByteArray());

    std::unique_ptr<Fixture> m_fixture;
    LoadedPlugin m_loaded;
    LoadedPlugin m_second;
};

namespace {

const char kPlugin[] = "jorv3vu-rad";

template <typename T>
QByteArray Bytes(T value)
{
    QByteArray b(int(sizeof value), '\0');
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

} // namespace

void tst_VuRadPlugin::initTestCase()
{
    m_fixture = std::make_unique<Fixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_VuRadPlugin::init()
{
    jorv::odx::Reset();
}

void tst_VuRadPlugin::cleanup()
{
    Fixture::unload(m_second);
    Fixture::unload(m_loaded);
}

void tst_VuRadPlugin::writeItems(const QString &id, const QByteArray &text)
{
    QFile f(m_fixture->storagePath() + QLatin1Char('/') + id + QStringLiteral(".VuRad.vu-rad.cfg"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[ODX_Server]\nlocalhost x\n[ODX_Client]\nnode1 x\n");
    f.write(text.isEmpty() ? QByteArray("[Read_Rate 1000]\nPROFILE lMxWatchDog\n[Write_Rate 1000]\nOUT lMxJorvControl\n")
                           : text);
}

void tst_VuRadPlugin::noItemFileRaisesAlarm301_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("simulation");
    QTest::newRow("plain") << QStringLiteral("N1") << false;
    QTest::newRow("simulation") << QStringLiteral("N2") << true;
}

void tst_VuRadPlugin::noItemFileRaisesAlarm301()
{
    QFETCH(QString, id);
    QFETCH(bool, simulation);
    const QString name = id + QStringLiteral(".VuRad");
    if (simulation)
        QVERIFY(m_fixture->seedTag(id, QStringLiteral("vu-rad"), QStringLiteral(".Setup.SimulationMode"),
                                   JorvVArray{true}));
    jvl::test::TagRecorder connected(name + QStringLiteral(".Link.Connected"));
    m_loaded = m_fixture->load(id, kPlugin, {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(name + QStringLiteral(".AlarmData")), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(name + QStringLiteral(".Act.OdxLinkErrorCounter")).toInt(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(name + QStringLiteral(".AlarmData"), 18).toInt(), 1 << 13, 20000);
    QCOMPARE(Fixture::value(name + QStringLiteral(".Setup.SimulationMode")).toBool(), simulation);
    // Simulation shows the link connected until the client's initialization clears it.
    QTRY_VERIFY_WITH_TIMEOUT(!connected.updates().isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(name + QStringLiteral(".Link.Connected")).toBool(), false, 20000);
    bool seenTrue = false;
    for (const auto &u : connected.updates())
        seenTrue = seenTrue || (!u.values.isEmpty() && u.values.at(0).toBool());
    QCOMPARE(seenTrue, simulation);
    QCOMPARE(Fixture::value(name + QStringLiteral(".Link.HeartBeat")).toInt(), 0);
    QCOMPARE(Fixture::list(name + QStringLiteral(".Setup.Items")).size(), 13);
}

void tst_VuRadPlugin::operatorRestartAndSecondInstance()
{
    writeItems(QStringLiteral("Q1"));
    writeItems(QStringLiteral("Q2"));
    m_loaded = m_fixture->load(QStringLiteral("Q1"), kPlugin, {});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("Q1.VuRad.Set.OdxLinkStatus").toInt(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("Q1.VuRad.Link.Connected").toBool(), true, 30000);
    // Every update reads one item from the QCS and writes one to it.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value("Q1.VuRad.Act.OdxLinkReadCount").toInt() > 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value("Q1.VuRad.Act.OdxLinkWriteCount").toInt() > 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value("Q1.VuRad.Link.HeartBeat").toInt() > 0, 30000);

    // A second instance starts while the first one's client runs.
    m_second = m_fixture->load(QStringLiteral("Q2"), kPlugin, {});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("Q2.VuRad.Set.OdxLinkStatus").toInt(), 2, 30000);

    // The operator's 0 restarts the client: it leaves online and comes back.
    Fixture::write(QStringLiteral("Q1.VuRad.Set.OdxLinkStatus"), 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value("Q1.VuRad.Act.OdxLinkLastError").toInt() == 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("Q1.VuRad.Set.OdxLinkStatus").toInt(), 2, 30000);
    QCOMPARE(Fixture::value("Q1.VuRad.Act.OdxLinkErrorCounter").toInt(), 0);

    // Unloading a running client returns.
    Fixture::unload(m_second);
    Fixture::unload(m_loaded);
}

void tst_VuRadPlugin::itemDataAndUpdateFailure()
{
    writeItems(QStringLiteral("D1"), "[Read_Rate 1000]\nPROFILE .Profile Both 0 int_to_float\n"
                                     "[Write_Rate 1000]\nSETPT .SetPoint Both 0 float_to_int\n");
    const qint32 profile[2] = {5, -2};
    jorv::odx::SetSymbol(QStringLiteral("PROFILE"), 8, QByteArray(reinterpret_cast<const char *>(profile), 8));
    jorv::odx::SetSymbol(QStringLiteral("SETPT"), 8);
    m_loaded = m_fixture->load(QStringLiteral("D1"), kPlugin, {});

    // QCS data in the read item's tag, under the bare id.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("D1.Profile", 1).toDouble(), -2.0, 30000);
    QCOMPARE(Fixture::value("D1.Profile", 0).toDouble(), 5.0);
    QCOMPARE(Fixture::property("D1.Profile").columns, 2);

    // A write to the write item's tag reaches the QCS converted; one it cannot hold is undone.
    Fixture::write(QStringLiteral("D1.SetPoint"), 0, JorvVArray{1.5, 7.9});
    const qint32 setpoint[2] = {1, 7};
    QTRY_COMPARE_WITH_TIMEOUT(jorv::odx::Written(QStringLiteral("SETPT")),
                              QByteArray(reinterpret_cast<const char *>(setpoint), 8), 30000);
    Fixture::write(QStringLiteral("D1.SetPoint"), 0, QVariant(QStringLiteral("abc")));
    Fixture::write(QStringLiteral("D1.Profile"), 0, QVariant(9.0));
    QTest::qWait(200);
    QCOMPARE(Fixture::value("D1.SetPoint", 0).toDouble(), 1.5);
    QCOMPARE(Fixture::value("D1.Profile", 0).toDouble(), 5.0);

    // The debug level tag reaches the library through the address it keeps.
    QTRY_COMPARE_WITH_TIMEOUT(jorv::odx::DebugLevel(), 1, 30000);
    Fixture::write(QStringLiteral("D1.VuRad.Set.OdxDebugLevel"), 0, QVariant(4));
    QTRY_COMPARE_WITH_TIMEOUT(jorv::odx::DebugLevel(), 4, 30000);

    // A failed update: error, link status 3, and a new start-up at once.
    jorv::odx::QueueUpdateStatus(17);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("D1.VuRad.Act.OdxLinkErrorCounter").toInt(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(jorv::odx::StartupCount() == 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("D1.VuRad.Set.OdxLinkStatus").toInt(), 2, 30000);
    // The write item comes back with the value last written.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("D1.SetPoint", 1).toDouble(), 7.9, 30000);
}

void tst_VuRadPlugin::heartBeatWrapsAfter99()
{
    writeItems(QStringLiteral("H1"));
    jvl::test::TagRecorder beats(QStringLiteral("H1.VuRad.Link.HeartBeat"));
    m_loaded = m_fixture->load(QStringLiteral("H1"), kPlugin, {});
    auto wrapped = [&beats] {
        int last = -1;
        for (const auto &u : beats.updates()) {
            const int v = u.values.isEmpty() ? -1 : u.values.at(0).toInt();
            if (last == 99 && v == 0)
                return true;
            last = v;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(wrapped(), 60000);
    for (const auto &u : beats.updates())
        QVERIFY(u.values.isEmpty() || u.values.at(0).toInt() < 100);
}

// A QCS that keeps the link but sends nothing: the heartbeat stops within the poll cycle
// plus the link time-out, the read count stands still, and both go on once data comes again.
void tst_VuRadPlugin::heartBeatStopsWhileSilent()
{
    writeItems(QStringLiteral("S1"));
    m_loaded = m_fixture->load(QStringLiteral("S1"), kPlugin, {});
    const QString p = QStringLiteral("S1.VuRad");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected"), QVariant(true), 30000);
    jvl::test::SilenceCheck check = jvl::test::SilenceCheck::forLink(p, true);
    auto reads = std::make_shared<int>(0);
    check.silence = [p, reads](bool on) {
        *reads = Fixture::value(p + ".Act.OdxLinkReadCount").toInt();
        jorv::odx::SetSilent(on);
    };
    // The link stays up; what shows the silence is the read count that stands still.
    check.faultShown = [p, reads] { return Fixture::value(p + ".Act.OdxLinkReadCount").toInt() <= *reads + 1; };
    check.recovered = [p, reads] { return Fixture::value(p + ".Act.OdxLinkReadCount").toInt() > *reads; };
    check.requests = [] { return jorv::odx::UpdateCount(); };
    const QString failure = jvl::test::CheckSilence(check);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void tst_VuRadPlugin::setupCountsFromArguments_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("zones");
    QTest::newRow("full name") << QStringLiteral("C1")
                               << QStringList{QStringLiteral("C1.VuRad.Setup.NbrZones=30"),
                                              QStringLiteral("C1.VuRad.Link.Settings=127.0.0.1:7000")}
                               << 0 << 30;
    QTest::newRow("prefix word") << QStringLiteral("C2") << QStringList{QStringLiteral("C2.VuRad.NbrZones=40")} << 0
                                 << 40;
    QTest::newRow("name cut to the id") << QStringLiteral("C3") << QStringList{QStringLiteral("C3.NbrZones=40")} << 0
                                        << 40;
    QTest::newRow("out of range: stored") << QStringLiteral("C4") << QStringList{QStringLiteral("C4.NbrZones=600")}
                                          << 25 << 25;
    QTest::newRow("out of range: default") << QStringLiteral("C5") << QStringList{QStringLiteral("C5.NbrZones=600")}
                                           << 700 << 10;
}

void tst_VuRadPlugin::setupCountsFromArguments()
{
    QFETCH(QString, id);
    QFETCH(QStringList, arguments);
    QFETCH(int, stored);
    QFETCH(int, zones);
    if (stored)
        QVERIFY(m_fixture->seedTag(id, QStringLiteral("vu-rad"), QStringLiteral(".Setup.NbrZones"), JorvVArray{stored}));
    m_loaded = m_fixture->load(id, kPlugin, arguments);
    const QString tag = id + QStringLiteral(".VuRad.Setup.NbrZones");
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag).toInt(), zones, 20000);
    // The set-up tags come up one after the other in the plug-in's thread.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(id + QStringLiteral(".VuRad.Setup.NbrDataboxes")).toInt(), 100, 20000);
    // The link settings: the argument word, else the default.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(id + QStringLiteral(".VuRad.Link.Settings")).toString(),
                              arguments.size() > 1 ? QStringLiteral("127.0.0.1:7000")
                                                   : QStringLiteral("127.0.0.1:6500"),
                              20000);
}

void tst_VuRadPlugin::unloadCutsTheNapShort()
{
    // A failed look-up: alarm with its status, then the 58 s nap.
    writeItems(QStringLiteral("U1"));
    jorv::odx::FailLookup(QStringLiteral("PROFILE"), 12);
    m_loaded = m_fixture->load(QStringLiteral("U1"), kPlugin, {});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("U1.VuRad.AlarmData", 0).toInt(), 1 << 12, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("U1.VuRad.Act.OdxLinkErrorCounter").toInt(), 1, 30000);
    QElapsedTimer unload;
    unload.start();
    Fixture::unload(m_loaded);
    // The bound is the nap itself, at this test's time scale.
    QVERIFY2(unload.elapsed() < jvl::ScaledInterval(58000), qPrintable(QString::number(unload.elapsed())));
    QVERIFY(!jorv::odx::Started());
}

void tst_VuRadPlugin::linkWriteOutOfRangeFallsBack_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("taken");
    const QString cycle = QStringLiteral("VuRad QCS link: link poll cycle: %1");
    const QString timeout = QStringLiteral("VuRad QCS link: link timeout: %1");
    QTest::newRow("poll cycle in range") << QStringLiteral(".Link.PollCycle") << cycle << 2000 << 2000;
    QTest::newRow("poll cycle too short") << QStringLiteral(".Link.PollCycle") << cycle << 999 << 10000;
    QTest::newRow("poll cycle too long") << QStringLiteral(".Link.PollCycle") << cycle << 30001 << 10000;
    QTest::newRow("timeout zero") << QStringLiteral(".Link.Timeout") << timeout << 0 << 0;
    QTest::newRow("timeout negative") << QStringLiteral(".Link.Timeout") << timeout << -1 << 10000;
    QTest::newRow("timeout too long") << QStringLiteral(".Link.Timeout") << timeout << 60001 << 10000;
}

void tst_VuRadPlugin::linkWriteOutOfRangeFallsBack()
{
    // Not the value held before (3000): a write out of range sets the fallback 10000.
    QFETCH(QString, suffix);
    QFETCH(QString, line);
    QFETCH(int, written);
    QFETCH(int, taken);
    const QString tag = QStringLiteral("R1.VuRad") + suffix;
    m_loaded = m_fixture->load(QStringLiteral("R1"), kPlugin, {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag), 20000);
    jvl::test::LogCapture log;
    Fixture::write(tag, 0, QVariant(3000));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(line.arg(3000)), 20000);
    QCOMPARE(Fixture::value(tag).toInt(), 3000);
    Fixture::write(tag, 0, QVariant(written));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(line.arg(taken)), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag).toInt(), taken, 20000);
}

void tst_VuRadPlugin::itemWritesOnTheWire_data()
{
    // item: the write item's tag under the bare id; element: the bytes of one element at the
    // QCS; onWire: element 0 there when the write is sent.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QByteArray>("onWire");
    for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(jvl::elements::WireField::Unsigned(8)))
        QTest::newRow(QByteArray("int_to_ordinal: " + c.name).constData())
            << QStringLiteral("Ordinal") << c.written << c.sent << QByteArray(1, char(c.onWire));
    // Truncated toward zero, as the conversion is defined: the whole part must be an ordinal.
    const QString fo = QStringLiteral("FOrdinal");
    QTest::newRow("float_to_ordinal: 255.9") << fo << QVariant(255.9) << true << QByteArray(1, '\xff');
    QTest::newRow("float_to_ordinal: -0.5") << fo << QVariant(-0.5) << true << QByteArray(1, '\0');
    QTest::newRow("float_to_ordinal: 256") << fo << QVariant(256.0) << false << QByteArray();
    QTest::newRow("float_to_ordinal: -1") << fo << QVariant(-1.0) << false << QByteArray();
    QTest::newRow("float_to_ordinal: 1e300") << fo << QVariant(1e300) << false << QByteArray();
    QTest::newRow("float_to_ordinal: text") << fo << QVariant(QStringLiteral("none")) << false << QByteArray();
    const QString fi = QStringLiteral("FInt");
    QTest::newRow("float_to_int: largest float below 2^31") << fi << QVariant(2147483520.0) << true
                                                           << Bytes<qint32>(2147483520);
    QTest::newRow("float_to_int: -2^31") << fi << QVariant(-2147483648.0) << true << Bytes<qint32>(INT32_MIN);
    QTest::newRow("float_to_int: 1.9") << fi << QVariant(1.9) << true << Bytes<qint32>(1);
    QTest::newRow("float_to_int: 2^31") << fi << QVariant(2147483648.0) << false << QByteArray();
    QTest::newRow("float_to_int: 1e300") << fi << QVariant(1e300) << false << QByteArray();
    const QString df = QStringLiteral("DFloat");
    const float fmax = std::numeric_limits<float>::max();
    QTest::newRow("double_to_float: largest float") << df << QVariant(double(fmax)) << true << Bytes<float>(fmax);
    QTest::newRow("double_to_float: 1.5") << df << QVariant(1.5) << true << Bytes<float>(1.5f);
    QTest::newRow("double_to_float: beyond a float") << df << QVariant(3.5e38) << false << QByteArray();
    QTest::newRow("double_to_float: 1e300") << df << QVariant(1e300) << false << QByteArray();
    QTest::newRow("double_to_float: text") << df << QVariant(QStringLiteral("none")) << false << QByteArray();
}

// A write to a write item reaches the QCS converted whole, or nothing of it does: one line,
// and the tag and the QCS keep the value in force.
void tst_VuRadPlugin::itemWritesOnTheWire()
{
    QFETCH(QString, item);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(QByteArray, onWire);
    writeItems(QStringLiteral("W1"), "[Write_Rate 1000]\nORD .Ordinal Both 0 int_to_ordinal\n"
                                     "FORD .FOrdinal Both 0 float_to_ordinal\nFINT .FInt Both 0 float_to_int\n"
                                     "DFLT .DFloat Both 0 double_to_float\n");
    const QHash<QString, QPair<QString, int>> symbols{{QStringLiteral("Ordinal"), {QStringLiteral("ORD"), 1}},
                                                      {QStringLiteral("FOrdinal"), {QStringLiteral("FORD"), 1}},
                                                      {QStringLiteral("FInt"), {QStringLiteral("FINT"), 4}},
                                                      {QStringLiteral("DFloat"), {QStringLiteral("DFLT"), 4}}};
    for (const auto &symbol : symbols)
        jorv::odx::SetSymbol(symbol.first, quint16(2 * symbol.second));
    const QString symbol = symbols.value(item).first;
    const int size = symbols.value(item).second;
    const QString tag = QStringLiteral("W1.") + item;
    m_loaded = m_fixture->load(QStringLiteral("W1"), kPlugin, {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::values(tag).size() == 2, 30000);

    jvl::test::LogCapture log;
    Fixture::write(tag, 0, written);
    // A marker in element 1 that every item takes: once it reached the QCS, so had the write.
    Fixture::write(tag, 1, QVariant(7));
    const QByteArray marker = size == 1 ? QByteArray(1, '\x07') : item == QLatin1String("FInt") ? Bytes<qint32>(7)
                                                                                                 : Bytes<float>(7.0f);
    QTRY_COMPARE_WITH_TIMEOUT(jorv::odx::Written(symbol).mid(size, size), marker, 30000);
    QCOMPARE(jorv::odx::Written(symbol).left(size), sent ? onWire : QByteArray(size, '\0'));
    QCOMPARE(Fixture::value(tag, 0).toString(), sent ? written.toString() : QStringLiteral("0"));
    QCOMPARE(log.matching(jvl::test::UnfitLine()).size(), sent ? 0 : 1);
}

QTEST_GUILESS_MAIN(tst_VuRadPlugin)
#include "tst_vuradplugin.moc"
