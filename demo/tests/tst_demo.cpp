#include <QtTest/QtTest>

#include "demoseed.h"
#include "hostprocess.h"

#include <tasowheelsimulator.h>

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include <memory>

using jvl::demo::SeedLine;

namespace {

const QString kDemoDir = QStringLiteral(JORV_DEMO_SOURCE_DIR);
constexpr int kZones = 10;

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

// One line of the watcher's figures, as numbers; NaN where it printed "-".
struct Figures
{
    int scans = -1;
    double mapped2Sigma = qQNaN();
    double setpointsLow = qQNaN(), setpointsHigh = qQNaN();
    double feedbacksLow = qQNaN(), feedbacksHigh = qQNaN();
    QString linkStatus;
    double heartBeat = qQNaN();
};

double number(const QString &text)
{
    bool ok = false;
    const double x = text.toDouble(&ok);
    return ok ? x : qQNaN();
}

// The figures of the last complete line of the output, if any.
bool lastFigures(const QByteArray &output, Figures *f)
{
    static const QRegularExpression line(QStringLiteral(
        "demo: scans (\\d+), mapped profile 2-sigma (\\S+), setpoints (\\S+?)(?:\\.\\.(\\S+))?, "
        "feedbacks (\\S+?)(?:\\.\\.(\\S+))?, actuator link (\\S+), heartbeat (\\S+)\\n"));
    QRegularExpressionMatchIterator it = line.globalMatch(QString::fromUtf8(output));
    QRegularExpressionMatch m;
    while (it.hasNext())
        m = it.next();
    if (!m.hasMatch())
        return false;
    f->scans = m.captured(1).toInt();
    f->mapped2Sigma = number(m.captured(2));
    f->setpointsLow = number(m.captured(3));
    f->setpointsHigh = number(m.captured(4));
    f->feedbacksLow = number(m.captured(5));
    f->feedbacksHigh = number(m.captured(6));
    f->linkStatus = m.captured(7);
    f->heartBeat = number(m.captured(8));
    return true;
}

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

    std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments)
    {
        auto p = std::make_unique<QProcess>();
        p->setProgram(m_build + "/bin/" + program);
        p->setArguments(arguments);
        p->setProcessEnvironment(hosttest::hostEnvironment(m_home.path()));
        p->setWorkingDirectory(m_home.path());
        p->start();
        return p;
    }

    // The demo's ini as scripts/demo.sh writes it.
    static bool writeIni(const QString &file, quint16 tasowheelPort, quint16 peerPort)
    {
        QString text = readFile(kDemoDir + "/jorv3.1.ini");
        text.replace("@TASOWHEEL_PORT@", QString::number(tasowheelPort));
        text.replace("@PEER_PORT@", QString::number(peerPort));
        QFile out(file);
        return !text.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) == text.toUtf8().size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_build = qEnvironmentVariable("JORV_BUILD_DIR");
        QVERIFY(!m_build.isEmpty());
    }

    void seedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed");  // kind|followed or values|index|count, or the error

        QTest::newRow("follows") << "CD1.cdcontrol .Actuator.Setpoint.Array follows TW1.TasoWheel.Set.Position"
                                 << "follows|TW1.TasoWheel.Set.Position|0|0";
        QTest::newRow("follows a window") << "CD1.cdcontrol .A follows .B 2 3" << "follows|.B|2|3";
        QTest::newRow("one value") << "TW1.tasowheel .Link.PollCycle = int 200" << "values|200";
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

    // The demo as `scripts/demo.sh --headless` runs it: seeded databases, the daemon, the
    // simulator's line and the watcher of the figures over the peer link.
    void headlessDemo()
    {
        jvl::TasoWheelSimulator line;
        for (int u = 0; u < kZones; ++u)
            line.addUnit(u + 1);
        line.setSpeed(0);  // the time scale does not reach the simulator: move at once
        QVERIFY(line.listenRtuOverTcp(0));

        QTemporaryDir config;
        QVERIFY(QDir(config.path()).mkdir("watch"));
        const quint16 peerPort = hosttest::freePort();
        QVERIFY(writeIni(config.filePath("jorv3.1.ini"), line.port(), peerPort));

        auto seeding = start("jorv3demo", {"seed", config.path(), "DemoPlugins", kDemoDir + "/demo.seed"});
        QVERIFY(seeding->waitForFinished(120000));
        const QByteArray seeded = seeding->readAllStandardOutput();
        QVERIFY2(seeded.contains("demo: instance databases seeded in " + config.path().toUtf8()), seeded);
        QVERIFY(QFileInfo::exists(config.filePath("CD1.cdcontrol.db")));
        QVERIFY(QFileInfo::exists(config.filePath("TW1.tasowheel.db")));

        auto daemon = start("jorv3", {"-c", config.path(), "-dDemoPlugins"});
        auto watcher = start("jorv3demo", {"watch", config.filePath("watch"),
                                           QString("127.0.0.1:%1").arg(peerPort), "CD1", "2"});
        QByteArray daemonOut, watched;
        auto readAll = [&] {
            daemonOut += daemon->readAllStandardOutput();
            watched += watcher->readAllStandardOutput();
        };

        // TW1's heartbeat, which runs only while units answer, reaches CD1 through the seeded
        // bridge: CD1's actuator link turns green; the watcher sees it over the peer link.
        Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT((readAll(), lastFigures(watched, &f) && f.linkStatus == "green"),
                                  watched.right(2000).constData(), 60000);

        QVERIFY(!line.requests().empty());

        // Ctrl-C: the daemon unloads its plug-ins and leaves its databases whole.
        QCOMPARE(hosttest::stopHost(watcher.get(), &watched, SIGINT), 0);
        QCOMPARE(hosttest::stopHost(daemon.get(), &daemonOut, SIGINT), 0);
        QVERIFY2(daemonOut.contains("closing SQL database"), daemonOut.right(3000).constData());
        QCOMPARE(integrityOf(config.filePath("CD1.cdcontrol.db")), QString("ok"));
        QCOMPARE(integrityOf(config.filePath("TW1.tasowheel.db")), QString("ok"));

        // A second start keeps the databases as they are.
        auto again = start("jorv3demo", {"seed", config.path(), "DemoPlugins", kDemoDir + "/demo.seed"});
        QVERIFY(again->waitForFinished(60000));
        QCOMPARE(again->exitCode(), 0);
        QVERIFY(again->readAllStandardOutput().contains("kept as they are"));
    }
};

QTEST_GUILESS_MAIN(tst_Demo)
#include "tst_demo.moc"
