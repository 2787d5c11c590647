// A Tasowheel instance loaded through the real loader against the Tasowheel simulator over
// RTU over TCP and over a socat pty pair: its tags, addressing, links, poll and heartbeat,
// and the root's refusal of a name that cannot name its database.
#include "tasowheelinstance.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/silencecheck.h>
#include <tasowheelsimulator.h>
#include <wirefaults.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/plugins/plugininterface.h>

#include <QtTest/QtTest>

#include <atomic>

#include <memory>

using jvl::TasoWheelSimulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using jvl::test::PtyPair;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3tasowheel";

QString tcpLink(quint16 port)
{
    return QStringLiteral("LINK1=127.0.0.1:%1").arg(port);
}

// The double parameter makes each element a QVariant holding a double even when the call spells
// whole numbers: doubles({0, 0, 0}) holds three 0.0 values, where a plain QVariantList{0, 0, 0}
// would hold ints.
QVariantList doubles(std::initializer_list<double> xs)
{
    QVariantList out;
    for (double x : xs)
        out << x;
    return out;
}

// Requests of one slave at one address, in order.
int requestsTo(const TasoWheelSimulator &sim, int slave, int function, int address)
{
    // Counts among the requests the simulator still keeps. Older ones drop out while the instance
    // polls, so the result is a lower bound: callers compare it with >= and wait for it, and exact
    // counts are taken in a request callback instead. Function 3 is the Modbus read of holding
    // registers.
    int n = 0;
    for (const auto &r : sim.requests()) {
        if (r.slave == slave && r.function == function && r.address == address)
            ++n;
    }
    return n;
}

} // namespace

// The tests reach an instance in two ways. Most load the plugin through m_fixture and see only its
// published tags and log lines; unitAddress and heartBeat build the object with directInstance, so
// they can set members and call slots in a fixed order. A slot ending in _data supplies the rows
// for the test slot of the same name.
class tst_TasoWheelInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshInstanceTagsAndDefaults();
    void refusedNameFailsTheLoad_data();
    void refusedNameFailsTheLoad();
    void unitAddress_data();
    void unitAddress();
    void heartBeat();
    void pollsUnitsAndReleasesSilentLinks();
    void rtuOverPtyPair();
    void failedLinkRetriedWhileOthersWork();
    void heartBeatStopsWhileSilent_data();
    void heartBeatStopsWhileSilent();

private:
    // Goes around the loader and its Load call, so the caller owns the instance and its end of
    // life. The instance is given a pointer to m_plugin, a member of the test object, which
    // outlives the local variables of a test.
    std::unique_ptr<jvl::TasoWheelInstance> directInstance(const QString &name, const QStringList &arguments)
    {
        return std::make_unique<jvl::TasoWheelInstance>(&m_plugin, name, arguments);
    }

    // Made in initTestCase, so that a fixture that isn't valid fails there and QtTest skips the
    // tests instead of running them on it.
    std::unique_ptr<ActuatorTestFixture> m_fixture;
    jvl::PluginInterface m_plugin{false};  // stands in for the root object, no thread
};

void tst_TasoWheelInstance::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
    // No loader sets a file name on this root object, so it is given here, before directInstance
    // hands the root to an instance.
    m_plugin.SetLocalPluginFileName(QStringLiteral(JORV_TEST_PLUGIN_DIR "/jorv3tasowheel.so"));
}

