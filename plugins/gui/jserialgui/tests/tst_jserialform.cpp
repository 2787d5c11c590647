// The serial actuator form as a whole: pages and headers, identity and resources, binding
// under the instance name (and the customer name one level up), what shows before any tag
// arrives, help links, and a language change that keeps every binding.
#include "jserialfixture.h"

#include <jorvcore/plugins/plugininterface.h>
#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>

using jstest::JSerialForm;

namespace {

// What one tab page must look like. The tab text and the header title are kept apart because one
// does not follow from the other: the tab "Positions/Status" has the header "Position/Status".
struct Page
{
    const char *object;
    const char *tabText;
    const char *title;
};

// In tab order: ninePagesWithTheirHeaders() uses the tab index as the index here, so a page that
// is moved or added in the form needs the same change in this table.
const Page Pages[] = {
    {"tabGeneralSettings", "General", "Jorv Serial Actuator - General"},
    {"tabCalibration", "Calibration", "Jorv Serial Actuator - Calibration"},
    {"tabModeAddress", "Mode/Address", "Jorv Serial Actuator - Mode/Address"},
    {"tabSetupData", "Setup Data", "Jorv Serial Actuator - Setup Data"},
    {"tabPositionsStatus", "Positions/Status", "Jorv Serial Actuator - Position/Status"},
    {"tabStatusBinary", "Status Binary", "Jorv Serial Actuator - Status Binary"},
    {"tabHardwareInfo", "Hardware Info", "Jorv Serial Actuator - Hardware Info"},
    {"tabConfigInfo1", "Config Info #1", "Jorv Serial Actuator - Config Info #1"},
    {"tabConfigInfo2", "Config Info #2", "Jorv Serial Actuator - Config Info #2"},
};

// The groups bound to .Setup.ActuatorSystem with the value "6", as the language test checks. They
// all show before a system arrives; with system 6 the legacy settings are hidden.
const char *const SystemGroups[] = {"jorvGroupBoxLegacySettings", "jorvGroupBoxSNMPSettings",
                                    "jorvGroupBoxLinkMACAddr", "jorvGroupBoxSwitchSettings",
                                    "jorvGroupBoxCalibrationStatusBinaryOther",
                                    "jorvGroupBoxCalibrationStatusBinaryLVM6"};

// A catalogue of the form's context with a few German texts, the vocabulary's among them.
class German : public QTranslator
{
public:
    // A QTranslator without a loaded catalogue counts as empty, and installTranslator() sends no
    // language change for an empty one. Without this override the form would never be told to
    // translate itself again.
    bool isEmpty() const override { return false; }
    // Qt asks here for every text looked up while the translator is installed, with the context it
    // belongs to.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // Texts of other contexts stay as they are, so the test also needs the vocabulary to be
        // looked up in the form's own context.
        if (qstrcmp(context, "JSerialWidget") != 0)
            return QString();
        const QByteArray text(source);
        if (text == "General")
            return QStringLiteral("Allgemein");
        // A vocabulary list is translated entry by entry, number included, so the source here is
        // one whole entry and not the list.
        if (text == "9: NO RESPONSE")
            return QStringLiteral("9: KEINE ANTWORT");
        if (text == "3: Voith ModuleJet LVM47 actuator, all integrated")
            return QStringLiteral("3: Voith ModuleJet LVM47, integriert");
        if (text == "connected")
            return QStringLiteral("verbunden");
        // What must never be translated: a translation here would break the binding.
        if (text == ".Setup.ActuatorSystem" || text == "6" || text == "^.CustomerName")
            return QStringLiteral("!");
        // A null string means there is no translation here, and Qt goes on to the source text.
        // That is why "2: OK" still reads the same in German.
        return QString();
    }
};

} // namespace

