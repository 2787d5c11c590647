// The solids-spray form bound to a real solids-spray instance in simulation, both loaded by the
// real loader into one host: the main page fills from the instance, a switch reaches the
// driver's digital output word, and the conversion fitted from the default table shows. The instance's link is a loopback port nobody listens on, seeded
// before its first start.
#include "solidssprayfixture.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvradiobuttonwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>

using Fixture = jvl::test::ActuatorTestFixture;

namespace {

QString tag(const char *suffix)
{
    return sstest::prefix() + QLatin1String(suffix);
}

QImage picture(const QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

uint outputWord()
{
    return Fixture::value(tag(".EtherCat.DigitalOutputs")).toUInt();
}

} // namespace

class tst_SolidsSprayGuiLive : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void mainPageFollowsASimulatedInstance()
    {
        Fixture fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR));
        QVERIFY(fixture.isValid());
        const QString plugin = QStringLiteral("solids-spray");
        QVERIFY(fixture.seedTag(QStringLiteral("SS1"), plugin, QStringLiteral(".Link.Settings"),
                                JorvVArray{QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort())}));
        QVERIFY(fixture.seedTag(QStringLiteral("SS1"), plugin, QStringLiteral(".Setup.SimulationMode"),
                                JorvVArray{QVariant(true)}));
        auto driver = fixture.load(QStringLiteral("SS1"), QStringLiteral("jorv3solids-spray"), {});
        QTRY_VERIFY(Fixture::published(tag(".EtherCat.DigitalOutputs")));
        guitest::GuiPluginInstance gui(QStringLiteral("jorv3solids-spray-gui"), sstest::prefix());
        QVERIFY2(gui.isLoaded(), qPrintable(gui.errorString()));
        QWidget *form = gui.widget();
        QVERIFY(form);
        auto find = [form](const char *name) { return form->findChild<QWidget *>(QString::fromLatin1(name)); };
        auto button = [&find](const char *name) { return qobject_cast<JorvRadioButtonWidget *>(find(name)); };

        // The main page shows what the instance holds: simulation runs it on the sheet, linked.
        QTRY_COMPARE(qobject_cast<QLineEdit *>(find("jorvLineEditActMachineSpeed"))->text(), QStringLiteral("400"));
        QTRY_COMPARE(qobject_cast<QLineEdit *>(find("jorvLineEditActSheetWidth"))->text(), QStringLiteral("3000"));
        QTRY_VERIFY(button("jorvRadioButtonActFeedingValve")->isChecked());
        QTRY_VERIFY(button("jorvRadioButtonActHighVoltage")->isChecked());
        QTRY_VERIFY(button("jorvRadioButtonActSystemEnable")->isChecked());
        QVERIFY(!button("jorvRadioButtonActFluidizationValve")->isChecked());
        const QImage green(QStringLiteral(":/general/greenStone.png"));
        for (const char *stone : {"jorvLabelLinkConnected", "jorvLabelSystemOnSheet"}) {
            auto *label = qobject_cast<QLabel *>(find(stone));
            QTRY_VERIFY2(!picture(label).isNull() && picture(label) == green.convertToFormat(picture(label).format()),
                         stone);
        }
        auto *weights = qobject_cast<JorvTableWidget *>(find("jorvTableSolidsWeightSetpoints"));
        QTRY_COMPARE(weights->rowCount(), 2);
        QTRY_COMPARE(qobject_cast<JorvTableWidget *>(find("jorvTableSolidsPercentageFeedbacks"))->rowCount(), 2);

        // A switch reaches the driver's digital output word: the fluidization valve is bit 0x04.
        QTRY_VERIFY(Fixture::published(tag(".EtherCat.DigitalOutputs")));
        QCOMPARE(outputWord() & 0x04u, 0u);
        button("jorvRadioButtonActFluidizationValve")->click();
        QTRY_COMPARE(Fixture::value(tag(".Act.FluidizationValve")), QVariant(true));
        QTRY_COMPARE(outputWord() & 0x04u, 0x04u);
        button("jorvRadioButtonActFluidizationValve")->click();
        QTRY_COMPARE(outputWord() & 0x04u, 0u);
        QVERIFY(button("jorvRadioButtonActFeedingValve")->isChecked());

        // A solids weight typed on the page reaches the instance at its zone.
        guitest::editCell(weights, 1, 0, QStringLiteral("2.5"));
        QTRY_COMPARE(Fixture::value(tag(".Set.SolidsWeight"), 1), QVariant(2.5));
        QCOMPARE(Fixture::value(tag(".Set.SolidsWeight"), 0), QVariant(0.0));

        // The default conversion table written from the calibration page gives A = 2500 / 0.17,
        // B = 0 and C = 0, which the page shows ("0", never "-0"; large values with an exponent).
        auto *table1 = qobject_cast<JorvTableWidget *>(find("jorvTableFeedingDosageAirConversionPressureFlow"));
        QTRY_COMPARE(table1->item(2, 1)->text(), QStringLiteral("100"));
        guitest::editCell(table1, 2, 1, QStringLiteral("100"));
        QTRY_VERIFY(std::abs(Fixture::value(tag(".Setup.Conversion.Coeff1"), 0).toDouble() - 2500.0 / 0.17) < 0.01);
        QCOMPARE(Fixture::value(tag(".Setup.Conversion.Coeff1"), 1).toDouble(), 0.0);
        QCOMPARE(Fixture::value(tag(".Setup.Conversion.Coeff1"), 2).toDouble(), 0.0);
        auto *coefficients = qobject_cast<JorvTableWidget *>(find("jorvTableFeedingDosageAirConversionCoefficients"));
        QTRY_COMPARE(guitest::columnTexts(coefficients), (QStringList{"1.471E+04", "0", "0"}));
    }
};

QTEST_MAIN(tst_SolidsSprayGuiLive)
#include "tst_solidssprayguilive.moc"
