// The profile statistics tags of a CD control instance built in the test's thread: the 2D
// statistics of each scan, the reel history rows and time stamps at a reel end, the reel
// numbering, and the clearing of the histories.
#include "cdinstancefixture.h"

#include <jorvcore/tags/subscription.h>
#include <jorvlib/profilestatistics.h>

#include <QtTest/QtTest>

using cdcontrol::CdControlInstance;
using cdcontrol::TagKind;
using cdcontrol::TagSpec;
using cdcontrol::TagUnit;

namespace {

// The type is never defined, because it only selects the TagGroup specialisation below; nothing
// creates a Probe.
struct Probe;

// The adjusted profiles and the reel number belong to other groups.
const TagSpec kScannerAdjusted = TagSpec(".Scanner.Profile.Adjusted", TagKind::Volatile, QMetaType::Double, 0.0, "adjusted")
                                     .columns(1, TagUnit::Databoxes);
const TagSpec kMappedAdjusted = TagSpec(".MappedProfile.Adjusted", TagKind::Volatile, QMetaType::Double, 0.0, "adjusted")
                                    .columns(1, TagUnit::Zones);
const TagSpec kReelNumber(".Machine.ReelNumber", TagKind::StoredConfiguration, QMetaType::ULongLong,
                          QVariant::fromValue(quint64(1)), "reel");

// The history arrives as one flat list with 20 values to a row, so row r begins at 20 * r: row 1
// is values 20 to 39. A row beyond the end comes back short or empty, which makes a comparison
// with a full row fail.
QVariantList row(jvl::Publication *history, int r)
{
    return ToList(PublishedValues(history)).mid(20 * r, 20);
}

// An empty list also counts as all zero, and so does a value that does not convert to a number.
// The tests therefore check the size or a non-zero state separately.
bool allZero(jvl::Publication *tag)
{
    const JorvVArray values = PublishedValues(tag);
    return std::all_of(values.begin(), values.end(), [](const QVariant &v) { return v.toDouble() == 0.0; });
}

} // namespace

namespace cdcontrol {

template <>
struct TagGroup<Probe>
{
    // Both statistics get the same minimum, so a reel of a given length is long enough for both or
    // for neither.
    static void SetMinimumScans(CdControlInstance &cd, int scans)
    {
        cd.m_scannerProfileStatistics->setProfileCountMin(scans);
        cd.m_mappedProfileStatistics->setProfileCountMin(scans);
    }
    // One scan of both adjusted profiles, each value different from the last scan's.
    static void Scan(CdControlInstance &cd, int scan)
    {
        // The values repeat every seven databoxes and rise by 0.5 with each scan: in scan 2,
        // databox 8 gets 40 + 1 + 1.0 = 42.0. The zones do the same with a period of three.
        DoubleArray databoxes(cd.m_nbrDataboxes);
        for (int k = 0; k < databoxes.size(); ++k)
            databoxes[k] = 40.0 + (k % 7) + scan * 0.5;
        DoubleArray zones(cd.m_nbrZones);
        for (int k = 0; k < zones.size(); ++k)
            zones[k] = 40.0 + (k % 3) + scan * 0.5;
        // A failing QVERIFY leaves only this helper, not the test function that called it. The
        // failure is recorded, but the caller goes on with its next scan.
        QVERIFY(cd.UpdateChangesScannerProfileAdjusted(databoxes, 0, 0) > 0);
        QVERIFY(cd.UpdateChangesMappedProfileAdjusted(zones, 0, 0) > 0);
    }
    // A sheet break ends the reel of both statistics.
    static void EndReel(CdControlInstance &cd) { cd.ScannerProfileTimeoutTriggered(); }
};

} // namespace cdcontrol

using P = cdcontrol::TagGroup<Probe>;
using A = cdcontrol::TagGroup<cdcontrol::TestAccess>;

