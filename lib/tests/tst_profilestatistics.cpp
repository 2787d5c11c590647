/*
 * Tests the static functions that find a profile's valid range and compute its figures, and the
 * object that collects profiles over a reel. In the second part each scan goes in through
 * calculate2DStatistics, and the results come back as signals, which the tests catch with spies or
 * lambdas. A reel ends when a profile arrives after the last one that fits, when
 * initialize2DStatistics is called or when the object is destroyed, and its reel signals go out
 * only if it holds enough profiles. The counts, limits and reel number carry over from call to
 * call, so the order of calls within a test matters.
 */
#include <QtTest/QtTest>

#include <jorvlib/profilestatistics.h>

#include <memory>

using jvl::ProfileStatistics;
typedef QVarLengthArray<double> Doubles;

namespace {

Doubles Profile(std::initializer_list<double> values)
{
    Doubles profile;
    for (double x : values)
        profile.append(x);
    return profile;
}

// Builds a scan from variants, not doubles, so that a test can also put text into a zone.
JorvVArray Scan(std::initializer_list<QVariant> values)
{
    JorvVArray scan;
    for (const QVariant &v : values)
        scan.append(v);
    return scan;
}

QList<double> ToList(const JorvVArray &values)
{
    QList<double> list;
    for (const QVariant &v : values)
        list.append(v.toDouble());
    return list;
}

// Reads one array from the arguments a spy recorded. If the argument had another type the cast
// would give an empty array, which CompareArrays then reports as a wrong size.
Doubles ArrayArgument(const QList<QVariant> &arguments, int index)
{
    return qvariant_cast<Doubles>(arguments.at(index));
}

// Compares with an absolute tolerance, where 0 demands exact equality. A failing QVERIFY2 returns
// from this helper only: the test is marked as failed, but the calling function goes on with its
// next line.
void CompareArrays(const Doubles &actual, std::initializer_list<double> expected, double tolerance,
                   const char *what)
{
    // The size is checked first so that the loop cannot read past the end of the actual array.
    QVERIFY2(actual.size() == int(expected.size()), what);
    int i = 0;
    for (double x : expected) {
        QVERIFY2(std::fabs(actual[i] - x) <= tolerance,
                 qPrintable(QStringLiteral("%1[%2]: %3 instead of %4").arg(what).arg(i).arg(actual[i]).arg(x)));
        ++i;
    }
}

} // namespace

class tst_ProfileStatistics : public QObject
{
    Q_OBJECT

private slots:
    void validRange_data();
    void validRange();
    void validRangeOfEmptyProfile();
    void thirteenFigures();
    void thirteenFiguresKeepTimingAndPercentages();
    void thirteenFiguresFailure();
    void thirteenFiguresWithTarget();
    void validValueFigures();
    void setters();
    void reelStatistics();
    void shortReelEndsSilently();
    void sparseZoneLosesItsMean();
    void shortAndTextProfiles();
    void clockNumbersTheReel();
    void notSetUpDoesNothing();
    void destructionEmitsTheReel();
};

