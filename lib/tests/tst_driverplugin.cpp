// The driver plug-in root: a reused id unloads the old instance before the new one is
// created, a name that cannot name a database file is refused, and "--mt" gives the
// instance a thread of its own that creates and destroys it.
#include <jorvlib/driverinstance.h>
#include <jorvlib/driverplugin.h>

#include <jorvcore/base/threadstop.h>

#include <QtCore/QThread>
#include <QtTest/QtTest>

namespace {

// What the instances of a test root did, in order.
struct Events
{
    QStringList lines;
    QThread *createdIn = nullptr;
    QThread *destroyedIn = nullptr;
};

class Probe : public jvl::DriverInstance
{
    Q_OBJECT

public:
    Probe(jvl::PluginInterface *plugin, const QString &name, Events &events)
        : jvl::DriverInstance(plugin, name, &jvl::lcDriver), m_events(events)
    {
        m_events.lines << QStringLiteral("created ") + name;
        m_events.createdIn = QThread::currentThread();
    }
    ~Probe() override
    {
        m_events.lines << QStringLiteral("deleted ") + InstanceName();
        m_events.destroyedIn = QThread::currentThread();
    }

private:
    Events &m_events;
};

class Root : public jvl::DriverPlugin
{
    Q_OBJECT

public:
    Root() : jvl::DriverPlugin("testdriver:", &jvl::lcDriver) {}
    ~Root() override { jvl::StopThread(this); }

    Events events;

protected:
    jvl::DriverInstance *CreateInstance(const QString &name, const QStringList &) override
    {
        return new Probe(this, name, events);
    }
};

} // namespace

class tst_DriverPlugin : public QObject
{
    Q_OBJECT

private slots:
    void reusedIdUnloadsTheOldInstanceFirst();
    void badNameRefused();
    void ownThread_data();
    void ownThread();
};

void tst_DriverPlugin::reusedIdUnloadsTheOldInstanceFirst()
{
    Root root;
    QVERIFY(root.Load(7, QStringLiteral("A"), QStringList()));
    QVERIFY(root.Load(7, QStringLiteral("B"), QStringList()));
    QCOMPARE(root.events.lines, QStringList({"created A", "deleted A", "created B"}));
    QCOMPARE(root.Instance(7)->InstanceName(), QStringLiteral("B"));
    QVERIFY(root.Unload(7));
    QCOMPARE(root.events.lines.last(), QStringLiteral("deleted B"));
    QVERIFY(!root.Instance(7));
}

void tst_DriverPlugin::badNameRefused()
{
    Root root;
    QTest::ignoreMessage(QtWarningMsg,
                         "testdriver: *** refused plugin instance <../CD1>: its name is not a valid file name ***");
    QVERIFY(!root.Load(3, QStringLiteral("../CD1"), QStringList()));
    QVERIFY(root.events.lines.isEmpty());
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

    Root root;
    QVERIFY(root.Load(1, QStringLiteral("CD1"), arguments));
    QThread *created = root.events.createdIn;
    QCOMPARE(created != QThread::currentThread(), ownThread);
    QCOMPARE(root.Instance(1)->thread(), created);
    QVERIFY(root.Unload(1));
    QCOMPARE(root.events.destroyedIn, created);
}

QTEST_GUILESS_MAIN(tst_DriverPlugin)

#include "tst_driverplugin.moc"
