// Benchmark of the CD control's quality in closed loop: the engine, driven as a
// CD control instance drives it (raw scanner profiles, the filtered and the
// error profile, the countdown, the control step, the position change and the
// actuators' feedbacks), against a simulated plant whose response differs from
// the model the control is configured with.
//
// The plant: profile = level + disturbance + (gain / g) x Gp x (positions - start).
// Gp uses the engine's own response function (ActuatorResponseValue) on a
// second engine that holds the plant's response width, at the plant's own zone
// centres; g is the control's adaptive gain at the nominal tuning, so a plant
// gain of 1 and the same width and centres are the control's model. The
// disturbance is fixed and seeded (low-order streaks, two narrow streaks, a
// fine-scale pattern); every scan adds fresh measurement noise.
//
// For each case it prints the profile's 2-sigma after 1, 3, 10 and 20 control
// actions relative to the start, and whether the setpoints stay bounded over
// 20 actions; then the headline "ratio: worst_2sigma_after20 <value>", the worst
// case after 20 actions (goal below 1: no case may diverge; a divergence that starts
// late shows there, not after 10), and the same after 10. The options set the
// control's tuning, so that another tuning can be tried on the same plants.

#include <cdcontrolcalculations.h>

#include <benchcommandline.h>

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using cdcontrol::DoubleArray;

namespace {

constexpr int kZones = 120;
constexpr double kPerZone = 10.0;               // databoxes per zone
constexpr int kEdge = 40;                       // databoxes off the sheet on each side
constexpr int kSheet = int(kZones * kPerZone);  // databoxes on the sheet
constexpr int kDataboxes = kSheet + 2 * kEdge;
constexpr double kLevel = 80.0;                 // profile level, g/m2
constexpr double kStart = 50.0;                 // every actuator's position at the start, %
constexpr double kNominalRelativeGain = 5.0;    // the instance's default relative gain
constexpr double kScanNoise = 0.15;             // measurement noise per databox and scan
constexpr int kScanSeconds = 10;                // one scan every 10 s of the countdown
constexpr int kActions = 20;
constexpr int kMaxScans = 40 * kActions;

double twoSigma(const std::vector<double> &values)
{
    if (values.size() < 2)
        return 0.0;
    double mean = 0.0;
    for (double v : values)
        mean += v;
    mean /= double(values.size());
    double sum = 0.0;
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return 2.0 * std::sqrt(sum / double(values.size() - 1));
}

// Databox position (from 1) of zone i's centre in the control's mapping.
double zoneCentre(int zone)
{
    return kEdge + 0.5 * kPerZone + kPerZone * zone + 0.5;
}

JorvVArray toValues(const DoubleArray &numbers)
{
    JorvVArray values;
    values.reserve(numbers.size());
    for (double v : numbers)
        values.append(v);
    return values;
}

struct Tuning
{
    int optimizationMode = 1;       // ".CdControl.Optimization.Mode"
    double controls = 90.0;         // ".CdControl.Optimization.Controls", %
    double smoothing = 0.2;         // ".CdControl.Optimization.Smoothing"
    double relativeGain = kNominalRelativeGain;  // ".Actuator.RelativeGain"
};

// The engine under test with the instance's handlers of its own publications:
// the filtered profile, the error profile and the position delta run the next
// stage, the setpoints go to the simulated actuators; the countdown ticks by hand.
class LoopControl : public cdcontrol::CdControlCalculations
{
public:
    void setUp(const Tuning &tuning)
    {
        m_actuatorType = 1;  // no slice-lip bending between the setpoints and the actuators
        m_nbrZones = kZones;
        m_nbrDataboxes = kDataboxes;
        InitArrays();
        jvl::FillArray(m_controlReady, m_nbrControls, false);  // the instance's start sizes the ready flags
        m_initialised = true;
        m_databoxesPerZone = kPerZone;
        for (int i = 0; i < kZones; ++i)
            m_cdControlMappingArray[i] = zoneCentre(i);
        // The bump test that this mapping stands for, a sixth of the zones in from either side.
        m_bumpTestZones[0] = (kZones + 3) / 6;
        m_bumpTestZones[1] = kZones + 1 - m_bumpTestZones[0];
        m_bumpTestDataboxes[0] = zoneCentre(m_bumpTestZones[0] - 1);
        m_bumpTestDataboxes[1] = zoneCentre(m_bumpTestZones[1] - 1);
        m_cdControlOptimizationMode = tuning.optimizationMode;
        m_cdControlOptimizationControls = tuning.controls;
        m_cdControlOptimizationSmoothing = tuning.smoothing;
        m_actuatorRelativeGain = tuning.relativeGain;
        m_actuatorGainReference = kLevel;
        m_cdControlAdaptiveGain = tuning.relativeGain;
        CalculateActuatorResponse(0.0, 0.0, 1.0);
        CalculateControlMatrices();

        m_actuatorLinkStatus = 2;
        m_actuatorGlobalMode = 0;
        m_controlTimeout = 0.0;  // the only control: act on the first tick
        m_machineWebLength = 100.0;
        m_machineReelSpeed = 400.0;  // 15 s from the actuators to the scanner
        jvl::FillArray(m_actuatorSetpointArray, kStart);
        jvl::FillArray(m_actuatorSetpointRealArray, kStart);
        jvl::FillArray(m_actuatorFeedbackRealArray, kStart);
        CheckActuatorSetpoints(toValues(m_actuatorSetpointArray), 0);
    }

