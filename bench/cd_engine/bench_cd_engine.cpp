// Benchmark of the CD control engine's arithmetic for one machine size (zones;
// ten databoxes per zone and 100 off the sheet on either side, so 480 zones
// have 5000 databoxes), beside the same arithmetic written directly with Eigen
// on the same inputs, in the same run:
//
// - rebuild: the whole control-matrix build with the optimisation's smoothing
//   and frequency splitting on (the heaviest build the tags allow).
// - scan: one scan from the raw profile to new setpoints with the matrices
//   built: raw profile checked, scanner profile and its filter, both profiles
//   mapped onto the zones, the control output with the optimisation term and
//   the position change into setpoints.
//
// Prints the best time of both per size and "ratio: scan<zones> <ours/eigen>"
// and "ratio: rebuild<zones> <ours/eigen>"; without an argument for 60, 120,
// 240, 480 and 960 zones, the 480-zone ratios repeated last as the headline.

#include <cdcontrolcalculations.h>

#include <jorvlib/profilestatistics.h>

#include <benchcommandline.h>
#include <benchtiming.h>

#include <Eigen/Dense>
#include <Eigen/SparseCore>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using cdcontrol::DoubleArray;
using cdcontrol::Filled;
using cdcontrol::StatsAverage;
using cdcontrol::StatsFirst;
using cdcontrol::StatsLast;

namespace {

using benchtiming::bestMicroseconds;

constexpr int kEdge = 100;           // databoxes off the sheet on each side
constexpr double kPerZone = 10.0;    // databoxes per zone
constexpr int kProfiles = 16;        // distinct raw profiles: an identical one is not taken again
constexpr double kSmoothing = 0.2;
constexpr double kSplitting = 0.5;

volatile double g_sink = 0;

int databoxesFor(int zones)
{
    return int(zones * kPerZone) + 2 * kEdge;
}

// The engine with its hooks silent (no instance behind it), opened for the
// set-up and for the stages that the instance's handlers would chain.
class Engine : public cdcontrol::CdControlCalculations
{
public:
    void setUp(int zones)
    {
        m_nbrZones = zones;
        m_nbrDataboxes = databoxesFor(zones);
        InitArrays();
        m_initialised = true;
        m_databoxesPerZone = kPerZone;
        for (int i = 0; i < zones; ++i)
            m_cdControlMappingArray[i] = kEdge + 0.5 * kPerZone + kPerZone * i + 0.5;
        // Average optimisation with smoothing and a splitting that weighs the upper half of the frequencies.
        m_cdControlOptimizationMode = 1;
        m_cdControlOptimizationSmoothing = kSmoothing;
        m_cdControlOptimizationSplitting = kSplitting;
        for (int k = 0; k < m_cdControlOptimizationFrequencies.size(); ++k)
            m_cdControlOptimizationFrequencies[k] = 2 * k >= m_cdControlOptimizationFrequencies.size() ? 1.0 : 0.0;
        CalculateActuatorResponse(0.0, 0.0, 1.0);
        CalculateControlMatrices();
        m_filteredProfileParameter = 0.5;
        m_cdControlAdaptiveGain = 1.0;
        m_actuatorLinkStatus = 2;
        m_actuatorGlobalMode = 0;
        std::mt19937 gen(17);
        std::uniform_real_distribution<double> spread(40.0, 60.0);
        for (double &v : m_actuatorFeedbackArray)
            v = spread(gen);
        m_actuatorSetpointArray = m_actuatorFeedbackArray;
        jvl::ProfileStatistics::CalculateProfileStatistics(m_actuatorFeedbackArray, m_actuatorFeedbackStats, 0, 0, 0);
        m_actuatorSetpointStats = m_actuatorFeedbackStats;
    }

    void rebuild() { CalculateControlMatrices(); }

