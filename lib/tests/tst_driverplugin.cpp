// The driver plug-in root: a reused id unloads the old instance before the new one is
// created, a name that cannot name a database file is refused, and "--mt" gives the
// instance a thread of its own that creates and destroys it. Instances with threads of
// their own loaded by the host are built together, a failing one among them; many are
// stopped, each in its own thread, one after another or, as a host ends a group, side by
// side.
#include <jorvlib/driverinstance.h>
#include <jorvlib/driverplugin.h>

#include <jorvcore/base/stoptogether.h>
#include <jorvcore/base/threadstop.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>
#include <QtTest/QtTest>

namespace {

// What the instances of a test root did, in order; written from their threads.
struct Events
{
    QMutex lock;
    QStringList lines;
    QThread *createdIn = nullptr;
    QThread *destroyedIn = nullptr;
    QHash<QString, QThread *> createdBy;    // instance name -> thread
    QHash<QString, QThread *> destroyedBy;

    // Instances built together: each waits in its constructor until `together` have
    // entered theirs. Built one after another they never would; the wait gives up after a
    // long guard instead of hanging the test.
    int together = 0;
    int entered = 0;
    bool allMet = true;
    QWaitCondition met;
    // The same for instances deleted together.
    int leaveTogether = 0;
    int left = 0;
    bool allLeftTogether = true;

    void record(const QString &line, QHash<QString, QThread *> &threads, QThread *&last, const QString &name)
    {
        QMutexLocker locker(&lock);
        lines << line;
        threads.insert(name, QThread::currentThread());
        last = QThread::currentThread();
    }

    void meet() { meet(together, entered, allMet); }
    void meetLeaving() { meet(leaveTogether, left, allLeftTogether); }

    void meet(int expected, int &arrived, bool &all)
    {
        QMutexLocker locker(&lock);
        if (expected == 0)
            return;
        ++arrived;
        met.wakeAll();
        QDeadlineTimer guard(60000);
        while (arrived < expected) {
            if (!met.wait(&lock, guard)) {
                all = false;
                return;
            }
        }
    }
};

class Probe : public jvl::DriverInstance
{
    Q_OBJECT

public:
    Probe(jvl::PluginInterface *plugin, const QString &name, Events &events)
        : jvl::DriverInstance(plugin, name, &jvl::lcDriver), m_events(events)
    {
        m_events.meet();
        m_events.record(QStringLiteral("created ") + name, m_events.createdBy, m_events.createdIn, name);
    }
    ~Probe() override
    {
        m_events.meetLeaving();
        m_events.record(QStringLiteral("deleted ") + InstanceName(), m_events.destroyedBy, m_events.destroyedIn,
                        InstanceName());
    }

private:
    Events &m_events;
};

class Root : public jvl::DriverPlugin
{
    Q_OBJECT

public:
    explicit Root(Events &events) : jvl::DriverPlugin("testdriver:", &jvl::lcDriver), m_events(events) {}
    ~Root() override { jvl::StopThread(this); }

    // Loads each name with "--mt" as the host does: in the plug-in's thread, one after
    // another, each Load queued there without anyone waiting for it.
    void loadAsHost(const QStringList &names)
    {
        QMetaObject::invokeMethod(
            this,
            [this, names] {
                for (int i = 0; i < names.size(); ++i)
                    Load(UNIQUID(100 + i), names.at(i), {QStringLiteral("--mt")});
            },
            Qt::BlockingQueuedConnection);
    }

protected:
    // A name starting with "FAIL" makes no instance.
    jvl::DriverInstance *CreateInstance(const QString &name, const QStringList &) override
    {
        if (name.startsWith(QLatin1String("FAIL")))
            return nullptr;
        return new Probe(this, name, m_events);
    }

private:
    Events &m_events;
};

QStringList names(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("CD%1").arg(i + 1);
    return list;
}

} // namespace

class tst_DriverPlugin : public QObject
{
    Q_OBJECT

private slots:
    void reusedIdUnloadsTheOldInstanceFirst();
    void badNameRefused();
    void ownThread_data();
    void ownThread();
    void hostLoadsBuildTogether_data();
    void hostLoadsBuildTogether();
    void manyStop();
    void groupStopsTogether_data();
    void groupStopsTogether();
};

void tst_DriverPlugin::reusedIdUnloadsTheOldInstanceFirst()
{
    Events events;
    Root root(events);
    QVERIFY(root.Load(7, QStringLiteral("A"), QStringList()));
    QVERIFY(root.Load(7, QStringLiteral("B"), QStringList()));
    QCOMPARE(events.lines, QStringList({"created A", "deleted A", "created B"}));
    QCOMPARE(root.Instance(7)->InstanceName(), QStringLiteral("B"));
    QVERIFY(root.Unload(7));
    QCOMPARE(events.lines.last(), QStringLiteral("deleted B"));
    QVERIFY(!root.Instance(7));
}

void tst_DriverPlugin::badNameRefused()
{
    Events events;
    Root root(events);
    QTest::ignoreMessage(QtWarningMsg,
                         "testdriver: *** refused plugin instance <../CD1>: its name is not a valid file name (it holds \"..\") ***");
    QVERIFY(!root.Load(3, QStringLiteral("../CD1"), QStringList()));
    QVERIFY(events.lines.isEmpty());
    QVERIFY(!root.Instance(3));
}

