// The GUI plug-in frame, through the simplest GUI plug-in (jorv3genericgui) loaded by the
// real plug-in loader into a stand-in of the window host.
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvguitest/guitesthost.h>

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QPluginLoader>
#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

using guitest::GuiPluginInstance;

namespace {

// The name given to the loader. The plug-in's local name, used in titles and object names, is
// "genericgui".
const char *const Plugin = "jorv3genericgui";

QString dateTimeNow()
{
    // The same format as in GenericWidget::windowTitleUpdateSlot, so that titles can be compared
    // as text.
    return QDateTime::currentDateTime().toString(QLocale().dateTimeFormat(QLocale::ShortFormat));
}

// Translates the generic form's title only, as a catalogue of a form would.
class TitleTranslator : public QTranslator
{
public:
    explicit TitleTranslator(QString title) : m_title(std::move(title)) {}
    // The base class reports empty when no catalogue is loaded, and installTranslator then returns
    // false and sends no language change.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // A null result means "no translation", and Qt falls back to the source text. An empty
        // m_title therefore gives a language that lacks the form's title.
        if (!m_title.isEmpty() && qstrcmp(context, "GenericWidget") == 0 && qstrcmp(source, "jorv-genericgui") == 0)
            return m_title;
        return QString();
    }

private:
    QString m_title;
};

// Repeats the flags PlaceInstanceWindow sets for a standalone window; change both together.
const Qt::WindowFlags StandaloneHints = Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint
                                        | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint;

} // namespace

class tst_GuiFrame : public QObject
{
    Q_OBJECT
private:
    // One host serves all test functions, so each has to leave its pages, their order and the tab
    // widget's name as it found them.
    std::unique_ptr<guitest::TestHostWindow> m_host;

    QTabWidget *tabs() const { return m_host->tabs(); }
    static QString pageName(const GuiPluginInstance &gui, const QString &instance)
    {
        // Repeats the page name of hostdock.cpp without its "tab" or "verticalLayout" prefix.
        return QStringLiteral("genericgui") + instance + QString::number(gui.id());
    }

private slots:
    void initTestCase()
    {
        m_host = std::make_unique<guitest::TestHostWindow>();
        m_host->show();
    }
    void cleanupTestCase() { m_host.reset(); }

    void identity()
    {
        // Needs JORV_BUILD_DIR in the environment. Reading the metadata does not load the plug-in,
        // so this looks at the file alone.
        QPluginLoader file(qEnvironmentVariable("JORV_BUILD_DIR") + QStringLiteral("/plugins/jorv3genericgui.so"));
        const QJsonObject metadata = file.metaData();
        QCOMPARE(metadata.value(QStringLiteral("IID")).toString(), QStringLiteral("JorvPlugin.PluginInterface.GenericGui/3.1"));
        QCOMPARE(metadata.value(QStringLiteral("className")).toString(), QStringLiteral("GenericGui"));

        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        QVERIFY2(gui.isLoaded(), qPrintable(gui.errorString()));
        jvl::PluginInterface *root = gui.plugin();
        // The run-time class name carries the namespace, while the metadata above holds the bare
        // name.
        QCOMPARE(root->metaObject()->className(), "jvl::GenericGui");
        const QMetaObject *meta = root->metaObject();
        // Looked up by signature text, because code that connects by SIGNAL and SLOT strings
        // breaks at run time, not at build time, when one of them changes.
        QVERIFY(meta->indexOfSignal("signal_setHelpHyperLink(QString)") >= 0);
        QVERIFY(meta->indexOfSlot("setHelpHyperLinkSlot(QString)") >= 0);
        // Succeeds through Q_INTERFACES; a qobject_cast to the interface depends on the same
        // lookup.
        QVERIFY(root->qt_metacast("JorvPlugin.PluginInterface/1.0"));
        QCOMPARE(root->RequestLocalPluginDesc(), QStringLiteral("Generic GUI Manager"));
    }

