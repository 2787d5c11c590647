// The valve sequencer of one zone group, stepped on a stand-in instance: the timed trace of
// a positioned zone, the extra settle time of a large move, the retries of a new setpoint,
// and a retracted system driven to the minimum. One run goes through the real timer in
// scaled time.
#include "festosbxsequencer.h"

#include <QtTest/QtTest>

using namespace jvl;

namespace {

class FakeInstance : public FestoSbxSequencerHost
{
public:
    FakeInstance()
    {
        c.SetNbrZones(10);
        ResetArray(c.addressTable, 30, 0);
        for (int z = 0; z < 10; ++z) {
            c.addressTable[3 * z] = z / 16;
            c.addressTable[3 * z + 1] = (z % 16) / 4;
            c.addressTable[3 * z + 2] = ((z % 16) % 4) * 2 + 1;
        }
        c.systemRetracted = 0;
    }

    FestoSbxCommon &Common() override { return c; }
    bool GroupConnected(int) const override { return connected; }
    void ReportAnalogOutputUpdate(int) override { ++analogReports; }
    void ReportDigitalOutputUpdate(int) override { ++digitalReports; }
    void ReportStatusUpdate(int) override { ++statusReports; }
    void PublishNbrRetries() override {}
    void SequencerLog(int, const QString &text) const override { log << text; }

    FestoSbxCommon c;
    bool connected = true;
    int analogReports = 0;
    int digitalReports = 0;
    int statusReports = 0;
    mutable QStringList log;
};

// One step as the trace records it: the state it left, the period it started, the
// converter word and the group's valve word after it.
struct Step
{
    int state;
    int interval;
    unsigned int converter;
    unsigned int valves;
};

Step StepOnce(FestoSbxSequencer &s, FakeInstance &f)
{
    s.SequencerTimerTriggered();
    return Step{s.CurrentState(), s.LastInterval(), f.c.analogOutputs[0], f.c.digitalOutputs[0]};
}

// Steps until the zone is chosen for positioning (state SetConverter); false after limit steps.
bool StepToZone(FestoSbxSequencer &s, FakeInstance &f, int zone, int limit = 50)
{
    for (int i = 0; i < limit; ++i) {
        StepOnce(s, f);
        if (s.CurrentZone() == zone && s.CurrentState() == FestoSbxSequencer::SetConverter)
            return true;
    }
    return false;
}

} // namespace

class tst_FestoSbxSequencer : public QObject
{
    Q_OBJECT

private slots:
    void zoneList();
    void timedTrace();
    void extraSettleTime();
    void newSetpointTakesThreeVisits();
    void retractedDrivesToMinimum();
    void converterWordHeldNamedOnce();
    void runsOnItsTimer();
};

void tst_FestoSbxSequencer::zoneList()
{
    // Zones 4 to 9 would reach valve words and analog inputs the group does not have.
    FakeInstance f;
    FestoSbxSequencer s(&f, 0);
    QCOMPARE(s.Zones(), (QVector<int>{0, 1, 2, 3}));
}

void tst_FestoSbxSequencer::timedTrace()
{
    FakeInstance f;
    f.c.setpoints[0] = 50.0;
    FestoSbxSequencer s(&f, 0);
    QVERIFY(StepToZone(s, f, 0));
    // Converter word for 50 %; 200 ms later the valve bit, then 50 ms open and 700 ms
    // settle until the valves close, then the next zone.
    const Step converter = StepOnce(s, f);
    QCOMPARE(converter.converter, 1000u);
    QCOMPARE(converter.valves, 0u);
    QCOMPARE(converter.interval, 200);
    const Step open = StepOnce(s, f);
    QCOMPARE(open.valves, 0x2u);
    QCOMPARE(open.interval, 50);
    const Step settle = StepOnce(s, f);
    QCOMPARE(settle.valves, 0x2u);
    QCOMPARE(settle.interval, 700);
    const Step measured = StepOnce(s, f);
    QCOMPARE(measured.valves, 0u);
    QCOMPARE(measured.interval, 50);
    QCOMPARE(s.CurrentZone(), 1);
    QCOMPARE(f.c.status[0], 1);  // still away from its setpoint: RUNNING
}

void tst_FestoSbxSequencer::extraSettleTime()
{
    FakeInstance f;
    f.c.positionDeltaDelay = 5000.0;
    f.c.positions[0] = 20.0;
    f.c.setpoints[0] = 70.0;
    FestoSbxSequencer s(&f, 0);
    QVERIFY(StepToZone(s, f, 0));
    StepOnce(s, f);
    StepOnce(s, f);
    QCOMPARE(StepOnce(s, f).interval, 700 + 2500);
    QCOMPARE(s.ExtraSettleTime(0, 70.0), 2500);
}

