// Raw scanner profile checks: placement with offset and reversal, flags,
// hole filling, edge detection with its history, and every rejection text of
// profile #1 and #2.

#include "cdcontrolharness.h"

#include <QtTest>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::statisticsOf;
using cdcontrol::test::toVariants;

namespace {

// 100 databoxes of a slightly wavy profile around 50.
DoubleArray wavy(int databoxes = 100)
{
    DoubleArray out;
    for (int i = 0; i < databoxes; ++i)
        out.append(50.0 + (i % 7) * 0.5);
    return out;
}

} // namespace

// Covers the steps of the raw profile check, first one by one through ReadRawProfile,
// FillProfileHoles and the two edge checks, then together through the checks for profile #1 and
// #2. A databox holding 0 counts as empty throughout: averages leave it out, holes are made of it
// and edges are cut by writing it.
class TestCdRawProfile : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void fillHoles();
    void lowerEdgeHistory_data();
    void lowerEdgeHistory();
    void upperEdge();
    void ignoreEdges();
    void edgesNeedALimit();
    void rejections_data();
    void rejections();
    void acceptedOnceThenIdentical();
    void debugLines();
};

void TestCdRawProfile::placement_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<int>("index");
    QTest::addColumn<DoubleArray>("received");
    QTest::addColumn<DoubleArray>("expected");
    QTest::addColumn<double>("average");

    const DoubleArray seq{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("plain") << 0 << false << 0 << seq << seq << 5.5;
    // A value goes to its position minus the offset, so 1 lands at index 5. The values 6 to 10
    // fall off the end, and the average covers the five that were placed.
    QTest::newRow("offset -5") << -5 << false << 0 << seq << DoubleArray{0, 0, 0, 0, 0, 1, 2, 3, 4, 5} << 3.0;
    // This row expects the same placement as offset 0.
    QTest::newRow("offset +5") << 5 << false << 0 << seq << seq << 5.5;
    // Only two values fit from index 8 on; the rest is dropped without an error.
    QTest::newRow("index 8") << 0 << false << 8 << seq << DoubleArray{0, 0, 0, 0, 0, 0, 0, 0, 1, 2} << 1.5;
    // Reversal mirrors positions over all 10 databoxes, so the first value received lands in the
    // last one.
    QTest::newRow("reversed") << 0 << true << 0 << DoubleArray{1, 2, 3} << DoubleArray{0, 0, 0, 0, 0, 0, 0, 3, 2, 1}
                              << 2.0;
    // The limit of 100000 is itself accepted and anything beyond it, of either sign, becomes 0.
    // The average of 100000 shows that empty databoxes are not counted.
    QTest::newRow("out of range") << 0 << false << 0 << DoubleArray{100001, -100001, 100000, 0}
                                  << DoubleArray{0, 0, 100000, 0, 0, 0, 0, 0, 0, 0} << 100000.0;
}

void TestCdRawProfile::placement()
{
    QFETCH(int, offset);
    QFETCH(bool, reversed);
    QFETCH(int, index);
    QFETCH(DoubleArray, received);
    QFETCH(DoubleArray, expected);
    QFETCH(double, average);
    EngineHarness e;
    e.start(2, 10);
    e.m_scannerProfileOffset = offset;
    e.m_scannerProfileReversed = reversed;
    DoubleArray profile;
    // A start value that no row expects, so an average that was never written would be noticed.
    double mean = -1.0;
    QVERIFY(e.ReadRawProfile(toVariants(received), index, profile, e.m_scannerProfileRawFlags, mean));
    QCOMPARE(profile, expected);
    QCOMPARE(mean, average);
}

// Checks which gaps get closed, then how flags and unreadable values act on the reading that comes
// before.
void TestCdRawProfile::fillHoles()
{
    EngineHarness e;
    e.start(2, 10);
    DoubleArray profile{0, 0, 5, 0, 5, 0, 0, 5, 0, 0};
    QVERIFY(e.FillProfileHoles(profile, 5.0));
    // Only the single empty databox at index 3 is closed. The gap of two at 5 and 6 stays, and so
    // do the empty ends.
    QCOMPARE(profile, DoubleArray({0, 0, 5, 5, 5, 0, 0, 5, 0, 0}));
    // An average of 0 makes the filling fail.
    QVERIFY(!e.FillProfileHoles(profile, 0.0));

    // Flags keep a databox empty, the filling then closes it.
    e.m_scannerProfileRawFlags[3] = 1;
    double mean = 0.0;
    // The 9 falls on the flagged databox and is dropped, so the average is 4; with it, it would be
    // 25 / 5 = 5.
    QVERIFY(e.ReadRawProfile(toVariants(DoubleArray{4, 4, 4, 9, 4}), 0, profile, e.m_scannerProfileRawFlags, mean));
    QCOMPARE(profile.at(3), 0.0);
    QCOMPARE(mean, 4.0);
    // A value that is not a number ends the reading.
    JorvVArray bad = toVariants(DoubleArray{1, 2});
    bad.append(QStringLiteral("abc"));
    // One unreadable entry fails the whole reading, although the two before it are valid.
    QVERIFY(!e.ReadRawProfile(bad, 0, profile, e.m_scannerProfileRawFlags, mean));
}