void tst_DriverPlugin::ownThread_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ownThread");

    QTest::newRow("plain") << QStringList({"PREFIX=CD"}) << false;
    QTest::newRow("--mt") << QStringList({"PREFIX=CD", "--mt"}) << true;
}

void tst_DriverPlugin::ownThread()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ownThread);

    Events events;
    Root root(events);
    // Called from outside the plug-in's thread, Load returns with the instance built.
    QVERIFY(root.Load(1, QStringLiteral("CD1"), arguments));
    QThread *created = events.createdIn;
    QCOMPARE(created != QThread::currentThread(), ownThread);
    QCOMPARE(root.Instance(1)->thread(), created);
    QVERIFY(root.Unload(1));
    QCOMPARE(events.destroyedIn, created);
}

void tst_DriverPlugin::hostLoadsBuildTogether_data()
{
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QStringList>("built");

    QTest::newRow("eight") << names(8) << names(8);
    QTest::newRow("a failing one among them")
        << QStringList({"CD1", "CD2", "FAIL3", "CD4", "CD5"}) << QStringList({"CD1", "CD2", "CD4", "CD5"});
}

void tst_DriverPlugin::hostLoadsBuildTogether()
{
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, built);

    Events events;
    events.together = built.size();
    Root root(events);
    root.loadAsHost(loaded);
    // Once the host's Loads have run, every instance is handed out built, in a thread of
    // its own; the failing one is absent and does not hold up the others.
    for (int i = 0; i < loaded.size(); ++i) {
        jvl::DriverInstance *instance = root.Instance(UNIQUID(100 + i));
        if (built.contains(loaded.at(i))) {
            QVERIFY(instance);
            QCOMPARE(instance->InstanceName(), loaded.at(i));
        } else {
            QVERIFY(!instance);
        }
    }
    QVERIFY2(events.allMet, "the instances were not built at the same time");
    QCOMPARE(QSet<QString>(events.createdBy.keyBegin(), events.createdBy.keyEnd()),
             QSet<QString>(built.begin(), built.end()));
    QSet<QThread *> threads;
    for (QThread *thread : qAsConst(events.createdBy))
        threads.insert(thread);
    QCOMPARE(threads.size(), built.size());
    QVERIFY(!threads.contains(&root) && !threads.contains(QThread::currentThread()));

    for (int i = 0; i < loaded.size(); ++i)
        QVERIFY(root.Unload(UNIQUID(100 + i)));
    QCOMPARE(events.destroyedBy, events.createdBy);
}

void tst_DriverPlugin::manyStop()
{
    // Instances unloaded while others are still being built, then the rest: every instance
    // is deleted, each in the thread that built it.
    Events events;
    const QStringList all = names(12);
    Root root(events);
    root.loadAsHost(all);
    for (int i = 0; i < all.size(); i += 2)
        QVERIFY(root.Unload(UNIQUID(100 + i)));
    for (int i = 1; i < all.size(); i += 2)
        QVERIFY(root.Unload(UNIQUID(100 + i)));
    QCOMPARE(events.createdBy.size(), all.size());
    QCOMPARE(events.destroyedBy, events.createdBy);
    QCOMPARE(events.lines.filter(QStringLiteral("deleted ")).size(), all.size());
}

void tst_DriverPlugin::groupStopsTogether_data()
{
    QTest::addColumn<bool>("lastInScope");
    QTest::newRow("the last one ends the root") << true;
    QTest::newRow("others keep running") << false;
}

void tst_DriverPlugin::groupStopsTogether()
{
    // Inside a host's scope the instances' threads stop side by side: each deletion waits
    // in the destructor until all have begun theirs, which instances stopped one after
    // another never would. When the root's last instance ends, or else the scope, every
    // one has been deleted.
    QFETCH(bool, lastInScope);
    Events events;
    const QStringList all = names(6);
    const int stopped = lastInScope ? all.size() : all.size() - 1;
    events.leaveTogether = stopped;
    Root root(events);
    root.loadAsHost(all);
    for (int i = 0; i < all.size(); ++i)
        QVERIFY(root.Instance(UNIQUID(100 + i)));
    {
        jvl::StopTogether together;
        for (int i = 0; i < stopped; ++i)
            QVERIFY(root.Unload(UNIQUID(100 + i)));
        if (lastInScope)
            QCOMPARE(events.lines.filter(QStringLiteral("deleted ")).size(), stopped);
    }
    QCOMPARE(events.lines.filter(QStringLiteral("deleted ")).size(), stopped);
    QVERIFY2(events.allLeftTogether, "the instances did not stop side by side");
    for (int i = 0; i < stopped; ++i)
        QCOMPARE(events.destroyedBy.value(all.at(i)), events.createdBy.value(all.at(i)));

    // Outside a scope an unload returns once its instance is gone.
    events.leaveTogether = 0;
    for (int i = stopped; i < all.size(); ++i) {
        QVERIFY(root.Unload(UNIQUID(100 + i)));
        QCOMPARE(events.lines.filter(QStringLiteral("deleted ")).size(), i + 1);
    }
}

QTEST_GUILESS_MAIN(tst_DriverPlugin)

#include "tst_driverplugin.moc"
