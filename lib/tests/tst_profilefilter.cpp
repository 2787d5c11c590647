/*
 * Tests a profile filter that smooths zone values from call to call, and a smart filter that
 * gathers samples taken at uneven positions into buckets of equal width. The profile filter's
 * caller owns the filtered array and hands it back on each call, so a test often keeps one filter
 * and one array together through a sequence of calls whose order decides the expected numbers. The
 * filter itself holds the history for the moving average. The smart filter reports finished
 * buckets through a virtual method, which a small recording subclass overrides so that the tests
 * can compare the whole list.
 */
#include <QtTest/QtTest>

#include <jorvlib/profilefilter.h>
#include <jorvlib/smartfilter.h>

#include <cmath>
#include <limits>

using jvl::ProfileFilter;
using jvl::SmartFilter;
typedef QVarLengthArray<double> Doubles;
// Each pair is a bucket's value first and its position second.
typedef QVector<QPair<double, double>> Buckets;

Q_DECLARE_METATYPE(Buckets)

namespace {

Doubles Profile(std::initializer_list<double> values)
{
    Doubles profile;
    for (double x : values)
        profile.append(x);
    return profile;
}

QList<double> ToList(const Doubles &values)
{
    return QList<double>(values.begin(), values.end());
}

// Collects the buckets a smart filter hands on, rounded to four decimals.
class RecordingFilter : public SmartFilter
{
public:
    using SmartFilter::SmartFilter;
    Buckets buckets;
    // Both numbers are rounded because the tests compare the lists for equality: a value such as
    // 28/3 could not be written exactly in an expected list, but 9.3333 can.
    void filteredValue(double value, double position) override
    {
        buckets.append(qMakePair(std::round(value * 1e4) / 1e4, std::round(position * 1e4) / 1e4));
    }
};

Buckets Pairs(std::initializer_list<QPair<double, double>> list)
{
    return Buckets(list);
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot with the suffix _data supplies
// the rows for the slot it is named after. Every test builds its own filters, so no history passes
// from one to the next.
class tst_ProfileFilter : public QObject
{
    Q_OBJECT

private slots:
    void exponentialBetweenValidEdges();
    void zeroFilteredZoneRestarts();
    void movingAverageSequence();
    void movingAverageMatchesWindowMean();
    void movingAverageLengthChanges();
    void filterArgument_data();
    void filterArgument();
    void noValidRangeChangesNothing();
    void widthChangeStartsAfresh();
    void singleValue();
    void singleValueLengthShrinks();
    void smartFilterExample();
    void smartFilterSelfTest();
    void smartFilterStep();
    void smartFilterRefusesNonFinite();
};

void tst_ProfileFilter::exponentialBetweenValidEdges()
{
    ProfileFilter filter;
    Doubles filtered;
    // The filtered array is still empty, so there is nothing to smooth with and the zones take the
    // raw values 10 and 20.
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 10, 20, 0}), filtered, 0.5));
    QCOMPARE(filter.filterWidth(), 4);
    QCOMPARE(ToList(filtered), QList<double>({0, 10, 20, 0}));
    // With weight 0.5 each inner zone moves halfway to the new value: 10 + 0.5 * (20 - 10) = 15
    // and 20 + 0.5 * (40 - 20) = 30.
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 20, 40, 0}), filtered, 0.5));
    QCOMPARE(ToList(filtered), QList<double>({0, 15, 30, 0}));
    // Equal non-zero edges: the edge zones lie outside the valid range and are copied.
    QVERIFY(filter.calculateFilteredProfile(Profile({5, 30, 40, 5}), filtered, 0.5));
    // The inner zones go on from 15 and 30: halfway to 30 and 40 gives 22.5 and 35. The edges hold
    // the raw 5, not the 2.5 that smoothing from 0 would give.
    QCOMPARE(ToList(filtered), QList<double>({5, 22.5, 35, 5}));
    QCOMPARE(filter.filterDepth(), 0);  // the exponential form keeps no history
    // A weight of 1 follows the profile.
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 1, 2, 0}), filtered, 1.0));
    QCOMPARE(ToList(filtered), QList<double>({0, 1, 2, 0}));
}

