/*
 * Loads small test plug-ins through PluginLoader, takes them through Begin and End, and checks
 * what they report. The plug-ins log their steps to one shared sink, with the instance id and the
 * thread as "step@main" or "step@plugin", and the tests read that log instead of looking inside
 * the plug-in. Steps the caller waits for are checked at once; queued ones are polled for, or
 * awaited by a blocking call through the plug-in thread. The sink is emptied before each test, so
 * counts and lists cover that test alone.
 */
#include <QtTest/QtTest>

#include "probesink.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/publication.h>

#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>

using jvl::PluginInterface;
using jvl::PluginLoader;
using jvl::Publication;

// The life cycle of plug-in instances: which thread runs each step, what waits and what
// is queued, the name replay, and which instance owns which tags.
class tst_PluginLifecycle : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    ProbeSink m_sink;

    static jvl::CloudInstance *cloud() { return jvl::PropagateCloudInstance(nullptr); }

    // Lists the names of the whole cloud, not of one plug-in, so callers test with contains() and
    // do not compare the full list.
    static QStringList localNames()
    {
        QList<Sper> list;
        cloud()->getAllPublicationNameInfo(list);
        QStringList names;
        for (const Sper &s : list)
            names.append(s.name);
        return names;
    }

    // Returns once every call queued to the plug-in thread before it has run.
    static void fence(PluginInterface *root)
    {
        // Qt delivers posted calls of equal priority in order, so the empty call returns only
        // after those ahead of it. The plug-in thread must be running its event loop, and the
        // caller must be in another thread, since a blocking call to one's own thread deadlocks.
        QVERIFY(QMetaObject::invokeMethod(root, [] {}, Qt::BlockingQueuedConnection));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before the first loader exists, so that whatever looks up HOME later finds the
        // temporary directory.
        qputenv("HOME", m_home.path().toLocal8Bit());
        m_sink.install();
        // The tests name plug-ins without a directory, so the build's plug-in directory has to be
        // on the library path first.
        QCoreApplication::addLibraryPath(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    }

    void init() { m_sink.clear(); }
    // Qt Test calls this after each test function has returned, also after a failed one, when the
    // loaders local to that test are already destroyed.
    void cleanup() { m_sink.deleteKept(); }

    void threadsAndWaits()
    {
        // Published before the plug-in is begun, so the instance can learn of it only through the
        // replay.
        Publication early(nullptr, "Early.A", UserDataProperty());
        PluginLoader loader("PM1", "jorv3tstlifecycle", {"slowPreLoad", "gateLoad", "localNames", "slowUnload"});
        const UNIQUID id = loader.GetUniqueID();

        loader.LoadRun();
        // Begin ran MainThreadLoad here and waited for PreLoad; Load is queued behind the gate.
        QCOMPARE(m_sink.steps(id), (QStringList{"MainThreadLoad@main", "PreLoad@plugin"}));
        PluginInterface *root = loader.pluginInterface();
        QVERIFY(root->isRunning());

        m_sink.openGate();
        QTRY_COMPARE(m_sink.details("Load", id), QStringList{"PM1@plugin"});
        // The Load entry can appear while the replay is still to come, so the fence waits for the
        // replay before the steps are read.
        fence(root);
        // After Load, the replay hands over the names the cloud already knows.
        QStringList steps = m_sink.steps(id);
        // Only the first three steps have a fixed order and number. How many name entries follow
        // depends on what the cloud holds, so those are searched for.
        QCOMPARE(steps.mid(0, 3), (QStringList{"MainThreadLoad@main", "PreLoad@plugin", "Load@plugin"}));
        QVERIFY(steps.mid(3).contains("UserNewPublication@plugin"));
        QVERIFY(m_sink.details("UserNewPublication", id).contains("Early.A up@plugin"));

        m_sink.clear();
        // QPointer turns null when its object is deleted, which shows that unloading the only
        // instance also deletes the root.
        QPointer<PluginInterface> guard = root;
        loader.Unload();
        // End ran MainThreadUnload here and waited for Unload in the plug-in thread.
        QCOMPARE(m_sink.steps(id), (QStringList{"MainThreadUnload@main", "Unload@plugin"}));
        QVERIFY(!guard);
    }

    void nameReplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("remote");
        QTest::newRow("local names") << QStringList{"localNames"} << true << false;
        QTest::newRow("remote names") << QStringList{"remoteNames"} << false << true;
        QTest::newRow("both") << QStringList{"localNames", "remoteNames"} << true << true;
        QTest::newRow("none") << QStringList{} << false << false;
    }
    void nameReplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, local);
        QFETCH(bool, remote);
        Publication known(nullptr, "Replay.Local", UserDataProperty());
        // No object owns this remote name. It is announced with true here and has to be withdrawn
        // with false at the end, or later tests would find it in the cloud.
        cloud()->RemotePublicationName("127.0.0.1:4801", "Replay.Remote", UserDataProperty(), true);

        PluginLoader loader("R", "jorv3tstlifecycle", arguments);
        const UNIQUID id = loader.GetUniqueID();
        loader.LoadRun();
        QTRY_COMPARE(m_sink.details("Load", id).size(), 1);
        fence(loader.pluginInterface());

        // Compares presence with the expected flag, so the rows with local false also prove that
        // the name is not replayed.
        QCOMPARE(m_sink.details("UserNewPublication", id).contains("Replay.Local up@plugin"), local);
        QCOMPARE(m_sink.details("UserRemotePublication", id), remote ? QStringList{"127.0.0.1:4801 Replay.Remote up@plugin"}
                                                                     : QStringList{});
        loader.Unload();
        cloud()->RemotePublicationName("127.0.0.1:4801", "Replay.Remote", UserDataProperty(), false);
    }

    void liveNoticesCarryNoInstance()
    {
        PluginLoader loader("L", "jorv3tstlifecycle", {"localNames"});
        loader.LoadRun();
        QTRY_COMPARE(m_sink.details("Load", loader.GetUniqueID()).size(), 1);
        {
            Publication live(nullptr, "Live.X", UserDataProperty());
            // A replayed name is logged under the id of the instance it is meant for; a name that
            // appears while the plug-in runs is logged under -1.
            QTRY_VERIFY(m_sink.details("UserNewPublication", -1).contains("Live.X up@plugin"));
        }
        QTRY_VERIFY(m_sink.details("UserNewPublication", -1).contains("Live.X down@plugin"));
        loader.Unload();
    }

    void eachAllowMakesOneConnection()
    {
        PluginLoader loader("C", "jorv3tstlifecycle", {});
        loader.LoadRun();
        PluginInterface *root = loader.pluginInterface();
        // The plug-in gets no arguments, so these two calls make the only connections. Two
        // connections turn one publication into two "Twice.X up" entries.
        root->AllowLocalNames(true);
        root->AllowLocalNames(true);
        {
            Publication twice(nullptr, "Twice.X", UserDataProperty());
            QTRY_COMPARE(m_sink.details("UserNewPublication", -1).count("Twice.X up@plugin"), 2);
        }
        // A single false undoes both earlier calls; if one connection were left, None.X would be
        // logged once.
        root->AllowLocalNames(false);
        {
            Publication none(nullptr, "None.X", UserDataProperty());
        }
        // Absence cannot be polled for: a notice still in the queue would look like none. The
        // fence lets such a notice arrive before the check.
        fence(root);
        QVERIFY(m_sink.details("UserNewPublication", -1).filter("None.X").isEmpty());
        loader.Unload();
    }

    void unthreadedPlugin()
    {
        Publication early(nullptr, "Early.U", UserDataProperty());
        PluginLoader loader("U", "jorv3tstunthreaded", {"localNames"});
        QCOMPARE(loader.metaData().value("IID").toString(),
                 QStringLiteral("JorvPlugin.PluginInterfaceProcess.TstUnthreaded/3.1"));
        const UNIQUID id = loader.GetUniqueID();
        loader.LoadRun();
        // Nothing is polled or fenced from here on, because without a plug-in thread the steps
        // have run by the time LoadRun returns.
        PluginInterface *root = loader.pluginInterface();
        QVERIFY(root);
        QVERIFY(!root->ThreadedModel());
        QVERIFY(!root->isRunning());
        // MainThreadLoad and the replay, both in the caller's thread; no PreLoad, no Load.
        const QStringList steps = m_sink.steps(id);
        QCOMPARE(steps.first(), QStringLiteral("MainThreadLoad@main"));
        QVERIFY(m_sink.details("UserNewPublication", id).contains("Early.U up@main"));
        QVERIFY(!steps.contains("PreLoad@main") && !steps.contains("Load@main"));

        m_sink.clear();
        loader.Unload();
        QCOMPARE(m_sink.steps(id), QStringList{"MainThreadUnload@main"});
        QCOMPARE(m_sink.count("Destroy"), 1);
    }

    // Ending one instance leaves the tags and subscriptions of its siblings alone.
    void siblingsKeepTheirObjects()
    {
        Publication feed(nullptr, "Feed", UserDataProperty());
        feed.Update(QVariant(1), 0);
        PluginLoader a("A", "jorv3tstlifecycle", {"tags", "keep"});
        PluginLoader b("B", "jorv3tstlifecycle", {"tags", "keep"});
        a.LoadRun();
        b.LoadRun();
        // Both loaders name the same plug-in and so share one root and one thread. A fence through
        // this pointer covers B as well, and the pointer stays valid after A ends, because B still
        // holds the root.
        PluginInterface *root = a.pluginInterface();
        // B was begun second, so its Load is queued behind A's; once it is logged, A's has run
        // too.
        QTRY_COMPARE(m_sink.details("Load", b.GetUniqueID()).size(), 1);
        fence(root);
        QVERIFY(localNames().contains("A.Tag"));
        QVERIFY(localNames().contains("B.Tag"));

        a.Unload();   // A leaves its tags behind: they are taken out of the cloud
        QVERIFY(!localNames().contains("A.Tag"));
        QVERIFY(localNames().contains("B.Tag"));

        // Sent after A has ended: B must log the value 2, and A, whose subscription went with it,
        // must not.
        feed.Update(QVariant(2), 0);
        QTRY_VERIFY(m_sink.details("Feed", b.GetUniqueID()).contains("2@plugin"));
        fence(root);
        QVERIFY(!m_sink.details("Feed", a.GetUniqueID()).contains("2@plugin"));

        b.Unload();
        QVERIFY(!localNames().contains("B.Tag"));
        // cleanup() deletes the tags left behind, after their root object has gone.
    }

    // Tags made outside any life-cycle step belong to the root object, not to an instance.
    void objectsMadeOutsideStepsLiveUntilTheLastEnd()
    {
        PluginLoader a("A", "jorv3tstlifecycle", {"later"});
        // B makes no tags; it only keeps the root alive past the end of A.
        PluginLoader b("B", "jorv3tstlifecycle", {});
        a.LoadRun();
        b.LoadRun();
        // The tag is made some time after the steps, so the test waits for its own log entry, not
        // for Load.
        QTRY_COMPARE(m_sink.details("Later", a.GetUniqueID()).size(), 1);
        QVERIFY(localNames().contains("A.Later"));
        a.Unload();
        QVERIFY(localNames().contains("A.Later"));
        b.Unload();
        QVERIFY(!localNames().contains("A.Later"));
    }

    void endOfAnInstanceThatIsNotRunningIsRefused()
    {
        PluginLoader loader("E", "jorv3tstlifecycle", {});
        loader.LoadRun();
        QPointer<PluginInterface> root = loader.pluginInterface();

        // Expected messages are registered before the call that prints them, and Qt Test fails the
        // test if one never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("tstlifecycle: \\*\\*\\* End of instance 9999 refused"));
        root->End(9999);
        QCOMPARE(root->getNumberOfInstances(), 1);
        QVERIFY(root->isRunning());
        QVERIFY(m_sink.details("MainThreadUnload", 9999).isEmpty());

        // Ended behind the loader's back: the loader's own End is refused, and the root,
        // now without instances, is deleted all the same.
        root->End(loader.GetUniqueID());
        QVERIFY(!root->isRunning());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("End of instance \\d+ refused"));
        loader.Unload();
        QVERIFY(!root);
        // Three End calls were made, for 9999, for the real id and by the loader, but only the
        // second was accepted, so the step ran once.
        QCOMPARE(m_sink.count("MainThreadUnload"), 1);
    }

    // A root object that is not deleted (the cloud's peer plug-in) can be begun again.
    void beginAfterTheLastEndRestartsTheThread()
    {
        PluginLoader loader("P", "jorv3tstlifecycle", {});
        PluginInterface *root = loader.pluginInterface();
        // Begin and End are called directly with ids chosen here. The loader only supplies the
        // root and its Unload is not used, so the test deletes the root itself.
        root->Begin(900, "P1", {});
        root->End(900);
        QVERIFY(!root->isRunning());

        root->Begin(901, "P2", {});
        QTRY_COMPARE(m_sink.details("Load", 901), QStringList{"P2@plugin"});
        root->End(901);
        // End returns after Unload has run, so no polling is needed. The part before "@" is empty
        // because Unload logs no text.
        QCOMPARE(m_sink.details("Unload", 901), QStringList{"@plugin"});
        QCOMPARE(root->getNumberOfInstances(), 0);
        delete root;
    }

    void beginAndEndFromThePluginThreadAreRefused()
    {
        PluginLoader loader("S", "jorv3tstlifecycle", {});
        loader.LoadRun();
        PluginInterface *root = loader.pluginInterface();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Begin of instance 77 called from the plug-in's own thread"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("End of instance \\d+ called from the plug-in's own thread"));
        const UNIQUID id = loader.GetUniqueID();
        // Begin and End wait for steps that run in the plug-in thread; called from that thread
        // they would wait for themselves, hence the refusal.
        QVERIFY(QMetaObject::invokeMethod(root, [root, id] {
            root->Begin(77, "S", {});
            root->End(id);
        }, Qt::BlockingQueuedConnection));
        // The count alone does not prove both refusals, since one Begin and one End that both
        // worked would also give 1 + 1 - 1 = 1. The two expected messages settle it.
        QCOMPARE(root->getNumberOfInstances(), 1);
        loader.Unload();
    }

    void unloadRequestOnlySignals()
    {
        PluginLoader loader("Q", "jorv3tstlifecycle", {});
        loader.LoadRun();
        PluginInterface *root = loader.pluginInterface();
        QSignalSpy spy(root, &PluginInterface::slot_PluginDesiresUnloading);
        root->UnloadThisPlugin(loader.GetUniqueID());
        // The signal is emitted within the call and the spy records it directly, so no waiting is
        // needed. The instance stays until Unload is called.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), loader.GetUniqueID());
        QCOMPARE(root->getNumberOfInstances(), 1);
        loader.Unload();
    }
};

// Creates a QCoreApplication without a GUI; the polling checks need its event loop.
QTEST_GUILESS_MAIN(tst_PluginLifecycle)
#include "tst_pluginlifecycle.moc"
