// jorv3demo: the demo's helpers.
//
//   jorv3demo seed <configuration dir> <plug-in list> <seed file>
//       builds the instance databases that the seed file names and that do not exist yet
//       (demoseed.h); exit status 1 when a line could not be applied, 2 on a bad seed file.
//   jorv3demo watch <configuration dir> <address:port> <instance>[,<instance>...] [seconds]
//       joins the host serving at address:port over the peer link and prints the figures of
//       the CD control instances' loops every few seconds (default 5) until SIGINT or SIGTERM.
//   jorv3demo disturb <configuration dir> <address:port> <instance>[,<instance>...] [seconds]
//       joins the host serving at address:port over the peer link and gives each CD control
//       instance in simulation a process disturbance for its control to take out
//       (demodisturb.h): once, or again every few seconds until SIGINT or SIGTERM.
//   jorv3demo loops <plant folder>
//       one line per loop of the plant (plantconfig.h): id, control instance, title, by tabs.
//   jorv3demo targets <plant folder>
//       the build targets the plant runs: the host, its plug-ins and the simulators.
//   jorv3demo simulators <plant folder> [<loop>,...|all]
//       one line per simulator of the loops: <loop>.<name>, program and arguments, by tabs.
//   jorv3demo plant <configuration dir> <plant folder> <peer port> <loop>,...|all [<loop>.<name>=<port> ...]
//       writes the host's ini and the seed file of the loops into the configuration dir,
//       with their simulators' ports.

#include "demodisturb.h"
#include "demoseed.h"
#include "demowatch.h"
#include "plantconfig.h"

#include <hostsignals.h>

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <cstdio>

namespace {

const char kUsage[] =
    "usage: jorv3demo seed <configuration dir> <plug-in list> <seed file>\n"
    "       jorv3demo watch <configuration dir> <address:port> <instance>[,<instance>...] [seconds]\n"
    "       jorv3demo disturb <configuration dir> <address:port> <instance>[,<instance>...] [seconds]\n"
    "       jorv3demo loops <plant folder>\n"
    "       jorv3demo targets <plant folder>\n"
    "       jorv3demo simulators <plant folder> [<loop>,...|all]\n"
    "       jorv3demo plant <configuration dir> <plant folder> <peer port> <loop>,...|all [<loop>.<name>=<port> ...]\n";

const char kDescription[] =
    "The demo's helpers (scripts/demo.sh runs them).\n"
    "\n"
    "seed <configuration dir> <plug-in list> <seed file>\n"
    "    builds the instance databases of the plug-in list in the configuration dir that the\n"
    "    seed file names and that do not exist yet; exit status 1 when a line could not be\n"
    "    applied, 2 on a bad seed file.\n"
    "watch <configuration dir> <address:port> <instance>[,<instance>...] [seconds]\n"
    "    joins the host serving at address:port over the peer link and prints the figures of\n"
    "    the CD control instances' loops every few seconds (default 5) until SIGINT or SIGTERM.\n"
    "disturb <configuration dir> <address:port> <instance>[,<instance>...] [seconds]\n"
    "    joins the host serving at address:port over the peer link and gives each CD control\n"
    "    instance in simulation a process disturbance: random bumps of its simulated sheet until\n"
    "    the mapped profile's 2-sigma stands well above its level at rest; then prints how soon\n"
    "    the control brings it back. Once (exit status 1 when a loop did not come back), or\n"
    "    again every few seconds until SIGINT or SIGTERM.\n"
    "loops <plant folder>\n"
    "    one line per loop of the plant in simulation: id, control instance and title, by tabs.\n"
    "targets <plant folder>\n"
    "    the build targets the plant runs, one per line: the host, its plug-ins, the simulators.\n"
    "simulators <plant folder> [<loop>,...|all]\n"
    "    one line per simulator of the loops: <loop>.<name>, program and arguments, by tabs.\n"
    "plant <configuration dir> <plant folder> <peer port> <loop>,...|all [<loop>.<name>=<port> ...]\n"
    "    writes the host's ini (plug-in lists PlantPlugins and PlantWindow) and plant.seed of\n"
    "    the loops into the configuration dir, with the ports their simulators listen on.";

int Usage()
{
    std::fprintf(stderr, "%sjorv3demo --help says more.\n", kUsage);
    return 2;
}

int Seed(const QStringList &arguments)
{
    QFile file(arguments[2]);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "demo: cannot read %s: %s\n", qPrintable(arguments[2]), qPrintable(file.errorString()));
        return 2;
    }
    QList<jvl::demo::SeedLine> lines;
    QString error;
    if (!jvl::demo::ParseSeed(QString::fromUtf8(file.readAll()), &lines, &error)) {
        std::fprintf(stderr, "demo: %s: %s\n", qPrintable(arguments[2]), qPrintable(error));
        return 2;
    }
    return jvl::demo::SeedDatabases(arguments[0], arguments[1], lines) ? 0 : 1;
}

// The period in seconds a command takes as its fourth argument, or the default without one;
// false when it is no positive number.
bool Period(const QStringList &arguments, double fallback, double *seconds)
{
    *seconds = fallback;
    if (arguments.size() != 4)
        return true;
    bool ok = false;
    *seconds = arguments[3].toDouble(&ok);
    return ok && *seconds > 0;
}

