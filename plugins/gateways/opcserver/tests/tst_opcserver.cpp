/*
 * Plays two child processes against each other, a peer host that publishes tags and the kit
 * harness that loads the plug-in, by writing command lines to them and comparing the lines they
 * print. The peer runs through the whole suite. The tests depend on their order:
 * peerNamesAreCachedAndShutdownEndsTheProcess leaves the name cache from which
 * startupCreatesPropertiesAndCachedItems gets its items, and that test starts the harness and
 * collects the handles which the later ones use.
 */
#include <QtTest/QtTest>

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>

#include <memory>

// The OPC DA server library as the kit harness plays it, joined as a peer to a host
// process whose multi-peer daemon serves a few tags on a free loopback port.
namespace {

// The good quality, as text because it is matched within the harness's output lines.
const char *const Good = "192";

QString build()
{
    return qEnvironmentVariable("JORV_BUILD_DIR");
}

quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free one. The probe closes on return, which frees the port for
    // the peer host to bind.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A process answering one line per command; every line it wrote is kept.
class LineProcess
{
public:
    // The home and XDG directories point into the test's own directory, so the child neither reads
    // nor changes the user's settings. Error output is forwarded to the test's own, which leaves
    // only standard output to be parsed as answers.
    LineProcess(const QString &program, const QStringList &arguments, const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("QT_LOGGING_RULES", "*.debug=false");
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(home);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    // Kills a child that is still running, so a test that fails early leaves no process behind.
    ~LineProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    void send(const QString &line)
    {
        // Marks where the search for answers begins: lines read before this send are no longer
        // matched. Tests send an empty line just to move the mark.
        m_mark = m_lines.size();
        m_process.write(line.toUtf8() + '\n');
        // Written now: the test may go on to wait on another process.
        m_process.waitForBytesWritten(10000);
    }

    // The first line from the last send on that starts with the text; empty after a minute.
    QString waitFor(const QString &start)
    {
        QElapsedTimer timer;
        timer.start();
        // The position is kept across reads, so each line is checked once. Lines are searched
        // before the process state and the clock are looked at, so an answer already read is found
        // even when the child has ended.
        for (int seen = m_mark;; ) {
            for (; seen < m_lines.size(); ++seen)
                if (m_lines[seen].startsWith(start))
                    return m_lines[seen];
            if (m_process.state() == QProcess::NotRunning || timer.elapsed() > 60000)
                return QString();
            m_process.waitForReadyRead(100);
            read();
        }
    }

    // Sends a command and returns its answer line.
    QString command(const QString &line)
    {
        send(line);
        // An answer repeats the command's first word and a tab: "add 0x40001" waits for a line
        // starting "add\t". Commands that print nothing of that form have to use send.
        return waitFor(line.section(' ', 0, 0) + '\t');
    }

    // Does not wait, so it is meant for lines that come before an answer already received, such as
    // the CreateItem lines ahead of "create".
    QStringList linesSinceSend(const QString &start)
    {
        read();
        QStringList found;
        for (int i = m_mark; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith(start))
                found << m_lines[i];
        return found;
    }

    // Waits for the end; the exit code, -1 when it did not end normally within a minute.
    int finish()
    {
        if (!m_process.waitForFinished(60000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        read();
        return m_process.exitCode();
    }

    QString all() const { return m_lines.join('\n'); }

private:
    void read()
    {
        // Output arrives in arbitrary pieces. A line without its newline stays in the buffer until
        // a later read completes it.
        m_pending += m_process.readAllStandardOutput();
        int nl;
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_pending.left(nl));
            m_pending.remove(0, nl + 1);
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    int m_mark = 0;
};

} // namespace

class tst_OpcServer : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QTemporaryDir m_peerConfig;
    std::unique_ptr<LineProcess> m_peer;
    std::unique_ptr<LineProcess> m_kit;
    // Filled by startupCreatesPropertiesAndCachedItems; the tests after it look up their handles
    // here.
    QMap<QString, QString> m_handles;  // item id -> handle text

    QString storage() const { return m_home.path() + "/jorv3/opcserver"; }

    // Starts a harness and waits until it reports the library loaded. Null means it did not, which
    // callers check before sending commands. All harnesses share one home directory and so one
    // name cache.
    std::unique_ptr<LineProcess> kit()
    {
        auto p = std::make_unique<LineProcess>(build() + "/bin/jorv_opcserverkit_harness",
                                               QStringList{QStringLiteral(JORV_TEST_PLUGIN_DIR) + "/jorv3opcserverplugin.so"},
                                               m_home.path());
        p->send(QString());
        if (p->waitFor("loaded").isEmpty())
            return nullptr;
        return p;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_peerConfig.isValid());
        QVERIFY(!build().isEmpty());
        const quint16 port = freePort();
        m_peer = std::make_unique<LineProcess>(build() + "/bin/jorv_test_peerhost",
                                               QStringList{"--port", QString::number(port), "--config", m_peerConfig.path()},
                                               m_peerConfig.path());
        // The peer has to be serving before a harness tries to join it; on failure its output so
        // far is shown.
        QVERIFY2(!m_peer->waitFor("READY").isEmpty(), qPrintable(m_peer->all()));
        // Added before any harness runs, so the name is among those the server learns on joining.
        m_peer->send("add PeerTest.Setup.Gain 3");
        QCOMPARE(m_peer->waitFor("ok"), QString("ok"));

        QVERIFY(QDir().mkpath(storage()));
        QSettings ini(storage() + "/opcserver.ini", QSettings::IniFormat);
        // The usable entry stands between two others, one of them without a port. The later tests
        // pass only if those two do not keep the server from joining the real peer.
        ini.setValue("peers", QStringList{"NULL:1", QString("127.0.0.1:%1").arg(port), "nocolon"});
    }

