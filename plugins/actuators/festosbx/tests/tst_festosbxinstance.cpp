// A Festo steambox instance loaded through the real loader: its database and tag prefix,
// the groups its zone count makes, the default zone addresses, setup writes that are
// refused or corrected, and module-list values taken as stored.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/maskcases.h>
#include <jorvtestsupport/tagrecorder.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::TagRecorder;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3festo-sbx";
const char kPluginName[] = "festo-sbx";

QString Prefix(const QString &instance)
{
    return instance + QStringLiteral(".FestoSBX");
}

} // namespace

class tst_FestoSbxInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithDefaults();
    void zoneGroups_data();
    void zoneGroups();
    void defaultAddresses();
    void setupWrites_data();
    void setupWrites();
    void interlockMasks_data();
    void interlockMasks();
    void moduleListTakenAsStored();
    void simulationMode();

private:
    // Loaded with its terminals on a loopback port where nothing listens: the default
    // address is never contacted.
    jvl::test::LoadedPlugin load(const QString &name, int groups = 1);

    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

jvl::test::LoadedPlugin tst_FestoSbxInstance::load(const QString &name, int groups)
{
    JorvVArray settings;
    for (int g = 0; g < groups; ++g)
        settings << QVariant(QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort()));
    m_fixture->seedTag(name, kPluginName, QStringLiteral(".Link.Settings"), settings);
    return m_fixture->load(name, kPlugin, {});
}

void tst_FestoSbxInstance::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_FestoSbxInstance::startsWithDefaults()
{
    const QString p = Prefix(QStringLiteral("PM3"));
    auto loader = load(QStringLiteral("PM3"));
    QTRY_VERIFY(Fixture::published(p + ".VerboseLevel"));
    QTRY_VERIFY(Fixture::published(p + ".Act.BeamWarmUpMode"));
    QVERIFY(QFileInfo::exists(m_fixture->databaseFile(QStringLiteral("PM3"), kPluginName)));
    QCOMPARE(Fixture::value(p + ".VerboseLevel"), QVariant(1));
    QCOMPARE(Fixture::value(p + ".Setup.ActuatorSystem"), QVariant(26));
    QCOMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(10));
    QCOMPARE(Fixture::value(p + ".Link.PollCycle"), QVariant(25));
    QCOMPARE(Fixture::value(p + ".Link.HeartBeat"), QVariant(-1));
    QCOMPARE(Fixture::list(p + ".Act.Status").size(), 10);
    QCOMPARE(Fixture::list(p + ".Act.StatusBits").value(0), QVariant(2));
    // One CPX-FB36 with its analog inputs, converter and valves: 11 input and 4 output words.
    const QVariantList act = Fixture::list(p + ".Festo.BusConfig.Act");
    QCOMPARE(act.size(), 120);
    QCOMPARE(act.mid(0, 24), (QVariantList{1, 1, 0, 3, 0, 2, 2, 2, 3, 5, -1, 0, 3, 4, 8, 2, 2, 1, 4, 6, 10, 1, 3, 1}));

    QStringList items;
    for (const QVariant &v : Fixture::list(p + ".Setup.Items"))
        items << v.toString();
    QCOMPARE(items.first(), p + ".VerboseLevel");
    QCOMPARE(items.at(10), p + ".Setup.ZoneGroupSize");
    QCOMPARE(items.last(), p + ".Festo.BusConfig.Ref");
    Fixture::unload(loader);
    QVERIFY(!Fixture::published(p + ".VerboseLevel"));
}

void tst_FestoSbxInstance::zoneGroups_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("columns");

    QTest::newRow("10 zones") << 10 << 1;
    QTest::newRow("17 zones") << 17 << 2;
    QTest::newRow("zones 501") << 501 << 1;
}

void tst_FestoSbxInstance::zoneGroups()
{
    QFETCH(int, zones);
    const QString name = QStringLiteral("ZG%1").arg(zones);
    const QString p = Prefix(name);
    QVERIFY(m_fixture->seedTag(name, kPluginName, QStringLiteral(".Setup.NbrZones"), JorvVArray{zones}));
    auto loader = load(name, zones > 16 && zones <= 500 ? 2 : 1);
    QTRY_VERIFY(Fixture::published(p + ".Act.BeamWarmUpMode"));
    QTEST(int(Fixture::list(p + ".Link.Settings").size()), "columns");
    QTEST(int(Fixture::list(p + ".Festo.AnalogOutputs").size()), "columns");
    Fixture::unload(loader);
}

void tst_FestoSbxInstance::defaultAddresses()
{
    const QString p = Prefix(QStringLiteral("AT"));
    auto loader = load(QStringLiteral("AT"));
    QTRY_VERIFY(Fixture::published(p + ".Act.BeamWarmUpMode"));
    const QVariantList table = Fixture::list(p + ".Setup.AddressTable");
    QCOMPARE(table.size(), 30);
    QCOMPARE(table.mid(0, 18), (QVariantList{0, 0, 1, 0, 0, 3, 0, 0, 5, 0, 0, 7, 0, 1, 1, 0, 1, 3}));
    Fixture::unload(loader);
}