void tst_ProfileFilter::zeroFilteredZoneRestarts()
{
    // The two arguments select the two forms of the filter: 0.25 is an exponential weight, 3.0 a
    // moving average over three profiles. Both must treat a filtered zone of 0 as having no past.
    for (double x : {0.25, 3.0}) {
        ProfileFilter filter;
        Doubles filtered;
        QVERIFY(filter.calculateFilteredProfile(Profile({0, 10, 20, 30, 0}), filtered, x));
        QVERIFY(filter.calculateFilteredProfile(Profile({0, 20, 40, 50, 0}), filtered, x));
        // Zeroing one zone in the caller's array is how that zone alone is restarted. Without the
        // restart it would come out as 0.25 * 80 = 20 from the exponential form, or as 140 / 3,
        // the mean of 20, 40 and 80, from the average.
        filtered[2] = 0;
        QVERIFY(filter.calculateFilteredProfile(Profile({0, 40, 80, 90, 0}), filtered, x));
        QCOMPARE(filtered[2], 80.0);  // restarted from the raw value
        QVERIFY(filtered[1] != 40.0);  // its neighbours kept filtering
    }
}

void tst_ProfileFilter::movingAverageSequence()
{
    ProfileFilter filter;
    Doubles filtered;
    // Expected means for zone 1: while the window fills they are 1, (1 + 2) / 2 and (1 + 2 + 3) /
    // 3. From the fourth profile on the oldest drops out, so (2 + 3 + 4) / 3 = 3 and then 4. Zone
    // 2 is fed twice the values and must give twice the means.
    const QList<double> zone1 = {1, 1.5, 2, 3, 4};
    for (int k = 1; k <= 5; ++k) {
        QVERIFY(filter.calculateFilteredProfile(Profile({0, double(k), 2.0 * k, 0}), filtered, 3));
        QCOMPARE(filter.filterDepth(), qMin(k, 3));
        QCOMPARE(filtered[0], 0.0);
        QCOMPARE(filtered[1], zone1.at(k - 1));
        QCOMPARE(filtered[2], 2 * zone1.at(k - 1));
        QCOMPARE(filtered[3], 0.0);
    }
}

void tst_ProfileFilter::movingAverageMatchesWindowMean()
{
    // Zones 1 to 6 are always valid; the mean of the last n profiles, zone by zone.
    const int n = 4;
    // The inner values lie between 8 and 19 and so never reach 0, which would restart a zone and
    // spoil the comparison. The two edge zones are set to 0 to fix the valid range.
    const int width = 8;
    QList<Doubles> seen;
    ProfileFilter filter;
    Doubles filtered;
    for (int k = 0; k < 12; ++k) {
        Doubles profile(width);
        profile[0] = 0;
        profile[width - 1] = 0;
        for (int i = 1; i < width - 1; ++i)
            profile[i] = 10 + std::sin(0.7 * k + i) * 3 + i;
        seen.append(profile);
        QVERIFY(filter.calculateFilteredProfile(profile, filtered, n));
        for (int i = 1; i < width - 1; ++i) {
            double sum = 0;
            // Until four profiles have been seen the mean covers only those present. Twelve
            // profiles let the window slide eight times past its full length, so an error in
            // dropping the oldest one would show.
            const int count = qMin(n, seen.size());
            for (int j = seen.size() - count; j < seen.size(); ++j)
                sum += seen.at(j)[i];
            QVERIFY2(std::fabs(filtered[i] - sum / count) < 1e-9,
                     qPrintable(QStringLiteral("profile %1 zone %2").arg(k).arg(i)));
        }
    }
}

void tst_ProfileFilter::movingAverageLengthChanges()
{
    ProfileFilter filter;
    Doubles filtered;
    for (int k = 1; k <= 4; ++k)
        QVERIFY(filter.calculateFilteredProfile(Profile({0, double(k), 0}), filtered, 4));
    QCOMPARE(filtered[1], 2.5);
    QCOMPARE(filter.filterDepth(), 4);

    // A shorter average drops the two oldest profiles first: mean of 4 and 5.
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 5, 0}), filtered, 2));
    QCOMPARE(filter.filterDepth(), 2);
    QCOMPARE(filtered[1], 4.5);
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 6, 0}), filtered, 2));
    QCOMPARE(filtered[1], 5.5);

    // A longer one grows from the profiles it holds: the mean of all seen since.
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 7, 0}), filtered, 4));
    // The history held 5 and 6, and 7 makes three. The profiles 1 to 4 were given up when the
    // average was shortened, and asking for length 4 again does not bring them back.
    QCOMPARE(filter.filterDepth(), 3);
    QCOMPARE(filtered[1], 6.0);  // (5.5 * 2 + 7) / 3
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 8, 0}), filtered, 4));
    QCOMPARE(filtered[1], 6.5);  // 5, 6, 7, 8
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 9, 0}), filtered, 4));
    QCOMPARE(filtered[1], 7.5);  // 6, 7, 8, 9
}