void tst_TasoWheelInstance::freshInstanceTagsAndDefaults()
{
    // Started before the load, because the lines about setting up the links, checked further down,
    // are written while the instance starts.
    LogCapture log;
    // The default link names a Windows port, which does not open here; the second link's
    // settings lack the stop bits and are taken as a host name.
    auto loader = m_fixture->load(QStringLiteral("TW1"), kPlugin,
                                  {"ZONES=3", "SENSORS=1", "LINKS=2", "LINK2=COM4,19200,N,8"});
    const QString p = QStringLiteral("TW1.TasoWheel");
    // The table of actual values is created last, so once one of its tags is published the tables
    // before it stand as well, and the comparisons below need no wait of their own.
    QTRY_VERIFY(Fixture::published(p + ".Act.BoardIDString"));
    QVERIFY(QFileInfo::exists(m_fixture->databaseFile("TW1", "tasowheel")));

    // Lists are compared whole, so each row also checks the size of its tag: 3 zones give 3
    // positions, 3 zones and 1 sensor give 4 voltages, 2 links give 2 link settings. With two
    // links the default addresses alternate: the third unit is slave 3 on link 1, "3:1", the
    // fourth "4:2". A null description leaves that text unchecked.
    const struct {
        const char *suffix;
        QVariantList values;
        const char *description;
    } kTags[] = {
        {".VerboseLevel", {1}, "TasoWheel actuator link: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, 3 extensive"},
        {".SimulationMode", {false}, "TasoWheel actuator link: simulation mode for actuator communication [false]"},
        {".Link.Settings", {"COM4,19200,N,8,1", "COM4,19200,N,8"}, "TasoWheel actuator link: link settings of Modbus link [COM4,19200,N,8,1]"},
        {".Link.PollCycle", {0}, "TasoWheel actuator link: polling cycle time [5s], determines the global actuator polling"},
        {".Link.Timeout", {10000}, "TasoWheel actuator link: link timeout [10000ms], determines receive timeout checking when waiting for a reply from the actuators"},
        {".Link.NbrRetries", {3}, "TasoWheel actuator link: maximum number of Modbus link retries [3]"},
        {".Setup.ActuatorSystem", {50}, "TasoWheel actuator setup data: actuator system type [50=TasoWheel ModCom Modbus/RTU based dilution actuators]"},
        {".Setup.NbrZones", {3}, nullptr},
        {".Setup.NbrSensors", {1}, nullptr},
        {".Setup.AddressTable", {"1:1", "2:2", "3:1", "4:2"}, "TasoWheel actuator setup data: address assignment table"},
        {".Link.Connected", {false, false}, "TasoWheel actuator link: link status of Modbus link"},
        {".Link.HeartBeat", {0}, "TasoWheel actuator link: link heartbeat, increments every second and wraps around at 100"},
        {".Act.NbrUnits", {0}, "TasoWheel actuator actual data: link's number of actual units [0]"},
        {".Act.AvailableSlaves", {"", ""}, "TasoWheel actuator actual data: available Modbus slave controller(s) []"},
        {".Act.Pressure", {0.0}, "TasoWheel actuator actual data: purge air pressure feedback [bar]"},
        {".Act.Position", doubles({0, 0, 0}), "TasoWheel actuator actual data: position feedback [%]"},
        {".Act.Status", {0, 0, 0}, "TasoWheel actuator actual data: actuator status"},
        {".Act.VoltageInt", doubles({5, 5, 5, 5}), "TasoWheel actuator actual data: slave board internal voltage (5VDC)"},
        {".Act.VoltageExt", doubles({24, 24, 24, 24}), "TasoWheel actuator actual data: slave board external voltage (24VDC)"},
        {".Act.Temperature", doubles({35, 35, 35, 35}), "TasoWheel actuator actual data: slave board temperature (Deg. C)"},
        {".Act.BoardIDString", {"", "", "", ""}, nullptr},
    };
    for (const auto &tag : kTags) {
        const QString name = p + QLatin1String(tag.suffix);
        QCOMPARE(Fixture::list(name), tag.values);
        if (tag.description)
            QCOMPARE(Fixture::property(name).description, QString::fromLatin1(tag.description));
        QVERIFY2(Fixture::property(name).global, qPrintable(name));
    }
    QCOMPARE(Fixture::values(p + ".AlarmData").size(), 600);
    const JorvVArray calibration = Fixture::values(p + ".Act.CalibrationData");
    // 11 columns for each of 3 zones make 33 values, so index 32 is the last one of the last zone
    // (2 * 11 + 10).
    QCOMPARE(calibration.size(), 33);
    QCOMPARE(calibration.at(32), QVariant(65535));
    QCOMPARE(Fixture::property(p + ".Act.CalibrationData").columns, 11);
    QCOMPARE(Fixture::property(p + ".Act.CalibrationData").rows, 3);
    // One row for each unit, sensors included: 3 zones + 1 sensor = 4.
    QCOMPARE(Fixture::property(p + ".Setup.AddressTable").rows, 4);
    QCOMPARE(Fixture::property(p + ".Link.StatusBits").type, int(QMetaType::UInt));

    // The items list every tag created before it, in order.
    const QVariantList items = Fixture::list(p + ".Setup.Items");
    QCOMPARE(items.first().toString(), p + ".VerboseLevel");
    QVERIFY(items.contains(p + ".Setup.NbrSensors"));
    QVERIFY(items.contains(p + ".Setup.AddressTable"));
    // The listing is built before the link state table, so the tags of that table and of the
    // actual values are not in it.
    QVERIFY(!items.contains(p + ".Link.Connected"));
    // A write from outside must not stay. The list is compared with the one read above only after
    // the waits for the link lines, which leaves the write time to be handled.
    Fixture::write(p + ".Setup.Items", 0, QVariant(QStringLiteral("x")));

    // Neither link opens: both are marked released and tried again.
    QTRY_COMPARE(Fixture::value(p + ".Link.StatusBits"), QVariant(3u));
    QTRY_VERIFY(log.contains("tasowheel:TW1: setting up serial Modbus RTU link #1 to: COM4,19200,N,8,1"));
    QTRY_VERIFY(log.contains("tasowheel:TW1: setting up Modbus RTU TCP link #2 to: COM4,19200,N,8"));
    QTRY_VERIFY(log.contains("tasowheel:TW1: setting up Modbus link #2 FAILED: could not connect to device!"));
    QCOMPARE(Fixture::list(p + ".Setup.Items"), items);

    // The counts come from the creation parameters at every start.
    Fixture::write(p + ".Setup.NbrZones", 0, QVariant(5));
    // The written 5 must first be seen in the tag. Otherwise the 3 found after the reload would
    // prove nothing about which value wins.
    QTRY_COMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(5));
    Fixture::unload(loader);
    // With the tags gone, the wait after the second load can't be met by what the first instance
    // left behind.
    QVERIFY(!Fixture::published(p + ".VerboseLevel"));
    // The same name is loaded again, this time without LINKS and LINK2. The count is back at 3 in
    // spite of the 5 written before, and the link settings shrink to the one default entry.
    loader = m_fixture->load(QStringLiteral("TW1"), kPlugin, {"ZONES=3", "SENSORS=1"});
    QTRY_VERIFY(Fixture::published(p + ".Act.BoardIDString"));
    QCOMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(3));
    QCOMPARE(Fixture::list(p + ".Link.Settings"), QVariantList{"COM4,19200,N,8,1"});
    Fixture::unload(loader);
}

