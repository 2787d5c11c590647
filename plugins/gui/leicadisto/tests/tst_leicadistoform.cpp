// The laser distance meter settings form: identity and resources, the sensor type written as
// the chosen item's index, and the fields that keep their presets against an instance that
// publishes only the usual link tags.
#include "ui_leicadistowidget.h"

#include <jorvguitest/boundform.h>
#include <jorvguitest/screenshot.h>
#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>
#include <QtWidgets/QTabWidget>

using guitest::FakeTag;

namespace {

// The bound tests load the plug-in by this name; designedForm does without it and sets up the
// Designer class directly.
const QString Plugin = QStringLiteral("jorv3leicadistogui");

// Builds a tag that holds a one-element array. The suffix keeps its leading dot because the
// instance name goes straight in front: "LD1" and ".Disto.Type" give "LD1.Disto.Type".
FakeTag one(const char *suffix, const QVariant &value)
{
    return FakeTag{QString::fromLatin1(suffix), JorvVArray{value}, 1, 1};
}

// A laser distance meter instance as such a driver would publish it.
QList<FakeTag> distoTags()
{
    // The device differs from the form's preset /dev/rfcomm0, so /dev/rfcomm1 in the field proves
    // that a tag value arrived. Type 0 equals the preset index and can't prove that.
    return {one(".Disto.Type", 0), one(".Disto.Command", 0), one(".Link.Device", QStringLiteral("/dev/rfcomm1")),
            one(".Link.Settings", QStringLiteral("9600,n,8,1")), one(".Link.Timeout", 1500)};
}

// Not connected: the widget still shows its request for the publisher.
bool waiting(const QWidget *widget)
{
    // Rests on the wording of the tool tip. If that changes, the negated check alone would still
    // pass; the positive checks in onlyTheLinkTagsConnect are what fail.
    return widget->toolTip().startsWith(QLatin1String("*** object <"));
}

} // namespace

