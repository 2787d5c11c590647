// The Tasowheel form as a whole: identity, pages, resources, binding under the instance's
// prefix, and the presets that stand, unwritten, until the instance's values arrive.
#include "tasowheelfixture.h"
#include "ui_tasowheelwidget.h"

#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>

#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

using twtest::TasoWheelForm;

namespace {

// Object name and English title in tab order. The test compares by position, so moving a page in
// the form means moving its row here.
const char *const Pages[][2] = {
    {"tabGeneralSettings", "General"},
    {"tabModeAddress", "Mode/Address/Calibration"},
    {"tabPositionsStatus", "Position/Status"},
    {"tabStatusMode", "Status/Mode"},
    {"tabHardwareInfo", "Hardware Info"},
    {"tabActualData", "Actual Data"},
    {"tabConfigData1", "Config Data #1"},
    {"tabConfigData2", "Config Data #2"},
    {"tabLinearizationData", "Linearization Data"},
    {"tabCalibrationData", "Calibration Data"},
};

} // namespace

class tst_TasoWheelForm : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void tenPagesTitleAndSize()
    {
        TasoWheelForm tw;
        QVERIFY(tw.form());
        auto *tabs = tw.find<QTabWidget>("tabWidgetTasoWheel");
        // This has to come before the loop: Pages has ten rows, and an eleventh tab would make the
        // loop read past its end.
        QCOMPARE(tabs->count(), 10);
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), QString::fromLatin1(Pages[i][0]));
            QCOMPARE(tabs->tabText(i), QString::fromLatin1(Pages[i][1]));
        }
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(!tw.form()->windowIcon().isNull());
        // The form is designed with the bare title, so the rest is added at run time: the instance
        // in angle brackets, two spaces, then a text that starts with a non-space and ends in a
        // digit. The exact text is left open.
        const QRegularExpression title(QStringLiteral("^jorv-tasowheelgui <TW1\\.TasoWheel>  \\S.*\\d$"));
        // Retried, because the full title need not be there as soon as the form is built.
        QTRY_VERIFY2(title.match(tw.form()->windowTitle()).hasMatch(), qPrintable(tw.form()->windowTitle()));
        QCOMPARE(tw.find<JorvAutoConnectWidget>("jorvAutoConnect")->prefix(), twtest::prefix());
    }

    // The form's own set-up, as the frame runs it on its widget, before any host lays it out.
    void designedSizeAndPresets()
    {
        // Uses the generated Ui class directly, without plug-in or binding, so what is checked is
        // the Designer file alone, before setVocabularies fills in any list.
        QWidget form;
        Ui::TasoWheelWidget ui;
        ui.setupUi(&form);
        QCOMPARE(form.objectName(), QStringLiteral("TasoWheelWidget"));
        QCOMPARE(form.size(), QSize(1206, 745));
        QCOMPARE(form.windowTitle(), QStringLiteral("jorv-tasowheelgui"));
        QCOMPARE(ui.jorvComboBoxScannerSheetWidthTracking->itemText(0), QStringLiteral("0: off (default)"));
        // The design holds the bare header text; the numbered labels such as "zone #1" appear only
        // in a bound table.
        QCOMPARE(ui.jorvTableActuatorZoneDisabled->verticalHeaderItem(0)->text(), QStringLiteral("zone #"));
        QCOMPARE(ui.labelActuatorType->buddy(), ui.jorvComboBoxActuatorSystem);
        QCOMPARE(ui.labelActuatorLinkSettings->buddy(), ui.jorvTableActuatorLinkSettings);
    }

    void resourcesCompiledIn()
    {
        // The form is needed only to get the plug-in loaded, since the resources are compiled into
        // it. An instance without tags is enough.
        TasoWheelForm tw(QStringLiteral("TW9.TasoWheel"), {});
        for (const char *language : {"de", "en", "es_MX", "fi", "fr", "it", "ko", "ms", "pt_BR", "pt_PT", "ru", "sv",
                                     "tr", "zh_CN", "zh_TW"})
            QVERIFY2(QFile::exists(QStringLiteral(":/translations/tasowheelgui_%1.qm").arg(QLatin1String(language))),
                     language);
        for (const char *file : {"tasowheelgui.png", "tasowheelgui.html", "tasowheelgui_general.png",
                                 "tasowheelgui_modeaddresses.png", "tasowheelgui_setpoints.png",
                                 "tasowheelgui_statusbinary.png", "tasowheelgui_statusinfo.png",
                                 "tasowheelgui_configinfo1.png", "tasowheelgui_configinfo2.png",
                                 "tasowheelgui_setupdata1.png", "tasowheelgui_moxa_photo.jpg"})
            QVERIFY2(QFile::exists(QStringLiteral(":/tasowheelgui/") + QLatin1String(file)), file);
    }

    // Every tag the form binds is one the driver publishes.
    void bindsOnlyTheDriversTags()
    {
        TasoWheelForm tw;
        QStringList published;
        for (const guitest::FakeTag &tag : guitest::tasowheel::tags())
            published.append(twtest::prefix() + tag.suffix);
        const QStringList bound = tw.find<JorvAutoConnectWidget>("jorvAutoConnect")->subscribedNames();
        // Guards the loop below, which would pass on an empty list.
        QVERIFY(bound.size() >= 30);
        // Checked in one direction only: a published tag that the form does not bind is not
        // reported.
        for (const QString &name : bound)
            QVERIFY2(published.contains(name), qPrintable(name));
    }

    // Without an instance the combo boxes stand at their designed items and nothing is written;
    // binding replaces them with the tags' values, again without a write.
    void presetsBeforeBindingWriteNothing()
    {
        TasoWheelForm alone(QStringLiteral("TW9.TasoWheel"), {});
        // This index is set in the form's setupUi, not by a tag, as no instance exists under this
        // prefix.
        QCOMPARE(alone.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem")->currentIndex(), 50);
        // Codes 0 to 51, one item each: the item index is the code itself.
        QCOMPARE(alone.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem")->count(), 52);
        QCOMPARE(alone.find<JorvComboBoxWidget>("jorvComboBoxScannerSheetWidthTracking")->currentIndex(), 1);
        QCOMPARE(alone.find<JorvLineEditWidget>("jorvLineEditActuatorPollCycle")->text(), QStringLiteral("5000"));
        // The instance comes up after the form: the presets shown so far are not written
        // into it (its publisher records any write that reaches its tags).
        alone.cd().publish(guitest::tasowheel::tags());
        // The count means something only after the events that follow the publishing have been
        // handled.
        alone.cd().settle();
        alone.cd().settle();
        QCOMPARE(alone.cd().writes().size(), 0);

        // The tag values are changed before the form is built, so they are already there when it
        // binds. Both differ from the presets, 51 against 50 and 0 against 1, so a combo box left
        // at its preset fails.
        TasoWheelForm tw(twtest::prefix(), [] {
            QList<guitest::FakeTag> tags = guitest::tasowheel::tags();
            for (guitest::FakeTag &tag : tags) {
                if (tag.suffix == QLatin1String(".Setup.ActuatorSystem"))
                    tag.values = JorvVArray{51};
                if (tag.suffix == QLatin1String(".Setup.AutoAddressingMode"))
                    tag.values = JorvVArray{0};
            }
            return tags;
        }());
        QTRY_COMPARE(tw.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem")->currentIndex(), 51);
        QTRY_COMPARE(tw.find<JorvComboBoxWidget>("jorvComboBoxScannerSheetWidthTracking")->currentIndex(), 0);
        // Item 51 must carry the text numbered 51, which shows that the list was filled without an
        // offset.
        QCOMPARE(tw.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem")->currentText(),
                 QStringLiteral("51: TasoWheel Modbus/RTU based slicelip actuators"));
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
    }

    // A language change retranslates texts and value lists and keeps every value shown.
    void languageChangeKeepsValues()
    {
        TasoWheelForm tw(guitest::tasowheel::Shape{3, 0, 1});
        // 250 differs from the designed 5000, so a retranslation that put the design value back
        // would be noticed.
        tw.publish(".Link.PollCycle", QVariant(250));
        tw.publish(".Act.Status", JorvVArray{9});
        auto *tabs = tw.find<QTabWidget>("tabWidgetTasoWheel");
        auto *status = tw.find<QTableWidget>("jorvTableActuatorStatus");
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/translations/tasowheelgui_de.qm")));
        QApplication::installTranslator(&german);
        // Waits until the retranslation has run; the plain comparisons that follow rely on it.
        QTRY_COMPARE(tabs->tabText(0), QStringLiteral("Allgemein"));
        // The translated header has to be numbered again: row 2 becomes "Zone #3", not the bare
        // text from the catalogue.
        QCOMPARE(tw.find<QTableWidget>("jorvTableActuatorCommands")->verticalHeaderItem(2)->text(),
                 QStringLiteral("Zone #3"));
        QCOMPARE(tw.find<JorvLineEditWidget>("jorvLineEditActuatorPollCycle")->text(), QStringLiteral("250"));
        // The retranslation hands this table a new text list, and the cell must still resolve its
        // code 9 against it.
        QCOMPARE(status->item(0, 0)->text(), QStringLiteral("9: NO RESPONSE"));
        // Only the item texts are replaced, never the items, so the selection stays at 50.
        QCOMPARE(tw.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem")->currentIndex(), 50);
        QApplication::removeTranslator(&german);
        QTRY_COMPARE(tabs->tabText(0), QStringLiteral("General"));
        QCOMPARE(tw.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem")->currentText(),
                 QStringLiteral("50: TasoWheel Modbus/RTU based dilution actuators"));
        // The values published above come from the instance's side and do not count as writes. Any
        // write here would come from the form, for instance from a combo box reacting to its new
        // texts.
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
    }
};

QTEST_MAIN(tst_TasoWheelForm)
#include "tst_tasowheelform.moc"