    // One scan as the scanner gives it.
    void scan(const JorvVArray &raw)
    {
        if (!CheckScannerProfileRawArray(raw, 0))
            return;
        m_machineSheetBreak = false;
        CalculateScannerProfile();
    }

    // One second of the instance's countdown.
    void tick()
    {
        if (m_counting && RemainingTimeSecond()) {
            m_counting = false;
            SaveSensorReference();
        }
    }

    // The actuators report where they are.
    void feedbacks(const DoubleArray &positions) { CheckActuatorFeedbacks(toValues(positions), 0); }

    double positionMinimum() const { return m_cdControlPositionMinimum; }
    double positionMaximum() const { return m_cdControlPositionMaximum; }
    const DoubleArray &mapping() const { return m_cdControlMappingArray; }
    double responseWidth() const { return m_actuatorResponseWidth; }
    double responseMode() const { return m_actuatorResponseMode; }

    int actions = 0;
    DoubleArray setpoints;

    // A refused scan or step says why, once per text.
    void AddLogEntry(QString text) override
    {
        if (!m_logged.contains(text)) {
            m_logged.append(text);
            std::fprintf(stderr, "cd_loop: engine: %s\n", qPrintable(text));
        }
    }

    int UpdateChangesFilteredProfileArray(const DoubleArray &values, int, int) override
    {
        CheckFilteredProfile(toValues(values), 0);
        return values.size();
    }
    int UpdateChangesCdControlErrorProfileArray(const DoubleArray &values, int, int) override
    {
        CheckErrorProfile(toValues(values), 0);
        return values.size();
    }
    int UpdateChangesCdControlPositionDeltaArray(const DoubleArray &values, int, int) override
    {
        CheckPositionChange(toValues(values), 0);
        return values.size();
    }
    int UpdateChangesActuatorSetpointArray(const DoubleArray &values, int, int) override
    {
        CheckActuatorSetpoints(toValues(values), 0);
        setpoints = m_actuatorSetpointArray;
        ++actions;
        return values.size();
    }
    bool StartMachineRemainingTimeTimer() override
    {
        BeginRemainingTime();
        m_counting = true;
        return true;
    }

private:
    bool m_counting = false;
    QStringList m_logged;
};

// The engine's response function with the plant's own width.
class PlantShape : public cdcontrol::CdControlCalculations
{
public:
    PlantShape(double width, double mode)
    {
        m_databoxesPerZone = kPerZone;
        m_actuatorResponseWidth = width;
        m_actuatorResponseMode = mode;
    }
};

struct PlantCase
{
    const char *name;
    double gain = 1.0;        // of the plant against the model
    double width = 1.0;       // the plant's response width against the model's
    double shift = 0.0;       // zone centres moved by this many zone widths
    bool picket = false;      // a picket disturbance on alternate zones
    bool deepStreak = false;  // a streak deeper than the actuators can correct
};

class Plant
{
public:
    Plant(const PlantCase &c, const LoopControl &control) : m_gain(c.gain)
    {
        const PlantShape shape(control.responseWidth() * c.width, control.responseMode());
        const int reach = int(std::ceil(kPerZone * control.responseWidth() * c.width)) + 2;
        for (int i = 0; i < kZones; ++i) {
            const double centre = control.mapping()[i] + c.shift * kPerZone;
            Column column;
            column.first = std::max(0, int(std::floor(centre)) - reach);
            const int last = std::min(kDataboxes - 1, int(std::ceil(centre)) + reach);
            for (int k = column.first; k <= last; ++k)
                column.values.push_back(shape.ActuatorResponseValue(k + 1 - centre, 1.0, 0.0, 1.0));
            m_columns.push_back(column);
        }

        // The disturbance: fixed and seeded, the same for every case.
        std::mt19937 gen(4711);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::normal_distribution<double> fine(0.0, 0.25);
        double amplitude[9];
        double phase[9];
        for (int m = 1; m <= 8; ++m) {
            amplitude[m] = 1.4 / m * (0.5 + 0.5 * uniform(gen));
            phase[m] = 2.0 * M_PI * uniform(gen);
        }
        m_disturbance.assign(kDataboxes, 0.0);
        auto streak = [](double u, double at, double depth, double zones) {
            const double z = (u - at) * kZones / zones;
            return depth * std::exp(-0.5 * z * z);
        };
        for (int k = kEdge; k < kEdge + kSheet; ++k) {
            const double u = (k - kEdge + 0.5) / kSheet;
            double d = 0.0;
            for (int m = 1; m <= 8; ++m)
                d += amplitude[m] * std::cos(M_PI * m * u + phase[m]);
            d += streak(u, 0.30, -1.5, 1.5) + streak(u, 0.72, 1.2, 2.0) + fine(gen);
            if (c.picket)
                d += ((k - kEdge) / int(kPerZone)) % 2 ? 0.8 : -0.8;
            if (c.deepStreak)
                d += streak(u, 0.55, -10.0, 1.5);
            m_disturbance[std::size_t(k)] = d;
        }
    }

