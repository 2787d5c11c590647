// Machine and scanner input tags of CD control instances built in the test's thread: the
// transport delay from speed and web length, trim width and edge trim offsets, the
// sheet-break signal and its confirmation, the plant signals of the actuator system, the
// first valid raw profile after a break, when the profiles of a scan are complete, and
// the databox window that the profile offset gives the raw tags.
#include "cdinstancefixture.h"

#include <jorvcore/tags/subscription.h>
#include <jorvlib/profilestatistics.h>

#include <QtTest/QtTest>

#include <cmath>

using cdcontrol::CdControlInstance;

namespace {

struct Probe;

// A raw profile of the instance's 100 databoxes around `level`, distinct for every `seed`.
JorvVArray rawProfile(double level, int seed)
{
    JorvVArray values;
    for (int i = 0; i < 100; ++i)
        values.append(level + 0.04 * level * std::sin(0.2 * i + seed));
    return values;
}

// A QCS link's delivery of a raw profile: an update of the raw tag.
void deliver(jvl::Publication *raw, JorvVArray values)
{
    raw->Update(values, 0);
}

} // namespace

namespace cdcontrol {

template <>
struct TagGroup<Probe>
{
    static bool SheetBreakApplied(const CdControlInstance &cd) { return cd.m_machineSheetBreak; }
    static bool ConfirmationRunning(const CdControlInstance &cd) { return cd.m_machineSheetBreakTimer.isActive(); }
    static bool ProfileDelayRunning(const CdControlInstance &cd) { return cd.m_scannerProfileDelayTimer.isActive(); }
    static bool ProfileWatchdogRunning(const CdControlInstance &cd) { return cd.m_scannerProfileTimeoutTimer.isActive(); }
    static QVector<double> EdgeOffsets(const CdControlInstance &cd)
    {
        return {cd.m_shrinkageEdgesOffset.value(0), cd.m_shrinkageEdgesOffset.value(1)};
    }
    static void SetActuatorType(CdControlInstance &cd, int type) { cd.m_actuatorType = type; }
    static void SetSimulation(CdControlInstance &cd, double seconds) { cd.m_simulationScannerCycleTime = seconds; }
    static int Flag(const CdControlInstance &cd, int databox) { return cd.m_scannerProfileRawFlags.value(databox, -1); }
    static bool OwnReady(const CdControlInstance &cd) { return cd.OwnReady(); }
    static jvl::ProfileStatistics *ScannerStatistics(const CdControlInstance &cd) { return cd.m_scannerProfileStatistics; }
    static jvl::ProfileStatistics *MappedStatistics(const CdControlInstance &cd) { return cd.m_mappedProfileStatistics; }
};

} // namespace cdcontrol

using P = cdcontrol::TagGroup<Probe>;

class tst_CdMachineTags : public CdInstanceTestCase
{
    Q_OBJECT

public:
    // The running timers are stopped and the simulated scanner is off: the test drives.
    tst_CdMachineTags() : CdInstanceTestCase(QuietTimers | QuietKeepRemainingTime | QuietSimulationOff) {}

private slots:
    void transportDelay_data();
    void transportDelay();
    void trimWidthAndEdgeOffsets();
    void sheetBreakConfirmation();
    void plantSignals();
    void reelChanges();
    void firstProfileAfterBreak();
    void scanCompletion_data();
    void scanCompletion();
    void offsetWindowsAndFlags();

};

