/*
 * Tests the viewer from its command line up to two viewers linked over loopback. The options and
 * the usage text are checked without a window; the other cases build a viewer on the temporary
 * configuration folder and read its list widgets. Local publications are created in the test
 * itself, while remote ones come from a second viewer started as a process with its own folder.
 * List changes reach the widgets through the event loop, so those checks are repeated until they
 * hold or time out. The stored plug-in list and storage path must be in the ini file before a
 * viewer is built, since it reads them at start.
 */
#include <QtTest/QtTest>

#include "hostprocess.h"
#include "seewardmainwindow.h"
#include "seewardoptions.h"
#include "widgettestutil.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>
#include <jorvguitest/screenshot.h>

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>

#include <memory>

using widgettest::whenModal;

// The viewer: its command line, its publication lists, its plug-ins and its storage path.
class tst_Seeward : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_home;

    // This JorvMainWindow takes the destinations first and no list name, unlike the class of the
    // same name in tst_mainwindow.cpp; its plug-ins come from the list "StandardPlugins". The
    // caller owns the viewer.
    static std::unique_ptr<jvl::JorvMainWindow> viewer(const QStringList &destinations = {}, bool initialSetup = false)
    {
        return std::make_unique<jvl::JorvMainWindow>(destinations, QDir(QString()), initialSetup, false);
    }

    static QStringList texts(QListWidget *list)
    {
        QStringList all;
        for (int row = 0; row < list->count(); ++row)
            all << list->item(row)->text();
        return all;
    }

    // Returns null when no row has exactly this text, so callers can wait for a name to appear or
    // to go. With several equal rows it gives the first.
    static QListWidgetItem *find(QListWidget *list, const QString &text)
    {
        const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_home.isValid());
        // Set before the first viewer is built, so no case touches the user's own settings.
        jvl::SetConfigurePath(m_config.path());
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("daemon");
        QTest::addColumn<bool>("master");
        QTest::addColumn<bool>("initialSetup");
        QTest::addColumn<QStringList>("destinations");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("usage");

        QTest::newRow("nothing") << QStringList{} << false << false << false << QStringList{} << QStringList{} << false;
        // A last "-c" has no value to take, so the path list stays empty.
        QTest::newRow("-c last changes nothing") << QStringList{"-c"} << false << false << false << QStringList{}
                                                 << QStringList{} << false;
        // "-c" takes the next argument as its path whatever it looks like, so "-d" does not turn
        // the daemon on here.
        QTest::newRow("-c then -d is a path") << QStringList{"-c", "-d"} << false << false << false << QStringList{}
                                              << QStringList{"-d"} << false;
        // The beginning of the word is enough and its case does not matter: "-Master" acts like
        // "-m".
        QTest::newRow("longer options act") << QStringList{"-daemon", "-Master", "-init"} << true << true << true
                                            << QStringList{} << QStringList{} << false;
        // The later option wins: "-g" takes back the daemon mode that "-d" had set.
        QTest::newRow("-g after -d") << QStringList{"-d", "-g"} << false << false << false << QStringList{}
                                     << QStringList{} << false;
        // "dest=" is recognised in any case, and the whole argument is kept unchanged, prefix
        // included.
        QTest::newRow("destinations as written") << QStringList{"dest=NULL:4801", "DeSt=127.0.0.1:4802"} << false
                                                 << false << false
                                                 << QStringList{"dest=NULL:4801", "DeSt=127.0.0.1:4802"}
                                                 << QStringList{} << false;
        QTest::newRow("PEER= is ignored") << QStringList{"PEER=/x/jorv3multipeer.so"} << false << false << false
                                          << QStringList{} << QStringList{} << false;
        // "-cX" shows a path attached to its option. The "-d" after "-help" has no effect, so
        // daemon stays false.
        QTest::newRow("-help") << QStringList{"-cX", "-help", "-d"} << false << false << false << QStringList{}
                               << QStringList{"X"} << true;
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        const jvl::SeewardOptions o = jvl::ParseSeewardOptions(arguments);
        // QTEST compares with the named column of the current row.
        QTEST(o.daemon, "daemon");
        QTEST(o.master, "master");
        QTEST(o.initialSetup, "initialSetup");
        QTEST(o.destinations, "destinations");
        QTEST(o.configurationPaths, "paths");
        QTEST(o.showUsage, "usage");
    }

    void usageText()
    {
        QByteArray written;
        QCOMPARE(hosttest::runToEnd(hosttest::hostProcess("seeward", {"-h"}, m_home.path()).get(), &written), 0);
        const QString out = QString::fromLocal8Bit(written);
        QCOMPARE(out, jvl::SeewardUsageText() + jvl::SeewardDescriptionText());
        // The comparison above uses the same functions as the program, so the beginning and the
        // end are also checked against fixed text.
        QVERIFY(out.startsWith("seeward [options]\n   -d daemon run as root daemon or NT service\n"
                               "   -g run with gui,"));
        QVERIFY(jvl::SeewardUsageText().endsWith("-h this help menu\n"));
    }

    // A publication that becomes master is listed at the top of "Local"; it leaves when it
    // goes and comes back once, at the top.
    void localList()
    {
        auto w = viewer();
        auto *local = w->findChild<QListWidget *>("listWidgetLocal");
        // With no parent given, the test owns both publications and deletes them itself.
        auto *a = new jvl::Publication(nullptr, "Seeward.Test.A", UserDataProperty("first tag", 1, 1, QVariant::Double, false));
        auto *b = new jvl::Publication(nullptr, "Seeward.Test.B", UserDataProperty("second tag", 1, 1, QVariant::Int, true));
        // B was created last and so stands above A. Just the first two rows are compared, as the
        // viewer may list publications of its own below.
        QTRY_COMPARE(texts(local).mid(0, 2), QStringList({"Seeward.Test.B", "Seeward.Test.A"}));
        QVERIFY(find(local, "Seeward.Test.A")->toolTip().startsWith("local "));
        QVERIFY(find(local, "Seeward.Test.A")->toolTip().endsWith(" :first tag"));
        delete a;
        QTRY_VERIFY(!find(local, "Seeward.Test.A"));
        // Created again under the same name, A must now stand above B, and the count of 1 shows
        // that no old row was left behind.
        a = new jvl::Publication(nullptr, "Seeward.Test.A", UserDataProperty("first tag", 1, 1, QVariant::Double, false));
        QTRY_COMPARE(texts(local).first(), QString("Seeward.Test.A"));
        QCOMPARE(texts(local).count("Seeward.Test.A"), 1);
        delete a;
        delete b;
    }

    // Two viewers on loopback: the publications of the serving one appear in the joining
    // one's "Remote" list, the tool tip naming the peer and the description.
    void twoViewers()
    {
        // The port is picked at run time, so the test does not collide with a service already
        // listening.
        const quint16 port = hosttest::freePort();
        // The second viewer gets its own configuration folder; sharing one would make both load
        // the same plug-in list.
        QTemporaryDir otherConfig;
        const QString plugin = qEnvironmentVariable("JORV_BUILD_DIR") + "/plugins/jorv3hosttest.so";
        // seeward keeps the core's default application name: its ini is "seeward.ini"
        hosttest::writePluginList(otherConfig.filePath("seeward.ini"), "StandardPlugins",
                                  {{plugin, "Other", "publish=Other.Viewer.Value"}});
        QProcess other;
        other.setProcessEnvironment(hosttest::hostEnvironment(m_home.path()));
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(qEnvironmentVariable("JORV_BUILD_DIR") + "/bin/seeward",
                    {"-c", otherConfig.path(), QString("DEST=NULL:%1").arg(port)});
        QVERIFY(other.waitForStarted(30000));

        // The second destination is not a valid host. It must not keep the first one from being
        // linked.
        auto w = viewer({QString("dest=127.0.0.1:%1").arg(port), "DEST=bad host:1"});
        auto *remote = w->findChild<QListWidget *>("listWidgetRemote");
        // The long limit covers the other process starting, loading its plug-in, listening and
        // being joined.
        QTRY_VERIFY_WITH_TIMEOUT(find(remote, "Other.Viewer.Value"), 60000);
        QCOMPARE(find(remote, "Other.Viewer.Value")->toolTip(),
                 QString("Remote 127.0.0.1:%1:host test tag").arg(port));
        // the serving viewer's connections tag is global too
        QVERIFY(!remote->findItems(".MultiPeerDaemon.connections.", Qt::MatchContains).isEmpty());

        w->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
        w->resize(758, 599);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Taken while the link is up, since the remote names vanish once the other viewer ends.
        QVERIFY(guitest::saveScreenshot(w.get(), "seeward"));

        other.terminate();
        QVERIFY(other.waitForFinished(30000));
        // the link goes: the remote names go with it
        QTRY_VERIFY_WITH_TIMEOUT(!find(remote, "Other.Viewer.Value"), 60000);
        QVERIFY(w->close());
    }

    // The list "StandardPlugins" loads at start; a file that is no plug-in still gets its
    // (red) item; saving takes the regular items; -i empties the list.
    void pluginsAndSaving()
    {
        QTemporaryDir files;
        const QString text = files.filePath("notaplugin.so");
        {
            QFile f(text);
            // Opening for writing creates the file; it stays empty and therefore cannot be loaded
            // as a library.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString plugin = qEnvironmentVariable("JORV_BUILD_DIR") + "/plugins/jorv3hosttest.so";
        hosttest::writePluginList(jvl::GetConfigureAppIni(), "StandardPlugins", {{plugin, "A"}, {text, "B"}});
        auto w = viewer();
        auto *list = w->findChild<QListWidget *>("listWidgetPlugins");
        QCOMPARE(list->count(), 2);
        // B was loaded last and is in row 0, black because it is no plug-in; A below it is green.
        QCOMPARE(list->item(0)->background().color(), QColor(Qt::black));
        QCOMPARE(list->item(1)->background().color(), QColor(Qt::green));

        // The item must be pressed first, because unloadPlugin acts on the pressed one.
        w->on_listWidgetPlugins_itemPressed(list->item(0));
        w->unloadPlugin();
        QCOMPARE(list->count(), 1);

        // The dialog for the name is cancelled, yet the stored list must afterwards hold one entry
        // in place of the two written above.
        whenModal("QInputDialog", [](QWidget *d) { static_cast<QDialog *>(d)->reject(); });
        w->savePluginList();
        {
            QSettings ini(jvl::GetConfigureAppIni(), QSettings::IniFormat);
            QCOMPARE(ini.value("StandardPlugins/plugins/size").toInt(), 1);
            QCOMPARE(ini.value("StandardPlugins/plugins/1/instance").toString(), QString("A"));
        }
        QVERIFY(w->close());
        QCOMPARE(list->count(), 0);
        // The old viewer is destroyed before the next one is built on the same ini file.
        w.reset();

        // The setup flag makes the viewer start empty although A is still stored, and it empties
        // the stored list too.
        auto fresh = viewer({}, true);
        QCOMPARE(fresh->findChild<QListWidget *>("listWidgetPlugins")->count(), 0);
        QSettings ini(jvl::GetConfigureAppIni(), QSettings::IniFormat);
        QCOMPARE(ini.value("StandardPlugins/plugins/size").toInt(), 0);
        QCOMPARE(ini.value("storagepath").toString(), jvl::GetConfigurePath());
    }

    void storagePathCancelKeepsIt()
    {
        QTemporaryDir storage;
        {
            QSettings ini(jvl::GetConfigureAppIni(), QSettings::IniFormat);
            // Replaces whatever path an earlier case left in the shared ini file, so the expected
            // value is known.
            ini.setValue("storagepath", storage.path());
        }
        auto w = viewer();
        whenModal("QFileDialog", [](QWidget *d) { static_cast<QDialog *>(d)->reject(); });
        w->actionProperties();
        // The path in use and the stored path are checked separately, as a cancel must change
        // neither.
        QCOMPARE(jvl::PropagateCloudInstance()->GetStorageLocation(), storage.path());
        QCOMPARE(QSettings(jvl::GetConfigureAppIni(), QSettings::IniFormat).value("storagepath").toString(),
                 storage.path());
    }
};

QTEST_MAIN(tst_Seeward)
#include "tst_seeward.moc"
