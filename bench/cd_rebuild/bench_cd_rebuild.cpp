// Benchmark of the control step of the largest machine (480 zones, 5000
// databoxes) while its control matrices are rebuilt: steps run at a steady
// rate in the engine's thread, and every few steps an optimisation setting
// changes, as a form's writes change it (a burst of three requests). Each
// step's time counts from when it was due to when it ended, so a step that
// waits behind a build in the same thread counts the wait.
//
// Prints the longest step while a build runs, the builds and how long they
// took, and "ratio: step_during_build480 <longest ms / 20 ms>". With
// --in-thread the build runs in the engine's thread at the setting's change,
// for comparison.

#include <cdcontrolcalculations.h>
#include <controlmatrixworker.h>

#include <jorvlib/profilestatistics.h>

#include <benchcommandline.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using cdcontrol::Filled;
using cdcontrol::StatsFirst;
using cdcontrol::StatsLast;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kZones = 480;
constexpr int kDataboxes = 5000;
constexpr int kEdge = 100;            // databoxes off the sheet on each side
constexpr double kPerZone = 10.0;     // databoxes per zone
constexpr double kGoalMs = 20.0;      // longest step while a build runs
constexpr auto kPeriod = std::chrono::milliseconds(50);
constexpr int kStepsBetween = 4;      // steps after a build is in force before the next change

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The engine with its hooks silent, set up as an instance in AUTO whose
// control acts at every step.
class Engine : public cdcontrol::CdControlCalculations
{
public:
    void setUp()
    {
        m_nbrZones = kZones;
        m_nbrDataboxes = kDataboxes;
        InitArrays();
        m_initialised = true;
        m_databoxesPerZone = kPerZone;
        for (int i = 0; i < kZones; ++i)
            m_cdControlMappingArray[i] = kEdge + 0.5 * kPerZone + kPerZone * i + 0.5;
        CalculateActuatorResponse(0.0, 0.0, 1.0);
        CalculateControlMatrices();
        jvl::FillArray(m_controlReady, 1, true);
        m_cdControlAdaptiveGain = 1.0;
        m_actuatorLinkStatus = 2;
        m_actuatorGlobalMode = 0;
        jvl::FillArray(m_actuatorFeedbackArray, 50.0);
        jvl::FillArray(m_actuatorSetpointArray, 50.0);
        jvl::ProfileStatistics::CalculateProfileStatistics(m_actuatorFeedbackArray, m_actuatorFeedbackStats, 0, 0, 0);
        m_actuatorSetpointStats = m_actuatorFeedbackStats;
        m_mappedProfileStats = Filled<cdcontrol::DoubleArray>(cdcontrol::StatsCount, 0.0);
        m_mappedProfileStats[StatsFirst] = 1.0;
        m_mappedProfileStats[StatsLast] = kZones;
        for (int k = kEdge; k < kDataboxes - kEdge; ++k)
            m_cdControlErrorProfileArray[k] = 2.0 * std::sin(k / 300.0);
    }

    // One control step as the countdown runs it at its end.
    void step()
    {
        SetOwnReady(true);
        ExecuteControlStep(true);
    }

    // A form's write of the smoothing, as its tag handler takes it.
    void changeSmoothing(double smoothing, bool inThread)
    {
        m_cdControlOptimizationSmoothing = smoothing;
        if (inThread)
            CalculateControlMatrices();
        else
            RequestControlMatrices();
    }

    int builds() { return MatrixWorker().BuildsStarted(); }
};

