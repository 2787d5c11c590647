// Statistics of one profile: valid range, the 13 figures and the valid-value figures.

#include <jorvlib/profilestatistics.h>
#include <jorvlib/profilestatistics_p.h>

#include <QtCore/QDateTime>

#include <cmath>

namespace jvl {

using namespace Internal;

namespace {

bool IsZero(double x)
{
    return std::fabs(x) < kNoMeasurement;
}

bool Equal(double a, double b)
{
    return std::fabs(a - b) < kNoMeasurement;
}

} // namespace

bool ProfileStatistics::CalculateProfileStatistics(const QVarLengthArray<double> &profile,
                                                   int &first, int &last, int mode)
{
    const int n = profile.size();
    if (n == 0)
        return false;

    // 0-based from here on; 0 (now -1) means the outer zone, a negative last counts back.
    int f = first - 1;
    int l = last - 1;
    if (l < 0)
        l += n;
    f = qBound(0, f, n - 1);
    l = qBound(0, l, n - 1);

    if (mode > 0) {
        const double m = profile[f];
        const double edge = profile[l];
        const bool zeroEdges = mode == 2 || IsZero(m) || IsZero(edge);

        if (f < l) {
            if (zeroEdges) {
                while (f <= l && IsZero(profile[f]))
                    ++f;
            } else if (Equal(profile[f + 1], m)) {
                int next = f + 2;
                while (next <= l && Equal(profile[next], m))
                    ++next;
                f = next;
            } else if (Equal(m, edge)) {
                ++f;
            }

            if (f < l) {
                if (zeroEdges) {
                    while (l >= f && IsZero(profile[l]))
                        --l;
                } else if (Equal(profile[l - 1], edge)) {
                    int previous = l - 2;
                    while (previous >= f && Equal(profile[previous], edge))
                        --previous;
                    l = previous;
                } else if (Equal(edge, m)) {
                    --l;
                }
            }
        }

        if (mode >= 3 && mode <= 100 && f <= l) {
            double sum = 0;
            for (int i = f; i <= l; ++i)
                sum += profile[i];
            const double mean = sum / (l - f + 1);
            const double threshold = (mode / 100.0) * mean;
            while (f <= l && std::fabs(profile[f] - mean) > threshold)
                ++f;
            if (f <= l) {
                while (l > f && std::fabs(profile[l] - mean) > threshold)
                    --l;
            }
        }
    }

    if (f <= l) {
        first = f + 1;
        last = l + 1;
        return true;
    }
    first = 0;
    last = 0;
    return false;
}

bool ProfileStatistics::CalculateProfileStatistics(const QVarLengthArray<double> &profile,
                                                   QVarLengthArray<double> &result, int mode,
                                                   int first, int last)
{
    // A result of the right size keeps its entries, so the timing carries over.
    if (result.size() != 13) {
        result.resize(13);
        std::fill(result.begin(), result.end(), 0.0);
    }

    if (!CalculateProfileStatistics(profile, first, last, mode)) {
        std::fill(result.begin(), result.end(), 0.0);
        return false;
    }

    const int n = last - first + 1;
    double max = profile[first - 1];
    double min = max;
    double sum = 0;
    double sumSquares = 0;
    for (int i = first - 1; i < last; ++i) {
        const double x = profile[i];
        max = qMax(max, x);
        min = qMin(min, x);
        sum += x;
        sumSquares += x * x;
    }
    const double mean = sum / n;
    double sigma2 = 0;
    if (n > 1) {
        const double spread = sumSquares - mean * mean * n;
        sigma2 = 2 * std::sqrt((spread > 0 ? spread : 0) / (n - 1));
    }
    const double range = max - min;

    result[0] = first;
    result[1] = last;
    result[2] = RoundDecimals(max, 3);
    result[3] = RoundDecimals(mean, 3);
    result[4] = RoundDecimals(min, 3);
    result[5] = RoundDecimals(range, 3);
    result[6] = RoundDecimals(sigma2, 3);
    if (std::fabs(mean) > kNoMeasurement) {
        result[7] = RoundDecimals(range / mean * 100, 3);
        result[8] = RoundDecimals(sigma2 / mean * 100, 3);
    }

    const double now = double(QDateTime::currentMSecsSinceEpoch());
    const double previous = result[11];
    result[10] = result[9];
    result[12] = previous != 0 ? previous : now;
    result[11] = now;
    result[9] = (result[11] - result[12]) / 1000;
    return true;
}

bool ProfileStatistics::CalculateProfileStatistics(const QVarLengthArray<double> &profile,
                                                   QVarLengthArray<double> &result, double target,
                                                   int mode, int first, int last)
{
    if (profile.isEmpty())
        return false;
    if (!CalculateProfileStatistics(profile, result, mode, first, last))
        return false;
    if (std::fabs(target) >= kNoMeasurement) {
        result[7] = RoundDecimals(result[5] / target * 100, 3);
        result[8] = RoundDecimals(result[6] / target * 100, 3);
    }
    return true;
}

int ProfileStatistics::CalculateProfileStatistics(const QVarLengthArray<double> &profile,
                                                  double &max, double &mean, double &min,
                                                  double &sigma2)
{
    max = kLowestStart;
    min = kHighestStart;
    mean = 0;
    sigma2 = 0;
    int count = 0;
    double sum = 0;
    double sumSquares = 0;
    for (const double x : profile) {
        if (std::fabs(x) <= kNoMeasurement)
            continue;
        ++count;
        sum += x;
        sumSquares += x * x;
        max = qMax(max, x);
        min = qMin(min, x);
    }
    if (count > 0)
        mean = sum / count;
    if (count > 1)
        sigma2 = TwoSigma(count, sum, sumSquares);
    return count;
}

} // namespace jvl