class tst_JSerialForm : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void ninePagesWithTheirHeaders()
    {
        JSerialForm js;
        QVERIFY(js.form());
        auto *tabs = js.find<QTabWidget>("tabWidgetJSerial");
        // Comes before the loop because it keeps the index into Pages within its nine entries.
        QCOMPARE(tabs->count(), 9);
        QCOMPARE(tabs->currentIndex(), 0);
        for (int i = 0; i < tabs->count(); ++i) {
            const Page &page = Pages[i];
            QCOMPARE(tabs->widget(i)->objectName(), QString::fromLatin1(page.object));
            QCOMPARE(tabs->tabText(i), QString::fromLatin1(page.tabText));
            // The helper returns an empty text when the header is as expected, so a failure prints
            // what is wrong on which page.
            QCOMPARE(guitest::pageHeaderFault(tabs->widget(i), QString::fromLatin1(page.title),
                                              QString::fromLatin1(jstest::Customer)),
                     QString());
        }
        QVERIFY(!js.form()->windowIcon().isNull());
        // The instance name, two spaces, then some text that ends in a digit; the pattern leaves
        // that text open so that it need not follow each change. The dot in the name is escaped to
        // match a dot alone.
        const QRegularExpression title(QStringLiteral("^jorv-jserialgui <PM1\\.JS1>  \\S.*\\d$"));
        // Polled, because the full title need not be there as soon as the form is.
        QTRY_VERIFY2(title.match(js.form()->windowTitle()).hasMatch(), qPrintable(js.form()->windowTitle()));
        QCOMPARE(js.find<JorvAutoConnectWidget>("jorvAutoConnect")->prefix(), QStringLiteral("PM1.JS1"));
    }

    void designSizeInAWindowOfItsOwn()
    {
        // Uses an instance that nothing publishes: the size has to come from the design, not from
        // arriving values. It is the same size that showPage() asks for.
        guitest::GuiPluginInstance gui(QStringLiteral("jorv3jserialgui"), QStringLiteral("PM1.JS8"),
                                       {QStringLiteral("--standalone")});
        QVERIFY2(gui.widget(), qPrintable(gui.errorString()));
        QCOMPARE(gui.widget()->size(), QSize(1238, 808));
    }

    void resourcesCompiledIn()
    {
        // The form is not used by name, but loading the plug-in is what makes its compiled-in
        // resources available under ":/", so it has to stay alive during the checks.
        JSerialForm js;
        for (const char *language : {"de", "en", "es_MX", "fi", "fr", "it", "ko", "ms", "pt_BR", "pt_PT", "ru", "sv",
                                     "tr", "zh_CN", "zh_TW"})
            QVERIFY2(QFile::exists(QStringLiteral(":/translations/jserialgui_%1.qm").arg(QLatin1String(language))),
                     language);
        for (const char *file : {"jserialgui.html", "jserialgui_pt_BR.html", "jserialgui.png", "jserialgui_general.png",
                                 "jserialgui_modeaddresses.png", "jserialgui_setpoints.png", "jserialgui_statusbinary.png",
                                 "jserialgui_statusinfo.png", "jserialgui_configinfo1.png", "jserialgui_configinfo2.png",
                                 "jserialgui_setupdata1.png", "jserialgui_moxa_photo.jpg"})
            QVERIFY2(QFile::exists(QStringLiteral(":/jserialgui/") + QLatin1String(file)), file);
    }

    // Every tag the form names is one an LVM-6 instance (which publishes them all) has, and
    // the customer name comes from the level above.
    void bindsOnlyTagsTheDriversPublish()
    {
        const QList<guitest::FakeTag> tags = guitest::serial::tags(6);
        JSerialForm js(tags);
        // The customer name belongs to the PM1 publisher and not to the instance's tag list, so it
        // is added by hand.
        QSet<QString> published{QStringLiteral("PM1.CustomerName")};
        for (const guitest::FakeTag &tag : tags)
            published.insert(QStringLiteral("PM1.JS1") + tag.suffix);
        const QStringList names = js.find<JorvAutoConnectWidget>("jorvAutoConnect")->subscribedNames();
        // Checks one direction: what the form subscribes to must be published. A misspelt tag name
        // in the form would otherwise just wait forever without an error.
        for (const QString &name : names)
            QVERIFY2(published.contains(name), qPrintable(name));
        // The other direction, for a sample of tags. Without it an empty subscription list would
        // pass the loop above.
        for (const char *name : {"PM1.CustomerName", "PM1.JS1.Setup.ActuatorSystem", "PM1.JS1.Link.PollCycle",
                                 "PM1.JS1.Calibration.SelectZones", "PM1.JS1.Act.StatusBits", "PM1.JS1.Switch.MACAddr"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
    }

    void customerNameOfAnUndottedInstance()
    {
        // Without a dot in "JS2" there is no level above to take, so the name is expected under
        // JS2 itself. The fixture also publishes PM1's "Jorv Customer", which must not show here.
        guitest::FakePublisher plant(QStringLiteral("JS2"));
        plant.publish(guitest::serial::one(".CustomerName", QStringLiteral("Whole name")));
        JSerialForm js(guitest::serial::tags(), QStringLiteral("JS2"));
        QCOMPARE(js.find<QLabel>("jorvLabelCalibrationCustomerName")->text(), QStringLiteral("Whole name"));
    }

    void beforeAnyTagArrives()
    {
        // No tags, and an instance below PM2: the fixture's customer name is published for PM1, so
        // the customer labels keep their designed text as well.
        JSerialForm js({}, QStringLiteral("PM2.JS9"));
        auto *combo = js.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem");
        // Items 0 to 51 make 52. Each text begins with its own index, so checking the first, the
        // last and the current item shows that the list is neither shifted nor cut.
        QCOMPARE(combo->count(), 52);
        // The designed choice is item 6; the language test sees 3 once the tags are bound.
        QCOMPARE(combo->currentIndex(), 6);
        QCOMPARE(combo->currentText(), QStringLiteral("6: Voith ModuleJet LVM-6 dilution actuator with ACB-6 controller boxes"));
        QCOMPARE(combo->itemText(0), QStringLiteral("0: Unknown actuator system"));
        QCOMPARE(combo->itemText(51), QStringLiteral("51: TasoWheel Modbus/RTU based slicelip actuators"));
        const QList<QPair<const char *, const char *>> texts{
            {"jorvLineEditPositionSlope", "100"},          {"jorvLineEditPositionOffset", "0"},
            {"jorvLineEditWidgetPositionStepMax", "10"},   {"jorvLineEditWidgetPositionMaximum", "100"},
            {"jorvLineEditWidgetPositionMinimum", "0"},    {"jorvLineEditSetpointDeltaMax", "1000"},
            {"jorvLineEditSetpointDeadband", "5"},         {"jorvLineEditSetpointRetriesMax", "5"},
            {"jorvLineEditHighTemperatureHysteresis", "0.1"}, {"jorvLineEditFirmwareFileName", "firmware.bin"},
            {"jorvLineEditActuatorPollCycle", "5000"},     {"jorvLineEditActuatorLinkTimeout", "10000"},
            {"jorvLabelNbrZones", "10"},                   {"jorvLabelActualNbrZones", "0"},
            {"jorvLabelLinkHeartBeat", "0"},               {"jorvLabelGeneralCustomerName", "Customer Name"},
            {"jorvLabelConfigInfo2CustomerName", "Customer Name"}};
        // Read through the "text" property because the list mixes line edits and labels, which
        // share no base class with a text() method.
        for (const auto &text : texts)
            QCOMPARE(js.find<QWidget>(text.first)->property("text").toString(), QString::fromLatin1(text.second));
        // Every group shows until the actuator system arrives.
        for (const char *group : SystemGroups)
            QVERIFY2(!js.find<JorvGroupBoxWidget>(group)->isHidden(), group);
        // Before values arrive a table has one empty row, not a row per zone.
        for (const char *table : {"jorvTableLinkStatus", "jorvTableCalibrationStatus", "jorvTableCalibrationSelect"}) {
            QCOMPARE(js.find<JorvTableWidget>(table)->rowCount(), 1);
            QVERIFY(js.cell(table, 0).isEmpty());
        }
        // Filling in the designed values must not look like user input. Settling gives a mistaken
        // write time to arrive before the count.
        js.cd().settle();
        QCOMPARE(js.cd().writes().size(), 0);
    }

    void helpLinksStayTheDesignedPaths()
    {
        JSerialForm js;
        // Has to listen before the keys are pressed, as a spy records nothing from the time before
        // it. The signal is given by its text and looked up at run time.
        QSignalSpy help(js.gui().plugin(), SIGNAL(signal_setHelpHyperLink(QString)));
        auto *poll = js.find<JorvLineEditWidget>("jorvLineEditActuatorPollCycle");
        // Bound: the what's-this is the tag's description now, F1 still the designed page.
        QVERIFY(!poll->whatsThis().contains(QLatin1String(".html")));
        // One line edit and one table, so the help path is checked for two kinds of widget. The
        // spy keeps the order of the key presses, which the indexes below rely on.
        QTest::keyClick(poll, Qt::Key_F1);
        QTest::keyClick(js.find<QWidget>("jorvTableCalibrationSetpointPositions"), Qt::Key_F1);
        QTRY_COMPARE(help.size(), 2);
        QCOMPARE(help.at(0).at(0).toString(), QStringLiteral("jserial/JserialLinkPollCycle.html"));
        QCOMPARE(help.at(1).at(0).toString(), QStringLiteral("jserial/JserialSetPosition.html"));
    }

    void languageChangeKeepsEveryBinding()
    {
        JSerialForm js;
        auto *connect = js.find<JorvAutoConnectWidget>("jorvAutoConnect");
        // Taken before the language change, to be compared with the list after it.
        const QStringList bound = connect->subscribedNames();
        auto *tabs = js.find<QTabWidget>("tabWidgetJSerial");
        // Gives the link table a value, so that it has a vocabulary text to translate.
        js.publish(".Link.Connected", true);
        // Declared after the form and so destroyed before it. QTranslator's destructor takes
        // itself out of the application, so a check that fails halfway leaves no German behind for
        // the next test.
        German german;
        QApplication::installTranslator(&german);
        // The tab text comes from the Designer form and the status below from the vocabulary
        // library; both must follow the same change.
        QTRY_COMPARE(tabs->tabText(0), QStringLiteral("Allgemein"));
        QTRY_COMPARE(js.cell("jorvTableCalibrationStatus", 0), QStringLiteral("9: KEINE ANTWORT"));
        QCOMPARE(js.cell("jorvTableLinkStatus", 0), QStringLiteral("verbunden"));
        auto *combo = js.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem");
        // The items are renamed in place, so the index stays at 3 while its text changes.
        // Rebuilding the list could move the selection and be taken for a choice by the user.
        QCOMPARE(combo->currentIndex(), 3);
        QCOMPARE(combo->currentText(), QStringLiteral("3: Voith ModuleJet LVM47, integriert"));
        for (const char *group : SystemGroups) {
            auto *box = js.find<JorvGroupBoxWidget>(group);
            // The translator would turn the tag name and the "6" into "!" if the form passed them
            // through translation, and the group would then lose its tag.
            QCOMPARE(box->property("name").toString(), QStringLiteral("PM1.JS1.Setup.ActuatorSystem"));
            QCOMPARE(box->property("values").toString(), QStringLiteral("6"));
        }
        // In the form this is "^.CustomerName", which binding resolved to PM1. Setting the
        // designed text again would undo that.
        QCOMPARE(js.find<QWidget>("jorvLabelGeneralCustomerName")->property("name").toString(),
                 QStringLiteral("PM1.CustomerName"));
        // The bindings carry on: new values arrive, and show in the new language.
        QCOMPARE(connect->subscribedNames(), bound);
        // Three kinds of widget get new values: a line edit, zone 1 of a table, and the system
        // that shows or hides the groups.
        js.publish(".Link.PollCycle", 700);
        js.publish(".Act.Status", JorvVArray{2}, 1);
        js.publish(".Setup.ActuatorSystem", 6);
        QCOMPARE(js.find<QLineEdit>("jorvLineEditActuatorPollCycle")->text(), QStringLiteral("700"));
        QCOMPARE(js.cell("jorvTableCalibrationStatus", 1), QStringLiteral("2: OK"));
        // The group was tied to the system before the language change. System 6 hiding it shows
        // that the tie still works, not just that the property text is intact.
        QVERIFY(js.find<JorvGroupBoxWidget>("jorvGroupBoxLegacySettings")->isHidden());
        // Removing the translator is a second language change, back to the source texts. Zone 0
        // kept its status 9 throughout, so its cell must return to the English entry.
        QApplication::removeTranslator(&german);
        QTRY_COMPARE(tabs->tabText(0), QStringLiteral("General"));
        QTRY_COMPARE(js.cell("jorvTableCalibrationStatus", 0), QStringLiteral("9: NO RESPONSE"));
        js.cd().settle();
        // Neither the two language changes nor the values published in between may reach the
        // driver as writes, although texts, items and cells were all set again.
        QCOMPARE(js.cd().writes().size(), 0);
    }
};

QTEST_MAIN(tst_JSerialForm)
#include "tst_jserialform.moc"