    // One scan: raw profile to new setpoints. False when a stage refused.
    bool scan(const JorvVArray &raw)
    {
        const int databoxes = m_nbrDataboxes;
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
        jvl::FillArray(m_cdControlErrorProfileArray, databoxes, 0.0);
        for (int k = first; k <= last; ++k)
            m_cdControlErrorProfileArray[k] = level + m_cdControlTargetProfileArray[k] - m_filteredProfileArray[k];
        if (!jvl::ProfileStatistics::CalculateProfileStatistics(m_cdControlErrorProfileArray,
                                                                 m_cdControlErrorProfileStats, level, 1, 0, 0)
            || !MapProfileToZones(m_cdControlErrorProfileArray, m_cdControlErrorProfileStats,
                                  m_mappedErrorProfileArray))
            return false;

        CalculateControlOutput();
        JorvVArray delta;
        delta.reserve(m_nbrZones);
        for (double v : m_cdControlPositionDeltaArray)
            delta.append(v);
        CheckPositionChange(delta, 0);
        return true;
    }

    using CdControlCalculations::m_actuatorFeedbackArray;
    using CdControlCalculations::m_actuatorResponseArray;
    using CdControlCalculations::m_actuatorResponseStats;
    using CdControlCalculations::m_cdControlMappingArray;
    using CdControlCalculations::m_cdControlOptimizationControls;
    using CdControlCalculations::m_cdControlOptimizationFrequencies;
    using CdControlCalculations::m_cdControlPositionAverage;
    using CdControlCalculations::m_cdControlPositionDeltaArray;
    using CdControlCalculations::m_controlMatrix;
    using CdControlCalculations::m_modelMatrix;
    using CdControlCalculations::m_nbrDataboxes;
    using CdControlCalculations::m_nbrZones;
    using CdControlCalculations::m_positionMatrix;
    using CdControlCalculations::m_shrinkageProfileArray;

    int setpointUpdates = 0;
    DoubleArray setpoints;
    int UpdateChangesActuatorSetpointArray(const DoubleArray &values, int, int) override
    {
        ++setpointUpdates;
        setpoints = values;
        return values.size();
    }
};

// What one statistics pass of the engine computes over the valid range: a
// one-pass minimum, maximum, sum and sum of squares.
struct Figures
{
    double minimum, maximum, mean, twoSigma;
};

Figures statistics(const Eigen::Ref<const Eigen::VectorXd> &v)
{
    const Eigen::Index n = v.size();
    const double sum = v.sum();
    const double mean = sum / double(n);
    const double spread = std::max(v.squaredNorm() - mean * mean * double(n), 0.0);
    return {v.minCoeff(), v.maxCoeff(), mean, n > 1 ? 2.0 * std::sqrt(spread / double(n - 1)) : 0.0};
}

// The same control-matrix build written with Eigen, doing the engine's work:
// N = s D D with D tridiagonal (a sparse product, as the engine's product skips
// the zeros), S = w O^T (W O) with W diagonal, the databox range any zone
// reaches (the same scan over each response), the model Gl of the same
// response values, A = Gl^T Gl + N + S with the dot products of columns over
// their nonzero overlap only, A^-1 by Eigen's partial-pivoting LU inverse,
// K = -A^-1 Gl^T and P = K Gl over the model's band (found from the values, as
// the engine finds it), then G and K cut to the profile.
class EigenBuild
{
public:
    explicit EigenBuild(const Engine &engine) : e(engine) {}