// Each test that needs tags builds its own BoundForm, so the write counts of one test don't carry
// over into another.
class tst_LeicaDistoForm : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    // The form's own set-up, as the frame runs it, before any host lays it out.
    void designedForm()
    {
        // A bare widget with no instance behind it: the values compared here are those of the
        // Designer form alone.
        QWidget form;
        Ui::LeicaDistoWidget ui;
        ui.setupUi(&form);
        QCOMPARE(form.objectName(), QStringLiteral("LeicaDistoWidget"));
        QCOMPARE(form.size(), QSize(620, 530));
        QCOMPARE(form.windowTitle(), QStringLiteral("jorv-leicadistogui"));
        QCOMPARE(ui.tabWidgetLeicaDisto->count(), 1);
        QCOMPARE(ui.tabWidgetLeicaDisto->tabText(0), QStringLiteral("General"));
        // Three items give the indexes 0 to 2; the last one is the choice made in
        // sensorTypeWritesTheItemIndex.
        QCOMPARE(ui.jorvComboBoxSystemType->count(), 3);
        QCOMPARE(ui.jorvComboBoxSystemType->itemText(2), QStringLiteral("Leica Disto D8"));
        QCOMPARE(ui.labelDeActuatorType->buddy(), ui.jorvComboBoxSystemType);
        QCOMPARE(ui.labelActuatorSerialDevice->buddy(), ui.jorvLineEditLinkDevice);
        QCOMPARE(ui.labelActuatorTimeoutCharToChar->buddy(), ui.jorvLineEditActuatorTimeoutCharToChar);
        // The command field keeps the name it was designed with.
        QCOMPARE(ui.jorvLineEditSystemNbrZones->property("name").toString(), QStringLiteral(".Disto.Command"));
        for (QWidget *field : QList<QWidget *>{ui.jorvComboBoxSystemType, ui.jorvLineEditSystemNbrZones,
                                               ui.jorvLineEditLinkDevice, ui.jorvLineEditLinkSettings,
                                               ui.jorvLineEditActuatorTimeoutCharToChar})
            QVERIFY2(field->whatsThis().isEmpty(), qPrintable(field->objectName()));
    }

    void titleIconAndResources()
    {
        guitest::BoundForm ld(Plugin, QStringLiteral("LD1"), distoTags());
        QVERIFY(ld.form());
        QVERIFY(!ld.form()->windowIcon().isNull());
        // Two blanks must follow the instance name, then a text that starts with a non-blank and
        // ends in a digit. "<LD1>  1.2" matches, the bare designed title does not.
        const QRegularExpression title(QStringLiteral("^jorv-leicadistogui <LD1>  \\S.*\\d$"));
        QTRY_VERIFY2(title.match(ld.form()->windowTitle()).hasMatch(), qPrintable(ld.form()->windowTitle()));
        for (const char *language : {"de", "en", "es_MX", "fi", "fr", "it", "ko", "ms", "pt_BR", "pt_PT", "ru", "sv",
                                     "tr", "zh_CN", "zh_TW"})
            QVERIFY2(QFile::exists(QStringLiteral(":/translations/leicadistogui_%1.qm").arg(QLatin1String(language))),
                     language);
        for (const char *file : {"leicadistogui.png", "leicadistogui.html"})
            QVERIFY2(QFile::exists(QStringLiteral(":/leicadistogui/") + QLatin1String(file)), file);
        // The designed size again, so the picture shows the page as it was laid out in the
        // Designer form.
        ld.showPage("tabWidgetLeicaDisto", "tabGeneralSettings", QSize(620, 530));
        QVERIFY(guitest::saveScreenshot(ld.form(), QStringLiteral("leicadisto-general")));
    }

    void sensorTypeWritesTheItemIndex()
    {
        guitest::BoundForm ld(Plugin, QStringLiteral("LD1"), distoTags());
        auto *type = ld.find<JorvComboBoxWidget>("jorvComboBoxSystemType");
        // Waits on the device field, not on the type: the type's index is 0 before and after its
        // value arrives, so it can't show that binding is done.
        QTRY_COMPARE(ld.find<JorvLineEditWidget>("jorvLineEditLinkDevice")->text(), QStringLiteral("/dev/rfcomm1"));
        QCOMPARE(type->currentIndex(), 0);
        // Settling first gives a write caused by binding time to show up. With zero here, the
        // single write counted later can only come from the choice.
        ld.cd().settle();
        QCOMPARE(ld.cd().writes().size(), 0);
        guitest::choose(type, 2);
        QVERIFY(ld.cd().waitForWrites(1));
        // The wait is met by the first write; settling again lets a second one arrive, which the
        // count of exactly one would then reject.
        ld.cd().settle();
        const QList<guitest::WriteRequest> writes = ld.cd().writes();
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().name, QStringLiteral("LD1.Disto.Type"));
        // This is the element within the tag, not the chosen item. Choosing item 2 writes the
        // value 2 to element 0.
        QCOMPARE(writes.first().index, 0);
        QCOMPARE(writes.first().values, JorvVArray{QVariant(2)});
        QCOMPARE(ld.cd().value(QStringLiteral(".Disto.Type")).toInt(), 2);
    }

    // A serial driver's instance: its link settings and time-out show; the fields of tags it
    // does not publish keep their presets, unconnected, and nothing is written.
    void onlyTheLinkTagsConnect()
    {
        guitest::BoundForm ld(Plugin, QStringLiteral("JS1"),
                              {one(".Link.Settings", QStringLiteral("COM4,19200,N,8,1")), one(".Link.Timeout", 800)});
        // The two published tags are waited for first, so the presets below are read after binding
        // has worked for this instance, not before it began.
        QTRY_COMPARE(ld.find<JorvLineEditWidget>("jorvLineEditLinkSettings")->text(),
                     QStringLiteral("COM4,19200,N,8,1"));
        QTRY_COMPARE(ld.find<JorvLineEditWidget>("jorvLineEditActuatorTimeoutCharToChar")->text(), QStringLiteral("800"));
        QVERIFY(!waiting(ld.find<JorvLineEditWidget>("jorvLineEditLinkSettings")));
        auto *device = ld.find<JorvLineEditWidget>("jorvLineEditLinkDevice");
        auto *command = ld.find<JorvLineEditWidget>("jorvLineEditSystemNbrZones");
        auto *type = ld.find<JorvComboBoxWidget>("jorvComboBoxSystemType");
        QCOMPARE(device->text(), QStringLiteral("/dev/rfcomm0"));
        QCOMPARE(command->text(), QStringLiteral("0"));
        QCOMPARE(type->currentIndex(), 0);
        QVERIFY(waiting(device));
        QVERIFY(waiting(command));
        QVERIFY(waiting(type));
        QCOMPARE(device->toolTip(),
                 QStringLiteral("*** object <jorvLineEditLinkDevice> requesting connection to publisher <JS1.Link.Device> ***"));
        // Presets such as /dev/rfcomm0 must not be sent to the instance; settling gives a late
        // write the chance to be counted.
        ld.cd().settle();
        QCOMPARE(ld.cd().writes().size(), 0);
    }
};

// Supplies main with the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_LeicaDistoForm)
#include "tst_leicadistoform.moc"
