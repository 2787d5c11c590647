// Time for many CD control instances, each with a thread of its own ("--mt"), to come up
// and to stop, through the real plug-in and loader as a host loads a list: every instance
// begun one after another, then all waited for; unloaded newest first, side by side as the
// host ends a group (until every database is closed). Two rounds: the first
// creates the instance databases, the second starts on them.
//
// Prints both rounds and "ratio: start50 <seconds/2>" and "ratio: stop50 <seconds/1>" for
// the slower round (goals: up within 2 s, stopped within 1 s).
//
// Usage: bench_cd_instances [instances, default 50]

#include <jorvtestsupport/plugininstance.h>
#include <jorvtestsupport/teststorage.h>

#include <jorvcore/base/stoptogether.h>
#include <jorvlib/driverplugin.h>

#include <benchcommandline.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using jvl::test::PluginInstance;

namespace {

constexpr double kStartGoalSeconds = 2.0;
constexpr double kStopGoalSeconds = 1.0;

struct Round
{
    double start = 0.0;
    double stop = 0.0;
};

Round runRound(int count)
{
    Round round;
    std::vector<std::unique_ptr<PluginInstance>> instances;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        instances.push_back(std::make_unique<PluginInstance>(QStringLiteral("jorv3cdcontrol"),
                                                             QStringLiteral("CD%1").arg(i + 1),
                                                             QStringList{QStringLiteral("--mt")}));
        if (!instances.back()->isLoaded())
            qFatal("cannot load jorv3cdcontrol: %s", qPrintable(instances.back()->errorString()));
    }
    // Every Load has run once the plug-in's thread has handled what was queued to it; the
    // root hands out an instance once it is constructed.
    instances.back()->waitForThread();
    for (const auto &instance : instances) {
        auto *root = qobject_cast<jvl::DriverPlugin *>(instance->plugin());
        if (!root || !root->Instance(instance->id()))
            qFatal("instance %lld did not come up", static_cast<long long>(instance->id()));
    }
    round.start = timer.nsecsElapsed() / 1e9;

    timer.restart();
    {
        // As the host ends a group: side by side, every one stopped at the scope's end.
        jvl::StopTogether together;
        while (!instances.empty()) {
            instances.back()->unload();
            instances.pop_back();
        }
    }
    round.stop = timer.nsecsElapsed() / 1e9;
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("instances"), QStringLiteral("CD control instances, default 50"));
    benchcommandline::parse(parser,
                            QStringLiteral("Time for CD control instances with threads of their own to come up "
                                           "together and to stop, through the real plug-in; prints \"ratio: "
                                           "start50 <seconds/2>\" and \"ratio: stop50 <seconds/1>\"."),
                            1);
    const int count = parser.positionalArguments().isEmpty()
                          ? 50
                          : benchcommandline::count(parser.positionalArguments().first(), QStringLiteral("instances"), 1);
    // The instances' own lines would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));

    jvl::test::TestStorage storage;
    if (!storage.isValid())
        qFatal("cannot make a temporary storage folder");

    Round worst;
    for (const char *name : {"fresh databases", "existing databases"}) {
        const Round round = runRound(count);
        std::printf("%-20s %d instances: all up %.3f s, all stopped %.3f s\n", name, count, round.start, round.stop);
        worst.start = std::max(worst.start, round.start);
        worst.stop = std::max(worst.stop, round.stop);
    }
    std::printf("ratio: start%d %.3f\n", count, worst.start / kStartGoalSeconds);
    std::printf("ratio: stop%d %.3f\n", count, worst.stop / kStopGoalSeconds);
    return 0;
}
