// The valve sequencer of one Interbus zone group on a stand-in instance whose reports hand
// the images to the simulated G4 driver: the timed trace of a zone (nominal periods as the
// sequencer starts them), set-points clamped before scaling, the zones refused at
// construction, a lost link, and one run through the real timer in scaled time.
#include "ibsg4sbxsequencer.h"

#include <ibsg4/ibsg4driver.h>
#include <ibsg4/ibsg4simulation.h>

#include <QtTest/QtTest>

using namespace jvl;

namespace {

const QString kBus = QStringLiteral("SEQ");

class FakeInstance : public IbsG4SbxSequencerHost
{
public:
    explicit FakeInstance(int zones = 16)
    {
        c.SetNbrZones(zones);
        ResetArray(c.digitalInputs, 1, quint16(1));  // interlock input 0 set
        ResetArray(c.digitalOutputs, 2, quint16(0));
        ResetArray(c.analogOutputs, 4, quint16(0));
        ResetArray(c.addressTable, 3 * zones, 0);
        for (int z = 0; z < zones; ++z) {
            c.addressTable[3 * z] = z / 16;
            c.addressTable[3 * z + 1] = z / 16 + 1;
            c.addressTable[3 * z + 2] = z % 16;
        }
        c.interlockEnableMask = 1;
        c.linkConnected = true;
        driver.startIbsG4Driver(0, 0, kBus);
    }

    IbsG4SbxCommon &Common() override { return c; }
    void ReportAnalogOutputUpdate(int) override { driver.updateIbsG4AnalogOutputs(c.analogOutputs); }
    void ReportDigitalOutputUpdate(int) override { driver.updateIbsG4DigitalOutputs(c.digitalOutputs); }
    void ReportPositionUpdate(int) override { ++positionReports; }
    void ReportStatusUpdate(int) override { ++statusReports; }
    void SequencerLog(const QString &text) const override { log << text; }

    IbsG4SbxCommon c;
    ibsg4::IbsG4Driver driver;
    int positionReports = 0;
    int statusReports = 0;
    mutable QStringList log;
};

// One entry per image change: nominal time (the periods started before it), converter
// word of group 0 and valve word 1.
struct TracePoint
{
    int ms;
    unsigned short converter;
    unsigned short valves;
};

QVector<TracePoint> Trace(IbsG4SbxSequencer &s, FakeInstance &f, int steps)
{
    QVector<TracePoint> trace;
    int ms = 0;
    unsigned short converter = f.c.analogOutputs[0];
    unsigned short valves = f.c.digitalOutputs[1];
    for (int i = 0; i < steps; ++i) {
        s.SequencerTimerTriggered();
        if (f.c.analogOutputs[0] != converter || f.c.digitalOutputs[1] != valves) {
            converter = f.c.analogOutputs[0];
            valves = f.c.digitalOutputs[1];
            trace.append(TracePoint{ms, converter, valves});
        }
        ms += s.LastInterval();
    }
    return trace;
}

} // namespace

class tst_IbsG4SbxSequencer : public QObject
{
    Q_OBJECT

private slots:
    void init() { ibsg4::sim::ResetAll(); }
    void timedTrace();
    void setpointClamped_data();
    void setpointClamped();
    void addressesBeyondImagesRefused();
    void converterWordHeldNamedOnce();
    void lostLinkRestarts();
    void evaluation_data();
    void evaluation();
    void runsOnItsTimer();
};