void tst_TasoWheelInstance::refusedNameFailsTheLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("parent folder") << "../TWX" << QStringList{"ZONES=1"};
    // The same name as the row above, with an extra argument: the refusal has to reach the caller
    // of Load as false in this case too.
    QTest::newRow("own thread") << "../TWX" << QStringList{"ZONES=1", "--mt"};
    QTest::newRow("folder") << "sub/TWX" << QStringList{"ZONES=1"};
    QTest::newRow("backslash") << "sub\\TWX" << QStringList{"ZONES=1"};
    QTest::newRow("control character") << "TW\nX" << QStringList{"ZONES=1"};
    QTest::newRow("empty") << "" << QStringList{"ZONES=1"};
}

void tst_TasoWheelInstance::refusedNameFailsTheLoad()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    // Load is called on the root object itself rather than through the fixture, because its return
    // value is what the test checks.
    jvl::PluginLoader file(QStringLiteral("TWX"), kPlugin, {});
    jvl::PluginInterface *root = file.pluginInterface();
    QVERIFY2(root, qPrintable(file.errorString()));
    root->SetLocalPluginFileName(file.fileName());
    const QDir storage(m_fixture->storagePath());
    // Taken before the refused load and compared after it, so a database file left in the storage
    // folder shows up. A name starting with ../ would put its file one folder higher, which this
    // list can't see; the check of ../TWX.tasowheel.db covers that.
    const QStringList files = storage.entryList(QDir::Files);
    LogCapture log;
    QVERIFY(!root->Load(UNIQUID(9001), name, arguments));
    // Names are logged with their control characters escaped.
    QVERIFY(log.contains(QStringLiteral("tasowheel: *** refused plugin instance <%1>").arg(jvl::LogSafeText(name))));
    QVERIFY(!Fixture::published(name + ".TasoWheel.VerboseLevel"));
    QCOMPARE(storage.entryList(QDir::Files), files);
    QVERIFY(!QFileInfo::exists(storage.filePath("../TWX.tasowheel.db")));
    // Unloading the id of a refused load must also succeed, and must leave the root able to load
    // again.
    QVERIFY(root->Unload(UNIQUID(9001)));

    // The same root loads an instance whose name is a file name.
    QVERIFY(root->Load(UNIQUID(9002), QStringLiteral("TWX"), arguments));
    // There is no wait here: the tag has to be published by the time Load returns, in the row with
    // --mt as well.
    QVERIFY(Fixture::published(QStringLiteral("TWX.TasoWheel.VerboseLevel")));
    QVERIFY(root->Unload(UNIQUID(9002)));
    QVERIFY(!Fixture::published(QStringLiteral("TWX.TasoWheel.VerboseLevel")));
}

