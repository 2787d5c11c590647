// A whole OPC DA client instance through the real loader against the in-memory server: the
// item tags with their attributes, arrays and clamped settings, switching the link off and
// on, the reconnect that a stopped server clock causes, and a write from a second host
// joined over the peer link. After each unload everything the instance took from COM (server
// objects, task-allocated blocks) has been given back.
#include <jorvlib/conversions.h>
#include <jorvlib/instanceseed.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/pluginharness.h>
#include <jorvtestsupport/plugininstance.h>

#include <peertestutil.h>

#include <jorvcomstandin.h>
#include <opcfake.h>

#include <QtTest/QtTest>

#include <memory>

namespace {

const QString kSim = QStringLiteral("Matrikon.OPC.Simulation.1");

void setItem(const QString &itemId, const JorvVArray &values, VARTYPE type = VT_R8)
{
    VARIANT v;
    VariantInit(&v);
    jvl::Conversions::JorvVArray2Variant(values, &v, type);
    opcfake::setItem(kSim, itemId, v);
    VariantClear(&v);
}

JorvVArray numbers(int count, double first)
{
    JorvVArray values;
    for (int i = 0; i < count; ++i)
        values << first + i;
    return values;
}

QString element(int n, int width = 3)
{
    return QStringLiteral("BW_Profile.%1").arg(n, width, 10, QLatin1Char('0'));
}

} // namespace

class tst_OpcConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void itemTags();
    void itemLinesAtLevelTwo();
    void settingsClamped_data();
    void settingsClamped();
    void enableSwitchesTheLink();
    void stoppedServerClockReconnects();
    void writeFromASecondHost();

private:
    bool seed(const QString &instance, const QString &suffix, const JorvVArray &values)
    {
        return jvl::vtype3::SeedTagValues(m_harness->databaseFile(instance), suffix, values);
    }
    // An instance whose reconnect check never looks at the server's clock.
    bool loadPatterns(const QString &instance, const QStringList &patterns)
    {
        JorvVArray list;
        for (const QString &p : patterns)
            list << p;
        return seed(instance, QStringLiteral(".OpcItemPatterns"), list)
            && seed(instance, QStringLiteral(".OpcNbrItemPatterns"), JorvVArray{patterns.size()})
            && seed(instance, QStringLiteral(".OpcItemNamePrefix"), JorvVArray{QStringLiteral("PM1.OPC")})
            && seed(instance, QStringLiteral(".OpcConnectDelay"), JorvVArray{0})
            && m_harness->load(instance);
    }

    std::unique_ptr<jvl::test::PluginHarness> m_harness;
    int m_taskBlocks = 0;
    int m_comObjects = 0;
};

void tst_OpcConnection::initTestCase()
{
    m_harness = std::make_unique<jvl::test::PluginHarness>(QStringLiteral("jorv3opcdaclient"),
                                                           QStringLiteral("opcdaclient"));
}

void tst_OpcConnection::init()
{
    opcfake::reset();
    opcfake::addServer(kSim);
    for (int i = 1; i <= 351; ++i)
        setItem(element(i), JorvVArray{double(i)});
    setItem(QStringLiteral("Tank7"), numbers(120, 0.0));
    setItem(QStringLiteral("Level"), JorvVArray{10.0});
    setItem(QStringLiteral("Setpoint"), JorvVArray{1.0});
    for (int i : {3, 20, 21})   // not zero-padded: X20 sorts before X3
        setItem(QStringLiteral("X%1").arg(i), JorvVArray{double(i)});
    m_taskBlocks = comstandin::liveTaskBlocks();
    m_comObjects = opcfake::liveComObjects();
}

void tst_OpcConnection::cleanup()
{
    m_harness->unloadAll();
    QTRY_COMPARE(opcfake::liveComObjects(), m_comObjects);
    QTRY_COMPARE(comstandin::liveTaskBlocks(), m_taskBlocks);
    for (const QString &instance : {QStringLiteral("PM1"), QStringLiteral("PM2")})
        m_harness->removeDatabase(instance);
}

