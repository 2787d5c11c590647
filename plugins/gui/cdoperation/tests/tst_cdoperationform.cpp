// The operation form as a whole: identity, pages, binding under the instance name,
// translation and one screenshot per page.
#include "cdoperationfixture.h"

#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>

#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>

using cdoptest::CdOperationForm;

namespace {

// One row describes one top-level tab. tenPagesInOrder reads the rows by index, while screenshots
// walks them by object name, so both tests follow a change made here.
struct Page
{
    const char *object;
    const char *tabText;
    const char *title;
    const char *screenshot;
};

// The order matters: row i is compared with tab i, so moving a tab in the form means moving its
// row here too. A new page also needs the count of 10 in tenPagesInOrder raised.
const Page Pages[] = {
    {"tabOverview", "Overview", "CD Operation - Overview", "overview"},
    {"tabOperationProfiles", "Operation Profiles", "CD Operation - Main Profiles", "profiles"},
    {"tabTargetProfiles", "Target Profiles", "CD Operation - Target Profile", "targetprofile"},
    {"tabHighResProfiles", "High Res. Profiles", "CD Operation - High Res. Profiles", "highresprofiles"},
    {"tabActuator", "Actuator", "CD Operation - Actuator Positions", "actuator"},
    {"tabZoneModeStatus", "Mode / Status", "CD Operation - Zone Mode & Status", "modestatus"},
    {"tabAlarmMessages", "Alarms", "CD Operation - Alarm Messages", "alarms"},
    {"tabColorMaps", "Color Maps", "CD Operation - Color Maps", "colormaps"},
    {"tabStatistics", "Statistics", "CD Operation - Statistics", "statistics"},
    {"tabAdaption", "Adaption", "CD Operation - Adaption", "adaption"},
};

} // namespace

class tst_CdOperationForm : public QObject
{
    Q_OBJECT
private:
    // Lives from initTestCase to cleanupTestCase, around the forms that the test functions create
    // and destroy as locals. No test function uses it directly.
    std::unique_ptr<guitest::TestHostWindow> m_host;

private slots:
    void initTestCase() { m_host = cdoptest::makeHost(); }
    void cleanupTestCase() { m_host.reset(); }

    void tenPagesInOrder()
    {
        CdOperationForm cd;
        QVERIFY(cd.form());
        auto *tabs = cd.find<QTabWidget>("tabWidgetCdOperation");
        QVERIFY(tabs);
        // Checked before the loop because the loop takes its bound from the widget: an eleventh
        // tab would otherwise read past the end of Pages.
        QCOMPARE(tabs->count(), 10);
        QCOMPARE(tabs->currentIndex(), 0);
        for (int i = 0; i < tabs->count(); ++i) {
            const Page &page = Pages[i];
            QCOMPARE(tabs->widget(i)->objectName(), QString::fromLatin1(page.object));
            QCOMPARE(tabs->tabText(i), QString::fromLatin1(page.tabText));
            // Only the alarm page carries an icon. qstrcmp gives 0 for "tabAlarmMessages", so
            // isNull() must be false there and true for the other nine.
            QCOMPARE(tabs->tabIcon(i).isNull(), qstrcmp(page.object, "tabAlarmMessages") != 0);
            // every page heads with its title and the customer's name
            QCOMPARE(guitest::pageHeaderFault(tabs->widget(i), QString::fromLatin1(page.title),
                                              QStringLiteral("Jorv Customer")),
                     QString());
        }
        // Polled, because the title need not be complete when the constructor returns. Only the
        // start is compared, which leaves open what follows the two spaces.
        QTRY_VERIFY(cd.form()->windowTitle().startsWith(QStringLiteral("jorv-CD-operation <CD1>  ")));
        QCOMPARE(cd.find<JorvAutoConnectWidget>("jorvAutoConnect")->prefix(), QStringLiteral("CD1"));
    }