// The rows mark the borders between the two meanings of the argument. Above 1e-6 and up to 1 it is
// an exponential weight; above 1 it is rounded to a number of profiles, which must be at least 2.
// So 1.0 filters although 1.4, rounded to 1, does not.
void tst_ProfileFilter::filterArgument_data()
{
    QTest::addColumn<double>("filter");
    QTest::addColumn<bool>("filters");
    QTest::newRow("1.4 rounds to 1") << 1.4 << false;
    QTest::newRow("1.5 rounds to 2") << 1.5 << true;
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("negative") << -3.0 << false;
    QTest::newRow("at the exponential limit") << 1e-6 << false;
    QTest::newRow("just above it") << 2e-6 << true;
    QTest::newRow("one is exponential") << 1.0 << true;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
    QTest::newRow("absurdly long") << 1e12 << false;
}

void tst_ProfileFilter::filterArgument()
{
    QFETCH(double, filter);
    QFETCH(bool, filters);
    ProfileFilter profileFilter;
    Doubles filtered = Profile({0, 9, 9, 0});
    profileFilter.calculateFilteredProfile(Profile({0, 1, 2, 0}), filtered, 0.5);
    // The copy is taken after the warm-up call, so the check below does not depend on what that
    // call made of the initial nines. A refused argument has to leave exactly this state.
    const Doubles before = filtered;
    QCOMPARE(profileFilter.calculateFilteredProfile(Profile({0, 3, 4, 0}), filtered, filter), filters);
    if (!filters)
        QCOMPARE(ToList(filtered), ToList(before));

    ProfileFilter valueFilter;
    double value = 7;
    QCOMPARE(valueFilter.calculateFilteredValue(3, value, filter), filters);
    if (!filters)
        QCOMPARE(value, 7.0);
}

void tst_ProfileFilter::noValidRangeChangesNothing()
{
    ProfileFilter filter;
    Doubles filtered = Profile({1, 2, 3});
    QVERIFY(!filter.calculateFilteredProfile(Profile({0, 0, 0}), filtered, 0.5));
    QVERIFY(!filter.calculateFilteredProfile(Doubles(), filtered, 3));
    QCOMPARE(ToList(filtered), QList<double>({1, 2, 3}));
    // The refused profile of three zones did not set the width, which still reads 1.
    QCOMPARE(filter.filterWidth(), 1);
    QCOMPARE(filter.filterDepth(), 0);
}

void tst_ProfileFilter::widthChangeStartsAfresh()
{
    ProfileFilter filter;
    Doubles filtered;
    for (int k = 1; k <= 3; ++k)
        QVERIFY(filter.calculateFilteredProfile(Profile({0, double(k), 0}), filtered, 3));
    QCOMPARE(filter.filterDepth(), 3);
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 10, 20, 30, 0}), filtered, 3));
    QCOMPARE(filter.filterWidth(), 5);
    // Profiles of three zones cannot be averaged with one of five, so the history restarts with
    // the new profile alone and the output equals the raw values.
    QCOMPARE(filter.filterDepth(), 1);
    QCOMPARE(ToList(filtered), QList<double>({0, 10, 20, 30, 0}));
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 20, 30, 40, 0}), filtered, 3));
    QCOMPARE(ToList(filtered), QList<double>({0, 15, 25, 35, 0}));

    // A filtered array shorter than the profile: the missing zones start from the raw value.
    Doubles shorter = Profile({0, 15});
    QVERIFY(filter.calculateFilteredProfile(Profile({0, 30, 40, 50, 0}), shorter, 3));
    // Zone 1 still has its filtered value and averages 10, 20 and 30 to 20. Zones 2 and 3 had none
    // in the short array, so they come out as the raw 40 and 50, and the array grows to the
    // profile's width.
    QCOMPARE(ToList(shorter), QList<double>({0, 20, 40, 50, 0}));
}