    void build()
    {
        const int n = e.m_nbrZones;
        const int d = e.m_nbrDataboxes;
        using Sparse = Eigen::SparseMatrix<double>;

        // Smoothing.
        const double f = -0.005 * e.m_cdControlOptimizationControls;
        std::vector<Eigen::Triplet<double>> entries;
        for (int i = 0; i < n; ++i) {
            entries.emplace_back(i, i, 1.0);
            if (i > 0) {
                entries.emplace_back(i - 1, i, f);
                entries.emplace_back(i, i - 1, f);
            }
        }
        Sparse difference(n, n);
        difference.setFromTriplets(entries.begin(), entries.end());
        const Sparse dd = difference * difference;
        Eigen::MatrixXd a = kSmoothing * Eigen::MatrixXd(dd);

        // Frequency splitting.
        const int h = n / 2;
        const double omega = 2.0 * 3.14159265358979323846 / n;
        const DoubleArray &weights = e.m_cdControlOptimizationFrequencies;
        Eigen::MatrixXd basis(n, n);
        Eigen::VectorXd w(n);
        for (int k = 0; k < n; ++k) {
            for (int i = 0; i < n; ++i)
                basis(k, i) = k <= h ? std::cos(k * omega * i) : std::sin((k - h) * omega * i);
            const int index = k <= h ? k : k - h;
            w[k] = weights.isEmpty() ? 0.0 : weights[std::min(index, int(weights.size()) - 1)];
        }
        const Eigen::MatrixXd weighted = w.asDiagonal() * basis;
        a.noalias() += kSplitting * (basis.transpose() * weighted);

        // The databoxes any response reaches.
        const int reach = e.m_actuatorResponseArray.size() / 2;
        int first = 1000000;
        int last = -1000000;
        for (int j = 0; j < n; ++j) {
            const double centre = e.m_cdControlMappingArray[j];
            const int c = int(std::floor(centre + 0.5));
            const double scale = 1.0 - e.m_shrinkageProfileArray[j] / 100.0;
            for (int p = c - reach; p <= c + reach; ++p) {
                if (std::fabs(e.ActuatorResponseValue(p - centre, scale, 0.0, 1.0)) > 1e-6) {
                    if (p < first)
                        first = p;
                    else if (p > last)
                        last = p;
                }
            }
        }
        const int rows = last - first + 1;
        Eigen::MatrixXd g(rows, n);
        std::vector<int> lo(std::size_t(n), 0), hi(std::size_t(n), 0);
        for (int j = 0; j < n; ++j) {
            const double centre = e.m_cdControlMappingArray[j];
            const double scale = 1.0 - e.m_shrinkageProfileArray[j] / 100.0;
            for (int r = 0; r < rows; ++r)
                g(r, j) = e.ActuatorResponseValue(first + r - centre, scale, 0.0, 1.0);
            int from = 0;
            while (from < rows && g(from, j) == 0.0)
                ++from;
            int to = rows;
            while (to > from && g(to - 1, j) == 0.0)
                --to;
            lo[std::size_t(j)] = from;
            hi[std::size_t(j)] = to;
        }

        for (int i = 0; i < n; ++i) {
            for (int j = i; j < n; ++j) {
                const int from = std::max(lo[std::size_t(i)], lo[std::size_t(j)]);
                const int to = std::min(hi[std::size_t(i)], hi[std::size_t(j)]);
                if (from >= to)
                    continue;
                const double v = g.col(i).segment(from, to - from).dot(g.col(j).segment(from, to - from));
                a(i, j) += v;
                if (j != i)
                    a(j, i) += v;
            }
        }
        const Eigen::MatrixXd inverse = a.inverse();

        Eigen::MatrixXd k = Eigen::MatrixXd::Zero(n, rows);
        for (int z = 0; z < n; ++z) {
            const int from = lo[std::size_t(z)], count = hi[std::size_t(z)] - lo[std::size_t(z)];
            if (count > 0)
                k.middleCols(from, count).noalias() -= inverse.col(z) * g.col(z).segment(from, count).transpose();
        }
        position.resize(n, n);
        for (int z = 0; z < n; ++z) {
            const int from = lo[std::size_t(z)], count = hi[std::size_t(z)] - lo[std::size_t(z)];
            if (count > 0)
                position.col(z).noalias() = k.middleCols(from, count) * g.col(z).segment(from, count);
            else
                position.col(z).setZero();
        }

        model = Eigen::MatrixXd::Zero(d, n);
        control = Eigen::MatrixXd::Zero(n, d);
        const int from = std::max(first, 1), to = std::min(last, d);
        if (from <= to) {
            model.middleRows(from - 1, to - from + 1) = g.middleRows(from - first, to - from + 1);
            control.middleCols(from - 1, to - from + 1) = k.middleCols(from - first, to - from + 1);
        }
    }

