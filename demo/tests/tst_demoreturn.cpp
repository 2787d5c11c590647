// A disturbance of the demo cut short leaves nothing of it on the loop. The repeating
// disturber (as demo.sh runs it) bumps CD1, follows the control's answer, waits for the loop to
// rest or returns its setpoints on MANUAL when its simulation is turned off, its zone count
// changes to one the simulation cannot bump, or the disturber itself is stopped (Ctrl-C): CD1
// must end in its mode (AUTO) with no bumps, as the daemon publishes them, and the disturber's
// terminal must say what it cut short and why, after the lines of what it had seen before. The
// demo as demo.sh starts it: the seeded daemon, the Tasowheel line in this process, the
// disturber as a program.

#include <QtTest/QtTest>

#include "democonfig.h"
#include "hostprocess.h"

#include <tasowheelsimulator.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <vector>

namespace {

const QString kDemoDir = QStringLiteral(JORV_DEMO_SOURCE_DIR);
constexpr int kZones = 10;
constexpr int kAuto = 0;
constexpr int kManual = 2;
// The disturber's lines of a disturbance, in their order: the rise (the bumps end), the control's
// answer done, the return under way.
const QList<QByteArray> kMilestones = {"demo: CD1: disturbed:", "demo: CD1: controlled:",
                                       "demo: CD1: at rest: the control on MANUAL, the return of its setpoints "
                                       "to where the disturbance found them begins"};

// CD1's value of a tag (its suffix) as the daemon publishes it, NaN before it arrived.
double remote(const QString &suffix)
{
    JorvVArray values;
    jvl::PropagateCloudInstance()->RequestData(values, QStringLiteral("CD1") + suffix, 0, 0);
    bool ok = false;
    const double x = values.isEmpty() ? 0.0 : values[0].toDouble(&ok);
    return ok ? x : qQNaN();
}

} // namespace

