// A water-spray instance loaded through the real loader: its counts, presets (address table,
// bus reference, conversion fit), the feed-line figures derived at start, setup writes it
// takes or ignores, a refused collinear conversion table, a bounded bus reference, and a
// help page with its picture for every tag it publishes; made directly, its heartbeat's wrap.
#include "watersprayinstance.h"

#include <jorvcore/base/sper.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/linksupervisor.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/maskcases.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3waterspray";
const char kPluginName[] = "waterspray";

bool Near(const QVariant &v, double expected, double tolerance)
{
    return qAbs(v.toDouble() - expected) <= tolerance;
}

} // namespace

class tst_WaterSprayInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithDefaults();
    void usablePercentageRange_data();
    void usablePercentageRange();
    void scalarWrites_data();
    void scalarWrites();
    void interlockMasks_data();
    void interlockMasks();
    void collinearTableRefused();
    void busReferenceBounded();
    void helpPagePerTag();
    void heartBeatWraps_data();
    void heartBeatWraps();

private:
    // Every instance of these tests links to a closed loopback port, never to the default
    // coupler address.
    jvl::test::LoadedPlugin load(const QString &name)
    {
        if (!m_fixture->seedTag(name, kPluginName, ".Link.Settings", JorvVArray{m_closedLink}))
            qWarning("cannot seed the link of %s", qPrintable(name));
        return m_fixture->load(name, kPlugin, {});
    }

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    QString m_closedLink;
    jvl::PluginInterface m_plugin{false};  // stands in for the root object, no thread
};

void tst_WaterSprayInstance::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
    m_closedLink = QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort());
    m_plugin.SetLocalPluginFileName(QStringLiteral(JORV_TEST_PLUGIN_DIR "/jorv3waterspray.so"));
}

void tst_WaterSprayInstance::startsWithDefaults()
{
    const QString p = QStringLiteral("A.WaterSpray");
    auto loader = load(QStringLiteral("A"));
    QTRY_VERIFY(Fixture::published(p + ".Act.ZoneWaterFlow"));
    QCOMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(8));
    QCOMPARE(Fixture::value(p + ".Setup.ActuatorSystem"), QVariant(27));
    QCOMPARE(Fixture::value(p + ".Link.Settings"), QVariant(m_closedLink));

    const QVariantList abc = Fixture::list(p + ".Setup.Conversion.Coefficients");
    QCOMPARE(abc.size(), 3);
    QVERIFY2(Near(abc[0], 37158.3, 0.5) && Near(abc[1], 618.076, 0.01) && Near(abc[2], -24.8611, 0.001),
             qPrintable(QStringLiteral("%1 %2 %3").arg(abc[0].toString(), abc[1].toString(), abc[2].toString())));

    // Zone z: PWM module 2 + z/2, channel z%2, pressure module 6, channel z.
    const QVariantList table = Fixture::list(p + ".Setup.AddressTable");
    QCOMPARE(table.size(), 32);
    for (int z = 0; z < 8; ++z) {
        QCOMPARE(table.mid(4 * z, 4), (QVariantList{2 + z / 2, z % 2, 6, z}));
    }
    // The coupler, four EL2502, one EL3058, one EL1008.
    const QVariantList ref = Fixture::list(p + ".EtherCat.BusConfig.Ref");
    QCOMPARE(ref.mid(0, 16), (QVariantList{1, 1, 4, 1, 4, 1, 4, 1, 4, 1, 5, 1, 2, 1, 0, 0}));
    // 17 input words (EL3058 at 0..15, EL1008 at 16) and 8 output words.
    const QVariantList act = Fixture::list(p + ".EtherCat.BusConfig.Act");
    QCOMPARE(act.mid(6, 6), (QVariantList{4, 5, -1, 0, 0, 2}));
    QCOMPARE(act.mid(24, 6), (QVariantList{4, 5, -1, 0, 6, 2}));
    QCOMPARE(act.mid(30, 6), (QVariantList{5, 7, 0, 16, -1, 0}));
    QCOMPARE(act.mid(36, 6), (QVariantList{2, 2, 16, 1, -1, 0}));

    QCOMPARE(Fixture::value(p + ".Act.UsablePressure"), QVariant(4.0));
    QCOMPARE(Fixture::value(p + ".Act.MaximumFlow"), QVariant(309.9));
    QCOMPARE(Fixture::value(p + ".Act.TotalWaterFlow"), QVariant(1239.6));
    QCOMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{9, 9, 9, 9, 9, 9, 9, 9}));
    Fixture::unload(loader);
}