    void subPagesStartWhereTheOperatorWorks()
    {
        CdOperationForm cd;
        // Pairs of a nested tab widget's object name and its zero-based start index, so 1 means
        // that the second sub-page is in front when the form opens.
        const QList<QPair<const char *, int>> starts{
            {"tabWidgetMappedTargetProfile", 1}, {"tabWidgetActuatorProfiles", 0}, {"tabWidgetTargetProfile", 0},
            {"tabWidgetStoredSetpoints", 1},     {"tabWidgetActuatorProfiles2", 0}, {"tabWidgetAlarmMessages", 1},
            {"tabWidgetColorMaps", 1},           {"tabWidgetStatistics", 1}};
        for (const auto &start : starts)
            QCOMPARE(cd.find<QTabWidget>(start.first)->currentIndex(), start.second);
    }

    void bindsEveryTagUnderTheInstanceName_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::newRow("CD1") << QStringLiteral("CD1");
        QTest::newRow("dotted instance") << QStringLiteral("PM1.CD1");
    }
    void bindsEveryTagUnderTheInstanceName()
    {
        QFETCH(QString, instance);
        CdOperationForm cd(instance);
        // The comparison below is between lists, so the order of the names counts as well as their
        // presence. The dotted row shows that an instance name with its own dot is used whole as
        // the prefix.
        const QStringList expected = guitest::cd::tagNames(guitest::cd::Form::Operation, instance);
        // Pins the size of the expected list, so that a helper returning too few names can't agree
        // with a form that binds too few. Adding a tag to the form means raising this number.
        QCOMPARE(expected.size(), 76);
        QCOMPARE(cd.find<JorvAutoConnectWidget>("jorvAutoConnect")->subscribedNames(), expected);
    }

    void languageSwitchRelabelsAndKeepsValues()
    {
        CdOperationForm cd;
        auto *tabs = cd.find<QTabWidget>("tabWidgetCdOperation");
        // Page 4 is not the start page, so a relabelling that rebuilt the tabs and fell back to
        // page 0 would show in the check below.
        tabs->setCurrentIndex(4);

        // A failing check returns from the function early. The translator's destructor then
        // removes it from the application, so later tests still see English texts.
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/translations/cdoperationgui_de.qm")));
        QApplication::installTranslator(&german);
        // Widgets learn of the new language through the event loop, hence the polling. The checks
        // after it compare at once and rely on this wait.
        QTRY_COMPARE(tabs->tabText(0), QStringLiteral("Übersicht"));
        QVERIFY(cd.form()->windowTitle().startsWith(QStringLiteral("jorv-CD-Bedienung <CD1>")));
        QCOMPARE(cd.find<QComboBox>("jorvComboBoxActuatorGlobalMode")->itemText(2), QStringLiteral("Hand"));
        // From here on the checks cover what a language switch has to leave alone: the current
        // page, the alarm icon and a text that came from a tag.
        QCOMPARE(tabs->currentIndex(), 4);
        QVERIFY(!tabs->tabIcon(6).isNull());
        QCOMPARE(cd.find<JorvLabelWidget>("jorvLabelOverviewCustomerName")->text(), QStringLiteral("Jorv Customer"));
        QApplication::removeTranslator(&german);
        QTRY_COMPARE(tabs->tabText(0), QStringLiteral("Overview"));
    }

    void screenshots()
    {
        CdOperationForm cd;
        JorvVArray profile;
        JorvVArray setpoints;
        // A gentle wave between 43 and 47, so that the plots show a shape: i = 0 gives 45.0 and i
        // = 14 gives almost 47.0.
        for (int i = 0; i < cdoptest::Databoxes; ++i)
            profile.append(45.0 + 2.0 * std::sin(i / 9.0));
        for (int i = 0; i < cdoptest::Zones; ++i)
            setpoints.append(40.0 + 3.0 * i);
        cd.publish(".Scanner.Profile.Array", profile);
        cd.publish(".FilteredProfile.Array", profile);
        cd.publish(".Actuator.Setpoint.Array", setpoints);
        // The history tag takes one scan per publish, so twenty of them give the colour map a band
        // of rows instead of a single line.
        for (int scan = 0; scan < 20; ++scan)
            cd.publish(".Scanner.Profile.History", profile);
        for (const Page &page : Pages) {
            cd.showPage(page.object);
            cdoptest::saveScreenshot(cd.form(), QString::fromLatin1(page.screenshot));
        }
    }
};

QTEST_MAIN(tst_CdOperationForm)
#include "tst_cdoperationform.moc"
