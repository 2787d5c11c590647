// The E4200 form bound to a real analog I/O instance, both loaded by the real loader into one
// host, the instance's rack a rack of the MXIO stand-in on a loopback address seeded before
// the instance first starts: an analog output module in slot 1, an analog input module in
// slot 2, two zones with one feedback plane. The form fills from the instance, and a setpoint
// typed into the table reaches the rack's output.
#include <jorvguitest/boundform.h>
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <mxiostandin.h>

#include <QtTest/QtTest>

using Fixture = jvl::test::ActuatorTestFixture;

namespace {

const QString Instance = QStringLiteral("AOAI1");
const QString PluginName = QStringLiteral("e4200aoai");
const QString Rack = QStringLiteral("127.0.0.1");

QString tag(const char *suffix)
{
    return Instance + QLatin1String(suffix);
}

} // namespace

class tst_E4200GuiLive : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void formFollowsAnAnalogInstance()
    {
        mxiostandin::reset();
        mxiostandin::addRack(Rack, {0x4202, 0x3400});
        mxiostandin::setAnalogValue(Rack, 1, 0, 10.4);  // 40 %
        mxiostandin::setAnalogValue(Rack, 2, 1, 20.0);  // 100 %
        Fixture fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR));
        QVERIFY(fixture.isValid());
        QVERIFY(fixture.seedTag(Instance, PluginName, QStringLiteral(".System.NbrZones"), {2}));
        QVERIFY(fixture.seedTag(Instance, PluginName, QStringLiteral(".System.NbrPlanes"), {1}));
        // The array tags take seeded values once the instance has written their records; the
        // first start meets no rack (the stand-in knows only the loopback rack).
        auto driver = fixture.load(Instance, QStringLiteral("jorv3e4200aoai"), {});
        QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Addresses")), 10000);
        Fixture::unload(driver);
        QVERIFY(fixture.seedTag(Instance, PluginName, QStringLiteral(".Link.IpAddresses"), {Rack}));
        driver = fixture.load(Instance, QStringLiteral("jorv3e4200aoai"), {});
        QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Setpoints")), 10000);

        guitest::GuiPluginInstance gui(QStringLiteral("jorv3e4200gui"), Instance);
        QVERIFY2(gui.isLoaded(), qPrintable(gui.errorString()));
        QWidget *form = gui.widget();
        QVERIFY(form);
        auto find = [form](const char *name) { return form->findChild<QWidget *>(QString::fromLatin1(name)); };
        auto table = [&find](const char *name) { return qobject_cast<JorvTableWidget *>(find(name)); };

        // General and status pages show what the instance holds.
        QCOMPARE(qobject_cast<JorvComboBoxWidget *>(find("jorvComboBoxSystemType"))->currentIndex(), 0);
        QTRY_COMPARE(qobject_cast<JorvLineEditWidget *>(find("jorvLineEditSystemNbrZones"))->text(), QStringLiteral("2"));
        QTRY_COMPARE(qobject_cast<JorvLineEditWidget *>(find("jorvLineEditLinkTcpPort"))->text(), QStringLiteral("502"));
        QTRY_COMPARE(table("jorvTableLinkIpAddresses")->item(0, 0)->text(), Rack);
        QTRY_COMPARE(table("jorvTableLinkRackStatus")->item(0, 0)->text(), QStringLiteral("0"));
        QTRY_COMPARE(table("jorvTableInfoNbrSlots")->item(0, 0)->text(), QStringLiteral("3"));
        // The analog I/O type has no slow cycle and no phases.
        QTRY_VERIFY(qobject_cast<JorvGroupBoxWidget *>(find("jorvGroupBoxActuatorPhases"))->isHidden());
        QVERIFY(qobject_cast<JorvGroupBoxWidget *>(find("jorvGroupBoxGeneralSettings2"))->isHidden());

        // The address table filled from the modules found, the outputs adopted as setpoints,
        // the inputs as feedbacks.
        QTRY_COMPARE(table("jorvTableActuatorAddresses")->item(0, 0)->text(), QStringLiteral("1:1:0"));
        auto *setpoints = table("jorvTableActuatorSetpoints");
        QTRY_COMPARE(setpoints->rowCount(), 2);
        QTRY_COMPARE(setpoints->item(0, 0)->text(), QStringLiteral("40"));
        QTRY_COMPARE(table("jorvTableActuatorFeedbacks")->item(1, 0)->text(), QStringLiteral("100"));

        // A setpoint typed into the table reaches the rack's output (4..20 mA).
        guitest::editCell(setpoints, 0, 0, QStringLiteral("60"));
        QTRY_COMPARE(Fixture::value(tag(".Actuator.Setpoints")), QVariant(60.0));
        QTRY_COMPARE(mxiostandin::analogValue(Rack, 1, 0), 13.6);
        QTRY_COMPARE(table("jorvTableActuatorSetpointsRaw")->item(0, 0)->text(), QStringLiteral("13.6"));
    }
};

QTEST_MAIN(tst_E4200GuiLive)
#include "tst_e4200guilive.moc"