void tst_OpcConnection::itemTags()
{
    QVERIFY(seed(QStringLiteral("PM1"), QStringLiteral(".OpcReconnectDelay"), JorvVArray{0}));
    QVERIFY(loadPatterns(QStringLiteral("PM1"),
                         {QStringLiteral("BW_Profile.*:ARRAY[001-350]:RO"), QStringLiteral("Tank7:RO:50"),
                          QStringLiteral("Level:+5.5:*0.1"), QStringLiteral("X*:ARRAY[1-20]"),
                          QStringLiteral("Setpoint:WO")}));

    // One array tag of 350 elements, element 0 from BW_Profile.001.
    const QString array = QStringLiteral("PM1.OPC.BW_Profile.Array");
    QTRY_VERIFY(m_harness->published(array));
    QTRY_COMPARE(m_harness->values(array).size(), 350);
    QTRY_COMPARE(m_harness->value(array, 0).toDouble(), 1.0);
    QTRY_COMPARE(m_harness->value(array, 349).toDouble(), 350.0);   // the plug-in thread may still be filling it
    // Tank7:RO:50: at most 50 of its 120 values.
    QTRY_COMPARE(m_harness->values(QStringLiteral("PM1.OPC.Tank7")).size(), 50);
    // Level:+5.5:*0.1
    QTRY_COMPARE(m_harness->value(QStringLiteral("PM1.OPC.Level")).toDouble(), 6.5);
    // Elements in number order: X3 is element 2, X20 element 19; X21 is past the bounds.
    const QString x = QStringLiteral("PM1.OPC.XArray");
    QTRY_COMPARE(m_harness->values(x).size(), 20);
    QTRY_COMPARE(m_harness->value(x, 19).toDouble(), 20.0);
    QTRY_COMPARE(m_harness->value(x, 2).toDouble(), 3.0);

    // Delivery runs: changes reach the tags; read-only tags refuse writes.
    setItem(QStringLiteral("Level"), JorvVArray{20.0});
    QTRY_COMPARE(m_harness->value(QStringLiteral("PM1.OPC.Level")).toDouble(), 7.5);
    setItem(QStringLiteral("X3"), JorvVArray{33.0});
    QTRY_COMPARE(m_harness->value(x, 2).toDouble(), 33.0);
    m_harness->write(QStringLiteral("PM1.OPC.Tank7"), 0, QVariant(99.0));
    m_harness->settle(QStringLiteral("PM1"));
    QCOMPARE(opcfake::writeCount(kSim, QStringLiteral("Tank7")), 0);

    // A write of a write-only item reaches the server.
    m_harness->write(QStringLiteral("PM1.OPC.Setpoint"), 0, QVariant(4.5));
    QTRY_COMPARE(opcfake::writeCount(kSim, QStringLiteral("Setpoint")), 1);
    VARIANT v;
    VariantInit(&v);
    QVERIFY(opcfake::itemValue(kSim, QStringLiteral("Setpoint"), &v));
    QCOMPARE(v.dblVal, 4.5);
    VariantClear(&v);

}

void tst_OpcConnection::itemLinesAtLevelTwo()
{
    jvl::test::LogCapture log;
    QVERIFY(seed(QStringLiteral("PM1"), QStringLiteral(".OpcReconnectDelay"), JorvVArray{0}));
    QVERIFY(seed(QStringLiteral("PM1"), QStringLiteral(".VerboseLevel"), JorvVArray{2}));
    QVERIFY(loadPatterns(QStringLiteral("PM1"),
                         {QStringLiteral("BW_Profile.*:ARRAY[001-350]:RO"), QStringLiteral("Tank7:RO:50"),
                          QStringLiteral("Level:+5.5:*0.1"), QStringLiteral("Setpoint:WO")}));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("enabled OPC group refresh operation..")), 30000);

    // What was selected and read from each pattern.
    for (const char *line : {"setting update callback for: PM1.OpcEnableConnection",
                             "ARRAY item: selected: 1 index: 1 lower: 1 upper: 350",
                             "ARRAY item: selected: 1 index: 350 lower: 1 upper: 350",
                             "item read only access: 'BW_Profile.001:ARRAY[001-350]'",
                             "array item: 'BW_Profile.001' of array type: :ARRAY[001-350]",
                             "maximum size 50 of item: 'Tank7:RO'", "item read only access: 'Tank7'",
                             "item: 'Level:+5.5' slope: 0.1", "item: 'Level' offset: 5.5",
                             "item write only access: 'Setpoint'"})
        QVERIFY2(log.contains(QLatin1String(line)), line);
    QVERIFY(!log.contains(QStringLiteral("index: 351")));
    // The teardown names every tag of the connection it deletes, the verbose level last.
    m_harness->unloadAll();
    const QStringList deleted = log.matching(QStringLiteral("deleting publication for "));
    QCOMPARE(deleted.size(), 9);
    QVERIFY(deleted.first().endsWith(QLatin1String("deleting publication for enabling OPC connection..")));
    QVERIFY(deleted.last().endsWith(QLatin1String("deleting publication for OPC verbose level..")));
}

void tst_OpcConnection::settingsClamped_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("inForce");
    QTest::newRow("reconnect delay 400000") << ".OpcReconnectDelay" << 400000 << 300000;
    QTest::newRow("connect delay -5") << ".OpcConnectDelay" << -5 << 0;
    QTest::newRow("item patterns 0") << ".OpcNbrItemPatterns" << 0 << 1;
    QTest::newRow("item patterns 5000") << ".OpcNbrItemPatterns" << 5000 << 1000;
}

