// The plant host against the single-loop demo: each started as scripts/demo.sh --plant
// starts it (its simulators as programs on free loopback ports, the configuration put
// together by jorv3demo plant, the seeded daemon, the figures' watcher), then measured:
// the time from the daemon's start until every loop's actuator link is green, and the
// daemon's CPU use and resident memory over a steady stretch after that.
//
// Prints one line per host and "ratio: plant_start", "ratio: plant_cpu" and
// "ratio: plant_rss" (plant / single loop). The plant's loops are those of demo/plant/ whose
// plug-ins and simulators are built (build them with scripts/demo.sh --plant, or the targets
// jorv3demo targets names).
//
// Usage: bench_plant_host [steady seconds, default 10]

#include "plantrun.h"

#include <benchcommandline.h>
#include <benchprocess.h>
#include <benchstop.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using benchstop::checkStop;
using benchstop::fail;
using benchstop::Failure;

struct Measure
{
    int loops = 0;
    double startSeconds = 0.0;
    double cpuPercent = 0.0;
    double rssMiB = 0.0;
};

QString buildDir()
{
    return qEnvironmentVariable("JORV_BUILD_DIR");
}

QStringList linesOf(const QStringList &arguments)
{
    QProcess p;
    p.start(buildDir() + "/bin/jorv3demo", arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        fail(QStringLiteral("jorv3demo %1 failed: %2")
                 .arg(arguments.join(' '), QString::fromLocal8Bit(p.readAllStandardError())));
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The loops whose plug-ins and simulators are built.
QStringList builtLoops()
{
    QStringList missing;
    for (const QString &target : linesOf({"targets", planttest::plantFolder()})) {
        if (!QFile::exists(buildDir() + "/bin/" + target) && !QFile::exists(buildDir() + "/plugins/" + target + ".so"))
            missing << target;
    }
    if (!missing.isEmpty())
        fail(QStringLiteral("not built: %1 (scripts/demo.sh --plant builds them)").arg(missing.join(' ')));
    QStringList loops;
    for (const QString &line : linesOf({"loops", planttest::plantFolder()}))
        loops << line.section('\t', 0, 0);
    return loops;
}

Measure measure(const QString &loops, double steadySeconds)
{
    QTemporaryDir home;
    planttest::PlantSimulators simulators(home.path());
    QString why;
    if (!simulators.start(loops, &why))
        fail(why);
    checkStop();
    QStringList controls;
    for (const QString &line : linesOf({"loops", planttest::plantFolder()})) {
        if (loops == "all" || loops.split(',').contains(line.section('\t', 0, 0)))
            controls << line.section('\t', 1, 1);
    }

    Measure m;
    m.loops = controls.size();
    planttest::PlantRun plant(home.path());
    if (!plant.configure(loops, simulators.ports(), &why))
        fail(why);
    QElapsedTimer timer;
    timer.start();
    plant.start(controls.join(','), 1.0);
    const auto allGreen = [&] {
        for (const QString &control : controls) {
            demotest::Figures f;
            if (!plant.figures(&f, controls.size() == 1 ? QString() : control) || f.linkStatus != "green")
                return false;
        }
        return true;
    };
    while (!allGreen()) {
        checkStop();
        if (timer.elapsed() > 300000)
            fail(QStringLiteral("not every loop came up within 300 s:\n%1").arg(QString::fromLocal8Bit(plant.watched())));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    m.startSeconds = timer.elapsed() / 1000.0;

    const qint64 pid = plant.daemon()->processId();
    const double cpuBefore = benchprocess::cpuSeconds(pid);
    QElapsedTimer steady;
    steady.start();
    while (steady.elapsed() < steadySeconds * 1000) {
        checkStop();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        demotest::Figures drained;  // keeps the pipes of daemon and watcher read
        plant.figures(&drained);
        QThread::msleep(50);
    }
    m.cpuPercent = 100.0 * (benchprocess::cpuSeconds(pid) - cpuBefore) / (steady.elapsed() / 1000.0);
    m.rssMiB = benchprocess::rssMiB(pid);
    plant.stop();
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("seconds", "steady stretch measured after every loop is up (default 10)");
    benchcommandline::parse(parser,
                            "The plant host (every loop of demo/plant/) against the single-loop demo: start time "
                            "until every actuator link is green, steady CPU and resident memory of the daemon.",
                            1);
    const double steady = parser.positionalArguments().isEmpty()
                              ? 10.0
                              : benchcommandline::count(parser.positionalArguments().first(), "seconds", 1);
    if (qEnvironmentVariableIsEmpty("JORV_BUILD_DIR"))
        qputenv("JORV_BUILD_DIR", JORV_BUILD_DIR_DEFAULT);

    benchstop::catchStopSignals();
    QStringList loops;
    Measure single;
    Measure plant;
    try {
        loops = builtLoops();
        if (!planttest::setStandIns())
            fail(QStringLiteral("cannot read %1/standins.env").arg(planttest::plantFolder()));
        single = measure("tasowheel", steady);
        plant = measure("all", steady);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "bench_plant_host: %s\n", failure.what());
        return 1;
    }
    for (const Measure *m : {&single, &plant}) {
        std::printf("plant host, %d loop(s): up in %.2f s, CPU %.1f %%, resident %.1f MiB\n", m->loops,
                    m->startSeconds, m->cpuPercent, m->rssMiB);
    }
    std::printf("ratio: plant_start %.2f\n", plant.startSeconds / qMax(single.startSeconds, 1e-3));
    std::printf("ratio: plant_cpu %.2f\n", plant.cpuPercent / qMax(single.cpuPercent, 1e-3));
    std::printf("ratio: plant_rss %.2f\n", plant.rssMiB / qMax(single.rssMiB, 1e-3));
    std::printf("plant loops: %s\n", qPrintable(loops.join(' ')));
    return 0;
}
