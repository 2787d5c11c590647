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
    QCOMPARE(items.size(), 18);
    QCOMPARE(items.first(), p + ".Setup.ActuatorSystem");
    QCOMPARE(items.at(1), p + ".Setup.NbrZones");
    QCOMPARE(items.last(), p + ".Link.Timeout");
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

void tst_SolidsSprayInstance::emptyNameRefused()
{
    auto loader = m_fixture->load(QString(), kPlugin, {});
    QTest::qWait(200);
    QVERIFY(!Fixture::published(QStringLiteral(".SolidsSpray.Setup.NbrZones")));
    QVERIFY(!QFileInfo::exists(m_fixture->databaseFile(QString(), kPluginName)));
}

QTEST_GUILESS_MAIN(tst_SolidsSprayInstance)
#include "tst_solidssprayinstance.moc"
