/*
 * Averages samples over buckets of a fixed width, for positions that run either upward or
 * downward. insertValue decides whether a sample stays in the open bucket, closes it or jumps
 * several, and hands finished buckets to filteredValue while its own state is half updated, so an
 * override must not call back into it. A change of direction makes the next sample start afresh,
 * so flushValue belongs before the change, as in test.
 */
#include <jorvlib/smartfilter.h>

#include <QtCore/QDateTime>

#include <cmath>

namespace jvl {

namespace {

// Positions closer than this count as equal.
constexpr double kEpsilon = 1e-6;

// Grid points (whole multiples of step) below and above x, with C's fmod, so that below
// 0 they are rounded toward 0.
double GridBelow(double x, double step)
{
    return x - std::fmod(x, step);
}

// The result lies strictly above x: with step 1, 9.5 gives 10 but 10 gives 11, hence the kEpsilon
// shifts at the calls.
double GridAbove(double x, double step)
{
    return x - std::fmod(x, step) + step;
}

} // namespace

SmartFilter::SmartFilter(double step)
{
    setStep(step);
}

bool SmartFilter::setStep(double step)
{
    if (step >= 0.001 && step <= 1000) {
        m_step = step;
        return true;
    }
    m_step = 1.0;
    return false;
}

// Setting the current direction again leaves the open bucket alone; a real change abandons it.
void SmartFilter::setForward()
{
    if (m_direction != 0) {
        m_direction = 0;
        m_restart = true;
    }
}

void SmartFilter::setReverse()
{
    if (m_direction != 1) {
        m_direction = 1;
        m_restart = true;
    }
}

// Going forward, the second of two calls within one millisecond is ignored, as is a call after the
// clock was set back.
bool SmartFilter::insertValue(double value)
{
    return insertValue(value, double(QDateTime::currentMSecsSinceEpoch()) / 1000);
}

bool SmartFilter::insertValue(double a, double b)
{
    // An infinite or undefined sample would never reach a bucket boundary.
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;

    const double w = m_step;
    double &s = m_bucket;
    double &v = m_value;
    double &p = m_lastPosition;

    if (m_direction == 0) {
        // An ignored sample changes nothing, not even the pending state of the bucket.
        if (!m_restart && b <= p + kEpsilon)
            return false;
        if (m_restart) {
            // Shifted down so that a start on a boundary belongs to the bucket it ends: 5 with
            // width 1 opens bucket 4 and closes it at once.
            s = GridBelow(b - kEpsilon, w);
            p = b;
        }
        if (m_pending || m_restart) {
            // A sample beyond the next bucket leaves the old value in place as the start of the
            // interpolation.
            if (m_restart || b < s + w + kEpsilon)
                v = a;
            m_pending = false;
        }

        if (b <= s + w - kEpsilon) {
            // Still inside the bucket.
            v = ((p - s) * v + (b - p) * a) / (b - s);
        } else if (b < s + 2 * w + kEpsilon) {
            // Inside the next bucket: close this one.
            v = ((p - s) * v + (s + w - p) * a) / w;
            filteredValue(v, s);
            s += w;
            if (b < s + kEpsilon) {
                m_pending = true;
            } else {
                v = a;
                // The sample ends this bucket too, so two close in one call: from 10 at 14.2 to 9
                // at 16, width 1, bucket 14 gets 9.2 and bucket 15 gets 9.
                if (b > s + w - kEpsilon) {
                    filteredValue(v, s);
                    s += w;
                    m_pending = true;
                }
            }
        } else {
            // Two or more buckets ahead: interpolate the buckets in between.
            p = GridAbove(p - kEpsilon, w);
            const double l = GridAbove(b - kEpsilon, w);
            const double t = v;
            while (s + w < b + kEpsilon) {
                // From 7 at 5 to 8 at 9.5, width 1, p is 5 and l is 10, so buckets 5 to 8 get 7.2,
                // 7.4, 7.6 and 7.8.
                v = t + (s + w - p) * (a - t) / (l - p);
                filteredValue(v, s);
                s += w;
            }
            if (b < s + kEpsilon)
                m_pending = true;
            else
                v = a;
        }
    } else {
        if (!m_restart && b >= p - kEpsilon)
            return false;
        if (m_restart) {
            s = GridAbove(b + kEpsilon, w);
            p = b;
        }
        if (m_pending || m_restart) {
            if (m_restart || b > s - w - kEpsilon)
                v = a;
            m_pending = false;
        }

        if (b >= s - w + kEpsilon) {
            v = ((p - b) * a + (s - p) * v) / (s - b);
        } else if (b > s - 2 * w - kEpsilon) {
            v = ((p - s + w) * a + (s - p) * v) / w;
            // s is the upper boundary here, so it moves down first and the bucket is still
            // reported by its lower one.
            s -= w;
            filteredValue(v, s);
            if (b > s - kEpsilon) {
                m_pending = true;
            } else {
                v = a;
                if (b < s - w + kEpsilon) {
                    s -= w;
                    filteredValue(v, s);
                    m_pending = true;
                }
            }
        } else {
            p = GridAbove(p + kEpsilon, w);
            const double l = GridAbove(b + kEpsilon, w);
            const double t = v;
            while (b - kEpsilon < s - w) {
                v = t + (p - s) * (a - t) / (p - l);
                s -= w;
                filteredValue(v, s);
            }
            if (b > s - kEpsilon)
                m_pending = true;
            else
                v = a;
        }
    }

    m_restart = false;
    p = b;
    return true;
}

// m_pending starts out true, so a filter without samples hands on nothing. No state changes here:
// a second call repeats the same bucket.
void SmartFilter::flushValue()
{
    if (m_pending)
        return;
    if (m_direction == 0)
        filteredValue(m_value, m_bucket);
    else
        filteredValue(m_value, m_bucket - m_step);
}

void SmartFilter::filteredValue(double value, double position)
{
    Q_UNUSED(value);
    Q_UNUSED(position);
}

void SmartFilter::test()
{
    static const double forward[][2] = {{7, 5},      {8, 9.5},  {10, 10},  {9, 10.3},
                                        {9.5, 10.6}, {11, 11},  {10, 11.5}, {8, 13},
                                        {8.5, 13.5}, {10, 14.2}, {9, 16},  {8, 20.1}};
    static const double reverse[][2] = {{7, 28.5},   {8, 23.5},  {10, 23},  {9, 22.7},
                                        {9.5, 22.4}, {11, 21.5}, {10, 21},  {8, 20},
                                        {8.5, 19.5}, {10, 18.8}, {9, 18.4}, {8, 8}};
    setForward();
    for (const auto &sample : forward)
        insertValue(sample[0], sample[1]);
    flushValue();
    setReverse();
    for (const auto &sample : reverse)
        insertValue(sample[0], sample[1]);
    flushValue();
}

} // namespace jvl