// Zones are counted from 1 here, and an expected range of 0 to 0 means that none was found. As
// input, a first or last of 0 stands for the profile's own end. A last below 0 counts back from
// the end, so -1 with six zones gives 5.
void tst_ProfileStatistics::validRange_data()
{
    QTest::addColumn<Doubles>("profile");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expectedFirst");
    QTest::addColumn<int>("expectedLast");
    QTest::addColumn<bool>("found");

    // Mode 0 (or below): the given range, clamped, no search.
    QTest::newRow("mode 0, last -1 counts back") << Profile({1, 2, 3, 4, 5, 6}) << 2 << -1 << 0 << 2 << 5 << true;
    QTest::newRow("mode 0, whole profile") << Profile({0, 0, 3, 0}) << 0 << 0 << 0 << 1 << 4 << true;
    QTest::newRow("mode 0, clamped") << Profile({1, 2, 3}) << 7 << 9 << 0 << 3 << 3 << true;
    QTest::newRow("mode 0, crossed") << Profile({1, 2, 3, 4}) << 4 << 2 << 0 << 0 << 0 << false;
    QTest::newRow("mode -1 like 0") << Profile({0, 1, 0}) << 0 << 0 << -1 << 1 << 3 << true;
    // Counting back 9 from 3 zones falls below the profile, so last is clamped to 1 and not
    // reported as a failure.
    QTest::newRow("mode 0, far negative last") << Profile({1, 2, 3}) << 0 << -9 << 0 << 1 << 1 << true;

    // Mode 1: zero edges, or flat edge runs, are cut off.
    QTest::newRow("mode 1, zero edges") << Profile({0, 0, 5, 6, 7, 0}) << 0 << 0 << 1 << 3 << 5 << true;
    // The edges 4 and 6 differ, yet both runs are cut because each repeats its edge value. Only
    // the 5 in zone 4 is left.
    QTest::newRow("mode 1, flat runs") << Profile({4, 4, 4, 5, 6, 6}) << 0 << 0 << 1 << 4 << 4 << true;
    QTest::newRow("mode 1, equal edges") << Profile({3, 5, 3}) << 0 << 0 << 1 << 2 << 2 << true;
    // The edges differ and neither is repeated next to itself, so there is no flat run to cut.
    QTest::newRow("mode 1, different edges kept") << Profile({3, 5, 4}) << 0 << 0 << 1 << 1 << 3 << true;
    QTest::newRow("mode 1, all zero") << Profile({0, 0, 0, 0}) << 0 << 0 << 1 << 0 << 0 << false;
    QTest::newRow("mode 1, flat profile") << Profile({2, 2, 2, 2}) << 0 << 0 << 1 << 0 << 0 << false;
    QTest::newRow("mode 1, within a given range") << Profile({9, 0, 4, 5, 0, 9}) << 2 << 5 << 1 << 3 << 4 << true;
    QTest::newRow("mode 1, one zone") << Profile({5}) << 0 << 0 << 1 << 1 << 1 << true;
    // One zero edge is enough to make zeros the mark of an invalid zone. The run of two 7s then
    // counts as measured and stays.
    QTest::newRow("mode 1, only one edge zero") << Profile({7, 7, 5, 0}) << 0 << 0 << 1 << 1 << 3 << true;

    // Mode 2: zero edges only.
    QTest::newRow("mode 2, no zero edges") << Profile({4, 4, 4, 5, 6, 6}) << 0 << 0 << 2 << 1 << 6 << true;
    QTest::newRow("mode 2, zero edges") << Profile({0, 3, 4, 0}) << 0 << 0 << 2 << 2 << 3 << true;

    // Modes 3 to 100: edge outliers beyond mode % of the mean are trimmed as well.
    QTest::newRow("mode 10, trimmed to one") << Profile({5, 1, 2, 3, 5}) << 0 << 0 << 10 << 3 << 3 << true;
    // The mean is 60.6 / 5 = 12.12, so 10 % allows about 10.91 to 13.33. No zone lies within that,
    // the outlier 20 having pulled the mean away from the others, and the trimming uses up the
    // whole range.
    QTest::newRow("mode 10, all trimmed") << Profile({10, 10.5, 20, 10.2, 9.9}) << 0 << 0 << 10 << 0 << 0 << false;
    // The equal edges go first, which leaves 1, 2 and 3 with mean 2. The limits at 50 % are 1 and
    // 3, and values exactly on a limit are kept. At 10 % the same profile shrinks to the 2 alone.
    QTest::newRow("mode 50, nothing trimmed") << Profile({5, 1, 2, 3, 5}) << 0 << 0 << 50 << 2 << 4 << true;
    // The mean is taken after the zero edges are cut: 63 / 4 = 15.75, with limits of 7.875 and
    // 23.625. Only the 30 falls outside.
    QTest::newRow("mode 50, zero edges then trim") << Profile({0, 10, 11, 12, 30, 0}) << 0 << 0 << 50 << 2 << 4 << true;
    QTest::newRow("mode 101, no trimming") << Profile({5, 1, 2, 3, 5}) << 0 << 0 << 101 << 2 << 4 << true;
}

void tst_ProfileStatistics::validRange()
{
    QFETCH(Doubles, profile);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, mode);
    QFETCH(int, expectedFirst);
    QFETCH(int, expectedLast);
    QFETCH(bool, found);
    // The call overwrites first and last, so from here on they hold the range found and no longer
    // the row's input.
    QCOMPARE(ProfileStatistics::CalculateProfileStatistics(profile, first, last, mode), found);
    QCOMPARE(first, expectedFirst);
    QCOMPARE(last, expectedLast);
}