class tst_CdStatisticsTags : public CdInstanceTestCase
{
    Q_OBJECT

public:
    tst_CdStatisticsTags() : CdInstanceTestCase(QuietTimers) {}

private slots:
    void reelHistory_data();
    void reelHistory();
    void clearHistory();

private:
    // The minimum of three scans is set before a test feeds its first profile. The scan counts in
    // reelHistory_data() lie on either side of it, so a change here has to be made there too.
    CdControlInstance &start(const QString &name)
    {
        CdControlInstance &cd = make(name);
        A::Ensure(cd, kScannerAdjusted);
        A::Ensure(cd, kMappedAdjusted);
        A::Ensure(cd, kReelNumber);
        P::SetMinimumScans(cd, 3);
        return cd;
    }
    // Scan numbers start again at 1 for every reel, so two reels of equal length carry the same
    // profiles. The reel number in column 0 is what tells their history rows apart.
    void reel(CdControlInstance &cd, int scans)
    {
        for (int scan = 1; scan <= scans; ++scan)
            P::Scan(cd, scan);
        P::EndReel(cd);
    }
};

void tst_CdStatisticsTags::reelHistory_data()
{
    QTest::addColumn<int>("scans");
    QTest::addColumn<bool>("reported");

    // Two and three scans are the closest pair around the minimum, so an error of one in the
    // comparison would fail one of the rows.
    QTest::newRow("one scan too few: no row") << 2 << false;
    QTest::newRow("enough scans: a history row") << 3 << true;
}

void tst_CdStatisticsTags::reelHistory()
{
    QFETCH(int, scans);
    QFETCH(bool, reported);

    CdControlInstance &cd = start(fresh("ST"));
    jvl::BridgePublication *mappedStats = cd.Tag(QStringLiteral(".MappedProfile.Stats2D"));
    jvl::BridgePublication *scannerStats = cd.Tag(QStringLiteral(".Scanner.Profile.Stats2D"));
    jvl::BridgePublication *mappedHistory = cd.Tag(QStringLiteral(".MappedProfile.History2D"));
    jvl::BridgePublication *scannerHistory = cd.Tag(QStringLiteral(".Scanner.Profile.History2D"));
    jvl::BridgePublication *reelTimes = cd.Tag(QStringLiteral(".CdControl.Statistics.Reel.Time"));
    jvl::BridgePublication *scanTime = cd.Tag(QStringLiteral(".CdControl.Statistics.Scan.Time"));
    jvl::BridgePublication *reelNumber = cd.Tag(QStringLiteral(".Machine.ReelNumber"));
    QVERIFY(mappedStats && scannerStats && mappedHistory && scannerHistory && reelTimes && scanTime);
    // 2000 values are 100 rows of 20 columns, matching the 100 reel time stamps below. The size is
    // checked here because allZero() would also accept an empty history.
    QCOMPARE(PublishedValues(mappedHistory).size(), 2000);
    QCOMPARE(PublishedValues(reelTimes).size(), 100);
    // The scan time has to start out invalid, or the check after the scans would not show that a
    // scan had set it.
    QVERIFY(!jvl::Publication::GetValue(scanTime, 0).toDateTime().isValid());

    for (int scan = 1; scan <= scans; ++scan)
        P::Scan(cd, scan);
    // Each scan publishes the reel so far.
    QCOMPARE(jvl::Publication::GetValue(mappedStats, 0).toDouble(), 1.0);
    // Column 0 holds the reel number and column 1 the number of scans taken into the reel so far.
    QCOMPARE(jvl::Publication::GetValue(mappedStats, 1).toDouble(), double(scans));
    QCOMPARE(jvl::Publication::GetValue(scannerStats, 1).toDouble(), double(scans));
    QVERIFY(jvl::Publication::GetValue(scanTime, 0).toDateTime().isValid());
    // This copy is taken while the reel is still running, so it holds the row as last published
    // live. The history row has to match it in all its columns.
    const QVariantList reelOne = ToList(PublishedValues(mappedStats));

    P::EndReel(cd);
    // A reel that is too short leaves no trace: no history row, no time stamp, and the reel number
    // stays at 1 for the next attempt.
    if (!reported) {
        QVERIFY(allZero(mappedHistory));
        QVERIFY(allZero(scannerHistory));
        QVERIFY(!jvl::Publication::GetValue(reelTimes, 0).toDateTime().isValid());
        QCOMPARE(jvl::Publication::GetValue(reelNumber, 0).toULongLong(), quint64(1));
        return;
    }
    QCOMPARE(row(mappedHistory, 0), reelOne);
    QCOMPARE(row(scannerHistory, 0).value(1).toDouble(), double(scans));
    QVERIFY(jvl::Publication::GetValue(reelTimes, 0).toDateTime().isValid());
    // Only a reported reel moves the number on. The new number 2 then shows up in column 0 of the
    // next reel's row.
    QCOMPARE(jvl::Publication::GetValue(reelNumber, 0).toULongLong(), quint64(2));

    // The next reel goes in front; the first moves down a row.
    reel(cd, scans);
    QCOMPARE(row(mappedHistory, 1), reelOne);
    QCOMPARE(row(mappedHistory, 0).value(0).toDouble(), 2.0);
    QVERIFY(jvl::Publication::GetValue(reelTimes, 1).toDateTime().isValid());
    // Two reels fill exactly the time stamps 0 and 1, so entry 2 must still be empty.
    QVERIFY(!jvl::Publication::GetValue(reelTimes, 2).toDateTime().isValid());
    QCOMPARE(jvl::Publication::GetValue(reelNumber, 0).toULongLong(), quint64(3));
}