    Eigen::MatrixXd model;
    Eigen::MatrixXd control;
    Eigen::MatrixXd position;

private:
    const Engine &e;
};

template<typename M>
double largestDifference(const Eigen::MatrixXd &eigen, const M &ours)
{
    double largest = 0.0;
    for (Eigen::Index r = 0; r < eigen.rows(); ++r)
        for (Eigen::Index c = 0; c < eigen.cols(); ++c)
            largest = std::max(largest, std::fabs(eigen(r, c) - ours.at(std::uint32_t(r), std::uint32_t(c))));
    return largest;
}

// The same scan written with Eigen, pass for pass as the engine makes them:
// raw values read, edges found, statistics and the test for an identical
// profile; the scanner profile, its statistics (twice, as the engine takes
// them before and after accepting it), the target-adjusted copy and the
// exponential filter; statistics of the filtered profile, its mapping through
// the model's columns and the mapped statistics; the error profile, its
// statistics and mapping; the control law u = K e - o - P o with the
// optimisation term o = (positions - average) / gain, the off-sheet rule, the
// statistics of the deltas twice, and the new setpoints rounded and clamped.
class EigenScan
{
public:
    EigenScan(const Engine &engine, const EigenBuild &built)
        : zones(engine.m_nbrZones), databoxes(engine.m_nbrDataboxes), K(built.control), P(built.position),
          G(built.model), accepted(Eigen::VectorXd::Zero(databoxes)), scanner(Eigen::VectorXd::Zero(databoxes)),
          filtered(Eigen::VectorXd::Zero(databoxes)), target(Eigen::VectorXd::Zero(databoxes)), feedback(zones),
          setpoints(zones), mapped(zones), mappedError(zones)
    {
        for (int i = 0; i < zones; ++i)
            feedback[i] = engine.m_actuatorFeedbackArray[i];
        setpoints = feedback;
        average = engine.m_cdControlPositionAverage;
        const DoubleArray &s = engine.m_actuatorResponseStats;
        const double half = 0.5 * engine.m_actuatorResponseArray.size();
        threshold = (s[StatsLast] - s[StatsFirst] + 1.0) * s[StatsAverage] * 0.2;
        for (int i = 0; i < zones; ++i) {
            const double centre = engine.m_cdControlMappingArray[i];
            windowFrom.push_back(int(std::floor(s[StatsFirst] + centre - half - 1.0)));
            windowTo.push_back(int(std::floor(s[StatsLast] + centre - half - 1.0)));
        }
    }

