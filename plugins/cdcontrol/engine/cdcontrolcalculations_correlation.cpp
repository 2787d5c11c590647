// Bump-test correlation: when the wait for a control action's effect ends, the
// measured profile change (sensor delta) is compared with the change that the
// model predicts for the recorded zone moves under trial positions of the two
// bump-test centre databoxes. A 21 x 21 grid of trial pairs is scanned, one
// coefficient per event-loop pass; the best pair is filtered, kept in trends
// and, when enabled, becomes the new bump test.

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include <jorvlib/vmath.h>

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace cdcontrol {

using Internal::RoundHalfUp;

namespace {

using jvl::algo::vmath;

// out[k] = in[k] minus the mean of in over the window max(lo, k - h) ..
// min(hi, k + h), for k = lo .. hi; with h <= 0 minus mean instead. The other
// elements of out are left alone.
void highPass(const DoubleArray &in, int lo, int hi, int h, double mean, DoubleArray &out)
{
    // Only this branch uses the caller's mean; otherwise the window supplies its own.
    if (h <= 0) {
        for (int k = lo; k <= hi; ++k)
            out[k] = in[k] - mean;
        return;
    }
    // Running sum over the window as it slides.
    double sum = 0.0;
    // Starting with to one below from makes the window empty, so the first pass adds its elements
    // without a special case.
    int from = lo;
    int to = lo - 1;
    for (int k = lo; k <= hi; ++k) {
        const int wantFrom = std::max(lo, k - h);
        const int wantTo = std::min(hi, k + h);
        // Both window ends only move forward, so each element is added once and subtracted at most
        // once, whatever the size of h. For lo = 0, hi = 9 and h = 2, the window is 0..2 at k = 0,
        // 3..7 at k = 5 and 7..9 at k = 9, which is why the divisor is the actual element count.
        while (to < wantTo)
            sum += in[++to];
        while (from < wantFrom)
            sum -= in[from++];
        out[k] = in[k] - sum / (to - from + 1);
    }
}

// weights[k] = 1 for k = lo .. hi where x and y agree over the window
// max(lo, k - g) .. min(hi, k + g): T = sum(|x'| + |y'|), E = sum(|x' - y'|),
// agreement 1 - E^2 / T^2 above limit (and T above 1e-6). x' and y' are x and
// y less their window means when centred, x and y as they are otherwise.
// g <= 0 gives every weight of the range 1.
void agreementWeights(const DoubleArray &x, const DoubleArray &y, int lo, int hi, int g, double limit,
                      bool centred, DoubleArray &weights)
{
    // Only ones are ever written here, so the caller must pass weights already filled with zeros.
    for (int k = lo; k <= hi; ++k) {
        if (g <= 0) {
            weights[k] = 1.0;
            continue;
        }
        const int from = std::max(lo, k - g);
        const int to = std::min(hi, k + g);
        double mx = 0.0;
        double my = 0.0;
        if (centred) {
            for (int j = from; j <= to; ++j) {
                mx += x[j];
                my += y[j];
            }
            mx /= to - from + 1;
            my /= to - from + 1;
        }
        double total = 0.0;
        double error = 0.0;
        for (int j = from; j <= to; ++j) {
            const double a = x[j] - mx;
            const double b = y[j] - my;
            total += std::fabs(a) + std::fabs(b);
            error += std::fabs(a - b);
        }
        // E cannot exceed T, so the agreement runs from 0 for opposite curves to 1 for equal ones;
        // T = 10 and E = 4 give 0.84. The test on total comes first and prevents a division by
        // zero where both curves are flat.
        if (total > 1e-6 && 1.0 - error * error / (total * total) > limit)
            weights[k] = 1.0;
    }
}

} // namespace

// Model 0 compares shape only, the other models also amplitude. For x = (1, 2), y = (2, 4) and
// weights of 1, model 0 gives 10 / sqrt(5 * 20) = 1, the others start from 1 - 5 / 25 = 0.8, and
// model 2 turns that into 0.64. No mean is subtracted, so the inputs should already be high-pass
// filtered. Unusable input or too little signal gives 0.
double CorrelationCoefficient(const DoubleArray &x, const DoubleArray &y, const DoubleArray &weights, int model)
{
    if (x.isEmpty() || x.size() != y.size() || x.size() != weights.size() || model < 0)
        return 0.0;
    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;
    double sd = 0.0;
    for (int k = 0; k < x.size(); ++k) {
        const double w = weights[k];
        sxx += w * x[k] * x[k];
        syy += w * y[k] * y[k];
        sxy += w * x[k] * y[k];
        sd += w * (x[k] - y[k]) * (x[k] - y[k]);
    }
    if (model == 0)
        return sxx * syy > 1e-6 ? sxy / std::sqrt(sxx * syy) : 0.0;
    const double d = sxx + syy > 1e-6 ? 1.0 - sd / (sxx + syy) : 0.0;
    // Multiplying by the magnitude squares the value but keeps its sign, so opposed curves stay
    // negative.
    return model == 2 ? d * std::fabs(d) : d;
}

// Serves as the half window of the agreement test. A result of 0 or less turns that test off, and
// each databox in range then gets weight 1.
int CdControlCalculations::RoundedDataboxesPerZone() const
{
    return RoundHalfUp(m_databoxesPerZone);
}

// The order matters: the weights step produces the filtered sensor delta that StartCorrelation
// copies for its scan. The pending flag is cleared even when the scan is refused.
void CdControlCalculations::SaveSensorReference()
{
    CalculateCorrelationWeights();
    StartCorrelation();
    if (VerboseLevel() > 1)
        Log(QStringLiteral("saving filtered profile to sensor reference.."));
    m_sensorReference = m_filteredProfileArray;
    m_sensorReferenceStats = m_filteredProfileStats;
    m_controlActionPending = false;
}

// Filters the model and sensor deltas over the model's valid range and marks the databoxes where
// the two agree. Missing or mismatched arrays leave the previous results unchanged.
void CdControlCalculations::CalculateCorrelationWeights()
{
    const DoubleArray &model = m_cdControlModelDeltaArray;
    const DoubleArray &sensor = m_cdControlSensorDeltaArray;
    const int length = model.size();
    if (m_cdControlModelDeltaStats.size() <= StatsAverage || model.isEmpty() || sensor.isEmpty()
        || m_cdControlModelDeltaFiltered.isEmpty() || m_cdControlSensorDeltaFiltered.isEmpty()
        || m_cdControlCorrelationWeightArray.isEmpty() || sensor.size() != length)
        return;
    // The statistics hold databox numbers counted from 1 as doubles; the arrays are indexed from
    // 0.
    const int first = RoundHalfUp(m_cdControlModelDeltaStats[StatsFirst]) - 1;
    const int last = RoundHalfUp(m_cdControlModelDeltaStats[StatsLast]) - 1;
    if (first < 0 || first >= length || last < 0 || last >= length)
        return;

    DoubleArray &modelFiltered = m_cdControlModelDeltaFiltered;
    DoubleArray &sensorFiltered = m_cdControlSensorDeltaFiltered;
    DoubleArray &weights = m_cdControlCorrelationWeightArray;
    // The helpers write only inside their range, so these fills are what make everything outside
    // it zero.
    jvl::FillArray(modelFiltered, length, 0.0);
    jvl::FillArray(sensorFiltered, length, 0.0);
    jvl::FillArray(weights, length, 0.0);

    // The filter range is given in zones: 3 zones at 5 databoxes per zone give 15 databoxes on
    // each side.
    const int h = RoundHalfUp(m_correlationFilterRange * m_databoxesPerZone);
    highPass(model, first, last, h, m_cdControlModelDeltaStats[StatsAverage], modelFiltered);
    highPass(sensor, first, last, h, m_cdControlSensorDeltaStats.value(StatsAverage), sensorFiltered);

    int lo = first;
    int hi = last;
    if (m_correlationWeightNoEdges && m_cdControlMappingModel > 1) {
        IntArray edges;
        CalculateMappingEdgeDataboxes(edges, true);
        // The edge values count the databoxes left out at each end: with 300 databoxes and edges
        // of 10 and 12, indexes 10 to 287 remain. The clamps below keep this range inside the
        // arrays.
        lo = edges[0];
        hi = m_nbrDataboxes - edges[1] - 1;
        if (VerboseLevel() > 1)
            Log(QStringLiteral("CD control correlation: lowerDatabox: %1 upperDatabox: %2").arg(lo).arg(hi));
        lo = std::max(lo, 0);
        hi = std::min(hi, length - 1);
    }
    agreementWeights(modelFiltered, sensorFiltered, lo, hi, RoundedDataboxesPerZone(),
                     m_correlationWeightLimit, true, weights);

    UpdateChangesCdControlModelDeltaFiltered(modelFiltered, 0, 0);
    UpdateChangesCdControlSensorDeltaFiltered(sensorFiltered, 0, 0);
    UpdateChangesCdControlCorrelationWeightArray(weights, 0, 0);
}

// Copies the inputs of the scan, checks them and starts the timer; the coefficients are calculated
// later, one per trigger. The copies keep the centres, bounds, sensor delta and zone moves fixed
// while other events run between the passes.
void CdControlCalculations::StartCorrelation()
{
    // A nonzero index means a scan is between passes, an active timer that its next pass is due. A
    // request arriving then is dropped.
    const bool running = m_correlationIndex != 0 || (m_correlationTimer && m_correlationTimer->isActive());
    if (!m_initialised || running || m_actuatorFeedbackStats.isEmpty() || m_feedbackSnapshotStats.isEmpty()
        || m_cdControlSensorDeltaStats.size() <= StatsLast)
        return;
    CalculateDataboxesPerZone();
    jvl::FillArray(m_cdControlCorrelationCoeffMatrix, 0.0);

    m_correlationLowerBound = RoundHalfUp(m_cdControlSensorDeltaStats[StatsFirst]) - 1;
    m_correlationUpperBound = RoundHalfUp(m_cdControlSensorDeltaStats[StatsLast]) - 1;
    m_correlationZones[0] = m_bumpTestZones.value(0);
    m_correlationZones[1] = m_bumpTestZones.value(1);
    m_correlationDataboxes[0] = m_bumpTestDataboxes.value(0);
    m_correlationDataboxes[1] = m_bumpTestDataboxes.value(1);
    // The range is converted from zones to databoxes. A range of 2 at 5 databoxes per zone gives r
    // = 10 and a step of 1, so each centre is tried at 21 positions from -10 to +10.
    const double r = m_correlationActuatorRange * m_databoxesPerZone;
    m_correlationRange = r;
    m_correlationStep = r / 10.0;
    m_correlationSensor = m_cdControlSensorDeltaFiltered;

    const int zones = m_nbrZones;
    const int databoxes = m_nbrDataboxes;
    const double c0 = m_correlationDataboxes[0];
    const double c1 = m_correlationDataboxes[1];
    // The gain limit protects the division that gives the zone moves. Requiring c0 + r < c1 - r
    // keeps the lower trial position below the upper one for every pair of the grid.
    const bool valid = std::fabs(m_cdControlAdaptiveGain) >= 0.001 && m_correlationLowerBound >= 0
                       && m_correlationLowerBound < m_correlationUpperBound
                       && m_correlationUpperBound < databoxes && m_correlationZones[0] >= 1
                       && m_correlationZones[0] < m_correlationZones[1] && m_correlationZones[1] <= zones
                       && c0 >= 1.0 && c1 <= databoxes && c0 + r < c1 - r
                       // the copies the scan reads must fit the counts
                       && m_feedbackShapeChange.size() == zones && m_correlationSensor.size() == databoxes;
    const QString refused = QStringLiteral("refused");
    if (!valid) {
        const QString line = m_correlationRefusals.take(
            refused, QStringLiteral("CD control correlation: invalid parameter(s) or out of range(s) !!!"));
        if (!line.isNull())
            Log(line);
        return;
    }
    m_correlationRefusals.end(refused);
    m_correlationZoneMoves.resize(zones);
    // Dividing by the adaptive gain turns the recorded shape change back into a move at gain 1: a
    // change of 0.4 at gain 0.8 becomes 0.5.
    for (int z = 0; z < zones; ++z)
        m_correlationZoneMoves[z] = m_feedbackShapeChange[z] / m_cdControlAdaptiveGain;

    if (VerboseLevel() > 1)
        Log(QStringLiteral("CD control correlation: start calculating coefficients, databox range: %1 step: %2")
                .arg(r, 0, 'g').arg(m_correlationStep, 0, 'g'));
    CorrelationTimer()->start();
}

// Handles one grid pair per trigger: rates it, updates the maximum, moves to the next pair and
// restarts the timer until the grid is done. The lower position runs fastest, so the index is 21 *
// upper step + lower step, and the unchanged bump test sits at index 220.
void CdControlCalculations::CorrelationCalculationTimerTriggered()
{
    const double r = m_correlationRange;
    const double step = m_correlationStep;
    const double c0 = m_correlationDataboxes[0];
    const double c1 = m_correlationDataboxes[1];
    if (m_correlationIndex == 0) {
        m_correlationStartTime = QDateTime::currentMSecsSinceEpoch();
        m_correlationBestCoefficient = 0.0;
        m_correlationBestIndex = -1;
        // Marks that no maximum exists yet. StartCorrelation ensures c0 >= 1 and c1 > c0, so each
        // real trial position lies above -r, and the final check can tell the two apart.
        m_correlationBest[0] = m_correlationBest[1] = -r;
        m_correlationTrial[0] = c0 - r;
        m_correlationTrial[1] = c1 - r;
    }
    const int k = m_correlationIndex;
    if (VerboseLevel() > 2)
        Log(QStringLiteral("CD control correlation: coefficient calculation at index %1, lower %2, upper %3")
                .arg(k).arg(m_correlationTrial[0], 0, 'g').arg(m_correlationTrial[1], 0, 'g'));

    const double coefficient = 100.0 * CalculateCorrelationCandidate();
    if (k < m_cdControlCorrelationCoeffMatrix.size())
        m_cdControlCorrelationCoeffMatrix[k] = coefficient;
    // The maximum starts at 0 and the comparison is strict, so zero and negative coefficients
    // never count and the first of equal ones wins.
    if (coefficient > m_correlationBestCoefficient) {
        m_correlationBestCoefficient = coefficient;
        m_correlationBestIndex = k;
        m_correlationBest[0] = m_correlationTrial[0];
        m_correlationBest[1] = m_correlationTrial[1];
    }

    m_correlationIndex = k + 1;
    m_correlationTrial[0] += step;
    // The half step absorbs rounding errors from the repeated additions. With c0 = 50, r = 10 and
    // step 1, position 60 is still scanned and 61 wraps back to 40.
    if (m_correlationTrial[0] >= c0 + r + 0.5 * step) {
        m_correlationTrial[1] += step;
        m_correlationTrial[0] = c0 - r;
    }
    if (m_correlationIndex < m_cdControlCorrelationCoeffMatrix.size()
        && m_correlationTrial[1] < c1 + r + 0.5 * step) {
        CorrelationTimer()->start();
        return;
    }

    const bool verbose = VerboseLevel() > 1;
    if (verbose)
        Log(QStringLiteral("CD control correlation: calculating coefficients finished after %1 [s]:")
                .arg((QDateTime::currentMSecsSinceEpoch() - m_correlationStartTime) / 1000.0, 0, 'g'));
    // Going back to 0 marks the scan as finished; otherwise StartCorrelation would refuse every
    // later request.
    m_correlationIndex = 0;
    if (m_correlationBestIndex >= 0 && verbose)
        Log(QStringLiteral("CD control correlation: coefficient maximum at index %1, lower %2, upper %3")
                .arg(m_correlationBestIndex).arg(m_correlationBest[0], 0, 'g').arg(m_correlationBest[1], 0, 'g'));
    UpdateChangesCdControlCorrelationCoeffMatrix(m_cdControlCorrelationCoeffMatrix, 0, 0);

    if (!(m_correlationBestCoefficient > 0.0 && m_correlationBest[0] > -r && m_correlationBest[1] > -r)) {
        if (verbose)
            Log(QStringLiteral("CD control correlation: no valid correlation maximum found.."));
        return;
    }
    if (verbose)
        Log(QStringLiteral("CD control correlation: valid correlation maximum found, saving correlation trends.."));
    SaveCorrelationMaximum();
}

// Filters the maximum found, records raw and filtered positions in the trends and, if enabled,
// adopts the filtered pair as the new bump test.
void CdControlCalculations::SaveCorrelationMaximum()
{
    const double c[2] = {m_correlationDataboxes[0], m_correlationDataboxes[1]};
    jvl::ProfileFilter *filters[2] = {&m_correlationLowerFilter, &m_correlationUpperFilter};
    double *filtered[2] = {&m_correlationLowerFiltered, &m_correlationUpperFiltered};
    const DoubleArray *trends[2] = {&m_correlationTrendLower, &m_correlationTrendUpper};
    for (int side = 0; side < 2; ++side) {
        // A depth of 1 or less is taken as a filter without history. Seeding it keeps the first
        // maximum from being averaged against nothing.
        if (filters[side]->filterDepth() > 1)
            continue;
        // Not filled yet: start from the newest filtered trend, or the bump test.
        const double newest = trends[side]->value(0);
        const double start = newest > 1e-6 ? vmath::Round(newest, 1) : c[side];
        *filtered[side] = start;
        filters[side]->fillFilter(start, m_correlationFilteringDepth);
    }

    // The accepted range is a percentage of the scan range: 50 with r = 10 allows 5 databoxes
    // either way. If either side moved farther or the coefficient is too low, both filters keep
    // their state, and the trends repeat the old filtered values beside the new raw ones.
    const double accepted = m_correlationAcceptedRange * m_correlationRange / 100.0;
    if (m_correlationBestCoefficient >= m_correlationCoeffMinimum
        && std::fabs(c[0] - m_correlationBest[0]) <= accepted && std::fabs(c[1] - m_correlationBest[1]) <= accepted) {
        for (int side = 0; side < 2; ++side)
            filters[side]->calculateFilteredValue(m_correlationBest[side], *filtered[side],
                                                  m_correlationFilteringDepth);
    }

    auto pushFront = [](auto &trend, const auto &value) {
        if (trend.isEmpty())
            return;
        // Moves every entry back by one and drops the oldest. Going backward is required because
        // source and destination overlap. Index 0 is therefore the newest entry, which the filter
        // seeding above relies on.
        std::move_backward(trend.begin(), trend.end() - 1, trend.end());
        trend[0] = value;
    };
    pushFront(m_correlationTrendTime, QDateTime::currentDateTime());
    pushFront(m_correlationTrendCoeff, m_correlationBestCoefficient);
    pushFront(m_correlationTrendLowerRaw, m_correlationBest[0]);
    pushFront(m_correlationTrendLower, m_correlationLowerFiltered);
    pushFront(m_correlationTrendUpperRaw, m_correlationBest[1]);
    pushFront(m_correlationTrendUpper, m_correlationUpperFiltered);
    pushFront(m_correlationTrendGainRaw, 1.0);
    pushFront(m_correlationTrendGain, 1.0);
    PublishCorrelationTrends(true);

    // The enable flag controls only the adoption; the trends have been recorded and published by
    // now.
    if (!m_correlationEnable || m_bumpTestDataboxes.size() < 2)
        return;
    const double a = vmath::Round(m_correlationLowerFiltered, 1);
    const double b = vmath::Round(m_correlationUpperFiltered, 1);
    // Compares with the centres the scan started from. A shift of 0.05 or less on both sides
    // changes nothing, which avoids needless publishing and remapping.
    if (std::fabs(a - c[0]) > 0.05 || std::fabs(b - c[1]) > 0.05) {
        m_bumpTestDataboxes[0] = a;
        m_bumpTestDataboxes[1] = b;
        UpdateChangesBumpTestDataboxes(m_bumpTestDataboxes, 0, 0);
        CalculateShrinkageMapping();
    }
}

// Rates the current trial pair: builds its mapping, predicts the profile change, filters it and
// correlates it with the copied sensor delta. The zone and databox counts are read live, so a
// change during a scan is caught by the size check and gives 0.
double CdControlCalculations::CalculateCorrelationCandidate()
{
    const int zones = m_nbrZones;
    const int databoxes = m_nbrDataboxes;
    const DoubleArray &y = m_correlationSensor;
    if (zones <= 0 || databoxes <= 0 || y.size() != databoxes || m_correlationZoneMoves.size() < zones)
        return 0.0;

    DoubleArray mapping = Filled<DoubleArray>(zones, 0.0);
    DoubleArray shrinkage = Filled<DoubleArray>(zones, 0.0);
    CalculateMapping(m_cdControlMappingModel, mapping, m_correlationZones[0], m_correlationZones[1],
                     m_correlationTrial[0], m_correlationTrial[1], &shrinkage);

    // The profile change the trial mapping predicts for the recorded zone moves.
    DoubleArray s = Filled<DoubleArray>(databoxes, 0.0);
    for (int z = 0; z < zones; ++z) {
        const double v = m_correlationZoneMoves[z];
        if (v == 0.0)
            continue;
        const double m = mapping[z];
        // Remaining width factor of the zone: 2 % shrinkage gives 0.98.
        const double f = 1.0 - shrinkage[z] / 100.0;
        // Splits the profile at the zone's centre so that the two loops visit each databox at most
        // once. For m = 50.3, the first starts at index 50, databox 51, with distance 0.7; the
        // second starts at index 49 with distance -0.3. The limits start the walk at the profile
        // edge when the centre lies outside it.
        const int o = RoundHalfUp(m);
        for (int i = std::max(o, 0); i < databoxes; ++i) {
            const double t = ActuatorResponseValue(i + 1 - m, f, 0.0, 1.0);
            // Ends this side at the first negligible response; databoxes farther out get nothing
            // from this zone.
            if (std::fabs(t) <= 1e-6)
                break;
            s[i] += t * v;
        }
        for (int j = std::min(databoxes, o) - 1; j >= 0; --j) {
            const double t = ActuatorResponseValue(j + 1 - m, f, 0.0, 1.0);
            if (std::fabs(t) <= 1e-6)
                break;
            s[j] += t * v;
        }
    }

    const int lo = m_correlationLowerBound;
    const int hi = m_correlationUpperBound;
    if (lo < 0 || hi >= databoxes || lo > hi)
        return 0.0;
    // The mean matters only when the filter half window is 0 or less.
    double total = 0.0;
    for (int k = lo; k <= hi; ++k)
        total += s[k];
    DoubleArray x = Filled<DoubleArray>(databoxes, 0.0);
    highPass(s, lo, hi, RoundHalfUp(m_correlationFilterRange * m_databoxesPerZone), total / (hi - lo + 1), x);

    DoubleArray w = Filled<DoubleArray>(databoxes, 0.0);
    // The weights are worked out anew for each trial, because the agreement depends on the
    // predicted curve.
    agreementWeights(x, y, lo, hi, RoundedDataboxesPerZone(), m_correlationWeightLimit, false, w);
    return CorrelationCoefficient(x, y, w, m_correlationModel);
}

// Starts both filters from the bump-test positions, so that the first maxima are averaged with
// these. A missing position counts as 0.
void CdControlCalculations::InitCorrelationFilters()
{
    m_correlationLowerFiltered = vmath::Round(m_bumpTestDataboxes.value(0), 0);
    m_correlationLowerFilter.fillFilter(m_correlationLowerFiltered, m_correlationFilteringDepth);
    m_correlationUpperFiltered = vmath::Round(m_bumpTestDataboxes.value(1), 0);
    m_correlationUpperFilter.fillFilter(m_correlationUpperFiltered, m_correlationFilteringDepth);
}

// The null times make the entries invalid, so InitActuatorTypeDefaults fills them again from the
// bump test. Zeroed positions also make SaveCorrelationMaximum seed an unfilled filter from the
// bump test rather than from a trend.
void CdControlCalculations::ClearCorrelationTrends()
{
    jvl::FillArray(m_correlationTrendTime, QDateTime());
    for (DoubleArray *trend : {&m_correlationTrendCoeff, &m_correlationTrendLowerRaw, &m_correlationTrendLower,
                               &m_correlationTrendUpperRaw, &m_correlationTrendUpper, &m_correlationTrendGainRaw,
                               &m_correlationTrendGain})
        jvl::FillArray(*trend, 0.0);
    PublishCorrelationTrends(true);
}

} // namespace cdcontrol