    // The profile on the sheet for the actuators at positions, without measurement noise.
    std::vector<double> profile(const DoubleArray &positions) const
    {
        std::vector<double> p(kDataboxes, 0.0);
        const double f = m_gain / kNominalRelativeGain;
        for (int i = 0; i < kZones; ++i) {
            const double move = (positions[i] - kStart) * f;
            const Column &column = m_columns[std::size_t(i)];
            for (std::size_t r = 0; r < column.values.size(); ++r)
                p[std::size_t(column.first) + r] += column.values[r] * move;
        }
        std::vector<double> sheet;
        sheet.reserve(kSheet);
        for (int k = kEdge; k < kEdge + kSheet; ++k)
            sheet.push_back(kLevel + m_disturbance[std::size_t(k)] + p[std::size_t(k)]);
        return sheet;
    }

    // One scan: the databoxes as the scanner gives them, off the sheet 0.
    JorvVArray measure(const DoubleArray &positions, std::mt19937 &gen) const
    {
        std::normal_distribution<double> noise(0.0, kScanNoise);
        const std::vector<double> sheet = profile(positions);
        JorvVArray raw;
        raw.reserve(kDataboxes);
        for (int k = 0; k < kDataboxes; ++k) {
            const bool on = k >= kEdge && k < kEdge + kSheet;
            raw.append(on ? std::round((sheet[std::size_t(k - kEdge)] + noise(gen)) * 100.0) / 100.0 : 0.0);
        }
        return raw;
    }

private:
    struct Column
    {
        int first = 0;  // databox index of values[0]
        std::vector<double> values;
    };
    double m_gain;
    std::vector<Column> m_columns;
    std::vector<double> m_disturbance;
};

struct CaseResult
{
    double start = 0.0;                    // profile 2-sigma at the start
    std::vector<double> ratio;             // profile 2-sigma after action n (1 ..) / start
    std::vector<double> setpointSpread;    // setpoints' 2-sigma after action n
    std::vector<double> moveSpread;        // 2-sigma of action n's moves
    int atLimits = 0;                      // zones at the control's limits after the last action
    int scans = 0;
    bool bounded = false;
    bool settling = false;                 // the moves die out

