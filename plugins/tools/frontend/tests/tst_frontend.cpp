// The tag browser loaded by the real loader into a stand-in of the window host, over tags
// published through the real cloud.
#include <tooltest.h>

#include <jorvguitest/fakepublisher.h>
#include <jorvguitest/screenshot.h>

#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QJsonObject>
#include <QtCore/QPluginLoader>
#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTextEdit>

#include <memory>

using guitest::FakePublisher;
using guitest::FakeTag;
using guitest::GuiPluginInstance;
using namespace tooltest;

namespace {

const char *const Plugin = "jorv3frontend";

// Finds the window by its widget class name; daemonHostMakesNoWindow relies on null when there is
// none.
QWidget *browser(const guitest::GuiPluginInstance &gui)
{
    return toolWindow(gui, "FrontEndWidget");
}

// Used as a mask in placesTheWindow, so a standalone window may carry further flags besides these.
const Qt::WindowFlags StandaloneHints = Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint
                                        | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint;

// The names the pattern cases choose from.
const QStringList PatternNames{"CD1.Setup.NbrZones", "CD1xSetup.NbrZones", "CD1.Setup.NbrZonesMax",
                               "CD2.Setup.NbrZones", "XD1.Scanner.Value"};

// Words the form's title and count the way a catalogue would.
class FormTranslator : public QTranslator
{
public:
    // A translator without a loaded catalogue reports itself empty, and installTranslator would
    // then return false without announcing a language change.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // A null string tells Qt that this translator has no wording, so the source text is kept
        // for the rest of the form.
        if (qstrcmp(context, "FrontEndWidget") != 0)
            return QString();
        if (qstrcmp(source, "frontend tag browser") == 0)
            return QStringLiteral("Tag-Browser");
        if (qstrcmp(source, "matching count: %1") == 0)
            return QStringLiteral("Treffer: %1");
        return QString();
    }
};

} // namespace

