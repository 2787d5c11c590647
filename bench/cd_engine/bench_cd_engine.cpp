// Benchmark of one CD control scan to setpoints on the largest machine: a raw
// profile of 5000 databoxes checked, the scanner profile and its filter, the
// profile and the error profile mapped onto 480 zones, the control output and
// the position change into setpoints, with the mapping and the control
// matrices already built. Beside it, the same arithmetic written directly with
// Eigen on the same matrices and profiles, in the same run.
//
// Prints the best time per scan of both and "ratio: scan480 <ours/eigen>".

#include <cdcontrolcalculations.h>

#include <jorvlib/profilestatistics.h>

#include <benchcommandline.h>
#include <benchtiming.h>

#include <Eigen/Dense>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

using cdcontrol::DoubleArray;
using cdcontrol::Filled;
using cdcontrol::StatsAverage;
using cdcontrol::StatsFirst;
using cdcontrol::StatsLast;

namespace {

using benchtiming::bestMicroseconds;

constexpr int kZones = 480;
constexpr int kDataboxes = 5000;
constexpr int kEdge = 100;           // databoxes off the sheet on each side
constexpr double kPerZone = 10.0;    // databoxes per zone
constexpr int kProfiles = 16;        // distinct raw profiles: an identical one is not taken again

volatile double g_sink = 0;

// The engine with its hooks silent (no instance behind it), opened for the
// set-up and for the stages that the instance's handlers would chain.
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
        m_filteredProfileParameter = 0.5;
        m_cdControlAdaptiveGain = 1.0;
        m_actuatorLinkStatus = 2;
        m_actuatorGlobalMode = 0;
        jvl::FillArray(m_actuatorFeedbackArray, 50.0);
        jvl::FillArray(m_actuatorSetpointArray, 50.0);
        jvl::ProfileStatistics::CalculateProfileStatistics(m_actuatorFeedbackArray, m_actuatorFeedbackStats, 0, 0, 0);
        m_actuatorSetpointStats = m_actuatorFeedbackStats;
    }

    // One scan: raw profile to new setpoints. False when a stage refused.
    bool scan(const JorvVArray &raw)
    {
        if (!CheckScannerProfileRawArray(raw, 0) || !CalculateScannerProfile())
            return false;
        if (!jvl::ProfileStatistics::CalculateProfileStatistics(m_filteredProfileArray, m_filteredProfileStats, 1, 0,
                                                                 0)
            || !MapProfileToZones(m_filteredProfileArray, m_filteredProfileStats, m_mappedProfileArray))
            return false;
        jvl::ProfileStatistics::CalculateProfileStatistics(m_mappedProfileArray, m_mappedProfileStats, 1, 0, 0);

        // Error profile: the filtered profile's deviation from its average and the target.
        const double level = m_filteredProfileStats[StatsAverage];
        const int first = int(m_filteredProfileStats[StatsFirst]) - 1;
        const int last = int(m_filteredProfileStats[StatsLast]) - 1;
        jvl::FillArray(m_cdControlErrorProfileArray, kDataboxes, 0.0);
        for (int k = first; k <= last; ++k)
            m_cdControlErrorProfileArray[k] = level + m_cdControlTargetProfileArray[k] - m_filteredProfileArray[k];
        if (!jvl::ProfileStatistics::CalculateProfileStatistics(m_cdControlErrorProfileArray,
                                                                 m_cdControlErrorProfileStats, level, 1, 0, 0)
            || !MapProfileToZones(m_cdControlErrorProfileArray, m_cdControlErrorProfileStats,
                                  m_mappedErrorProfileArray))
            return false;

        CalculateControlOutput();
        JorvVArray delta;
        delta.reserve(kZones);
        for (double v : m_cdControlPositionDeltaArray)
            delta.append(v);
        CheckPositionChange(delta, 0);
        return true;
    }

    using CdControlCalculations::m_controlMatrix;
    using CdControlCalculations::m_modelMatrix;
    using CdControlCalculations::m_positionMatrix;
    using CdControlCalculations::m_cdControlMappingArray;
    using CdControlCalculations::m_cdControlPositionDeltaArray;
    using CdControlCalculations::m_actuatorResponseStats;
    using CdControlCalculations::m_actuatorResponseArray;

    int setpointUpdates = 0;
    DoubleArray setpoints;
    int UpdateChangesActuatorSetpointArray(const DoubleArray &values, int, int) override
    {
        ++setpointUpdates;
        setpoints = values;
        return values.size();
    }
};

