/*
 * Tests the argument parsing directly and the multi-peer plug-in as a loaded library. Daemons and
 * clients are started through PluginLoader with settings in a temporary directory, talk over local
 * ports, and are judged by their log lines, by the daemon's connections tag and by the remote
 * names in the cloud. The plug-in works in its own thread, so most results are waited for. The
 * cases use instance and tag names of their own, because cloud, captured log and settings
 * directory are shared by the whole run.
 */
#include <QtTest/QtTest>

#include <jorvtestsupport/logcapture.h>
#include "multipeerarguments.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeerspur.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <memory>

using namespace jvl;

namespace {

// The whole line must match, and the lines of earlier cases are searched too, so a text with a
// port or an instance name proves more than a general one.
bool logged(const QString &text)
{
    return logcapture::lines().contains(QStringLiteral("multipeer: %1").arg(text));
}

quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes when it goes out of scope, which frees the
    // port for the daemon under test.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Remote names of the cloud, each as "peer name".
QStringList remoteNames()
{
    QList<RemoteSper> list;
    PropagateCloudInstance()->getRemotePublicationNameInfo(list);
    QStringList names;
    for (const RemoteSper &r : list)
        names << r.peer + QLatin1Char(' ') + r.name;
    return names;
}

// The daemon's connections tag: its name (beginning with prefix) and values.
QStringList connections(const QString &prefix)
{
    QList<Sper> names;
    PropagateCloudInstance()->getAllPublicationNameInfo(names);
    for (const Sper &s : names) {
        // The first match is used, so callers pass the instance name with its dot, as in
        // "Server.".
        if (!s.name.startsWith(prefix))
            continue;
        JorvVArray values;
        PropagateCloudInstance()->RequestData(values, s.name, 0, 0);
        QStringList texts;
        for (const QVariant &v : values)
            texts << v.toString();
        return texts;
    }
    // Empty means that there is no such tag, unlike a daemon without clients, whose tag reads
    // "Waiting".
    return {};
}

} // namespace

class tst_MultiPeer : public QObject
{
    Q_OBJECT
private:
    // Takes the settings files the plug-in writes and is removed with the test object.
    QTemporaryDir m_config;
    QString m_plugin;

    QList<PluginLoader *> m_loaders; // newest last; whatever a test leaves is unloaded after it

    // The returned loader stays in m_loaders, which has charge of it until unload() or cleanup()
    // deletes it.
    PluginLoader *load(const QString &instance, const QStringList &arguments)
    {
        auto *loader = new PluginLoader(instance, m_plugin, arguments);
        loader->LoadRun();
        m_loaders << loader;
        return loader;
    }

