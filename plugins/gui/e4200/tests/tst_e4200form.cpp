// The E4200 form: identity, pages and resources; the group boxes that follow the system type;
// what connects against a generic instance; help links; which histogram writes; instance
// names that must not place the widget-properties file outside the configuration folder.
#include "e4200tags.h"
#include "ui_e4200widget.h"

#include <jorvcore/plugins/plugininterface.h>
#include <jorvguitest/boundform.h>
#include <jorvguitest/screenshot.h>
#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvhistogramwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <qwt_plot.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>
#include <QtWidgets/QTabWidget>

using e4200test::Kind;
using guitest::BoundForm;

namespace {

const QString Plugin = QStringLiteral("jorv3e4200gui");
const QString Instance = QStringLiteral("AOAI1");

// Ties a tab to what the tests expect of it.
struct Page
{
    const char *object;
    const char *tabText;
    // Used twice: in the tab's help link, and as an id that the help page itself must contain.
    const char *anchor;
    // Ending of the screenshot name; "general" is saved as "e4200-general".
    const char *shot;
};

// The order is the tab order, since designedForm() compares entry i with tab i. The two raw pages
// share the anchors of the plain setpoint and feedback pages.
const Page Pages[] = {
    {"tabGeneralSettings", "General", "E4200GeneralSettings", "general"},
    {"tabInfoStatus", "Info/Status", "E4200StatusInformation", "infostatus"},
    {"tabAddresses", "Addresses", "E4200ActuatorAddresses", "addresses"},
    {"tabStatusDisable", "Status/Disable", "E4200ZoneStatusDisable", "statusdisable"},
    {"tabSetpoints", "Setpoints", "E4200ActuatorSetpoints", "setpoints"},
    {"tabFeedbacks", "Feedbacks", "E4200ActuatorFeedbacks", "feedbacks"},
    {"tabSetpointsRaw", "SP raw", "E4200ActuatorSetpoints", "setpointsraw"},
    {"tabFeedbacksRaw", "FB raw", "E4200ActuatorFeedbacks", "feedbacksraw"},
};

// These three groups are expected to show and hide together.
const char *const TypeGroups[] = {"jorvGroupBoxGeneralSettings1", "jorvGroupBoxGeneralSettings2",
                                  "jorvGroupBoxActuatorPhases"};

// "E4200GeneralSettings" becomes "e4200gui/e4200gui.html#E4200GeneralSettings", the same path
// under which the help page sits in the resources.
QString link(const char *anchor)
{
    return QStringLiteral("e4200gui/e4200gui.html#") + QLatin1String(anchor);
}

// Works on its own copy of the list, so the caller's tags stay complete. The suffix has to match
// in full, leading dot included.
QList<guitest::FakeTag> without(QList<guitest::FakeTag> tags, const QString &suffix)
{
    tags.erase(std::remove_if(tags.begin(), tags.end(), [&](const guitest::FakeTag &t) { return t.suffix == suffix; }),
               tags.end());
    return tags;
}

// Connected: the widget no longer shows its request for the publisher.
bool connected(const QWidget *widget)
{
    // Any other tooltip counts as connected, an empty one too.
    return !widget->toolTip().startsWith(QLatin1String("*** object <"));
}

} // namespace

