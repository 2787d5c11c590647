// Raw scanner profile checks: one double per databox with offset and
// orientation, single holes filled, the sheet edges found and cut, the result
// checked and kept as the accepted raw profile of profile #1 or #2.

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include <jorvlib/conversions.h>
#include <jorvlib/profilestatistics.h>

#include <QtMath>

#include <cmath>

namespace cdcontrol {

using Internal::RoundHalfUp;

namespace {

// The rejection texts of profile #1 and #2.
struct RawProfileTexts
{
    const char *checking;
    const char *statsSuccess;
    const char *invalidated;
    const char *invalidData;
    const char *fillHoles;
    const char *checkEdges;
    const char *invalidStats;
    const char *constant;
    const char *tooSmall;
};

// Indexed by the profile argument of CheckRawProfile, 0 for #1 and 1 for #2. The texts are
// assigned by position, so their order must match the fields of the struct.
const RawProfileTexts kRawTexts[2] = {
    {"checking scanner profile raw array: %1", "scanner raw profile stats calculation success..",
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile raw array invalidated by QCS ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile raw array invalid data ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile raw array FAILED to fill holes ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile raw array FAILED to check edges ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** invalid scanner profile raw array statistics data ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile raw array constant value ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile raw array width too small ***")},
    {"checking scanner profile #2 raw array: %1", "scanner raw profile #2 stats calculation success..",
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile #2 raw array invalidated by QCS ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile #2 raw array invalid data ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile #2 raw array FAILED to fill holes ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile #2 raw array FAILED to check edges ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** invalid scanner profile #2 raw array statistics data ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile #2 raw array constant value ***"),
     QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile #2 raw array width too small ***")},
};

} // namespace

bool CdControlCalculations::CheckScannerProfileRawArray(const JorvVArray &values, int index)
{
    return CheckRawProfile(values, index, 0);
}

bool CdControlCalculations::CheckScannerProfile2RawArray(const JorvVArray &values, int index)
{
    return CheckRawProfile(values, index, 1);
}

// Works on a local copy and replaces the accepted profile only at the end. A true result means the
// profile passed and differs from the last accepted one. The statistics and edge histories are
// members written along the way, so they can change even when the result is false.
bool CdControlCalculations::CheckRawProfile(const JorvVArray &values, int index, int profile)
{
    const RawProfileTexts &texts = kRawTexts[profile];
    DoubleArray &accepted = profile == 0 ? m_scannerRawProfile : m_scannerRawProfile2;
    DoubleArray &stats = profile == 0 ? m_scannerRawProfileStats : m_scannerRawProfile2Stats;
    EdgeHistory &lower = profile == 0 ? m_scannerRawLowerEdges : m_scannerRaw2LowerEdges;
    EdgeHistory &upper = profile == 0 ? m_scannerRawUpperEdges : m_scannerRaw2UpperEdges;
    const IntArray &flags = profile == 0 ? m_scannerProfileRawFlags : m_scannerProfile2RawFlags;
    const int validity = profile == 0 ? m_scannerProfileValidity : m_scannerProfile2Validity;
    const int databoxes = m_nbrDataboxes;

    const int n = std::min(int(values.size()), databoxes - index);
    if (VerboseLevel() >= (profile == 0 ? 2 : 1))
        Log(QString::fromLatin1(texts.checking)
                .arg(QString::fromLocal8Bit(jvl::Conversions::JorvVArray2Local8(values, index, VerboseLevel(), 1, 3))));
    if (n < 1 || index < 0)
        return false;
    // Logs the notice and yields false, so that each failed check is a single return.
    auto reject = [&](const char *text) {
        AddLogEntry(Notice(text));
        return false;
    };
    if (validity != 0)
        return reject(texts.invalidated);

    DoubleArray work;
    double average = 0.0;
    if (!ReadRawProfile(values, index, work, flags, average))
        return reject(texts.invalidData);
    // Filling comes before the edge search, where a single zero databox would look like a steep
    // step. It fails for an average of about 0, so such a profile is rejected when filling is on.
    if (m_scannerProfileFillHoles && !FillProfileHoles(work, average))
        return reject(texts.fillHoles);

    const double limit = m_scannerProfileEdgeLimit * average / 100.0;
    // The limit is a percentage of the average: 5 percent of 80 is 4. A limit below 1e-6 skips the
    // edge search altogether. The upper search runs only after the lower one succeeded, so a lower
    // failure leaves the upper history unshifted.
    if (limit >= 1e-6 && !(CheckLowerProfileEdges(work, limit, lower) && CheckUpperProfileEdges(work, limit, upper)))
        return reject(texts.checkEdges);

    if (!jvl::ProfileStatistics::CalculateProfileStatistics(work, stats, 1, 0, 0))
        return reject(texts.invalidStats);
    if (VerboseLevel() >= 2 && !stats.isEmpty())
        Log(QString::fromLatin1(texts.statsSuccess));
    if (stats[StatsTwoSigma] < 1e-6)
        return reject(texts.constant);
    const double width = stats[StatsLast] - stats[StatsFirst] + 1.0;
    // With 200 databoxes and a minimum width of 50 percent, 100 databoxes are needed: first 41 and
    // last 140 pass, last 139 does not.
    if (width < RoundHalfUp(databoxes * m_scannerProfileMinWidth / 100.0))
        return reject(texts.tooSmall);
    // An unchanged profile is no error, hence no notice, but it gives the caller nothing new to
    // work on.
    if (work == accepted)
        return false;
    accepted = work;
    return true;
}

// Writes a full-width profile in which databoxes without a usable value are 0, the mark for a hole
// in the later steps. One value that is not a finite number fails the whole profile, while a
// flagged or out-of-range value only leaves its databox at 0.
bool CdControlCalculations::ReadRawProfile(const JorvVArray &values, int index, DoubleArray &profile,
                                           const IntArray &flags, double &average)
{
    const int databoxes = m_nbrDataboxes;
    // Only a negative offset moves the profile.
    const int start = index + std::max(0, -m_scannerProfileOffset);
    // Keeps box below the number of databoxes. With 100 databoxes, index 0 and offset -3, the
    // first value goes to databox 3 and at most 97 values are read.
    const int n = std::min(int(values.size()), databoxes - start);
    profile.resize(std::max(databoxes, 0));
    std::fill(profile.begin(), profile.end(), 0.0);
    double sum = 0.0;
    int count = 0;
    average = 0.0;
    for (int j = 0; j < n; ++j) {
        double v = 0.0;
        const bool ok = FiniteDouble(values.at(j), v);
        if (!ok)
            return false;
        const int box = start + j;
        if (box < 0)
            continue;
        // Flags are looked up by the databox before reversal. Databoxes beyond the end of the
        // flags count as unflagged.
        const int flag = box < flags.size() ? flags[box] : 0;
        if (flag != 0 || v < -100000.0 || v > 100000.0)
            continue;
        // Reversal mirrors the full width: of 100 databoxes, box 3 lands at 96.
        profile[m_scannerProfileReversed ? databoxes - 1 - box : box] = v;
        // Holes stay out of the average, as they would pull down both the fill value and the edge
        // limit derived from it. An empty sum gives an average of 0.
        if (std::fabs(v) > 1e-6) {
            sum += v;
            ++count;
        }
    }
    average = count > 0 ? sum / count : 0.0;
    return true;
}

// Fills only holes one databox wide with a value on both sides. With fill value 6, the profile 5 0
// 6 0 0 7 becomes 5 6 6 0 0 7: in the double gap each zero has another zero beside it. The first
// and last databox are never filled.
bool CdControlCalculations::FillProfileHoles(DoubleArray &profile, double value)
{
    // Filling with zero would leave the hole a hole.
    if (std::fabs(value) < 1e-6)
        return false;
    for (int i = 1; i + 1 < profile.size(); ++i) {
        if (std::fabs(profile[i]) < 1e-6 && std::fabs(profile[i - 1]) >= 1e-6
            && std::fabs(profile[i + 1]) >= 1e-6)
            profile[i] = value;
    }
    return true;
}

// Searches the sheet edge upwards from databox 0 and sets everything before it to 0. It returns
// false if no edge is found within the lower third. With ignored edges it only clears the leading
// values up to the limit and leaves the history alone.
bool CdControlCalculations::CheckLowerProfileEdges(DoubleArray &profile, double limit, EdgeHistory &history)
{
    DoubleArray &p = profile;
    const int third = p.size() / 3;
    if (m_scannerProfileIgnoreEdges) {
        int i = 0;
        for (; i < third && p[i] <= limit; ++i)
            p[i] = 0.0;
        return i < third;
    }

    // Newest entry first, the oldest drops out. The leading 0 means no edge and stays if the
    // search below fails; the selection passes over it.
    history = {0, history[0], history[1], history[2]};
    // Skip the flat start, then walk the edge while the steps exceed the limit.
    int i = 1;
    double r = p.isEmpty() ? 0.0 : p[0];
    while (i < third && std::fabs(p[i] - r) <= 1e-6)
        r = p[i++];
    if (i >= third)
        return false;
    int j = i + 1;
    if (j >= third)
        return false;
    // With limit 4 and values 0 0 30 70 80 81 the flat start ends at index 2. The steps 0 to 70
    // and 70 to 80 exceed the limit, 80 to 81 does not, so j is 5 and databoxes 0 to 4 are cut.
    // Comparison starts from the last flat value, not from p[i].
    while (std::fabs(p[j] - r) > limit) {
        r = p[j++];
        if (j >= third)
            return false;
    }
    if (j > 1)
        history[0] = j;

    // The innermost of the last four detections that lie in the lower third.
    int edge = 0;
    // A history of 5 7 0 6 gives 7. An edge found further in thus keeps its cut until three later
    // calls have pushed it out of the history.
    for (int h : history) {
        if (h > edge && h < third)
            edge = h;
    }
    if (VerboseLevel() >= 1)
        Log(QStringLiteral("lower profile edges [0..3]: %1 %2 %3 %4 -> %5:")
                .arg(history[0]).arg(history[1]).arg(history[2]).arg(history[3]).arg(edge));
    std::fill(p.begin(), p.begin() + edge, 0.0);
    return true;
}

// The mirror image of the lower search: it walks down from the last databox and clears everything
// above the edge, keeping the edge databox itself. With 30 databoxes it looks at 20 to 29, the
// lower search at 0 to 9.
bool CdControlCalculations::CheckUpperProfileEdges(DoubleArray &profile, double limit, EdgeHistory &history)
{
    DoubleArray &p = profile;
    const int databoxes = p.size();
    const int twoThirds = (2 * databoxes) / 3;
    if (m_scannerProfileIgnoreEdges) {
        int i = databoxes - 1;
        for (; i > twoThirds && p[i] <= limit; --i)
            p[i] = 0.0;
        return i > twoThirds;
    }

    // Here the last index stands for no edge, because only smaller entries are selected below. If
    // no entry qualifies, the final fill covers an empty range.
    history = {databoxes - 1, history[0], history[1], history[2]};
    if (databoxes < 2)
        return false;
    double r = p[databoxes - 1];
    int i = databoxes - 2;
    while (i >= twoThirds && std::fabs(p[i] - r) <= 1e-6)
        r = p[i--];
    if (i < twoThirds)
        return false;
    int j = i - 1;
    if (j < twoThirds)
        return false;
    while (std::fabs(p[j] - r) > limit) {
        r = p[j--];
        if (j < twoThirds)
            return false;
    }
    if (j < databoxes - 2)
        history[0] = j;

    int edge = databoxes - 1;
    for (int h : history) {
        if (h < edge && h >= twoThirds)
            edge = h;
    }
    if (VerboseLevel() >= 1)
        Log(QStringLiteral("upper profile edges [0..3]: %1 %2 %3 %4 -> %5:")
                .arg(history[0]).arg(history[1]).arg(history[2]).arg(history[3]).arg(edge));
    std::fill(p.begin() + edge + 1, p.end(), 0.0);
    return true;
}

} // namespace cdcontrol