void tst_ProfileStatistics::validRangeOfEmptyProfile()
{
    int first = 3;
    int last = 4;
    QVERIFY(!ProfileStatistics::CalculateProfileStatistics(Doubles(), first, last, 1));
    // An empty profile leaves the range arguments alone, whereas a search that finds nothing sets
    // both to 0.
    QCOMPARE(first, 3);
    QCOMPARE(last, 4);
}

void tst_ProfileStatistics::thirteenFigures()
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    Doubles result;
    QVERIFY(ProfileStatistics::CalculateProfileStatistics(Profile({0, 2, 4, 0}), result, 1, 0, 0));
    QCOMPARE(result.size(), 13);
    // Entries 0 and 1 are the first and last valid zone, 2 to 4 the maximum, mean and minimum, 5
    // the spread and 6 two sigma. For 2 and 4 the variance is 2 / (2 - 1), so two sigma is 2 *
    // sqrt(2) = 2.828. Entries 7 and 8 give spread and two sigma as percentages of the mean.
    QCOMPARE(result[0], 2.0);
    QCOMPARE(result[1], 3.0);
    QCOMPARE(result[2], 4.0);
    QCOMPARE(result[3], 3.0);
    QCOMPARE(result[4], 2.0);
    QCOMPARE(result[5], 2.0);
    QCOMPARE(result[6], 2.828);
    QCOMPARE(result[7], 66.667);
    QCOMPARE(result[8], 94.281);  // from the unrounded two sigma
    // First computation into this result: no interval yet.
    QCOMPARE(result[9], 0.0);
    QCOMPARE(result[10], 0.0);
    // The clock is read before and after the call, because the exact millisecond of the
    // computation cannot be known.
    QVERIFY(result[11] >= before && result[11] <= QDateTime::currentMSecsSinceEpoch());
    QCOMPARE(result[12], result[11]);

    // Every zone of the range counts, zero or not (mode 0 over the whole profile).
    QVERIFY(ProfileStatistics::CalculateProfileStatistics(Profile({0, 2, 4, 0}), result, 0, 0, 0));
    QCOMPARE(result[0], 1.0);
    QCOMPARE(result[1], 4.0);
    QCOMPARE(result[3], 1.5);
    QCOMPARE(result[4], 0.0);
    QCOMPARE(result[6], 3.830);  // 2 * sqrt(11 / 3)

    // One zone: two sigma 0.
    QVERIFY(ProfileStatistics::CalculateProfileStatistics(Profile({0, 7, 0}), result, 1, 0, 0));
    QCOMPARE(result[2], 7.0);
    QCOMPARE(result[6], 0.0);
    QCOMPARE(result[8], 0.0);
}

void tst_ProfileStatistics::thirteenFiguresKeepTimingAndPercentages()
{
    // A result of 13 entries carries its timing over.
    Doubles result(13);
    // The array starts out without defined values, and the function reads the old timing from it,
    // so it has to be filled first.
    std::fill(result.begin(), result.end(), 0.0);
    result[7] = 55;
    result[8] = 66;
    result[9] = 7;
    result[11] = 1000;  // ms since the epoch of the previous computation
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Mean 0: the percentages are left as they were.
    QVERIFY(ProfileStatistics::CalculateProfileStatistics(Profile({-1, 1}), result, 0, 0, 0));
    QCOMPARE(result[3], 0.0);
    QCOMPARE(result[7], 55.0);
    QCOMPARE(result[8], 66.0);
    // The old interval of 7 moves from entry 9 to entry 10 and the old time from 11 to 12, before
    // the new ones are written. The interval is in seconds, the times in milliseconds.
    QCOMPARE(result[10], 7.0);
    QCOMPARE(result[12], 1000.0);
    QVERIFY(result[11] >= before);
    QCOMPARE(result[9], (result[11] - 1000) / 1000);
}

void tst_ProfileStatistics::thirteenFiguresFailure()
{
    Doubles result = Profile({1, 2, 3});  // wrong size: replaced
    QVERIFY(!ProfileStatistics::CalculateProfileStatistics(Profile({0, 0, 0}), result, 1, 0, 0));
    // Even a failed search replaces an array of the wrong size by 13 zeros, so a caller can index
    // the result without looking at the return value.
    QCOMPARE(result.size(), 13);
    for (double x : result)
        QCOMPARE(x, 0.0);
}

