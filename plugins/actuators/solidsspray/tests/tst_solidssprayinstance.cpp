// A solids-spray instance loaded through the real loader: its database, its counts (stored
// ones taken only within their ranges), the listing of its setup tags, a poll cycle written
// out of range, and a refused instance name.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/tagrecorder.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::TagRecorder;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3solids-spray";
const char kPluginName[] = "solids-spray";

} // namespace

class tst_SolidsSprayInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithDefaults();
    void storedCounts_data();
    void storedCounts();
    void pollCycleOutOfRange_data();
    void pollCycleOutOfRange();
    void conversionTables_data();
    void conversionTables();
    void zeroSlopeReplaced();
    void newZoneCountResetsZoneTags();
    void emptyNameRefused();

private:
    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_SolidsSprayInstance::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_SolidsSprayInstance::startsWithDefaults()
{
    const QString p = QStringLiteral("A.SolidsSpray");
    auto loader = m_fixture->load(QStringLiteral("A"), kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    QVERIFY(QFileInfo::exists(m_fixture->databaseFile(QStringLiteral("A"), kPluginName)));
    QCOMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(2));
    QCOMPARE(Fixture::value(p + ".Setup.ActuatorSystem"), QVariant(28));
    QCOMPARE(Fixture::value(p + ".Link.PollCycle"), QVariant(200));
    QCOMPARE(Fixture::value(p + ".Link.Timeout"), QVariant(30000));
    QCOMPARE(Fixture::value(p + ".Link.Connected"), QVariant(0));

    // The counts and the link tags, in creation order.
    const QStringList items = [&] {
        QStringList names;
        for (const QVariant &v : Fixture::list(p + ".Setup.Items"))
            names << v.toString();
        return names;
    }();
    QCOMPARE(items.size(), 23);
    QCOMPARE(items.first(), p + ".Setup.ActuatorSystem");
    QCOMPARE(items.at(1), p + ".Setup.NbrZones");
    QCOMPARE(items.at(17), p + ".Link.Timeout");
    QCOMPARE(items.last(), p + ".Set.SolidsFlowSlope");
    Fixture::unload(loader);
    QVERIFY(!Fixture::published(p + ".Setup.NbrZones"));
}

void tst_SolidsSprayInstance::storedCounts_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("taken");

    QTest::newRow("zones 40") << ".Setup.NbrZones" << QVariant(40) << QVariant(40);
    QTest::newRow("zones 500") << ".Setup.NbrZones" << QVariant(500) << QVariant(2);
    QTest::newRow("zones 0") << ".Setup.NbrZones" << QVariant(0) << QVariant(2);
    QTest::newRow("zones text") << ".Setup.NbrZones" << QVariant(QStringLiteral("many")) << QVariant(2);
    QTest::newRow("PWM channels 9") << ".Setup.NbrPWMChannels" << QVariant(9) << QVariant(2);
    QTest::newRow("PWM modules 32") << ".Setup.NbrPWMModules" << QVariant(32) << QVariant(32);
    QTest::newRow("system type 7") << ".Setup.ActuatorSystem" << QVariant(7) << QVariant(28);
}

void tst_SolidsSprayInstance::storedCounts()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, stored);
    const QString name = QStringLiteral("SC%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".SolidsSpray");
    QVERIFY(m_fixture->seedTag(name, kPluginName, suffix, JorvVArray{stored}));
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    QTEST(Fixture::value(p + suffix), "taken");
    Fixture::unload(loader);
}

void tst_SolidsSprayInstance::pollCycleOutOfRange_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<QString>("correctedBy");

    QTest::newRow("poll -1") << ".Link.PollCycle" << QVariant(-1) << QVariant(200) << "publisher";
    QTest::newRow("poll 20000") << ".Link.PollCycle" << QVariant(20000) << QVariant(200) << "publisher";
    QTest::newRow("poll 500") << ".Link.PollCycle" << QVariant(500) << QVariant(500) << "";
    QTest::newRow("timeout 70000") << ".Link.Timeout" << QVariant(70000) << QVariant(30000) << "publisher";
    QTest::newRow("timeout 1000") << ".Link.Timeout" << QVariant(1000) << QVariant(1000) << "";
}

void tst_SolidsSprayInstance::pollCycleOutOfRange()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(QVariant, shown);
    QFETCH(QString, correctedBy);
    const QString name = QStringLiteral("PC%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".SolidsSpray");
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    TagRecorder recorder(p + suffix);
    QTRY_VERIFY(!recorder.updates().isEmpty());
    recorder.clear();
    Fixture::write(p + suffix, 0, written);
    QTRY_COMPARE(Fixture::value(p + suffix), shown);
    QTRY_VERIFY(!recorder.updates().isEmpty());
    QTest::qWait(50);
    if (correctedBy.isEmpty()) {
        QCOMPARE(recorder.updates().size(), 1);
    } else {
        QCOMPARE(recorder.updates().last().updater.toString(), correctedBy);
        QCOMPARE(recorder.updates().last().values.value(0), shown);
    }
    Fixture::unload(loader);
}