void tst_FestoSbxSequencer::newSetpointTakesThreeVisits()
{
    FakeInstance f;
    f.c.setpoints[0] = 40.0;
    f.c.positions[0] = 40.0;
    FestoSbxSequencer s(&f, 0);
    int positioned = 0;
    int passedOver = 0;
    for (int i = 0; i < 200 && passedOver < 2; ++i) {
        StepOnce(s, f);
        if (s.CurrentZone() != 0)
            continue;
        if (s.CurrentState() == FestoSbxSequencer::SetConverter)
            ++positioned;
        else if (s.CurrentState() == FestoSbxSequencer::Skip)
            ++passedOver;
    }
    QCOMPARE(positioned, 3);
    QCOMPARE(passedOver, 2);
    QCOMPARE(f.c.retries[0], 0);
    QCOMPARE(f.c.status[0], 2);
}

void tst_FestoSbxSequencer::retractedDrivesToMinimum()
{
    FakeInstance f;
    f.c.systemRetracted = 1;
    for (int z = 0; z < 10; ++z) {
        f.c.setpoints[z] = 60.0;
        f.c.positions[z] = 60.0;
    }
    FestoSbxSequencer s(&f, 0);
    QSet<int> driven;
    for (int i = 0; i < 100; ++i) {
        const Step step = StepOnce(s, f);
        if (step.state == FestoSbxSequencer::OpenValve) {
            QCOMPARE(step.converter, 0u);
            driven.insert(s.CurrentZone());
        }
        // The zones reach the minimum.
        if (step.state == FestoSbxSequencer::Measure)
            f.c.positions[s.CurrentZone()] = 0.0;
    }
    QCOMPARE(driven, (QSet<int>{0, 1, 2, 3}));
    // Then they are passed over: within the dead band, no retries left, OK.
    StepToZone(s, f, 0, 20);
    QVERIFY(!(s.CurrentZone() == 0 && s.CurrentState() == FestoSbxSequencer::SetConverter));
}

// Scaling settings that put a converter word beyond the register hold it at 65535: named
// once per zone while it stays so, again when it comes back.
void tst_FestoSbxSequencer::converterWordHeldNamedOnce()
{
    FakeInstance f;
    f.c.positionSlope = 1000.0;
    f.c.setpoints[0] = 90.0;
    FestoSbxSequencer s(&f, 0);
    const QString line = QStringLiteral("*** group #0: zone #1's position 90 scales beyond the converter word "
                                        "(0..65535): 65535 sent ***");
    QVERIFY(StepToZone(s, f, 0));
    StepOnce(s, f);
    QCOMPARE(f.c.analogOutputs[0], 65535u);
    QVERIFY(StepToZone(s, f, 0));
    StepOnce(s, f);
    QCOMPARE(f.log.filter(line).size(), 1);
    f.c.setpoints[0] = 50.0;
    QVERIFY(StepToZone(s, f, 0));
    StepOnce(s, f);
    QCOMPARE(f.c.analogOutputs[0], 50000u);
    f.c.setpoints[0] = 90.0;
    QVERIFY(StepToZone(s, f, 0));
    StepOnce(s, f);
    QCOMPARE(f.log.filter(line).size(), 2);
}

void tst_FestoSbxSequencer::runsOnItsTimer()
{
    // JORV_TIME_SCALE makes the first second and the valve times short.
    FakeInstance f;
    f.c.setpoints[0] = 25.0;
    FestoSbxSequencer s(&f, 0);
    QTRY_COMPARE(f.c.analogOutputs[0], 500u);
    QTRY_VERIFY(f.c.digitalOutputs[0] & 0x2u);
    QTRY_COMPARE(s.CurrentZone(), 1);
    QVERIFY(f.statusReports > 0);
    // A lost link starts over: minimum on the converter, valves closed.
    f.connected = false;
    QTRY_COMPARE(s.CurrentState(), int(FestoSbxSequencer::SetConverter));
    QTRY_COMPARE(f.c.analogOutputs[0], 0u);
    QCOMPARE(f.c.digitalOutputs[0], 0u);
}

QTEST_MAIN(tst_FestoSbxSequencer)
#include "tst_festosbxsequencer.moc"