// Each test slot builds its own form, so no state passes from one to the next through the widgets.
// A slot ending in _data supplies the rows for the slot of the same name, which runs once per row.
class tst_E4200Form : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    // The form's own set-up, as the frame runs it, before any host lays it out.
    void designedForm()
    {
        // A bare widget without plug-in or tags: what is checked here comes from the Designer file
        // alone, before a published value can change it.
        QWidget form;
        Ui::E4200Widget ui;
        ui.setupUi(&form);
        QCOMPARE(form.objectName(), QStringLiteral("E4200Widget"));
        QCOMPARE(form.size(), QSize(789, 562));
        QCOMPARE(form.windowTitle(), QStringLiteral("Jorv MOXA E4200 Configuration - "));
        QCOMPARE(ui.tabWidgetE4200->count(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(ui.tabWidgetE4200->widget(i)->objectName(), QString::fromLatin1(Pages[i].object));
            QCOMPARE(ui.tabWidgetE4200->tabText(i), QString::fromLatin1(Pages[i].tabText));
            QCOMPARE(ui.tabWidgetE4200->tabWhatsThis(i), link(Pages[i].anchor));
        }
        QCOMPARE(ui.tabWidgetE4200->currentIndex(), 0);
        QCOMPARE(ui.tabAddresses->whatsThis(), link("E4200ActuatorAddresses"));
        // The position in this list is the type number: entry 4 is the vovadidaz actuator, for
        // which systemType() returns 4. Reordering the entries would make the box show the wrong
        // type.
        const QStringList types{"slice lip actuator", "waterspray actuator", "dilution actuator",
                                "steam blow box actuator", "vovadidaz actuator", "analog electric IR actuator",
                                "generic MOXA E4200 I/O"};
        QCOMPARE(ui.jorvComboBoxSystemType->count(), types.size());
        for (int i = 0; i < types.size(); ++i)
            QCOMPARE(ui.jorvComboBoxSystemType->itemText(i), types.at(i));
        QCOMPARE(ui.labelSystemType->buddy(), ui.jorvComboBoxSystemType);
        QCOMPARE(ui.labelLinkIpAddresses1->buddy(), ui.jorvListLinkIpAddresses);
        QCOMPARE(ui.jorvLineEditSystemSlowCycleOrBreakDelay->text(), QStringLiteral("10000"));
        QCOMPARE(ui.jorvTableActuatorSetpoints->horizontalHeaderItem(0)->text(), QStringLiteral("position [%]"));
        QCOMPARE(ui.jorvTableActuatorFeedbacksRaw->horizontalHeaderItem(0)->text(), QStringLiteral("position [%,EU]"));
        QVERIFY(ui.jorvTableActuatorSetpoints->isTableEditable());
        QVERIFY(!ui.jorvTableActuatorFeedbacks->isTableEditable());
        QVERIFY(ui.jorvHistogramActuatorSetpoints->pickerActive());
        QCOMPARE(ui.jorvHistogramActuatorFeedbacks->color1(), QColor(192, 0, 0));
    }

    void titleResourcesAndPages()
    {
        // Six zones, one plane and two racks; the row headers checked further down, "zone #6" and
        // "rack #2", follow from these numbers.
        BoundForm e4(Plugin, Instance, e4200test::tags(Kind::AnalogIO, {6, 1, 2}));
        QVERIFY(e4.form());
        QVERIFY(!e4.form()->windowIcon().isNull());
        // Two blanks stand on either side of the instance name, and the text after it must end in
        // a digit. The exact text is left open, so the test does not depend on it.
        const QRegularExpression title(QStringLiteral("^Jorv MOXA E4200 Configuration -  <AOAI1>  \\S.*\\d$"));
        QTRY_VERIFY2(title.match(e4.form()->windowTitle()).hasMatch(), qPrintable(e4.form()->windowTitle()));
        for (const char *language : {"de", "en", "es_MX", "fi", "fr", "it", "ko", "ms", "pt_BR", "pt_PT", "ru", "sv",
                                     "tr", "zh_CN", "zh_TW"})
            QVERIFY2(QFile::exists(QStringLiteral(":/translations/e4200gui_%1.qm").arg(QLatin1String(language))), language);
        for (const char *file : {"e4200gui.jpg", "e4200gui.html", "e4200gui_general.png", "e4200gui_status.png",
                                 "e4201gui_addresses.png", "e4203gui_disable.png", "e4202gui_setpoints.png",
                                 "e4202gui_feedbacks.png", "e4200gui_moxa.jpg"})
            QVERIFY2(QFile::exists(QStringLiteral(":/e4200gui/") + QLatin1String(file)), file);
        QFile help(QStringLiteral(":/e4200gui/e4200gui.html"));
        QVERIFY(help.open(QIODevice::ReadOnly));
        const QByteArray page = help.readAll();
        // A link to an anchor missing from the page would still be sent, so the ids are looked up
        // in the help text itself.
        for (const Page &p : Pages)
            QVERIFY2(page.contains(QByteArray("id=\"") + p.anchor + '"'), p.anchor);

        // Zones 1 to 6 get 20, 30, 40, 50, 60 and 70. With one plane the feedbacks have the same
        // six entries, so the array serves both tags.
        JorvVArray setpoints;
        for (int zone = 0; zone < 6; ++zone)
            setpoints.append(QVariant(20.0 + 10.0 * zone));
        e4.publish(".Actuator.Setpoints", setpoints);
        e4.publish(".Actuator.Feedbacks", setpoints);
        QTRY_COMPARE(e4.find<JorvTableWidget>("jorvTableActuatorSetpoints")->rowCount(), 6);
        QCOMPARE(guitest::headerTexts(e4.find<JorvTableWidget>("jorvTableActuatorSetpoints"), Qt::Vertical).last(),
                 QStringLiteral("zone #6"));
        QCOMPARE(guitest::headerTexts(e4.find<JorvTableWidget>("jorvTableLinkIpAddresses"), Qt::Vertical),
                 (QStringList{"rack #1", "rack #2"}));
        // Comes after the values are published and the table has its rows, so that the pictures
        // show a filled form.
        for (const Page &p : Pages) {
            e4.showPage("tabWidgetE4200", p.object, QSize(789, 562));
            QVERIFY(guitest::saveScreenshot(e4.form(), QStringLiteral("e4200-") + QLatin1String(p.shot)));
        }
    }

    // The slow-cycle fields and the phase table show for the VovadiDaz and the analog electric
    // IR actuator only, and as built until the type's first value arrives.
    void typeGroupsFollowTheSystemType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("4 VovadiDaz") << 4 << true;
        QTest::newRow("5 analog electric IR") << 5 << true;
        QTest::newRow("2 dilution") << 2 << false;
        QTest::newRow("0 slice lip") << 0 << false;
        QTest::newRow("6 generic") << 6 << false;
    }

    void typeGroupsFollowTheSystemType()
    {
        QFETCH(int, type);
        QFETCH(bool, shown);
        // The type tag is left out so that the form binds with its type still unknown; the other
        // VovadiDaz tags are there as usual.
        BoundForm e4(Plugin, QStringLiteral("TH1"),
                     without(e4200test::tags(Kind::VovadiDaz), QStringLiteral(".System.Type")));
        // isHidden() tells whether the group itself was hidden. isVisible() would also be false
        // for a group on a tab that is not in front.
        for (const char *group : TypeGroups)
            QVERIFY2(!e4.find<JorvGroupBoxWidget>(group)->isHidden(), group);
        // The tag was not in the initial list, so it is published whole, with its shape of 1 by 1.
        // The later change needs the value only.
        e4.cd().publish(guitest::FakeTag{QStringLiteral(".System.Type"), JorvVArray{type}, 1, 1});
        e4.cd().settle();
        for (const char *group : TypeGroups)
            QTRY_VERIFY2(e4.find<JorvGroupBoxWidget>(group)->isHidden() != shown, group);
        // Switches to the opposite case: a row that showed the groups goes to type 2 and must hide
        // them, a row that hid them goes to type 4 and must show them. This proves that the groups
        // follow later changes in both directions.
        e4.publish(".System.Type", QVariant(shown ? 2 : 4));
        for (const char *group : TypeGroups)
            QTRY_VERIFY2(e4.find<JorvGroupBoxWidget>(group)->isHidden() == shown, group);
        // Following the published type must not make the combo box write it back.
        QCOMPARE(e4.cd().writes().size(), 0);
    }

    // A generic instance publishes the rack, link and information tags only: exactly the
    // widgets bound to those connect.
    void genericInstanceConnectsItsRackTagsOnly()
    {
        const QList<guitest::FakeTag> generic = e4200test::tags(Kind::Generic);
        QStringList published;
        for (const guitest::FakeTag &tag : generic)
            published.append(tag.suffix);
        // Guards the premise: a tag added to the generic list changes which widgets ought to
        // connect.
        QCOMPARE(published.size(), 10);
        BoundForm e4(Plugin, QStringLiteral("GEN1"), generic);
        // Waits for one widget that must connect before the others are looked at.
        QTRY_VERIFY(connected(e4.find<QWidget>("jorvTableLinkRackStatus")));
        int bound = 0;
        for (QWidget *widget : e4.form()->findChildren<QWidget *>()) {
            // findChildren() also returns labels, tabs and other plain widgets; for them the cast
            // gives null and they are skipped. Auto-connect widgets are left out as well.
            auto *base = dynamic_cast<JorvWidgetBase *>(widget);
            if (!base || qobject_cast<JorvAutoConnectWidget *>(widget))
                continue;
            // Cuts off the four characters of the instance name: "GEN1.Link.TcpPort" becomes
            // ".Link.TcpPort", the form in which the published suffixes are listed. The next line
            // makes sure that the part cut off really was the name.
            const QString suffix = base->getName(0).mid(QStringLiteral("GEN1").size());
            QVERIFY2(base->getName(0).startsWith(QLatin1String("GEN1.")), qPrintable(base->getName(0)));
            QTRY_COMPARE_WITH_TIMEOUT(connected(widget), published.contains(suffix), 2000);
            ++bound;
        }
        // Keeps the loop from passing on too few widgets. A tag-bound widget added to the form or
        // removed from it changes this number.
        QCOMPARE(bound, 31);
        e4.cd().settle();
        QCOMPARE(e4.cd().writes().size(), 0);
    }

    void helpLinks_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("link");
        // The one link that leads to another help document, so it is written out instead of built
        // with link().
        QTest::newRow("address table") << "jorvTableActuatorAddresses" << "tabAddresses"
                                       << "e4200aoai/e4200aoai.html#e4200aoai_actuator_addresses";
        QTest::newRow("phase table") << "jorvTableActuatorPhases" << "tabAddresses" << link("E4200ActuatorAddresses");
        QTest::newRow("zones") << "jorvLineEditSystemNbrZones" << "tabGeneralSettings" << link("E4200GeneralSettings");
        QTest::newRow("system type") << "jorvComboBoxSystemType" << "tabGeneralSettings"
                                     << link("E4200GeneralSettings");
        QTest::newRow("system info") << "jorvListInfoSystem" << "tabInfoStatus" << link("E4200StatusInformation");
        QTest::newRow("zone disable") << "jorvTableActuatorZoneDisable" << "tabStatusDisable"
                                      << link("E4200ZoneStatusDisable");
        QTest::newRow("raw setpoints") << "jorvTableActuatorSetpointsRaw" << "tabSetpointsRaw"
                                       << link("E4200ActuatorSetpoints");
        QTest::newRow("feedbacks") << "jorvTableActuatorFeedbacks" << "tabFeedbacks" << link("E4200ActuatorFeedbacks");
        // An empty link marks a widget for which F1 must send nothing.
        QTest::newRow("rack status: none") << "jorvTableLinkRackStatus" << "tabInfoStatus" << QString();
        QTest::newRow("rack addresses: none") << "jorvTableLinkIpAddresses" << "tabInfoStatus" << QString();
    }

    void helpLinks()
    {
        QFETCH(QString, widget);
        QFETCH(QString, page);
        QFETCH(QString, link);
        // This kind publishes the phase tag, and its type 4 keeps the phase table's group shown,
        // so every widget in the rows can be reached.
        BoundForm e4(Plugin, QStringLiteral("TH1"), e4200test::tags(Kind::VovadiDaz));
        e4.showPage("tabWidgetE4200", qPrintable(page), QSize(789, 562));
        QSignalSpy help(e4.gui().plugin(), SIGNAL(signal_setHelpHyperLink(QString)));
        QTest::keyClick(e4.find<QWidget>(qPrintable(widget)), Qt::Key_F1);
        // A widget without a link sends nothing: the next F1 elsewhere is the first link.
        if (link.isEmpty())
            QTest::keyClick(e4.find<QWidget>("jorvListInfoModules"), Qt::Key_F1);
        // Exactly one signal in both cases. For a widget without a link it comes from the module
        // list, hence the status page's link is expected; had the first F1 sent something too,
        // there would be two.
        QTRY_COMPARE(help.size(), 1);
        // The fetched variable hides the function of the same name, so the function needs the
        // leading colons.
        QCOMPARE(help.at(0).at(0).toString(), link.isEmpty() ? ::link("E4200StatusInformation") : link);
    }

    void onlyTheSetpointHistogramWrites_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("histogram");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("writes");
        QTest::newRow("setpoints") << "tabSetpoints" << "jorvHistogramActuatorSetpoints" << ".Actuator.Setpoints" << true;
        QTest::newRow("feedbacks") << "tabFeedbacks" << "jorvHistogramActuatorFeedbacks" << ".Actuator.Feedbacks" << false;
        QTest::newRow("raw setpoints") << "tabSetpointsRaw" << "jorvHistogramActuatorSetpointsRaw"
                                       << ".Actuator.SetpointsRaw" << false;
        QTest::newRow("raw feedbacks") << "tabFeedbacksRaw" << "jorvHistogramActuatorFeedbacksRaw"
                                       << ".Actuator.FeedbacksRaw" << false;
    }

    void onlyTheSetpointHistogramWrites()
    {
        QFETCH(QString, page);
        QFETCH(QString, histogram);
        QFETCH(QString, tag);
        QFETCH(bool, writes);
        // The analog kind has both raw tags besides the plain ones, so one set of tags serves the
        // four rows.
        BoundForm e4(Plugin, Instance, e4200test::tags(Kind::AnalogIO, {8, 1, 1}));
        JorvVArray values;
        for (int zone = 0; zone < 8; ++zone)
            values.append(QVariant(50.0));
        // All eight bars start at 50, the height at which the mouse takes hold below.
        e4.publish(qPrintable(tag), values);
        e4.showPage("tabWidgetE4200", qPrintable(page), QSize(789, 562));
        auto *plot = e4.find<JorvHistogramWidget>(qPrintable(histogram));
        // A narrow scale: one pixel stays well below the distance to the next rounding boundary.
        plot->setMinMaxY(45.0, 55.0);
        plot->replot();
        QWidget *canvas = plot->canvas();
        // Turns a zone and a value into canvas pixels with the plot's current scales, so it may be
        // used only after the scale is set and replotted.
        auto at = [&](double zone, double value) {
            return QPointF(plot->transform(QwtPlot::xBottom, zone), plot->transform(QwtPlot::yLeft, value));
        };
        // Drags the bar of zone 3 from 50 to 52, with a tiny first move to 50.05. As Qt reports
        // it, a move names no button of its own but has the left one held; the release names the
        // left button with none held any more.
        guitest::sendMouse(canvas, QEvent::MouseButtonPress, at(3, 50.0), Qt::LeftButton, Qt::LeftButton);
        guitest::sendMouse(canvas, QEvent::MouseMove, at(3, 50.05), Qt::NoButton, Qt::LeftButton);
        guitest::sendMouse(canvas, QEvent::MouseMove, at(3, 52.0), Qt::NoButton, Qt::LeftButton);
        guitest::sendMouse(canvas, QEvent::MouseButtonRelease, at(3, 52.0), Qt::LeftButton, Qt::NoButton);
        if (writes)
            QVERIFY(e4.cd().waitForWrites(1));
        // Gives a write that should not happen time to show up, in the read-only rows as well as
        // after the expected one.
        e4.cd().settle();
        const QList<guitest::WriteRequest> written = e4.cd().writes();
        // The whole drag makes a single write, not one per mouse move.
        QCOMPARE(written.size(), writes ? 1 : 0);
        if (writes) {
            QCOMPARE(written.first().name, Instance + tag);
            // Zone 3 on the axis is index 2 in the tag, and the write carries that one value
            // instead of all eight.
            QCOMPARE(written.first().index, 2);
            QCOMPARE(written.first().values, JorvVArray{QVariant(52.0)});
        }
    }

    // The instance name comes from the plug-in list: a name that would lead out of the
    // configuration folder binds the form all the same but names no widget-properties file.
    void instanceNameKeepsThePropertiesFileInside_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<bool>("kept");
        QTest::newRow("plain") << "TH7" << true;
        QTest::newRow("parent folder") << "../TH7" << false;
        QTest::newRow("sub-folder") << "sub/TH7" << false;
        QTest::newRow("dots") << ".." << false;
    }

    void instanceNameKeepsThePropertiesFileInside()
    {
        QFETCH(QString, instance);
        QFETCH(bool, kept);
        const QDir storage(host().storagePath());
        const QDir parent(storage.absolutePath() + QStringLiteral("/.."));
        // Taken before the form exists, so that files already lying in the parent folder do not
        // count against it.
        const QStringList outsideBefore = parent.entryList({QStringLiteral("*.prop*")}, QDir::Files);
        {
            // The inner block destroys the form before the folders are listed, so anything saved
            // on closing is on disk by then.
            BoundForm e4(Plugin, instance, e4200test::tags(Kind::VovadiDaz));
            QTRY_VERIFY(connected(e4.find<QWidget>("jorvTableActuatorSetpoints")));
            // A changed scale is saved at once, under the form's file when it has one.
            auto *plot = e4.find<JorvHistogramWidget>("jorvHistogramActuatorSetpoints");
            // Calls the slot by its name, as a signal would; invokeMethod() returns false if there
            // is no such slot, and the test stops there.
            QVERIFY(QMetaObject::invokeMethod(plot, "setAutoScaleY", Q_ARG(bool, false)));
            QApplication::processEvents();
        }
        const QStringList inside = storage.entryList({QStringLiteral("*.prop*")}, QDir::Files);
        // For "TH7" the file is "TH7.e4200gui.prop.ini". Directory listings hold bare file names,
        // so a name with a slash is settled by the two checks below: nothing new in the parent
        // folder, and no "sub" folder created.
        QCOMPARE(inside.contains(instance + QStringLiteral(".e4200gui.prop.ini")), kept);
        QCOMPARE(parent.entryList({QStringLiteral("*.prop*")}, QDir::Files), outsideBefore);
        QVERIFY(!storage.exists(QStringLiteral("sub")));
    }
};

// Supplies main() with the QApplication that widgets need. The moc include has to follow the
// class, because the class is declared in this source file and not in a header.
QTEST_MAIN(tst_E4200Form)
#include "tst_e4200form.moc"
