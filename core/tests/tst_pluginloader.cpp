/*
 * Loads real plug-in files from JORV_TEST_PLUGIN_DIR through PluginLoader and judges each step
 * from two sides: the state the loader and the root object report, and the life-cycle events
 * counted by the probe sink. The sink is emptied before every test function and data row, while
 * loader ids keep counting for the whole process. Each test that loads a plug-in also unloads it,
 * so the next one starts without a living root object.
 */
#include <QtTest/QtTest>

#include "probesink.h"

#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginloader.h>

#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>

#include <memory>

using jvl::PluginInterface;
using jvl::PluginLoader;

// The loader against real plug-in files: ids, file names, shared root objects and unloading.
class tst_PluginLoader : public QObject
{
    Q_OBJECT

private:
    // Serves as HOME for the process and holds the damaged file one test writes; it is removed
    // together with the test object.
    QTemporaryDir m_home;
    ProbeSink m_sink;
    const QString m_dir = QStringLiteral(JORV_TEST_PLUGIN_DIR);

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // From here on, whatever in this process reads HOME gets the temporary folder and not the
        // user's own.
        qputenv("HOME", m_home.path().toLocal8Bit());
        m_sink.install();
        // Lets the tests name a plug-in by its bare file name; the folder has to be known before
        // the first LoadRun.
        QCoreApplication::addLibraryPath(m_dir);
    }

    // QtTest calls this before each test function and each data row, so the counts expected below
    // start at zero.
    void init() { m_sink.clear(); }

    // Must stay first: it checks the process's first ids.
    void uniqueIdsCountFromOne()
    {
        PluginLoader first("A", "jorv3tstlifecycle", {});
        // A file that does not exist still uses up a number, because the id is given at
        // construction and not at loading.
        PluginLoader second("B", "jorv3nosuchplugin", {});
        QCOMPARE(first.GetUniqueID(), UNIQUID(1));
        QCOMPARE(second.GetUniqueID(), UNIQUID(2));
        // Same instance id and same file as the first loader, yet a new number: the id belongs to
        // the loader object.
        PluginLoader third("A", "jorv3tstlifecycle", {});
        QCOMPARE(third.GetUniqueID(), UNIQUID(3));
        QCOMPARE(m_sink.count("Construct"), 0);   // constructing a loader loads nothing
    }

    void pluginFileHasNoLibPrefix()
    {
        QVERIFY(QFile::exists(m_dir + "/jorv3tstlifecycle.so"));
        QVERIFY(!QFile::exists(m_dir + "/libjorv3tstlifecycle.so"));
    }

    void loadsByName()
    {
        PluginLoader loader("PM1.Probe", "jorv3tstlifecycle", {"--mt"});
        QCOMPARE(loader.GetFileName(), QStringLiteral("jorv3tstlifecycle"));
        QCOMPARE(loader.GetInstanceID(), QStringLiteral("PM1.Probe"));
        QCOMPARE(loader.GetArguments(), QStringList{"--mt"});
        // Asked for before LoadRun, so the interface id must be available while no root object
        // exists yet.
        QCOMPARE(loader.metaData().value("IID").toString(),
                 QStringLiteral("JorvPlugin.PluginInterface.TstLifecycle/3.1"));

        loader.LoadRun();
        PluginInterface *root = loader.pluginInterface();
        QVERIFY2(root, qPrintable(loader.errorString()));
        // The cast by interface id must give this same address; null would mean that the root does
        // not implement the interface under that id.
        QVERIFY(root->qt_metacast(JorvPluginInterface_iid) == root);
        // Both sides are made canonical, so a symbolic link somewhere in the path does not make
        // equal files look different.
        const QString resolved = QFileInfo(m_dir + "/jorv3tstlifecycle.so").canonicalFilePath();
        QCOMPARE(QFileInfo(root->GetLocalPluginFileName()).canonicalFilePath(), resolved);
        QCOMPARE(root->GetLocalPluginName(), QStringLiteral("tstlifecycle"));
        QCOMPARE(root->RequestLocalPluginDesc(), QStringLiteral("Life-cycle probe for tests"));
        QCOMPARE(root->GetLocalPluginId(), PLUGINID(-1));
        QCOMPARE(root->getNumberOfInstances(), 1);
        // The list has exactly one entry, so the load step ran once for this loader id, and the
        // entry names the main thread.
        QCOMPARE(m_sink.details("MainThreadLoad", loader.GetUniqueID()),
                 QStringList{"tstlifecycle PM1.Probe@main"});
        loader.Unload();
        // This was the only instance, so its Unload also destroys the root object.
        QCOMPARE(m_sink.count("Destroy"), 1);
    }

    void pluginNameFromFilename_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("windows path") << "C:/x/jorv3multipeer.dll" << "multipeer";
        QTest::newRow("no prefix") << "C:/x/MultiPeer.dll" << "MultiPeer";
        QTest::newRow("prefix test is case-sensitive") << "Jorv3cdcontrol.dll" << "Jorv3cdcontrol";
        QTest::newRow("only the last suffix goes") << "cdcontrol.plugin.dll" << "cdcontrol.plugin";
        // Folder, suffix and prefix go in turn: jorv3cdcontrol.so, then jorv3cdcontrol, then
        // cdcontrol.
        QTest::newRow("linux build") << "/opt/build/plugins/jorv3cdcontrol.so" << "cdcontrol";
        // Qt's file classes do not split at a backslash on Linux, so this row holds only if the
        // function treats it as a separator itself.
        QTest::newRow("backslashes") << "C:\\plugins\\jorv3jserial.dll" << "jserial";
        QTest::newRow("bare name") << "jorv3logger" << "logger";
    }
    void pluginNameFromFilename()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(PluginLoader::PluginNameFromFilename(path), name);
    }

    // A list names a plug-in by a bare name or a path; every host finds the file this way.
    void resolveFileName_data()
    {
        // The results are compared as text, so the expected path must be free of doubled
        // separators and dot parts.
        const QString file = QDir::cleanPath(m_dir + "/jorv3tstlifecycle.so");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found");
        QTest::newRow("bare name") << "jorv3tstlifecycle" << file;
        QTest::newRow("with suffix") << "jorv3tstlifecycle.so" << file;
        QTest::newRow("absolute path") << file << file;
        // The relative path is worked out from the current folder, so the row holds wherever the
        // test is started.
        QTest::newRow("against the working folder") << QDir::current().relativeFilePath(file) << file;
        QTest::newRow("no such plug-in") << "jorv3nosuchplugin" << "";
        // The library path does hold a file of this name, but an absolute path must not fall back
        // to it.
        QTest::newRow("no such absolute path") << m_home.filePath("jorv3tstlifecycle.so") << "";
        QTest::newRow("a folder") << m_dir << "";
        QTest::newRow("empty") << "" << "";
    }
    void resolveFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, found);
        QCOMPARE(PluginLoader::ResolveFileName(name), found);
    }

    void filesThatAreNoPluginOfTheSystem_data()
    {
        QTest::addColumn<QString>("file");
        // Separates a library that loads but has the wrong kind of root from a file that cannot be
        // loaded at all.
        QTest::addColumn<bool>("loadFails");
        QTest::newRow("root is a plain QObject") << "jorv3tstforeign" << false;
        QTest::newRow("no such file") << "jorv3nosuchplugin" << true;
        QTest::newRow("damaged file") << "damaged" << true;
    }
    // Each load is announced first, so that a file that kills the process in the dynamic
    // loader is the last thing the log names.
    void filesThatAreNoPluginOfTheSystem()
    {
        QFETCH(QString, file);
        QFETCH(bool, loadFails);
        if (file == QLatin1String("damaged")) {
            file = m_home.filePath(QStringLiteral("jorv3damaged.so"));
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            // The file begins like an ELF library and goes on with 200 filler bytes. The literal
            // is split because E is a hex digit and would otherwise be read as part of the escape.
            // The file is closed at the end of this block, before the loader opens it.
            damaged.write(QByteArray("\x7f" "ELF") + QByteArray(200, '\x5a'));
        }
        PluginLoader loader("X", file, {});
        // Must be registered before LoadRun; the test fails if the message does not come.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("PluginLoader: loading %1 as X").arg(file)));
        loader.LoadRun();
        QVERIFY(!loader.pluginInterface());
        // The foreign plug-in does have an instance, and still pluginInterface is null for it.
        QCOMPARE(loader.instance() == nullptr, loadFails);
        if (loadFails)
            QVERIFY(!loader.errorString().isEmpty());
        // Unload after an unsuccessful LoadRun must be harmless and cause no life-cycle event.
        loader.Unload();
        QVERIFY(m_sink.events().isEmpty());
    }

    void instancesShareOneRoot()
    {
        PluginLoader a("A", "jorv3tstlifecycle", {});
        PluginLoader b("B", "jorv3tstlifecycle", {});
        a.LoadRun();
        b.LoadRun();
        // A QPointer turns null when the object is deleted, which the checks after each Unload
        // rely on; a plain pointer would dangle.
        QPointer<PluginInterface> root = a.pluginInterface();
        QVERIFY(root);
        QCOMPARE(b.pluginInterface(), root.data());
        QCOMPARE(m_sink.count("Construct"), 1);
        QCOMPARE(root->getNumberOfInstances(), 2);

        a.Unload();
        QVERIFY(root);
        QCOMPARE(root->getNumberOfInstances(), 1);
        QVERIFY(root->isRunning());

        b.Unload();
        QVERIFY(!root);   // deleted after its last instance

        // A later loader of the file gets a fresh root object.
        PluginLoader c("C", "jorv3tstlifecycle", {});
        c.LoadRun();
        // Two in total: one for the root shared by A and B, one for C.
        QCOMPARE(m_sink.count("Construct"), 2);
        QVERIFY(c.pluginInterface()->isRunning());
        c.Unload();
        QCOMPARE(m_sink.count("Destroy"), 2);
    }

    void unloadInAnyOrder_data()
    {
        QTest::addColumn<QList<int>>("order");
        // Each number is an index into the loaders, listed in the order they are unloaded.
        QTest::newRow("as loaded") << QList<int>{0, 1, 2};
        QTest::newRow("middle first") << QList<int>{1, 0, 2};
        QTest::newRow("reversed") << QList<int>{2, 1, 0};
        QTest::newRow("first last") << QList<int>{1, 2, 0};
    }
    void unloadInAnyOrder()
    {
        QFETCH(QList<int>, order);
        std::vector<std::unique_ptr<PluginLoader>> loaders;
        for (int i = 0; i < 3; ++i) {
            loaders.emplace_back(new PluginLoader(QString("I%1").arg(i), "jorv3tstlifecycle", {"slowUnload"}));
            loaders.back()->LoadRun();
        }
        QPointer<PluginInterface> root = loaders[0]->pluginInterface();
        QVERIFY(root);
        for (int n = 0; n < 3; ++n) {
            PluginLoader *loader = loaders[order[n]].get();
            loader->Unload();
            // End waited for this instance's Unload in the plug-in thread.
            QCOMPARE(m_sink.details("Unload", loader->GetUniqueID()), QStringList{"@plugin"});
            if (n < 2) {
                QVERIFY(root);
                // With the order 1, 0, 2 two instances remain after I1 and one after I0; unloading
                // I2 then deletes the root.
                QCOMPARE(root->getNumberOfInstances(), 2 - n);
                QVERIFY(root->isRunning());
            }
        }
        QVERIFY(!root);
        QCOMPARE(m_sink.count("Destroy"), 1);
    }

    void repeatedCallsAreIgnored()
    {
        auto *loader = new PluginLoader("R", "jorv3tstlifecycle", {});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already running; LoadRun ignored"));
        loader->LoadRun();
        loader->LoadRun();
        QCOMPARE(loader->pluginInterface()->getNumberOfInstances(), 1);
        // The loader is created with new because this call deletes it.
        PluginLoader::DeleteLoader(loader);   // Unload, then delete
        QCOMPARE(m_sink.count("MainThreadLoad"), 1);
        QCOMPARE(m_sink.count("MainThreadUnload"), 1);
        QCOMPARE(m_sink.count("Destroy"), 1);

        PluginLoader never("N", "jorv3tstlifecycle", {});
        never.Unload();   // nothing was begun: nothing to end
        QCOMPARE(m_sink.count("MainThreadUnload"), 1);
        QCOMPARE(m_sink.count("Construct"), 1);
    }
};

QTEST_GUILESS_MAIN(tst_PluginLoader)
#include "tst_pluginloader.moc"