void TestCdRawProfile::lowerEdgeHistory_data()
{
    QTest::addColumn<EdgeHistory>("before");
    QTest::addColumn<EdgeHistory>("after");
    QTest::addColumn<int>("edge");
    // The new edge 7 goes in front and the oldest entry, 5, drops out. The cut uses the largest of
    // the four, 9, so a profile that widens is followed only after the older edges have left the
    // history.
    QTest::newRow("innermost of four") << EdgeHistory{9, 8, 0, 5} << EdgeHistory{7, 9, 8, 0} << 9;
    // A third of 100 databoxes ends at 33, so 40 stays in the history but is passed over for the
    // cut, leaving 8.
    QTest::newRow("beyond a third ignored") << EdgeHistory{40, 8, 0, 0} << EdgeHistory{7, 40, 8, 0} << 8;
    // An edge further in than the stored ones is the largest at once and needs no waiting.
    QTest::newRow("narrowing at once") << EdgeHistory{3, 3, 3, 3} << EdgeHistory{7, 3, 3, 3} << 7;
}

void TestCdRawProfile::lowerEdgeHistory()
{
    QFETCH(EdgeHistory, before);
    QFETCH(EdgeHistory, after);
    QFETCH(int, edge);
    EngineHarness e;
    e.start(10, 100);
    // Flat 0 up to databox 4, a jump at 5 and 6, steady from 7 on.
    DoubleArray p = wavy();
    for (int i = 0; i < 5; ++i)
        p[i] = 0.0;
    p[5] = 10.0;
    p[6] = 30.0;
    // The steps of 10 and 20 exceed the limit of 5 and the step from 30 to 31 does not, so the
    // edge found is 7. The rise to 50.5 right after it no longer matters.
    p[7] = 31.0;
    EdgeHistory history = before;
    QVERIFY(e.CheckLowerProfileEdges(p, 5.0, history));
    QCOMPARE(history, after);
    // Everything before the edge in use is emptied, even valid values: with edge 9, databoxes 7
    // and 8 are lost too.
    for (int i = 0; i < edge; ++i)
        QCOMPARE(p.at(i), 0.0);
    QVERIFY(p.at(edge) != 0.0);
}

// The mirror of the lower edge: the search runs inward from the last databox and the innermost
// edge is the smallest entry.
void TestCdRawProfile::upperEdge()
{
    EngineHarness e;
    e.start(10, 100);
    e.verbose = 1;
    DoubleArray p = wavy();
    for (int i = 95; i < 100; ++i)
        p[i] = 0.0;
    p[94] = 10.0;
    p[93] = 30.0;
    p[92] = 31.0;
    // 99 is the last index and stands for no cut on this side, as 0 does on the lower one.
    EdgeHistory history{99, 99, 99, 99};
    // The line shows the history after the new edge has gone in, and then the edge used for the
    // cut.
    QTest::ignoreMessage(QtDebugMsg, "engine: upper profile edges [0..3]: 92 99 99 99 -> 92:");
    QVERIFY(e.CheckUpperProfileEdges(p, 5.0, history));
    QCOMPARE(history, (EdgeHistory{92, 99, 99, 99}));
    for (int i = 93; i < 100; ++i)
        QCOMPARE(p.at(i), 0.0);
    QCOMPARE(p.at(92), 31.0);
    // A flat upper third has no edge.
    DoubleArray flat = Filled<DoubleArray>(100, 40.0);
    QVERIFY(!e.CheckUpperProfileEdges(flat, 5.0, history));
    // Although the check fails, the history still moves on, with 99 in front.
    QCOMPARE(history[0], 99);
}

