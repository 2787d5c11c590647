// The generic test form in the generic GUI plug-in, bound to the fake publisher.
#include <jorvcore/base/jorvvarray.h>
#include <jorvguitest/fakepublisher.h>
#include <jorvguitest/guitesthost.h>
#include <jorvguitest/screenshot.h>

#include <QtTest/QtTest>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

using guitest::FakePublisher;
using guitest::GuiPluginInstance;

namespace {

const char *const Plugin = "jorv3genericgui";
// The leading dot makes this a suffix: the publisher puts its own name before it, so under CD1 the
// whole tag is CD1.MappedProfile.Stats, the name a write request carries.
const char *const Stats = ".MappedProfile.Stats";

// Thirteen statistics, as a CD control publishes them; the form shows the first nine.
JorvVArray statistics()
{
    // Element i holds 1.5 + i, so a cell's text tells which element it came from: row 0 shows 1.5,
    // row 4 shows 5.5 and row 8, the last row of the form, shows 9.5. Elements 9 to 12 have no
    // row.
    JorvVArray values;
    for (int i = 0; i < 13; ++i)
        values.append(QVariant(1.5 + i));
    return values;
}

QTableWidget *table(QWidget *form)
{
    return form->findChild<QTableWidget *>(QStringLiteral("jorvTable"));
}

QString cellText(QWidget *form, int row)
{
    // A cell without an item reads as an empty text. Tests can therefore poll a cell before its
    // first value arrives, and compare it with QString() when nothing is bound.
    QTableWidgetItem *item = table(form)->item(row, 0);
    return item ? item->text() : QString();
}

} // namespace

// Tests that need a publisher declare it before the GUI instance. Locals are destroyed in reverse
// order, so the form goes away before the publisher it is bound to. Keep that order in new tests.
class tst_GenericForm : public QObject
{
    Q_OBJECT
private:
    // Made in initTestCase and dropped in cleanupTestCase, which QtTest runs once before the first
    // test and once after the last, so the tests share one shown window.
    std::unique_ptr<guitest::TestHostWindow> m_host;

private slots:
    void initTestCase()
    {
        m_host = std::make_unique<guitest::TestHostWindow>();
        m_host->show();
    }
    void cleanupTestCase() { m_host.reset(); }

