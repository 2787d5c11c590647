/*
 * Drives the plug-in host's main window through its lists, tabs, dialogs and slots. A case writes
 * a named plug-in list into the ini file and then builds a window on that name, whose constructor
 * loads the entries. Results are read from the window's child widgets, from the ini file and from
 * the log, where the host test plug-in reports its loads and unloads. All cases share one ini
 * file, one log and the cloud instance, so lists have different names per case and log checks
 * start at a remembered line. Handlers for modal dialogs are registered before the call that opens
 * them.
 */
#include <QtTest/QtTest>

#include "jorvmainwindow.h"
#include <jorvtestsupport/logcapture.h>
#include "widgettestutil.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvguitest/screenshot.h>
#include <jorvlib/setupconfiguration.h>
#include <jorvwidgets/pluginqlistwidgetitem.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabWidget>

#include <memory>

using jvl::JorvMainWindow;
using widgettest::whenModal;

namespace {

// The text after marker in each line logged since the first-th, without the closing quote.
QStringList linesSince(int first, const QString &marker)
{
    QStringList found;
    for (const QString &line : logcapture::lines(first)) {
        // The text is cut behind the first occurrence of the marker: a line ending in "unload c"
        // gives "c" for the marker "unload ". Lines without the marker are skipped, and the log's
        // order is kept.
        const int at = line.indexOf(marker);
        if (at >= 0)
            found << line.mid(at + marker.size());
    }
    return found;
}

// Taken before a window is built, this number serves as the start index for linesSince, so lines
// logged by earlier cases are left out.
int lineCount()
{
    return logcapture::count();
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    // Path of the plug-in that logs its life; it also serves as the peer plug-in file. Set in
    // initTestCase.
    QString m_hostTest;
    // Path of a library that gets a list item but is shown as not loaded as a plug-in of the
    // system.
    QString m_foreign;

    // Asked for anew at each call, so it follows the path set in initTestCase and must not be used
    // before that.
    QString ini() const { return jvl::GetConfigureAppIni(); }

    // A plug-in list in the host's ini file: {instance, file, arguments...} per entry.
    static void writeList(const QString &name, const QList<QStringList> &entries)
    {
        jvl::SetupConfiguration list(name);
        // Entries saved earlier under the same name are dropped first, so the list holds exactly
        // what is passed in.
        list.clearSave();
        // Each entry needs at least the instance and the file; the rest are arguments. {"good",
        // file, "--mt"} passes one argument, {"foreign", file} passes none.
        for (const QStringList &e : entries)
            QVERIFY(list.AddPlugin(e[0], e[1], e.mid(2)));
    }

    // The list must already be in the ini file, because the constructor loads it. The caller owns
    // the window, which stays alive after close(), so its widgets can still be inspected then.
    static std::unique_ptr<JorvMainWindow> window(const QString &list, const QString &peerFile = QString(),
                                                  const QStringList &destinations = {}, bool initialSetup = false)
    {
        return std::make_unique<JorvMainWindow>(peerFile, destinations, initialSetup, list, false);
    }

    // Finds a widget by type and object name at any depth. A missing one ends the run through
    // qFatal, so callers may use the result without a null check.
    template <typename T>
    static T *child(QWidget *w, const char *name)
    {
        T *found = w->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    static QListWidget *pluginList(JorvMainWindow &w) { return child<QListWidget>(&w, "listWidgetPlugins"); }

    // Row 0 comes first. The cast relies on the list holding nothing but PluginQListWidgetItem
    // objects.
    static QStringList instancesTopDown(JorvMainWindow &w)
    {
        QStringList ids;
        QListWidget *list = pluginList(w);
        for (int row = 0; row < list->count(); ++row)
            ids << static_cast<PluginQListWidgetItem *>(list->item(row))->getInstanceID();
        return ids;
    }

    // Calls the slot directly in place of a mouse press. The pressed item is the one whose
    // properties are shown and on which unloadPlugin then acts. The row must exist.
    static void press(JorvMainWindow &w, int row)
    {
        QListWidgetItem *item = pluginList(w)->item(row);
        w.on_listWidgetPlugins_itemPressed(item);
    }

    static QStringList tabTitles(QTabWidget *tabs)
    {
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        return titles;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Capturing starts before any window is built, so the lines of the first plug-in loads are
        // included.
        logcapture::install();
        QCoreApplication::setApplicationName(QStringLiteral("jorv3.1"));
        // The host runs in its program's folder; list entries relative to it resolve there.
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        // Must come before ini() is used below, so that the language is written to the temporary
        // folder's file.
        jvl::SetConfigurePath(m_config.path());
        // No translation: the form's own texts, whatever the machine's locale.
        QSettings(ini(), QSettings::IniFormat).setValue("language", "C");
        // The host test plug-in is looked up through an environment variable at run time, the
        // foreign one through a path compiled into the test.
        m_hostTest = qEnvironmentVariable("JORV_BUILD_DIR") + QStringLiteral("/plugins/jorv3hosttest.so");
        m_foreign = QStringLiteral(JORV_TEST_PLUGIN_DIR "/jorv3tstforeign.so");
        // A missing library stops the run here with its path in the message; otherwise the later
        // cases would fail with less telling list counts.
        QVERIFY2(QFileInfo::exists(m_hostTest), qPrintable(m_hostTest));
        QVERIFY2(QFileInfo::exists(m_foreign), qPrintable(m_foreign));
    }

    void formAsBuilt()
    {
        writeList("Form", {});
        auto w = window("Form");
        QCOMPARE(w->objectName(), QString("MainJorvWindow"));
        auto *tabs = child<QTabWidget>(w.get(), "tabWidgetJorv");
        QCOMPARE(tabTitles(tabs), QStringList({"html docs", "logging", "plugins"}));
        QCOMPARE(w->windowTitle(), QString("Jorv3 Plugin Manager <Form>"));
        QCOMPARE(child<QLabel>(w.get(), "labelVerboseLevel")->text(), QString("Jorv3 verbose level:"));
        QVERIFY(!child<QPushButton>(w.get(), "pushButtonPluginHelpBackward")->isEnabled());
        // This is the default and holds while the ini file has no "loggingEntriesMax"; logSettings
        // removes that key again when it is done.
        QCOMPARE(child<QPlainTextEdit>(w.get(), "plainTextEditLogging")->maximumBlockCount(), 100000);
        QVERIFY(!child<QToolButton>(w.get(), "toolButtonUnloadPlugin")->icon().isNull());
        QVERIFY(!child<QToolButton>(w.get(), "toolButtonUnloadPlugin")->icon().availableSizes().isEmpty());
        // an empty list leaves the window as it is
        QVERIFY(!(w->windowState() & Qt::WindowMinimized));
        QCOMPARE(tabs->currentIndex(), 0);

        // the log view counts its lines
        emit w->appendLogMessage("one");
        emit w->appendLogMessage("two");
        QCOMPARE(child<QSpinBox>(w.get(), "spinBoxLoggingEntriesUsed")->value(), 2);
        child<QToolButton>(w.get(), "toolButtonClearAllLoggingEntries")->click();
        // After clearing, the count is 1 and not 0, because an empty text document still consists
        // of one block.
        QCOMPARE(child<QSpinBox>(w.get(), "spinBoxLoggingEntriesUsed")->value(), 1);
    }

    // Entries load in key order (instance id, ".", file), newest at the top of the list;
    // closing the window unloads them from the top down.
    void loadsInOrderUnloadsInReverse()
    {
        // The entries are written as b, c, a but load as a, b, c. As each new item goes to the
        // top, the rows read c, b, a.
        writeList("Order", {{"b", m_hostTest, "second"}, {"c", m_hostTest, "third"}, {"a", m_hostTest, "first"}});
        const int first = lineCount();
        auto w = window("Order");
        QCOMPARE(instancesTopDown(*w), QStringList({"c", "b", "a"}));
        // The marker "load " also occurs within "unload c", where the rest is a bare "c". The
        // blank after the letter in the filter lets through only lines that carry an argument,
        // such as "a first". The check is repeated for a while, as the lines may arrive late.
        QTRY_COMPARE(linesSince(first, "load ").filter(QRegularExpression("^[abc] ")),
                     QStringList({"a first", "b second", "c third"}));
        // only non-GUI plug-ins: the window starts minimised
        QVERIFY(w->windowState() & Qt::WindowMinimized);

        QVERIFY(w->close());
        QCOMPARE(pluginList(*w)->count(), 0);
        // No waiting here: the plug-ins must be gone by the time close() returns.
        QCOMPARE(linesSince(first, "unload "), QStringList({"c", "b", "a"}));
        QVERIFY(linesSince(first, "jorv3: ").contains("\"closing down and unloading all jorv3 plugins\""));
    }

    // Items show whether a plug-in of the system loaded; peers are yellow, can be unloaded
    // only with the window and are not saved; the list saves in key order.
    void itemsPeersAndSaving()
    {
        // Declared before the window, so the folder is removed after the window has been
        // destroyed.
        QTemporaryDir files;
        const QString text = files.filePath("notaplugin.so");
        {
            QFile f(text);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a library");
        }
        writeList("Items", {{"good", m_hostTest, "--mt"}, {"foreign", m_foreign}, {"text", text}});
        const int first = lineCount();
        // Three destinations are passed but two peers result, as the empty one is skipped. Upper
        // and lower case are both accepted in "dest=", and the text is handed on as written.
        auto w = window("Items", m_hostTest, {"DEST=NULL:1", "", "dest=127.0.0.1:2"});

        QListWidget *list = pluginList(*w);
        // From the bottom up: the peers in the order given, then "foreign" and "good" in key
        // order. "text" is not a library, so it leaves a log line and no row.
        QCOMPARE(instancesTopDown(*w), QStringList({"good", "foreign", "CloudInstance", "CloudInstance"}));
        QVERIFY(linesSince(first, "jorv3: ").contains("\"loading plugin file failed: notaplugin.so\""));
        auto item = [&](int row) { return static_cast<PluginQListWidgetItem *>(list->item(row)); };
        QCOMPARE(item(0)->background().color(), QColor(Qt::green));
        QCOMPARE(item(0)->foreground().color(), QColor(Qt::black));
        QCOMPARE(item(1)->background().color(), QColor(Qt::black));
        QCOMPARE(item(1)->foreground().color(), QColor(Qt::red));
        // Both peers come from the same file, so their text is its absolute path; the item type is
        // what sets them apart from regular items.
        for (int row : {2, 3}) {
            QCOMPARE(item(row)->background().color(), QColor(Qt::yellow));
            QCOMPARE(item(row)->type(), int(JorvMainWindow::PeerItem));
            QCOMPARE(item(row)->text(), QFileInfo(m_hostTest).absoluteFilePath());
        }
        QCOMPARE(item(2)->getArguments(), QStringList{"dest=127.0.0.1:2"});
        QCOMPARE(item(3)->getArguments(), QStringList{"DEST=NULL:1"});

        // the pressed item's properties
        press(*w, 0);
        QCOMPARE(child<QLineEdit>(w.get(), "lineEditPluginInstance")->text(), QString("good"));
        QCOMPARE(child<QLineEdit>(w.get(), "lineEditPluginDescription")->text(),
                 QString("host test plug-in: logs the life of its instances"));
        // The id is taken from the item itself, so the test does not depend on a fixed number.
        QCOMPARE(child<QLineEdit>(w.get(), "lineEditPluginUniqueId")->text(),
                 QString("Unique Id %1").arg(item(0)->getUniqueId()));
        QCOMPARE(child<QListWidget>(w.get(), "listWidgetPluginParameters")->item(0)->text(), QString("--mt"));

        // a peer item stays
        press(*w, 2);
        // Row 2 is a peer, so the call must leave all four rows in place.
        w->unloadPlugin();
        QCOMPARE(list->count(), 4);

        // saving under a new name writes the regular items in key order
        whenModal("QInputDialog", [](QWidget *d) {
            auto *input = static_cast<QInputDialog *>(d);
            // The dialog offers the current list name, which the handler replaces.
            QCOMPARE(input->textValue(), QString("Items"));
            input->setTextValue("Saved");
            static_cast<QDialog *>(input)->accept();
        });
        w->savePluginList();
        // Only the beginning of the title is compared, so text after it is allowed. The window
        // keeps the name "Items" although the list was saved as "Saved".
        QCOMPARE(w->windowTitle().left(QString("Jorv3 Plugin Manager <Items>").size()),
                 QString("Jorv3 Plugin Manager <Items>"));
        {
            QSettings settings(ini(), QSettings::IniFormat);
            // QSettings numbers array entries from 1 and keeps their count in "size". Of the four
            // rows the two peers are left out, and "foreign" comes before "good" although "good"
            // stands higher in the window.
            QCOMPARE(settings.value("Saved/plugins/size").toInt(), 2);
            QCOMPARE(settings.value("Saved/plugins/1/instance").toString(), QString("foreign"));
            QCOMPARE(settings.value("Saved/plugins/2/instance").toString(), QString("good"));
            QCOMPARE(settings.value("Saved/plugins/2/arguments").toStringList(), QStringList{"--mt"});
        }

        // a regular item unloads alone
        press(*w, 0);
        w->unloadPlugin();
        QCOMPARE(instancesTopDown(*w), QStringList({"foreign", "CloudInstance", "CloudInstance"}));
        // Unloading the shown item also empties its property fields.
        QVERIFY(child<QLineEdit>(w.get(), "lineEditPluginInstance")->text().isEmpty());
        QVERIFY(linesSince(first, "unload ").contains("good"));
        // Quitting removes the peers too, which unloadPlugin had refused.
        w->actionQuit();
        QCOMPARE(list->count(), 0);
    }

    // A GUI plug-in docks its page in front of the window's own three; full screen leaves
    // only the operation pages usable; a double click switches, the ini file follows.
    void dockedPagesAndFullScreen()
    {
        writeList("Gui", {{"op", m_hostTest, "tab=CD Operation"}, {"tune", m_hostTest, "tab=Tuning"}});
        auto w = window("Gui");
        auto *tabs = child<QTabWidget>(w.get(), "tabWidgetJorv");
        // Pages are docked in load order: "op" before "tune", both ahead of the window's own
        // three.
        QCOMPARE(tabTitles(tabs), QStringList({"CD Operation", "Tuning", "html docs", "logging", "plugins"}));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(!(w->windowState() & Qt::WindowMinimized));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        // The click goes to the window itself, at its centre by default.
        QTest::mouseDClick(w.get(), Qt::LeftButton);
        QVERIFY(w->isFullScreen());
        QVERIFY(w->menuBar()->isHidden());
        // Index 0 is "CD Operation", the one page that stays usable in full screen; "Tuning" is
        // docked as well but is disabled with the rest.
        for (int i = 0; i < tabs->count(); ++i)
            QCOMPARE(tabs->isTabEnabled(i), i == 0);
        QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("fullscreen").toBool(), true);

        QTest::mouseDClick(w.get(), Qt::LeftButton);
        QVERIFY(!w->isFullScreen());
        QVERIFY(!w->menuBar()->isHidden());
        // Leaving full screen must enable every page again, including the window's own.
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(tabs->isTabEnabled(i));
        QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("fullscreen").toBool(), false);

        // the page goes with its plug-in
        QVERIFY(w->close());
        // The tab widget belongs to the window, which still exists after close(), so the pointer
        // is valid here.
        QCOMPARE(tabTitles(tabs), QStringList({"html docs", "logging", "plugins"}));
    }