// The same scan written with Eigen: raw values read, edges found, statistics,
// exponential filter, both profiles mapped through the model's columns, the
// control law and the new setpoints.
class EigenScan
{
public:
    explicit EigenScan(const Engine &engine)
        : K(kZones, kDataboxes), P(kZones, kZones), G(kDataboxes, kZones), filtered(kDataboxes),
          setpoints(Eigen::VectorXd::Constant(kZones, 50.0)), mapped(kZones), mappedError(kZones)
    {
        for (int i = 0; i < kZones; ++i) {
            for (int k = 0; k < kDataboxes; ++k)
                K(i, k) = engine.m_controlMatrix.at(std::uint32_t(i), std::uint32_t(k));
            for (int j = 0; j < kZones; ++j)
                P(i, j) = engine.m_positionMatrix.at(std::uint32_t(i), std::uint32_t(j));
        }
        for (int k = 0; k < kDataboxes; ++k)
            for (int i = 0; i < kZones; ++i)
                G(k, i) = engine.m_modelMatrix.at(std::uint32_t(k), std::uint32_t(i));
        const DoubleArray &s = engine.m_actuatorResponseStats;
        const double half = 0.5 * engine.m_actuatorResponseArray.size();
        threshold = (s[StatsLast] - s[StatsFirst] + 1.0) * s[StatsAverage] * 0.2;
        for (int i = 0; i < kZones; ++i) {
            const double centre = engine.m_cdControlMappingArray[i];
            windowFrom.push_back(int(std::floor(s[StatsFirst] + centre - half - 1.0)));
            windowTo.push_back(int(std::floor(s[StatsLast] + centre - half - 1.0)));
        }
        filtered.setZero();
    }

    bool scan(const JorvVArray &raw)
    {
        Eigen::VectorXd p(kDataboxes);
        for (int k = 0; k < kDataboxes; ++k)
            p[k] = raw.at(k).toDouble();
        int first = 0;
        while (first < kDataboxes && p[first] <= 0.0)
            ++first;
        int last = kDataboxes - 1;
        while (last > first && p[last] <= 0.0)
            --last;
        const int n = last - first + 1;
        if (n < 2)
            return false;
        auto sheet = p.segment(first, n);
        const double mean = sheet.mean();
        const double twoSigma = 2.0 * std::sqrt((sheet.array() - mean).square().sum() / (n - 1));
        if (twoSigma < 1e-6)
            return false;

        filtered.segment(first, n) = 0.5 * filtered.segment(first, n) + 0.5 * sheet;
        const double level = filtered.segment(first, n).mean();
        Eigen::VectorXd error = Eigen::VectorXd::Zero(kDataboxes);
        error.segment(first, n) = Eigen::VectorXd::Constant(n, level) - filtered.segment(first, n);

        map(filtered, first, last, level, mapped);
        map(error, first, last, 0.0, mappedError);

        const Eigen::VectorXd u = K * error;
        setpoints += u;
        setpoints = setpoints.cwiseMax(0.0).cwiseMin(100.0);
        g_sink = g_sink + setpoints[kZones / 2] + P(0, 0);
        return true;
    }

private:
    void map(const Eigen::VectorXd &profile, int first, int last, double average, Eigen::VectorXd &out) const
    {
        int firstMapped = -1;
        int lastMapped = -1;
        double sum = 0.0;
        for (int i = 0; i < kZones; ++i) {
            const int from = std::max(first, windowFrom[std::size_t(i)]);
            const int to = std::min(last, windowTo[std::size_t(i)]);
            if (to < from) {
                out[i] = 0.0;
                continue;
            }
            const auto g = G.col(i).segment(from, to - from + 1);
            const double weight = g.sum();
            if (threshold > weight || std::fabs(weight) < 1e-12) {
                out[i] = 0.0;
                continue;
            }
            out[i] = g.dot(profile.segment(from, to - from + 1)) / weight;
            if (firstMapped < 0)
                firstMapped = i;
            lastMapped = i;
            sum += out[i];
        }
        if (firstMapped >= 0)
            out.segment(firstMapped, lastMapped - firstMapped + 1).array() +=
                average - sum / (lastMapped - firstMapped + 1);
    }

