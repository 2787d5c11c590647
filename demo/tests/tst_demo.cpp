#include <QtTest/QtTest>

#include "democonfig.h"
#include "demofigures.h"
#include "disturbrounds.h"
#include "demoseed.h"
#include "hostprocess.h"

#include <tasowheelsimulator.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvguitest/guitesthost.h>
#include <jorvguitest/screenshot.h>
#include <jorvlib/instanceseed.h>

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QTabWidget>

#include <memory>

using demotest::Figures;
using demotest::lastFigures;
using jvl::demo::SeedLine;

namespace {

const QString kDemoDir = QStringLiteral(JORV_DEMO_SOURCE_DIR);
constexpr int kZones = 10;
// The actuators start on a ramp (as demo.sh starts them): a profile for the loop to flatten,
// not so steep that CD1 refuses the scans as a 2-sigma too high.
constexpr double kRampLow = 44.0;
constexpr double kRampHigh = 56.0;

QString integrityOf(const QString &file)
{
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                result = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

} // namespace

class tst_Demo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QString m_build;
    std::unique_ptr<guitest::TestHostWindow> m_host;

    std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments)
    {
        auto p = hosttest::hostProcess(program, arguments, m_home.path());
        p->start();
        return p;
    }

    // The demo as scripts/demo.sh starts it: the simulator's line (here in this process,
    // whose registers the test reads), the ini with the ports, the databases built from the
    // seed and the daemon.
    struct LiveDemo
    {
        jvl::TasoWheelSimulator line;
        QTemporaryDir config;
        quint16 peerPort = 0;
        std::unique_ptr<QProcess> daemon;
        QByteArray daemonOut;

        QString destination() const { return QString("127.0.0.1:%1").arg(peerPort); }
        void readDaemon() { daemonOut += daemon->readAllStandardOutput(); }
    };

    void startDemo(LiveDemo &demo)
    {
        for (int u = 0; u < kZones; ++u)
            demo.line.addUnit(u + 1);
        demo.line.setSpeed(0);  // the time scale does not reach the simulator: move at once
        for (int u = 0; u < kZones; ++u)
            demo.line.setPosition(u, kRampLow + (kRampHigh - kRampLow) * u / (kZones - 1));
        QVERIFY(demo.line.listenRtuOverTcp(0));
        QVERIFY(demo.config.isValid());
        demo.peerPort = hosttest::freePort();

        QVERIFY(demotest::writeDemoIni(kDemoDir, demo.config.path(), demo.line.port(), demo.peerPort));

        auto seeding = start("jorv3demo", {"seed", demo.config.path(), "DemoPlugins", kDemoDir + "/demo.seed"});
        QVERIFY(seeding->waitForFinished(120000));
        const QByteArray seeded = seeding->readAllStandardOutput();
        QVERIFY2(seeded.contains("demo: instance databases seeded in " + demo.config.path().toUtf8()),
                 seeded.constData());
        demo.daemon = start("jorv3", {"-c", demo.config.path(), "-dDemoPlugins"});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_build = qEnvironmentVariable("JORV_BUILD_DIR");
        QVERIFY(!m_build.isEmpty());
        m_host = std::make_unique<guitest::TestHostWindow>();
        m_host->resize(1200, 1000);
        m_host->show();
    }

    void cleanupTestCase()
    {
        m_host.reset();
    }

    void seedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed");  // kind|followed or values|index|count, or the error

        QTest::newRow("follows") << "CD1.cdcontrol .Actuator.Setpoint.Array follows TW1.TasoWheel.Set.Position"
                                 << "follows|TW1.TasoWheel.Set.Position|0|0";
        QTest::newRow("follows a window") << "CD1.cdcontrol .A follows .B 2 3" << "follows|.B|2|3";
        QTest::newRow("one value") << "TW1.tasowheel .Link.PollCycle = int 200" << "values|200";
        QTest::newRow("prefixed driver") << "JS1.J-Serial.jserial .Setup.SimulationMode = bool false" << "values|false";
        QTest::newRow("values") << "CD1.cdcontrol .Arr = double 1.5, -2 ,3" << "values|1.5,-2,3";
        QTest::newRow("text with a space") << "X.y .Name = text a b, c" << "values|a b,c";
        QTest::newRow("comment and blank") << "# note\n\n  X.y .On = bool true" << "values|true";
        QTest::newRow("no plug-in") << "CD1 .A = int 1" << "line 1: 'CD1' is not <instance>.<plug-in>";
        QTest::newRow("path in the name") << "../CD1.cdcontrol .A = int 1"
                                          << "line 1: '../CD1.cdcontrol' is not <instance>.<plug-in>";
        QTest::newRow("suffix without dot") << "X.y A = int 1"
                                            << "line 1: the tag suffix 'A' does not begin with '.'";
        QTest::newRow("bad number") << "X.y .A = int 1, x"
                                    << "line 1: 'x' is not a value of type 'int' (int, uint, double, bool, text)";
        QTest::newRow("unknown type") << "X.y .A = float 1"
                                      << "line 1: '1' is not a value of type 'float' (int, uint, double, bool, text)";
        QTest::newRow("index without count") << "X.y .A follows B 1"
                                             << "line 1: 'follows' takes a tag name and optionally an index and a count";
        QTest::newRow("negative index") << "X.y .A follows B -1 2"
                                        << "line 1: index and count must be numbers of 0 or more";
        QTest::newRow("no verb") << "\nX.y .A is B" << "line 2: expected '=' or 'follows' after the suffix";
    }

    void seedLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QList<SeedLine> lines;
        QString error;
        if (!jvl::demo::ParseSeed(text, &lines, &error)) {
            QCOMPARE(error, parsed);
            return;
        }
        QCOMPARE(lines.size(), 1);
        const SeedLine &line = lines.first();
        QString got;
        if (line.kind == SeedLine::Follows) {
            got = QStringLiteral("follows|%1|%2|%3").arg(line.followed).arg(line.index).arg(line.count);
        } else {
            QStringList values;
            for (const QVariant &v : line.values)
                values << v.toString();
            got = "values|" + values.join(',');
        }
        QCOMPARE(got, parsed);
    }

    // The demo as `scripts/demo.sh --headless` runs it, with the figures' watcher over the
    // peer link.
    void headlessDemo()
    {
        LiveDemo demo;
        startDemo(demo);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFileInfo::exists(demo.config.filePath("CD1.cdcontrol.db")));
        QVERIFY(QFileInfo::exists(demo.config.filePath("TW1.tasowheel.db")));
        QVERIFY(QDir(demo.config.path()).mkdir("watch"));
        auto watcher = start("jorv3demo", {"watch", demo.config.filePath("watch"), demo.destination(), "CD1", "2"});
        QByteArray watched;
        auto readAll = [&] {
            demo.readDaemon();
            watched += watcher->readAllStandardOutput();
        };

        // TW1's heartbeat, which runs only while units answer, reaches CD1 through the seeded
        // bridge: CD1's actuator link turns green; the watcher sees it over the peer link.
        Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT((readAll(), lastFigures(watched, &f) && f.linkStatus == "green"),
                                  watched.right(2000).constData(), 120000);

        // The actuators' positions come back to CD1 as its real feedbacks. The loop may have
        // moved them off the starting ramp by the time the watcher prints (its timers run
        // twenty times faster than the watcher's), so they are compared with the simulated
        // units' positions, which hold still between the control's moves.
        const auto positions = [&demo](double *low, double *high) {
            *low = 100.0;
            *high = 0.0;
            for (int u = 0; u < kZones; ++u) {
                *low = qMin(*low, demo.line.position(u));
                *high = qMax(*high, demo.line.position(u));
            }
        };
        double low = 0, high = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((readAll(), positions(&low, &high), lastFigures(watched, &f)
                                   && qAbs(f.feedbacksLow - low) < 0.02 && qAbs(f.feedbacksHigh - high) < 0.02),
                                  qPrintable(QStringLiteral("positions %1..%2, figures: %3")
                                                 .arg(low).arg(high).arg(QString::fromUtf8(watched.right(1000)))),
                                  120000);

        // The loop runs: simulated scans count up, and the mapped profile's 2-sigma falls to
        // under half of the highest it showed as the control flattens the simulated sheet.
        // Every line the watcher printed counts, from its first: between two polls of a
        // loaded machine it prints several.
        Figures peak;
        int tracked = 0;  // bytes of the watcher's output already looked at
        const auto track = [&] {
            readAll();
            const int end = watched.lastIndexOf('\n') + 1;
            Figures line;
            for (int from = tracked, next; from < end; from = next) {
                next = watched.indexOf('\n', from) + 1;
                if (lastFigures(watched.mid(from, next - from), &line) && qIsFinite(line.mapped2Sigma)
                    && (!qIsFinite(peak.mapped2Sigma) || line.mapped2Sigma > peak.mapped2Sigma))
                    peak = line;
            }
            tracked = qMax(tracked, end);
            lastFigures(watched, &f);
        };
        QTRY_VERIFY2_WITH_TIMEOUT((track(), f.scans >= 3 && peak.mapped2Sigma > 0.0),
                                  watched.right(2000).constData(), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT((track(), f.scans >= peak.scans + 3 && f.mapped2Sigma < 0.5 * peak.mapped2Sigma),
                                  watched.right(3000).constData(), 120000);

        // The sheet rests at its noise; each disturbance, as demo.sh gives them, raises the
        // mapped profile's 2-sigma to at least five times its level at rest, and the control
        // brings it back, every time (within three of its actions, five where the bumps reach an
        // edge zone; see disturbrounds.h).
        QByteArray disturbed;
        QString why;
        QVERIFY2(demotest::disturbRounds(m_home.path(), demo.config.filePath("disturb"), demo.destination(), {"CD1"}, 2,
                                         [&] { readAll(); }, &disturbed, &why),
                 qPrintable(why));
        // While the sheet rests, the setpoints keep off the limits of the control range.
        QVERIFY2(demotest::setpointsOffLimits(watched, QString(), 5.0, 95.0, &why), qPrintable(why));

        // The disturber as demo.sh runs it, every two minutes: each disturbance rises and the
        // control takes it out as a single one does; once the loop rests, the setpoints go back
        // to where the disturbance found them, so disturbances do not walk them.
        auto repeating = start("jorv3demo", {"disturb", demo.config.filePath("disturb"), demo.destination(), "CD1", "120"});
        QByteArray repeated;
        const QByteArray returned = "demo: CD1: setpoints returned to where the disturbance found them";
        QTRY_VERIFY2_WITH_TIMEOUT((readAll(), repeated += repeating->readAllStandardOutput(),
                                   repeated.count(returned) >= 2 || repeating->state() == QProcess::NotRunning),
                                  repeated.constData(), 300000);
        QCOMPARE(hosttest::stopHost(repeating.get(), &repeated, SIGINT), 0);
        QVERIFY2(!repeated.contains("demo: CD1: ***"), repeated.constData());
        const QVector<demotest::Disturbance> repeats = demotest::disturbances(repeated, "CD1");
        QVERIFY2(repeats.size() >= 2, repeated.constData());
        for (const demotest::Disturbance &d : repeats)
            QVERIFY2(demotest::fellBack(d, &why), qPrintable(why + "\n" + QString::fromUtf8(repeated)));
        // Nothing acts between the bumps and the control's answer: a return only follows the
        // control having taken its disturbance out, and the setpoints the control then keeps
        // are the ones found, up to where the actuators stop: within their deadband (0.1) and
        // a step of the control's (0.1 % of the range) of them. Both returns waited for.
        QVERIFY2(demotest::returnedAfterControl(repeated, "CD1", 2, 0.3, &why), qPrintable(why));

        // The setpoints CD1 publishes are the ones the simulator's units were written, in %
        // of travel, and the control has moved them from where the actuators started.
        const auto written = [&demo](double *low, double *high) {
            *low = 100.0;
            *high = 0.0;
            for (int u = 0; u < kZones; ++u) {
                const double percent = demo.line.setpointCount(u) * 100.0 / 65535.0;
                *low = qMin(*low, percent);
                *high = qMax(*high, percent);
            }
        };
        QTRY_VERIFY2_WITH_TIMEOUT((readAll(), written(&low, &high), lastFigures(watched, &f)
                                   && qAbs(f.setpointsLow - low) < 0.05 && qAbs(f.setpointsHigh - high) < 0.05
                                   && (qAbs(low - kRampLow) > 0.05 || qAbs(high - kRampHigh) > 0.05)),
                                  qPrintable(QStringLiteral("registers %1..%2, figures: %3")
                                                 .arg(low).arg(high).arg(QString::fromUtf8(watched.right(1000)))),
                                  120000);

        // Ctrl-C: the daemon unloads its plug-ins and leaves its databases whole. CD1 stops
        // before TW1: the driver going away is no link failure in CD1's alarm log.
        QCOMPARE(hosttest::stopHost(watcher.get(), &watched, SIGINT), 0);
        QCOMPARE(hosttest::stopHost(demo.daemon.get(), &demo.daemonOut, SIGINT), 0);
        QVERIFY2(demo.daemonOut.contains("closing SQL database"), demo.daemonOut.right(3000).constData());
        const int shutdown = demo.daemonOut.lastIndexOf("cdcontrol: unloading plugin instance <CD1>");
        QVERIFY(shutdown > 0);
        QVERIFY(demo.daemonOut.indexOf("unloading plugin instance <TW1", shutdown) > shutdown);
        for (const char *alarm : {"actuator zones communication failure", "actuator link #1 disconnected",
                                  "actuator link timeout"})
            QVERIFY2(!demo.daemonOut.contains(alarm), demo.daemonOut.right(3000).constData());
        QCOMPARE(integrityOf(demo.config.filePath("CD1.cdcontrol.db")), QString("ok"));
        QCOMPARE(integrityOf(demo.config.filePath("TW1.tasowheel.db")), QString("ok"));

        // A second start keeps the databases as they are.
        auto again = start("jorv3demo", {"seed", demo.config.path(), "DemoPlugins", kDemoDir + "/demo.seed"});
        QVERIFY(again->waitForFinished(120000));
        QCOMPARE(again->exitCode(), 0);
        QVERIFY(again->readAllStandardOutput().contains("kept as they are"));

        // ... and the restarted daemon resumes where the actuators stand: CD1 takes their
        // positions for its setpoints and draws none of its own. In manual mode the control
        // makes no moves, so anything written to the actuators would come from the start.
        QVERIFY(jvl::vtype3::SeedTagValues(demo.config.filePath("CD1.cdcontrol.db"), ".Actuator.GlobalMode",
                                           JorvVArray{QVariant(2)}));
        QVector<double> stood;
        for (int u = 0; u < kZones; ++u)
            stood << demo.line.position(u);
        positions(&low, &high);
        demo.daemon = start("jorv3", {"-c", demo.config.path(), "-dDemoPlugins"});
        auto rewatcher = start("jorv3demo", {"watch", demo.config.filePath("watch"), demo.destination(), "CD1", "2"});
        QByteArray rewatched;
        const auto resumed = [&] {
            demo.readDaemon();
            rewatched += rewatcher->readAllStandardOutput();
            return lastFigures(rewatched, &f) && f.linkStatus == "green" && qAbs(f.feedbacksLow - low) < 0.02
                   && qAbs(f.feedbacksHigh - high) < 0.02 && qAbs(f.setpointsLow - low) < 0.02
                   && qAbs(f.setpointsHigh - high) < 0.02;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(resumed(),
                                  qPrintable(QStringLiteral("positions %1..%2, figures: %3")
                                                 .arg(low).arg(high).arg(QString::fromUtf8(rewatched.right(1000)))),
                                  120000);
        const int resumedAt = f.scans;
        QTRY_VERIFY2_WITH_TIMEOUT(resumed() && f.scans >= resumedAt + 3, rewatched.right(2000).constData(), 120000);
        for (int u = 0; u < kZones; ++u)
            QVERIFY2(qAbs(demo.line.position(u) - stood[u]) < 0.02, qPrintable(QString::number(u)));
        QCOMPARE(hosttest::stopHost(rewatcher.get(), &rewatched, SIGINT), 0);
        QCOMPARE(hosttest::stopHost(demo.daemon.get(), &demo.daemonOut, SIGINT), 0);
    }

    // TW1's setpoints follow one array of CD1, the one it sends, and CD1 takes the actuators'
    // positions as real feedbacks.
    void seededBridges()
    {
        QList<SeedLine> lines;
        QString error;
        QVERIFY2(jvl::demo::ParseSeed(demotest::readFile(kDemoDir + "/demo.seed"), &lines, &error), qPrintable(error));
        QStringList onSetpoints;
        bool realFeedbacks = false;
        for (const SeedLine &line : lines) {
            if (line.kind == SeedLine::Follows && line.followed == "TW1.TasoWheel.Set.Position")
                onSetpoints << line.database() + line.suffix;
            if (line.kind == SeedLine::Values && line.suffix == ".Actuator.NoRealFeedbacks")
                realFeedbacks = line.values == JorvVArray{QVariant(false)};
        }
        QCOMPARE(onSetpoints, QStringList{"CD1.cdcontrol.Actuator.Setpoint.Array"});
        QVERIFY(realFeedbacks);
    }

    // The window of the demo. The window host as demo.sh starts it, on the demo's window
    // list, docks the CD operation form. Then the form docked in a host window of this
    // process that joins the daemon over the peer link: build/screenshots/demo.png.
    void dockedFormScreenshot()
    {
        LiveDemo demo;
        startDemo(demo);
        if (QTest::currentTestFailed())
            return;

        auto window = hosttest::windowHostProcess(demo.config.path(), "DemoWindow", demo.destination(), "offscreen",
                                                  m_home.path());
        QVERIFY(window);
        window->start();
        QByteArray windowOut;
        // The list names the form by its bare name; a plug-in not found stops the host in a
        // message box, so the wait ends on the host's own line or its time.
        const bool docked = hosttest::waitForOutput(
            window.get(), "jorv3cdoperationgui.so <CD1> docked as page 'cdoperationgui <CD1>'", &windowOut, 120000);
        if (!docked) {
            window->kill();
            window->waitForFinished();
            windowOut += window->readAllStandardOutput();
        }
        QVERIFY2(docked, windowOut.right(800).constData());
        QVERIFY2(!windowOut.contains("cannot read plugin file"), windowOut.right(800).constData());
        QCOMPARE(hosttest::stopHost(window.get(), &windowOut), 0);
        jvl::PluginLoader peer("DemoWindow", "jorv3multipeer", {"DEST=" + demo.destination()});
        peer.LoadRun();
        QVERIFY2(peer.pluginInterface(), qPrintable(peer.errorString()));
        {
            guitest::GuiPluginInstance form("jorv3cdoperationgui", "CD1");
            QVERIFY2(form.isLoaded(), qPrintable(form.errorString()));
            QVERIFY(form.widget());
            QTabWidget *tabs = m_host->tabs();
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->widget(i) == form.widget() || tabs->widget(i)->isAncestorOf(form.widget()))
                    tabs->setCurrentIndex(i);
            }
            QVERIFY(tabs->currentWidget()->isAncestorOf(form.widget()) || tabs->currentWidget() == form.widget());
            // The form shows the live instance once its actuator link has turned green.
            QTRY_VERIFY_WITH_TIMEOUT(
                [] {
                    JorvVArray values;
                    return jvl::PropagateCloudInstance()->RequestData(values, "CD1.Actuator.Link.Status", 0, 1)
                           && !values.isEmpty() && values[0].toInt() == 2;
                }(),
                120000);
            QTest::qWait(200);  // one more round of widget updates

            QVERIFY(guitest::saveScreenshot(m_host.get(), "demo"));
        }
        peer.Unload();
        QCOMPARE(hosttest::stopHost(demo.daemon.get(), &demo.daemonOut, SIGINT), 0);
    }
};

QTEST_MAIN(tst_Demo)
#include "tst_demo.moc"