    void screenshot()
    {
        writeList("Shot", {{"Line1", m_hostTest, "tab=CD Operation", "--mt"}, {"Line2", m_hostTest, "tab=Tuning"}});
        auto w = window("Shot");
        auto *tabs = child<QTabWidget>(w.get(), "tabWidgetJorv");
        // The last tab is "plugins", where the list and the properties are. Row 0 is Line2, as it
        // loads after Line1.
        tabs->setCurrentIndex(tabs->count() - 1);
        press(*w, 0);
        w->resize(1000, 600);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(guitest::saveScreenshot(w.get(), "host-window"));
        QVERIFY(w->close());
    }

    // Cancelling the storage dialog keeps the location; a chosen folder is stored with a
    // trailing "/".
    void storageLocation()
    {
        QTemporaryDir storage;
        {
            QSettings settings(ini(), QSettings::IniFormat);
            // Stored before the window is built, because the window passes this path on to the
            // cloud instance at start.
            settings.setValue("storagepath", storage.path());
        }
        writeList("Storage", {});
        auto w = window("Storage");
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        QCOMPARE(cloud->GetStorageLocation(), storage.path());

        whenModal("QFileDialog", [](QWidget *d) { static_cast<QDialog *>(d)->reject(); });
        w->actionProperties();
        // Both the running location and the stored one must be unchanged after the cancel.
        QCOMPARE(cloud->GetStorageLocation(), storage.path());
        QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("storagepath").toString(), storage.path());