void tst_CdMachineTags::transportDelay_data()
{
    QTest::addColumn<QVariant>("webLength");
    QTest::addColumn<QVariant>("reelSpeed");
    QTest::addColumn<double>("delay");
    QTest::addColumn<QVariant>("lengthShown");  // on the tags afterwards
    QTest::addColumn<QVariant>("speedShown");

    QTest::newRow("nominal") << QVariant(100) << QVariant(400.0) << 15.0 << QVariant(100) << QVariant(400.0);
    QTest::newRow("length rounded to metres") << QVariant(150.6) << QVariant(302.0) << 30.0 << QVariant(151)
                                              << QVariant(302.0);
    QTest::newRow("long delay capped") << QVariant(5000) << QVariant(1.0) << 1200.0 << QVariant(5000)
                                       << QVariant(1.0);
    QTest::newRow("short delay floored") << QVariant(5) << QVariant(2000.0) << 5.0 << QVariant(5)
                                         << QVariant(2000.0);
    // A refused speed stays on the tag while the engine keeps its own.
    QTest::newRow("speed out of range ignored") << QVariant(200) << QVariant(12000.0) << 30.0 << QVariant(200)
                                                << QVariant(12000.0);
    QTest::newRow("speed text ignored") << QVariant(200) << QVariant("fast") << 30.0 << QVariant(200)
                                        << QVariant("fast");
    // A refused length is published back.
    QTest::newRow("length out of range kept") << QVariant(3) << QVariant(400.0) << 15.0 << QVariant(100)
                                              << QVariant(400.0);
}

void tst_CdMachineTags::transportDelay()
{
    QFETCH(QVariant, webLength);
    QFETCH(QVariant, reelSpeed);
    QFETCH(double, delay);
    QFETCH(QVariant, lengthShown);
    QFETCH(QVariant, speedShown);

    CdControlInstance &cd = make(fresh("TD"));
    jvl::BridgePublication *transport = cd.Tag(QStringLiteral(".Machine.TransportDelay"));
    QCOMPARE(jvl::Publication::GetValue(transport, 0).toDouble(), 15.0);  // 100 m at 400 m/min

    jvl::BridgePublication *length = cd.Tag(QStringLiteral(".Machine.WebLength"));
    jvl::BridgePublication *speed = cd.Tag(QStringLiteral(".Machine.ReelSpeed"));
    QVERIFY(WriteTag(length, webLength));
    QVERIFY(WriteTag(speed, reelSpeed));
    QCOMPARE(jvl::Publication::GetValue(transport, 0).toDouble(), delay);
    QCOMPARE(jvl::Publication::GetValue(length, 0).toDouble(), lengthShown.toDouble());
    QCOMPARE(jvl::Publication::GetValue(speed, 0), speedShown);
}

void tst_CdMachineTags::trimWidthAndEdgeOffsets()
{
    // 10 zones of 100 mm: 1000 mm of actuators.
    CdControlInstance &cd = make(QStringLiteral("TW1"));
    jvl::BridgePublication *width = cd.Tag(QStringLiteral(".Machine.TrimWidth"));
    jvl::BridgePublication *offsets = cd.Tag(QStringLiteral(".Machine.Edges.TrimOffset"));

    QVERIFY(WriteTag(width, 800.0));
    QCOMPARE(ToList(PublishedValues(offsets)), (QVariantList{100.0, 100.0}));
    QCOMPARE(P::EdgeOffsets(cd), (QVector<double>{1.0, 1.0}));
    QCOMPARE(jvl::Publication::GetValue(width, 0).toDouble(), 800.0);

    // Below 100 mm: refused, the held width is published back.
    QVERIFY(WriteTag(width, 50.0));
    QCOMPARE(jvl::Publication::GetValue(width, 0).toDouble(), 800.0);
    // Wider than the actuators: all of them, no strips at the edges.
    QVERIFY(WriteTag(width, 5000.0));
    QCOMPARE(jvl::Publication::GetValue(width, 0).toDouble(), 1000.0);
    QCOMPARE(ToList(PublishedValues(offsets)), (QVariantList{0.0, 0.0}));
    // Narrower than 30 % of them: raised to 300 mm.
    QVERIFY(WriteTag(width, 100.0));
    QCOMPARE(ToList(PublishedValues(offsets)), (QVariantList{350.0, 350.0}));

    // One edge written on its own; beyond 40 % of the actuator width it is undone.
    QVERIFY(WriteTag(offsets, JorvVArray{150.0}, 1));
    QCOMPARE(ToList(PublishedValues(offsets)), (QVariantList{350.0, 150.0}));
    QCOMPARE(P::EdgeOffsets(cd), (QVector<double>{3.5, 1.5}));
    QVERIFY(WriteTag(offsets, JorvVArray{450.0}, 1));
    QCOMPARE(ToList(PublishedValues(offsets)), (QVariantList{350.0, 150.0}));
    // Two values at index 1 do not fit the two edges: stored by the tag, not taken.
    QVERIFY(WriteTag(offsets, JorvVArray{10.0, 20.0}, 1));
    QCOMPARE(P::EdgeOffsets(cd), (QVector<double>{3.5, 1.5}));
}

