// The ODX link through the real loader against the jorv3odx stand-in: no item file, an
// operator restart, counters, a second instance, and unloading a running client.
#include <jorvtestsupport/actuatortestfixture.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LoadedPlugin;
using Fixture = ActuatorTestFixture;

class tst_VuRadPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void noItemFileRaisesAlarm301();
    void operatorRestartAndSecondInstance();

private:
    void writeItems(const QString &id);

    std::unique_ptr<Fixture> m_fixture;
    LoadedPlugin m_loaded;
    LoadedPlugin m_second;
};

namespace {

const char kPlugin[] = "jorv3vu-rad";

} // namespace

void tst_VuRadPlugin::initTestCase()
{
    m_fixture = std::make_unique<Fixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_VuRadPlugin::cleanup()
{
    Fixture::unload(m_second);
    Fixture::unload(m_loaded);
}

void tst_VuRadPlugin::writeItems(const QString &id)
{
    QFile f(m_fixture->storagePath() + QLatin1Char('/') + id + QStringLiteral(".VuRad.vu-rad.cfg"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[ODX_Server]\nlocalhost x\n[ODX_Client]\nnode1 x\n[Read_Rate 1000]\nPROFILE lMxWatchDog\n"
            "[Write_Rate 1000]\nOUT lMxJorvControl\n");
}

void tst_VuRadPlugin::noItemFileRaisesAlarm301()
{
    m_loaded = m_fixture->load(QStringLiteral("N1"), kPlugin, {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published("N1.VuRad.AlarmData"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value("N1.VuRad.Act.OdxLinkErrorCounter").toInt(), 1, 20000);
    QCOMPARE(Fixture::value("N1.VuRad.AlarmData", 18).toInt(), 1 << 13);
    QCOMPARE(Fixture::value("N1.VuRad.Link.Connected").toBool(), false);
    QCOMPARE(Fixture::list("N1.VuRad.Setup.Items").size(), 13);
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

QTEST_GUILESS_MAIN(tst_VuRadPlugin)
#include "tst_vuradplugin.moc"