void tst_TasoWheelInstance::unitAddress_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("valid");
    // The link counts from 0 while the entry counts from 1, so "3:3" gives link 2 and slave 3.
    // Rows that fail also fix what is left in the two outputs, which start at -1 and 0.
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("slave");
    QTest::addColumn<QString>("logged");

    // An instance with three links.
    QTest::newRow("lowest") << "1:1" << true << 0 << 1 << "";
    QTest::newRow("highest slave") << "247:1" << true << 0 << 247 << "";
    QTest::newRow("last link") << "3:3" << true << 2 << 3 << "";
    QTest::newRow("beyond a second colon") << "5:2:9" << true << 1 << 5 << "";
    // The refused number still lands in the slave output, here 248, while the link output keeps
    // the -1 it came with, although the log line names link #1.
    QTest::newRow("slave 248") << "248:1" << false << -1 << 248
                               << "tasowheel:ADDR: Modbus link #1 FAILED to get valid slave address for unit 1";
    QTest::newRow("slave 0") << "0:1" << false << -1 << 0
                             << "tasowheel:ADDR: Modbus link #1 FAILED to get valid slave address for unit 1";
    // A refused link comes back as written, not lowered by one: "3:0" leaves 0 and "3:4" leaves 4.
    // As 0 is also the index of the first link, a caller has to go by the return value and not by
    // the outputs.
    QTest::newRow("link 0") << "3:0" << false << 0 << 3
                            << "tasowheel:ADDR: Modbus link #0 FAILED to get valid link address for unit 1";
    QTest::newRow("link beyond") << "3:4" << false << 4 << 3
                                 << "tasowheel:ADDR: Modbus link #4 FAILED to get valid link address for unit 1";
    // Without a colon neither part is stored, so both outputs keep their starting values.
    QTest::newRow("no colon") << "3" << false << -1 << 0
                              << "tasowheel:ADDR: Modbus INVALID unit:link address format for unit #1: '3'";
    // The log line quotes the link part as text, so an empty part leaves nothing after the #,
    // while the output gets 0.
    QTest::newRow("empty link part") << "3:" << false << 0 << 3
                                     << "tasowheel:ADDR: Modbus link # FAILED to get valid link address for unit 1";
    QTest::newRow("empty slave part") << ":1" << false << -1 << 0
                                      << "tasowheel:ADDR: Modbus link #1 FAILED to get valid slave address for unit 1";
    QTest::newRow("decimal only") << "0x3:1" << false << -1 << 0
                                  << "tasowheel:ADDR: Modbus link #1 FAILED to get valid slave address for unit 1";
}

