#include <jorvlib/profilefilter.h>

#include <jorvlib/profilestatistics.h>

#include <QtCore/QtGlobal>

#include <cmath>
#include <limits>

namespace jvl {

namespace {

constexpr double kNoMeasurement = 1e-6;

bool IsExponential(double filter)
{
    return filter > kNoMeasurement && filter <= 1.0;
}

// The moving-average length of a filter argument (a half rounds up), or 0 when it is
// below 2 (or not a number).
int AverageLength(double filter)
{
    const double n = std::floor(filter + 0.5);
    if (!(n > 1.000001))
        return 0;
    return n < double(std::numeric_limits<int>::max()) ? int(n) : 0;
}

} // namespace

bool ProfileFilter::calculateFilteredProfile(const QVarLengthArray<double> &profile,
                                             QVarLengthArray<double> &filtered, double filter)
{
    // Mode 1: zero edges or flat edge runs are cut off.
    int first = 0;
    int last = 0;
    if (!ProfileStatistics::CalculateProfileStatistics(profile, first, last, 1))
        return false;
    const int validFirst = first - 1;
    const int validLast = last - 1;
    const int width = profile.size();

    if (width != m_width) {
        m_width = width;
        filtered.resize(width);
        std::fill(filtered.begin(), filtered.end(), 0.0);
        m_depth = 0;
    } else if (filtered.size() != width) {
        // A filtered array of another length than the profile: the missing zones start
        // afresh (0) instead of being read past the array's end.
        const int old = filtered.size();
        filtered.resize(width);
        for (int i = old; i < width; ++i)
            filtered[i] = 0.0;
    }

    if (IsExponential(filter)) {
        for (int i = 0; i < width; ++i) {
            const double raw = profile[i];
            if (i < validFirst || i > validLast || std::fabs(filtered[i]) < kNoMeasurement)
                filtered[i] = raw;
            else
                filtered[i] = filter * raw + (1 - filter) * filtered[i];
        }
        return true;
    }

    const int n = AverageLength(filter);
    if (n == 0)
        return false;
    if (qint64(n) * width > std::numeric_limits<int>::max())
        return false;  // a history that long cannot be held

    if (m_history.size() != n * width) {
        // A shorter average first drops the oldest profiles from the means.
        while (m_depth > n && qint64(m_depth) * width <= m_history.size()) {
            const double *oldest = m_history.constData() + qint64(m_depth - 1) * width;
            for (int i = 0; i < width; ++i)
                filtered[i] = (m_depth * filtered[i] - oldest[i]) / (m_depth - 1);
            --m_depth;
        }
        // Rows the history did not hold before (and rows below depth) start at 0.
        const int kept = qMin(m_history.size(), n * width);
        m_history.resize(n * width);
        m_depth = qMin(m_depth, kept / width);
        std::fill(m_history.begin() + qint64(m_depth) * width, m_history.end(), 0.0);
    }

    double *history = m_history.data();
    const int deepest = qMin(m_depth, n - 1);
    for (int i = 0; i < width; ++i) {
        const double raw = profile[i];
        if (i < validFirst || i > validLast || std::fabs(filtered[i]) < kNoMeasurement) {
            filtered[i] = raw;
            for (int row = 0; row <= deepest; ++row)
                history[qint64(row) * width + i] = raw;
            continue;
        }
        if (m_depth < n)
            filtered[i] = (m_depth * filtered[i] + raw) / (m_depth + 1);
        else
            filtered[i] = (raw - history[qint64(m_depth - 1) * width + i]) / m_depth + filtered[i];
        for (int row = deepest; row >= 1; --row)
            history[qint64(row) * width + i] = history[qint64(row - 1) * width + i];
        history[i] = raw;
    }
    if (m_depth < n)
        ++m_depth;
    return true;
}

bool ProfileFilter::calculateFilteredValue(double value, double &filtered, double filter)
{
    if (IsExponential(filter)) {
        if (std::fabs(filtered) < kNoMeasurement)
            filtered = value;
        else
            filtered = filter * value + (1 - filter) * filtered;
        return true;
    }

    const int n = AverageLength(filter);
    if (n == 0)
        return false;

    if (m_history.size() != n) {
        // As for profiles: a shorter average drops the oldest values from the mean, so
        // the filtered value does not keep their weight as a lasting offset.
        while (m_depth > n && m_depth - 1 < m_history.size()) {
            filtered = (m_depth * filtered - m_history[m_depth - 1]) / (m_depth - 1);
            --m_depth;
        }
        const int kept = qMin(m_history.size(), n);
        m_history.resize(n);
        m_depth = qMin(m_depth, kept);
        std::fill(m_history.begin() + m_depth, m_history.end(), 0.0);
    }

    double *history = m_history.data();
    const int deepest = qMin(m_depth, n - 1);
    if (std::fabs(filtered) < kNoMeasurement) {
        filtered = value;
        for (int row = 0; row <= deepest; ++row)
            history[row] = value;
    } else {
        if (m_depth < n)
            filtered = (m_depth * filtered + value) / (m_depth + 1);
        else
            filtered = (value - history[m_depth - 1]) / m_depth + filtered;
        for (int row = deepest; row >= 1; --row)
            history[row] = history[row - 1];
        history[0] = value;
    }
    if (m_depth < n)
        ++m_depth;
    return true;
}

void ProfileFilter::fillFilter(double value, int depth)
{
    m_depth = qMax(0, depth);
    m_history.resize(m_depth);
    std::fill(m_history.begin(), m_history.end(), value);
}

} // namespace jvl
