// The plant daemon's resident memory over a long run: every loop of demo/plant/ started as
// scripts/demo.sh --plant starts it (its simulators as programs on free loopback ports, the
// configuration put together by jorv3demo plant, the seeded daemon, the figures' watcher and
// the disturber every two minutes), run for a span of plant time at the time scale
// (JORV_TIME_SCALE, the tests' 0.05 when unset). After the warm-up the daemon's resident
// memory is sampled every plant minute; its slope (least squares) in MiB per hour of plant
// time is the figure: a daemon that runs for months has to stay flat. The warm-up is long
// because the daemon's resident memory still rises slowly over its first two plant hours
// before it levels off; the whole run takes 12 minutes at the tests' scale. Each CD control's
// log (.Alarms.History) keeps its newest 480 entries; a return of the disturber's writes three,
// about one return every two plant minutes: a fresh log takes five plant hours to fill and
// reads as growth over the whole run, so the logs start full, as a control that has run for a
// day holds them.
//
// Prints the daemon's samples in brief (every ten plant minutes), each simulator's resident memory at both ends and
// "ratio: plant_rss_slope <MiB per plant hour / 1>" (goal below 1: under 1 MiB per hour).
//
// Usage: bench_plant_memory [plant minutes, default 240] [warm-up plant minutes, default 120]

#include "plantrun.h"

#include <benchcommandline.h>
#include <benchprocess.h>
#include <benchstop.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvlib/instanceseed.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

using benchstop::checkStop;
using benchstop::fail;
using benchstop::Failure;

constexpr double kGoalMiBPerHour = 1.0;
constexpr double kDisturbSeconds = 120.0;  // plant time between disturbances, as demo.sh
// Entries a CD control's log (.Alarms.History) keeps: the newest push the oldest out.
constexpr int kLogEntries = 480;
// What a return of the setpoints writes to the log, newest first.
const char *const kReturnEntries[] = {
    "+++ actuator global mode changed to AUTO +++",
    "*** initializing CD control simulation ***",
    "+++ actuator global mode changed to LOCAL, MANUAL or REMOTE +++",
};

// Fills every CD control's log in the configuration with the entries the disturber's
// returns write, as a control that has run for a day holds it: the daemon then starts with
// its logs as full as they stay. Returns the controls filled.
int fillControlLogs(const QString &configuration)
{
    jvl::PropagateCloudInstance()->SetStorageLocation(configuration);
    const QStringList files = QDir(configuration).entryList({QStringLiteral("*.cdcontrol.db")}, QDir::Files);
    if (files.isEmpty())
        fail(QStringLiteral("no CD control database in %1").arg(configuration));
    const QDateTime now = QDateTime::currentDateTime();
    JorvVArray entries;
    for (int k = 0; k < kLogEntries; ++k) {
        const QDateTime at = now.addSecs(-40 * k);
        entries.append(at.toString(Qt::ISODate) + QStringLiteral("  LOG:    ")
                       + QLatin1String(kReturnEntries[k % 3]));
    }
    for (const QString &file : files) {
        if (!jvl::vtype3::SeedTagValues(QDir(configuration).filePath(file), QStringLiteral(".Alarms.History"),
                                        entries))
            fail(QStringLiteral("cannot fill the log of %1").arg(file));
    }
    return files.size();
}