void tst_TasoWheelInstance::unitAddress()
{
    QFETCH(QString, entry);
    QFETCH(QString, logged);
    auto instance = directInstance(QStringLiteral("ADDR"), {"LINKS=3", "ZONES=2"});
    LogCapture log;
    // The result and the outputs must be the same at both levels; level 0 takes away only the log
    // line.
    for (int level : {1, 0}) {
        instance->UpdateVerboseLevel(JorvVArray{QVariant(level)});
        // Cleared after the level change, so that lines of the change itself are not searched
        // below.
        log.clear();
        // Set in the working copy directly, not by a tag write, so a malformed entry reaches the
        // parser just as it stands.
        instance->AddressTable[0] = entry;
        int link = -1;
        int slave = 0;
        QTEST(instance->ParseUnitAddress(0, link, slave), "valid");
        QTEST(link, "link");
        QTEST(slave, "slave");
        const QStringList lines = log.lines();
        // Every refusal text in the rows contains the word "address", so at level 0, and for valid
        // entries, finding no line with that word means nothing was refused in the log.
        if (level == 0 || logged.isEmpty())
            QVERIFY2(lines.filter("address").isEmpty(), qPrintable(lines.join('\n')));
        else
            QVERIFY2(lines.contains(logged), qPrintable(lines.join('\n')));
    }
}

void tst_TasoWheelInstance::heartBeat()
{
    // The slot that counts is called by the test itself, so an hour of beats takes no waiting.
    auto instance = directInstance(QStringLiteral("HB"), {"LINK1=127.0.0.1:1"});
    const QString tag = QStringLiteral("HB.TasoWheel.Link.HeartBeat");
    QVERIFY(Fixture::published(tag));
    // Stands still while no unit answers.
    for (int i = 0; i < 5; ++i)
        instance->LinkHeartBeatTriggered();
    QCOMPARE(Fixture::value(tag), QVariant(0));
    // Units counted from an earlier cycle are no answer now: no exchange, no count.
    instance->ActNbrUnits = 1;
    for (int i = 0; i < 5; ++i)
        instance->LinkHeartBeatTriggered();
    QCOMPARE(Fixture::value(tag), QVariant(0));
    // Simulated units need no device to answer.
    instance->UpdateSimulationMode(JorvVArray{true});
    // The ten calls above left the counter at 0, so 3599 calls bring it to exactly 3599. The next
    // call gives 0 and the one after it 1: the count runs through 3600 values, 0 to 3599.
    for (int i = 0; i < 3599; ++i)
        instance->LinkHeartBeatTriggered();
    QCOMPARE(Fixture::value(tag), QVariant(3599));
    instance->LinkHeartBeatTriggered();
    QCOMPARE(Fixture::value(tag), QVariant(0));
    instance->LinkHeartBeatTriggered();
    QCOMPARE(Fixture::value(tag), QVariant(1));
    // Destroyed here rather than at the end of the scope, so the check after it can see that the
    // tags went with the instance.
    instance.reset();
    QVERIFY(!Fixture::published(tag));
}

