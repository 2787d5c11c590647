// The solids-spray form as a whole: identity, pages and their headers, resources, binding under
// the instance's prefix, the actuator-system preset that stands, unwritten, until the instance's
// value arrives, and what a language change retranslates and what it leaves alone.
#include "solidssprayfixture.h"
#include "ui_solidsspraywidget.h"

#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvhistogramwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

using sstest::SolidsSprayForm;

namespace {

const char *const Pages[][3] = {
    {"tabMainOperation", "Main Operation", "Jorv Solids-Spray Main Operation Page"},
    {"tabFlowOperation", "Flow Operation", "Jorv Solids-Spray Flow Operation Page"},
    {"tabFlowProfiles", "Flow Profiles", "Jorv Solids-Spray Flow Profiles Page"},
    {"tabPressuresAndFlows", "Pressures/Flows", "Jorv Solids-Spray Pressures/Flows Page"},
    {"tabCalibration", "Calibration", "Jorv Solids-Spray Calibration Page"},
    {"tabEtherCatIO", "EtherCAT I/O", "Jorv Solids-Spray EtherCAT I/O Page"},
    {"tabGeneralSettings", "General Settings", "Jorv Solids-Spray General Settings Page"},
    {"tabAddressing", "Addressing", "Jorv Solids-Spray Addressing Page"},
};

// Translates every text of the form's context to "<source>!": what a catalogue could do.
class ShoutingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "SolidsSprayWidget") != 0 || !source || !*source)
            return QString();
        return QString::fromUtf8(source) + QLatin1Char('!');
    }
};

} // namespace

