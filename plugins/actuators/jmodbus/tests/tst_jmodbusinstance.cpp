// A Modbus steambox instance loaded through the real loader: its database and tag prefix,
// the slaves its counts make, counts that no line can serve refused at load, setup writes
// that are refused or corrected, and the simulation mode taken at start only.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/tagrecorder.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using jvl::test::TagRecorder;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3jmodbus";
const char kPluginName[] = "jmodbus";

QString Prefix(const QString &instance)
{
    return instance + QStringLiteral(".JModBus");
}

} // namespace

class tst_JModBusInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithDefaults();
    void slaves_data();
    void slaves();
    void refusedCounts_data();
    void refusedCounts();
    void setupWrites_data();
    void setupWrites();
    void simulationModeAtNextStart();

private:
    // Loaded with its line on a loopback port where nothing listens.
    jvl::test::LoadedPlugin load(const QString &name);

    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

jvl::test::LoadedPlugin tst_JModBusInstance::load(const QString &name)
{
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Settings"),
                       JorvVArray{QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort())});
    return m_fixture->load(name, kPlugin, {});
}

void tst_JModBusInstance::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_JModBusInstance::startsWithDefaults()
{
    const QString p = Prefix(QStringLiteral("PM3"));
    auto loader = load(QStringLiteral("PM3"));
    QTRY_VERIFY(Fixture::published(p + ".Act.VoltageMin"));
    QVERIFY(Fixture::published(QStringLiteral("PM3.JModBus.VerboseLevel")));
    QVERIFY(QFileInfo::exists(m_fixture->storagePath() + QStringLiteral("/PM3.jmodbus.db")));
    QCOMPARE(Fixture::value(p + ".VerboseLevel"), QVariant(1));
    QCOMPARE(Fixture::value(p + ".Setup.ActuatorSystem"), QVariant(40));
    QCOMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(8));
    QCOMPARE(Fixture::value(p + ".Link.PollCycle"), QVariant(10000));
    QCOMPARE(Fixture::value(p + ".Link.Connected"), QVariant(false));
    QCOMPARE(Fixture::list(p + ".Setup.AddressTable"), (QVariantList{1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(Fixture::list(p + ".Set.Parameter.18"), QVariantList{100});
    QCOMPARE(Fixture::list(p + ".AlarmData").size(), 600);
    QCOMPARE(Fixture::value(p + ".Act.Temperature", 7), QVariant(35.0));
    QCOMPARE(Fixture::value(p + ".Act.OpenLimit", 0), QVariant(300));

    QStringList items;
    for (const QVariant &v : Fixture::list(p + ".Setup.Items"))
        items << v.toString();
    QCOMPARE(items.size(), 34);
    QCOMPARE(items.first(), p + ".VerboseLevel");
    QCOMPARE(items.at(6), p + ".Setup.GroupSize");
    QCOMPARE(items.last(), p + ".Set.Parameter.18");
    Fixture::unload(loader);
    QVERIFY(!Fixture::published(p + ".VerboseLevel"));
}

void tst_JModBusInstance::slaves_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("groupSize");
    QTest::addColumn<int>("slaves");
    QTest::addColumn<int>("shownZones");

    QTest::newRow("8 of 8") << 8 << 8 << 1 << 8;
    QTest::newRow("9 of 8") << 9 << 8 << 2 << 9;
    QTest::newRow("20 of 8") << 20 << 8 << 3 << 20;
    QTest::newRow("zones 0") << 0 << 8 << 1 << 8;
    QTest::newRow("zones 497") << 497 << 8 << 1 << 8;
    QTest::newRow("group size 33") << 20 << 33 << 3 << 20;
    QTest::newRow("group size 15") << 30 << 15 << 2 << 30;
}

void tst_JModBusInstance::slaves()
{
    QFETCH(int, zones);
    QFETCH(int, groupSize);
    const QString name = QStringLiteral("SL%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = Prefix(name);
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{zones}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.GroupSize"), JorvVArray{groupSize}));
    auto loader = load(name);
    QTRY_VERIFY(Fixture::published(p + ".Act.VoltageMin"));
    QTEST(Fixture::value(p + ".Setup.NbrZones").toInt(), "shownZones");
    QTEST(int(Fixture::list(p + ".Set.Parameter.17").size()), "slaves");
    QTEST(int(Fixture::list(p + ".Act.Position").size()), "shownZones");
    QTEST(int(Fixture::list(p + ".Setup.AddressTable").size()), "shownZones");
    Fixture::unload(loader);
}

void tst_JModBusInstance::refusedCounts_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("groupSize");
    QTest::addColumn<QString>("reason");

    // 8 registers per zone of a group in W1, R1 and R2: 16 zones make 128.
    QTest::newRow("group size 16") << 32 << 16 << "beyond the 123";
    QTest::newRow("496 slaves") << 496 << 1 << "need 496 slaves";
}

void tst_JModBusInstance::refusedCounts()
{
    QFETCH(int, zones);
    QFETCH(int, groupSize);
    QFETCH(QString, reason);
    const QString name = QStringLiteral("RC%1").arg(groupSize);
    const QString p = Prefix(name);
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{zones});
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.GroupSize"), JorvVArray{groupSize});
    LogCapture log;
    auto loader = load(name);
    QTRY_VERIFY(Fixture::published(p + ".Act.VoltageMin"));
    const QStringList refused = log.matching(QStringLiteral("configuration refused"));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.first().contains(reason), qPrintable(refused.first()));
    // Kept as configured, and no line is set up for it.
    QCOMPARE(Fixture::value(p + ".Setup.GroupSize"), QVariant(groupSize));
    QVERIFY(!log.contains(QStringLiteral("setting up")));
    QCOMPARE(Fixture::value(p + ".Link.Connected"), QVariant(false));
    Fixture::unload(loader);
}