void tst_TasoWheelInstance::pollsUnitsAndReleasesSilentLinks()
{
    TasoWheelSimulator sim;
    // Faults are set by the order of adding, counted from 0, not by slave id: setFault(1, ...)
    // below silences slave 2.
    sim.addUnit(1);
    sim.addUnit(2);
    sim.addUnit(3, TasoWheelSimulator::Kind::PressureSensor);
    // The instance polls without pause, so the simulator's kept requests soon pass over the
    // first ones: the setup reads are counted as they arrive.
    std::atomic<int> setupReadsUnit1{0};
    std::atomic<int> setupReadsSensor{0};
    // Zones and pressure sensors have their setup read at different addresses, so each kind has
    // its own condition and counter.
    sim.setRequestLog([&](const TasoWheelSimulator::Request &r) {
        if (r.function == 3 && r.slave == 1 && r.address == 0xAC00)
            ++setupReadsUnit1;
        if (r.function == 3 && r.slave == 3 && r.address == 0xAC40)
            ++setupReadsSensor;
    });
    QVERIFY(sim.listenRtuOverTcp());
    LogCapture log;
    auto loader = m_fixture->load(QStringLiteral("TW2"), kPlugin, {"ZONES=2", "SENSORS=1", tcpLink(sim.port())});
    const QString p = QStringLiteral("TW2.TasoWheel");

    // What the units report is published at the end of a poll cycle, so once all three are counted
    // the values can be compared without further waiting.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(3), 20000);
    QCOMPARE(Fixture::list(p + ".Link.Connected"), QVariantList{true});
    QCOMPARE(Fixture::value(p + ".Link.StatusBits"), QVariant(0u));
    QCOMPARE(Fixture::list(p + ".Act.Position"), doubles({50, 50}));
    QCOMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2}));
    QCOMPARE(Fixture::list(p + ".Act.Pressure"), doubles({0.5}));
    QCOMPARE(Fixture::list(p + ".Act.Temperature"), doubles({35.2, 35.2, 35.2}));
    QVERIFY(Fixture::value(p + ".Act.BoardIDString", 1).toString().startsWith("TASOWHEEL SIM 2"));
    QCOMPARE(Fixture::value(p + ".Act.CalibrationData", 5), QVariant(32768));
    QTRY_VERIFY(Fixture::value(p + ".Act.MessageCounter", 2).toInt() > 0);  // firmware 4.06: block B
    QTRY_VERIFY(Fixture::value(p + ".Link.HeartBeat").toInt() > 0);
    // The setup blocks once per unit after the connect; block A in every step.
    QTRY_VERIFY(requestsTo(sim, 1, 3, 0) >= 3);
    // Compared only after unit 1 has had block A read at least three times, so a setup read
    // repeated in every step would have raised the count above 1 by now.
    QCOMPARE(setupReadsUnit1.load(), 1);
    QCOMPARE(setupReadsSensor.load(), 1);
    // The callback holds references to the two counters, which are destroyed before sim because
    // they were declared after it. It is taken out once they have been compared.
    sim.setRequestLog({});

    // One silent unit: four attempts (three retries), then it counts as failed.
    sim.setFault(1, TasoWheelSimulator::Fault::Silent);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(2), 20000);
    // Only the second zone changes: it shows 9 and has bit 1 of its status bits set, while the
    // first keeps its 2.
    QCOMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{2, 9}));
    QVERIFY(Fixture::value(p + ".Act.StatusBits", 1).toInt() & 2);
    // Bit 0 stands for link #1 and stays clear, because the link still serves the other units.
    // With the link released as well, further down, the value becomes 0x101.
    QCOMPARE(Fixture::value(p + ".Link.StatusBits"), QVariant(0x100u));
    // Whichever block the step was reading when the unit fell silent is the one that fails.
    QVERIFY(log.contains("tasowheel:TW2: Modbus FAILED reading data from unit: 2 slave: 2:1 base: "));
    QVERIFY(log.contains(" retries: 3 running: false"));
    // A copy, since the instance goes on polling while the loop runs.
    const auto all = sim.requests();
    int run = 0;
    int longest = 0;
    for (const auto &r : all) {
        // Counts unanswered requests to slave 2 that follow each other directly. Four attempts
        // give 1, 2, 3, 4, and the next request to another slave sets the run back to 0, so
        // attempts of separate cycles don't add up.
        run = r.slave == 2 && !r.answered ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    QCOMPARE(longest, 4);
    // Some units answer: free slave ids are probed from 247 down.
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(sim, 247, 3, 0) >= 1, 20000);

    // Every unit silent: the cycle releases the link, marks every zone failed, and the
    // reconnect timer brings it back once the units answer again.
    log.clear();
    // The second unit is silent already, so with these two no unit is left to answer.
    sim.setFault(0, TasoWheelSimulator::Fault::Silent);
    sim.setFault(2, TasoWheelSimulator::Fault::Silent);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("tasowheel:TW2: ALL Modbus actuator zones disconnected, releasing ALL Modbus links"),
                             30000);
    QTRY_COMPARE(Fixture::list(p + ".Link.Connected"), QVariantList{false});
    QCOMPARE(Fixture::value(p + ".Link.StatusBits"), QVariant(0x101u));
    QCOMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{9, 9}));
    QVERIFY(Fixture::value(p + ".Act.StatusBits", 0).toInt() & 2);
    QCOMPARE(Fixture::value(p + ".Act.NbrUnits"), QVariant(0));
    QVERIFY(log.contains("tasowheel:TW2: releasing Modbus link #1 to: 127.0.0.1:" + QString::number(sim.port())));

    for (int u = 0; u < 3; ++u)
        sim.setFault(u, TasoWheelSimulator::Fault::None);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(3), 20000);
    QCOMPARE(Fixture::list(p + ".Link.Connected"), QVariantList{true});
    // Waited for, because the count of units seen above doesn't by itself prove that both zones
    // have left the failed state.
    QTRY_COMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2}));
    Fixture::unload(loader);
    QVERIFY(!Fixture::published(p + ".Link.Connected"));
}