        QTemporaryDir other;
        whenModal("QFileDialog", [&](QWidget *d) { widgettest::answerFileDialog(d, other.path()); });
        w->actionProperties();
        // QTemporaryDir gives its path without a trailing slash, so a choice of /tmp/x is expected
        // back as /tmp/x/.
        QCOMPARE(cloud->GetStorageLocation(), other.path() + "/");
        QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("storagepath").toString(), other.path() + "/");
        // The ini file is shared, so the key is removed to keep it from reaching the next case.
        QSettings(ini(), QSettings::IniFormat).remove("storagepath");
    }

    // An instance id typed into the dialog must be fit to name the instance's files.
    void loadByHand_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("plain id") << "Line9" << true;
        // An empty id is accepted, and the plug-in then runs under the name "null".
        QTest::newRow("empty becomes null") << "" << true;
        // "../evil" would lead out of the folder in which the instance's files are kept, and "a/b"
        // would point into a subfolder.
        QTest::newRow("parent folder") << "../evil" << false;
        QTest::newRow("path separator") << "a/b" << false;
    }
    void loadByHand()
    {
        QFETCH(QString, instance);
        QFETCH(bool, loaded);
        writeList("Hand", {});
        auto w = window("Hand");
        // loadPlugin opens the file dialog and then the parameter dialog within one call, so both
        // handlers are registered up front and are told apart by the name they wait for.
        whenModal("QFileDialog", [this](QWidget *d) { widgettest::answerFileDialog(d, m_hostTest); });
        whenModal("PluginParameters", [instance](QWidget *d) {
            d->findChild<QLineEdit *>("lineEditUniquePluginInstance")->setText(instance);
            d->findChild<QLineEdit *>("lineEditPluginParameters")->setText("--mt");
            static_cast<QDialog *>(d)->accept();
        });
        bool refused = false;
        if (!loaded)
            whenModal("QMessageBox", [&refused](QWidget *d) {
                refused = true;
                static_cast<QDialog *>(d)->accept();
            });
        w->loadPlugin();
        QCOMPARE(pluginList(*w)->count(), loaded ? 1 : 0);
        // A warning must appear for exactly those ids that are not loaded.
        QCOMPARE(refused, !loaded);
        if (loaded) {
            QCOMPARE(instancesTopDown(*w), QStringList{instance.isEmpty() ? QString("null") : instance});
            QVERIFY(w->close());
        }
    }

    void logSettings()
    {
        writeList("Log", {});
        auto w = window("Log");
        auto *view = child<QPlainTextEdit>(w.get(), "plainTextEditLogging");
        // Changing the value takes effect on the view and in the ini file at once, without a save
        // step.
        child<QSpinBox>(w.get(), "spinBoxLoggingEntriesMax")->setValue(5000);
        QCOMPARE(view->maximumBlockCount(), 5000);
        QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("loggingEntriesMax").toInt(), 5000);
        child<QSpinBox>(w.get(), "spinBoxVerboseLevel")->setValue(3);
        QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("verboseLevel").toInt(), 3);
        // Calling this directly with 7 must leave the stored level at 3, unlike a change made in
        // the spin box.
        w->verboseLevelChanged(7);
        QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("verboseLevel").toInt(), 3);
        // The first window is gone before the second is built, so the second can have these values
        // from the ini file only.
        w.reset();
        auto again = window("Log");
        QCOMPARE(child<QPlainTextEdit>(again.get(), "plainTextEditLogging")->maximumBlockCount(), 5000);
        QCOMPARE(child<QSpinBox>(again.get(), "spinBoxVerboseLevel")->value(), 3);
        QSettings settings(ini(), QSettings::IniFormat);
        settings.remove("loggingEntriesMax");
        settings.remove("verboseLevel");
    }

    // "-i" empties the list and stores the default storage path.
    void initialSetup()
    {
        // Without the setup flag this entry would give one row; with it the window starts empty
        // and the stored list is emptied as well.
        writeList("Fresh", {{"a", m_hostTest}});
        {
            QSettings settings(ini(), QSettings::IniFormat);
            settings.setValue("storagepath", "null");
        }
        auto w = window("Fresh", QString(), {}, true);
        QCOMPARE(pluginList(*w)->count(), 0);
        QSettings settings(ini(), QSettings::IniFormat);
        QCOMPARE(settings.value("Fresh/plugins/size").toInt(), 0);
        // The word "null" stands for no path and is replaced by the configuration folder.
        QCOMPARE(settings.value("storagepath").toString(), jvl::GetConfigurePath());
        settings.remove("storagepath");
    }
};

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