void tst_WaterSprayInstance::usablePercentageRange_data()
{
    QTest::addColumn<double>("written");
    QTest::addColumn<double>("usable");

    QTest::newRow("49.9 ignored") << 49.9 << 4.0;
    QTest::newRow("100.1 ignored") << 100.1 << 4.0;
    QTest::newRow("50 taken") << 50.0 << 3.0;
    QTest::newRow("100 taken") << 100.0 << 5.0;
}

void tst_WaterSprayInstance::usablePercentageRange()
{
    QFETCH(double, written);
    QFETCH(double, usable);
    const QString name = QStringLiteral("UP%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' ')).remove(QLatin1Char('.'));
    const QString p = name + QStringLiteral(".WaterSpray");
    auto loader = load(name);
    QTRY_VERIFY(Fixture::published(p + ".Act.ZoneWaterFlow"));
    Fixture::write(p + ".Setup.UsablePercentage", 0, QVariant(written));
    // A later write shows when the first one has been handled.
    Fixture::write(p + ".Setup.PositionDeadBand", 0, QVariant(0.3));
    QTRY_COMPARE(Fixture::value(p + ".Setup.PositionDeadBand"), QVariant(0.3));
    QTRY_COMPARE(Fixture::value(p + ".Act.UsablePressure"), QVariant(usable));
    Fixture::unload(loader);
}

void tst_WaterSprayInstance::scalarWrites_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("shown");

    QTest::newRow("slope near zero replaced") << ".Setup.PositionSlope" << QVariant(0.0005) << QVariant(98.301);
    QTest::newRow("negative slope taken") << ".Setup.PositionSlope" << QVariant(-0.002) << QVariant(-0.002);
    QTest::newRow("water-flow slope replaced") << ".Setup.WaterFlowSlope" << QVariant(0.0) << QVariant(327.67);
    QTest::newRow("unreadable mask reset") << ".Setup.InterlockEnableMask" << QVariant(QStringLiteral("abc"))
                                           << QVariant(1u);
    QTest::newRow("poll cycle -1 replaced") << ".Link.PollCycle" << QVariant(-1) << QVariant(200);
    QTest::newRow("timeout 60001 replaced") << ".Link.Timeout" << QVariant(60001) << QVariant(30000);
}

// Values the instance corrects are written back to their tag.
void tst_WaterSprayInstance::scalarWrites()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(QVariant, shown);
    const QString name = QStringLiteral("SW%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    const QString p = name + QStringLiteral(".WaterSpray");
    auto loader = load(name);
    QTRY_VERIFY(Fixture::published(p + ".Act.ZoneWaterFlow"));
    Fixture::write(p + suffix, 0, written);
    QTRY_COMPARE(Fixture::value(p + suffix), shown);
    Fixture::unload(loader);
}

void tst_WaterSprayInstance::interlockMasks_data()
{
    jvl::test::AddMaskRows({{QStringLiteral(".Setup.InterlockEnableMask"), 1},
                            {QStringLiteral(".Setup.InterlockPolarityMask"), 0}},
                           32, true);
}

// Both masks take a peer's write as a 32-bit pattern, their defaults (1 and 0) only for one
// that is none.
void tst_WaterSprayInstance::interlockMasks()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(uint, inForce);
    QFETCH(bool, defaultTaken);
    QFETCH(uint, defaultMask);
    const QString p = QStringLiteral("IM.WaterSpray");
    auto loader = load(QStringLiteral("IM"));
    QTRY_VERIFY(Fixture::published(p + ".Act.ZoneWaterFlow"));
    jvl::test::CheckMaskWrite(p + suffix, written, inForce, defaultTaken,
                              QStringLiteral("is no 32-bit mask, the default 0x%1 taken").arg(defaultMask, 0, 16));
    if (QTest::currentTestFailed())
        return;
    Fixture::unload(loader);
}

// Three points on one line give no law: the coefficients in force stay and the refusal is
// logged.
void tst_WaterSprayInstance::collinearTableRefused()
{
    LogCapture log;
    const QString p = QStringLiteral("CL.WaterSpray");
    auto loader = load(QStringLiteral("CL"));
    QTRY_VERIFY(Fixture::published(p + ".Act.ZoneWaterFlow"));
    const QVariantList before = Fixture::list(p + ".Setup.Conversion.Coefficients");
    Fixture::write(p + ".Setup.Conversion.Table", 0, JorvVArray{0.0, 0.0, 1.0, 100.0, 2.0, 200.0});
    QTRY_VERIFY(log.contains(QStringLiteral("its three points lie on one line")));
    QCOMPARE(Fixture::list(p + ".Setup.Conversion.Coefficients"), before);
    QCOMPARE(Fixture::value(p + ".Act.MaximumFlow"), QVariant(309.9));
    Fixture::unload(loader);
}