void tst_TasoWheelInstance::rtuOverPtyPair()
{
    PtyPair pty;
    QVERIFY(pty.start());
    TasoWheelSimulator sim;
    sim.addUnit(1);
    // Differs from the 50 that the simulated units show in the TCP test, so the value compared
    // below must have come over this line.
    sim.setPosition(0, 25.0);
    // The simulator holds the second end of the pair and the instance opens the first, so a device
    // is there to answer when polling starts.
    QVERIFY(sim.openSerial(pty.second().toStdString()));
    auto loader = m_fixture->load(QStringLiteral("TW3"), kPlugin,
                                  {"ZONES=1", QStringLiteral("LINK1=%1,19200,N,8,1").arg(pty.first())});
    const QString p = QStringLiteral("TW3.TasoWheel");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(1), 20000);
    QCOMPARE(Fixture::list(p + ".Act.Position"), doubles({25}));
    QCOMPARE(Fixture::list(p + ".Act.Status"), QVariantList{2});
    Fixture::unload(loader);
}

void tst_TasoWheelInstance::failedLinkRetriedWhileOthersWork()
{
    TasoWheelSimulator first;
    first.addUnit(1);
    QVERIFY(first.listenRtuOverTcp());
    // The number is needed for LINK2 before there is a device. Nothing of this test listens on it
    // until the second simulator starts, so the link fails at first.
    const quint16 later = Fixture::freePort();
    LogCapture log;
    auto loader = m_fixture->load(QStringLiteral("TW4"), kPlugin,
                                  {"ZONES=2", "LINKS=2", tcpLink(first.port()),
                                   QStringLiteral("LINK2=127.0.0.1:%1").arg(later)});
    const QString p = QStringLiteral("TW4.TasoWheel");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(1), 20000);
    QCOMPARE(Fixture::list(p + ".Link.Connected"), (QVariantList{true, false}));
    // The low two bits stand for the two links: 0x2 says link #2 is down and link #1 is not. The
    // mask drops the higher bits, which may be set because the second zone has no answering unit
    // yet.
    QCOMPARE(Fixture::value(p + ".Link.StatusBits").toUInt() & 0x3u, 0x2u);

    // The second link's device comes up: the reconnect timer finds it.
    TasoWheelSimulator second;
    // Slave 2, not 1: with two links the default address of the second unit is "2:2".
    second.addUnit(2);
    QVERIFY(second.listenRtuOverTcp(later));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Link.Connected"), (QVariantList{true, true}), 20000);
    // Waited for apart from the link, because an open link shows as connected before its unit has
    // been polled and counted.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(2), 20000);
    QCOMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2}));

    // Every unit of the second link falls silent while the first works: that link alone is
    // released, and taken up again once its unit answers.
    second.setFault(0, TasoWheelSimulator::Fault::Silent);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Link.Connected"), (QVariantList{true, false}), 20000);
    QVERIFY(log.contains("tasowheel:TW4: ALL Modbus actuator zones of link #2 disconnected, releasing the link"));
    QCOMPARE(Fixture::value(p + ".Act.Status", 0), QVariant(2));
    second.setFault(0, TasoWheelSimulator::Fault::None);
    // The second zone returns to 2 only after its unit has answered again, which needs the link,
    // so the link state can then be compared without a wait.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2}), 20000);
    QCOMPARE(Fixture::list(p + ".Link.Connected"), (QVariantList{true, true}));
    Fixture::unload(loader);
}

