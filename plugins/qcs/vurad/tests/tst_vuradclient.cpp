// The ODX client loop against the jorv3odx stand-in: a missing item file, update failures
// and operator restarts, and stopping.

#include "vuradclient.h"

#include <odxstandin.h>

#include <QtTest>
#include <QTemporaryDir>

#include <QtEndian>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>

using vurad::VuRadClient;

class TestVuRadClient : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::mutex waitsMutex;
    // Wait times in ms, in the order in which the client asked for them. The tests tell the paths
    // apart by them: 58000 is the long nap after a failure, 2000 the pause before a restart.
    QList<int> waits;

    // The default name is the instance name followed by the common file name. Opening for writing
    // empties an existing file, so a second call replaces the items.
    void writeFile(const QByteArray& text, const QString& name = QStringLiteral("Q1.VuRad.vu-rad.cfg"))
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Server and client sections, then the lists.
    void writeItems(const QString& name = QStringLiteral("Q1.VuRad.vu-rad.cfg"),
                    const QByteArray& lists = "[Read_Rate 1000]\nPROFILE .Profile\n[Write_Rate 1000]\nOUT lMxWatchDog\n")
    {
        // The default lists hold one item to read and one to write, so both the read and the write
        // count of the client can rise.
        writeFile("[ODX_Server]\nlocalhost x\n[ODX_Client]\nnode1 x\n" + lists, name);
    }
    // Loop waits are recorded and last a few ms, so nothing here depends on real periods.
    void fastWaits(VuRadClient& client)
    {
        // Returning true lets the loop carry on as after a full wait. The hook keeps a pointer to
        // this test object, which outlives the clients.
        client.wait = [this](int ms) {
            {
                // The lock covers just the append and is released before the sleep, so waited() is
                // not held up by it.
                std::lock_guard<std::mutex> lock(waitsMutex);
                waits << ms;
            }
            QThread::msleep(2);
            return true;
        };
    }
    bool waited(int ms)
    {
        std::lock_guard<std::mutex> lock(waitsMutex);
        return waits.contains(ms);
    }