void tst_ProfileStatistics::thirteenFiguresWithTarget()
{
    Doubles result;
    QVERIFY(ProfileStatistics::CalculateProfileStatistics(Profile({0, 2, 4, 0}), result, 10.0, 1, 0, 0));
    // The percentages now refer to the target: 2 / 10 is 20 %. The rounded 2.828 gives 28.28,
    // where the unrounded two sigma would give 28.284.
    QCOMPARE(result[7], 20.0);
    QCOMPARE(result[8], 28.28);  // from the rounded two sigma

    // A target of 0 keeps the percentages of the mean.
    QVERIFY(ProfileStatistics::CalculateProfileStatistics(Profile({0, 2, 4, 0}), result, 0.0, 1, 0, 0));
    QCOMPARE(result[7], 66.667);

    // An empty profile leaves the result untouched.
    Doubles untouched = Profile({1, 2});
    QVERIFY(!ProfileStatistics::CalculateProfileStatistics(Doubles(), untouched, 10.0, 1, 0, 0));
    QCOMPARE(untouched.size(), 2);
    QVERIFY(!ProfileStatistics::CalculateProfileStatistics(Profile({0, 0}), untouched, 10.0, 1, 0, 0));
    QCOMPARE(untouched.size(), 13);
}

void tst_ProfileStatistics::validValueFigures()
{
    double max = 0, mean = 0, min = 0, sigma2 = 0;
    // This overload picks valid values one by one instead of searching for a range. Zero and 1e-7
    // count as not measured, but the negative value is valid, leaving 2, 4 and -3 with mean 1. The
    // squared deviations add up to 26, and 26 / 2 = 13.
    QCOMPARE(ProfileStatistics::CalculateProfileStatistics(Profile({0, 2, 4, 1e-7, -3}), max, mean, min, sigma2), 3);
    QCOMPARE(max, 4.0);
    QCOMPARE(min, -3.0);
    QCOMPARE(mean, 1.0);
    QCOMPARE(sigma2, 2 * std::sqrt(13.0));

    QCOMPARE(ProfileStatistics::CalculateProfileStatistics(Profile({0, 5}), max, mean, min, sigma2), 1);
    QCOMPARE(mean, 5.0);
    QCOMPARE(sigma2, 0.0);

    QCOMPARE(ProfileStatistics::CalculateProfileStatistics(Profile({0, 0}), max, mean, min, sigma2), 0);
    // With no valid value the extremes come back as -1000000 and 1000000, so the maximum lies
    // below the minimum. A caller must check the returned count before using them.
    QCOMPARE(max, -1000000.0);
    QCOMPARE(min, 1000000.0);
    QCOMPARE(mean, 0.0);
}

void tst_ProfileStatistics::setters()
{
    ProfileStatistics none;
    // The signal and the getter share one name, so the overload has to be chosen by its argument
    // type.
    QSignalSpy minSpy(&none, qOverload<int>(&ProfileStatistics::profileCountMin));
    none.setProfileCountMin(0);
    QCOMPARE(none.profileCountMin(), 1);
    QCOMPARE(minSpy.count(), 1);
    none.setProfileCountMin(1);
    QCOMPARE(minSpy.count(), 1);  // unchanged: no signal
    none.setProfileCountMax(10);
    // The maximum is limited to the number of MD entries, and that is still 0 here.
    QCOMPARE(none.profileCountMax(), 0);  // no MD entries yet

    ProfileStatistics stats(10, 100, 3);
    QSignalSpy maxSpy(&stats, qOverload<int>(&ProfileStatistics::profileCountMax));
    QCOMPARE(stats.profileCountMax(), 100);
    stats.setProfileCountMax(500);
    QCOMPARE(stats.profileCountMax(), 100);
    QCOMPARE(maxSpy.count(), 0);
    stats.setProfileCountMax(40);
    QCOMPARE(stats.profileCountMax(), 40);
    QCOMPARE(maxSpy.count(), 1);
    stats.setProfileCountMin(60);
    // The minimum is held at or below the current maximum, so 60 becomes 40.
    QCOMPARE(stats.profileCountMin(), 40);

    QSignalSpy reelSpy(&stats, qOverload<qulonglong>(&ProfileStatistics::reelNumber));
    QCOMPARE(stats.reelNumber(), 3ULL);
    stats.setReelNumber(3);  // the same: nothing
    QCOMPARE(reelSpy.count(), 0);
    stats.setReelNumber(12);
    QCOMPARE(stats.reelNumber(), 12ULL);
    QCOMPARE(reelSpy.count(), 1);
    QCOMPARE(reelSpy.at(0).at(0).toULongLong(), 12ULL);
    stats.setReelNumber(0);  // remembered, but the current reel keeps its number
    QCOMPARE(stats.reelNumber(), 12ULL);
    QCOMPARE(reelSpy.count(), 2);

    // With profileCountMax 0, the MD size becomes the reel length.
    ProfileStatistics later;
    later.initialize2DStatistics(100, 20);
    QCOMPARE(later.profileCountMax(), 20);
}