void tst_TasoWheelInstance::heartBeatStopsWhileSilent_data()
{
    // The wire fault of every reply; none: every unit keeps the connection but answers
    // nothing. A reply the CRC or the length refuses is no answer either; bytes of no frame
    // after a reply go ahead of the next one, which then fails its CRC.
    QTest::addColumn<QByteArray>("fault");
    // The empty value picks the other way of silencing in the test: each unit is told to stay
    // silent, and the wire faults are not touched.
    QTest::newRow("silent units") << QByteArray();
    QTest::newRow("corrupt") << QByteArray("corrupt");
    QTest::newRow("drop") << QByteArray("drop");
    QTest::newRow("truncate") << QByteArray("truncate");
    QTest::newRow("garbage") << QByteArray("garbage");
}

void tst_TasoWheelInstance::heartBeatStopsWhileSilent()
{
    QFETCH(QByteArray, fault);
    TasoWheelSimulator sim;
    sim.addUnit(1);
    sim.addUnit(2);
    // Counts every request of any slave, so the check can tell whether the instance still asks
    // while nothing valid comes back.
    std::atomic<int> asked{0};
    sim.setRequestLog([&asked](const TasoWheelSimulator::Request &) { ++asked; });
    QVERIFY(sim.listenRtuOverTcp());
    auto loader = m_fixture->load(QStringLiteral("TWS"), kPlugin, {"ZONES=2", tcpLink(sim.port())});
    const QString p = QStringLiteral("TWS.TasoWheel");
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(2), 20000);
    jvl::test::SilenceCheck check;
    check.heartBeat = p + ".Link.HeartBeat";
    // Cycle time and timeout are read from the running instance, so the check follows its defaults
    // if they change.
    check.pollCycleMs = Fixture::value(p + ".Link.PollCycle").toInt();
    check.linkTimeoutMs = Fixture::value(p + ".Link.Timeout").toInt();
    check.silence = [&sim, &fault](bool on) {
        if (!fault.isEmpty()) {
            // The wire faults belong to the whole process and not to this simulator, so what is
            // switched on here lasts until it is switched off or cleared.
            jvl::sim::WireFaults::process().command(on ? fault.toStdString() : "off");
            return;
        }
        for (int u = 0; u < 2; ++u)
            sim.setFault(u, on ? TasoWheelSimulator::Fault::Silent : TasoWheelSimulator::Fault::None);
    };
    // Any bit will do: a failed unit and a released link both count as the fault being shown.
    check.faultShown = [&p] { return Fixture::value(p + ".Link.StatusBits").toUInt() != 0; };
    check.requests = [&asked] { return asked.load(); };
    check.recovered = [&p] { return Fixture::value(p + ".Act.NbrUnits") == QVariant(2); };
    // Started only after both units were counted, so the lines of the normal start don't enter the
    // count of repeated lines below.
    LogCapture log;
    const QString failed = jvl::test::CheckSilence(check);
    // Comes before the check of the result, because a failing QVERIFY2 returns at once and would
    // leave the fault on for the rows that follow.
    jvl::sim::WireFaults::process().clear();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // One counted run of each line while the fault lasts (the line released and set up
    // again every few cycles included): the link's own lines after it may add one bare
    // line each.
    const QPair<QString, int> bare = log.mostOftenBare(QStringLiteral("tasowheel:TWS:"));
    QVERIFY2(bare.second <= 3, qPrintable(QStringLiteral("%1 times: %2").arg(bare.second).arg(bare.first)));
    Fixture::unload(loader);
    // The callback refers to asked, which is destroyed before sim, so it is removed while both
    // still exist.
    sim.setRequestLog({});
}

// Runs without a GUI application, so no display is needed. The class with Q_OBJECT is defined in
// this .cpp, so the output of moc has to be included after it.
QTEST_GUILESS_MAIN(tst_TasoWheelInstance)
#include "tst_tasowheelinstance.moc"
