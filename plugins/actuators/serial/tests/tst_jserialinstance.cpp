// A serial actuator instance loaded through the real loader: its tags and their start
// checks, the write checks of its settings, the link to an echo server on loopback; and
// its parts on their own (the address parse, the event queue).
#include "jserialcommon.h"
#include "jserialframe.h"
#include "jserialtransport.h"

#include <jorvtestsupport/actuatortestfixture.h>

#include <jorvcore/plugins/plugininterface.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3jserial";

QString linkWord(const QString &instance, quint16 port)
{
    return QStringLiteral("%1.J-Serial.Link.Settings=127.0.0.1:%2").arg(instance).arg(port);
}

QVariantList repeated(int n, const QVariant &value)
{
    QVariantList values;
    for (int i = 0; i < n; ++i)
        values << value;
    return values;
}

// Sends back what it receives, on a free loopback port.
class EchoServer : public QTcpServer
{
public:
    // A mute server swallows what it receives, as a line without actuators does.
    explicit EchoServer(bool echo = true)
    {
        connect(this, &QTcpServer::newConnection, this, [this, echo] {
            while (QTcpSocket *s = nextPendingConnection()) {
                m_clients.append(s);
                connect(s, &QTcpSocket::readyRead, s, [s, echo] {
                    const QByteArray bytes = s->readAll();
                    if (echo)
                        s->write(bytes);
                });
            }
        });
    }
    // Bytes to every connected client, as if an actuator spoke.
    void send(const QByteArray &bytes)
    {
        for (QTcpSocket *s : qAsConst(m_clients))
            s->write(bytes);
    }
    int clients() const { return m_clients.size(); }
    void stop()
    {
        close();
        for (QTcpSocket *s : qAsConst(m_clients))
            s->abort();
        m_clients.clear();
    }

private:
    QList<QTcpSocket *> m_clients;
};

// Records the events it processes; processing the first posts two more.
class EventRecorder : public jvl::JSerialCommon
{
public:
    QList<jvl::JSerialEvent> processed;
    QStringList lines;
    int level = 1;

protected:
    void ProcessEvent(jvl::JSerialEvent event) override
    {
        processed.append(event);
        if (event == jvl::JSerialEvent::LinkConnected) {
            PostEvent(jvl::JSerialEvent::PollTriggered);
            PostEvent(jvl::JSerialEvent::ReplyReceived);
        }
    }
    void EventLog(int at, const QString &text) const override
    {
        if (level >= at)
            const_cast<EventRecorder *>(this)->lines.append(text);
    }
};

} // namespace

class tst_JSerialInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshInstanceTagsAndDefaults();
    void startValuesChecked_data();
    void startValuesChecked();
    void settingWrites_data();
    void settingWrites();
    void refusedPrefix_data();
    void refusedPrefix();
    void addressParse_data();
    void addressParse();
    void eventsPostedWhileHandledRunInOrder();
    void zoneCountResetsStatuses_data();
    void zoneCountResetsStatuses();
    void rackTypesKeptOnResize();
    void heartBeatGate_data();
    void heartBeatGate();
    void emptyAddressNeverConnects();
    void echoServerLink_data();
    void echoServerLink();
    void receiveTimeoutThroughLink_data();
    void receiveTimeoutThroughLink();
    void heartBeatCountsOnceActuatorsReady();
    void reconnectsAfterServerRestart();