void tst_IbsG4SbxSequencer::timedTrace()
{
    FakeInstance f;
    f.c.setpoints[0] = 50.0;
    f.c.setpoints[1] = 20.0;
    IbsG4SbxSequencer s(&f, 0);
    QCOMPARE(s.Zones().size(), 16);
    const QVector<TracePoint> trace = Trace(s, f, 10);
    // Restart (converter at minimum), then zone 0: converter, valve open, valve closed,
    // then zone 1's converter.
    QVERIFY(trace.size() >= 4);
    const TracePoint converter = trace.at(0);
    QCOMPARE(converter.converter, (unsigned short)16384);
    QCOMPARE(trace.at(1).valves, (unsigned short)0x0001);
    QCOMPARE(trace.at(1).ms - converter.ms, 300);
    QCOMPARE(trace.at(2).valves, (unsigned short)0);
    QCOMPARE(trace.at(2).ms - trace.at(1).ms, 1100);
    QCOMPARE(trace.at(3).converter, f.c.outputWord(20.0));
    QCOMPARE(trace.at(3).ms - trace.at(2).ms, 100);
    // The recorded position is the converter word's.
    QCOMPARE(f.c.positions[0], 50.0);
    QCOMPARE(f.positionReports, 2);  // zones 0 and 1 within the ten steps
    // The driver received every image (the restart closed the valves first).
    QVector<unsigned short> converterWords;
    for (const ibsg4::sim::Capture &c : ibsg4::sim::AnalogOutputs(kBus))
        converterWords << c.words.value(0);
    QCOMPARE(converterWords, (QVector<unsigned short>{0, 16384, f.c.outputWord(20.0), 0}));
    QCOMPARE(ibsg4::sim::DigitalOutputs(kBus).at(1).words.value(1), (unsigned short)0x0001);
}

void tst_IbsG4SbxSequencer::setpointClamped_data()
{
    QTest::addColumn<double>("setpoint");
    QTest::addColumn<int>("word");

    QTest::newRow("50 %") << 50.0 << 16384;
    QTest::newRow("250 % is the maximum, not a wrapped word") << 250.0 << 32767;
    QTest::newRow("-20 % is the minimum") << -20.0 << 0;
}

void tst_IbsG4SbxSequencer::setpointClamped()
{
    QFETCH(double, setpoint);
    FakeInstance f;
    f.c.setpoints[0] = setpoint;
    IbsG4SbxSequencer s(&f, 0);
    QTEST(int(s.OpenZone(0)), "word");
    QTEST(int(f.c.analogOutputs[0]), "word");
}

void tst_IbsG4SbxSequencer::addressesBeyondImagesRefused()
{
    FakeInstance f(4);
    f.c.addressTable[3 * 1 + 1] = 2;  // zone 1's valve module beyond the two DO words
    f.c.addressTable[3 * 3 + 2] = 16;  // zone 3's channel no bit of a word, not bit 0
    IbsG4SbxSequencer s(&f, 0);
    QCOMPARE(s.Zones(), (QList<int>{0, 2}));
    QVERIFY(f.log.filter(QStringLiteral("zone 1: valve module 2 lies beyond")).size() == 1);
    QVERIFY(f.log.filter(QStringLiteral("zone 3: valve channel 16 is no bit of a 16-bit output word")).size() == 1);

    // A changed module beyond the image is not written either, nor a changed channel that
    // is no bit.
    f.c.addressTable[3 * 2 + 2] = -1;
    QVERIFY(!s.OpenZoneValve(1));
    f.c.addressTable[3 * 0 + 1] = 7;
    QVERIFY(!s.OpenZoneValve(0));
    QCOMPARE(f.c.digitalOutputs[1], (unsigned short)0);

    IbsG4SbxSequencer beyond(&f, 4);  // converter word 4 of four
    QVERIFY(beyond.Zones().isEmpty());
    QVERIFY(!f.log.filter(QStringLiteral("group 4: its I/P converter lies beyond")).isEmpty());
    beyond.SequencerTimerTriggered();
    QCOMPARE(f.c.analogOutputs.size(), 4);

    // Its closing word, held at the converter's end, goes nowhere: no line says it was sent;
    // the closing word of a group in the image is named.
    f.c.positionOffset = -100.0;
    beyond.CloseZone();
    QVERIFY(f.log.filter(QStringLiteral("the minimum position")).isEmpty());
    IbsG4SbxSequencer inImage(&f, 0);
    inImage.CloseZone();
    QCOMPARE(f.log.filter(QStringLiteral("*** group 0: the minimum position 0 scales beyond the converter word "
                                         "(0..65534): 0 sent ***")).size(), 1);
}