// In this mode the outer databoxes are judged by level and not by steps: values at or below the
// limit are emptied from the outside in.
void TestCdRawProfile::ignoreEdges()
{
    EngineHarness e;
    e.start(10, 90);
    e.m_scannerProfileIgnoreEdges = true;
    DoubleArray p = Filled<DoubleArray>(90, 50.0);
    p[0] = 3.0;
    p[1] = 4.0;
    p[89] = 2.0;
    EdgeHistory history{1, 2, 3, 4};
    QVERIFY(e.CheckLowerProfileEdges(p, 5.0, history));
    QVERIFY(e.CheckUpperProfileEdges(p, 5.0, history));
    // No edge is searched for, so there is nothing to enter in either history.
    QCOMPARE(history, (EdgeHistory{1, 2, 3, 4}));  // left alone
    QCOMPARE(p.at(1), 0.0);
    QCOMPARE(p.at(2), 50.0);
    QCOMPARE(p.at(89), 0.0);
    // A lower third all at or below the limit fails.
    DoubleArray low = Filled<DoubleArray>(90, 50.0);
    // All 30 databoxes of the lower third sit exactly on the limit, which counts as below it, so
    // no profile is left there.
    for (int i = 0; i < 30; ++i)
        low[i] = 5.0;
    QVERIFY(!e.CheckLowerProfileEdges(low, 5.0, history));
}

void TestCdRawProfile::edgesNeedALimit()
{
    EngineHarness e;
    e.start(10, 100);
    // Keeps the width check from deciding the outcome.
    e.m_scannerProfileMinWidth = 0.0;
    DoubleArray p = wavy();
    p[0] = 0.0;
    p[1] = 20.0;
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(p), 0));
    QCOMPARE(e.m_scannerRawProfile.at(1), 20.0);   // limit 0: no edge is cut
    e.m_scannerProfileEdgeLimit = 10.0;            // 10 % of the average
    // Changes the values so that the second array is not turned down as a repeat. The step at 50
    // is above the limit but lies outside the outer thirds, where edges are looked for.
    p[50] = 60.0;
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(p), 0));
    // The step to 20 and the one from 0 to the level both exceed the limit.
    QCOMPARE(e.m_scannerRawLowerEdges[0], 3);
    // Databox 2 already has the full level of 51 but is cut, as the step of 31 leads to it. The
    // next step is only 0.5, which makes 3 the edge.
    QCOMPARE(e.m_scannerRawProfile.at(2), 0.0);
    QCOMPARE(e.m_scannerRawProfile.at(3), p.at(3));
}

void TestCdRawProfile::rejections_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("text");
    // Entries pair up by index with the texts below, so both lists must keep the same order and
    // length.
    const QStringList problems{"validity", "not a number", "holes", "edges", "statistics", "constant", "narrow"};
    const QStringList texts1{"*** scanner profile raw array invalidated by QCS ***",
                             "*** scanner profile raw array invalid data ***",
                             "*** scanner profile raw array FAILED to fill holes ***",
                             "*** scanner profile raw array FAILED to check edges ***",
                             "*** invalid scanner profile raw array statistics data ***",
                             "*** scanner profile raw array constant value ***",
                             "*** scanner profile raw array width too small ***"};
    for (int profile = 0; profile < 2; ++profile) {
        for (int k = 0; k < problems.size(); ++k) {
            QString text = texts1.at(k);
            // The texts of profile #2 differ only in this insertion, which works because each text
            // contains "profile raw".
            if (profile == 1)
                text.replace(QStringLiteral("profile raw"), QStringLiteral("profile #2 raw"));
            QTest::newRow(qPrintable(QStringLiteral("#%1 %2").arg(profile + 1).arg(problems.at(k))))
                << profile << problems.at(k) << text;
        }
    }
}