const char kDescription[] =
    "Control steps of one CD control at 480 zones and 5000 databoxes every 50 ms while its\n"
    "control matrices are rebuilt after bursts of optimisation changes; prints the longest\n"
    "step while a build runs (from when it was due) and \"ratio: step_during_build480\n"
    "<longest ms / 20 ms>\". Argument: the number of changes (default 3).";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption inThread(QStringLiteral("in-thread"),
                                      QStringLiteral("Build in the engine's thread at each change, for comparison."));
    parser.addOption(inThread);
    parser.addPositionalArgument(QStringLiteral("changes"), QStringLiteral("Setting changes to make (default 3)."));
    benchcommandline::parse(parser, QString::fromLatin1(kDescription), 1);
    const bool buildInThread = parser.isSet(inThread);
    const QStringList args = parser.positionalArguments();
    const int changes = args.isEmpty() ? 3 : benchcommandline::count(args.first(), QStringLiteral("changes"), 1);

    Engine engine;
    engine.setUp();

    int made = 0;
    int steps = 0;
    int stepsDuringBuild = 0;
    double longestDuringBuild = 0.0;
    double longestWorkDuringBuild = 0.0;
    double longestOther = 0.0;
    double longestBuild = 0.0;
    int nextChange = kStepsBetween;
    bool building = false;
    Clock::time_point changedAt;
    Clock::time_point builtAt;  // when the last build came into force
    std::vector<double> duringBuild;
    const Clock::time_point start = Clock::now();
    for (int k = 0; made < changes || building; ++k) {
        const Clock::time_point due = start + k * kPeriod;
        // Between steps the engine's events run: a finished build comes into force here.
        while (Clock::now() < due) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (building && !engine.ControlMatricesPending()) {
            building = false;
            builtAt = Clock::now();
            longestBuild = std::max(longestBuild, milliseconds(builtAt - changedAt));
            nextChange = k + kStepsBetween;
        }
        if (!building && made < changes && k >= nextChange) {
            ++made;
            changedAt = Clock::now();
            building = true;
            for (int burst = 0; burst < 3; ++burst)
                engine.changeSmoothing(0.2 + 0.1 * (3 * made + burst), buildInThread);
            if (buildInThread) {
                building = false;
                builtAt = Clock::now();
                longestBuild = std::max(longestBuild, milliseconds(builtAt - changedAt));
                nextChange = k + kStepsBetween;
            }
        }
        const Clock::time_point stepStart = Clock::now();
        engine.step();
        const Clock::time_point stepEnd = Clock::now();
        const double took = milliseconds(stepEnd - due);
        ++steps;
        // A step due while a build ran counts, also when it ran only after the build
        // (the build in the engine's thread).
        if (building || due < builtAt) {
            ++stepsDuringBuild;
            longestDuringBuild = std::max(longestDuringBuild, took);
            longestWorkDuringBuild = std::max(longestWorkDuringBuild, milliseconds(stepEnd - stepStart));
            duringBuild.push_back(took);
        } else {
            longestOther = std::max(longestOther, took);
        }
    }

    std::printf("control steps every %lld ms at %d zones, %d databoxes; %d changes of 3 writes each, %s\n",
                static_cast<long long>(kPeriod.count()), kZones, kDataboxes, changes,
                buildInThread ? "built in the engine's thread" : "built on the matrix worker");
    std::printf("builds: %d (longest %.0f ms from the change to the set in force)\n",
                buildInThread ? changes * 3 : engine.builds(), longestBuild);
    std::printf("steps: %d, %d of them while a build ran\n", steps, stepsDuringBuild);
    std::printf("longest step while a build ran: %.2f ms from when it was due, %.2f ms of its own work "
                "(goal %.0f ms); otherwise %.2f ms\n",
                longestDuringBuild, longestWorkDuringBuild, kGoalMs, longestOther);
    if (!duringBuild.empty()) {
        std::sort(duringBuild.begin(), duringBuild.end());
        const auto at = [&](double q) { return duringBuild[std::size_t(q * double(duringBuild.size() - 1))]; };
        std::printf("steps while a build ran: median %.2f ms, 90 %% %.2f ms, %zu of %zu over the goal\n", at(0.5),
                    at(0.9),
                    std::size_t(std::count_if(duringBuild.begin(), duringBuild.end(),
                                              [](double ms) { return ms > kGoalMs; })),
                    duringBuild.size());
    }
    std::printf("ratio: step_during_build480 %.3f\n", longestDuringBuild / kGoalMs);
    return 0;
}