private slots:
    void init()
    {
        jorv::odx::Reset();
        jorv::odx::SetWait([](int) { QThread::msleep(2); });
        // This removes the directory itself along with its files, so the same path has to be
        // created again before a test writes to it.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        std::lock_guard<std::mutex> lock(waitsMutex);
        waits.clear();
    }

    void missingItemFileRaisesAlarm301()
    {
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        client.Start();
        // Without an item file the loop ends by itself instead of trying again, unlike the
        // unresolved host further down.
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().ended, 20000);
        const VuRadClient::State s = client.Snapshot();
        // Each alarm word holds 16 alarms, so alarm 301 = 18 * 16 + 13 is bit 13 of word 18. By
        // the same sum 305 is bit 1 of word 19.
        QCOMPARE(s.alarms[18], 1 << 13);
        QCOMPARE(s.errorCounter, 1);
        QVERIFY(!s.connected);
        // The file is read before the library is started, so a missing one leaves no start-up
        // behind.
        QCOMPARE(jorv::odx::StartupCount(), 0);
        client.Stop();
    }

    void updateFailureReconnectsAtOnce()
    {
        writeItems();
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        fastWaits(client);
        QList<int> statuses;
        std::mutex statusMutex;
        client.changed = [&] {
            std::lock_guard<std::mutex> lock(statusMutex);
            const int s = client.Snapshot().linkStatus;
            // A callback that finds the same link status again adds nothing, so the list shows the
            // changes alone and can be compared exactly.
            if (statuses.isEmpty() || statuses.last() != s)
                statuses << s;
        };
        // Two start-ups fail and the third succeeds, which gives the count of 3 below. The
        // reconnect after the failed update makes it 4.
        jorv::odx::FailStartups(2);
        client.Start();
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().linkStatus == 2, 20000);
        QCOMPARE(jorv::odx::StartupCount(), 3);
        // One read and one write must have gone through first, so that the failure queued next
        // hits a link that is really working.
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().readCount > 0 && client.Snapshot().writeCount > 0, 20000);
        jorv::odx::QueueUpdateStatus(17);
        QTRY_VERIFY_WITH_TIMEOUT(jorv::odx::StartupCount() == 4 && client.Snapshot().linkStatus == 2, 20000);
        // Failed, reconnected without a nap, and the failure's alarm cleared by the next cycle.
        QVERIFY(!waited(58000));
        QVERIFY(!waited(2000));
        {
            std::lock_guard<std::mutex> lock(statusMutex);
            QVERIFY(statuses.contains(3));
            // From the first 3 on the link must go straight through failed, connecting and
            // connected. As nothing else may follow that 3, this also proves that the two failed
            // start-ups did not show as 3.
            QCOMPARE(statuses.mid(statuses.indexOf(3)), (QList<int>{3, 1, 2}));
        }
        // The failed update counts as an error, the two failed start-ups do not.
        QCOMPARE(client.Snapshot().errorCounter, 1);
        QTRY_COMPARE_WITH_TIMEOUT(client.Snapshot().alarms[1], 0, 20000);
        client.Stop();
        // Stop() must also shut the library down, not just end the loop.
        QVERIFY(!jorv::odx::Started());
    }

    void operatorRestartWaitsTwoSeconds()
    {
        // No file with the instance's own name exists in this test, so reaching link status 2
        // proves the fallback.
        writeItems(QStringLiteral("vu-rad.cfg"));   // the plug-in's common file
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        fastWaits(client);
        client.Start();
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().linkStatus == 2, 20000);
        // Writing 0 asks for a restart. It takes the short pause and not the nap, and leads to a
        // second start-up.
        client.SetLinkStatus(0);
        QTRY_VERIFY_WITH_TIMEOUT(waited(2000), 20000);
        QVERIFY(!waited(58000));
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().linkStatus == 2 && jorv::odx::StartupCount() == 2, 20000);
        client.Stop();
    }

    void stopEndsAWaitingLoopAndASecondClientStarts()
    {
        writeItems();
        // A number this high keeps the client from connecting, so it stays in its start-up
        // attempts until Stop() is called.
        jorv::odx::FailStartups(1000000);
        {
            // Default waits: the start-up attempts wait 1 s each (time scale), Stop cuts in.
            VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
            client.Start();
            // Stop() has to meet a loop that is already trying, so the test waits for the first
            // attempt.
            QTRY_VERIFY_WITH_TIMEOUT(jorv::odx::StartupCount() >= 1, 20000);
            client.Stop();
        }
        // Lets start-ups succeed again. The second client then shows that the stopped one left the
        // library in a usable state.
        jorv::odx::FailStartups(0);
        VuRadClient second(QStringLiteral("Q2.VuRad"), QStringLiteral("Q2"), QStringLiteral("vu-rad"), dir.path());
        // The file is read after Start(), so copying it once the client exists is early enough. It
        // needs the name of the second instance.
        QFile::copy(dir.filePath(QStringLiteral("Q1.VuRad.vu-rad.cfg")), dir.filePath(QStringLiteral("Q2.VuRad.vu-rad.cfg")));
        fastWaits(second);
        second.Start();
        QTRY_VERIFY_WITH_TIMEOUT(second.Snapshot().linkStatus == 2, 20000);
        second.Stop();
    }

    void unresolvedHostNapsAndReadsTheFileAgain()
    {
        // Neither server nor client section: the client asks for "QCS", which does not resolve.
        writeFile("[Read_Rate 1000]\nPROFILE .Profile\n");
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        std::mutex m;
        QStringList hosts;
        std::vector<int> alarmsAtNap;
        // Returning false means that the name was not resolved. The hosts are kept to see which
        // name was asked for and how often.
        client.resolveHost = [&](const QString& host, unsigned int&) {
            std::lock_guard<std::mutex> lock(m);
            hosts << host;
            return false;
        };
        // fastWaits() does not fit here because the alarms have to be copied during the nap. In
        // this test the list of waits is guarded by the local mutex, which both hooks share.
        client.wait = [&](int ms) {
            std::lock_guard<std::mutex> lock(m);
            waits << ms;
            // The alarms are cleared after the nap, so the copy is taken inside the first one; a
            // look from the test function could come too late.
            if (ms == 58000 && alarmsAtNap.empty())
                alarmsAtNap = client.Snapshot().alarms;
            return true;
        };
        client.Start();
        // A second look-up proves that the loop came round again after its nap.
        QTRY_VERIFY_WITH_TIMEOUT([&] { std::lock_guard<std::mutex> lock(m); return hosts.size() >= 2; }(), 20000);
        // Stop() comes before the lock is taken: both hooks need this mutex, so holding it here
        // could keep the loop from finishing.
        client.Stop();
        std::lock_guard<std::mutex> lock(m);
        QCOMPARE(hosts.first(), QStringLiteral("QCS"));
        // 58 s, then the alarms cleared and 2 s more before the item file is read again.
        QCOMPARE(waits.mid(0, 2), (QList<int>{58000, 2000}));
        QCOMPARE(alarmsAtNap[18], (1 << 14) | (1 << 15));   // 302, 303
        QCOMPARE(alarmsAtNap[19], 1 << 1);                  // 305
        QCOMPARE(jorv::odx::StartupCount(), 0);
        // An unresolved host keeps the client running, whereas a missing item file ends it.
        QVERIFY(!client.Snapshot().ended);
    }

    void enableToggleRestarts_data()
    {
        QTest::addColumn<bool>("force");
        QTest::newRow("restarts") << false;
        QTest::newRow("forced: no restart") << true;
    }
    void enableToggleRestarts()
    {
        QFETCH(bool, force);
        writeItems(QStringLiteral("Q1.VuRad.vu-rad.cfg"), "[Write_Rate 1000]\nOUT lMxWatchDog\nHB lJorvHeartBeat\n");
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        fastWaits(client);
        // The setting decides which entries are taken from the item file, so it has to be in place
        // before the file is read.
        client.SetForce(force);
        client.Start();
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().linkStatus == 2, 20000);
        // Enabled: the heartbeat entry is the one left out, unless forced.
        QCOMPARE(jorv::odx::RegisteredItemCount(), force ? 2 : 1);
        client.SetEnable(false);
        if (force) {
            // That nothing restarts can only be seen over time, so the loop is given more than
            // three further updates before the start-up count is checked.
            const int updates = jorv::odx::UpdateCount();
            QTRY_VERIFY_WITH_TIMEOUT(jorv::odx::UpdateCount() > updates + 3, 20000);
            QCOMPARE(jorv::odx::StartupCount(), 1);
        } else {
            // Restarted after 2 s without the nap; the file read again takes only the heartbeat.
            QTRY_VERIFY_WITH_TIMEOUT(jorv::odx::StartupCount() == 2 && client.Snapshot().linkStatus == 2, 20000);
            QVERIFY(waited(2000));
            QVERIFY(!waited(58000));
            // One item is registered before and after the toggle, so the count alone proves
            // nothing. That HB is written shows that the entries have changed places.
            QTRY_VERIFY_WITH_TIMEOUT(!jorv::odx::Written(QStringLiteral("HB")).isEmpty(), 20000);
            QCOMPARE(jorv::odx::RegisteredItemCount(), 1);
        }
        client.Stop();
    }

    void debugLevelAndServerAddressReachTheLibrary()
    {
        writeItems();
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        fastWaits(client);
        client.resolveHost = [](const QString& host, unsigned int& address) {
            address = qToBigEndian<quint32>(0x7f000001);
            return host == QLatin1String("localhost");
        };
        client.SetDebugLevel(3);
        client.Start();
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().linkStatus == 2, 20000);
        QCOMPARE(jorv::odx::DebugLevel(), 3);
        QCOMPARE(jorv::odx::ServerAddress(), qToBigEndian<quint32>(0x7f000001));
        // Changed while the link is up, the level must reach the library without a restart, hence
        // the polling.
        client.SetDebugLevel(0);
        QTRY_COMPARE_WITH_TIMEOUT(jorv::odx::DebugLevel(), 0, 20000);
        client.Stop();
    }

    void itemValuesMoveThroughTheirTags()
    {
        writeItems(QStringLiteral("Q1.VuRad.vu-rad.cfg"),
                   "[Read_Rate 1000]\nPROFILE .Profile Both 0 int_to_float\n"
                   "[Write_Rate 1000]\nSETPT .SetPoint Both 0 float_to_int\n"
                   "[Write_New NEWSP]\nSP2 .SetPoint2\n");
        const qint32 profile[2] = {5, -2};
        // The library has to know the symbols before the client connects. The 8 bytes of PROFILE
        // are two 32-bit integers, which give the 2 columns checked below.
        jorv::odx::SetSymbol(QStringLiteral("PROFILE"), 8, QByteArray(reinterpret_cast<const char*>(profile), 8));
        jorv::odx::SetSymbol(QStringLiteral("SETPT"), 8);
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        fastWaits(client);
        vurad::VuRadItemTags& tags = client.ItemTags();
        QHash<QString, JorvVArray> values;
        QHash<QString, vurad::VuRadItemTags::Event> created;
        // Events come in batches, so they are gathered in two maps: the latest value of each tag,
        // and the tags that exist now. The remaining kind of event, a release, takes a tag out
        // again.
        auto take = [&] {
            for (const auto& e : tags.TakeEvents()) {
                if (e.kind == vurad::VuRadItemTags::Event::Create)
                    created.insert(e.name, e);
                else if (e.kind == vurad::VuRadItemTags::Event::Value)
                    values.insert(e.name, e.values);
                else
                    created.remove(e.name);
            }
        };
        client.Start();
        // The comma expression fetches new events on every poll before it looks for the value;
        // without it the map would stay empty.
        QTRY_VERIFY_WITH_TIMEOUT((take(), values.contains(QStringLiteral("Q1.Profile"))), 20000);
        QCOMPARE(values.value(QStringLiteral("Q1.Profile")), (JorvVArray{5.0, -2.0}));
        QVERIFY(created.value(QStringLiteral("Q1.Profile")).isFloat);
        QCOMPARE(created.value(QStringLiteral("Q1.Profile")).columns, 2);
        QCOMPARE(created.value(QStringLiteral("Q1.SetPoint")).role, vurad::VuRadItemTags::WriteItem);
        QCOMPARE(created.value(QStringLiteral("NEWSP")).role, vurad::VuRadItemTags::Trigger);

        // Write items: what the host data cannot hold is refused; a taken value reaches the QCS.
        QVERIFY(!tags.Write(QStringLiteral("Q1.SetPoint"), JorvVArray{QStringLiteral("abc")}));
        // SETPT has 8 bytes, room for two integers, so three values are refused. The next line is
        // refused because PROFILE is an item to read.
        QVERIFY(!tags.Write(QStringLiteral("Q1.SetPoint"), JorvVArray{1, 2, 3}));
        QVERIFY(!tags.Write(QStringLiteral("Q1.Profile"), JorvVArray{1.0}));
        // Fractions are cut off, not rounded: 1.5 arrives as 1 and 7.9 as 7.
        QVERIFY(tags.Write(QStringLiteral("Q1.SetPoint"), JorvVArray{1.5, 7.9}));
        const qint32 setpoint[2] = {1, 7};
        QTRY_COMPARE_WITH_TIMEOUT(jorv::odx::Written(QStringLiteral("SETPT")),
                                  QByteArray(reinterpret_cast<const char*>(setpoint), 8), 20000);

        // A new-data node goes out only after its trigger, which then reads 0 again.
        QVERIFY(tags.Write(QStringLiteral("Q1.SetPoint2"), JorvVArray{1, 2, 3, 4}));
        // More than two further updates must pass with SP2 still unwritten, which shows that the
        // value is held back and not merely late.
        const int updates = jorv::odx::UpdateCount();
        QTRY_VERIFY_WITH_TIMEOUT(jorv::odx::UpdateCount() > updates + 2, 20000);
        QVERIFY(jorv::odx::Written(QStringLiteral("SP2")).isEmpty());
        QVERIFY(tags.Write(QStringLiteral("NEWSP"), JorvVArray{1}));
        // The four values go out as one byte each. The length is given explicitly because the
        // bytes are data, not text.
        QTRY_COMPARE_WITH_TIMEOUT(jorv::odx::Written(QStringLiteral("SP2")), QByteArray("\x01\x02\x03\x04", 4), 20000);
        QTRY_VERIFY_WITH_TIMEOUT((take(), values.value(QStringLiteral("NEWSP")) == JorvVArray{0}), 20000);
        client.Stop();
        // Stopping released every item tag.
        take();
        QVERIFY(created.isEmpty());
    }

    void stopDoesNotWaitForAHangingLookup()
    {
        writeItems();
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        fastWaits(client);
        // The look-up may still be running when this function returns, so the hook holds its own
        // shares of the flag and the future instead of references to locals.
        auto release = std::make_shared<std::promise<void>>();
        auto entered = std::make_shared<std::atomic<bool>>(false);
        std::shared_future<void> released = release->get_future().share();
        client.resolveHost = [released, entered](const QString&, unsigned int&) {
            *entered = true;
            released.wait();
            return true;
        };
        client.Start();
        // Stop() must come while the look-up hangs, so the test waits until the hook has been
        // entered.
        QTRY_VERIFY_WITH_TIMEOUT(entered->load(), 20000);
        client.Stop();   // returns while the look-up still hangs
        QCOMPARE(jorv::odx::StartupCount(), 0);
        // Frees the hanging look-up, so that its thread does not stay blocked for the rest of the
        // run.
        release->set_value();
    }

    void clearSlotsResetCounters()
    {
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        client.Start();
        // No item file is written, so the loop ends with one error and alarm 301, as in the first
        // test. The counter can still be cleared after that.
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().ended, 20000);
        client.ClearLinkErrors();
        QCOMPARE(client.Snapshot().errorCounter, 0);
        QCOMPARE(client.Snapshot().alarms[18], 1 << 13);   // the alarm words stay
        client.Stop();
    }
};

// The guiless main creates a core application, so the test runs without a display. The generated
// code is included below because the class is defined in this source file.
QTEST_GUILESS_MAIN(TestVuRadClient)
#include "tst_vuradclient.moc"
