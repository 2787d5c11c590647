// The tuning form as a whole: identity, pages, binding under the instance name, presets,
// placeholders, the actuator-type groups, translation and one screenshot per filled page.
#include "cdtuningfixture.h"

#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvnumericwidget.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>

#include <cmath>

using cdtutest::CdTuningForm;

namespace {

// What one tab must show: the object name of its page, the text on the tab and the title in the
// page's header.
struct Page
{
    const char *object;
    const char *tabText;
    const char *title;
};

// The position in this array is the tab index, so a page added or moved in the form needs the same
// change here.
const Page Pages[] = {
    {"tabGeneral", "General", "CD Tuning - General Settings"},
    {"tabGrades", "Grades", "CD Tuning - Grade Settings"},
    {"tabResponse", "Response", "CD Tuning - Response Settings"},
    {"tabMapping", "Mapping", "CD Tuning - Mapping Settings"},
    {"tabScanner", "Scanner", "CD Tuning - Scanner Settings"},
    {"tabSimulation", "Simulation", "CD Tuning - Simulation Settings"},
    {"tabActuator", "Actuator", "CD Tuning - Actuator Settings"},
    {"tabOptimization", "Optimization", "CD Tuning - Optimization Settings"},
    {"tabAdaption", "Adaption", "CD Tuning - Adaption Display"},
    {"tabBending", "Bending", "CD Tuning - Bending Display"},
};

// The five groups that follow the actuator type, in the order of the data rows' flags.
const char *const Groups[] = {"jorvGroupBoxActuatorFlushing", "jorvGroupBoxActuatorBreakerTripped",
                              "jorvGroupBoxActuatorSystemRetracted", "jorvGroupBoxMachineDisplayTrimMode",
                              "jorvGroupBoxSliceLipBending"};

// Returns the texts in tab order, so one list comparison covers number, order and wording of the
// tabs.
QStringList tabTexts(QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts.append(tabs->tabText(i));
    return texts;
}

} // namespace