// Each row breaks one condition and expects exactly one log text, an emptied profile and
// statistics that show how far the check got.
void TestCdRawProfile::rejections()
{
    QFETCH(int, profile);
    QFETCH(QString, problem);
    QFETCH(QString, text);
    EngineHarness e;
    e.start(10, 100);
    auto check = [&](const JorvVArray &v) {
        return profile == 0 ? e.CheckScannerProfileRawArray(v, 0) : e.CheckScannerProfile2RawArray(v, 0);
    };
    // A reference to the member itself, so the comparison at the end sees what the check wrote.
    DoubleArray &stats = profile == 0 ? e.m_scannerRawProfileStats : e.m_scannerRawProfile2Stats;
    // 7 everywhere is a filler; any statistics written later will differ from it.
    stats = Filled<DoubleArray>(13, 7.0);

    DoubleArray p = wavy();
    JorvVArray v = toVariants(p);
    if (problem == QLatin1String("validity")) {
        (profile == 0 ? e.m_scannerProfileValidity : e.m_scannerProfile2Validity) = 1;
    } else if (problem == QLatin1String("not a number")) {
        v[10] = QStringLiteral("abc");
    } else if (problem == QLatin1String("holes")) {
        e.m_scannerProfileFillHoles = true;
        // All values lie beyond the accepted range and become 0, so the average is 0 and the
        // filling has nothing to work with.
        v = toVariants(Filled<DoubleArray>(100, 200000.0));
    } else if (problem == QLatin1String("edges")) {
        e.m_scannerProfileEdgeLimit = 10.0;
        v = toVariants(Filled<DoubleArray>(100, 50.0));  // no edge in the outer thirds
    } else if (problem == QLatin1String("statistics")) {
        // The same values as for the holes, but without hole filling, so the empty profile gets as
        // far as the statistics.
        v = toVariants(Filled<DoubleArray>(100, 200000.0));
    } else if (problem == QLatin1String("constant")) {
        // Constant between empty edges, which the statistics leave out.
        p = Filled<DoubleArray>(100, 50.0);
        for (int i = 0; i < 10; ++i)
            p[i] = p[99 - i] = 0.0;
        v = toVariants(p);
    } else {
        // Leaves only the first 20 databoxes, which are valid and not constant, so the width is
        // what fails.
        for (int i = 20; i < 100; ++i)
            p[i] = 0.0;
        v = toVariants(p);
    }
    QVERIFY(!check(v));
    QCOMPARE(e.logEntries, QStringList{text});
    // A rejected profile is emptied and does not keep the received values.
    QCOMPARE((profile == 0 ? e.m_scannerRawProfile : e.m_scannerRawProfile2), Filled<DoubleArray>(100, 0.0));
    // The statistics stay untouched before the statistics step.
    const bool early = problem == QLatin1String("validity") || problem == QLatin1String("not a number")
                       || problem == QLatin1String("holes") || problem == QLatin1String("edges");
    // Works both ways: early rejections must leave the filler, later ones must have replaced it.
    QCOMPARE(stats == Filled<DoubleArray>(13, 7.0), early);
}

void TestCdRawProfile::acceptedOnceThenIdentical()
{
    EngineHarness e;
    e.start(10, 100);
    const JorvVArray v = toVariants(wavy());
    QVERIFY(e.CheckScannerProfileRawArray(v, 0));
    QCOMPARE(e.m_scannerRawProfile, wavy());
    // The same array a second time is turned down, which callers see as false without a log entry.
    QVERIFY(!e.CheckScannerProfileRawArray(v, 0));
    QVERIFY(!e.CheckScannerProfileRawArray(JorvVArray(), 0));
    QVERIFY(!e.CheckScannerProfileRawArray(v, -1));
    // Valid start indexes are 0 to 99, so 100 is the first one too high.
    QVERIFY(!e.CheckScannerProfileRawArray(v, 100));
    // Repeats, empty arrays and bad indexes are dropped silently, unlike the rejections above.
    QVERIFY(e.logEntries.isEmpty());
    // Profile #2 has members of its own.
    QVERIFY(e.CheckScannerProfile2RawArray(v, 0));
    QCOMPARE(e.m_scannerRawProfile2, wavy());
}

// Checks the verbose level at which each profile starts to log.
void TestCdRawProfile::debugLines()
{
    EngineHarness e;
    e.start(10, 100);
    e.verbose = 1;
    // Profile #2 logs from level 1, profile #1 from level 2.
    QTest::ignoreMessage(QtDebugMsg, "engine: checking scanner profile #2 raw array: [0-1]: (1, 2)");
    // The result is not looked at, since two databoxes are enough to produce the line. An expected
    // message that stays away fails the test.
    e.CheckScannerProfile2RawArray(toVariants(DoubleArray{1, 2}), 0);
    e.verbose = 2;
    QTest::ignoreMessage(QtDebugMsg, "engine: checking scanner profile raw array: [0-1]: (1, 2)");
    e.CheckScannerProfileRawArray(toVariants(DoubleArray{1, 2}), 0);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^engine: checking scanner profile raw array: "));
    QTest::ignoreMessage(QtDebugMsg, "engine: scanner raw profile stats calculation success..");
    // A profile that is accepted gets past the statistics, so it must produce the success line as
    // well as the opening one.
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(wavy()), 0));
}

QTEST_GUILESS_MAIN(TestCdRawProfile)
#include "tst_cdrawprofile.moc"