private:
    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_JSerialInstance::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_JSerialInstance::freshInstanceTagsAndDefaults()
{
    auto loader = m_fixture->load(QStringLiteral("PM1"), kPlugin, {linkWord("PM1", Fixture::freePort())});
    const QString p = QStringLiteral("PM1.J-Serial");
    QTRY_VERIFY(Fixture::published(p + ".Act.Status"));
    QVERIFY(QFileInfo::exists(m_fixture->databaseFile(p, "jserial")));

    const struct {
        const char *suffix;
        QVariant value;
        int count;
    } kTags[] = {
        {".VerboseLevel", 1, 1},
        {".Link.PollCycle", 5000, 1},
        {".Link.Timeout", 10000, 1},
        {".Setup.ActuatorSystem", 3, 1},
        {".Setup.NbrZones", 10, 1},
        {".Link.Connected", false, 1},
        {".Link.HeartBeat", 0, 1},
        {".AlarmData", 0, 600},
        {".Act.Status", 2, 10},
    };
    for (const auto &t : kTags) {
        const QVariantList values = Fixture::list(p + t.suffix);
        QCOMPARE(values.size(), t.count);
        for (const QVariant &v : values)
            QCOMPARE(v, t.value);
    }
    QCOMPARE(Fixture::value(p + ".Link.Settings").toString().left(10), QStringLiteral("127.0.0.1:"));

    QStringList items;
    for (const QVariant &v : Fixture::list(p + ".Setup.Items"))
        items << v.toString();
    const QStringList expected{p + ".VerboseLevel", p + ".Link.Settings", p + ".Link.PollCycle",
                               p + ".Link.Timeout", p + ".Setup.ActuatorSystem", p + ".Setup.NbrZones"};
    // The settings read at start, then the 40 setup tags of system 3.
    QCOMPARE(items.mid(0, expected.size()), expected);
    QCOMPARE(items.size(), expected.size() + 40);
    Fixture::unload(loader);
    QVERIFY(!Fixture::published(p + ".VerboseLevel"));
}

void tst_JSerialInstance::startValuesChecked_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("systemTaken");
    QTest::addColumn<int>("zonesTaken");
    QTest::newRow("253 zones") << 3 << 253 << 3 << 10;
    QTest::newRow("no zones") << 3 << 0 << 3 << 10;
    QTest::newRow("252 zones") << 3 << 252 << 3 << 252;
    QTest::newRow("rack of 300") << 12 << 300 << 12 << 300;
    QTest::newRow("rack of 501") << 12 << 501 << 12 << 10;
    QTest::newRow("system 52") << 52 << 4 << 3 << 4;
    QTest::newRow("system 0") << 0 << 4 << 3 << 4;
}

void tst_JSerialInstance::startValuesChecked()
{
    QFETCH(int, system);
    QFETCH(int, zones);
    QFETCH(int, systemTaken);
    QFETCH(int, zonesTaken);
    const QString name = QStringLiteral("SV%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '));
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.ActuatorSystem", JorvVArray{system}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{zones}));
    auto loader = m_fixture->load(name, kPlugin, {linkWord(name, Fixture::freePort())});
    QTRY_VERIFY(Fixture::published(p + ".Act.Status"));
    QCOMPARE(Fixture::value(p + ".Setup.ActuatorSystem").toInt(), systemTaken);
    QCOMPARE(Fixture::value(p + ".Setup.NbrZones").toInt(), zonesTaken);
    QCOMPARE(Fixture::list(p + ".Act.Status").size(), zonesTaken);
    Fixture::unload(loader);
}

void tst_JSerialInstance::settingWrites_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<int>("taken");
    QTest::newRow("verbose 3") << ".VerboseLevel" << QVariantList{3} << 3;
    QTest::newRow("verbose 4") << ".VerboseLevel" << QVariantList{4} << 4;
    QTest::newRow("verbose 7") << ".VerboseLevel" << QVariantList{7} << 1;
    QTest::newRow("verbose two values") << ".VerboseLevel" << QVariantList{3, 2} << 1;
    QTest::newRow("poll 400") << ".Link.PollCycle" << QVariantList{400} << 5000;
    QTest::newRow("poll 500") << ".Link.PollCycle" << QVariantList{500} << 500;
    QTest::newRow("poll 30000") << ".Link.PollCycle" << QVariantList{30000} << 30000;
    QTest::newRow("poll 30001") << ".Link.PollCycle" << QVariantList{30001} << 5000;
    QTest::newRow("timeout 999") << ".Link.Timeout" << QVariantList{999} << 10000;
    QTest::newRow("timeout 60000") << ".Link.Timeout" << QVariantList{60000} << 60000;
    QTest::newRow("timeout 60001") << ".Link.Timeout" << QVariantList{60001} << 10000;
}