void tst_SolidsSprayInstance::conversionTables_data()
{
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");

    // The fit of the default table: (0, 0), (0.17, 50), (0.68, 100).
    const double a0 = 14705.88;
    QTest::newRow("seven values ignored") << QVariantList{0.0, 0.0, 1.0, 100.0, 2.0, 400.0, 7.0} << 0 << a0 << 0.0;
    QTest::newRow("past the end ignored") << QVariantList{1.0, 100.0} << 5 << a0 << 0.0;
    QTest::newRow("points on one line refused") << QVariantList{0.0, 0.0, 1.0, 100.0, 2.0, 200.0} << 0 << a0 << 0.0;
    QTest::newRow("flow out of range kept") << QVariantList{20000.0} << 5 << a0 << 0.0;
    QTest::newRow("new table") << QVariantList{0.0, 0.0, 1.0, 100.0, 4.0, 200.0} << 0 << 10000.0 << 0.0;
}

void tst_SolidsSprayInstance::conversionTables()
{
    QFETCH(QVariantList, written);
    QFETCH(int, index);
    QFETCH(double, a);
    QFETCH(double, b);
    const QString name = QStringLiteral("CT%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".SolidsSpray");
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    auto rounded = [&](int i) { return qRound64(Fixture::value(p + ".Setup.Conversion.Coeff1", i).toDouble() * 100) / 100.0; };
    QCOMPARE(rounded(0), 14705.88);
    QCOMPARE(rounded(1) + 1.0, 1.0);
    QCOMPARE(rounded(2) + 1.0, 1.0);

    JorvVArray values;
    for (const QVariant &v : written)
        values.append(v);
    Fixture::write(p + ".Setup.Conversion.Table1", index, values);
    QTRY_COMPARE(Fixture::list(p + ".Setup.Conversion.Table1").mid(index, written.size()), written);
    QTRY_COMPARE(rounded(0), a);
    QTest::qWait(100);
    QCOMPARE(rounded(0), a);
    QCOMPARE(rounded(1) + 1.0, b + 1.0);
    for (int i = 0; i < 3; ++i)
        QVERIFY(qIsFinite(Fixture::value(p + ".Setup.Conversion.Coeff1", i).toDouble()));
    Fixture::unload(loader);
}

void tst_SolidsSprayInstance::zeroSlopeReplaced()
{
    const QString p = QStringLiteral("ZS.SolidsSpray");
    auto loader = m_fixture->load(QStringLiteral("ZS"), kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    QCOMPARE(Fixture::list(p + ".Set.SolidsFlowSlope"), (QVariantList{163.835, 163.835}));
    Fixture::write(p + ".Set.SolidsFlowSlope", 0, JorvVArray{0.0, 200.0});
    QTRY_COMPARE(Fixture::list(p + ".Set.SolidsFlowSlope"), (QVariantList{163.835, 200.0}));
    Fixture::unload(loader);
}

void tst_SolidsSprayInstance::newZoneCountResetsZoneTags()
{
    const QString p = QStringLiteral("NZ.SolidsSpray");
    {
        auto loader = m_fixture->load(QStringLiteral("NZ"), kPlugin, {});
        QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
        Fixture::write(p + ".Set.SolidsFlowSlope", 0, JorvVArray{150.0, 200.0});
        QTRY_COMPARE(Fixture::list(p + ".Set.SolidsFlowSlope"), (QVariantList{150.0, 200.0}));
        // A count written at run time is stored and applies from the next start.
        Fixture::write(p + ".Setup.NbrZones", 0, JorvVArray{3});
        QTRY_COMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(3));
        QTest::qWait(100);
        QCOMPARE(Fixture::list(p + ".Set.SolidsFlowSlope").size(), 2);
    }
    {
        // The new count gives the per-zone tags a new shape: they start from their defaults.
        auto loader = m_fixture->load(QStringLiteral("NZ"), kPlugin, {});
        QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
        QCOMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(3));
        QCOMPARE(Fixture::list(p + ".Set.SolidsFlowSlope"), (QVariantList{163.835, 163.835, 163.835}));
        Fixture::write(p + ".Set.SolidsFlowSlope", 2, JorvVArray{120.0});
        QTRY_COMPARE(Fixture::value(p + ".Set.SolidsFlowSlope", 2), QVariant(120.0));
        QTest::qWait(100);
    }
    // The same count again keeps what was stored.
    auto loader = m_fixture->load(QStringLiteral("NZ"), kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    QCOMPARE(Fixture::list(p + ".Set.SolidsFlowSlope"), (QVariantList{163.835, 163.835, 120.0}));
    Fixture::unload(loader);
}

void tst_SolidsSprayInstance::emptyNameRefused()
{
    auto loader = m_fixture->load(QString(), kPlugin, {});
    QTest::qWait(200);
    QVERIFY(!Fixture::published(QStringLiteral(".SolidsSpray.Setup.NbrZones")));
    QVERIFY(!QFileInfo::exists(m_fixture->databaseFile(QString(), kPluginName)));
}

QTEST_GUILESS_MAIN(tst_SolidsSprayInstance)
#include "tst_solidssprayinstance.moc"