int Watch(QCoreApplication &app, const QStringList &arguments)
{
    double seconds = 0.0;
    if (!Period(arguments, 5.0, &seconds))
        return Usage();
    jvl::SetConfigurePath(arguments[0]);
    jvl::HostSignalWatcher signals_(&app);
    jvl::demo::DemoWatch watch(arguments[1], arguments[2].split(QLatin1Char(','), Qt::SkipEmptyParts), seconds);
    return app.exec();
}

int Disturb(QCoreApplication &app, const QStringList &arguments)
{
    double seconds = 0.0;
    if (!Period(arguments, 0.0, &seconds))
        return Usage();
    jvl::SetConfigurePath(arguments[0]);
    jvl::HostSignalWatcher signals_(&app);
    jvl::demo::DemoDisturb disturb(arguments[1], arguments[2].split(QLatin1Char(','), Qt::SkipEmptyParts), seconds);
    int status = 0;
    QObject::connect(&disturb, &jvl::demo::DemoDisturb::finished, &app, [&app, &status](bool ok) {
        status = ok ? 0 : 1;
        app.quit();
    });
    const int code = app.exec();
    disturb.release();
    return code != 0 ? code : status;
}

int Fault(const QString &text)
{
    std::fprintf(stderr, "demo: %s\n", qPrintable(text));
    return 2;
}

bool ReadLoops(const QString &folder, const QString &ids, QList<jvl::demo::PlantLoop> *loops, QString *error)
{
    QList<jvl::demo::PlantLoop> all;
    return jvl::demo::ReadPlantLoops(folder, &all, error) && jvl::demo::SelectPlantLoops(all, ids, loops, error);
}

int Loops(const QStringList &arguments)
{
    QList<jvl::demo::PlantLoop> loops;
    QString error;
    if (!ReadLoops(arguments[0], QStringLiteral("all"), &loops, &error))
        return Fault(error);
    for (const auto &loop : loops)
        std::printf("%s\t%s\t%s\n", qPrintable(loop.id), qPrintable(loop.control), qPrintable(loop.title));
    return 0;
}

int Targets(const QStringList &arguments)
{
    QList<jvl::demo::PlantLoop> loops;
    QString error;
    if (!ReadLoops(arguments[0], QStringLiteral("all"), &loops, &error))
        return Fault(error);
    QStringList targets{QStringLiteral("jorv3"), QStringLiteral("jorv3multipeer")};
    for (const auto &loop : loops) {
        for (const auto &entry : loop.plugins + loop.window)
            targets << entry.name;
        for (const auto &simulator : loop.simulators)
            targets << simulator.program;
    }
    targets.removeDuplicates();
    for (const QString &target : targets)
        std::printf("%s\n", qPrintable(target));
    return 0;
}

int Simulators(const QStringList &arguments)
{
    QList<jvl::demo::PlantLoop> loops;
    QString error;
    if (!ReadLoops(arguments[0], arguments.value(1, QStringLiteral("all")), &loops, &error))
        return Fault(error);
    for (const auto &loop : loops) {
        for (const auto &simulator : loop.simulators) {
            const QStringList fields = QStringList{loop.portKey(simulator), simulator.program} + simulator.arguments;
            std::printf("%s\n", qPrintable(fields.join(QLatin1Char('\t'))));
        }
    }
    return 0;
}

int Plant(const QStringList &arguments)
{
    QList<jvl::demo::PlantLoop> loops;
    QString error;
    if (!ReadLoops(arguments[1], arguments[3], &loops, &error))
        return Fault(error);
    bool ok = false;
    const uint peerPort = arguments[2].toUInt(&ok);
    if (!ok || peerPort == 0 || peerPort > 65535)
        return Fault(QStringLiteral("'%1' is not a port").arg(arguments[2]));
    QHash<QString, quint16> ports;
    for (const QString &given : arguments.mid(4)) {
        const int equals = given.indexOf(QLatin1Char('='));
        const uint port = given.mid(equals + 1).toUInt(&ok);
        if (equals <= 0 || !ok || port == 0 || port > 65535)
            return Fault(QStringLiteral("'%1' is not <loop>.<name>=<port>").arg(given));
        ports.insert(given.left(equals), quint16(port));
    }
    if (!jvl::demo::WritePlantConfiguration(arguments[0], loops, ports, quint16(peerPort), &error))
        return Fault(error);
    std::printf("demo: plant of %d loops configured in %s\n", int(loops.size()), qPrintable(arguments[0]));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("jorv3"));
    // The host's name: its ini file holds the plug-in lists.
    QCoreApplication::setApplicationName(QStringLiteral("jorv3.1"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("seed, watch, disturb, loops, targets, simulators or plant, with its arguments"),
                                 QStringLiteral("seed|watch|disturb|loops|targets|simulators|plant <arguments>"));
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "jorv3demo: %s\n", qPrintable(parser.errorText()));
        return Usage();
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return Usage();
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("seed") && arguments.size() == 3)
        return Seed(arguments);
    if (command == QLatin1String("watch") && (arguments.size() == 3 || arguments.size() == 4))
        return Watch(app, arguments);
    if (command == QLatin1String("disturb") && (arguments.size() == 3 || arguments.size() == 4))
        return Disturb(app, arguments);
    if (command == QLatin1String("loops") && arguments.size() == 1)
        return Loops(arguments);
    if (command == QLatin1String("targets") && arguments.size() == 1)
        return Targets(arguments);
    if (command == QLatin1String("simulators") && (arguments.size() == 1 || arguments.size() == 2))
        return Simulators(arguments);
    if (command == QLatin1String("plant") && arguments.size() >= 4)
        return Plant(arguments);
    return Usage();
}