void tst_JSerialInstance::settingWrites()
{
    QFETCH(QString, suffix);
    QFETCH(QVariantList, written);
    QFETCH(int, taken);
    // An instance of its own per row: what a row wrote stays in its database.
    const QString name = QStringLiteral("SW%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".J-Serial");
    auto loader = m_fixture->load(name, kPlugin, {linkWord(name, Fixture::freePort())});
    QTRY_VERIFY(Fixture::published(p + ".Act.Status"));
    JorvVArray values;
    for (const QVariant &v : written)
        values.append(v);
    Fixture::write(p + suffix, 0, values);
    if (written.size() == 1) {
        QTRY_COMPARE(Fixture::value(p + suffix).toInt(), taken);
        // What a later write sees is the value in force: writing it again changes nothing.
        Fixture::write(p + suffix, 0, QVariant(taken));
        QTRY_COMPARE(Fixture::value(p + suffix).toInt(), taken);
    } else {
        // Refused before the handler (the tag holds one value): the value in force shows
        // again, and a refused write keeps it.
        QTRY_COMPARE(Fixture::list(p + suffix), QVariantList{taken});
        Fixture::write(p + suffix, 0, QVariant(99));
        QTRY_COMPARE(Fixture::value(p + suffix).toInt(), taken);
    }
    Fixture::unload(loader);
}

void tst_JSerialInstance::refusedPrefix_data()
{
    QTest::addColumn<QString>("prefixWord");
    QTest::newRow("parent folder") << "../X";
    QTest::newRow("folder") << "sub/X";
}

void tst_JSerialInstance::refusedPrefix()
{
    QFETCH(QString, prefixWord);
    jvl::PluginLoader file(QStringLiteral("RP"), kPlugin, {});
    jvl::PluginInterface *root = file.pluginInterface();
    QVERIFY2(root, qPrintable(file.errorString()));
    root->SetLocalPluginFileName(file.fileName());
    const QDir storage(m_fixture->storagePath());
    const QStringList files = storage.entryList(QDir::Files);
    LogCapture log;
    QVERIFY(!root->Load(UNIQUID(9101), QStringLiteral("RP"), {QStringLiteral("RP.J-Serial.Prefix=") + prefixWord}));
    QVERIFY(log.contains(QStringLiteral("jserial: *** refused plugin instance <RP.%1>").arg(prefixWord)));
    QCOMPARE(storage.entryList(QDir::Files), files);
    QVERIFY(!Fixture::published(QStringLiteral("RP.%1.VerboseLevel").arg(prefixWord)));
    QVERIFY(root->Unload(UNIQUID(9101)));

    // A prefix word that is a file name names the tags.
    QVERIFY(root->Load(UNIQUID(9102), QStringLiteral("RP"),
                       {QStringLiteral("RP.J-Serial.Prefix=Line2"), linkWord("RP.Line2", Fixture::freePort())}));
    QVERIFY(Fixture::published(QStringLiteral("RP.Line2.VerboseLevel")));
    QVERIFY(root->Unload(UNIQUID(9102)));
}

void tst_JSerialInstance::addressParse_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host") << "host" << true << "host" << 7;
    QTest::newRow("host:4001") << "host:4001" << true << "host" << 4001;
    QTest::newRow("host:abc") << "host:abc" << true << "host" << 7;
    // A port part beyond 16 bits is no port: the echo service's, as when it is no number.
    QTest::newRow("host:65535") << "host:65535" << true << "host" << 65535;
    QTest::newRow("host:70000") << "host:70000" << true << "host" << 7;
    QTest::newRow("host:0") << "host:0" << true << "host" << 0;
    QTest::newRow("address and port") << "10.0.0.2:950" << true << "10.0.0.2" << 950;
    QTest::newRow("empty") << "" << false << "" << 7;
    QTest::newRow("port only") << ":4001" << false << "" << 4001;
}

void tst_JSerialInstance::addressParse()
{
    QFETCH(QString, settings);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    jvl::JSerialAddress address;
    QCOMPARE(jvl::JSerialAddress::Parse(settings, address), valid);
    QCOMPARE(address.host, host);
    QCOMPARE(int(address.port), port);
}