void tst_CdMachineTags::sheetBreakConfirmation()
{
    CdControlInstance &cd = make(QStringLiteral("SB1"));
    jvl::BridgePublication *sheetBreak = cd.Tag(QStringLiteral(".Machine.SheetBreak"));
    // Paper on the reel first, reported and confirmed.
    QVERIFY(WriteTag(sheetBreak, false));
    QVERIFY(P::SheetBreakApplied(cd));
    QTRY_VERIFY(!P::SheetBreakApplied(cd));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("^^^ paper on reel indicated by QCS/DCS ^^^"));
    QVERIFY(P::ProfileWatchdogRunning(cd));

    // A break taken back within the confirmation time is never applied.
    QVERIFY(WriteTag(sheetBreak, true));
    QVERIFY(WriteTag(sheetBreak, false));
    QVERIFY(P::ConfirmationRunning(cd));
    QTRY_VERIFY(!P::ConfirmationRunning(cd));
    QVERIFY(!P::SheetBreakApplied(cd));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("^^^ paper on reel indicated by QCS/DCS ^^^"));

    // One that stands is applied after it.
    QVERIFY(WriteTag(sheetBreak, true));
    QVERIFY(!P::SheetBreakApplied(cd));
    QTRY_VERIFY(P::SheetBreakApplied(cd));
    QCOMPARE(jvl::Publication::GetValue(sheetBreak, 0), QVariant(true));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("*** sheet break indicated by QCS/DCS ***"));
}

void tst_CdMachineTags::plantSignals()
{
    CdControlInstance &cd = make(QStringLiteral("PS1"));
    jvl::BridgePublication *breaker = cd.Tag(QStringLiteral(".Actuator.BreakerTripped"));
    jvl::BridgePublication *retracted = cd.Tag(QStringLiteral(".Actuator.SystemRetracted"));

    // The simulation has no breaker: a trip is published back as 0.
    P::SetSimulation(cd, 10.0);
    QVERIFY(WriteTag(breaker, 1));
    QCOMPARE(jvl::Publication::GetValue(breaker, 0), QVariant(0));
    P::SetSimulation(cd, 0.0);
    QVERIFY(WriteTag(breaker, 3));
    QCOMPARE(jvl::Publication::GetValue(breaker, 0), QVariant(3));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("*** breaker tripped indicated by PLC/DCS (3) ***"));
    QVERIFY(WriteTag(breaker, 0));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("^^^ breaker ON indicated by PLC/DCS (0) ^^^"));

    // A slice lip (the default type 4) cannot retract.
    QVERIFY(WriteTag(retracted, 1));
    QCOMPARE(jvl::Publication::GetValue(retracted, 0), QVariant(0));
    QVERIFY(!P::OwnReady(cd));
    // A steam box can; in AUTO the retracted control counts as ready.
    P::SetActuatorType(cd, 0);
    QVERIFY(WriteTag(retracted, 1));
    QCOMPARE(jvl::Publication::GetValue(retracted, 0), QVariant(1));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("*** system (beam) retracted indicated by PLC/DCS (1) ***"));
    QVERIFY(P::OwnReady(cd));
    QVERIFY(WriteTag(retracted, 0));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("^^^ system (beam) on sheet indicated by PLC/DCS (0) ^^^"));
    QVERIFY(!P::OwnReady(cd));
}

