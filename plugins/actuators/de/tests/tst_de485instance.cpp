// A DE instance loaded through the real loader: its set-up tags for a two-bank dilution
// system, the counts taken from the argument words, the restored settings it clamps, the
// poll cycle it corrects, and the mapping it regenerates for another system type.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>

#include <jorvlib/instanceseed.h>

#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3de485tcpip";
const char kPluginName[] = "de485tcpip";

QVariantList repeated(int n, const QVariant &value)
{
    QVariantList values;
    for (int i = 0; i < n; ++i)
        values << value;
    return values;
}

QVariantList texts(const QStringList &list)
{
    QVariantList values;
    for (const QString &s : list)
        values << s;
    return values;
}

// The current data row as a word: an instance of its own per row.
QString TagName()
{
    QString word = QString::fromLatin1(QTest::currentDataTag());
    word.remove(QLatin1Char(' '));
    word.remove(QLatin1Char('-'));
    return word;
}

} // namespace

class tst_DE485Instance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dilutionSetup();
    void countsFromArguments_data();
    void countsFromArguments();
    void restoredSettingsClamped_data();
    void restoredSettingsClamped();
    void pollCycleCorrected();
    void scalingClampNamed();
    void portBeyondSixteenBits_data();
    void portBeyondSixteenBits();
    void mappingRegenerated_data();
    void mappingRegenerated();

private:
    // Every link of a new instance on a loopback port where nothing listens, before it
    // first starts: the default converter addresses are never contacted.
    bool seedSilentLinks(const QString &instance, int links);

    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_DE485Instance::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

bool tst_DE485Instance::seedSilentLinks(const QString &instance, int links)
{
    JorvVArray settings;
    for (int i = 0; i < links; ++i)
        settings.append(QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort()));
    return jvl::vtype3::SeedTagValues(m_fixture->databaseFile(instance, kPluginName), QStringLiteral(".Link.Settings"),
                                      settings, true);
}

void tst_DE485Instance::dilutionSetup()
{
    QVERIFY(seedSilentLinks(QStringLiteral("DE1"), 1));
    const QString p = QStringLiteral("DE1.DE485");
    const QStringList arguments = {"DE1.DE485.System.Type=0", "DE1.NbrZones=3", "DE1.DE485.NbrBanks=2"};
    auto loader = m_fixture->load(QStringLiteral("DE1"), kPlugin, arguments);
    QTRY_VERIFY(Fixture::published(p + ".Actuator.ZoneStatus"));
    QVERIFY(QFileInfo::exists(m_fixture->databaseFile(QStringLiteral("DE1"), kPluginName)));

    const QStringList mapping = {"D01:1", "D02:1", "D03:1", "D01:2", "D02:2", "D03:2"};
    const struct {
        const char *suffix;
        QVariantList values;
    } kExpected[] = {
        {".VerboseLevel", {1}},
        {".System.Type", {0}},
        {".NbrBanks", {2}},
        {".NbrZones", {3}},
        {".System.PollCycle", {5000}},
        {".Actuator.DisplayInVolts", {false}},
        {".Setpoint.Deadband", {2.0}},
        {".Setpoint.DeltaMax", {1000.0}},
        {".Setpoint.RetriesMax", {10}},
        {".Status.TimeoutsMax", {10}},
        {".Simulation.Enable", {false}},
        {".JoinBanksToOne", {false}},
        {".MinimalProtocolOnly", {false}},
        {".System.NbrLinks", {1}},
        {".Link.HeartBeat", {0}},
        {".Actuator.Mapping", texts(mapping)},
        {".Actuator.Scaling.Slopes", repeated(6, 1.0)},
        {".Actuator.Scaling.Offsets", repeated(6, 0.0)},
        {".Link.Connected", {false}},
    };
    for (const auto &t : kExpected)
        QCOMPARE(Fixture::list(p + t.suffix), t.values);
    QCOMPARE(Fixture::property(p + ".Actuator.Mapping").columns, 3);
    QCOMPARE(Fixture::property(p + ".Actuator.Mapping").rows, 2);
    QVERIFY(Fixture::property(p + ".System.Type").description.startsWith("DE485TCP plugin: DE system type"));
    // Scanner tags belong to the scanner type only.
    QVERIFY(!Fixture::published(p + ".NbrDataboxes"));
    QVERIFY(!Fixture::published(p + ".Correlation.SensorValue"));
    Fixture::unload(loader);
    QVERIFY(!Fixture::published(p + ".VerboseLevel"));
}