void tst_JSerialInstance::eventsPostedWhileHandledRunInOrder()
{
    using E = jvl::JSerialEvent;
    EventRecorder r;
    r.level = 4;
    r.PostEvent(E::LinkConnected);
    QCOMPARE(r.processed, (QList<E>{E::LinkConnected, E::PollTriggered, E::ReplyReceived}));
    QCOMPARE(r.lines.filter(QStringLiteral("event mutex was already locked..")).size(), 2);
    QVERIFY(r.lines.contains(QStringLiteral("event flags: '000000010' received event: 'link connected'")));
    QVERIFY(r.lines.contains(QStringLiteral("event flags: '000011010' received event: 'reply received'")));
    QCOMPARE(r.EventFlags(), 0x1Au);

    // Below level 4 the processed events are not logged.
    EventRecorder quiet;
    quiet.level = 3;
    quiet.PostEvent(E::ResponseTimeout);
    QCOMPARE(quiet.processed, QList<E>{E::ResponseTimeout});
    QVERIFY(quiet.lines.isEmpty());
}

void tst_JSerialInstance::zoneCountResetsStatuses_data()
{
    QTest::addColumn<bool>("simulation");
    QTest::addColumn<int>("status");
    QTest::newRow("simulating") << true << 2;
    QTest::newRow("live") << false << 9;
}

void tst_JSerialInstance::zoneCountResetsStatuses()
{
    QFETCH(bool, simulation);
    QFETCH(int, status);
    EventRecorder c;
    c.simulation = simulation;
    c.SetZoneCount(12);
    QCOMPARE(c.statuses.size(), 12);
    QCOMPARE(c.commands.size(), 12);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(c.statuses[i], status);
        QCOMPARE(c.commands[i], 0);
    }
    QCOMPARE(c.alarmData.size(), 600);
    c.actuatorSystem = 9;
    QVERIFY(!c.IsRackSystem());
    c.actuatorSystem = 10;
    QVERIFY(c.IsRackSystem());
    c.actuatorSystem = 14;
    QVERIFY(c.IsRackSystem());
    c.actuatorSystem = 15;
    QVERIFY(!c.IsRackSystem());
}

void tst_JSerialInstance::rackTypesKeptOnResize()
{
    EventRecorder c;
    c.actuatorSystem = 10;
    c.zonesPerRack = 4;
    c.SetZoneCount(8);
    QCOMPARE(c.actMasterRackType, (jvl::JSerialCommon::TextArray{QString(), QString()}));
    c.actMasterRackType[0] = QStringLiteral("TP");
    c.actMasterRackType[1] = QStringLiteral("TQ");
    // A rack more: the reported types stay, the new rack has none yet.
    c.SetZoneCount(9);
    QCOMPARE(c.actMasterRackType, (jvl::JSerialCommon::TextArray{"TP", "TQ", QString()}));
    c.SetZoneCount(4);
    QCOMPARE(c.actMasterRackType, (jvl::JSerialCommon::TextArray{"TP"}));
}

void tst_JSerialInstance::heartBeatGate_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("communicating");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("counts");
    QTest::newRow("all") << true << true << true << true;
    QTest::newRow("before the first complete cycle") << true << true << false << false;
    QTest::newRow("replies missing") << true << false << true << false;
    QTest::newRow("not connected") << false << true << true << false;
}

void tst_JSerialInstance::heartBeatGate()
{
    QFETCH(bool, connected);
    QFETCH(bool, communicating);
    QFETCH(bool, ready);
    QFETCH(bool, counts);
    EventRecorder c;
    c.linkConnected = connected;
    c.communicationOk = communicating;
    c.actuatorsReady = ready;
    QCOMPARE(c.HeartBeatCounts(), counts);
}

void tst_JSerialInstance::emptyAddressNeverConnects()
{
    const QString p = QStringLiteral("EA.J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Link.Settings", JorvVArray{QString()}));
    LogCapture log;
    auto loader = m_fixture->load(QStringLiteral("EA"), kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".Act.Status"));
    // The link starts after the tags are published.
    QTRY_VERIFY(log.contains(QStringLiteral("jserial:EA.J-Serial: no link address, no connection")));
    QVERIFY(!log.contains(QStringLiteral("setting up")));
    QCOMPARE(Fixture::value(p + ".Link.Connected").toBool(), false);
    Fixture::unload(loader);
}

void tst_JSerialInstance::echoServerLink_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("threaded");
    QTest::newRow("plug-in thread") << "EL" << false;
    QTest::newRow("own thread") << "ELT" << true;
}