// Least-squares slope of y over x.
double slope(const std::vector<double> &x, const std::vector<double> &y)
{
    const double n = double(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    return d > 0 ? (n * sxy - sx * sy) / d : 0.0;
}

struct Series
{
    std::vector<double> hours;  // plant time since the loops came up
    std::vector<double> mib;
};

class Run
{
public:
    Run(double scale, const QString &home) : m_scale(scale), m_home(home), m_simulators(home), m_plant(home) {}

    void start()
    {
        QString why;
        if (!m_simulators.start(QStringLiteral("all"), &why))
            fail(why);
        auto lister = hosttest::hostProcess(QStringLiteral("jorv3demo"),
                                            {QStringLiteral("loops"), planttest::plantFolder()}, m_home);
        QByteArray listed;
        if (hosttest::runToEnd(lister.get(), &listed) != 0)
            fail(QStringLiteral("jorv3demo loops failed"));
        for (const QByteArray &line : listed.split('\n')) {
            if (!line.trimmed().isEmpty())
                m_controls << QString::fromUtf8(line).section(QLatin1Char('\t'), 1, 1);
        }
        if (!m_plant.configure(QStringLiteral("all"), m_simulators.ports(), &why))
            fail(why);
        m_logsFilled = fillControlLogs(m_plant.configuration());
        // The watcher prints every plant minute: enough to see the loops up.
        m_plant.start(m_controls.join(QLatin1Char(',')), 60.0);
        QDir(m_plant.configuration()).mkpath(QStringLiteral("disturb"));
        m_disturb = hosttest::hostProcess(QStringLiteral("jorv3demo"),
                                          {QStringLiteral("disturb"),
                                           QDir(m_plant.configuration()).filePath(QStringLiteral("disturb")),
                                           m_plant.destination(), m_controls.join(QLatin1Char(',')),
                                           QString::number(kDisturbSeconds)},
                                          m_home);
        m_disturb->setProcessChannelMode(QProcess::MergedChannels);
        QProcess *disturb = m_disturb.get();
        QObject::connect(disturb, &QProcess::readyReadStandardOutput, disturb,
                         [disturb] { disturb->readAllStandardOutput(); });
        m_disturb->start();
    }

    // Waits until every loop's actuator link is green.
    void waitUp()
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            bool green = true;
            for (const QString &control : m_controls) {
                demotest::Figures f;
                green = green && m_plant.figures(&f, control) && f.linkStatus == QLatin1String("green");
            }
            if (green)
                return;
            if (waited.elapsed() > 600000)
                fail(QStringLiteral("not every loop came up within 600 s:\n%1")
                         .arg(QString::fromLocal8Bit(m_plant.watched())));
            pause(500);
        }
    }

    // Runs the plant for minutes of plant time from now, sampling the daemon's and the
    // simulators' resident memory every plant minute after warmUp minutes.
    void sample(int minutes, int warmUp)
    {
        const qint64 pid = m_plant.daemon()->processId();
        const QHash<QString, qint64> simulators = m_simulators.processIds();
        const double cpuBefore = benchprocess::cpuSeconds(pid);
        QElapsedTimer clock;
        clock.start();
        for (int minute = warmUp; minute <= minutes; ++minute) {
            while (plantHours(clock) * 60.0 < minute)
                pause(50);
            if (m_plant.daemon()->state() != QProcess::Running)
                fail(QStringLiteral("the daemon ended:\n%1").arg(QString::fromLocal8Bit(m_plant.daemonOutput())));
            m_daemon.hours.push_back(plantHours(clock));
            m_daemon.mib.push_back(benchprocess::rssMiB(pid));
            for (auto it = simulators.begin(); it != simulators.end(); ++it) {
                m_simulatorSeries[it.key()].hours.push_back(plantHours(clock));
                m_simulatorSeries[it.key()].mib.push_back(benchprocess::rssMiB(it.value()));
            }
        }
        m_cpuPercent = 100.0 * (benchprocess::cpuSeconds(pid) - cpuBefore) / (clock.elapsed() / 1000.0);
    }

    void stop()
    {
        if (m_disturb) {
            m_disturb->terminate();
            m_disturb->waitForFinished(10000);
        }
        const int code = m_plant.stop();
        if (code != 0)
            fail(QStringLiteral("the daemon stopped with exit code %1").arg(code));
    }

    int loops() const { return m_controls.size(); }
    int logsFilled() const { return m_logsFilled; }
    double cpuPercent() const { return m_cpuPercent; }
    const Series &daemon() const { return m_daemon; }
    const QHash<QString, Series> &simulators() const { return m_simulatorSeries; }