    void docksBeforeTheHostPages_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("title");
        QTest::newRow("title argument") << QStringList{QStringLiteral("-t=Line 1")} << QStringLiteral("Line 1");
        // "x" does not hold "-t" and is passed over; "-t=A" ends the search, so "-t=B" is not
        // reached.
        QTest::newRow("first of two") << QStringList{QStringLiteral("x"), QStringLiteral("-t=A"), QStringLiteral("-t=B")}
                                      << QStringLiteral("A");
        // Two characters less three leave an empty title. The default title is not used, because
        // an argument did match.
        QTest::newRow("bare -t") << QStringList{QStringLiteral("-t")} << QString();
        // The match may stand anywhere in the word, but the cut is made from its start: "x-t12"
        // loses "x-t".
        QTest::newRow("-t inside a word") << QStringList{QStringLiteral("x-t12")} << QStringLiteral("12");
        QTest::newRow("no title argument") << QStringList{QStringLiteral("other")} << QStringLiteral("genericgui <CD1>");
        // The switches are compared whole and with case, so this row and the next dock. Neither
        // argument holds "-t", so both get the default title.
        QTest::newRow("wrong case of -s") << QStringList{QStringLiteral("-S")} << QStringLiteral("genericgui <CD1>");
        QTest::newRow("-standalone is no switch") << QStringList{QStringLiteral("-standalone")}
                                                  << QStringLiteral("genericgui <CD1>");
    }
    void docksBeforeTheHostPages()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, title);
        const int before = tabs()->count();
        {
            GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"), arguments);
            QVERIFY2(gui.isLoaded(), qPrintable(gui.errorString()));
            QCOMPARE(tabs()->count(), before + 1);
            // The new page stands just before the host's three: with 4 tabs its index is 0.
            const int index = tabs()->count() - 4;
            QWidget *page = tabs()->widget(index);
            QCOMPARE(page->objectName(), QStringLiteral("tab") + pageName(gui, QStringLiteral("CD1")));
            QCOMPARE(page->layout()->objectName(), QStringLiteral("verticalLayout") + pageName(gui, QStringLiteral("CD1")));
            QCOMPARE(tabs()->tabText(index), title);
            QWidget *widget = gui.widget();
            QVERIFY(widget);
            QCOMPARE(widget->objectName(), QStringLiteral("GenericWidget_genericgui_%1").arg(gui.id()));
            QCOMPARE(widget->parentWidget(), page);
            // The page may not be the current tab, so isVisible() could be false; this asks
            // whether the widget would show along with its page.
            QVERIFY(widget->isVisibleTo(page));
            QCOMPARE(tabs()->tabText(tabs()->count() - 1), QStringLiteral("plugins"));

            // Turns null when the widget is deleted, which shows that the unload destroyed it and
            // did not merely hide it.
            QPointer<QWidget> watched(widget);
            gui.unload();
            QVERIFY(!watched);
            QCOMPARE(tabs()->count(), before);
            // A page only taken out of the tab widget would still be found here.
            QVERIFY(!m_host->findChild<QWidget *>(QStringLiteral("tab") + pageName(gui, QStringLiteral("CD1"))));
        }
    }

    void appendsWhenTheHostHasFewerPages()
    {
        QWidget *first = tabs()->widget(0);
        const QString text = tabs()->tabText(0);
        // Leaves two pages, so the insertion index is 2 - 3 = -1 and the plug-in's page goes to
        // the end. The removed page stays alive and is put back below.
        tabs()->removeTab(0);
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        QCOMPARE(tabs()->count(), 3);
        QCOMPARE(tabs()->widget(2)->objectName(), QStringLiteral("tab") + pageName(gui, QStringLiteral("CD1")));
        // Unloaded before the host page returns, so that the host ends with its own pages in their
        // old order.
        gui.unload();
        tabs()->insertTab(0, first, text);
    }

    // A page renamed by other code stays at unload and only the widget goes; a page deleted
    // by other code (a host window closing first) takes the widget along, and the unload
    // afterwards finds nothing to do.
    void pageChangedByOtherCode_data()
    {
        QTest::addColumn<bool>("deletePage");
        QTest::newRow("renamed") << false;
        QTest::newRow("deleted") << true;
    }
    void pageChangedByOtherCode()
    {
        QFETCH(bool, deletePage);
        const int before = tabs()->count();
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        QPointer<QWidget> widget(gui.widget());
        QPointer<QWidget> page(widget->parentWidget());
        if (deletePage)
            delete page.data();
        else
            page->setObjectName(QStringLiteral("renamed"));
        // Renamed page: the name lookup fails and RemoveInstanceWindow deletes the widget alone.
        // Deleted page: the guarded pointer in the map is null and just the entry goes.
        gui.unload();
        QVERIFY(!widget);
        QCOMPARE(bool(page), !deletePage);
        // Takes the renamed page, now empty, off the shared host; in the other row the pointer is
        // null and this does nothing.
        delete page.data();
        QCOMPARE(tabs()->count(), before);
    }

    void standaloneWindow_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("-s") << QStringLiteral("-s");
        QTest::newRow("--standalone") << QStringLiteral("--standalone");
    }
    void standaloneWindow()
    {
        QFETCH(QString, argument);
        const int before = tabs()->count();
        // The title argument comes first on purpose of the check: a standalone switch at any
        // position wins, and the title is then not used.
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"), {QStringLiteral("-t=X"), argument});
        QCOMPARE(tabs()->count(), before);
        QWidget *widget = gui.widget();
        QVERIFY(widget);
        QVERIFY(widget->isWindow());
        QVERIFY(widget->isVisible());
        // Qt adds the title and system menu hints that the buttons need; no close button.
        QCOMPARE(widget->windowFlags() & StandaloneHints, StandaloneHints);
        QVERIFY(!(widget->windowFlags() & Qt::WindowCloseButtonHint));
    }

    // As in the viewer, whose tab widget has another name.
    void topLevelWithoutTheHostTabWidget()
    {
        // The frame finds the tab widget by object name, so a rename is enough to make it look
        // absent.
        tabs()->setObjectName(QStringLiteral("tabWidget"));
        const int before = tabs()->count();
        {
            GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
            QWidget *widget = gui.widget();
            QVERIFY(widget);
            QCOMPARE(tabs()->count(), before);
            QVERIFY(widget->isWindow());
            QVERIFY(widget->isVisible());
            // Equal to the hints of an untouched QWidget, so the standalone flags were not
            // applied. The mask leaves the window type out of the comparison.
            QCOMPARE(widget->windowFlags() & ~Qt::WindowType_Mask, QWidget().windowFlags() & ~Qt::WindowType_Mask);
            QPointer<QWidget> watched(widget);
            gui.unload();
            QVERIFY(!watched);
        }
        // Later tests dock again and need the name back.
        tabs()->setObjectName(QStringLiteral("tabWidgetJorv"));
    }

    void daemonHostBuildsNothing()
    {
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        // Set before the load, because MainThreadLoad reads the type at that moment.
        cloud->setGuiType(jvl::CloudInstance::NoGui);
        const int widgets = QApplication::allWidgets().size();
        const int before = tabs()->count();
        {
            // With "-s" a window would not show up as a tab, so the count of all widgets, hidden
            // ones included, is what would reveal it.
            GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"), {QStringLiteral("-s")});
            QVERIFY2(gui.isLoaded(), qPrintable(gui.errorString()));
            QVERIFY(!gui.widget());
            QCOMPARE(QApplication::allWidgets().size(), widgets);
            QCOMPARE(tabs()->count(), before);
            // Unloading an id that has no widget must pass quietly as well.
            gui.unload();
        }
        cloud->setGuiType(jvl::CloudInstance::Gui);
    }

    void instancesAreIndependent()
    {
        const int before = tabs()->count();
        GuiPluginInstance one(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        GuiPluginInstance two(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        // Both instances share one root object; only the instance id separates their widgets in
        // its map.
        QCOMPARE(one.plugin(), two.plugin());
        QCOMPARE(tabs()->count(), before + 2);
        QWidget *second = two.widget();
        QVERIFY(one.widget() && second && one.widget() != second);
        one.unload();
        QCOMPARE(tabs()->count(), before + 1);
        QCOMPARE(two.widget(), second);
        // Both pages carry the instance name "CD1", so the id at the end of the page name must
        // have led the unload to the right one.
        QVERIFY(m_host->findChild<QWidget *>(QStringLiteral("tab") + pageName(two, QStringLiteral("CD1"))));
    }

    void titleShowsInstanceAndDateTime()
    {
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        QWidget *widget = gui.widget();
        // The constructor stores the full title's base but does not show it; until the first timer
        // tick the form's own title stands.
        QCOMPARE(widget->windowTitle(), QStringLiteral("jorv-genericgui"));
        // Runs the event loop so that the timer can fire, and works out both sides anew on each
        // try, so a change of minute while waiting does no harm.
        QTRY_COMPARE(widget->windowTitle(), QStringLiteral("jorv-genericgui <CD1>  ") + dateTimeNow());
    }

    // The title is whole again at once, also when the language has no text for the form.
    void languageChange_data()
    {
        QTest::addColumn<QString>("translated");
        QTest::addColumn<QString>("title");
        QTest::newRow("translated title") << QStringLiteral("jorv-Testform") << QStringLiteral("jorv-Testform");
        // The new title has the same text as the old one. It comes back only because changeEvent
        // clears m_lastTitle; otherwise the bare form title would stay.
        QTest::newRow("untranslated title") << QString() << QStringLiteral("jorv-genericgui");
    }
    void languageChange()
    {
        QFETCH(QString, translated);
        QFETCH(QString, title);
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"), {QStringLiteral("-s")});
        QWidget *widget = gui.widget();
        QVERIFY(widget);
        QCOMPARE(widget->metaObject()->className(), "jvl::GenericWidget");
        // Called by name, since the widget class is not included here. It shows the full title
        // now, without waiting for a tick, and so fills m_lastTitle.
        QVERIFY(QMetaObject::invokeMethod(widget, "windowTitleUpdateSlot"));
        const QString before = dateTimeNow();

        TitleTranslator translator(translated);
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The application passes the change to its windows, each window to its children.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        // Read before the translator is removed, because the removal is a language change too and
        // brings the untranslated title back.
        const QString shown = widget->windowTitle();
        QCoreApplication::removeTranslator(&translator);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();

        const QString expected = title + QStringLiteral(" <CD1>  ");
        // The minute may turn during the test: with 10:59 read before and 11:00 now, the title may
        // rightly hold either.
        QVERIFY2(shown == expected + before || shown == expected + dateTimeNow(), qPrintable(shown));
    }

    void doubleClickTogglesFullScreen()
    {
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"), {QStringLiteral("-s")});
        QWidget *widget = gui.widget();
        // The first double click sets the full screen bit and the second clears it, as the
        // exclusive or in mouseDoubleClickEvent does.
        QTest::mouseDClick(widget, Qt::LeftButton);
        QVERIFY(widget->windowState() & Qt::WindowFullScreen);
        QTest::mouseDClick(widget, Qt::LeftButton);
        QVERIFY(!(widget->windowState() & Qt::WindowFullScreen));
    }

    // Closing asks for the instance's unload; the widget stays until MainThreadUnload.
    void closeAsksForUnload()
    {
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"), {QStringLiteral("-s")});
        // Used as a signal despite its prefix; a spy can watch nothing else.
        QSignalSpy asked(gui.plugin(), &jvl::PluginInterface::slot_PluginDesiresUnloading);
        QWidget *widget = gui.widget();
        // True because GenericWidget passes the event on to QWidget::closeEvent, which accepts it.
        QVERIFY(widget->close());
        // Waits, since the request need not have arrived by the time close() returns.
        QTRY_COMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).value<UNIQUID>(), gui.id());
        QCOMPARE(gui.widget(), widget);
        QPointer<QWidget> watched(widget);
        gui.unload();
        QVERIFY(!watched);
    }

    void helpLinkReachesTheHost_data()
    {
        QTest::addColumn<QString>("link");
        // Both the expected number of emissions and, below, the sign that there is a link to
        // compare.
        QTest::addColumn<int>("passed");
        QTest::newRow("link") << QStringLiteral("genericgui/genericgui.html#Table") << 1;
        QTest::newRow("empty") << QString() << 0;
    }
    void helpLinkReachesTheHost()
    {
        QFETCH(QString, link);
        QFETCH(int, passed);
        GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        QSignalSpy help(gui.plugin(), SIGNAL(signal_setHelpHyperLink(QString)));
        // The root object lives in a thread of its own. This call returns only after the slot has
        // run there, so the count below is final without waiting. From the root's own thread it
        // would deadlock.
        QVERIFY(QMetaObject::invokeMethod(gui.plugin(), "setHelpHyperLinkSlot", Qt::BlockingQueuedConnection,
                                          Q_ARG(QString, link)));
        QCOMPARE(help.count(), passed);
        if (passed)
            QCOMPARE(help.at(0).at(0).toString(), link);
    }
};

// Supplies main() with a QApplication, which must exist before the host window is built in
// initTestCase.
QTEST_MAIN(tst_GuiFrame)
#include "tst_guiframe.moc"