    void itemExportsAnswerNoInterfaceBeforeStartup()
    {
        auto k = kit();
        QVERIFY(k);
        // Handing over the callbacks does not start a server, so the item commands below must
        // still find none.
        QCOMPARE(k->command("callbacks"), QString("callbacks\t0x0"));
        QCOMPARE(k->command("add 0x40001 0x40002"), QString("add\t0x80004002"));
        QCOMPARE(k->command("remove 0x40001"), QString("remove\t0x80004002"));
        QCOMPARE(k->command("request PeerTest.Global.Value 5"), QString("request\t0x80004002"));
        // The second number is the entry's result as the harness preset it: without a server,
        // OnWriteItems returns before it touches the results.
        QCOMPARE(k->command("write 0x40001 5 1.5"), QString("write\t0x80004002\t0x12345678"));
        QCOMPARE(k->command("create"), QString("create\t0x80004002"));
        // The two property exports answer S_FALSE here instead of E_NoInterface, with an empty
        // value and an empty list.
        QCOMPARE(k->command("prop 0x40001 101"), QString("prop\t0x1\t0:?"));
        QCOMPARE(k->command("query 0x40001"), QString("query\t0x1\t0\tnull"));
        // Registration, parameters, browsing and logging need no server.
        QCOMPARE(k->command("registry"),
                 QString("registry\t{5B0D3E62-8F1A-4C7B-9E35-2A6D41C7F0B3}\t{9C4E7A15-3D62-4B8F-A1E0-6F52B83D9C47}\t"
                         "Jorv.OPC-DA.Server\tJorv.OPC-DA.Server.31\tJorv OPC-DA Server\tJorv OPC-DA Server V3.1\t"
                         "Tolvarin\tae-null"));
        QCOMPARE(k->command("params"), QString("params\t0x0\t200\t.\t0\t0x0\t1011"));
        QCOMPARE(k->command("browse"), QString("browse\t0x80070057\t0x80070057\t0x80070057\tnull\t0\tnull"));
        QCOMPARE(k->command("log 2 hello"), QString("log\t0x0\t0x1"));
        k->send("quit");
        QCOMPARE(k->finish(), 0);
    }

    void peerNamesAreCachedAndShutdownEndsTheProcess()
    {
        auto k = kit();
        QVERIFY(k);
        k->command("callbacks");
        QCOMPARE(k->command("start opcserver -Embedding"), QString("start\tdone"));
        QCOMPARE(k->command("create"), QString("create\t0x0"));

        // The cache file follows the names the peer offers, a second after the last.
        const QString file = storage() + "/OPCServerNameCache.ini";
        QVariantMap cache;
        // The file is written some time after the names arrive, so it is opened anew on each poll
        // for up to a minute.
        QTRY_VERIFY_WITH_TIMEOUT((cache = QSettings(file, QSettings::IniFormat).value("OpcNameCache").toMap())
                                         .contains("PeerTest.Setup.Gain"),
                                 60000);
        QVERIFY(cache.contains("PeerTest.Global.Value"));
        QVERIFY(cache.contains("PeerTest.Global.Array"));
        QVERIFY(!cache.contains("PeerTest.Local.Value"));  // not offered to peers
        // An entry holds five values, starting with columns and rows: the array tag has 5 columns
        // and 1 row. The fourth is the description.
        const QVariantList array = cache.value("PeerTest.Global.Array").toList();
        QCOMPARE(array.size(), 5);
        QCOMPARE(array[0].toInt(), 5);
        QCOMPARE(array[1].toInt(), 1);
        QCOMPARE(array[2].type(), QVariant::Int);
        QCOMPARE(array[3].toString(), QString("peer test tag"));

        // Sent without waiting for an answer, because the export exits the process. A line
        // "shutdown returned" would mean that control came back to the harness.
        k->send("shutdown");
        QCOMPARE(k->finish(), 0);
        QVERIFY(!k->all().contains("shutdown returned"));
    }