    bool scan(const JorvVArray &raw)
    {
        Eigen::VectorXd p(databoxes);
        for (int k = 0; k < databoxes; ++k)
            p[k] = raw.at(k).toDouble();
        int first = 0;
        while (first < databoxes && p[first] <= 0.0)
            ++first;
        int last = databoxes - 1;
        while (last > first && p[last] <= 0.0)
            --last;
        const int n = last - first + 1;
        if (n < 2 || statistics(p.segment(first, n)).twoSigma < 1e-6 || p == accepted)
            return false;
        accepted = p;

        // Scanner profile.
        Eigen::VectorXd work = Eigen::VectorXd::Zero(databoxes);
        work.segment(first, n) = p.segment(first, n);
        if (statistics(work.segment(first, n)).twoSigma < 1e-6 || work == scanner)
            return false;
        scanner = work;
        g_sink = g_sink + statistics(scanner.segment(first, n)).mean;
        Eigen::VectorXd adjusted = Eigen::VectorXd::Zero(databoxes);
        adjusted.segment(first, n) = scanner.segment(first, n) - target.segment(first, n);
        g_sink = g_sink + adjusted[first];
        filtered.segment(first, n) = 0.5 * filtered.segment(first, n) + 0.5 * scanner.segment(first, n);

        const Figures filteredFigures = statistics(filtered.segment(first, n));
        const double level = filteredFigures.mean;
        map(filtered, first, last, level, mapped);
        g_sink = g_sink + statistics(mapped).mean;

        Eigen::VectorXd error = Eigen::VectorXd::Zero(databoxes);
        error.segment(first, n) =
            (level + target.segment(first, n).array() - filtered.segment(first, n).array()).matrix();
        g_sink = g_sink + statistics(error.segment(first, n)).mean;
        map(error, first, last, 0.0, mappedError);

        // Control output on the feedbacks with the average optimisation, gain 1.
        const Eigen::VectorXd optimisation = feedback.array() - average;
        Eigen::VectorXd delta = K * error;
        delta -= optimisation;
        delta.noalias() -= P * optimisation;
        int firstZone = 0;
        while (firstZone < zones && mapped[firstZone] == 0.0)
            ++firstZone;
        int lastZone = zones - 1;
        while (lastZone > firstZone && mapped[lastZone] == 0.0)
            --lastZone;
        for (int i = 0; i < firstZone; ++i)
            delta[i] = delta[firstZone];
        for (int i = lastZone + 1; i < zones; ++i)
            delta[i] = delta[lastZone];
        const Figures before = statistics(delta);
        delta.array() += average - feedback.mean() - before.mean;
        g_sink = g_sink + statistics(delta).mean;

        for (int i = 0; i < zones; ++i)
            setpoints[i] = std::min(std::max(std::round((feedback[i] + delta[i]) * 100.0) / 100.0, 0.0), 100.0);
        g_sink = g_sink + setpoints[zones / 2];
        return true;
    }

private:
    void map(const Eigen::VectorXd &profile, int first, int last, double level, Eigen::VectorXd &out) const
    {
        int firstMapped = -1;
        int lastMapped = -1;
        double sum = 0.0;
        for (int i = 0; i < zones; ++i) {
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
                level - sum / (lastMapped - firstMapped + 1);
    }

    int zones;
    int databoxes;
    Eigen::MatrixXd K;
    Eigen::MatrixXd P;
    Eigen::MatrixXd G;
    Eigen::VectorXd accepted;
    Eigen::VectorXd scanner;
    Eigen::VectorXd filtered;
    Eigen::VectorXd target;
    Eigen::VectorXd feedback;
    Eigen::VectorXd setpoints;
    Eigen::VectorXd mapped;
    Eigen::VectorXd mappedError;
    std::vector<int> windowFrom;
    std::vector<int> windowTo;
    double threshold = 0.0;
    double average = 0.0;
};

// Raw profiles of a sheet between the edges, level 80 with a slow wave and noise.
std::vector<JorvVArray> rawProfiles(int databoxes)
{
    std::mt19937 gen(4711);
    std::normal_distribution<double> noise(0.0, 0.8);
    std::vector<JorvVArray> profiles;
    for (int n = 0; n < kProfiles; ++n) {
        JorvVArray raw;
        raw.reserve(databoxes);
        for (int k = 0; k < databoxes; ++k) {
            const bool onSheet = k >= kEdge && k < databoxes - kEdge;
            raw.append(onSheet ? 80.0 + 2.0 * std::sin(k / 300.0 + n) + noise(gen) : 0.0);
        }
        profiles.push_back(raw);
    }
    return profiles;
}

// Best time of one build in microseconds: builds repeat while they take
// less than 0.3 s in all, at least 3 and at most 8 of them (a build whose
// blocks come fresh from the system pays for mapping them; the best run is
// the one with its memory in place, for both sides alike).
double bestBuildMicroseconds(const std::function<void()> &build)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300;
    double total = 0.0;
    for (int run = 0; run < 8 && (run < 3 || total < 0.3); ++run) {
        const auto start = Clock::now();
        build();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, seconds * 1e6);
        total += seconds;
    }
    return best;
}

struct Ratios
{
    double scan = 0.0;
    double rebuild = 0.0;
};