void tst_DE485Instance::countsFromArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("banks");
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("links");
    QTest::newRow("defaults") << QStringList() << "CA.DE485" << 1 << 1 << 10 << 1;
    QTest::newRow("prefix word") << QStringList{"CB.Prefix=PM2", "CB.PM2.NbrZones=4"} << "CB.PM2" << 1 << 1 << 4 << 1;
    // An unknown system type refuses the start (tst_badsetups); the counts fall back.
    QTest::newRow("out of range") << QStringList{"CC.DE485.NbrBanks=12", "CC.DE485.NbrZones=300",
                                                 "CC.DE485.System.NbrLinks=9"}
                                  << "CC.DE485" << 1 << 1 << 10 << 1;
    QTest::newRow("no number") << QStringList{"CD.DE485.NbrZones=x", "CD.NbrZones=5", "CD.DE485.System.NbrLinks=2"}
                               << "CD.DE485" << 1 << 1 << 5 << 2;
    QTest::newRow("coater") << QStringList{"CE.DE485.System.Type=2", "CE.DE485.NbrBanks=9"} << "CE.DE485" << 2 << 9 << 10 << 1;
}

void tst_DE485Instance::countsFromArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, prefix);
    QFETCH(int, type);
    QFETCH(int, banks);
    QFETCH(int, zones);
    QFETCH(int, links);
    const QString name = prefix.section('.', 0, 0);
    QVERIFY(seedSilentLinks(name, links));
    auto loader = m_fixture->load(name, kPlugin, arguments);
    QTRY_VERIFY(Fixture::published(prefix + ".Actuator.ZoneStatus"));
    QCOMPARE(Fixture::value(prefix + ".System.Type").toInt(), type);
    QCOMPARE(Fixture::value(prefix + ".NbrBanks").toInt(), banks);
    QCOMPARE(Fixture::value(prefix + ".NbrZones").toInt(), zones);
    QCOMPARE(Fixture::value(prefix + ".System.NbrLinks").toInt(), links);
    QCOMPARE(Fixture::list(prefix + ".Actuator.Mapping").size(), banks * zones);
    QCOMPARE(Fixture::list(prefix + ".Link.Connected").size(), links);
    QCOMPARE(Fixture::value(prefix + ".Actuator.Mapping", banks * zones - 1).toString(),
             QStringLiteral("A%1:%2").arg(zones, 2, 10, QLatin1Char('0')).arg(banks));
    Fixture::unload(loader);
}

void tst_DE485Instance::restoredSettingsClamped_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("shown");
    QTest::newRow("deadband high") << ".Setpoint.Deadband" << QVariant(50.0) << QVariant(20.0);
    QTest::newRow("deadband low") << ".Setpoint.Deadband" << QVariant(0.0) << QVariant(0.01);
    QTest::newRow("deadband inside") << ".Setpoint.Deadband" << QVariant(3.5) << QVariant(3.5);
    QTest::newRow("delta low") << ".Setpoint.DeltaMax" << QVariant(1.0) << QVariant(10.0);
    QTest::newRow("retries low") << ".Setpoint.RetriesMax" << QVariant(0) << QVariant(1);
    QTest::newRow("timeouts high") << ".Status.TimeoutsMax" << QVariant(500) << QVariant(100);
    QTest::newRow("banks not from the tag") << ".NbrBanks" << QVariant(4) << QVariant(1);
}

void tst_DE485Instance::restoredSettingsClamped()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, shown);
    const QString name = QStringLiteral("RS") + TagName();
    const QString p = name + QStringLiteral(".DE485");
    QVERIFY(seedSilentLinks(name, 1));
    QVERIFY(m_fixture->seedTag(name, kPluginName, suffix, JorvVArray{stored}));
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".Actuator.ZoneStatus"));
    QCOMPARE(Fixture::value(p + suffix).toDouble(), shown.toDouble());
    Fixture::unload(loader);
}

void tst_DE485Instance::pollCycleCorrected()
{
    const QString p = QStringLiteral("PC.DE485");
    QVERIFY(seedSilentLinks(QStringLiteral("PC"), 1));
    auto loader = m_fixture->load(QStringLiteral("PC"), kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".Actuator.ZoneStatus"));
    Fixture::write(p + ".System.PollCycle", 0, QVariant(100));
    // The next tick clamps it and writes the clamp back.
    QTRY_COMPARE(Fixture::value(p + ".System.PollCycle").toInt(), 500);
    Fixture::write(p + ".System.PollCycle", 0, QVariant(70000));
    QTRY_COMPARE(Fixture::value(p + ".System.PollCycle").toInt(), 60000);
    Fixture::unload(loader);
}

