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

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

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
        qFatal("jorv3demo %s failed: %s", qPrintable(arguments.join(' ')), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// CPU seconds (user and system) the process has used so far.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray text = stat.readAll();
    // The fields after the command name in parentheses; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0.0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double rssMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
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
        qFatal("not built: %s (scripts/demo.sh --plant builds them)", qPrintable(missing.join(' ')));
    QStringList loops;
    for (const QString &line : linesOf({"loops", planttest::plantFolder()}))
        loops << line.section('\t', 0, 0);
    return loops;
}

Measure measure(const QString &loops, double steadySeconds)
{
    QTemporaryDir home;
    std::vector<std::unique_ptr<QProcess>> simulators;
    QHash<QString, quint16> ports;
    for (const QString &line : linesOf({"simulators", planttest::plantFolder(), loops})) {
        const QStringList fields = line.split('\t');
        auto p = std::make_unique<QProcess>();
        p->start(buildDir() + "/bin/" + fields[1], fields.mid(2));
        if (!p->waitForReadyRead(30000))
            qFatal("simulator %s did not start", qPrintable(fields[0]));
        const QByteArray first = p->readLine();
        if (!first.startsWith("LISTENING "))
            qFatal("simulator %s: %s", qPrintable(fields[0]), first.constData());
        ports.insert(fields[0], quint16(first.mid(10).split(' ').value(0).trimmed().toUInt()));
        simulators.push_back(std::move(p));
    }
    QStringList controls;
    for (const QString &line : linesOf({"loops", planttest::plantFolder()})) {
        if (loops == "all" || loops.split(',').contains(line.section('\t', 0, 0)))
            controls << line.section('\t', 1, 1);
    }

    Measure m;
    m.loops = controls.size();
    planttest::PlantRun plant(home.path());
    QString why;
    if (!plant.configure(loops, ports, &why))
        qFatal("%s", qPrintable(why));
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
        if (timer.elapsed() > 300000)
            qFatal("not every loop came up within 300 s:\n%s", plant.watched().constData());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    m.startSeconds = timer.elapsed() / 1000.0;

    const qint64 pid = plant.daemon()->processId();
    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer steady;
    steady.start();
    while (steady.elapsed() < steadySeconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        demotest::Figures drained;  // keeps the pipes of daemon and watcher read
        plant.figures(&drained);
        QThread::msleep(50);
    }
    m.cpuPercent = 100.0 * (cpuSeconds(pid) - cpuBefore) / (steady.elapsed() / 1000.0);
    m.rssMiB = rssMiB(pid);
    plant.stop();
    for (auto &p : simulators) {
        p->terminate();
        p->waitForFinished(10000);
    }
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

    const QStringList loops = builtLoops();
    const Measure single = measure("tasowheel", steady);
    const Measure plant = measure("all", steady);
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
