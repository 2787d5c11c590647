/*
 * Runs two real host processes against each other and judges them by their printed output and exit
 * codes. Ports and plug-in lists are prepared first, then both hosts start, and the test waits
 * until each has logged the other's tag value. Only then are they stopped, because the unload
 * lines appear during shutdown. The output arrays are carried from the waits into the stops and
 * searched after both.
 */
#include <QtTest/QtTest>

#include "hostprocess.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <memory>

// A daemon host serving its global tags through jorv3multipeer and a window host joining
// it with "DEST=127.0.0.1:<port>" and serving its own through "DEST=NULL:<port>": each
// host's test plug-in follows the other host's tag.
class tst_E2ePeers : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QString m_build;

    // Returns without waiting for the process to come up; the waits for output further down do
    // that. The caller owns the process.
    std::unique_ptr<QProcess> host(const QStringList &arguments)
    {
        auto p = hosttest::hostProcess("jorv3", arguments, m_home.path());
        p->start();
        return p;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_build = qEnvironmentVariable("JORV_BUILD_DIR");
        QVERIFY(!m_build.isEmpty());
    }

    void hostsSeeEachOthersGlobalTags()
    {
        const QString multipeer = m_build + "/plugins/jorv3multipeer.so";
        const QString hostTest = m_build + "/plugins/jorv3hosttest.so";
        // Both ports are chosen before anything starts, since each number is needed on both sides:
        // the daemon serves on daemonPort and the window joins it there, and windowPort works the
        // other way round.
        const quint16 daemonPort = hosttest::freePort();
        const quint16 windowPort = hosttest::freePort();
        QTemporaryDir daemonConfig, windowConfig;

        hosttest::writePluginList(daemonConfig.path() + "/jorv3.1.ini", "E2E",
                                  {{multipeer, "Serve", QString("DEST=NULL:%1").arg(daemonPort)},
                                   {multipeer, "Join", QString("DEST=127.0.0.1:%1").arg(windowPort)},
                                   {hostTest, "D", "publish=E2E.Daemon.Value", "follow=E2E.Window.Value"}});
        // No peer entries here, unlike the daemon's list: the window host gets its destinations
        // and the peer plug-in from its command line.
        hosttest::writePluginList(windowConfig.path() + "/jorv3.1.ini", "E2E",
                                  {{hostTest, "W", "publish=E2E.Window.Value", "follow=E2E.Daemon.Value"}});

        auto daemon = host({"-c", daemonConfig.path(), "-dE2E"});
        auto window = host({"-c", windowConfig.path(), "-pE2E", QString("DEST=127.0.0.1:%1").arg(daemonPort),
                            QString("DEST=NULL:%1").arg(windowPort), "PEER=" + multipeer});

        QByteArray daemonOut, windowOut;
        // The output read so far lands in windowOut, which also serves as the failure message.
        QVERIFY2(hosttest::waitForOutput(window.get(), "hosttest: W sees E2E.Daemon.Value 1.5", &windowOut),
                 windowOut.constData());
        QVERIFY2(hosttest::waitForOutput(daemon.get(), "hosttest: D sees E2E.Window.Value 1.5", &daemonOut),
                 daemonOut.constData());
        // the window host started its peers through the peer plug-in, once per destination
        QVERIFY(windowOut.contains("multipeer: loading plugin instance <CloudInstance>"));
        QVERIFY(windowOut.contains(QString("multipeer: remote mode, ipAddress:port 127.0.0.1:%1")
                                       .arg(daemonPort).toLatin1()));
        QVERIFY(QFileInfo::exists(windowConfig.filePath("CloudInstance.plugins.peer.ini")));

        QCOMPARE(hosttest::stopHost(window.get(), &windowOut), 0);
        QVERIFY(windowOut.contains("hosttest: unload W"));
        QVERIFY(windowOut.contains("multipeer: unloading plugin instance <CloudInstance>"));
        QCOMPARE(hosttest::stopHost(daemon.get(), &daemonOut), 0);
        QVERIFY(daemonOut.contains("hosttest: unload D"));
    }
};

QTEST_GUILESS_MAIN(tst_E2ePeers)
#include "tst_e2epeers.moc"