void tst_FestoSbxInstance::setupWrites_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("shown");

    QTest::newRow("retries 150") << ".Setup.PositionNbrRetries" << QVariant(150) << QVariant(2);
    QTest::newRow("retries 100") << ".Setup.PositionNbrRetries" << QVariant(100) << QVariant(100);
    QTest::newRow("delta delay 10000.5") << ".Setup.PositionDeltaDelay" << QVariant(10000.5) << QVariant(0.0);
    QTest::newRow("delta delay 10000") << ".Setup.PositionDeltaDelay" << QVariant(10000.0) << QVariant(10000.0);
    QTest::newRow("slope 0.0005") << ".Setup.PositionSlope" << QVariant(0.0005) << QVariant(20.0);
    QTest::newRow("pressure slope 0") << ".Setup.PressureSlope" << QVariant(0.0) << QVariant(1000.0);
    QTest::newRow("mask text") << ".Setup.InterlockEnableMask" << QVariant(QStringLiteral("none")) << QVariant(1u);
    QTest::newRow("verbose 7") << ".VerboseLevel" << QVariant(7) << QVariant(1);
    QTest::newRow("verbose 4") << ".VerboseLevel" << QVariant(4) << QVariant(4);
    QTest::newRow("poll -5") << ".Link.PollCycle" << QVariant(-5) << QVariant(25);
}

void tst_FestoSbxInstance::setupWrites()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(QVariant, shown);
    const QString name = QStringLiteral("SW%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')).remove(QLatin1Char('.')));
    const QString p = Prefix(name);
    auto loader = load(name);
    QTRY_VERIFY(Fixture::published(p + ".Act.BeamWarmUpMode"));
    TagRecorder recorder(p + suffix);
    QTRY_VERIFY(!recorder.updates().isEmpty());
    recorder.clear();
    Fixture::write(p + suffix, 0, written);
    // The tag takes the write; a refused or corrected one is then undone by the instance.
    QTRY_VERIFY(!recorder.updates().isEmpty());
    QCOMPARE(recorder.updates().first().values.value(0), written);
    if (shown != written)
        QTRY_VERIFY(recorder.updates().size() >= 2);
    QTRY_COMPARE(Fixture::value(p + suffix), shown);
    QCOMPARE(recorder.updates().last().values.value(0), shown);
    Fixture::unload(loader);
}

void tst_FestoSbxInstance::interlockMasks_data()
{
    jvl::test::AddMaskRows({{QStringLiteral(".Setup.InterlockEnableMask"), 1},
                            {QStringLiteral(".Setup.InterlockPolarityMask"), 1}},
                           32, true);
}

// Both masks take a peer's write as a 32-bit pattern, the default 1 only for one that is
// none; a write that is taken names its writer.
void tst_FestoSbxInstance::interlockMasks()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(uint, inForce);
    QFETCH(bool, defaultTaken);
    QFETCH(uint, defaultMask);
    const QString p = Prefix(QStringLiteral("IM"));
    auto loader = load(QStringLiteral("IM"));
    QTRY_VERIFY(Fixture::published(p + ".Act.BeamWarmUpMode"));
    jvl::test::LogCapture log;
    jvl::test::CheckMaskWrite(p + suffix, written, inForce, defaultTaken,
                              QStringLiteral("is no 32-bit mask, the default 0x%1 taken").arg(defaultMask, 0, 16));
    if (QTest::currentTestFailed())
        return;
    if (inForce != jvl::test::kMaskBefore)
        QTRY_COMPARE(log.matching(QStringLiteral("%1 set to 0x%2 by").arg(suffix).arg(inForce, 0, 16)).size(), 1);
    Fixture::unload(loader);
}

void tst_FestoSbxInstance::moduleListTakenAsStored()
{
    const QString p = Prefix(QStringLiteral("ML"));
    {
        auto loader = load(QStringLiteral("ML"));
        QTRY_VERIFY(Fixture::published(p + ".Act.BeamWarmUpMode"));
        // Row 3 (the converter module), InWords: a decimal text stays decimal.
        Fixture::write(p + ".Festo.ModuleList", 14, QVariant(QStringLiteral("10")));
        QTRY_COMPARE(Fixture::value(p + ".Festo.ModuleList", 14).toString(), QStringLiteral("10"));
        Fixture::unload(loader);
    }
    auto loader = load(QStringLiteral("ML"));
    QTRY_VERIFY(Fixture::published(p + ".Act.BeamWarmUpMode"));
    const QVariantList act = Fixture::list(p + ".Festo.BusConfig.Act");
    QCOMPARE(act.mid(12, 6), (QVariantList{3, 4, 8, 10, 2, 1}));
    QCOMPARE(act.value(20), QVariant(18));  // the valve module's InAddr after 10 converter words
    Fixture::unload(loader);
}

void tst_FestoSbxInstance::simulationMode()
{
    // No traffic: the group counts as connected, the cycles count, and the zones stand at
    // their (drawn) setpoints.
    const QString p = Prefix(QStringLiteral("SIM"));
    m_fixture->seedTag(QStringLiteral("SIM"), kPluginName, QStringLiteral(".Setup.SimulationMode"), JorvVArray{true});
    auto loader = load(QStringLiteral("SIM"));
    QTRY_COMPARE(Fixture::value(p + ".Link.Connected"), QVariant(1));
    QTRY_VERIFY(Fixture::value(p + ".Link.HeartBeat").toInt() >= 2);
    QCOMPARE(Fixture::value(p + ".Act.SystemRetracted"), QVariant(0));
    const double setpoint = Fixture::value(p + ".Set.Position", 0).toDouble();
    QVERIFY(setpoint > 0.0 && setpoint < 100.0);
    QCOMPARE(Fixture::value(p + ".Act.Position", 0).toDouble(), setpoint);
    Fixture::unload(loader);
}

QTEST_MAIN(tst_FestoSbxInstance)
#include "tst_festosbxinstance.moc"