void tst_ProfileFilter::singleValue()
{
    ProfileFilter exponential;
    double f = 0;
    QVERIFY(exponential.calculateFilteredValue(5, f, 0.5));
    QCOMPARE(f, 5.0);
    QVERIFY(exponential.calculateFilteredValue(7, f, 0.5));
    QCOMPARE(f, 6.0);
    QCOMPARE(exponential.filterWidth(), 1);

    ProfileFilter average;
    f = 0;
    const QList<double> expected = {3, 4.5, 6, 9, 12};
    for (int k = 1; k <= 5; ++k) {
        QVERIFY(average.calculateFilteredValue(3.0 * k, f, 3));
        QCOMPARE(f, expected.at(k - 1));
    }
    QCOMPARE(average.filterDepth(), 3);

    // A filled history works as a full one at once.
    ProfileFilter filled;
    filled.fillFilter(10, 4);
    QCOMPARE(filled.filterDepth(), 4);
    // The caller's value has to match the filled history. Left at 0 it would cause a restart
    // instead of the step to (3 * 10 + 14) / 4 = 11.
    f = 10;
    QVERIFY(filled.calculateFilteredValue(14, f, 4));
    QCOMPARE(f, 11.0);
    QVERIFY(filled.calculateFilteredValue(14, f, 4));
    QCOMPARE(f, 12.0);

    // A filtered value of 0 restarts from the value.
    f = 0;
    QVERIFY(filled.calculateFilteredValue(2, f, 4));
    QCOMPARE(f, 2.0);
    QVERIFY(filled.calculateFilteredValue(6, f, 4));
    // The restart also replaces the history: (2 + 2 + 2 + 6) / 4 = 3. Had the old 10 and 14s
    // stayed in it, they would still weigh on this result.
    QCOMPARE(f, 3.0);
}

void tst_ProfileFilter::singleValueLengthShrinks()
{
    ProfileFilter filter;
    double f = 0;
    for (int k = 1; k <= 4; ++k)
        QVERIFY(filter.calculateFilteredValue(k, f, 4));
    QCOMPARE(f, 2.5);
    // The two oldest values leave the mean: then the mean of 4 and 5, and it stays true.
    QVERIFY(filter.calculateFilteredValue(5, f, 2));
    QCOMPARE(f, 4.5);
    QVERIFY(filter.calculateFilteredValue(6, f, 2));
    // The second step shows that the shortened history is right as well as the first result: 6
    // must push out 4, leaving the mean of 5 and 6.
    QCOMPARE(f, 5.5);
}

void tst_ProfileFilter::smartFilterExample()
{
    RecordingFilter filter(1.0);
    QVERIFY(filter.isForward());
    QVERIFY(filter.insertValue(1, 0.5));
    QVERIFY(filter.buckets.isEmpty());
    QVERIFY(filter.insertValue(3, 1.0));
    // A sample counts back to the position before it. In the bucket from 0 to 1 the value 1 covers
    // the first half and 3 the second, giving 0.5 * 1 + 0.5 * 3 = 2. Reaching position 1.0 closes
    // the bucket at once.
    QCOMPARE(filter.buckets, Pairs({{2, 0}}));
    QVERIFY(filter.insertValue(5, 2.5));
    QCOMPARE(filter.buckets, Pairs({{2, 0}, {5, 1}}));
    // The flush hands on the bucket begun at 2, of which only the part up to 2.5 was covered. It
    // does not forget the last position, so the two samples that follow are still refused.
    filter.flushValue();
    QCOMPARE(filter.buckets, Pairs({{2, 0}, {5, 1}, {5, 2}}));
    QVERIFY(!filter.insertValue(6, 2.5));  // not beyond the last position
    QVERIFY(!filter.insertValue(6, 2.0));
    QCOMPARE(filter.buckets.size(), 3);
}