void tst_JSerialInstance::echoServerLink()
{
    QFETCH(QString, name);
    QFETCH(bool, threaded);
    EchoServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QString p = name + QStringLiteral(".J-Serial");
    QStringList arguments{linkWord(name, server.serverPort())};
    if (threaded)
        arguments << p + QStringLiteral(".Link.Threaded=true");
    LogCapture log;
    auto loader = m_fixture->load(name, kPlugin, arguments);
    QTRY_VERIFY(Fixture::published(p + ".Act.Status"));
    QTRY_VERIFY(Fixture::value(p + ".Link.Connected").toBool());
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    QVERIFY(log.contains(QStringLiteral("jserial:%1: connecting to IP:port ").arg(p) + address));
    QTRY_VERIFY(log.contains(QStringLiteral("jserial:%1: connected to IP:port ").arg(p) + address));
    QVERIFY(log.contains(QStringLiteral("jserial: creating %1 instance <%2>")
                             .arg(threaded ? "threaded" : "unthreaded", p)));
    QCOMPARE(Fixture::list(p + ".Act.Status"), repeated(10, 2));

    server.stop();
    QTRY_VERIFY(!Fixture::value(p + ".Link.Connected").toBool());
    QTRY_COMPARE(Fixture::list(p + ".Act.Status"), repeated(10, 9));
    QVERIFY(log.contains(QStringLiteral("jserial:%1: disconnected from IP:port ").arg(p) + address));
    Fixture::unload(loader);
    QVERIFY(!Fixture::published(p + ".Link.Connected"));
}

void tst_JSerialInstance::receiveTimeoutThroughLink_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("alarm");
    QTest::newRow("silence") << QByteArray() << 0x10;
    QTest::newRow("partial frame") << QByteArray("\x02" "001s00") << 0x30;
}

void tst_JSerialInstance::receiveTimeoutThroughLink()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, alarm);
    EchoServer server(false);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QString name = QStringLiteral("RT%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '));
    const QString p = name + QStringLiteral(".J-Serial");
    LogCapture log;
    auto loader = m_fixture->load(name, kPlugin, {linkWord(name, server.serverPort())});
    QTRY_VERIFY(Fixture::value(p + ".Link.Connected").toBool());
    QTRY_COMPARE(server.clients(), 1);
    server.send(bytes);
    QTRY_VERIFY(Fixture::list(p + ".AlarmData").value(0).toInt() != 0);
    QCOMPARE(Fixture::list(p + ".AlarmData").value(0).toInt(), alarm);
    QCOMPARE(Fixture::list(p + ".Act.Status"), repeated(10, 9));
    QVERIFY(log.contains(QStringLiteral("jserial:%1: *** receive timeout occurred ***").arg(p)));
    Fixture::unload(loader);
}

void tst_JSerialInstance::heartBeatCountsOnceActuatorsReady()
{
    // The heartbeat moves once a poll cycle has run through to its end (logged at level 2).
    EchoServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QString p = QStringLiteral("HB.J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".VerboseLevel", JorvVArray{2}));
    LogCapture log;
    auto loader = m_fixture->load(QStringLiteral("HB"), kPlugin, {linkWord("HB", server.serverPort())});
    QTRY_VERIFY(Fixture::value(p + ".Link.Connected").toBool());
    QTRY_VERIFY(Fixture::value(p + ".Link.HeartBeat").toInt() >= 2);
    // The block systems set the ready flag at the end of the cycle.
    QVERIFY(log.contains(QStringLiteral("checking for actual and setup data updates, step #14..")));
    Fixture::unload(loader);
}

void tst_JSerialInstance::reconnectsAfterServerRestart()
{
    EchoServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    const QString p = QStringLiteral("RC.J-Serial");
    auto loader = m_fixture->load(QStringLiteral("RC"), kPlugin, {linkWord("RC", port)});
    QTRY_VERIFY(Fixture::value(p + ".Link.Connected").toBool());
    server.stop();
    QTRY_VERIFY(!Fixture::value(p + ".Link.Connected").toBool());
    // The server comes back on the same port; the next retry finds it.
    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected").toBool(), 20000);
    QTRY_COMPARE(server.clients(), 1);
    Fixture::unload(loader);
}

QTEST_MAIN(tst_JSerialInstance)
#include "tst_jserialinstance.moc"