void tst_ProfileStatistics::reelStatistics()
{
    // Four zones, a reel of three profiles and the number 7. The minimum is set to 1 so that even
    // a reel of one profile sends its results when it ends.
    ProfileStatistics stats(4, 3, 7);
    stats.setProfileCountMin(1);
    QCOMPARE(stats.reelNumber(), 7ULL);

    QStringList order;
    connect(&stats, &ProfileStatistics::UpdateScanGeneral2DStatistics, this, [&] { order << "scan general"; });
    connect(&stats, &ProfileStatistics::UpdateScanCdProfile2DStatistics, this, [&] { order << "scan cd"; });
    connect(&stats, &ProfileStatistics::UpdateScanMdProfile2DStatistics, this, [&] { order << "scan md"; });
    connect(&stats, &ProfileStatistics::UpdateReelGeneral2DStatistics, this, [&] { order << "reel general"; });
    connect(&stats, &ProfileStatistics::UpdateReelCdProfile2DStatistics, this, [&] { order << "reel cd"; });
    connect(&stats, &ProfileStatistics::UpdateReelMdProfile2DStatistics, this, [&] { order << "reel md"; });
    connect(&stats, qOverload<qulonglong>(&ProfileStatistics::reelNumber), this,
            [&](qulonglong n) { order << QStringLiteral("reel number %1").arg(n); });
    QSignalSpy scanGeneral(&stats, &ProfileStatistics::UpdateScanGeneral2DStatistics);
    QSignalSpy scanCd(&stats, &ProfileStatistics::UpdateScanCdProfile2DStatistics);
    QSignalSpy scanMd(&stats, &ProfileStatistics::UpdateScanMdProfile2DStatistics);
    QSignalSpy reelGeneral(&stats, &ProfileStatistics::UpdateReelGeneral2DStatistics);
    QSignalSpy reelCd(&stats, &ProfileStatistics::UpdateReelCdProfile2DStatistics);
    QSignalSpy reelMd(&stats, &ProfileStatistics::UpdateReelMdProfile2DStatistics);

    // Zone 0 is never measured; profile 2 is profile 1 moved up by 2 (pure MD), profile 3
    // changes the shape (residual).
    stats.calculate2DStatistics(Scan({0, 2, 4, 6}), 1);
    QCOMPARE(order, QStringList({"scan general", "scan cd", "scan md"}));
    QList<double> g = ToList(scanGeneral.last().at(0).value<JorvVArray>());
    QCOMPARE(g.size(), 20);
    // Entry 0 is the reel number, 1 the profile count and 2 the mean of the second call argument.
    // Then come maximum, mean, minimum and two sigma, first for the CD means in entries 3 to 6,
    // then for the MD means in 7 to 10. Zone 0 is left out, so the minimum is 2 and not 0.
    QCOMPARE(g.mid(0, 11), QList<double>({7, 1, 1, 6, 4, 2, 4, 4, 4, 4, 0}));
    // Entries 11 to 14 repeat the four figures over all valid values, and 15 is the residual. The
    // last four give the CD, MD, total and residual two sigma as percentages of the total mean:
    // here 4 / 4 is 100 %.
    QCOMPARE(g.mid(11, 9), QList<double>({6, 4, 2, 4, 0, 100, 0, 100, 0}));
    CompareArrays(ArrayArgument(scanCd.last(), 1), {0, 2, 4, 6}, 1e-12, "cdMean after one");
    CompareArrays(ArrayArgument(scanMd.last(), 1), {4, 0, 0}, 1e-12, "mdMean after one");

    stats.calculate2DStatistics(Scan({0, 4, 6, 8}), 1);
    g = ToList(scanGeneral.last().at(0).value<JorvVArray>());
    QCOMPARE(g.mid(1, 10), QList<double>({2, 1, 7, 5, 3, 4, 6, 5, 4, 2.83}));
    QCOMPARE(g.mid(11, 5), QList<double>({8, 5, 2, 4.2, 0}));  // additive change: no residual

    stats.calculate2DStatistics(Scan({0, 5, 4, 6}), 0);
    QCOMPARE(stats.profileCount(), 3);
    g = ToList(scanGeneral.last().at(0).value<JorvVArray>());
    // The second arguments 1, 1 and 0 average to 0.67. The nine values have squared deviations
    // adding up to 24, so the total is 2 * sqrt(24 / 8) = 3.46. With the CD and MD means taken
    // out, squares of 4 remain, and 2 * sqrt(4 / 9) = 1.33. The percentage 61.1 comes from the
    // unrounded 3.055, since 3.06 would give 61.2.
    QCOMPARE(g, QList<double>({7, 3, 0.67, 6.67, 5, 3.67, 3.06, 6, 5, 4, 2,
                               8, 5, 2, 3.46, 1.33, 61.1, 40, 69.28, 26.67}));
    // The list of doubles above would hide the type: the reel number must stay an integer in the
    // variant.
    QCOMPARE(scanGeneral.last().at(0).value<JorvVArray>().at(0).userType(), int(QMetaType::ULongLong));
    const QList<QVariant> cd = scanCd.last();
    CompareArrays(ArrayArgument(cd, 0), {0, 11.0 / 3, 5, 7}, 1e-9, "cdMax");
    CompareArrays(ArrayArgument(cd, 1), {0, 11.0 / 3, 14.0 / 3, 20.0 / 3}, 1e-9, "cdMean");
    CompareArrays(ArrayArgument(cd, 2), {0, 2, 4, 6}, 1e-9, "cdMin");
    CompareArrays(ArrayArgument(cd, 3), {0, 2 * std::sqrt(7.0 / 3), 2 * std::sqrt(4.0 / 3), 2 * std::sqrt(4.0 / 3)},
                  1e-9, "cdSigma2");
    const QList<QVariant> md = scanMd.last();
    CompareArrays(ArrayArgument(md, 0), {6, 8, 6}, 1e-12, "mdMax");
    CompareArrays(ArrayArgument(md, 1), {4, 6, 5}, 1e-12, "mdMean");
    CompareArrays(ArrayArgument(md, 2), {2, 4, 4}, 1e-12, "mdMin");
    CompareArrays(ArrayArgument(md, 3), {4, 4, 2}, 1e-12, "mdSigma2");
    // The third profile fills the reel but does not end it. The reel signals wait for the next
    // profile or for an explicit change.
    QCOMPARE(reelGeneral.count(), 0);

    // The fourth profile finishes the reel of three first and starts reel 8.
    order.clear();
    stats.calculate2DStatistics(Scan({0, 1, 1, 1}), 0);
    // The old reel's results have to go out before the number changes, and the new scan's figures
    // after it. Otherwise a receiver would file them under the wrong reel.
    QCOMPARE(order, QStringList({"reel general", "reel cd", "reel md", "reel number 8", "scan general",
                                 "scan cd", "scan md"}));
    QCOMPARE(ToList(reelGeneral.last().at(0).value<JorvVArray>()), g);
    CompareArrays(ArrayArgument(reelCd.last(), 1), {0, 11.0 / 3, 14.0 / 3, 20.0 / 3}, 1e-9, "reel cdMean");
    CompareArrays(ArrayArgument(reelMd.last(), 1), {4, 6, 5}, 1e-12, "reel mdMean");
    QCOMPARE(stats.reelNumber(), 8ULL);
    QCOMPARE(stats.profileCount(), 1);
    g = ToList(scanGeneral.last().at(0).value<JorvVArray>());
    QCOMPARE(g.mid(0, 5), QList<double>({8, 1, 0, 1, 1}));
    CompareArrays(ArrayArgument(scanCd.last(), 0), {0, 1, 1, 1}, 1e-12, "new reel cdMax");
    CompareArrays(ArrayArgument(scanMd.last(), 1), {1, 0, 0}, 1e-12, "new reel mdMean");

    // A reel change with a number of its own.
    order.clear();
    stats.initialize2DStatistics(0, 0, 42);
    QCOMPARE(order, QStringList({"reel general", "reel cd", "reel md", "reel number 42"}));
    QCOMPARE(stats.reelNumber(), 42ULL);
    QCOMPARE(stats.profileCount(), 0);
    // The next automatic number continues from the base number, not from 42.
    stats.calculate2DStatistics(Scan({0, 1, 1, 1}), 0);
    stats.initialize2DStatistics();
    // Ending reel 7 moved the base number on to 8, and the explicit 42 did not touch it. So the
    // next number is 9, not 43.
    QCOMPARE(stats.reelNumber(), 9ULL);
}