// Scaling settings that put a converter word beyond 0..65534 hold it at the end: named once
// per zone while it stays so, again when it comes back.
void tst_IbsG4SbxSequencer::converterWordHeldNamedOnce()
{
    FakeInstance f;
    f.c.positionSlope = 1000.0;
    f.c.setpoints[0] = 90.0;
    IbsG4SbxSequencer s(&f, 0);
    const QString line = QStringLiteral("*** group 0: zone 0's position 90 scales beyond the converter word "
                                        "(0..65534): 65534 sent ***");
    QCOMPARE(int(s.OpenZone(0)), 65534);
    QCOMPARE(int(s.OpenZone(0)), 65534);
    QCOMPARE(f.log.filter(line).size(), 1);
    f.c.setpoints[0] = 50.0;
    QCOMPARE(int(s.OpenZone(0)), 50000);
    f.c.setpoints[0] = 90.0;
    QCOMPARE(int(s.OpenZone(0)), 65534);
    QCOMPARE(f.log.filter(line).size(), 2);
}

void tst_IbsG4SbxSequencer::lostLinkRestarts()
{
    FakeInstance f;
    f.c.setpoints[0] = 50.0;
    IbsG4SbxSequencer s(&f, 0);
    Trace(s, f, 3);  // restart, converter, valve open
    QCOMPARE(f.c.digitalOutputs[1], (unsigned short)1);
    f.c.linkConnected = false;
    s.SequencerTimerTriggered();
    QCOMPARE(s.LastInterval(), 1000);
    QCOMPARE(f.c.analogOutputs[0], (unsigned short)0);
    QCOMPARE(f.c.digitalOutputs[1], (unsigned short)0);
    QCOMPARE(f.c.status[5], 9);
    QVERIFY(f.c.statusBits[5] & 0x40000);
}

void tst_IbsG4SbxSequencer::evaluation_data()
{
    QTest::addColumn<double>("feedback");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bits");

    QTest::newRow("within the dead band") << 49.95 << 2 << 0;
    QTest::newRow("0.2 away") << 49.8 << 1 << 0x10;
}

void tst_IbsG4SbxSequencer::evaluation()
{
    QFETCH(double, feedback);
    FakeInstance f;
    IbsG4SbxSequencer s(&f, 0);
    f.c.positions[0] = feedback;
    f.c.statusBits[0] = 0x40000;
    QVERIFY(s.EvaluateZone(0, 16384));
    QTEST(f.c.status[0], "status");
    QTEST(f.c.statusBits[0] & ~0x40000, "bits");
    // Delta delay 500 ms over the span of 100: a move of 20 % adds 100 ms.
    f.c.positionDeltaDelay = 500.0;
    f.c.positions[0] = 30.0;
    QCOMPARE(s.ExtraSettleDelay(0, 16384), 100);
}

void tst_IbsG4SbxSequencer::runsOnItsTimer()
{
    FakeInstance f;
    f.c.setpoints[0] = 50.0;
    IbsG4SbxSequencer s(&f, 0);
    // The valve of zone 0 opens after the converter is set and closes again.
    auto opened = [] {
        for (const ibsg4::sim::Capture &c : ibsg4::sim::DigitalOutputs(kBus)) {
            if (c.words.value(1) & 1)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(opened(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(f.positionReports > 0, 20000);
    QCOMPARE(ibsg4::sim::AnalogOutputs(kBus).value(1).words.value(0), (unsigned short)16384);
    QCOMPARE(f.c.digitalOutputs[1] & 1, 0);
}

QTEST_MAIN(tst_IbsG4SbxSequencer)
#include "tst_ibsg4sbxsequencer.moc"