    double after(int n) const { return n <= int(ratio.size()) ? ratio[std::size_t(n - 1)] : NAN; }
};

CaseResult runCase(const PlantCase &c, const Tuning &tuning)
{
    LoopControl control;
    control.setUp(tuning);
    const Plant plant(c, control);
    std::mt19937 gen(1234);

    DoubleArray positions = cdcontrol::Filled<DoubleArray>(kZones, kStart);
    control.feedbacks(positions);
    CaseResult result;
    result.start = twoSigma(plant.profile(positions));
    int seen = 0;
    for (int scan = 0; scan < kMaxScans && seen < kActions; ++scan) {
        ++result.scans;
        control.scan(plant.measure(positions, gen));
        for (int second = 0; second < kScanSeconds; ++second) {
            control.tick();
            if (control.actions == seen)
                continue;
            // The actuators reach their new setpoints before the next second.
            seen = control.actions;
            std::vector<double> moves;
            std::vector<double> spread;
            for (int i = 0; i < kZones; ++i) {
                moves.push_back(control.setpoints[i] - positions[i]);
                spread.push_back(control.setpoints[i]);
            }
            positions = control.setpoints;
            control.feedbacks(positions);
            result.ratio.push_back(twoSigma(plant.profile(positions)) / result.start);
            result.setpointSpread.push_back(twoSigma(spread));
            result.moveSpread.push_back(twoSigma(moves));
        }
    }
    for (int i = 0; i < kZones; ++i) {
        if (positions[i] <= control.positionMinimum() + 1e-6 || positions[i] >= control.positionMaximum() - 1e-6)
            ++result.atLimits;
    }
    const int n = int(result.ratio.size());
    if (n == kActions) {
        // Bounded: the setpoints spread no further in the second ten actions than
        // in the first ten, and the profile grows no more.
        const auto half = result.setpointSpread.begin() + kActions / 2;
        const double early = *std::max_element(result.setpointSpread.begin(), half);
        const double late = *std::max_element(half, result.setpointSpread.end());
        result.bounded = late <= 1.1 * early + 0.1 && result.after(kActions) <= 1.1 * result.after(kActions / 2) + 0.01;
        result.settling = result.moveSpread.back() < 0.5 * result.moveSpread.front();
    }
    return result;
}

const char *verdict(const CaseResult &r)
{
    if (int(r.ratio.size()) < kActions)
        return "stalled";
    if (!r.bounded || !(r.after(kActions) < 1.0))
        return "diverges";
    return r.settling ? "converges" : "oscillates";
}

void printTable(const std::vector<PlantCase> &cases, const std::vector<CaseResult> &results)
{
    std::printf("%-22s %8s %7s %7s %7s %7s %9s %9s %9s %7s %8s\n", "case", "2s start", "after1", "after3",
                "after10", "after20", "sp2s@10", "sp2s@20", "move20/1", "limits", "bounded");
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const CaseResult &r = results[c];
        const auto at = [](const std::vector<double> &v, int n) {
            return n <= int(v.size()) ? v[std::size_t(n - 1)] : NAN;
        };
        const double moves = r.moveSpread.empty() ? NAN : r.moveSpread.back() / r.moveSpread.front();
        std::printf("%-22s %8.3f %7.3f %7.3f %7.3f %7.3f %9.2f %9.2f %9.3f %7d %8s\n", cases[c].name, r.start,
                    r.after(1), r.after(3), r.after(10), r.after(kActions), at(r.setpointSpread, 10),
                    at(r.setpointSpread, kActions), moves, r.atLimits, r.bounded ? "yes" : "NO");
    }
}

void printSummary(const std::vector<PlantCase> &cases, const std::vector<CaseResult> &results)
{
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const CaseResult &r = results[c];
        std::printf("summary: %-22s %-10s 2-sigma %.2f -> %.0f %% / %.0f %% / %.0f %% / %.0f %% after 1 / 3 / 10 / %d "
                    "actions, setpoints %s, %d zones at the limits, %d scans\n",
                    cases[c].name, verdict(r), r.start, 100.0 * r.after(1), 100.0 * r.after(3), 100.0 * r.after(10),
                    100.0 * r.after(kActions), kActions, r.bounded ? "bounded" : "NOT bounded", r.atLimits, r.scans);
    }
}

double number(const QCommandLineParser &parser, const QCommandLineOption &option, double minimum, double maximum)
{
    bool ok = false;
    const QString text = parser.value(option);
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= minimum && value <= maximum))
        benchcommandline::refuse(QStringLiteral("--%1 must be a number from %2 to %3, not \"%4\"")
                                     .arg(option.names().first()).arg(minimum).arg(maximum).arg(text));
    return value;
}