class tst_SolidsSprayForm : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void eightPagesWithHeaders()
    {
        SolidsSprayForm ss;
        QVERIFY(ss.form());
        auto *tabs = ss.find<QTabWidget>("tabWidgetSolidsSpray");
        QCOMPARE(tabs->count(), 8);
        QCOMPARE(tabs->currentIndex(), 0);
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), QString::fromLatin1(Pages[i][0]));
            QCOMPARE(tabs->tabText(i), QString::fromLatin1(Pages[i][1]));
            const QString fault = guitest::pageHeaderFault(tabs->widget(i), QString::fromLatin1(Pages[i][2]),
                                                           QStringLiteral("Jorv SolidsSpray"));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY(!ss.form()->windowIcon().isNull());
        const QRegularExpression title(QStringLiteral("^jorv-solids-spray <SS1\\.SolidsSpray>  \\S.*\\d$"));
        QTRY_VERIFY2(title.match(ss.form()->windowTitle()).hasMatch(), qPrintable(ss.form()->windowTitle()));
        auto *autoConnect = ss.find<JorvAutoConnectWidget>("jorvAutoConnect");
        QCOMPARE(autoConnect->prefix(), sstest::prefix());
        QVERIFY(!autoConnect->isEnabled());
    }

    // The form's own set-up, as the frame runs it on its widget, before any host lays it out.
    void designedSizeAndPresets()
    {
        QWidget form;
        Ui::SolidsSprayWidget ui;
        ui.setupUi(&form);
        QCOMPARE(form.objectName(), QStringLiteral("SolidsSprayWidget"));
        QCOMPARE(form.size(), QSize(1326, 1004));
        QCOMPARE(form.windowTitle(), QStringLiteral("jorv-solids-spray"));
        QCOMPARE(form.contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(ui.tabWidgetSolidsSpray->font().pointSize(), 10);
        QVERIFY(ui.tabWidgetSolidsSpray->font().bold());
        // Mnemonics move into the fields; the actuator type and pulse width labels have none.
        QCOMPARE(ui.labelPressureMaximum->buddy(), ui.jorvLineEditPressureMaximum);
        QCOMPARE(ui.labelSolidsWeightGain->buddy(), ui.jorvLineEditSolidsWeightGain);
        QVERIFY(!ui.labelActuatorType->buddy());
        QVERIFY(!ui.labelHighVoltagePulseWidth->buddy());
    }

    void resourcesCompiledIn()
    {
        SolidsSprayForm ss(QStringLiteral("SS9.SolidsSpray"), {});
        for (const char *language : {"de", "en", "es_MX", "fi", "fr", "it", "ko", "ms", "pt_BR", "pt_PT", "ru", "sv",
                                     "tr", "zh_CN", "zh_TW"})
            QVERIFY2(QFile::exists(QStringLiteral(":/translations/solids-spray-gui_%1.qm").arg(QLatin1String(language))),
                     language);
        for (const char *file : {"solids-spray-gui.html", "solids-spray-gui_pt_BR.html"})
            QVERIFY2(QFile::exists(QStringLiteral(":/solids-spray-gui/") + QLatin1String(file)), file);
        QCOMPARE(QImage(QStringLiteral(":/solids-spray-gui/solids-spray-gui.png")).size(), QSize(256, 256));
        // The help page's screenshots, named after the plug-in and their subject.
        QFile page(QStringLiteral(":/solids-spray-gui/solids-spray-gui.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        for (const char *subject : {"mainoperation", "flowoperation", "flowprofiles", "pressuresflows"}) {
            const QString name = QStringLiteral("solids-spray-gui_%1.jpg").arg(QLatin1String(subject));
            QCOMPARE(QImage(QStringLiteral(":/solids-spray-gui/") + name).size(), QSize(1211, 1058));
            QVERIFY2(html.contains("<img src=\"" + name.toLatin1() + '"'), subject);
        }
    }

    // Every tag the form binds is one the driver publishes, but for the beam check box's.
    void bindsOnlyTheDriversTags()
    {
        SolidsSprayForm ss;
        QStringList published{sstest::prefix() + QStringLiteral(".Act.BeamOperational")};
        for (const guitest::FakeTag &tag : guitest::solidsspray::tags())
            published.append(sstest::prefix() + tag.suffix);
        const QStringList bound = ss.find<JorvAutoConnectWidget>("jorvAutoConnect")->subscribedNames();
        QVERIFY(bound.size() >= 29);
        for (const QString &name : bound)
            QVERIFY2(published.contains(name), qPrintable(name));
    }

    // Without an instance the combo box stands at the solids-spray system and nothing is written;
    // the instance's value replaces it, again without a write.
    void systemPresetBeforeBindingWritesNothing()
    {
        SolidsSprayForm alone(QStringLiteral("SS9.SolidsSpray"), {});
        auto *combo = alone.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem");
        QCOMPARE(combo->count(), 52);
        QCOMPARE(combo->currentIndex(), 28);
        QVERIFY2(combo->currentText().startsWith(QLatin1String("28: ")), qPrintable(combo->currentText()));
        // The other widgets wait as set up: "0" in the fields, the default customer name, no
        // stone, one empty row per table.
        QCOMPARE(alone.find<QLineEdit>("jorvLineEditActSheetWidth")->text(), QStringLiteral("0"));
        QCOMPARE(alone.find<QLabel>("jorvLabelOverviewCustomerName")->text(), QStringLiteral("Customer Name"));
        for (const char *stone : {"jorvLabelSystemRunning", "jorvLabelSystemOnSheet", "jorvLabelLinkConnected"}) {
            QVERIFY2(alone.find<QLabel>(stone)->pixmap(Qt::ReturnByValue).isNull(), stone);
            QCOMPARE(alone.find<QLabel>(stone)->text(), QString());
        }
        QCOMPARE(alone.find<QTableWidget>("jorvTableSolidsWeightSetpoints")->rowCount(), 1);
        alone.cd().settle();
        QCOMPARE(alone.cd().writes().size(), 0);

        SolidsSprayForm ss;
        ss.publish(".Setup.ActuatorSystem", QVariant(6));
        QTRY_COMPARE(ss.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem")->currentIndex(), 6);
        ss.cd().settle();
        QCOMPARE(ss.cd().writes().size(), 0);
    }

    // A language change retranslates the tabs in place; tag names are no texts and stay, and a
    // stone keeps the picture its value chose.
    void languageChangeRetranslatesTextsOnly()
    {
        SolidsSprayForm ss;
        auto *tabs = ss.find<QTabWidget>("tabWidgetSolidsSpray");
        QWidget *flows = tabs->widget(1);
        auto *stone = ss.find<JorvLabelWidget>("jorvLabelSystemOnSheet");
        QTRY_VERIFY(!stone->pixmap(Qt::ReturnByValue).isNull());
        auto *weight = ss.find<JorvHistogramWidget>("jorvHistogramOverviewSolidsWeight");

        ShoutingTranslator shouting;
        QApplication::installTranslator(&shouting);
        QTRY_COMPARE(tabs->tabText(1), QStringLiteral("Flow Operation!"));
        QCOMPARE(tabs->widget(1), flows);
        QCOMPARE(weight->yAxisTitle(), QStringLiteral("Solids Weight [gsm]!"));
        QVERIFY2(weight->modeName().endsWith(QLatin1String(".Mode.ControlDisabled")), qPrintable(weight->modeName()));
        QVERIFY2(weight->stateName().endsWith(QLatin1String(".Act.StatusBits")), qPrintable(weight->stateName()));
        QVERIFY(!stone->pixmap(Qt::ReturnByValue).isNull());
        for (const char *table : {"jorvTableEtherCatIOModuleNames", "jorvTableZoneAddressTable"}) {
            const QString names = ss.find<JorvTableWidget>(table)->getNames();
            QVERIFY2(!names.contains(QLatin1Char('!')), qPrintable(names));
        }
        QApplication::removeTranslator(&shouting);
        QTRY_COMPARE(tabs->tabText(1), QStringLiteral("Flow Operation"));

        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/translations/solids-spray-gui_de.qm")));
        QApplication::installTranslator(&german);
        QTRY_COMPARE(tabs->tabText(0), QStringLiteral("Hauptbetrieb"));
        QCOMPARE(ss.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem")->currentIndex(), 28);
        QApplication::removeTranslator(&german);
        QTRY_COMPARE(tabs->tabText(0), QStringLiteral("Main Operation"));
        ss.cd().settle();
        QCOMPARE(ss.cd().writes().size(), 0);
    }
};

QTEST_MAIN(tst_SolidsSprayForm)
#include "tst_solidssprayform.moc"