    // Starts a second server on the cache the previous test left, so the items are there as soon
    // as "create" is answered.
    void startupCreatesPropertiesAndCachedItems()
    {
        m_kit = kit();
        QVERIFY(m_kit);
        m_kit->command("callbacks");
        m_kit->command("start");
        QCOMPARE(m_kit->command("create"), QString("create\t0x0"));
        QCOMPARE(m_kit->linesSinceSend("DefineProperty"),
                 QStringList({"DefineProperty\t101\tItem Description\t8:*** no description available ***",
                              "DefineProperty\t21271\tNumber Of Columns\t3:1",
                              "DefineProperty\t21272\tNumber Of Rows\t3:1",
                              "DefineProperty\t21273\tUpdate Source\t8:*** no update source available ***",
                              "DefineProperty\t21274\tJorv Type\t8:*** no jorv type available ***"}));
        const QStringList created = m_kit->linesSinceSend("CreateItem");
        QStringList names;
        for (int i = 0; i < created.size(); ++i) {
            const QStringList f = created[i].split('\t');
            // Handles are given out one after another in the order of creation, the first being
            // 0x40001.
            QCOMPARE(f[1], QString("0x%1").arg(0x40001 + i, 0, 16));
            m_handles.insert(f[2], f[1]);
            names << f[2];
        }
        // The cached names are kept in a QMap, which is walked in key order, so the items appear
        // sorted.
        QVERIFY(std::is_sorted(names.cbegin(), names.cend()));
        // Type 8195 is VT_ARRAY (8192) plus VT_I4 (3), and "[0]" is the lower bound. The cache
        // keeps the shape but no values, so the item starts with five zeros.
        QVERIFY(created.contains(QString("CreateItem\t%1\tPeerTest.Global.Array\t3\t8195[0]:0,0,0,0,0\t1\t0\t0\t0")
                                     .arg(m_handles["PeerTest.Global.Array"])));
        QVERIFY(created.contains(QString("CreateItem\t%1\tPeerTest.Global.Value\t3\t5:0\t1\t0\t0\t0")
                                     .arg(m_handles["PeerTest.Global.Value"])));
        // A configuration tag is offered read-only.
        QVERIFY(created.contains(QString("CreateItem\t%1\tPeerTest.Setup.Gain\t1\t5:0\t1\t0\t0\t0")
                                     .arg(m_handles["PeerTest.Setup.Gain"])));
        // The peer does not offer this tag, so it must not become an item.
        QVERIFY(!m_handles.contains("PeerTest.Local.Value"));
    }

    void addsGiveGoodValuesAndWritesReachThePublisher()
    {
        QVERIFY(m_kit);
        const QString value = m_handles.value("PeerTest.Global.Value");
        const QString array = m_handles.value("PeerTest.Global.Array");
        const QString readOnly = m_handles.value("PeerTest.Global.ReadOnly");
        const QString gain = m_handles.value("PeerTest.Setup.Gain");
        QVERIFY(!value.isEmpty() && !array.isEmpty() && !readOnly.isEmpty() && !gain.isEmpty());

        // The first write to an item no client added is carried out, not dropped.
        m_peer->send(QString());
        QCOMPARE(m_kit->command(QString("write %1 5 2.5").arg(value)), QString("write\t0x0\t0x0"));
        QCOMPARE(m_peer->waitFor("completed"), QString("completed PeerTest.Global.Value 0 2.5"));

        m_kit->send(QString("add %1 %2").arg(value, array));
        QCOMPARE(m_kit->waitFor("add"), QString("add\t0x0"));
        // The value is the 2.5 written just before, so the subscription delivers what the
        // publisher now holds.
        QVERIFY(!m_kit->waitFor(QString("SetItemValue\t%1\t5:2.5\t%2\t").arg(value, Good)).isEmpty());
        QVERIFY(!m_kit->waitFor(QString("SetItemValue\t%1\t8195[0]:10,11,12,13,14\t%2\t").arg(array, Good)).isEmpty());

        // An array written from lower bound 2 lands at index 2; the item keeps its five values.
        m_peer->send(QString());
        m_kit->send(QString("write %1 3 2:7,8,9").arg(array));
        // The peer prints the index and the first value, here 2 and 7.
        QCOMPARE(m_peer->waitFor("completed"), QString("completed PeerTest.Global.Array 2 7"));
        // Only places 2 to 4 changed. The item's full array, 10 and 11 followed by 7, 8, 9, is
        // sent again, since the cached values are merged by index.
        QVERIFY(!m_kit->waitFor(QString("SetItemValue\t%1\t8195[0]:10,11,7,8,9\t%2\t").arg(array, Good)).isEmpty());

        // A handle of no item fails its entry only.
        m_peer->send(QString());
        // The call as a whole gives E_Handle (0x80070006), then come the results per entry: the
        // same code for the unknown handle and S_OK for the value written.
        QCOMPARE(m_kit->command(QString("write 0x4ffff 5 1 %1 5 4.5").arg(value)),
                 QString("write\t0x80070006\t0x80070006\t0x0"));
        QCOMPARE(m_peer->waitFor("completed"), QString("completed PeerTest.Global.Value 0 4.5"));

        // A read-only configuration item refuses the write; the publisher's own rule refuses another.
        QCOMPARE(m_kit->command(QString("write %1 5 9").arg(gain)), QString("write\t0x1\t0xc0040006"));
        m_peer->send(QString());
        m_kit->command(QString("add %1").arg(readOnly));
        // The answer is not compared: this refusal is made by the publisher and shows up in the
        // peer's output.
        m_kit->command(QString("write %1 5 9").arg(readOnly));
        QCOMPARE(m_peer->waitFor("rejected"), QString("rejected PeerTest.Global.ReadOnly 0 9"));
    }