private:
    double plantHours(const QElapsedTimer &clock) const { return clock.elapsed() / 1000.0 / m_scale / 3600.0; }

    // Lets the event loop drain the children's output for ms.
    void pause(int ms)
    {
        QElapsedTimer paused;
        paused.start();
        while (paused.elapsed() < ms) {
            checkStop();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            demotest::Figures drained;  // keeps the pipes of daemon and watcher read
            m_plant.figures(&drained);
            QThread::msleep(20);
        }
    }

    double m_scale;
    QString m_home;
    planttest::PlantSimulators m_simulators;
    planttest::PlantRun m_plant;
    std::unique_ptr<QProcess> m_disturb;
    QStringList m_controls;
    Series m_daemon;
    QHash<QString, Series> m_simulatorSeries;
    double m_cpuPercent = 0.0;
    int m_logsFilled = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("minutes", "plant minutes run after every loop is up (default 240)");
    parser.addPositionalArgument("warm-up", "plant minutes before the first sample (default 120)");
    benchcommandline::parse(parser,
                            "The plant daemon (every loop of demo/plant/, simulators and disturber included) "
                            "over a span of plant time at JORV_TIME_SCALE (0.05 when unset): the slope of its "
                            "resident memory after the warm-up, in MiB per plant hour (goal below 1). The CD "
                            "controls' logs start full, as after a day of disturbances.",
                            2);
    const QStringList positional = parser.positionalArguments();
    const int minutes = positional.isEmpty() ? 240 : benchcommandline::count(positional.at(0), "minutes", 2);
    const int warmUp = positional.size() < 2 ? 120 : benchcommandline::count(positional.at(1), "warm-up", 0);
    if (warmUp > minutes - 2)
        benchcommandline::refuse(QStringLiteral("the warm-up leaves fewer than two plant minutes to sample"));
    if (qEnvironmentVariableIsEmpty("JORV_BUILD_DIR"))
        qputenv("JORV_BUILD_DIR", JORV_BUILD_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("JORV_TIME_SCALE"))
        qputenv("JORV_TIME_SCALE", "0.05");
    bool scaleOk = false;
    const double scale = qEnvironmentVariable("JORV_TIME_SCALE").toDouble(&scaleOk);
    if (!scaleOk || scale <= 0.0)
        benchcommandline::refuse(QStringLiteral("JORV_TIME_SCALE must be a positive number"));

    benchstop::catchStopSignals();
    QTemporaryDir home;
    double daemonSlope = 0.0;
    try {
        if (!planttest::setStandIns())
            fail(QStringLiteral("cannot read %1/standins.env").arg(planttest::plantFolder()));
        Run run(scale, home.path());
        run.start();
        run.waitUp();
        run.sample(minutes, warmUp);
        run.stop();

        const Series &d = run.daemon();
        daemonSlope = slope(d.hours, d.mib);
        std::printf("plant daemon, %d loops, time scale %g: %d plant minutes after warm-up of %d, CPU %.0f %%\n",
                    run.loops(), scale, minutes - warmUp, warmUp, run.cpuPercent());
        std::printf("CD control logs filled before the start: %d of %d entries each\n", run.logsFilled(),
                    kLogEntries);
        std::printf("daemon resident: %.1f MiB after warm-up, %.1f at the middle, %.1f at the end; "
                    "slope %.2f MiB per plant hour (goal under %.0f)\n",
                    d.mib.front(), d.mib.at(d.mib.size() / 2), d.mib.back(), daemonSlope, kGoalMiBPerHour);
        QStringList tens;
        for (size_t i = 0; i < d.mib.size(); i += 10)
            tens << QString::number(d.mib[i], 'f', 1);
        std::printf("daemon resident every 10 plant minutes from the warm-up's end: %s MiB\n",
                    qPrintable(tens.join(QLatin1Char(' '))));
        QStringList names = run.simulators().keys();
        names.sort();
        for (const QString &name : names) {
            const Series &s = run.simulators().value(name);
            std::printf("simulator %s resident: %.1f -> %.1f MiB, slope %.2f MiB per plant hour\n", qPrintable(name),
                        s.mib.front(), s.mib.back(), slope(s.hours, s.mib));
        }
    } catch (const Failure &failure) {
        std::fprintf(stderr, "bench_plant_memory: %s\n", failure.what());
        return 1;
    }
    std::printf("ratio: plant_rss_slope %.2f\n", daemonSlope / kGoalMiBPerHour);
    return 0;
}