void tst_ProfileStatistics::shortReelEndsSilently()
{
    ProfileStatistics stats(3, 5, 20);
    stats.setProfileCountMin(3);
    QSignalSpy reelGeneral(&stats, &ProfileStatistics::UpdateReelGeneral2DStatistics);
    stats.calculate2DStatistics(Scan({1, 2, 3}));
    stats.calculate2DStatistics(Scan({1, 2, 3}));
    stats.initialize2DStatistics();
    QCOMPARE(reelGeneral.count(), 0);
    // Two profiles are below the minimum of three, so the reel is dropped without signals and does
    // not use up its number. The next three profiles are enough, and only then does the number
    // move on to 21.
    QCOMPARE(stats.reelNumber(), 20ULL);  // the number is used again
    for (int i = 0; i < 3; ++i)
        stats.calculate2DStatistics(Scan({1, 2, 3}));
    stats.initialize2DStatistics();
    QCOMPARE(reelGeneral.count(), 1);
    QCOMPARE(stats.reelNumber(), 21ULL);
}

void tst_ProfileStatistics::sparseZoneLosesItsMean()
{
    ProfileStatistics stats(2, 10, 1);
    QSignalSpy scanCd(&stats, &ProfileStatistics::UpdateScanCdProfile2DStatistics);
    stats.calculate2DStatistics(Scan({5, 3}));
    // Zone 0 is measured in the first profile only, so its share falls with each pass: 1 in 4 is
    // still a quarter, while 1 in 5 is below it and clears the mean, maximum and minimum. Zone 1
    // is measured each time and must not be affected.
    for (int i = 2; i <= 5; ++i) {
        stats.calculate2DStatistics(Scan({0, 3}));
        const Doubles mean = ArrayArgument(scanCd.last(), 1);
        const Doubles max = ArrayArgument(scanCd.last(), 0);
        const Doubles min = ArrayArgument(scanCd.last(), 2);
        if (i <= 4) {
            // Valid in a quarter of the profiles or more: the mean stands.
            QCOMPARE(mean[0], 5.0);
            QCOMPARE(max[0], 5.0);
        } else {
            QCOMPARE(mean[0], 0.0);
            QCOMPARE(max[0], 0.0);
            QCOMPARE(min[0], 0.0);
        }
        QCOMPARE(mean[1], 3.0);
    }
}

