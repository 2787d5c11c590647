/*
 * Prepares a matrix for drawing as a colour map and answers the value at a plot point. The
 * constructor does the work in order: it trims empty edges, fills holes and computes spline
 * coefficients when smoothing is on, then sets the colour range and the axis intervals. value()
 * undoes the axis offsets to find the cell and returns its raw value or the interpolated one. The
 * history array is read at every call, so it must outlive this object.
 */
#include "jorvspectrogramdata.h"

#include <algorithm>
#include <cmath>

// m_rows and m_columns must stay declared before m_lastRow and m_lastColumn, which are initialised
// from them.
JorvSpectrogramData::JorvSpectrogramData(const Array *history, int rows, int columns, double zMin,
                                         double zMax, bool autoScale, bool centred, bool reversed,
                                         bool ignoreZeros, bool spline)
    : m_history(history)
    , m_rows(std::max(rows, 0))
    , m_lastRow(m_rows - 1)
    , m_columns(std::max(columns, 0))
    , m_lastColumn(m_columns - 1)
    , m_ignoreZeros(ignoreZeros)
    , m_spline(spline)
{
    if (m_spline) {
        if (m_ignoreZeros)
            trimEmptyEdges();
        if (m_firstColumn <= m_lastColumn && m_firstRow <= m_lastRow) {
            m_imageRows = m_lastRow - m_firstRow + 1;
            m_imageColumns = m_lastColumn - m_firstColumn + 1;
            m_coefficients.reserve(m_imageRows * m_imageColumns);
            for (int r = m_firstRow; r <= m_lastRow; ++r) {
                for (int c = m_firstColumn; c <= m_lastColumn; ++c) {
                    const double v = at(r, c);
                    // Holes are filled so that they don't drag the smoothed surface towards zero.
                    // ringMean reads the history, not the coefficients, so a filled cell never
                    // feeds another.
                    m_coefficients.append(m_ignoreZeros && isZero(v) ? ringMean(r, c) : v);
                }
            }
            ImageToCoefficients(m_coefficients, m_imageColumns, m_imageRows, 3);
        }
    }

    double lower = zMin;
    double upper = zMax;
    if (autoScale) {
        int m = 0;
        double sum = 0.0;
        double squares = 0.0;
        for (double v : *m_history) {
            if (m_ignoreZeros && isZero(v))
                continue;
            ++m;
            sum += v;
            squares += v * v;
        }
        const double mean = m > 0 ? sum / m : 0.0;
        // Rounding can make the difference slightly negative, hence the max before the root.
        // Values 1, 2, 3 give mean 2 and sigma 1, so the range becomes -0.2 to 4.2.
        const double sigma = m > 1 ? std::sqrt(std::max(squares - mean * mean * m, 0.0) / (m - 1)) : 0.0;
        const double spread = 2.0 * sigma * 1.1;
        lower = mean - spread;
        upper = mean + spread;
    }

    if (centred) {
        m_xOffset = m_columns * 0.5;
        m_yOffset = m_rows * 0.5;
    }
    // The small margin keeps the upper edge inside the last cell. With 8 columns x ends just below
    // 8.5, or just below 4 when centred; at the full end the index would run into the next row.
    const double xEnd = m_columns - m_xOffset - 1e-6;
    setInterval(Qt::XAxis, reversed ? QwtInterval(xEnd, -m_xOffset) : QwtInterval(-m_xOffset, xEnd));
    setInterval(Qt::YAxis, QwtInterval(-m_yOffset, m_rows - m_yOffset - 1e-6));
    // The colour range is at least 1 wide: if all values are 5, it runs from 5 to 6.
    setInterval(Qt::ZAxis, QwtInterval(lower, std::max(lower + 1.0, upper)));
}

JorvSpectrogramData::~JorvSpectrogramData() = default;

bool JorvSpectrogramData::isZero(double value)
{
    return std::fabs(value) <= 1e-6;
}

double JorvSpectrogramData::at(int row, int column) const
{
    const int i = row * m_columns + column;
    // Positions beyond a history shorter than rows * columns read as 0.
    return i >= 0 && i < m_history->size() ? m_history->at(i) : 0.0;
}

void JorvSpectrogramData::trimEmptyEdges()
{
    auto columnEmpty = [&](int c) {
        for (int r = 0; r < m_rows; ++r) {
            if (!isZero(at(r, c)))
                return false;
        }
        return true;
    };
    auto rowEmpty = [&](int r) {
        for (int c = 0; c < m_columns; ++c) {
            if (!isZero(at(r, c)))
                return false;
        }
        return true;
    };
    // In a wholly empty matrix the first column passes the last one, so the constructor builds no
    // image and value() returns raw values. Empty columns between filled ones stay.
    while (m_firstColumn <= m_lastColumn && columnEmpty(m_firstColumn))
        ++m_firstColumn;
    while (m_lastColumn >= m_firstColumn && columnEmpty(m_lastColumn))
        --m_lastColumn;
    while (m_firstRow <= m_rows - 1 && rowEmpty(m_firstRow))
        ++m_firstRow;
    while (m_lastRow >= m_firstRow && rowEmpty(m_lastRow))
        --m_lastRow;
}

// A missing value in the spline's image takes the mean of the nearest square ring of
// cells around it that holds values, up to ten cells away.
double JorvSpectrogramData::ringMean(int row, int column) const
{
    for (int d = 1; d <= 10; ++d) {
        double sum = 0.0;
        int count = 0;
        for (int r = row - d; r <= row + d; ++r) {
            for (int c = column - d; c <= column + d; ++c) {
                if (std::max(std::abs(r - row), std::abs(c - column)) != d)
                    continue;
                // This must come before at(), which would take column -1 as the last cell of the
                // previous row.
                if (r < m_firstRow || r > m_lastRow || c < m_firstColumn || c > m_lastColumn)
                    continue;
                const double v = at(r, c);
                if (!isZero(v)) {
                    sum += v;
                    ++count;
                }
            }
        }
        if (count > 0)
            return sum / count;
    }
    return 0.0;
}

double JorvSpectrogramData::value(double x, double y) const
{
    if (!m_history || m_history->isEmpty())
        return 0.0;
    const double xs = x + m_xOffset;
    const double ys = y + m_yOffset;
    // With 8 columns and no centring, x = 3, y = 2 gives xs = 2.5, ys = 1.5 and index 1 * 8 + 2 =
    // 10.
    const int i = qBound(0, qRound(std::floor(ys) * m_columns + std::floor(xs)), m_history->size() - 1);
    const double raw = m_history->at(i);
    // An ignored zero is returned as it is, so holes filled for the spline still show as empty.
    if (!m_spline || m_coefficients.isEmpty() || (m_ignoreZeros && isZero(raw)))
        return raw;
    // Subtracting 0.5 puts cell centres on whole image coordinates: xs = 2.5 becomes 2 when no
    // column was trimmed.
    return InterpolatedValue(m_coefficients, m_imageColumns, m_imageRows, xs - m_firstColumn - 0.5,
                             ys - m_firstRow - 0.5, 3);
}