void tst_JModBusInstance::setupWrites_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("shown");

    QTest::newRow("poll 999") << ".Link.PollCycle" << QVariant(999) << QVariant(10000);
    QTest::newRow("poll 30001") << ".Link.PollCycle" << QVariant(30001) << QVariant(10000);
    QTest::newRow("poll 2000") << ".Link.PollCycle" << QVariant(2000) << QVariant(2000);
    QTest::newRow("timeout 60001") << ".Link.Timeout" << QVariant(60001) << QVariant(10000);
    QTest::newRow("slope 0") << ".Setup.PositionSlope" << QVariant(0.0) << QVariant(100.0);
    QTest::newRow("slope -0.0005") << ".Setup.PositionSlope" << QVariant(-0.0005) << QVariant(100.0);
    QTest::newRow("slope -50") << ".Setup.PositionSlope" << QVariant(-50.0) << QVariant(-50.0);
    QTest::newRow("verbose 7") << ".VerboseLevel" << QVariant(7) << QVariant(1);
    QTest::newRow("verbose 4") << ".VerboseLevel" << QVariant(4) << QVariant(4);
}

void tst_JModBusInstance::setupWrites()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(QVariant, shown);
    const QString name = QStringLiteral("SW%1").arg(
        QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')).remove(QLatin1Char('.')).remove(QLatin1Char('-')));
    const QString p = Prefix(name);
    auto loader = load(name);
    QTRY_VERIFY(Fixture::published(p + ".Act.VoltageMin"));
    TagRecorder recorder(p + suffix);
    QTRY_VERIFY(!recorder.updates().isEmpty());
    recorder.clear();
    Fixture::write(p + suffix, 0, written);
    QTRY_VERIFY(!recorder.updates().isEmpty());
    QCOMPARE(recorder.updates().first().values.value(0), written);
    if (shown != written) {
        // Corrected by the instance, which names itself as the writer.
        QTRY_VERIFY(recorder.updates().size() >= 2);
        if (suffix != QLatin1String(".VerboseLevel"))
            QCOMPARE(recorder.updates().last().updater.toString(), QStringLiteral("publisher"));
    }
    QTRY_COMPARE(Fixture::value(p + suffix), shown);
    QCOMPARE(recorder.updates().last().values.value(0), shown);
    Fixture::unload(loader);
}

void tst_JModBusInstance::simulationModeAtNextStart()
{
    const QString p = Prefix(QStringLiteral("SIM"));
    {
        auto loader = load(QStringLiteral("SIM"));
        QTRY_VERIFY(Fixture::published(p + ".Act.VoltageMin"));
        Fixture::write(p + ".Set.Position", 0, QVariant(42.0));
        LogCapture log;
        Fixture::write(p + ".Setup.SimulationMode", 0, QVariant(true));
        QTRY_VERIFY(log.contains(QStringLiteral("applied at the next start")));
        // The running instance keeps to its line: not marked connected.
        QCOMPARE(Fixture::value(p + ".Setup.SimulationMode"), QVariant(true));
        QCOMPARE(Fixture::value(p + ".Link.Connected"), QVariant(false));
        Fixture::unload(loader);
    }
    // Started in simulation: connected without a line, the zones at their stored setpoints.
    LogCapture log;
    auto loader = m_fixture->load(QStringLiteral("SIM"), kPlugin, {});
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(true));
    QTRY_VERIFY(Fixture::value(p + ".Link.HeartBeat").toInt() >= 2);
    QCOMPARE(Fixture::value(p + ".Set.Position", 0), QVariant(42.0));
    QCOMPARE(Fixture::value(p + ".Act.Position", 0), QVariant(42.0));
    QVERIFY(!log.contains(QStringLiteral("setting up")));
    // A fresh simulated instance draws its setpoints around the middle of the range.
    const QString q = Prefix(QStringLiteral("SIMNEW"));
    m_fixture->seedTag(QStringLiteral("SIMNEW"), kPluginName, QStringLiteral(".Setup.SimulationMode"), JorvVArray{true});
    auto fresh = m_fixture->load(QStringLiteral("SIMNEW"), kPlugin, {});
    QTRY_VERIFY(Fixture::published(q + ".Act.VoltageMin"));
    const double setpoint = Fixture::value(q + ".Set.Position", 0).toDouble();
    QVERIFY(setpoint > 0.0 && setpoint < 100.0);
    QCOMPARE(Fixture::value(q + ".Act.Position", 0).toDouble(), setpoint);
    Fixture::unload(fresh);
    Fixture::unload(loader);
}

QTEST_MAIN(tst_JModBusInstance)
#include "tst_jmodbusinstance.moc"