void tst_CdStatisticsTags::clearHistory()
{
    CdControlInstance &cd = start(fresh("CL"));
    jvl::BridgePublication *mappedHistory = cd.Tag(QStringLiteral(".MappedProfile.History2D"));
    jvl::BridgePublication *scannerHistory = cd.Tag(QStringLiteral(".Scanner.Profile.History2D"));
    jvl::BridgePublication *reelTimes = cd.Tag(QStringLiteral(".CdControl.Statistics.Reel.Time"));
    jvl::BridgePublication *stats = cd.Tag(QStringLiteral(".MappedProfile.Stats2D"));
    jvl::BridgePublication *clear = cd.Tag(QStringLiteral(".CdControl.Statistics.History.Clear"));
    // Three scans are enough for a history row. The single scan after it opens the next reel,
    // which gives the live statistics values that the clearing must leave alone.
    reel(cd, 3);
    P::Scan(cd, 1);
    QVERIFY(!allZero(mappedHistory) && !allZero(scannerHistory) && !allZero(stats));

    jvl::Subscription form(nullptr, clear->getName());
    form.Subscribe(QStringLiteral("form"));
    // The spy is connected before the first request, so no completion is missed. Its count adds up
    // over both requests, which is why the second wait is for 2.
    QSignalSpy done(clear, &jvl::Publication::RequestedUpdateCompleted);
    form.RequestUpdate(QVariant(false), 0);  // clears nothing
    // Waiting for the completion matters here: without it the next check would pass simply because
    // the request had not been handled yet.
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(!allZero(mappedHistory));

    form.RequestUpdate(QVariant(true), 0);
    QTRY_COMPARE(done.count(), 2);
    QVERIFY(allZero(mappedHistory));
    QVERIFY(allZero(scannerHistory));
    QVERIFY(!jvl::Publication::GetValue(reelTimes, 0).toDateTime().isValid());
    QVERIFY(!allZero(stats));  // the current reel stays
    // The tag keeps the value true after the clearing; it does not fall back to false by itself.
    QCOMPARE(jvl::Publication::GetValue(clear, 0), QVariant(true));
}

QTEST_GUILESS_MAIN(tst_CdStatisticsTags)
#include "tst_cdstatisticstags.moc"