void tst_CdMachineTags::reelChanges()
{
    CdControlInstance &cd = make(QStringLiteral("RC1"));
    QSignalSpy scannerReels(P::ScannerStatistics(cd), SIGNAL(reelNumber(qulonglong)));
    QSignalSpy mappedReels(P::MappedStatistics(cd), SIGNAL(reelNumber(qulonglong)));

    // A new number starts a new reel under it, once; 0 is no reel number.
    jvl::BridgePublication *number = cd.Tag(QStringLiteral(".Machine.ReelNumber"));
    for (const QVariant &written : {QVariant(17), QVariant(17), QVariant(0)})
        QVERIFY(WriteTag(number, written));
    QCOMPARE(scannerReels.count(), 1);
    QCOMPARE(scannerReels.at(0).at(0).toULongLong(), 17ull);
    QCOMPARE(mappedReels.count(), 1);

    // A turn-up starts a reel on its rising edge only.
    jvl::BridgePublication *turnup = cd.Tag(QStringLiteral(".Machine.ReelTurnup"));
    for (const QVariant &written : {QVariant(true), QVariant(true), QVariant(false), QVariant(true)})
        QVERIFY(WriteTag(turnup, written));
    QCOMPARE(scannerReels.count(), 3);
    QCOMPARE(mappedReels.count(), 3);
}

void tst_CdMachineTags::firstProfileAfterBreak()
{
    CdControlInstance &cd = make(QStringLiteral("FP1"));
    jvl::BridgePublication *raw = cd.Tag(QStringLiteral(".Scanner.Profile.RawArray"));
    jvl::BridgePublication *sheetBreak = cd.Tag(QStringLiteral(".Machine.SheetBreak"));
    QCOMPARE(jvl::Publication::GetValue(sheetBreak, 0), QVariant(true));  // every start is a break

    deliver(raw, rawProfile(50.0, 1));
    QCOMPARE(jvl::Publication::GetValue(sheetBreak, 0), QVariant(false));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("^^^ first valid scanner profile array after sheet break ^^^"));
    QVERIFY(P::ProfileWatchdogRunning(cd));
    deliver(raw, rawProfile(50.0, 2));
    QCOMPARE(HistoryEntry(cd, 1), QStringLiteral("^^^ starting up alarms & logging ^^^"));

    // The break reported by the QCS before the profiles is over too: a break reported
    // now is a change, and it is applied.
    QVERIFY(WriteTag(sheetBreak, true));
    QVERIFY(P::ConfirmationRunning(cd));
    QTRY_VERIFY(P::SheetBreakApplied(cd));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("*** sheet break indicated by QCS/DCS ***"));

    // A rejected profile changes nothing.
    QVERIFY(WriteTag(cd.Tag(QStringLiteral(".Scanner.Profile.Validity")), 1));
    deliver(raw, rawProfile(50.0, 3));
    QCOMPARE(jvl::Publication::GetValue(sheetBreak, 0), QVariant(true));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("*** scanner profile raw array invalidated by QCS ***"));
}

void tst_CdMachineTags::scanCompletion_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("mixing");    // percent
    QTest::addColumn<QString>("events");   // 1, 2: a profile of that number; w: the delay runs out
    QTest::addColumn<int>("calculations");
    QTest::addColumn<bool>("failure");     // synchronisation failure logged

    QTest::newRow("single: every profile #1, #2 not even checked") << 0 << 0.0 << "121" << 2 << false;
    QTest::newRow("plain, #1 alone") << 1 << 0.0 << "121" << 2 << false;
    QTest::newRow("plain pair") << 1 << 50.0 << "12" << 1 << false;
    QTest::newRow("plain pair, either order") << 1 << 50.0 << "21" << 1 << false;
    QTest::newRow("plain, second profile missing") << 1 << 50.0 << "1w" << 0 << true;
    QTest::newRow("#2 alone") << 1 << 100.0 << "1212" << 2 << false;
    QTest::newRow("moisture, delay runs out on #1 kept") << 2 << 0.0 << "122w" << 2 << false;
}

