// The ODX client loop against the jorv3odx stand-in: a missing item file, update failures
// and operator restarts, and stopping.

#include "vuradclient.h"

#include <odxstandin.h>

#include <QtTest>
#include <QTemporaryDir>

#include <mutex>

using vurad::VuRadClient;

class TestVuRadClient : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::mutex waitsMutex;
    QList<int> waits;

    void writeItems(const QString& name = QStringLiteral("Q1.VuRad.vu-rad.cfg"))
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[ODX_Server]\nlocalhost x\n[ODX_Client]\nnode1 x\n[Read_Rate 1000]\nPROFILE .Profile\n"
                "[Write_Rate 1000]\nOUT lMxWatchDog\n");
    }
    // Loop waits are recorded and last a few ms, so nothing here depends on real periods.
    void fastWaits(VuRadClient& client)
    {
        client.wait = [this](int ms) {
            {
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
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        std::lock_guard<std::mutex> lock(waitsMutex);
        waits.clear();
    }

    void missingItemFileRaisesAlarm301()
    {
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        client.Start();
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().ended, 20000);
        const VuRadClient::State s = client.Snapshot();
        QCOMPARE(s.alarms[18], 1 << 13);
        QCOMPARE(s.errorCounter, 1);
        QVERIFY(!s.connected);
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
            if (statuses.isEmpty() || statuses.last() != s)
                statuses << s;
        };
        jorv::odx::FailStartups(2);
        client.Start();
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().linkStatus == 2, 20000);
        QCOMPARE(jorv::odx::StartupCount(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().readCount > 0 && client.Snapshot().writeCount > 0, 20000);
        jorv::odx::QueueUpdateStatus(17);
        QTRY_VERIFY_WITH_TIMEOUT(jorv::odx::StartupCount() == 4 && client.Snapshot().linkStatus == 2, 20000);
        // Failed, reconnected without a nap, and the failure's alarm cleared by the next cycle.
        QVERIFY(!waited(58000));
        QVERIFY(!waited(2000));
        {
            std::lock_guard<std::mutex> lock(statusMutex);
            QVERIFY(statuses.contains(3));
            QCOMPARE(statuses.mid(statuses.indexOf(3)), (QList<int>{3, 1, 2}));
        }
        QCOMPARE(client.Snapshot().errorCounter, 1);
        QTRY_COMPARE_WITH_TIMEOUT(client.Snapshot().alarms[1], 0, 20000);
        client.Stop();
        QVERIFY(!jorv::odx::Started());
    }

    void operatorRestartWaitsTwoSeconds()
    {
        writeItems(QStringLiteral("vu-rad.cfg"));   // the plug-in's common file
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        fastWaits(client);
        client.Start();
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().linkStatus == 2, 20000);
        client.SetLinkStatus(0);
        QTRY_VERIFY_WITH_TIMEOUT(waited(2000), 20000);
        QVERIFY(!waited(58000));
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().linkStatus == 2 && jorv::odx::StartupCount() == 2, 20000);
        client.Stop();
    }

    void stopEndsAWaitingLoopAndASecondClientStarts()
    {
        writeItems();
        jorv::odx::FailStartups(1000000);
        {
            // Default waits: the start-up attempts wait 1 s each (time scale), Stop cuts in.
            VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
            client.Start();
            QTRY_VERIFY_WITH_TIMEOUT(jorv::odx::StartupCount() >= 1, 20000);
            client.Stop();
        }
        jorv::odx::FailStartups(0);
        VuRadClient second(QStringLiteral("Q2.VuRad"), QStringLiteral("Q2"), QStringLiteral("vu-rad"), dir.path());
        QFile::copy(dir.filePath(QStringLiteral("Q1.VuRad.vu-rad.cfg")), dir.filePath(QStringLiteral("Q2.VuRad.vu-rad.cfg")));
        fastWaits(second);
        second.Start();
        QTRY_VERIFY_WITH_TIMEOUT(second.Snapshot().linkStatus == 2, 20000);
        second.Stop();
    }

    void clearSlotsResetCounters()
    {
        VuRadClient client(QStringLiteral("Q1.VuRad"), QStringLiteral("Q1"), QStringLiteral("vu-rad"), dir.path());
        client.Start();
        QTRY_VERIFY_WITH_TIMEOUT(client.Snapshot().ended, 20000);
        client.ClearLinkErrors();
        QCOMPARE(client.Snapshot().errorCounter, 0);
        QCOMPARE(client.Snapshot().alarms[18], 1 << 13);   // the alarm words stay
        client.Stop();
    }
};

QTEST_GUILESS_MAIN(TestVuRadClient)
#include "tst_vuradclient.moc"