class tst_DemoReturn : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments)
    {
        auto p = hosttest::hostProcess(program, arguments, m_home.path());
        p->start();
        return p;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(!qEnvironmentVariable("JORV_BUILD_DIR").isEmpty());
    }

    void cutShort_data()
    {
        QTest::addColumn<int>("moment");     // the lines of a disturbance seen before the cut (kMilestones)
        QTest::addColumn<QString>("cause");  // "cycle", "zones" or "stop"
        QTest::addColumn<QString>("said");   // the disturber's line

        // What was cut, by the moment.
        const QStringList cut = {
            "disturbance cut short (%1) while bumped: bumps off",
            "disturbance cut short (%1) during the control's answer: bumps off",
            "disturbance cut short (%1) after the control took it out, before the return of the setpoints began: "
            "setpoints left where the control put them, bumps off",
            "return of the setpoints cut short (%1): the control back in AUTO, its setpoints left where they stand, "
            "bumps off"};
        const QStringList moments = {"bumped", "control's answer", "controlled, before the return", "returning"};
        struct Cause
        {
            const char *row;
            QString key;
            QString why;
        };
        const QList<Cause> causes = {
            {"simulation off", "cycle", "its simulation was turned off, a scanner cycle time of 0 s"},
            {"zone count", "zones", "its zone count changed to 4"},
            {"stopped", "stop", "the disturber stopped"}};
        for (int moment = 0; moment < moments.size(); ++moment) {
            for (const Cause &cause : causes)
                QTest::addRow("%s, %s", qPrintable(moments[moment]), cause.row)
                    << moment << cause.key << "demo: CD1: " + cut[moment].arg(cause.why) + "\n";
        }
    }

    void cutShort()
    {
        QFETCH(int, moment);
        QFETCH(QString, cause);
        QFETCH(QString, said);

        // The actuators of the line move at once: the time scale does not reach the simulator.
        jvl::TasoWheelSimulator line;
        for (int u = 0; u < kZones; ++u) {
            line.addUnit(u + 1);
            line.setPosition(u, 44.0 + 12.0 * u / (kZones - 1));
        }
        line.setSpeed(0);
        QVERIFY(line.listenRtuOverTcp(0));
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const quint16 peerPort = hosttest::freePort();
        const QString destination = QString("127.0.0.1:%1").arg(peerPort);
        QVERIFY(demotest::writeDemoIni(kDemoDir, config.path(), line.port(), peerPort));
        auto seeding = start("jorv3demo", {"seed", config.path(), "DemoPlugins", kDemoDir + "/demo.seed"});
        QVERIFY(seeding->waitForFinished(120000));
        QCOMPARE(seeding->exitCode(), 0);

        QByteArray daemonOut;
        auto daemon = start("jorv3", {"-c", config.path(), "-dDemoPlugins"});
        const auto endDaemon = qScopeGuard([&] { hosttest::stopHost(daemon.get(), &daemonOut, SIGINT); });
        jvl::PluginLoader peer(QStringLiteral("DemoReturn"), QStringLiteral("jorv3multipeer"),
                               {QStringLiteral("DEST=") + destination});
        peer.LoadRun();
        // Ended also when a check below fails: a peer left running aborts the test at exit.
        const auto endPeer = qScopeGuard([&peer] { peer.Unload(); });
        QVERIFY2(peer.pluginInterface(), qPrintable(peer.errorString()));
        std::vector<std::unique_ptr<jvl::Subscription>> tags;
        const auto tag = [&tags](const char *suffix) {
            tags.push_back(std::make_unique<jvl::Subscription>(nullptr, QStringLiteral("CD1") + suffix));
            tags.back()->Subscribe(QStringLiteral("demo return test"));
            return tags.back().get();
        };
        jvl::Subscription *cycle = tag(".Simulation.ScannerCycleTime");
        jvl::Subscription *zones = tag(".NbrZones");
        tag(".Actuator.GlobalMode");
        tag(".Simulation.RandomBump");
        QTRY_VERIFY_WITH_TIMEOUT(remote(".Actuator.GlobalMode") == kAuto && remote(".Simulation.ScannerCycleTime") == 5.0
                                     && remote(".NbrZones") == kZones,
                                 120000);

        QDir(config.path()).mkpath("disturb");
        auto disturb = start("jorv3demo", {"disturb", config.filePath("disturb"), destination, "CD1", "120"});
        QByteArray printed;
        const auto endDisturb = qScopeGuard([&] {
            if (disturb->state() != QProcess::NotRunning)
                hosttest::stopHost(disturb.get(), &printed, SIGINT);
        });
        const auto read = [&] {
            printed += disturb->readAllStandardOutput();
            daemonOut += daemon->readAllStandardOutput();
        };

        // The moment: bumps on before any rise, or right after the disturber said the rise, the
        // control's answer or the control on MANUAL with its setpoints being returned.
        QTRY_VERIFY2_WITH_TIMEOUT((read(), moment == 0 ? remote(".Simulation.RandomBump") > 0.0
                                                       : printed.contains(kMilestones[moment - 1])),
                                  printed.constData(), 300000);
        if (moment == 3)
            QTRY_COMPARE_WITH_TIMEOUT(remote(".Actuator.GlobalMode"), double(kManual), 5000);
        if (cause == "cycle") {
            cycle->RequestUpdate(QVariant(0.0), 0);
        } else if (cause == "zones") {
            zones->RequestUpdate(QVariant(4), 0);
        } else {
            QCOMPARE(hosttest::stopHost(disturb.get(), &printed, SIGINT), 0);
        }

        // In the daemon: the control in its mode, no bumps.
        const auto cleared = [] {
            return remote(".Actuator.GlobalMode") == kAuto && remote(".Simulation.RandomBump") == 0.0;
        };
        QTRY_VERIFY2_WITH_TIMEOUT((read(), cleared()),
                                  qPrintable(QStringLiteral("mode %1, bumps %2\n%3")
                                                 .arg(remote(".Actuator.GlobalMode"))
                                                 .arg(remote(".Simulation.RandomBump"))
                                                 .arg(QString::fromUtf8(printed))),
                                  20000);
        // The terminal says what was cut short and why; the return did not end on its own before
        // the cut.
        const auto cutLine = [&printed] {
            const int at = printed.indexOf(" cut short (");
            const int end = at < 0 ? -1 : printed.indexOf('\n', at);
            if (end < 0)
                return QByteArray();
            const int start = printed.lastIndexOf('\n', at) + 1;
            return printed.mid(start, end + 1 - start);
        };
        QTRY_VERIFY2_WITH_TIMEOUT((read(), !cutLine().isEmpty()), printed.constData(), 20000);
        QCOMPARE(QString::fromUtf8(cutLine()), said);
        // The cut came at the moment: what the disturber had seen of the disturbance (its first
        // here) stands before its line, and nothing later. A rise seen before a cut "while
        // bumped" would be said first.
        const int cutAt = printed.indexOf(cutLine());
        for (int seen = 0; seen < kMilestones.size(); ++seen) {
            const int at = printed.indexOf(kMilestones[seen]);
            QVERIFY2(seen < moment ? at >= 0 && at < cutAt : at < 0 || at > cutAt,
                     qPrintable(QStringLiteral("\"%1\" %2 the cut:\n%3")
                                    .arg(QString::fromUtf8(kMilestones[seen]),
                                         seen < moment ? QStringLiteral("not before") : QStringLiteral("before"),
                                         QString::fromUtf8(printed))));
        }
        QVERIFY2(!printed.contains("demo: CD1: setpoints returned to where"), printed.constData());
        QVERIFY2(!printed.contains("***"), printed.constData());
        // And so it stays.
        QTest::qWait(2000);
        read();
        QVERIFY2(cleared(), printed.constData());
        QCOMPARE(printed.count("cut short"), 1);
        if (disturb->state() != QProcess::NotRunning) {
            // A disturber that stops with nothing under way has nothing to cut short.
            QCOMPARE(hosttest::stopHost(disturb.get(), &printed, SIGINT), 0);
            QCOMPARE(printed.count("cut short"), 1);
        }
    }
};

QTEST_MAIN(tst_DemoReturn)
#include "tst_demoreturn.moc"