void tst_CdMachineTags::scanCompletion()
{
    QFETCH(int, mode);
    QFETCH(double, mixing);
    QFETCH(QString, events);
    QFETCH(int, calculations);
    QFETCH(bool, failure);

    CdControlInstance &cd = make(fresh("SC"));
    QVERIFY(WriteTag(cd.Tag(QStringLiteral(".Scanner.Profile.Mode")), mode));
    QVERIFY(WriteTag(cd.Tag(QStringLiteral(".Scanner.Profile.Mixing")), mixing));
    jvl::BridgePublication *raw1 = cd.Tag(QStringLiteral(".Scanner.Profile.RawArray"));
    jvl::BridgePublication *raw2 = cd.Tag(QStringLiteral(".Scanner.Profile2.RawArray"));
    QSignalSpy profiles(cd.Tag(QStringLiteral(".Scanner.Profile.Array")), &jvl::Publication::NotifyUpdatePluginsSignal);

    // In the moisture mode profile #1 is the moisture in percent of profile #2.
    const double level1 = mode == 2 ? 6.0 : 50.0;
    int seed = 0;
    for (const QChar event : events) {
        ++seed;
        if (event == QLatin1Char('1')) {
            deliver(raw1, rawProfile(level1, seed));
        } else if (event == QLatin1Char('2')) {
            deliver(raw2, rawProfile(60.0, seed));
        } else {
            QVERIFY(P::ProfileDelayRunning(cd));
            QTRY_VERIFY(!P::ProfileDelayRunning(cd));
        }
    }
    QCOMPARE(profiles.count(), calculations);
    QCOMPARE(HistoryEntry(cd) == QLatin1String("*** scanner profile raw array synchronization failure ***"),
             failure);
}

void tst_CdMachineTags::offsetWindowsAndFlags()
{
    // The raw tags follow a QCS link's profile of 104 databoxes.
    make(QStringLiteral("OW1"));
    dropAll();
    for (const char *key : {"_Scanner_Profile_RawArray", "_Scanner_Profile_RawFlags"})
        QVERIFY(m_harness->editRecord(QStringLiteral("OW1"), QLatin1String(key), QStringLiteral("subscriber = ?"),
                                      {QStringLiteral("QCS.Profile")}));
    CdControlInstance &cd = make(QStringLiteral("OW1"));
    jvl::BridgePublication *offset = cd.Tag(QStringLiteral(".Scanner.Profile.Offset"));
    auto window = [&](const char *suffix) {
        auto *follow = const_cast<jvl::Subscription *>(cd.Tag(QLatin1String(suffix))->getSubscription());
        return follow ? qMakePair(follow->getIndex(), follow->getCount()) : qMakePair(-1, -1);
    };
    QCOMPARE(window(".Scanner.Profile.RawArray"), qMakePair(0, 100));

    // A positive offset skips source databoxes; a negative one shortens the window.
    QVERIFY(WriteTag(offset, 5));
    QCOMPARE(window(".Scanner.Profile.RawArray"), qMakePair(5, 100));
    QCOMPARE(window(".Scanner.Profile.RawFlags"), qMakePair(5, 100));
    QVERIFY(WriteTag(offset, -100));
    QCOMPARE(window(".Scanner.Profile.RawArray"), qMakePair(0, 0));
    QVERIFY(WriteTag(offset, -101));
    QCOMPARE(jvl::Publication::GetValue(offset, 0), QVariant(-100));
    QVERIFY(WriteTag(offset, -3));
    QCOMPARE(window(".Scanner.Profile.RawFlags"), qMakePair(0, 97));

    // Flags received from index 0 belong to databoxes 3 on; a window past the end is dropped.
    jvl::BridgePublication *flags = cd.Tag(QStringLiteral(".Scanner.Profile.RawFlags"));
    QVERIFY(WriteTag(flags, ToArray(Repeated(97, 1))));
    QCOMPARE(P::Flag(cd, 2), 0);
    QCOMPARE(P::Flag(cd, 3), 1);
    QCOMPARE(P::Flag(cd, 99), 1);
    QVERIFY(WriteTag(flags, ToArray(Repeated(98, 2))));
    QCOMPARE(P::Flag(cd, 3), 1);
}

QTEST_GUILESS_MAIN(tst_CdMachineTags)
#include "tst_cdmachinetags.moc"