// 1000 zones in groups of one, one pressure channel per module, need far more bus positions than the reference holds: it
// ends at its last row, with a log line.
void tst_WaterSprayInstance::busReferenceBounded()
{
    LogCapture log;
    const QString name = QStringLiteral("BR");
    const QString p = name + QStringLiteral(".WaterSpray");
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.NbrZones", JorvVArray{1000}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.ZoneGroupSize", JorvVArray{1}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.NbrZoneAIChannels", JorvVArray{1}));
    auto loader = load(name);
    QTRY_VERIFY(Fixture::published(p + ".Act.ZoneWaterFlow"));
    QCOMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(1000));
    QCOMPARE(Fixture::list(p + ".EtherCat.BusConfig.Ref").size(), 512);
    QVERIFY(log.contains(QStringLiteral("the counts need 1502 bus positions")));
    Fixture::unload(loader);
}

void tst_WaterSprayInstance::helpPagePerTag()
{
    const QString p = QStringLiteral("HP.WaterSpray");
    auto loader = load(QStringLiteral("HP"));
    QTRY_VERIFY(Fixture::published(p + ".Act.ZoneWaterFlow"));
    QList<jvl::Sper> all;
    jvl::PropagateCloudInstance()->getAllPublicationNameInfo(all);
    QStringList suffixes;
    for (const jvl::Sper &s : qAsConst(all)) {
        if (s.name.startsWith(p + QLatin1Char('.')))
            suffixes << s.name.mid(p.size());
    }
    QCOMPARE(suffixes.size(), 64);
    // ".Act.Position" has WaterSprayActPosition.html, which shows WaterSprayActPosition.png.
    for (const QString &suffix : qAsConst(suffixes)) {
        const QString page = QStringLiteral("WaterSpray") + QString(suffix).remove(QLatin1Char('.'));
        QFile html(QStringLiteral(":/waterspray/") + page + QStringLiteral(".html"));
        QVERIFY2(html.open(QIODevice::ReadOnly), qPrintable(suffix));
        const QByteArray text = html.readAll();
        QVERIFY2(text.contains("<img src=\"" + page.toLatin1() + ".png\""), qPrintable(suffix));
        QVERIFY2(text.contains(suffix.toLatin1()), qPrintable(suffix));
        QFile picture(QStringLiteral(":/waterspray/") + page + QStringLiteral(".png"));
        QVERIFY2(picture.open(QIODevice::ReadOnly) && picture.read(8) == QByteArray("\x89PNG\r\n\x1a\n"),
                 qPrintable(suffix));
    }
    Fixture::unload(loader);
}

// The counter runs 0 .. 3599 and starts again; each count toggles the coupler's watchdog bit.
void tst_WaterSprayInstance::heartBeatWraps_data()
{
    QTest::addColumn<int>("beats");
    QTest::addColumn<int>("counter");
    QTest::newRow("3598") << 3598 << 3598;
    QTest::newRow("3599, the last before the wrap") << 3599 << 3599;
    QTest::newRow("3600 wraps to 0") << 3600 << 0;
    QTest::newRow("3601") << 3601 << 1;
}

void tst_WaterSprayInstance::heartBeatWraps()
{
    QFETCH(int, beats);
    QFETCH(int, counter);
    const QString name = QStringLiteral("HB%1").arg(beats);
    const QString tag = name + QStringLiteral(".WaterSpray.Link.HeartBeat");
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Link.Settings", JorvVArray{m_closedLink}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.SimulationMode", JorvVArray{true}));
    auto instance = std::make_unique<jvl::WaterSprayInstance>(&m_plugin, name);
    QVERIFY(Fixture::published(tag));
    auto *links = instance->findChild<jvl::LinkSupervisor *>();
    QVERIFY(links);
    const unsigned int watchdog = instance->Coupler().digitalOutputs.value(0) & 0x80;
    // The beats run here, without the event loop, so the instance's own timer adds none.
    for (int i = 0; i < beats; ++i)
        links->heartBeat();
    QCOMPARE(Fixture::value(tag), QVariant(counter));
    QCOMPARE(instance->Coupler().digitalOutputs.value(0) & 0x80, (beats % 2 ? 0x80u : 0u) ^ watchdog);
}

QTEST_MAIN(tst_WaterSprayInstance)
#include "tst_watersprayinstance.moc"