    void propertiesAnswerFromTheItemTable()
    {
        QVERIFY(m_kit);
        const QString value = m_handles.value("PeerTest.Global.Value");
        const QString array = m_handles.value("PeerTest.Global.Array");
        // These answers come from the shape and texts of the offered tag, no longer from the
        // defaults given to DefineProperty.
        QCOMPARE(m_kit->command(QString("prop %1 21271").arg(array)), QString("prop\t0x0\t3:5"));
        QCOMPARE(m_kit->command(QString("prop %1 21272").arg(array)), QString("prop\t0x0\t3:1"));
        QCOMPARE(m_kit->command(QString("prop %1 101").arg(value)), QString("prop\t0x0\t8:peer test tag"));
        QCOMPARE(m_kit->command(QString("prop %1 21274").arg(array)), QString("prop\t0x0\t8:int"));
        // Only the string type is checked, as the source text depends on the run.
        QVERIFY(m_kit->command(QString("prop %1 21273").arg(value)).startsWith("prop\t0x0\t8:"));
        // An id that is no property gives S_FALSE and leaves the value empty.
        QCOMPARE(m_kit->command(QString("prop %1 7").arg(value)), QString("prop\t0x1\t0:?"));
        QCOMPARE(m_kit->command(QString("query %1").arg(value)),
                 QString("query\t0x0\t5\tarray\t101\t21271\t21272\t21273\t21274"));
        QCOMPARE(m_kit->command("query 0x4ffff"), QString("query\t0x1\t0\tnull"));
    }

    void emptyAndNullEntriesWithAServer()
    {
        QVERIFY(m_kit);
        // Empty calls succeed once a server exists; before startup even they would give
        // E_NoInterface.
        QCOMPARE(m_kit->command("add"), QString("add\t0x0"));
        QCOMPARE(m_kit->command("remove"), QString("remove\t0x0"));
        // A null id fails its entry, which turns the whole request into E_Handle.
        QCOMPARE(m_kit->command("request null 5"), QString("request\t0x80070006"));
        QCOMPARE(m_kit->command("request PeerTest.Global.Array 3"), QString("request\t0x0"));
    }

    void subscriptionsAreCountedPerClientGroup()
    {
        QVERIFY(m_kit);
        // One add is left from addsGiveGoodValuesAndWritesReachThePublisher. The two here make
        // three, the unknown handle between them not stopping the second, and the two removes
        // leave one, so the subscription must live on.
        const QString value = m_handles.value("PeerTest.Global.Value");
        // A second group adds the item; one group's remove leaves the other served.
        QCOMPARE(m_kit->command(QString("add %1 0x4ffff %1").arg(value)), QString("add\t0x80070006"));
        QCOMPARE(m_kit->command(QString("remove %1 %1").arg(value)), QString("remove\t0x0"));
        // Moves the harness's mark before the peer changes the value, so the update found below is
        // a new one.
        m_kit->send(QString());
        m_peer->send("set PeerTest.Global.Value 0 6.5");
        QVERIFY(!m_kit->waitFor(QString("SetItemValue\t%1\t5:6.5\t%2\t").arg(value, Good)).isEmpty());
    }

    void shutdownEndsTheProcessWithCodeZero()
    {
        QVERIFY(m_kit);
        m_kit->send("shutdown");
        QCOMPARE(m_kit->finish(), 0);
        // The process has ended, so the object is dropped; a later test that checks m_kit would
        // fail at once.
        m_kit.reset();
    }

    void cleanupTestCase()
    {
        // The peer is missing when initTestCase failed before starting it, and this function runs
        // even then.
        if (m_peer) {
            m_peer->send("quit");
            m_peer->finish();
        }
    }
};

QTEST_GUILESS_MAIN(tst_OpcServer)
#include "tst_opcserver.moc"
