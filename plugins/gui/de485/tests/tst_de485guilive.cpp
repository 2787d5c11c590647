// The DE actuator form bound to a real DE instance, both loaded by the real loader into one
// host, the instance's converter link seeded onto the DE simulator's loopback port before the
// instance first starts: a dilution system of two zones on one link. The form fills from the
// instance's first answers, and a zone taken out of service and given a setpoint on the form
// is positioned on the simulated actuator, within the edges it reported.
#include <jorvguitest/boundform.h>
#include <jorvlib/instanceseed.h>
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <desimulator.h>

#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>

using Fixture = jvl::test::ActuatorTestFixture;

namespace {

const QString Prefix = QStringLiteral("DL.DE485");
constexpr int Wait = 20000;

QString tag(const char *suffix)
{
    return Prefix + QLatin1String(suffix);
}

} // namespace

class tst_DE485GuiLive : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void formFollowsADilutionInstance()
    {
        jvl::DeSimulator sim(1);
        QVERIFY(sim.listen());
        Fixture fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR));
        QVERIFY(fixture.isValid());
        QVERIFY(jvl::vtype3::SeedTagValues(fixture.databaseFile(QStringLiteral("DL"), QStringLiteral("de485tcpip")),
                                           QStringLiteral(".Link.Settings"),
                                           JorvVArray{QStringLiteral("127.0.0.1:%1").arg(sim.port(0))}, true));
        auto driver = fixture.load(QStringLiteral("DL"), QStringLiteral("jorv3de485tcpip"),
                                   {QStringLiteral("DL.DE485.System.Type=0"), QStringLiteral("DL.DE485.NbrZones=2")});
        QVERIFY(driver);
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(tag(".Actuator.Versions")), (QVariantList{"1.99", "1.99"}), Wait);

        guitest::GuiPluginInstance gui(QStringLiteral("jorv3de485gui"), Prefix);
        QVERIFY2(gui.isLoaded(), qPrintable(gui.errorString()));
        QWidget *form = gui.widget();
        QVERIFY(form);
        auto find = [form](const char *name) { return form->findChild<QWidget *>(QString::fromLatin1(name)); };
        auto table = [&find](const char *name) { return qobject_cast<JorvTableWidget *>(find(name)); };
        auto text = [&table](const char *name, int row) {
            const QTableWidgetItem *item = table(name)->item(row, 0);
            return item ? item->text() : QString();
        };

        // The General page and the tables show what the instance holds and read.
        QTRY_COMPARE(qobject_cast<JorvComboBoxWidget *>(find("jorvComboBoxSystemType"))->currentIndex(), 0);
        QTRY_COMPARE(qobject_cast<JorvLineEditWidget *>(find("jorvLineEditDeNbrZones"))->text(), QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(text("jorvTableActuatorLinkStatus", 0), QStringLiteral("connected"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<JorvLineEditWidget *>(find("jorvLineEditLinkHeartBeat"))->text().toInt() >= 1,
                                 Wait);
        QTRY_COMPARE(text("jorvTableActuatorAddressMapping", 1), QStringLiteral("D02:1"));
        QTRY_COMPARE(text("jorvTableActuatorFirmwareVersion", 1), QStringLiteral("1.99"));
        QTRY_COMPARE_WITH_TIMEOUT(text("jorvTableDilutionActuatorUpperEdges", 0), QStringLiteral("95"), Wait);
        QTRY_COMPARE(text("jorvTableActuatorFeedbackPositions", 0), QStringLiteral("50"));
        // A dilution system of one bank: its operations, without the bank selection.
        QVERIFY(!qobject_cast<JorvGroupBoxWidget *>(find("jorvGroupBoxDilution"))->isHidden());
        QTRY_VERIFY(qobject_cast<JorvGroupBoxWidget *>(find("jorvGroupBoxSliceLip"))->isHidden());
        QTRY_VERIFY(qobject_cast<JorvGroupBoxWidget *>(find("jorvGroupBoxDilutionBankSelection"))->isHidden());

        // Zone 1 out of service on the Mode/Status page, then a setpoint on the Positions page.
        auto *mode = table("jorvTableActuatorZoneMode");
        QTRY_VERIFY(qobject_cast<QComboBox *>(mode->cellWidget(0, 0)));
        auto *zoneOne = qobject_cast<QComboBox *>(mode->cellWidget(0, 0));
        QTRY_COMPARE(zoneOne->currentText(), QStringLiteral("DISABLED"));
        zoneOne->setCurrentIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag(".Actuator.ZoneStatus")).toInt(), 0, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(text("jorvTableActuatorZoneStatus", 0), QStringLiteral("OK"), Wait);
        QCOMPARE(Fixture::value(tag(".Actuator.ServiceMode"), 1).toBool(), true);
        // Beyond the upper edge the actuator reported: taken as that edge.
        guitest::editCell(table("jorvTableActuatorSetpointPositions"), 0, 0, QStringLiteral("300"));
        QTRY_COMPARE_WITH_TIMEOUT(sim.position("D01"), 95, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(text("jorvTableActuatorFeedbackPositions", 0), QStringLiteral("95"), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(text("jorvTableActuatorSetpointPositions", 0), QStringLiteral("95"), Wait);
        QCOMPARE(sim.position("D02"), 50);
    }
};

QTEST_MAIN(tst_DE485GuiLive)
#include "tst_de485guilive.moc"
