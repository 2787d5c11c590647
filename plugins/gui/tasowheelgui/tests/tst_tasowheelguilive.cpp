// The Tasowheel form bound to a real Tasowheel instance in simulation, both loaded by the real
// loader into one host: the General page fills from the instance, a poll cycle out of range
// comes back as the instance's correction, a text that is no number reaches no tag, a setpoint
// typed on Position/Status reaches the instance, the board pages fill, and a dead band typed on
// Config Data #1 reaches the instance.
#include "tasowheelfixture.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>

using Fixture = jvl::test::ActuatorTestFixture;

namespace {

QString tag(const char *suffix)
{
    return twtest::prefix() + QLatin1String(suffix);
}

} // namespace

class tst_TasoWheelGuiLive : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void formFollowsASimulatedInstance()
    {
        Fixture fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR));
        QVERIFY(fixture.isValid());
        // Simulation from the first start; the link is a loopback port nobody listens on.
        QVERIFY(fixture.seedTag(QStringLiteral("TW1"), QStringLiteral("tasowheel"), QStringLiteral(".SimulationMode"),
                                JorvVArray{QVariant(true)}));
        auto driver = fixture.load(QStringLiteral("TW1"), QStringLiteral("jorv3tasowheel"),
                                   {QStringLiteral("ZONES=4"), QStringLiteral("SENSORS=1"),
                                    QStringLiteral("LINK1=127.0.0.1:%1").arg(Fixture::freePort())});
        QTRY_VERIFY(Fixture::published(tag(".Set.Position")));
        guitest::GuiPluginInstance gui(QStringLiteral("jorv3tasowheelgui"), twtest::prefix());
        QVERIFY2(gui.isLoaded(), qPrintable(gui.errorString()));
        QWidget *form = gui.widget();
        QVERIFY(form);
        auto find = [form](const char *name) { return form->findChild<QWidget *>(QString::fromLatin1(name)); };

        // The General page shows what the instance holds.
        QTRY_COMPARE(qobject_cast<QLabel *>(find("jorvLabelNbrZones"))->text(), QStringLiteral("4"));
        QTRY_COMPARE(qobject_cast<QLabel *>(find("jorvLabelNbrSensors"))->text(), QStringLiteral("1"));
        QTRY_COMPARE(qobject_cast<QLineEdit *>(find("jorvLineEditPositionSlope"))->text(), QStringLiteral("655.4"));
        QTRY_COMPARE(qobject_cast<QLineEdit *>(find("jorvLineEditWidgetPositionMaximum"))->text(), QStringLiteral("96"));
        auto *links = qobject_cast<JorvTableWidget *>(find("jorvTableActuatorLinkStatus"));
        QTRY_COMPARE(links->rowCount(), 1);
        QTRY_COMPARE(links->item(0, 0)->text(), QStringLiteral("connected"));
        QTRY_COMPARE(qobject_cast<JorvTableWidget *>(find("jorvTableActuatorAddressTable"))->rowCount(), 5);

        // A poll cycle out of range comes back as the instance's correction.
        auto *poll = qobject_cast<JorvLineEditWidget *>(find("jorvLineEditActuatorPollCycle"));
        guitest::typeAndLeave(poll, QStringLiteral("250"));
        QTRY_COMPARE(Fixture::value(tag(".Link.PollCycle")), QVariant(250));
        guitest::typeAndLeave(poll, QStringLiteral("5000"));
        QTRY_COMPARE(Fixture::value(tag(".Link.PollCycle")), QVariant(0));
        QTRY_COMPARE(poll->text(), QStringLiteral("0"));

        // A text that is no number is not written: the tag keeps its number, the field shows it.
        auto *retries = qobject_cast<JorvLineEditWidget *>(find("jorvLineEditLinkNbrRetries"));
        QTRY_COMPARE(retries->text(), QStringLiteral("3"));
        guitest::typeAndLeave(retries, QStringLiteral("many"));
        QCOMPARE(retries->text(), QStringLiteral("3"));
        guitest::typeAndLeave(retries, QStringLiteral("7"));
        QTRY_COMPARE(Fixture::value(tag(".Link.NbrRetries")), QVariant(7));

        // A setpoint typed on Position/Status reaches the instance; a word does not.
        auto *setpoints = qobject_cast<JorvTableWidget *>(find("jorvTableActuatorSetpoints"));
        QTRY_COMPARE(setpoints->rowCount(), 4);
        guitest::editCell(setpoints, 2, 0, QStringLiteral("55.5"));
        QTRY_VERIFY(qAbs(Fixture::value(tag(".Set.Position"), 2).toDouble() - 55.5) < 0.01);
        const QVariant before = Fixture::value(tag(".Set.Position"), 1);
        guitest::editCell(setpoints, 1, 0, QStringLiteral("open"));
        QTRY_COMPARE(setpoints->item(1, 0)->text(), setpoints->item(1, 0)->toolTip());
        QVERIFY(setpoints->item(1, 0)->text() != QStringLiteral("open"));
        QCOMPARE(Fixture::value(tag(".Set.Position"), 1), before);
        QCOMPARE(Fixture::value(tag(".Link.NbrRetries")), QVariant(7));

        // The board pages fill: a row per zone, or per zone and sensor board.
        auto table = [&find](const char *name) { return qobject_cast<JorvTableWidget *>(find(name)); };
        for (const char *perZone : {"jorvTableActuatorBinaryStatus", "jorvTableActuatorPosition",
                                    "jorvTableActuatorLocateMoves", "jorvTableActuatorPositionDeadBand",
                                    "jorvTableActuatorLocateSensorDelay", "jorvTableLinearizationData",
                                    "jorvTableCalibrationData"})
            QTRY_COMPARE_WITH_TIMEOUT(table(perZone)->rowCount(), 4, 10000);
        for (const char *perUnit : {"jorvTableActuatorVoltageExt", "jorvTableActuatorMessageCounter",
                                    "jorvTableActuatorFirmwareVersion", "jorvTableActuatorRegisterLock"})
            QTRY_COMPARE_WITH_TIMEOUT(table(perUnit)->rowCount(), 5, 10000);
        QTRY_COMPARE(table("jorvTableActuatorGearRatio")->item(3, 0)->text(),
                     Fixture::value(tag(".Set.GearRatio"), 3).toString());
        QTRY_COMPARE(table("jorvTableCalibrationData")->item(3, 10)->text(),
                     Fixture::value(tag(".Act.CalibrationData"), 43).toString());

        // A dead band typed on Config Data #1 reaches the instance.
        auto *deadBand = table("jorvTableActuatorPositionDeadBand");
        guitest::editCell(deadBand, 1, 0, QStringLiteral("0.5"));
        QTRY_COMPARE(Fixture::value(tag(".Set.PositionDeadBand"), 1), QVariant(0.5));
        QCOMPARE(Fixture::value(tag(".Set.PositionDeadBand"), 0), QVariant(0.25));
        QTRY_COMPARE(deadBand->item(1, 0)->text(), QStringLiteral("0.5"));
    }
};

QTEST_MAIN(tst_TasoWheelGuiLive)
#include "tst_tasowheelguilive.moc"