class tst_FrontEnd : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<guitest::TestHostWindow> m_host;
    std::unique_ptr<FakePublisher> m_cd1, m_cd2, m_xd1;
    std::unique_ptr<GuiPluginInstance> m_gui;
    // Belongs to the plug-in instance, so it must not be used once m_gui is reset.
    QWidget *m_window = nullptr;

    QListWidget *publications() const { return control<QListWidget>(m_window, "listWidgetPublicationList"); }
    QTabWidget *tabs() const { return m_host->tabs(); }

    // Subscribes the window to a listed tag by clicking it.
    bool subscribe(const QString &name)
    {
        // The item must also be visible under the current pattern, or the click cannot hit it;
        // that is why the filter tests clear the pattern when they finish.
        QListWidgetItem *item = itemNamed(publications(), name);
        if (!item)
            return false;
        click(publications(), item);
        // The click counts as done when the tag's name has reached the field from which
        // CreateSubscription reads it.
        return control<QLineEdit>(m_window, "lineEditSubscription")->text() == name;
    }
    void typePattern(const QString &text)
    {
        // Typed with key events, so the field reacts as it does to a user. For an empty text the
        // Backspace on the selection does the whole job.
        auto *field = control<QLineEdit>(m_window, "lineEditSubscribePattern");
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

private slots:
    void initTestCase()
    {
        // The host window comes first because the plug-in docks its own window in the host's tabs
        // at load.
        m_host = std::make_unique<guitest::TestHostWindow>();
        m_host->show();
        m_cd1 = std::make_unique<FakePublisher>(QStringLiteral("CD1"));
        // A tag's full name is the publisher's name with the text appended, so "xSetup.NbrZones"
        // becomes CD1xSetup.NbrZones, with an x where the first tag has a full stop. The numbers
        // after the values are columns and then rows: Row.Array has 5 columns in 1 row,
        // Matrix.Array 3 columns in 4 rows.
        m_cd1->publish({{".Setup.NbrZones", {12}}, {"xSetup.NbrZones", {1}}, {".Setup.NbrZonesMax", {300}},
                        {".Scanner.Profile.Array", {0.5, 1.0, 1.5, 2.0, 2.5, 3.0}},
                        {".Row.Array", {1, 2, 3, 4, 5}, 5, 1},
                        {".Matrix.Array", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3, 4}});
        m_cd2 = std::make_unique<FakePublisher>(QStringLiteral("CD2"));
        m_cd2->publish({{".Setup.NbrZones", {8}}});
        m_xd1 = std::make_unique<FakePublisher>(QStringLiteral("XD1"));
        m_xd1->publish({{".Scanner.Value", {QStringLiteral("text")}}});

        // Loaded after the publishers have published, so the window has to learn of names that are
        // older than itself.
        m_gui = std::make_unique<GuiPluginInstance>(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        QVERIFY2(m_gui->isLoaded(), qPrintable(m_gui->errorString()));
        m_window = browser(*m_gui);
        QVERIFY(m_window);
        // The page must be the current one, since the tests send mouse clicks to widgets that have
        // to be on screen.
        tabs()->setCurrentWidget(m_window->parentWidget());
        // the names the cloud knew at the load arrive as its replay
        for (const QString &name : PatternNames)
            QTRY_VERIFY2(itemNamed(publications(), name), qPrintable(name));
    }
    void cleanupTestCase()
    {
        // The plug-in goes first, while the tags it may be subscribed to and the host that holds
        // its window still exist.
        m_gui.reset();
        m_xd1.reset();
        m_cd2.reset();
        m_cd1.reset();
        m_host.reset();
    }

    void identity()
    {
        // The metadata is read from the file itself, apart from the instance already loaded, so it
        // shows what a loader sees beforehand.
        QPluginLoader file(qEnvironmentVariable("JORV_BUILD_DIR") + QStringLiteral("/plugins/jorv3frontend.so"));
        const QJsonObject metadata = file.metaData();
        QCOMPARE(metadata.value(QStringLiteral("IID")).toString(), QStringLiteral("JorvPlugin.PluginInterface.FrontEnd/3.1"));
        QCOMPARE(metadata.value(QStringLiteral("className")).toString(), QStringLiteral("FrontEnd"));
        jvl::PluginInterface *root = m_gui->plugin();
        QCOMPARE(root->metaObject()->className(), "jvl::FrontEnd");
        // Casting by the interface's id string is what qobject_cast does for an interface; it
        // gives null if the class does not declare it.
        QVERIFY(root->qt_metacast("JorvPlugin.PluginInterface/1.0"));
        QCOMPARE(root->RequestLocalPluginDesc(), QStringLiteral("General FrontEnd Browser"));
        QCOMPARE(root->GetLocalPluginName(), QStringLiteral("frontend"));
        QCOMPARE(m_window->metaObject()->className(), "jvl::FrontEndWidget");
    }

    void placesTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("docked");
        QTest::addColumn<QString>("title");
        // Without a title argument the tab is named after the plug-in and its instance. The rows
        // for -S and -standalone keep that title and stay docked, which pins the switches to the
        // exact spellings -s and --standalone.
        QTest::newRow("no title argument") << QStringList{} << true << QStringLiteral("frontend <CD1>");
        QTest::newRow("title argument") << QStringList{QStringLiteral("-t=Profiles")} << true << QStringLiteral("Profiles");
        QTest::newRow("-S is no switch") << QStringList{QStringLiteral("-S")} << true << QStringLiteral("frontend <CD1>");
        QTest::newRow("-standalone is no switch") << QStringList{QStringLiteral("-standalone")} << true
                                                  << QStringLiteral("frontend <CD1>");
        // The title is left empty because it is compared for docked windows alone.
        QTest::newRow("-s") << QStringList{QStringLiteral("-s")} << false << QString();
        QTest::newRow("--standalone") << QStringList{QStringLiteral("--standalone")} << false << QString();
    }
    void placesTheWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, docked);
        QFETCH(QString, title);
        // Counted before the load, since both the insertion index and the final check start from
        // this number.
        const int before = tabs()->count();
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"), arguments);
        QWidget *window = browser(gui);
        QVERIFY(window);
        // Turns null when the window is deleted, which lets the test see that after the unload
        // without touching the freed window.
        QPointer<QWidget> watched(window);
        if (docked) {
            // inserted at count() - 3: before the host's own three pages
            QCOMPARE(tabs()->count(), before + 1);
            // With the suite's own browser page in front of the host's three pages, before is 4
            // and the new page lands at index 1.
            const int index = before - 3;
            // The id keeps the object names apart, as the suite's first browser runs under the
            // same instance name.
            const QString page = QStringLiteral("frontendCD1") + QString::number(gui.id());
            QCOMPARE(tabs()->widget(index)->objectName(), QStringLiteral("tab") + page);
            QCOMPARE(tabs()->widget(index)->layout()->objectName(), QStringLiteral("verticalLayout") + page);
            QCOMPARE(tabs()->tabText(index), title);
            QCOMPARE(window->parentWidget(), tabs()->widget(index));
            QVERIFY(window->isVisibleTo(tabs()->widget(index)));
        } else {
            QVERIFY(window->isVisible());
            QCOMPARE(tabs()->count(), before);
            QVERIFY(window->isWindow());
            QCOMPARE(window->windowFlags() & StandaloneHints, StandaloneHints);
        }
        // Unloaded by hand rather than at the end of the scope, so that the lines below can check
        // what it left behind.
        gui.unload();
        QVERIFY(!watched);
        QCOMPARE(tabs()->count(), before);
    }

    void daemonHostMakesNoWindow()
    {
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        // The GUI type belongs to the cloud shared by the whole process, so it is set back at the
        // end for the tests that follow.
        cloud->setGuiType(jvl::CloudInstance::NoGui);
        const int before = tabs()->count();
        {
            // The inner block unloads this instance before the GUI type is set back, so load and
            // unload run under the same setting.
            GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
            QVERIFY2(gui.isLoaded(), qPrintable(gui.errorString()));
            QVERIFY(!browser(gui));
            QCOMPARE(tabs()->count(), before);
        }
        cloud->setGuiType(jvl::CloudInstance::Gui);
    }

    // The typed text, the case switch, and the names it shows of PatternNames.
    void patternFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QStringList>("shown");
        // Text without an anchor or wildcard may stand anywhere in the name, which is why
        // NbrZonesMax is found as well.
        QTest::newRow("NbrZones is *NbrZones*") << "NbrZones" << true
            << QStringList{"CD1.Setup.NbrZones", "CD1xSetup.NbrZones", "CD1.Setup.NbrZonesMax", "CD2.Setup.NbrZones"};
        QTest::newRow("^CD1 is CD1*") << "^CD1" << true
            << QStringList{"CD1.Setup.NbrZones", "CD1xSetup.NbrZones", "CD1.Setup.NbrZonesMax"};
        // The end anchor drops CD1.Setup.NbrZonesMax, which the first row still shows.
        QTest::newRow("Zones$ is *Zones") << "Zones$" << true
            << QStringList{"CD1.Setup.NbrZones", "CD1xSetup.NbrZones", "CD2.Setup.NbrZones"};
        // CD1xSetup.NbrZones would appear here if the full stop stood for any character, as it
        // does in a regular expression.
        QTest::newRow("^...$ is the name, a full stop only itself") << "^CD1.Setup.NbrZones$" << true
            << QStringList{"CD1.Setup.NbrZones"};
        // The question mark stands for exactly one character at the start of the name, so C and X
        // both fit, while CD2 fails on its last digit.
        QTest::newRow("?D1 is ?D1*") << "?D1" << true
            << QStringList{"CD1.Setup.NbrZones", "CD1xSetup.NbrZones", "CD1.Setup.NbrZonesMax", "XD1.Scanner.Value"};
        QTest::newRow("empty is *") << "" << true << PatternNames;
        QTest::newRow("*cd1* ignoring case") << "*cd1*" << true
            << QStringList{"CD1.Setup.NbrZones", "CD1xSetup.NbrZones", "CD1.Setup.NbrZonesMax"};
        // The same text as in the row above, with case respected: the names are written CD1, so
        // none of them is left.
        QTest::newRow("*cd1* with case") << "*cd1*" << false << QStringList{};
        // The set allows 2 or X as the third character. CD1 fails there, and XD1 already fails on
        // its first letter.
        QTest::newRow("a set") << "^CD[2X]" << false << QStringList{"CD2.Setup.NbrZones"};
    }
    void patternFilter()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ignoreCase);
        QFETCH(QStringList, shown);
        auto *ignore = control<QCheckBox>(m_window, "checkBoxSubscribePatternIgnoreCase");
        // Set before the typing, so that the pattern is applied with the case rule of this row.
        ignore->setChecked(ignoreCase);
        typePattern(typed);
        QCOMPARE(control<QLineEdit>(m_window, "lineEditSubscribePattern")->text(), typed);

        QStringList visible;
        int count = 0;
        // The filter hides items and leaves them in the list. The label counts each visible item,
        // so tags outside PatternNames, such as CD1.Matrix.Array, enter the count but not the
        // compared names.
        for (int i = 0; i < publications()->count(); ++i) {
            QListWidgetItem *item = publications()->item(i);
            count += item->isHidden() ? 0 : 1;
            if (!item->isHidden() && PatternNames.contains(item->text()))
                visible << item->text();
        }
        // Both lists are sorted because the order of the window's list is not what is tested here.
        visible.sort();
        shown.sort();
        QCOMPARE(visible, shown);
        QCOMPARE(control<QLabel>(m_window, "labelMatchingCount")->text(), QStringLiteral("matching count: %1").arg(count));

        // Puts back the unfiltered list that later tests need for their clicks.
        ignore->setChecked(true);
        typePattern(QString());
    }

    // A notice for another instance's window changes nothing, not even the count.
    void noticeForAnotherInstance()
    {
        auto *label = control<QLabel>(m_window, "labelMatchingCount");
        const QString before = label->text();
        const int items = publications()->count();
        // The slot is called by name through the meta-object, so the test needs no access to the
        // widget's class. invokeMethod returns false if no slot fits the name and argument types,
        // and in the same thread it runs the slot before it returns. The id plus 1000 is meant to
        // match no loaded instance.
        QVERIFY(QMetaObject::invokeMethod(m_window, "UserNewPublicationSlot", Q_ARG(UNIQUID, m_gui->id() + 1000),
                                          Q_ARG(QString, "Other.Value"), Q_ARG(PLUGINID, 1), Q_ARG(JORVID, 1),
                                          Q_ARG(UserDataProperty, UserDataProperty()), Q_ARG(JorvVArray, JorvVArray{}),
                                          Q_ARG(bool, true)));
        QCOMPARE(publications()->count(), items);
        QCOMPARE(label->text(), before);
    }

    void publicationComesAndGoes()
    {
        const int items = publications()->count();
        // Published while the window is open, unlike the tags of initTestCase; the notice takes
        // its time, hence the polling.
        m_cd2->publish({{".Extra.Value", {1.0}}});
        QTRY_VERIFY(itemNamed(publications(), "CD2.Extra.Value"));
        // Exactly one more item, so the notice has not been entered twice.
        QCOMPARE(publications()->count(), items + 1);
        m_cd2->remove(".Extra.Value");
        QTRY_VERIFY(!itemNamed(publications(), "CD2.Extra.Value"));
        QCOMPARE(publications()->count(), items);
    }

    void updateLine_data()
    {
        QTest::addColumn<bool>("subscribed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        // Three values from index 2 give the range [2..4]. The line carries the subscribed name,
        // although the call passes Some.Name.
        QTest::newRow("update") << true << 0 << "CD1.Scanner.Profile.Array [2..4] <\"X\"> = 1.5, 2, 3";
        // Status -1 hides the values and the range, even though the call passes both.
        QTest::newRow("publisher down") << true << -1 << "CD1.Scanner.Profile.Array <\"X\"> : publisher down";
        // Without a subscription there is no name to prefer, so the one passed in the call is
        // shown.
        QTest::newRow("unsubscribed") << false << 0 << "Some.Name <\"X\"> : unsubscribed publisher";
    }
    void updateLine()
    {
        QFETCH(bool, subscribed);
        QFETCH(int, status);
        QFETCH(QString, line);
        QVERIFY(subscribe("CD1.Scanner.Profile.Array"));
        auto *text = control<QTextEdit>(m_window, "textEditValues");
        // the subscription's first update, through the cloud
        QTRY_VERIFY2(text->toPlainText().startsWith("CD1.Scanner.Profile.Array [0..5] <\"fake publisher\"> = 0.5, 1, 1.5"),
                     qPrintable(text->toPlainText()));
        if (!subscribed) {
            // The button acts on the press, so the text has changed by the time mouseClick
            // returns.
            QTest::mouseClick(control<QPushButton>(m_window, "pushButtonUnSubscribe"), Qt::LeftButton);
            QCOMPARE(text->toPlainText(), QStringLiteral("gone..."));
        }
        QVERIFY(QMetaObject::invokeMethod(m_window, "UserUpdateWithNameSlot", Q_ARG(QString, "Some.Name"),
                                          Q_ARG(JorvVArray, (JorvVArray{1.5, 2, 3})), Q_ARG(int, 2), Q_ARG(int, status),
                                          Q_ARG(QVariant, QVariant("X"))));
        QCOMPARE(text->toPlainText(), line);
        QCOMPARE(control<QLineEdit>(m_window, "lineEditUpdateSource")->text(), QStringLiteral("X"));
    }

    // The shape shows in the table: a single row of several columns as one column without
    // column headers; a matrix as rows and columns with them. The properties panel says so.
    void tableShape_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("header");
        // The row name gives the tag's shape, 1 row of 5 columns; the numbers give the table's, 5
        // rows of 1 column, because the view swaps the two.
        QTest::newRow("1x5") << "CD1.Row.Array" << 5 << 1 << false;
        QTest::newRow("4x3") << "CD1.Matrix.Array" << 4 << 3 << true;
    }
    void tableShape()
    {
        QFETCH(QString, name);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(bool, header);
        QVERIFY(subscribe(name));
        auto *table = control<QTableWidget>(m_window, "jorvTableValues");
        // Polled because the table gets its rows when data arrives, not at the click.
        QTRY_COMPARE(table->rowCount(), rows);
        QCOMPARE(table->columnCount(), columns);
        QCOMPARE(table->horizontalHeader()->isVisibleTo(table), header);
        // The panel shows the tag's own rows and not those of the swapped view: 1 for Row.Array,
        // whose table has 5 rows, and 4 for the matrix.
        QCOMPARE(control<QLineEdit>(m_window, "lineEditRows")->text(), QString::number(header ? 4 : 1));
        QCOMPARE(control<QLineEdit>(m_window, "lineEditGlobal")->text(), QStringLiteral("local"));
        QCOMPARE(control<QLineEdit>(m_window, "lineEditType")->text(), QStringLiteral("int"));
        // Compared by its beginning, since the date and time follow the two blanks.
        QVERIFY(m_window->windowTitle().startsWith(QStringLiteral("frontend tag browser<CD1>  <%1>  ").arg(name)));
    }

    // Plot and table windows follow their tag while open; closed, they end their
    // subscriptions and are freed.
    void closedDataWindowsAreFreed()
    {
        const QString name = QStringLiteral("CD1.Setup.NbrZonesMax");
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        // Both windows are opened while the browser is subscribed, because the table window takes
        // its name and shape from that subscription.
        QVERIFY(subscribe(name));
        QTest::mouseClick(control<QPushButton>(m_window, "pushButtonDataPlot"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(m_window, "pushButtonDataTable"), Qt::LeftButton);
        // Ends the browser's own subscription, so that the two windows hold the ones counted
        // further down. It also shows that they live on without it.
        QTest::mouseClick(control<QPushButton>(m_window, "pushButtonUnSubscribe"), Qt::LeftButton);
        QPointer<QWidget> plot, table;
        // The data windows have no parent, so they are found among the top-level widgets, by class
        // name.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qstrcmp(w->metaObject()->className(), "jvl::DataPlot") == 0)
                plot = w;
            if (qstrcmp(w->metaObject()->className(), "jvl::DataTable") == 0)
                table = w;
        }
        QVERIFY(plot && table);
        QVERIFY(table->isVisible());
        // The tag is a single value, for which CreateDataTable chooses a height of 30 instead of
        // 400.
        QCOMPARE(table->size(), QSize(300, 30));
        auto *cells = qobject_cast<QTableWidget *>(table.data());
        QTRY_COMPARE(cells->rowCount(), 1);
        QTRY_VERIFY(cells->item(0, 0) && cells->item(0, 0)->text() == QStringLiteral("300"));

        // each subscription that ends leaves its publication
        QSignalSpy ended(cloud, &jvl::CloudInstance::Signal_NameRemoved);
        QVERIFY(plot->close());
        QVERIFY(table->close());
        // The windows are freed through deleteLater, which needs the event loop that the polling
        // runs.
        QTRY_VERIFY(!plot && !table);
        QCOMPARE(ended.count(), 2);
        QCOMPARE(ended.at(0).at(0).toString(), name);
        QCOMPARE(ended.at(1).at(0).toString(), name);
        // what the tag sends now reaches no closed window
        m_cd1->update(".Setup.NbrZonesMax", {301});
        m_cd1->settle();
    }

    void remoteNoticesByNameAndSource()
    {
        auto *remote = control<QListWidget>(m_window, "listWidgetRemotePublicationList");
        const UserDataProperty property(QStringLiteral("far"), 3, 1, QVariant::Double, true);
        // The third source repeats the first, so its notice replaces that item and two remain
        // instead of three. The id -1 is not the window's own, yet the notices are accepted.
        for (const char *source : {"127.0.0.1:4801", "127.0.0.1:4802", "127.0.0.1:4801"})
            QVERIFY(QMetaObject::invokeMethod(m_window, "slot_UserNewRemotePublication", Q_ARG(UNIQUID, -1),
                                              Q_ARG(QString, source), Q_ARG(QString, "Far.Value"),
                                              Q_ARG(UserDataProperty, property), Q_ARG(bool, true)));
        QCOMPARE(remote->findItems("Far.Value", Qt::MatchExactly).size(), 2);
        // Withdraws the name for the second source alone; the item of the other source has to
        // stay.
        QVERIFY(QMetaObject::invokeMethod(m_window, "slot_UserNewRemotePublication", Q_ARG(UNIQUID, -1),
                                          Q_ARG(QString, "127.0.0.1:4802"), Q_ARG(QString, "Far.Value"),
                                          Q_ARG(UserDataProperty, property), Q_ARG(bool, false)));
        QCOMPARE(remote->findItems("Far.Value", Qt::MatchExactly).size(), 1);

        click(remote, itemNamed(remote, "Far.Value"));
        QCOMPARE(control<QLineEdit>(m_window, "lineEditRemotePublicationSelected")->text(), QStringLiteral("127.0.0.1:4801"));
        QCOMPARE(control<QLineEdit>(m_window, "lineEditSubscription")->text(), QStringLiteral("Far.Value"));
        // A remote name comes without a local plug-in id, so the field stays blank, while type and
        // reach are taken from the notice's property.
        QCOMPARE(control<QLineEdit>(m_window, "lineEditPluginId")->text(), QString());
        QCOMPARE(control<QLineEdit>(m_window, "lineEditGlobal")->text(), QStringLiteral("global"));
        QCOMPARE(control<QLineEdit>(m_window, "lineEditType")->text(), QStringLiteral("double"));
        QTest::mouseClick(control<QPushButton>(m_window, "pushButtonUnSubscribe"), Qt::LeftButton);
        // Withdraws the last remote item, so the list is empty again for the tests that follow.
        QVERIFY(QMetaObject::invokeMethod(m_window, "slot_UserNewRemotePublication", Q_ARG(UNIQUID, -1),
                                          Q_ARG(QString, "127.0.0.1:4801"), Q_ARG(QString, "Far.Value"),
                                          Q_ARG(UserDataProperty, property), Q_ARG(bool, false)));
    }

    // A new language words the title and the count anew; the subscribed name stays.
    void languageChange()
    {
        QVERIFY(subscribe(QStringLiteral("CD1.Setup.NbrZones")));
        auto *count = control<QLabel>(m_window, "labelMatchingCount");
        // Takes the last word of the label, so "matching count: 7" gives "7"; the number has to be
        // the same in both languages.
        const QString number = count->text().section(QLatin1Char(' '), -1);
        FormTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Qt passes the language change on to the windows through posted events, so these are
        // delivered before the texts are read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        const QString title = m_window->windowTitle();
        const QString counted = count->text();
        // Both texts are copied and the form's own wording is brought back before the first
        // comparison, because a failed one leaves the function at once.
        QCoreApplication::removeTranslator(&translator);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY2(title.startsWith(QStringLiteral("Tag-Browser<CD1>  <CD1.Setup.NbrZones>  ")), qPrintable(title));
        QCOMPARE(counted, QStringLiteral("Treffer: ") + number);
        // Back in the first language, the title must again hold base and tag name once, without
        // remains of the translated base.
        QVERIFY(m_window->windowTitle().startsWith(QStringLiteral("frontend tag browser<CD1>  <CD1.Setup.NbrZones>  ")));
        QCOMPARE(count->text(), QStringLiteral("matching count: ") + number);
    }

    void screenshot()
    {
        typePattern(QStringLiteral("^CD1"));
        QVERIFY(subscribe(QStringLiteral("CD1.Scanner.Profile.Array")));
        auto *table = control<QTableWidget>(m_window, "jorvTableValues");
        // Waits for the six values, so that the picture shows a filled table.
        QTRY_COMPARE(table->rowCount(), 6);
        m_host->resize(1280, 760);
        QVERIFY(guitest::saveScreenshot(m_host.get(), QStringLiteral("frontend")));
        // The pattern is cleared again, as after the filter cases.
        typePattern(QString());
    }
};

QTEST_MAIN(tst_FrontEnd)
#include "tst_frontend.moc"