    void unload(PluginLoader *loader)
    {
        // Taken off the list first, or cleanup() would delete the loader a second time.
        m_loaders.removeOne(loader);
        PluginLoader::DeleteLoader(loader);
    }

private slots:
    void cleanup()
    {
        // Runs after each test function, also after a failed one. The newest goes first, so a
        // client ends before the daemon it was started against.
        while (!m_loaders.isEmpty())
            PluginLoader::DeleteLoader(m_loaders.takeLast());
    }

    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Capture and configuration path are set before any plug-in is loaded, so no line is
        // missed and no file lands outside the temporary directory.
        logcapture::install();
        SetConfigurePath(m_config.path());
        m_plugin = qEnvironmentVariable("JORV_BUILD_DIR") + QStringLiteral("/plugins/jorv3multipeer.so");
        QVERIFY2(QFileInfo::exists(m_plugin), qPrintable(m_plugin));
    }

    void destination_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("daemon");
        QTest::addColumn<int>("port");

        QTest::newRow("no arguments") << QStringList{} << "null" << true << 4801;
        QTest::newRow("as the host passes it") << QStringList{"DEST=NULL:4802"} << "null:4802" << true << 4802;
        // "48x" is no number: the port falls back to 4801, while the destination text stays as
        // given.
        QTest::newRow("unreadable port") << QStringList{"null:48x"} << "null:48x" << true << 4801;
        QTest::newRow("host -1") << QStringList{"-1"} << "-1" << true << 4801;
        QTest::newRow("client, lower-cased") << QStringList{"DEST=PeerHost:4801"} << "peerhost:4801" << false << 4801;
        // "b:2" has no "=", so it counts as a destination and replaces "a:1".
        QTest::newRow("last one counts") << QStringList{"DEST=a:1", "b:2"} << "b:2" << false << 2;
        // "RUN=" and "EVENTFLAG=" contain "=" without being "dest=", so they are passed over; the
        // spaces around the last word are dropped.
        QTest::newRow("other words ignored") << QStringList{"RUN=false", "EVENTFLAG=x", "  dest=Far:7 "}
                                             << "far:7" << false << 7;
    }
    void destination()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, destination);
        QFETCH(bool, daemon);
        QFETCH(int, port);
        const QString text = multipeer::Destination(arguments);
        QCOMPARE(text, destination);
        QString host;
        // Starts at 0, so the rows that expect 4801 without naming it show that the parser itself
        // supplies the default.
        quint16 parsedPort = 0;
        QCOMPARE(UCON::MultiPeerSpur::ParsePeerArgument(text, &host, &parsedPort), daemon);
        QCOMPARE(int(parsedPort), port);
    }

    // A daemon publishes its connections tag and writes the scramble defaults into its
    // settings file; a second daemon on the same port reports it busy but keeps its tag.
    void daemon()
    {
        const quint16 port = freePort();
        auto daemon = load("Daemon", {QString("DEST=NULL:%1").arg(port)});
        // Loading goes on in the plug-in's thread; once the tag reads "Waiting", the log lines and
        // the settings file can be checked without waiting.
        QTRY_COMPARE(connections("Daemon."), QStringList{"Waiting"});
        QVERIFY(logged("constructing plugin instance <Daemon>, peer line: 'null:" + QString::number(port) + "'"));
        QVERIFY(logged("daemon mode.."));
        {
            QSettings ini(m_config.filePath("Daemon.plugins.peer.ini"), QSettings::IniFormat);
            // Only the length of the key is compared, so a failure does not print the key.
            QCOMPARE(ini.value("peer/peerscram").toString().size(), UCON::PeerSettings::DefaultScrambleKey().size());
            QCOMPARE(ini.value("peer/peerscram.using.scram").toString(), QString("false"));
        }

        // Loaded while the first daemon still holds the port.
        auto busy = load("Busy", {QString("DEST=NULL:%1").arg(port)});
        QTRY_VERIFY(logged(QString("multipeer spur port '%1' busy..").arg(port)));
        QTRY_COMPARE(connections("Busy."), QStringList{"Waiting"});
        unload(busy);
        unload(daemon);
        // Checked without waiting: unload() must have ended the instance, and its tag with it, by
        // the time it returns.
        QVERIFY(logged("unloading plugin instance <Daemon>"));
        QVERIFY(connections("Daemon.").isEmpty());
    }

    // Scramble keys in the host's [PeerLink] do not reach this plug-in: a line says which
    // file rules, and a peer without any key is served in clear, as that file says.
    void hostScrambleKeysDoNotApply()
    {
        {
            // The inner scope ends this settings object before the daemon is loaded and looks for
            // the keys.
            JorvSettings host(QString{});
            host.scfg()->setValue("PeerLink/Scramble", true);
            host.scfg()->setValue("PeerLink/ScrambleKey", "not-to-be-logged");
        }
        // Only lines logged from here on are searched, so earlier cases cannot satisfy or spoil
        // the checks.
        const int first = logcapture::lines().size();
        const quint16 port = freePort();
        // A global publication for the daemon to offer; it must live until the socket has received
        // its name.
        Publication offered(nullptr, "MpTest.Scramble.Value", UserDataProperty("offered", 1, 1, QVariant::Double, true));
        offered.Update(QVariant(1.5), 0, QVariant("test"));
        load("Scr", {QString("DEST=NULL:%1").arg(port)});
        QTRY_COMPARE(connections("Scr."), QStringList{"Waiting"});
        const QString line = QString("multipeer: Scr: Scramble and ScrambleKey of [PeerLink] in the host's ini file do "
                                     "not apply to this plug-in; its scrambling is off, as %1 (group [peer]) says")
                                 .arg(QDir(m_config.path()).filePath("Scr.plugins.peer.ini"));
        const QStringList lines = logcapture::lines().mid(first);
        QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
        // The warning may name the keys but not show the value.
        QVERIFY(lines.filter("not-to-be-logged").isEmpty());

        // A bare socket that sends nothing and knows no key; what it receives is what the daemon
        // puts on the wire.
        QTcpSocket stranger;
        stranger.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(stranger.waitForConnected(10000));
        // The name as the link writes it: UTF-16, little endian.
        const QString name("MpTest.Scramble.Value");
        // Two bytes per character: the 21 characters of the name make 42 bytes. The cast takes
        // them in the machine's own byte order.
        const QByteArray wire(reinterpret_cast<const char *>(name.utf16()), 2 * name.size());
        QByteArray got;
        // What arrives is added up over the attempts, as the name may be split between two reads.
        QTRY_VERIFY_WITH_TIMEOUT((got += stranger.readAll()).contains(wire), 20000);
        {
            // Takes the whole group out again, so the cases that follow see a host without these
            // keys.
            JorvSettings host(QString{});
            host.scfg()->remove("PeerLink");
        }
    }

    // A client joins the daemon only while its run flag is true; a false flag closes the
    // link, so the daemon drops it and the remote names go.
    void clientRunFlag()
    {
        const quint16 port = freePort();
        Publication offered(nullptr, "MpTest.Global.Value", UserDataProperty("offered", 1, 1, QVariant::Double, true));
        offered.Update(QVariant(2.5), 0, QVariant("test"));
        auto daemon = load("Server", {QString("DEST=NULL:%1").arg(port)});
        QTRY_COMPARE(connections("Server."), QStringList{"Waiting"});

        // "RUN=false" keeps the client from connecting by itself, so the link below can only come
        // from switching the flag.
        auto client = load("Client", {QString("DEST=127.0.0.1:%1").arg(port), "RUN=false", "EVENTFLAG=MpTestRun"});
        // The client has to create the flag with its start value first; otherwise the next step
        // would create it in its place.
        QTRY_VERIFY(PropagateCloudInstance()->getAllEventKeys().contains("MpTestRun"));
        QVERIFY(logged(QString("remote mode, ipAddress:port 127.0.0.1:%1").arg(port)));
        // The client files the daemon's names under this peer name, so it must match the one the
        // plug-in builds from host and port.
        const QString peer = QString("Remote 127.0.0.1:%1").arg(port);

        // Sets the flag to true, which starts the client's ticks. These come 5 s apart, hence the
        // long limit on the wait.
        PropagateCloudInstance()->getEventFlag("MpTestRun", QVariant(true));
        QTRY_VERIFY_WITH_TIMEOUT(remoteNames().contains(peer + " MpTest.Global.Value"), 20000);
        QVERIFY(logged(QString("connecting to ipAddress:port 127.0.0.1:%1").arg(port)));
        QTRY_COMPARE(connections("Server.").size(), 1);
        // The tag now lists the client by address and port; the client's port is chosen by the
        // system, so only the address is compared.
        QVERIFY(connections("Server.").first().startsWith("127.0.0.1:"));
        QVERIFY(logged("daemon mode: new client connection.."));

        // Both ends have to notice: the client loses the remote names, and the daemon's tag
        // returns to "Waiting".
        PropagateCloudInstance()->getEventFlag("MpTestRun", QVariant(false));
        QTRY_VERIFY_WITH_TIMEOUT(remoteNames().filter(peer).isEmpty(), 20000);
        QTRY_COMPARE(connections("Server."), QStringList{"Waiting"});
        QVERIFY(logged("daemon mode: dead client connection.."));

        unload(client);
        unload(daemon);
    }

    void runFlagValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        // The rows cover each way to false, with text and a real bool, and then show that any
        // other text, such as "yes", is true.
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("0") << QVariant("0") << false;
        QTest::newRow("FALSE") << QVariant("FALSE") << false;
        QTest::newRow("bool false") << QVariant(false) << false;
        QTest::newRow("true") << QVariant("true") << true;
        QTest::newRow("1") << QVariant("1") << true;
        QTest::newRow("yes") << QVariant("yes") << true;
    }
    void runFlagValues()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QCOMPARE(multipeer::IsTrue(value), expected);
    }

    void unsafeInstanceIdIsRefused()
    {
        auto loader = load("../escape", {"DEST=NULL:1"});
        // Exactly one line, so the refusal is logged once per load.
        QTRY_COMPARE(logcapture::lines().filter("instance id '../escape' refused").size(), 1);
        // With this id the settings file would have landed one level above the configuration
        // directory.
        QVERIFY(!QFileInfo::exists(m_config.filePath("../escape.plugins.peer.ini")));
        // Unloading must also work for an instance that never got a connection point.
        unload(loader);
    }
};

// No widgets here, so a QCoreApplication is enough; its event loop serves the waits.
QTEST_GUILESS_MAIN(tst_MultiPeer)
#include "tst_multipeer.moc"