void tst_OpcConnection::settingsClamped()
{
    QFETCH(QString, suffix);
    QFETCH(int, written);
    QFETCH(int, inForce);
    QVERIFY(seed(QStringLiteral("PM2"), suffix, JorvVArray{written}));
    QVERIFY(m_harness->load(QStringLiteral("PM2")));
    QTRY_COMPARE(m_harness->value(QStringLiteral("PM2") + suffix).toInt(), inForce);
    if (suffix == QLatin1String(".OpcNbrItemPatterns"))
        QCOMPARE(m_harness->values(QStringLiteral("PM2.OpcItemPatterns")).size(), inForce);
}

void tst_OpcConnection::enableSwitchesTheLink()
{
    QVERIFY(seed(QStringLiteral("PM1"), QStringLiteral(".OpcReconnectDelay"), JorvVArray{0}));
    QVERIFY(loadPatterns(QStringLiteral("PM1"), {QStringLiteral("Level")}));
    const QString level = QStringLiteral("PM1.OPC.Level");
    QTRY_VERIFY(m_harness->published(level));
    QCOMPARE(opcfake::groupNames(kSim), QStringList{QStringLiteral("JorvGroup_PM1_1")});

    m_harness->write(QStringLiteral("PM1.OpcEnableConnection"), 0, QVariant(false));
    m_harness->settle(QStringLiteral("PM1"));
    QVERIFY(!m_harness->published(level));
    QVERIFY(!m_harness->published(QStringLiteral("PM1.OpcServerState")));
    QVERIFY(opcfake::groupNames(kSim).isEmpty());

    m_harness->write(QStringLiteral("PM1.OpcEnableConnection"), 0, QVariant(true));
    QTRY_VERIFY(m_harness->published(level));
    QCOMPARE(opcfake::groupNames(kSim), QStringList{QStringLiteral("JorvGroup_PM1_2")});
}

// A server whose clock stands still is dropped within two reconnect periods and connected
// again; once its clock runs, the link stays. A period of 100 ms (10 s scaled) keeps a busy
// machine's pauses of the clock's timer from looking like a stopped clock.
void tst_OpcConnection::stoppedServerClockReconnects()
{
    QVERIFY(seed(QStringLiteral("PM1"), QStringLiteral(".OpcReconnectDelay"), JorvVArray{10000}));
    QVERIFY(loadPatterns(QStringLiteral("PM1"), {QStringLiteral("Level")}));
    QTRY_VERIFY(m_harness->published(QStringLiteral("PM1.OPC.Level")));
    QTRY_VERIFY(opcfake::groupNames(kSim).value(0).endsWith(QLatin1String("_3")));

    QTimer clock;
    connect(&clock, &QTimer::timeout, [] { opcfake::advanceClock(1000); });
    clock.start(5);
    QTest::qWait(500);   // a link made while the clock stood still may still be dropped
    QTRY_VERIFY(m_harness->published(QStringLiteral("PM1.OPC.Level")));
    const QString running = opcfake::groupNames(kSim).value(0);
    QVERIFY(!running.isEmpty());
    QTest::qWait(1000);   // ten reconnect periods
    QCOMPARE(opcfake::groupNames(kSim), QStringList{running});
}

// The item tags are global: a second host joined over the peer link writes one, and the
// write reaches the server's item as a local one does.
void tst_OpcConnection::writeFromASecondHost()
{
    QVERIFY(seed(QStringLiteral("PM1"), QStringLiteral(".OpcReconnectDelay"), JorvVArray{0}));
    QVERIFY(loadPatterns(QStringLiteral("PM1"), {QStringLiteral("Level")}));
    QTRY_VERIFY(m_harness->published(QStringLiteral("PM1.OPC.Level")));

    const quint16 port = peertest::freePort();
    jvl::test::PluginInstance serve(QStringLiteral("jorv3multipeer"), QStringLiteral("Serve"),
                                    {QStringLiteral("DEST=NULL:%1").arg(port)});
    QVERIFY2(serve.isLoaded(), qPrintable(serve.errorString()));

    QTemporaryDir home;
    peertest::PeerHost far(home.path(), peertest::freePort());
    QVERIFY2(far.waitReady(), qPrintable(far.errors));
    QVERIFY(far.run(QStringLiteral("join %1").arg(port)));
    QVERIFY(far.run(QStringLiteral("watch PM1.OPC.Level")));
    QVERIFY2(far.waitLine(QStringLiteral("seen PM1.OPC.Level 0 10")), qPrintable(far.lines.join('\n')));

    QVERIFY(far.run(QStringLiteral("write PM1.OPC.Level 0 42.5")));
    QTRY_COMPARE_WITH_TIMEOUT(opcfake::writeCount(kSim, QStringLiteral("Level")), 1, 20000);
    VARIANT v;
    VariantInit(&v);
    QVERIFY(opcfake::itemValue(kSim, QStringLiteral("Level"), &v));
    QCOMPARE(v.dblVal, 42.5);
    VariantClear(&v);
}

QTEST_GUILESS_MAIN(tst_OpcConnection)
#include "tst_opcconnection.moc"