void tst_ProfileFilter::smartFilterSelfTest()
{
    RecordingFilter filter;
    filter.test();
    const Buckets forward = Pairs({{7, 4}, {7.2, 5}, {7.4, 6}, {7.6, 7}, {7.8, 8}, {9, 9}, {9.95, 10},
                                   {9, 11}, {8, 12}, {9.25, 13}, {9.2, 14}, {9, 15}, {8.8, 16},
                                   {8.6, 17}, {8.4, 18}, {8.2, 19}, {8, 20}});
    const Buckets reverse = Pairs({{7, 28}, {7.2, 27}, {7.4, 26}, {7.6, 25}, {7.8, 24}, {9, 23},
                                   {9.95, 22}, {10.5, 21}, {8, 20}, {9.25, 19}, {9.3333, 18},
                                   {9.2, 17}, {9.0667, 16}, {8.9333, 15}, {8.8, 14}, {8.6667, 13},
                                   {8.5333, 12}, {8.4, 11}, {8.2667, 10}, {8.1333, 9}, {8, 8}});
    // The forward and reverse runs land in one list, since nothing clears it between them. Their
    // order matters: the reverse positions count down from 28 to 8.
    QCOMPARE(filter.buckets, forward + reverse);
    QVERIFY(filter.isReverse());

    // The reverse run ended on a bucket boundary: a further flush hands on nothing.
    filter.flushValue();
    QCOMPARE(filter.buckets.size(), forward.size() + reverse.size());
}

void tst_ProfileFilter::smartFilterStep()
{
    SmartFilter filter;
    QCOMPARE(filter.step(), 1.0);
    QVERIFY(!filter.setStep(0));
    QCOMPARE(filter.step(), 1.0);
    QVERIFY(filter.setStep(0.5));
    QCOMPARE(filter.step(), 0.5);
    QVERIFY(!filter.setStep(1000.5));
    // A refused step does not keep the 0.5 set before but falls back to 1. Both ends of the range,
    // 0.001 and 1000, are accepted below.
    QCOMPARE(filter.step(), 1.0);
    QVERIFY(filter.setStep(0.001));
    QVERIFY(filter.setStep(1000));
    QCOMPARE(SmartFilter(5000).step(), 1.0);
    QCOMPARE(SmartFilter(2.5).step(), 2.5);

    // Half-width buckets, reverse: each bucket is handed on with its lower boundary.
    RecordingFilter reverse(0.5);
    reverse.setReverse();
    QVERIFY(reverse.isReverse());
    QVERIFY(reverse.insertValue(4, 2.0));
    QVERIFY(reverse.insertValue(2, 1.75));
    QVERIFY(reverse.insertValue(6, 1.5));
    // The first sample lies on the lower boundary 2.0 and closes the bucket above it. The next
    // bucket, down to 1.5, is half covered by 2 and half by 6, which gives 4.
    QCOMPARE(reverse.buckets, Pairs({{4, 2.0}, {4, 1.5}}));
    // Reverse: positions must decrease. The ignored sample leaves the closed bucket closed.
    QVERIFY(!reverse.insertValue(1, 1.6));
    reverse.flushValue();
    QCOMPARE(reverse.buckets.size(), 2);  // ended on a boundary

    // A change of direction starts afresh.
    reverse.setForward();
    QVERIFY(reverse.insertValue(1, 1.6));
    QVERIFY(reverse.insertValue(1, 0.5) == false);
    QVERIFY(SmartFilter().insertValue(1));  // now, in seconds since the epoch
}

void tst_ProfileFilter::smartFilterRefusesNonFinite()
{
    RecordingFilter filter;
    QVERIFY(filter.insertValue(1, 0.5));
    QVERIFY(!filter.insertValue(2, std::numeric_limits<double>::infinity()));
    QVERIFY(!filter.insertValue(std::numeric_limits<double>::quiet_NaN(), 3));
    QVERIFY(filter.buckets.isEmpty());
    // This sample is accepted only because the refused one at position 3 did not move the last
    // position forward. The mean of 1 and 3 also shows that neither refused sample entered the
    // bucket.
    QVERIFY(filter.insertValue(3, 1.5));
    QCOMPARE(filter.buckets, Pairs({{2, 0}}));
}

// The guiless main creates a core application, so the tests need no display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ProfileFilter)
#include "tst_profilefilter.moc"