// What --help says.
const char kDescription[] =
    "The CD control engine in closed loop against simulated plants whose response differs\n"
    "from the control's model (gain x0.5 and x2, response width -50 % and +50 %, mapping\n"
    "shifted half a zone, a picket disturbance, a streak that holds actuators at their\n"
    "limits), 120 zones on 1200 databoxes. Prints per case the profile's 2-sigma after 1, 3,\n"
    "10 and 20 control actions relative to the start and whether the setpoints stay bounded,\n"
    "then the headline \"ratio: worst_2sigma_after20 <value>\", the worst case after 20\n"
    "actions (goal below 1: no case diverges), and the same after 10. The options set the\n"
    "control's tuning; their defaults are the instance's.";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption optimization(QStringLiteral("optimization-mode"),
                                          QStringLiteral("Optimisation mode 0 .. 3 (default 1)."),
                                          QStringLiteral("mode"), QStringLiteral("1"));
    const QCommandLineOption controls(QStringLiteral("controls"),
                                      QStringLiteral("Optimisation controls, % (default 90)."),
                                      QStringLiteral("percent"), QStringLiteral("90"));
    const QCommandLineOption smoothing(QStringLiteral("smoothing"),
                                       QStringLiteral("Optimisation smoothing factor (default 0.2)."),
                                       QStringLiteral("factor"), QStringLiteral("0.2"));
    const QCommandLineOption relativeGain(QStringLiteral("relative-gain"),
                                          QStringLiteral("Actuator relative gain (default 5)."),
                                          QStringLiteral("gain"), QStringLiteral("5"));
    parser.addOptions({optimization, controls, smoothing, relativeGain});
    benchcommandline::parse(parser, QString::fromLatin1(kDescription));
    Tuning tuning;
    tuning.optimizationMode =
        benchcommandline::count(parser.value(optimization), QStringLiteral("--optimization-mode"), 0);
    if (tuning.optimizationMode > 3)
        benchcommandline::refuse(QStringLiteral("--optimization-mode must be 0 .. 3"));
    tuning.controls = number(parser, controls, 0.0, 100.0);
    tuning.smoothing = number(parser, smoothing, 0.0, 1000.0);
    tuning.relativeGain = number(parser, relativeGain, 0.01, 1000.0);

    std::vector<PlantCase> cases;
    cases.push_back({"matched"});
    cases.push_back({"gain x0.5", 0.5});
    cases.push_back({"gain x2", 2.0});
    cases.push_back({"width -50 %", 1.0, 0.5});
    cases.push_back({"width +50 %", 1.0, 1.5});
    cases.push_back({"mapping +0.5 zone", 1.0, 1.0, 0.5});
    cases.push_back({"picket disturbance", 1.0, 1.0, 0.0, true});
    cases.push_back({"held at limits", 1.0, 1.0, 0.0, false, true});

    const auto begin = std::chrono::steady_clock::now();
    std::vector<CaseResult> results;
    for (const PlantCase &c : cases)
        results.push_back(runCase(c, tuning));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    std::printf("cd_loop: %d zones, %d databoxes; optimisation mode %d, controls %g %%, smoothing %g, "
                "relative gain %g; %d actions per case in %.1f s\n",
                kZones, kDataboxes, tuning.optimizationMode, tuning.controls, tuning.smoothing, tuning.relativeGain,
                kActions, seconds);
    std::printf("cd_loop: figures are the profile's 2-sigma relative to the start (0.42 = 42 %%); sp2s the setpoints' "
                "2-sigma in %%; move20/1 the last action's moves against the first's\n");
    printTable(cases, results);
    printSummary(cases, results);
    // A case that never acted counts as the worst.
    const auto worst = [&](int actions) {
        double value = 0.0;
        for (const CaseResult &r : results)
            value = std::max(value, std::isnan(r.after(actions)) ? INFINITY : r.after(actions));
        return value;
    };
    // The headline is the worst case after the last action: a case that diverges slowly
    // still looks controlled after 10.
    std::printf("ratio: worst_2sigma_after%d %.3f\n", kActions, worst(kActions));
    std::printf("ratio: worst_2sigma_after10 %.3f\n", worst(10));
    return 0;
}