// Slopes and offsets beyond their ranges are used at the bound, and the tag shows the bound in
// force: one line names them.
void tst_DE485Instance::scalingClampNamed()
{
    const QString p = QStringLiteral("SC.DE485");
    QVERIFY(seedSilentLinks(QStringLiteral("SC"), 1));
    auto loader = m_fixture->load(QStringLiteral("SC"), kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".Actuator.ZoneStatus"));
    jvl::test::LogCapture log;
    Fixture::write(p + ".Actuator.Scaling.Slopes", 0, JorvVArray{250.0, 1.0, -100.0});
    QTRY_COMPARE(log.matching(QStringLiteral("'%1.Actuator.Scaling.Slopes': slope(s) outside -100 to 100 used at the "
                                             "bound: [0] 250").arg(p)).size(), 1);
    QTRY_COMPARE(Fixture::list(p + ".Actuator.Scaling.Slopes").mid(0, 4), (QVariantList{100.0, 1.0, -100.0, 1.0}));
    Fixture::write(p + ".Actuator.Scaling.Offsets", 1, JorvVArray{-20000.0, 10000.0});
    QTRY_COMPARE(log.matching(QStringLiteral("'%1.Actuator.Scaling.Offsets': offset(s) outside -10000 to 10000 used "
                                             "at the bound: [1] -20000").arg(p)).size(), 1);
    QTRY_COMPARE(Fixture::list(p + ".Actuator.Scaling.Offsets").mid(0, 4), (QVariantList{0.0, -10000.0, 10000.0, 0.0}));
    QCOMPARE(log.matching(QStringLiteral("used at the bound")).size(), 2);
    Fixture::unload(loader);
}

void tst_DE485Instance::portBeyondSixteenBits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("added");   // to the listener's port
    QTest::addColumn<bool>("connects");
    QTest::newRow("the listener's port") << "PB0" << qint64(0) << true;
    QTest::newRow("its port + 65536") << "PB1" << qint64(65536) << false;
    QTest::newRow("its port + 2^32") << "PB2" << qint64(4294967296LL) << false;
}

// A link whose port is a number beyond a TCP port's range connects nowhere, with one line:
// neither to the port its low 16 bits name nor to the default port of the first link.
void tst_DE485Instance::portBeyondSixteenBits()
{
    QFETCH(QString, name);
    QFETCH(qint64, added);
    QFETCH(bool, connects);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QVERIFY(jvl::vtype3::SeedTagValues(m_fixture->databaseFile(name, kPluginName), QStringLiteral(".Link.Settings"),
                                       JorvVArray{QStringLiteral("127.0.0.1:%1").arg(listener.serverPort() + added)},
                                       true));
    jvl::test::LogCapture log;
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_VERIFY(Fixture::published(name + QStringLiteral(".DE485.Actuator.ZoneStatus")));
    if (connects) {
        QTRY_VERIFY(listener.hasPendingConnections());
    } else {
        QTRY_COMPARE(log.matching(QStringLiteral("does not fit a TCP port (1..65535): link not set up")).size(), 1);
        // Two reconnect periods at the tests' time scale: no attempt anywhere.
        QTest::qWait(500);
        QVERIFY(!listener.hasPendingConnections());
        QVERIFY(!log.contains(QStringLiteral("trying to connect")));
    }
    Fixture::unload(loader);
}

void tst_DE485Instance::mappingRegenerated_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("slice-lip entries on dilution") << "0" << QStringList{"A01:1", "A02:1"} << QStringList{"D01:1", "D02:1"};
    QTest::newRow("dilution entries kept") << "0" << QStringList{"D07:1", "D09:2"} << QStringList{"D07:1", "D09:2"};
    QTest::newRow("lower case regenerated") << "1" << QStringList{"a01:1", "a02:1"} << QStringList{"A01:1", "A02:1"};
}

void tst_DE485Instance::mappingRegenerated()
{
    QFETCH(QString, type);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, shown);
    const QString name = QStringLiteral("MR") + TagName();
    const QString p = name + QStringLiteral(".DE485");
    const QStringList arguments = {name + ".DE485.System.Type=" + type, name + ".DE485.NbrZones=2"};
    QVERIFY(seedSilentLinks(name, 1));
    {
        // The mapping keeps the shape its first start gave it; the stored texts follow.
        auto first = m_fixture->load(name, kPlugin, arguments);
        QTRY_VERIFY(Fixture::published(p + ".Actuator.ZoneStatus"));
    }
    QTRY_VERIFY(!Fixture::published(p + ".VerboseLevel"));
    JorvVArray values;
    for (const QString &s : stored)
        values.append(s);
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Actuator.Mapping", values));
    auto loader = m_fixture->load(name, kPlugin, arguments);
    QTRY_VERIFY(Fixture::published(p + ".Actuator.ZoneStatus"));
    QCOMPARE(Fixture::list(p + ".Actuator.Mapping"), texts(shown));
    Fixture::unload(loader);
}

QTEST_MAIN(tst_DE485Instance)
#include "tst_de485instance.moc"
