// jorv3demo: the demo's two helpers.
//
//   jorv3demo seed <configuration dir> <plug-in list> <seed file>
//       builds the instance databases that the seed file names and that do not exist yet
//       (demoseed.h); exit status 1 when a line could not be applied, 2 on a bad seed file.
//   jorv3demo watch <configuration dir> <address:port> <instance> [seconds]
//       joins the host serving at address:port over the peer link and prints the figures of
//       the CD control instance's loop every few seconds (default 5) until SIGINT or SIGTERM.

#include "demoseed.h"
#include "demowatch.h"

#include <hostsignals.h>

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <cstdio>

namespace {

const char kUsage[] = "usage: jorv3demo seed <configuration dir> <plug-in list> <seed file>\n"
                      "       jorv3demo watch <configuration dir> <address:port> <instance> [seconds]\n";

const char kDescription[] =
    "The demo's two helpers (scripts/demo.sh runs both).\n"
    "\n"
    "seed <configuration dir> <plug-in list> <seed file>\n"
    "    builds the instance databases of the plug-in list in the configuration dir that the\n"
    "    seed file names and that do not exist yet; exit status 1 when a line could not be\n"
    "    applied, 2 on a bad seed file.\n"
    "watch <configuration dir> <address:port> <instance> [seconds]\n"
    "    joins the host serving at address:port over the peer link and prints the figures of\n"
    "    the CD control instance's loop every few seconds (default 5) until SIGINT or SIGTERM.";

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

int Watch(QCoreApplication &app, const QStringList &arguments)
{
    double seconds = 5.0;
    if (arguments.size() == 4) {
        bool ok = false;
        seconds = arguments[3].toDouble(&ok);
        if (!ok || seconds <= 0)
            return Usage();
    }
    jvl::SetConfigurePath(arguments[0]);
    jvl::HostSignalWatcher signals_(&app);
    jvl::demo::DemoWatch watch(arguments[1], arguments[2], seconds);
    return app.exec();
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
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("seed or watch, with its arguments"),
                                 QStringLiteral("seed|watch <arguments>"));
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
    return Usage();
}