void tst_ProfileStatistics::shortAndTextProfiles()
{
    ProfileStatistics stats(4, 5, 1);
    QSignalSpy scanCd(&stats, &ProfileStatistics::UpdateScanCdProfile2DStatistics);
    QSignalSpy scanGeneral(&stats, &ProfileStatistics::UpdateScanGeneral2DStatistics);
    stats.calculate2DStatistics(Scan({QStringLiteral("bad"), 2.0}));
    // Text that is no number and zones missing at the end of a short profile both count as not
    // measured, and appear as 0.
    CompareArrays(ArrayArgument(scanCd.last(), 1), {0, 2, 0, 0}, 0, "cdMean");
    const QList<double> g = ToList(scanGeneral.last().at(0).value<JorvVArray>());
    QCOMPARE(g.at(11), 2.0);  // total maximum: one valid value
    QCOMPARE(g.at(13), 2.0);

    // A longer profile: the zones beyond the zone count are not read.
    stats.calculate2DStatistics(Scan({1, 1, 1, 1, 99, 99}));
    // Zone 1 averages 2 and 1 to 1.5. The other zones have a mean of 1 and not 0.5, because the
    // unmeasured entries of the first profile are not counted in the divisor.
    CompareArrays(ArrayArgument(scanCd.last(), 1), {1, 1.5, 1, 1}, 1e-12, "cdMean");
}