// The figures of one size; false when a stage refused.
bool measure(int zones, Ratios &ratios)
{
    const int databoxes = databoxesFor(zones);
    const std::vector<JorvVArray> profiles = rawProfiles(databoxes);

    Engine engine;
    engine.setUp(zones);
    EigenBuild reference(engine);
    reference.build();
    const double differences = std::max({largestDifference(reference.control, engine.m_controlMatrix),
                                         largestDifference(reference.position, engine.m_positionMatrix),
                                         largestDifference(reference.model, engine.m_modelMatrix)});
    EigenScan eigen(engine, reference);

    // Both must do the whole scan, every time.
    for (const JorvVArray &raw : profiles) {
        if (!engine.scan(raw) || !eigen.scan(raw)) {
            std::printf("scan%d: a scan was refused, no figures\n", zones);
            return false;
        }
    }
    if (engine.setpointUpdates != kProfiles) {
        std::printf("scan%d: %d of %d scans reached the setpoints, no figures\n", zones, engine.setpointUpdates,
                    kProfiles);
        return false;
    }

    std::size_t next = 0;
    const double ours = bestMicroseconds(
        [&] {
            engine.scan(profiles[next++ % profiles.size()]);
            g_sink = g_sink + engine.setpoints[zones / 2];
        },
        0.1);
    next = 0;
    const double direct = bestMicroseconds([&] { eigen.scan(profiles[next++ % profiles.size()]); }, 0.1);

    // Both have built once already (their memory is warm); a build takes from a
    // millisecond to seconds.
    const double ourBuild = bestBuildMicroseconds([&] { engine.rebuild(); });
    const double eigenBuild = bestBuildMicroseconds([&] { reference.build(); });

    ratios.scan = ours / direct;
    ratios.rebuild = ourBuild / eigenBuild;
    std::printf("size%d: %d databoxes; largest difference of the matrices to Eigen's %.1e\n", zones, databoxes,
                differences);
    std::printf("scan%d: ours %.3f ms per scan, eigen %.3f ms per scan\n", zones, ours / 1000.0, direct / 1000.0);
    std::printf("rebuild%d: ours %.1f ms per build, eigen %.1f ms per build\n", zones, ourBuild / 1000.0,
                eigenBuild / 1000.0);
    std::printf("ratio: scan%d %.3f\n", zones, ratios.scan);
    std::printf("ratio: rebuild%d %.3f\n", zones, ratios.rebuild);
    std::fflush(stdout);
    return true;
}

// What --help says.
const char kDescription[] =
    "The CD control engine's scan (raw profile to setpoints) and control-matrix build for\n"
    "a machine of <zones> zones (ten databoxes each, 100 off the sheet on either side),\n"
    "beside the same arithmetic written with Eigen; prints the best time of both and\n"
    "\"ratio: scan<zones> <ours/eigen>\" and \"ratio: rebuild<zones> <ours/eigen>\".\n"
    "Without an argument for 60, 120, 240, 480 and 960 zones, the 480-zone ratios last.";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#if defined(__GLIBC__)
    // Freed memory stays with the process and large blocks come from the heap:
    // otherwise whichever side's frees happen to return memory to the system
    // pays for mapping it again on its next build, and the figures compare
    // page faults rather than arithmetic.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("zones"),
                                 QStringLiteral("Zones of the machine, at least 2 (default: 60, 120, 240, 480, 960)."));
    benchcommandline::parse(parser, QString::fromLatin1(kDescription), 1);

    std::vector<int> sizes{60, 120, 240, 480, 960};
    if (!parser.positionalArguments().isEmpty())
        sizes = {benchcommandline::count(parser.positionalArguments().first(), QStringLiteral("zones"), 2)};
    Ratios headline;
    bool haveHeadline = false;
    for (int zones : sizes) {
        Ratios ratios;
        if (!measure(zones, ratios))
            return 1;
        if (zones == 480) {
            headline = ratios;
            haveHeadline = sizes.size() > 1;
        }
    }
    if (haveHeadline) {
        std::printf("ratio: scan480 %.3f\n", headline.scan);
        std::printf("ratio: rebuild480 %.3f\n", headline.rebuild);
    }
    return 0;
}