    Eigen::MatrixXd K;
    Eigen::MatrixXd P;
    Eigen::MatrixXd G;
    Eigen::VectorXd filtered;
    Eigen::VectorXd setpoints;
    Eigen::VectorXd mapped;
    Eigen::VectorXd mappedError;
    std::vector<int> windowFrom;
    std::vector<int> windowTo;
    double threshold = 0.0;
};

// Raw profiles of a sheet between the edges, level 80 with a slow wave and noise.
std::vector<JorvVArray> rawProfiles()
{
    std::mt19937 gen(4711);
    std::normal_distribution<double> noise(0.0, 0.8);
    std::vector<JorvVArray> profiles;
    for (int n = 0; n < kProfiles; ++n) {
        JorvVArray raw;
        raw.reserve(kDataboxes);
        for (int k = 0; k < kDataboxes; ++k) {
            const bool onSheet = k >= kEdge && k < kDataboxes - kEdge;
            raw.append(onSheet ? 80.0 + 2.0 * std::sin(k / 300.0 + n) + noise(gen) : 0.0);
        }
        profiles.push_back(raw);
    }
    return profiles;
}

// What --help says.
const char kDescription[] =
    "One CD control scan to setpoints on 5000 databoxes and 480 zones, beside the same\n"
    "arithmetic written with Eigen on the same matrices; prints the best time per scan\n"
    "of both and \"ratio: scan480 <ours/eigen>\". Takes no arguments.";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    benchcommandline::parse(parser, QString::fromLatin1(kDescription));
    const std::vector<JorvVArray> profiles = rawProfiles();

    const auto setUpStart = std::chrono::steady_clock::now();
    Engine engine;
    engine.setUp();
    const double setUpSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - setUpStart).count();
    EigenScan eigen(engine);

    // Both must do the whole scan, every time.
    for (const JorvVArray &raw : profiles) {
        if (!engine.scan(raw) || !eigen.scan(raw)) {
            std::printf("scan480: a scan was refused, no figures\n");
            return 1;
        }
    }
    if (engine.setpointUpdates != kProfiles) {
        std::printf("scan480: %d of %d scans reached the setpoints, no figures\n", engine.setpointUpdates, kProfiles);
        return 1;
    }

    std::size_t next = 0;
    // Runs of 0.2 s: a scan takes milliseconds.
    const double ours = bestMicroseconds(
        [&] {
            engine.scan(profiles[next++ % profiles.size()]);
            g_sink = g_sink + engine.setpoints[kZones / 2];
        },
        0.2);
    next = 0;
    const double direct = bestMicroseconds([&] { eigen.scan(profiles[next++ % profiles.size()]); }, 0.2);

    std::printf("scan480: %d databoxes, %d zones, matrices built in %.2f s\n", kDataboxes, kZones, setUpSeconds);
    std::printf("scan480: ours %.3f ms per scan, eigen %.3f ms per scan\n", ours / 1000.0, direct / 1000.0);
    std::printf("ratio: scan480 %.3f\n", ours / direct);
    return 0;
}