void tst_ProfileStatistics::clockNumbersTheReel()
{
    // With no number given the reel is named after the time of day, 14:05 giving 1405. The clock
    // is read on both sides of the constructor because the minute may change in between, and
    // either reading is then right.
    const qulonglong before = QTime::currentTime().toString("hhmm").toULongLong();
    ProfileStatistics stats(3, 4, 0);
    const qulonglong after = QTime::currentTime().toString("hhmm").toULongLong();
    QVERIFY(stats.reelNumber() == before || stats.reelNumber() == after);

    // A reel number of 0 with no base number: the clock again.
    stats.calculate2DStatistics(Scan({1, 2, 3}));
    const qulonglong before2 = QTime::currentTime().toString("hhmm").toULongLong();
    stats.initialize2DStatistics(0, 0, 0);
    const qulonglong after2 = QTime::currentTime().toString("hhmm").toULongLong();
    QVERIFY(stats.reelNumber() == before2 || stats.reelNumber() == after2);
}

void tst_ProfileStatistics::notSetUpDoesNothing()
{
    // With zero zones there is nowhere to collect values, so a scan is ignored: no signal, and the
    // profile count stays 0. Giving the sizes later through initialize2DStatistics makes the same
    // object work.
    ProfileStatistics stats(0, 5, 2);
    QSignalSpy scanGeneral(&stats, &ProfileStatistics::UpdateScanGeneral2DStatistics);
    stats.calculate2DStatistics(Scan({1, 2, 3}));
    QCOMPARE(scanGeneral.count(), 0);
    QCOMPARE(stats.profileCount(), 0);
    stats.initialize2DStatistics(3, 5, 2);
    stats.calculate2DStatistics(Scan({1, 2, 3}));
    QCOMPARE(scanGeneral.count(), 1);
}

void tst_ProfileStatistics::destructionEmitsTheReel()
{
    auto stats = std::make_unique<ProfileStatistics>(3, 5, 30);
    stats->setProfileCountMin(2);
    QList<double> general;
    QList<qulonglong> numbers;
    connect(stats.get(), &ProfileStatistics::UpdateReelGeneral2DStatistics, this,
            [&](const JorvVArray &g) { general = ToList(g); });
    connect(stats.get(), qOverload<qulonglong>(&ProfileStatistics::reelNumber), this,
            [&](qulonglong n) { numbers << n; });
    stats->calculate2DStatistics(Scan({1, 2, 3}));
    stats->calculate2DStatistics(Scan({3, 2, 1}));
    // The destructor ends the reel and sends its signals, so the lambdas run during this call.
    // They write to lists declared after the pointer, which are destroyed before it at the end of
    // the function. The object must therefore be released here by hand, while the lists still
    // exist.
    stats.reset();
    QCOMPARE(general.size(), 20);
    QCOMPARE(general.at(0), 30.0);
    QCOMPARE(general.at(1), 2.0);
    // The number moves on at destruction too, from 30 to 31, because the reel reached its minimum
    // of two profiles.
    QCOMPARE(numbers, QList<qulonglong>({31}));

    // A reel below the minimum emits nothing at destruction.
    stats = std::make_unique<ProfileStatistics>(3, 5, 40);
    stats->setProfileCountMin(2);
    // The list still holds the first object's figures and must be emptied, or the final check
    // would fail without any new signal.
    general.clear();
    connect(stats.get(), &ProfileStatistics::UpdateReelGeneral2DStatistics, this,
            [&](const JorvVArray &g) { general = ToList(g); });
    stats->calculate2DStatistics(Scan({1, 2, 3}));
    stats.reset();
    QVERIFY(general.isEmpty());
}

// Like the other test program this one runs without a display, and it includes its own moc output
// because its test class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ProfileStatistics)
#include "tst_profilestatistics.moc"