    void widgetsOfTheForm_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("toolTip");
        // %1 takes the object name of each row. CD1 is the instance name the plug-in is loaded
        // under, and NotYetAssigned is the tag name of a widget that has no statistics to show.
        const QString unbound = QStringLiteral("*** object <%1> requesting connection to publisher <CD1.NotYetAssigned> ***");
        // The object name doubles as the row name, so a failure report names the widget at once.
        auto add = [&](const char *object, const char *kind, int row, int column, QString tip) {
            QTest::newRow(object) << QString::fromLatin1(object) << QString::fromLatin1(kind) << row << column << tip;
        };
        add("jorvAutoConnect", "JorvAutoConnectWidget", 0, 0, QStringLiteral("JorvAutoConnectWidget subscriber binary interface"));
        add("jorvCheckBox", "JorvCheckBoxWidget", 1, 0, unbound.arg(QStringLiteral("jorvCheckBox")));
        add("jorvRadioButton", "JorvRadioButtonWidget", 1, 1, unbound.arg(QStringLiteral("jorvRadioButton")));
        add("jorvComboBox", "JorvComboBoxWidget", 2, 0, unbound.arg(QStringLiteral("jorvComboBox")));
        add("jorvPushButton", "JorvPushButtonWidget", 2, 1, unbound.arg(QStringLiteral("jorvPushButton")));
        add("jorvHistogram", "JorvHistogramWidget", 3, 0, unbound.arg(QStringLiteral("jorvHistogram")));
        add("jorvAnalogPlot", "JorvAnalogPlotWidget", 3, 1, unbound.arg(QStringLiteral("jorvAnalogPlot")));
        add("jorvLCDNumber", "JorvLCDNumberWidget", 5, 0, unbound.arg(QStringLiteral("jorvLCDNumber")));
        add("jorvSlider", "JorvSliderWidget", 5, 1, unbound.arg(QStringLiteral("jorvSlider")));
        add("jorvLineEdit", "JorvLineEditWidget", 6, 0, unbound.arg(QStringLiteral("jorvLineEdit")));
        add("jorvProgressBar", "JorvProgressBarWidget", 6, 1, unbound.arg(QStringLiteral("jorvProgressBar")));
        // The one row whose tip asks for a published tag; its CD1 comes from the instance name as
        // well.
        add("jorvTable", "JorvTableWidget", 7, 0, QStringLiteral("*** object <jorvTable> requesting connection to publisher <CD1.MappedProfile.Stats> ***"));
        add("jorvList", "JorvListWidget", 7, 1, unbound.arg(QStringLiteral("jorvList")));
        add("jorvLabel", "JorvLabelWidget", 8, 1, unbound.arg(QStringLiteral("jorvLabel")));
    }
    // Without a publisher every tag-bound widget waits for its tag.
    void widgetsOfTheForm()
    {
        QFETCH(QString, object);
        QFETCH(QString, kind);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, toolTip);
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        // Everything below needs the form, so a plug-in that did not load ends the row here, with
        // the loader's own message.
        QVERIFY2(gui.isLoaded(), qPrintable(gui.errorString()));
        QWidget *form = gui.widget();
        auto *grid = form->findChild<QGridLayout *>(QStringLiteral("gridLayoutGenericWidget"));
        QVERIFY(grid);
        // Ties the grid to the form itself, so that the rows and columns of the data table are
        // cells of the form's layout and not of some inner panel.
        QCOMPARE(grid->parentWidget(), form);
        QWidget *widget = form->findChild<QWidget *>(object);
        QVERIFY(widget);
        // QCOMPARE on two char pointers compares the texts, not the addresses. className() gives
        // the class of the object itself, so a plain QCheckBox in place of a JorvCheckBoxWidget
        // fails here.
        QCOMPARE(widget->metaObject()->className(), qPrintable(kind));
        // itemAtPosition() returns null for an empty cell, hence the check before the item is
        // used.
        QLayoutItem *cell = grid->itemAtPosition(row, column);
        QVERIFY(cell);
        QCOMPARE(cell->widget(), widget);
        QCOMPARE(widget->toolTip(), toolTip);
    }

    void layoutAndTexts()
    {
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"), {QStringLiteral("-s")});
        QWidget *form = gui.widget();
        // Read at once, while the title is still the designed text. The next check polls until the
        // instance name has been added; anything that runs the event loop in between could let the
        // longer title in too early.
        QCOMPARE(form->windowTitle(), QStringLiteral("jorv-genericgui"));
        QTRY_VERIFY2(form->windowTitle().startsWith(QStringLiteral("jorv-genericgui <CD1>  ")), qPrintable(form->windowTitle()));
        auto *grid = form->findChild<QGridLayout *>(QStringLiteral("gridLayoutGenericWidget"));
        QCOMPARE(grid->contentsMargins().left(), 9);
        // Row 4 and cell (8, 0) are empty and cell (0, 1) holds a spacer. These are the cells that
        // widgetsOfTheForm_data gives to no widget, so a change to the grid touches both tests.
        for (int column = 0; column < 2; ++column)
            QVERIFY(!grid->itemAtPosition(4, column));
        QVERIFY(!grid->itemAtPosition(8, 0));
        QVERIFY(grid->itemAtPosition(0, 1)->spacerItem());

        QTableWidget *stats = table(form);
        // No publisher runs in this test, so the nine rows come from the form and not from the
        // number of values received.
        QCOMPARE(stats->rowCount(), 9);
        QCOMPARE(stats->columnCount(), 1);
        QCOMPARE(stats->horizontalHeaderItem(0)->text(), QStringLiteral("mapped"));
        QStringList rows;
        for (int row = 0; row < stats->rowCount(); ++row)
            rows << stats->verticalHeaderItem(row)->text();
        // Row n shows element n of the tag, so the order of these labels gives the values their
        // meaning: AVRG is element 3 and MIN element 4, the two that the tests below change.
        QCOMPARE(rows, QStringList({"1ST", "LAST", "MAX", "AVRG", "MIN", "DIFF", "2SIG", "DIFF[%]", "2SIG[%]"}));
        // Equal minimum and maximum widths fix the table at 180 pixels.
        QCOMPARE(stats->minimumWidth(), 180);
        QCOMPARE(stats->maximumWidth(), 180);
        QCOMPARE(stats->property("count").toInt(), 9);
    }

    // The table shows the nine statistics of the instance the GUI instance is named after;
    // every other widget stays unconnected.
    void showsTheInstancesStatistics()
    {
        FakePublisher cd(QStringLiteral("CD1"));
        cd.publish({QString::fromLatin1(Stats), statistics()});
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        QWidget *form = gui.widget();
        // Polls the last row (1.5 + 8 = 9.5). Once it is filled, the first row is compared without
        // waiting.
        QTRY_COMPARE(cellText(form, 8), QStringLiteral("9.5"));
        QCOMPARE(cellText(form, 0), QStringLiteral("1.5"));
        // Thirteen values have arrived, yet the table must not grow beyond its nine rows.
        QCOMPARE(table(form)->rowCount(), 9);
        QCOMPARE(form->findChild<QWidget *>(QStringLiteral("jorvCheckBox"))->toolTip(),
                 QStringLiteral("*** object <jorvCheckBox> requesting connection to publisher <CD1.NotYetAssigned> ***"));

        // One value sent for index 3: row 3 goes from 4.5 to 7.25.
        cd.update(QString::fromLatin1(Stats), JorvVArray{QVariant(7.25)}, 3);
        QTRY_COMPARE(cellText(form, 3), QStringLiteral("7.25"));

        // The picture is of the whole host window, so the form's tab has to be current. The page
        // known to the tab widget is the form's parent, not the form.
        m_host->tabs()->setCurrentWidget(form->parentWidget());
        QVERIFY(guitest::saveScreenshot(form->window(), QStringLiteral("generic-gui")));
    }

    void nameOfNoInstanceBindsNothing()
    {
        FakePublisher cd(QStringLiteral("CD1"));
        cd.publish({QString::fromLatin1(Stats), statistics()});
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD9"));
        QWidget *form = gui.widget();
        // An empty cell right after loading would prove nothing, as values could still be on their
        // way. Settling first gives a wrong binding time to show.
        cd.settle();
        QCOMPARE(cellText(form, 0), QString());
        // The tip names CD9, so the tag is built from the instance name, whichever publisher
        // happens to run.
        QCOMPARE(table(form)->toolTip(),
                 QStringLiteral("*** object <jorvTable> requesting connection to publisher <CD9.MappedProfile.Stats> ***"));
    }

    // An edited cell is a write request to the publisher, which accepts or refuses it;
    // the table then shows what the publisher holds.
    void editReachesThePublisher_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("shown");
        // Accepted, the typed 42 stays; refused, the cell returns to element 4 of statistics(),
        // 1.5 + 4 = 5.5.
        QTest::newRow("accepted") << false << QStringLiteral("42");
        QTest::newRow("refused") << true << QStringLiteral("5.5");
    }
    void editReachesThePublisher()
    {
        QFETCH(bool, refuse);
        QFETCH(QString, shown);
        FakePublisher cd(QStringLiteral("CD1"));
        cd.publish({QString::fromLatin1(Stats), statistics()});
        cd.setRefusing(QString::fromLatin1(Stats), refuse);
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        QWidget *form = gui.widget();
        // The edit has to wait for the first value: before it the cell may have no item to edit,
        // and a value arriving later would overwrite the typed text.
        QTRY_COMPARE(cellText(form, 4), QStringLiteral("5.5"));

        QTableWidget *stats = table(form);
        stats->setCurrentCell(4, 0);
        // setText() makes the table report a changed item, as a finished edit does, without
        // opening an editor.
        stats->item(4, 0)->setText(QStringLiteral("42"));

        QVERIFY(cd.waitForWrites(1));
        const guitest::WriteRequest write = cd.writes().first();
        QCOMPARE(write.name, QStringLiteral("CD1.MappedProfile.Stats"));
        // The request carries the edited element alone, not the nine values shown, so the other
        // statistics are not written.
        QCOMPARE(write.index, 4);
        QCOMPARE(write.values.size(), 1);
        QCOMPARE(write.values.at(0).toString(), QStringLiteral("42"));
        QCOMPARE(cd.value(QString::fromLatin1(Stats), 4).toString(), shown);
        // Polled because the cell holds the typed 42 until the publisher's answer comes back; when
        // refused it then changes to 5.5.
        QTRY_COMPARE(cellText(form, 4), shown);
        // Counted last, after the cell has taken the publisher's value: showing that value must
        // not pass for another edit and cause a second write.
        QCOMPARE(cd.writes().size(), 1);
    }
};

QTEST_MAIN(tst_GenericForm)
#include "tst_genericform.moc"