// Each test builds its own form, and the recorded writes belong to that form alone. Catalogues are
// installed for the whole application, so a test that installs one removes it again.
class tst_CdTuningForm : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void tenPagesWithTheirHeaders()
    {
        CdTuningForm cd;
        QVERIFY(cd.form());
        auto *tabs = cd.find<QTabWidget>("tabWidgetCdTuning");
        // Checked before the loop, because the tab index also indexes Pages, which has exactly ten
        // entries.
        QCOMPARE(tabs->count(), 10);
        for (int i = 0; i < tabs->count(); ++i) {
            const Page &page = Pages[i];
            QCOMPARE(tabs->widget(i)->objectName(), QString::fromLatin1(page.object));
            QCOMPARE(tabs->tabText(i), QString::fromLatin1(page.tabText));
            // The helper returns a text describing what is wrong; comparing it with an empty
            // string puts that text into the failure message.
            QCOMPARE(guitest::pageHeaderFault(tabs->widget(i), QString::fromLatin1(page.title),
                                              QStringLiteral("Jorv Customer")),
                     QString());
        }
        // Compared letter by letter, so the two blanks before "table" in three of these texts
        // count.
        QCOMPARE(tabTexts(cd.find<QTabWidget>("tabWidgetGradeTables")),
                 (QStringList{"Grade code + models tables", "General model  table", "Response model  table",
                              "Mapping model  table"}));
        QVERIFY(cd.find<QWidget>("tabGradeResonseModelTable"));
        QCOMPARE(tabTexts(cd.find<QTabWidget>("tabWidgetAdaption")),
                 (QStringList{"Model / Sensor Delta", "Model / Sensor Correlation", "Correlation Numerical Trends",
                              "Correlation Graphical Trends"}));
        QVERIFY(!cd.form()->windowIcon().isNull());
        // The form's title, the instance, two blanks and the date and time.
        const QRegularExpression title(QStringLiteral("^jorv-CD-tuning <CD1>  \\S.*\\d$"));
        // Polled, so the title may be completed after construction. The pattern wants exactly two
        // blanks after the instance and a digit at the end, which leaves the format of date and
        // time open.
        QTRY_VERIFY2(title.match(cd.form()->windowTitle()).hasMatch(), qPrintable(cd.form()->windowTitle()));
        QCOMPARE(cd.find<JorvAutoConnectWidget>("jorvAutoConnect")->prefix(), QStringLiteral("CD1"));
    }

    void resourcesCompiledIn()
    {
        // Not used any further, but needed: constructing it loads the plug-in, and the resources
        // compiled into a library are registered when it is loaded.
        CdTuningForm cd;
        for (const char *language : {"de", "en", "es_MX", "fi", "fr", "it", "ko", "ms", "pt_BR", "pt_PT", "ru", "sv",
                                     "tr", "zh_CN", "zh_TW"})
            QVERIFY2(QFile::exists(QStringLiteral(":/translations/cdtuninggui_%1.qm").arg(QLatin1String(language))), language);
        for (const char *file : {"cdtuninggui.png", "cdtuninggui.html", "cdtuninggui_pt_BR.html", "cdtuninggui_general.png",
                                 "cdtuninggui_grades.png", "cdtuninggui_response.png", "cdtuninggui_mapping.png",
                                 "cdtuninggui_scanner.png", "cdtuninggui_simulation.png", "cdtuninggui_actuator.png",
                                 "cdtuninggui_optimization.png", "cdtuninggui_adaption.png", "cdtuninggui_bending.png"})
            QVERIFY2(QFile::exists(QStringLiteral(":/cdtuninggui/") + QLatin1String(file)), file);
    }

    void bindsEveryTagUnderTheInstanceName_data()
    {
        // The dotted instance shows that the whole name is put before each tag, not just the part
        // ahead of or behind its dot.
        QTest::addColumn<QString>("instance");
        QTest::newRow("CD1") << QStringLiteral("CD1");
        QTest::newRow("dotted instance") << QStringLiteral("PM1.CD1");
    }
    void bindsEveryTagUnderTheInstanceName()
    {
        QFETCH(QString, instance);
        CdTuningForm cd(instance);
        // Both lists must agree in order as well as content, so a tag that is bound twice, left
        // out or misspelt in the form fails here.
        const QStringList expected = guitest::cd::tagNames(guitest::cd::Form::Tuning, instance);
        QCOMPARE(cd.find<JorvAutoConnectWidget>("jorvAutoConnect")->subscribedNames(), expected);
    }

    // Presets show until values arrive; neither they, the binding nor a retranslation write.
    void presetsBindingAndRetranslationWriteNothing()
    {
        CdTuningForm cd(QStringLiteral("CD1"), guitest::cd::tags());
        // These are the pages the form opens on. The grade tables start on their last tab, index
        // 3, not on the first.
        QCOMPARE(cd.find<QTabWidget>("tabWidgetCdTuning")->currentIndex(), 0);
        QCOMPARE(cd.find<QTabWidget>("tabWidgetGradeTables")->currentIndex(), 3);
        QCOMPARE(cd.find<QTabWidget>("tabWidgetAdaption")->currentIndex(), 0);
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/translations/cdtuninggui_de.qm")));
        QApplication::installTranslator(&german);
        QTRY_COMPARE(cd.find<QTabWidget>("tabWidgetCdTuning")->tabText(0), QStringLiteral("Allgemein"));
        // Taking the catalogue out is a language change as well, so the form is retranslated twice
        // before the writes are counted.
        QApplication::removeTranslator(&german);
        QTRY_COMPARE(cd.find<QTabWidget>("tabWidgetCdTuning")->tabText(0), QStringLiteral("General"));
        cd.cd().settle();
        QCOMPARE(cd.cd().writes().size(), 0);
    }

    void withoutCdControlPlaceholdersAndPresetsStay()
    {
        // No tag is published for this instance, so all that is shown comes from the form itself.
        CdTuningForm cd(QStringLiteral("CD9"), {});
        const QList<QPair<const char *, const char *>> texts{
            {"jorvLineEditCurrentGeneralModel", "0"},   {"jorvLineEditMachineWebLength", "100"},
            {"jorvLineEditMachineReelSpeed", "400"},    {"jorvLineEditCurrentGradeCode", "standard"},
            {"jorvLabelNbrGradeEntries", "1"},          {"jorvLabelNbrZones", "10"},
            {"jorvLabelNbrDataboxes", "100"},           {"jorvLabelMachineTransportDelay", "40"},
            {"jorvLabelCdControlCounter", "4"},         {"jorvLabelCdControlHeartBeat", "-1"},
            {"jorvLineEditActuatorFlushingCycleTime", "120"}, {"jorvLabelMappingCustomerName", "Customer Name"},
            {"jorvLineEditBumpTestDataboxUpper", "330"}, {"jorvLineEditActuatorRelativeGain", "5.0"}};
        // The text is read as a Qt property, so one loop serves the labels and the line edits
        // alike.
        for (const auto &text : texts)
            QCOMPARE(cd.find<QWidget>(text.first)->property("text").toString(), QString::fromLatin1(text.second));
        QCOMPARE(cd.find<JorvComboBoxWidget>("jorvComboBoxCdControlType")->currentIndex(), 4);
        QCOMPARE(cd.find<JorvComboBoxWidget>("jorvComboBoxMappingModel")->currentIndex(), 2);
        QCOMPARE(cd.find<JorvComboBoxWidget>("jorvComboBoxScannerSheetWidthTracking")->currentIndex(), 0);
        // Every group shows until the first actuator type arrives.
        for (const char *group : Groups)
            QVERIFY2(!cd.find<JorvGroupBoxWidget>(group)->isHidden(), group);
        // The CD control comes up after the form: the presets shown so far are not written
        // into it (its publisher records any write that reaches its tags).
        cd.cd().publish(guitest::cd::tags());
        // Settled twice before counting, which also leaves room for a write that is set off only
        // by handling the newly arrived tags.
        cd.cd().settle();
        cd.cd().settle();
        QCOMPARE(cd.cd().writes().size(), 0);
    }

    void groupsFollowTheActuatorType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("shown");  // per group of Groups: flushing, breaker, retracted, trim, bending
        // Each flag string is read by position in Groups: "--Y--" shows only the third group, the
        // one for the retracted system. "-YY--" adds the breaker group in second place, and
        // "----Y" shows bending alone.
        QTest::newRow("0 steam box") << 0 << "--Y--";
        QTest::newRow("1 water spray") << 1 << "--Y--";
        QTest::newRow("2 electrical IR") << 2 << "-YY--";
        QTest::newRow("3 gas heating") << 3 << "--Y--";
        QTest::newRow("4 slice-lip head box") << 4 << "----Y";
        QTest::newRow("5 dilution head box") << 5 << "Y----";
        QTest::newRow("6 induction heating") << 6 << "-YY--";
        QTest::newRow("7 air blow box") << 7 << "-YY--";
        QTest::newRow("8 hydraulic roll") << 8 << "--Y--";
        // Of the types that show bending, this one alone keeps the retracted group as well; type 4
        // shows bending only and type 10 shows it with the trim mode.
        QTest::newRow("9 coat weight slice-lip") << 9 << "--Y-Y";
        QTest::newRow("10 thermal die bolts") << 10 << "---YY";
        // A number outside the known range falls back to the retracted group alone, the same
        // picture as types 0, 1, 3 and 8, rather than to all groups or none.
        QTest::newRow("99 unknown") << 99 << "--Y--";
    }
    void groupsFollowTheActuatorType()
    {
        QFETCH(int, type);
        QFETCH(QString, shown);
        CdTuningForm cd;
        // Uses isHidden(), the group's own flag, because the groups are spread over several pages
        // and isVisible() would be false for any that is not on the current one.
        auto visible = [&cd] {
            QString flags;
            for (const char *group : Groups)
                flags.append(cd.find<JorvGroupBoxWidget>(group)->isHidden() ? QLatin1Char('-') : QLatin1Char('Y'));
            return flags;
        };
        cd.publish(".CdControl.ActuatorType", type);
        QCOMPARE(visible(), shown);
        // The publication going down leaves every group as it was.
        cd.cd().remove(QStringLiteral(".CdControl.ActuatorType"));
        // Settling lets the removal reach the form before the groups are read again; without it
        // the second comparison could pass on the old state.
        cd.cd().settle();
        QCOMPARE(visible(), shown);
    }

    void spinBoxesStopAtTheirRange_data()
    {
        QTest::addColumn<QString>("spinBox");
        QTest::addColumn<int>("maximum");
        // The maximum is the only limit that varies by row; the minimum of 0 and whole numbers
        // without decimals hold for both boxes.
        QTest::newRow("verbose level") << "jorvNumericVerboseLevel" << 4;
        QTest::newRow("grade index") << "jorvNumericCurrentGradeIndex" << 480;
    }
    void spinBoxesStopAtTheirRange()
    {
        QFETCH(QString, spinBox);
        QFETCH(int, maximum);
        CdTuningForm cd;
        auto *box = cd.find<JorvNumericWidget>(qPrintable(spinBox));
        QCOMPARE(box->decimals(), 0);
        QCOMPARE(box->minimum(), 0.0);
        QCOMPARE(box->maximum(), double(maximum));
        // Values outside the range are clamped, not refused: for the verbose level 4 + 7 = 11 ends
        // at 4, for the grade index 487 ends at 480, and -3 ends at 0 for both.
        box->setValue(maximum + 7);
        QCOMPARE(box->value(), double(maximum));
        box->setValue(-3);
        QCOMPARE(box->value(), 0.0);
    }

    void languageSwitchKeepsPageAndChoices()
    {
        CdTuningForm cd;
        auto *tabs = cd.find<QTabWidget>("tabWidgetCdTuning");
        // Index 3 is the mapping page; its tab text is the one that is polled below in both
        // languages.
        tabs->setCurrentIndex(3);
        // Makes item 4 current. Item 5 is the one checked for its German text, so entries that are
        // not selected must be translated too, without moving the selection.
        cd.publish(".Scanner.SheetWidth.Tracking", 4);
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/translations/cdtuninggui_de.qm")));
        QApplication::installTranslator(&german);
        QTRY_COMPARE(tabs->tabText(3), QStringLiteral("Zuordnung"));
        // Read without polling, since the tab text has already changed by now; only the start is
        // compared because the end carries date and time.
        QVERIFY(cd.form()->windowTitle().startsWith(QStringLiteral("jorv-CD-Optimierung <CD1>")));
        auto *tracking = cd.find<JorvComboBoxWidget>("jorvComboBoxScannerSheetWidthTracking");
        QCOMPARE(tracking->currentIndex(), 4);
        QCOMPARE(tracking->itemText(5), QStringLiteral("Randversatz nachführen"));
        QCOMPARE(tabs->currentIndex(), 3);
        // Texts that came from tags must outlast the retranslation, which sets the form's own
        // texts again; the label would otherwise fall back to its placeholder.
        QCOMPARE(cd.find<JorvLabelWidget>("jorvLabelGeneralCustomerName")->text(), QStringLiteral("Jorv Customer"));
        QCOMPARE(cd.find<JorvLineEditWidget>("jorvLineEditMachineReelSpeed")->text(), QStringLiteral("400"));
        QApplication::removeTranslator(&german);
        QTRY_COMPARE(tabs->tabText(3), QStringLiteral("Mapping"));
        QCOMPARE(cd.cd().writes().size(), 0);
    }

    // The widget-properties file lies in the configuration folder, named after the instance;
    // a name that could leave the folder keeps no file, and the form is bound all the same.
    void propertiesFileStaysInTheConfigurationFolder_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<bool>("kept");
        QTest::newRow("plain") << QStringLiteral("CD1") << true;
        // As a path this name would mean a file CD1 in a subfolder PM1, and the next row one in
        // the folder above; both must be refused.
        QTest::newRow("separator") << QStringLiteral("PM1/CD1") << false;
        QTest::newRow("parent") << QStringLiteral("../CD1") << false;
    }
    void propertiesFileStaysInTheConfigurationFolder()
    {
        QFETCH(QString, instance);
        QFETCH(bool, kept);
        // The expected path, for instance CD1.cdtuninggui.prop.ini inside the storage folder. For
        // the refused names it is the place where a file would have appeared if the name had been
        // used as it is.
        const QString file = host().storagePath() + QLatin1Char('/') + instance + QStringLiteral(".cdtuninggui.prop.ini");
        if (!kept)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("widgets properties file refused")));
        {
            // The inner block destroys the form before the file is looked for, so whatever is
            // saved on closing has been written by then.
            CdTuningForm cd(instance);
            QCOMPARE(cd.find<JorvLabelWidget>("jorvLabelGeneralCustomerName")->text(), QStringLiteral("Jorv Customer"));
            // Changes a plot setting, so there is something to keep in the file. For the refused
            // names the same change must leave no trace.
            cd.find<JorvAnalogPlotWidget>("jorvAnalogPlotWidgetActuatorResponse")->setAutoScaleY(true);
        }
        QCOMPARE(QFile::exists(file), kept);
        // Checked for every row: no subfolder may be created on the way to a refused file either.
        QCOMPARE(QFileInfo::exists(host().storagePath() + QStringLiteral("/PM1")), false);
    }

    void screenshots()
    {
        CdTuningForm cd;
        JorvVArray response;
        // A bell with its peak of 1 at point 50, the point compared further down.
        for (int i = 0; i < guitest::cd::ResponsePoints; ++i)
            response.append(std::exp(-std::pow((i - 50) / 15.0, 2)));
        JorvVArray sum;
        JorvVArray diff;
        for (int i = 0; i < guitest::cd::Databoxes; ++i) {
            // Databoxes 0 to 4 and those from 95 on get 0.4 and the rest 1.0, so the sum curve
            // drops at both edges of the sheet.
            sum.append(i < 5 || i > 94 ? 0.4 : 1.0);
            diff.append(std::sin(i / 3.0) * 0.3);
        }
        JorvVArray shrinkage;
        JorvVArray mapping;
        for (int z = 0; z < guitest::cd::Zones; ++z) {
            // A parabola with its lowest part between zones 4 and 5: zone 0 gives 2.0 + 0.05 *
            // 20.25 = 3.0125, zone 4 gives 2.0125, and zone 9 equals zone 0.
            shrinkage.append(2.0 + 0.05 * (z - 4.5) * (z - 4.5));
            // Zones are mapped ten databoxes apart: 5 for zone 0, 15 for zone 1 and 95 for zone 9.
            mapping.append(5.0 + 10.0 * z);
        }
        cd.publish(".Actuator.Response.Array", response);
        cd.publish(".Actuator.Response.Sum", sum);
        cd.publish(".Actuator.Response.Diff", diff);
        cd.publish(".Shrinkage.Profile.Array", shrinkage);
        cd.publish(".CdControl.Mapping.Array", mapping);
        const QList<QPair<const char *, const char *>> shots{
            {"tabGeneral", "general"}, {"tabGrades", "grades"}, {"tabResponse", "response"}, {"tabMapping", "mapping"}};
        // The pages as pictured: the response curve holds the published array.
        const auto *curve = cd.find<JorvAnalogPlotWidget>("jorvAnalogPlotWidgetActuatorResponse")
                                ->curve(QStringLiteral("CD1.Actuator.Response.Array"));
        // Ends the test when the curve is missing, before the pointer is used.
        QVERIFY(curve);
        QCOMPARE(curve->points(), guitest::cd::ResponsePoints);
        QCOMPARE(curve->yAt(50), response.at(50).toDouble());
        auto *tabs = cd.find<QTabWidget>("tabWidgetCdTuning");
        for (const auto &shot : shots) {
            cd.showPage(shot.first);
            // Page and visibility are confirmed before the grab, so a picture cannot be saved
            // under the name of another page.
            QCOMPARE(tabs->currentWidget()->objectName(), QString::fromLatin1(shot.first));
            QVERIFY(tabs->currentWidget()->isVisible());
            cdtutest::saveScreenshot(cd.form(), QString::fromLatin1(shot.second));
        }
    }
};

QTEST_MAIN(tst_CdTuningForm)
#include "tst_cdtuningform.moc"
