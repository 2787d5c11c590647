// The heating zones, their phases and the time base, driven by a clock of the test's against
// a rack of the MXIO stand-in with a 16-channel digital output module in slot 1 (zone z on
// channel z). The stand-in stamps its call log with the same clock, so the pulses are read
// from the DO writes on the time the test drives; nothing waits on the wall clock.
#include "e4200thermtimebase.h"

#include <jorvmoxa/moxaarray.h>
#include <mxiostandin.h>

#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using jvl::E4200ThermPhase;
using jvl::E4200ThermTimeBase;
using jvl::E4200ThermZone;

namespace {

const QString kRack = QStringLiteral("127.0.0.1");

// One pulse of a channel as the DO writes show it, in the test clock's milliseconds.
struct Pulse
{
    qint64 on = 0;
    qint64 off = -1;  // -1 while still on
};

// The pulses of every channel of slot 1, from the call log.
QMap<int, QVector<Pulse>> pulses()
{
    QMap<int, QVector<Pulse>> out;
    quint32 state = 0;
    for (const mxiostandin::Call &c : mxiostandin::calls(QStringLiteral("E42_DO_Writes"))) {
        if (c.slot != 1 || c.result != 0)
            continue;
        const quint32 mask = (c.count >= 32 ? 0xFFFFFFFFu : ((1u << c.count) - 1)) << c.first;
        const quint32 next = (state & ~mask) | ((c.bits << c.first) & mask);
        for (int ch = 0; ch < 16; ++ch) {
            const bool was = state & (1u << ch);
            const bool now = next & (1u << ch);
            if (!was && now)
                out[ch].append(Pulse{c.msecs, -1});
            else if (was && !now && !out[ch].isEmpty())
                out[ch].last().off = c.msecs;
        }
        state = next;
    }
    return out;
}

} // namespace

class tst_E4200ThermZones : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void setpointRange_data();
    void setpointRange();
    void smallChangeNotTakenOver();
    void appliedFourMsEarly();
    void phaseStartTimes_data();
    void phaseStartTimes();
    void meanDutyWithinOneTick_data();
    void meanDutyWithinOneTick();
    void correctionLimited();
    void stallMeasuresNoDuty_data();
    void stallMeasuresNoDuty();
    void disabledZoneOff();
    void zeroCycleTime();

private:
    // Phase 1 holds zones 0, 3 and 6 at 30, 50 and 40 %.
    void startTimeBase(int lineFrequency, const QVector<double> &setpoints = {30.0, 0, 0, 50.0, 0, 0, 40.0});
    // Ticks as a timer would until the clock reaches `until`.
    void runUntil(qint64 until);

    qint64 m_now = 0;
    jvl::E4200ThermClock m_clock;
    jvl::E4200ThermLog m_log;
    std::unique_ptr<moxa::MoxaE4200Array> m_array;
    std::unique_ptr<E4200ThermTimeBase> m_timeBase;
    int m_interval = 0;
};

void tst_E4200ThermZones::init()
{
    mxiostandin::reset();
    mxiostandin::addRack(kRack, {0x2600});
    m_now = 0;
    m_clock = [this]() { return m_now; };
    m_log = [](int, const QString &) {};
    mxiostandin::setClock(m_clock);
    m_array.reset(new moxa::MoxaE4200Array({kRack}, 5000, 502, false));
    QVERIFY(m_array->linkOK(0));
    QVERIFY(m_array->isDO(0, 1));
}

void tst_E4200ThermZones::cleanup()
{
    m_timeBase.reset();
    m_array.reset();
    mxiostandin::reset();
}

void tst_E4200ThermZones::startTimeBase(int lineFrequency, const QVector<double> &setpoints)
{
    m_timeBase.reset(new E4200ThermTimeBase(m_array.get(), 1000, 0.1, lineFrequency, setpoints.size(), m_clock, m_log));
    JorvVArray values;
    for (int z = 0; z < setpoints.size(); ++z) {
        const int phase = z % 3 + 1;
        m_timeBase->Phase(phase)->addZone(z, phase, moxa::MoxaAddress(0, 1, z), moxa::MoxaAddress(0, 1, z));
        values.append(setpoints.at(z));
    }
    m_array->flush();
    for (int p = 1; p <= 3; ++p)
        m_timeBase->Phase(p)->setSetpoints(values);
    m_timeBase->Start();
    m_interval = m_timeBase->Interval();
}

void tst_E4200ThermZones::runUntil(qint64 until)
{
    while (m_now + m_interval <= until) {
        m_now += m_interval;
        m_interval = m_timeBase->Tick();
    }
}

void tst_E4200ThermZones::setpointRange_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("taken");
    QTest::newRow("0") << 0.0 << true;
    QTest::newRow("100") << 100.0 << true;
    QTest::newRow("100.0001") << 100.0001 << false;
    QTest::newRow("-0.5") << -0.5 << false;
    QTest::newRow("NaN") << double(NAN) << false;
}

void tst_E4200ThermZones::setpointRange()
{
    QFETCH(double, value);
    QFETCH(bool, taken);
    E4200ThermZone zone(0, 1, moxa::MoxaAddress(0, 1, 0), moxa::MoxaAddress(0, 1, 0), nullptr, 1000, 0.1, m_clock,
                        m_log);
    QVERIFY(zone.setSetpoint(20.0));
    QCOMPARE(zone.setSetpoint(value), taken);
    QCOMPARE(zone.setpoint(), taken ? value : 20.0);
}

void tst_E4200ThermZones::smallChangeNotTakenOver()
{
    E4200ThermZone zone(0, 1, moxa::MoxaAddress(0, 1, 0), moxa::MoxaAddress(0, 1, 0), nullptr, 1000, 0.1, m_clock,
                        m_log);
    QVariant raw, feedbackRaw, feedback;
    QVERIFY(zone.setSetpoint(20.0));
    QVERIFY(zone.endOfCycle(1000, raw, feedbackRaw, feedback));
    QVERIFY(zone.setSetpoint(20.0005));
    QVERIFY(!zone.endOfCycle(1000, raw, feedbackRaw, feedback));
    QCOMPARE(zone.setpoint(), 20.0);
    QVERIFY(zone.setSetpoint(20.002));
    QVERIFY(zone.endOfCycle(1000, raw, feedbackRaw, feedback));
}

void tst_E4200ThermZones::appliedFourMsEarly()
{
    // One phase ticked every millisecond: the start and the pulse are both 4 ms short.
    E4200ThermPhase phase(m_array.get(), 1000, 0.1, m_clock, m_log);
    phase.addZone(0, 1, moxa::MoxaAddress(0, 1, 0), moxa::MoxaAddress(0, 1, 0));
    phase.addZone(3, 1, moxa::MoxaAddress(0, 1, 3), moxa::MoxaAddress(0, 1, 3));
    phase.addZone(6, 1, moxa::MoxaAddress(0, 1, 6), moxa::MoxaAddress(0, 1, 6));
    QVERIFY(phase.setSetpoints(JorvVArray{30.0, 0, 0, 50.0, 0, 0, 40.0}));
    QCOMPARE(phase.zone(0)->startTime(), 0);
    QCOMPARE(phase.zone(3)->startTime(), 300);
    QCOMPARE(phase.zone(6)->startTime(), 800);
    JorvVArray raw(7), feedbackRaw(7), feedback(7);
    for (m_now = 1000; m_now < 3000; ++m_now) {
        const int t = int(m_now % 1000);
        if (t == 0)
            phase.endOfCycle(1000, raw, feedbackRaw, feedback);
        phase.tick(t);
        m_array->flush();
    }
    QCOMPARE(raw.at(3).toDouble(), 50.0);
    const QMap<int, QVector<Pulse>> seen = pulses();
    QCOMPARE(seen.value(0).value(0).on, 1000);
    QCOMPARE(seen.value(0).value(0).off, 1296);
    QCOMPARE(seen.value(3).value(0).on, 1296);
    QCOMPARE(seen.value(3).value(0).off, 1792);
    // The third pulse runs from 796 ms into the next cycle.
    QCOMPARE(seen.value(6).value(0).on, 1796);
    QCOMPARE(seen.value(6).value(0).off, 2192);
}

void tst_E4200ThermZones::phaseStartTimes_data()
{
    QTest::addColumn<int>("lineFrequency");
    QTest::newRow("50 Hz") << 50;
    QTest::newRow("60 Hz") << 60;
}

void tst_E4200ThermZones::phaseStartTimes()
{
    QFETCH(int, lineFrequency);
    startTimeBase(lineFrequency);
    runUntil(3500);
    const QMap<int, QVector<Pulse>> seen = pulses();
    // No pulse in the first cycle; then each zone switches on at the first tick at or after
    // its start time less 4 ms: 0, 300 and 800 ms into the cycle on either grid.
    for (int cycle = 1; cycle <= 2; ++cycle) {
        const qint64 begin = 1000 * cycle;
        QCOMPARE(seen.value(0).value(cycle - 1).on, begin);
        QCOMPARE(seen.value(3).value(cycle - 1).on, begin + 300);
        QCOMPARE(seen.value(6).value(cycle - 1).on, begin + 800);
    }
    // The ticks stay on the half-period grid: every switching lies on it.
    for (const QVector<Pulse> &channel : seen)
        for (const Pulse &p : channel) {
            const qint64 halfPeriods = qRound64(p.on * lineFrequency / 500.0);
            QCOMPARE(p.on, (halfPeriods * 500 + lineFrequency / 2) / lineFrequency);
        }
}

void tst_E4200ThermZones::meanDutyWithinOneTick_data()
{
    QTest::addColumn<int>("lineFrequency");
    QTest::addColumn<QVector<double>>("setpoints");
    QTest::newRow("50 Hz, 30/50/40") << 50 << QVector<double>{30.0, 0, 0, 50.0, 0, 0, 40.0};
    QTest::newRow("60 Hz, 30/50/40") << 60 << QVector<double>{30.0, 0, 0, 50.0, 0, 0, 40.0};
    QTest::newRow("60 Hz, 12.5/33.3/71.7") << 60 << QVector<double>{12.5, 0, 0, 33.3, 0, 0, 71.7};
}

void tst_E4200ThermZones::meanDutyWithinOneTick()
{
    QFETCH(int, lineFrequency);
    QFETCH(QVector<double>, setpoints);
    startTimeBase(lineFrequency, setpoints);
    runUntil(23000);
    const double tick = 500.0 / lineFrequency;
    const QMap<int, QVector<Pulse>> seen = pulses();
    for (int zone : {0, 3, 6}) {
        // The pulses that start in the 20 cycles from 2 s on.
        qint64 onTime = 0;
        int count = 0;
        for (const Pulse &p : seen.value(zone)) {
            if (p.on < 2000 || p.on >= 22000)
                continue;
            QVERIFY(p.off > p.on);
            onTime += p.off - p.on;
            ++count;
        }
        QCOMPARE(count, 20);
        const double meanDuty = onTime / 20.0 / 1000.0 * 100.0;
        QVERIFY2(std::fabs(meanDuty - setpoints.at(zone)) <= tick * 100.0 / 1000.0,
                 qPrintable(QStringLiteral("zone %1: mean duty %2 %, setpoint %3 %")
                                .arg(zone + 1)
                                .arg(meanDuty)
                                .arg(setpoints.at(zone))));
    }
    // The published duties follow.
    QVERIFY(std::fabs(m_timeBase->Feedbacks().at(3).toDouble() - setpoints.at(3)) <= tick * 100.0 / 1000.0);
    QCOMPARE(m_timeBase->SetpointsRaw().at(6).toDouble(), std::floor(10.0 * setpoints.at(6) + 0.5) / 10.0);
}

void tst_E4200ThermZones::correctionLimited()
{
    // Pulses that measure 240 ms for a 25 % setpoint: the correction lengthens the next
    // pulse, by at most 5 % of the cycle.
    E4200ThermZone zone(0, 1, moxa::MoxaAddress(0, 1, 0), moxa::MoxaAddress(0, 1, 0), nullptr, 1000, 0.1, m_clock,
                        m_log);
    QVariant raw, feedbackRaw, feedback;
    QVERIFY(zone.setSetpoint(25.0));
    QVERIFY(zone.endOfCycle(1000, raw, feedbackRaw, feedback));
    QCOMPARE(zone.appliedPulseTime(), 246);
    QCOMPARE(raw.toDouble(), 25.0);
    zone.switchOutput(true, 0);
    zone.switchOutput(false, 240);
    QVERIFY(!zone.endOfCycle(1000, raw, feedbackRaw, feedback));
    QCOMPARE(feedbackRaw.toDouble(), 24.0);
    QCOMPARE(feedback.toDouble(), 24.9);
    QCOMPARE(zone.error(), 0.5);
    QCOMPARE(zone.appliedPulseTime(), 247);
    for (int i = 0; i < 200; ++i) {
        zone.switchOutput(true, 0);
        zone.switchOutput(false, 240);
        zone.endOfCycle(1000, raw, feedbackRaw, feedback);
    }
    QCOMPARE(zone.error(), 50.0);
    QCOMPARE(zone.appliedPulseTime(), 296);
}

void tst_E4200ThermZones::stallMeasuresNoDuty_data()
{
    QTest::addColumn<QVector<double>>("setpoints");
    QTest::addColumn<qint64>("stallAt");
    QTest::addColumn<qint64>("stall");
    QTest::addColumn<double>("highest");  // the highest duty measured, %
    // Zone 1 at 90 % pulses from 0 to 896 ms of each 1000 ms cycle. A cycle 150 ms late is
    // measured, and so is the next, 150 ms short to make up for it: a whole pulse in it (one
    // tick longer at most) reads up to 1000 / 850 of its duty.
    QTest::newRow("short stall, measured") << QVector<double>{90.0} << qint64(10950) << qint64(200)
                                           << (90.0 + 1.0) / 0.85;
    // The cycle ends 500 ms late, and the next one is 500 ms short: the pulse that one would
    // measure began in the late one.
    QTest::newRow("across a cycle end") << QVector<double>{90.0} << qint64(10800) << qint64(500) << 100.0;
    // Zone 4 at 80 % pulses from 500 ms into the next cycle: a stall in that cycle holds it on
    // 350 ms past its time, while the cycle keeps its length.
    QTest::newRow("pulse held past its time") << QVector<double>{50.0, 0, 0, 80.0} << qint64(11250) << qint64(400)
                                              << 100.0;
}

void tst_E4200ThermZones::stallMeasuresNoDuty()
{
    // The process stalls (the clock runs on, no tick comes): the relays stay as they are, and
    // what the zones measure over a span far off their cycle is no duty of theirs. The duties
    // measured stay within the cycle, and the filtered duties the control sees stay near the
    // setpoints (one pulse of 300 % would lift them by 20 %).
    QFETCH(QVector<double>, setpoints);
    QFETCH(qint64, stallAt);
    QFETCH(qint64, stall);
    QFETCH(double, highest);
    startTimeBase(50, setpoints);
    QVector<JorvVArray> raw;
    m_timeBase->SetCycleEnd([&](int) { raw << m_timeBase->FeedbacksRaw(); });
    runUntil(stallAt);
    m_now += stall;
    runUntil(stallAt + stall + 6000);
    for (int z = 0; z < setpoints.size(); ++z) {
        if (setpoints.at(z) <= 0.0)
            continue;
        for (int c = 2; c < raw.size(); ++c)
            QVERIFY2(raw.at(c).at(z).toDouble() <= highest + 0.05,
                     qPrintable(QStringLiteral("zone %1, cycle %2: duty %3 %").arg(z + 1).arg(c).arg(
                         raw.at(c).at(z).toDouble())));
        QVERIFY2(std::fabs(m_timeBase->Feedbacks().at(z).toDouble() - setpoints.at(z)) <= 5.0,
                 qPrintable(QStringLiteral("zone %1: filtered duty %2 %, setpoint %3 %")
                                .arg(z + 1)
                                .arg(m_timeBase->Feedbacks().at(z).toDouble())
                                .arg(setpoints.at(z))));
        // The cycles on time after the stall are measured again.
        QVERIFY2(std::fabs(raw.last().at(z).toDouble() - setpoints.at(z)) <= 5.0,
                 qPrintable(QStringLiteral("zone %1: last duty %2 %").arg(z + 1).arg(raw.last().at(z).toDouble())));
    }
}

void tst_E4200ThermZones::disabledZoneOff()
{
    startTimeBase(50);
    runUntil(2500);
    // Zone 4 is in its pulse from 2300 to 2800: disabled, it goes off at the next tick and
    // stays off; the other zones go on.
    QVERIFY(m_timeBase->PhaseOf(3)->zone(3)->outputOn());
    QVERIFY(m_timeBase->PhaseOf(3)->setZoneDisabled(3, true));
    runUntil(6000);
    QMap<int, QVector<Pulse>> seen = pulses();
    QCOMPARE(seen.value(3).size(), 2);
    QCOMPARE(seen.value(3).last().off, 2510);
    QCOMPARE(seen.value(0).size(), 6);
    QCOMPARE(m_timeBase->FeedbacksRaw().at(3).toDouble(), 0.0);
    // Enabled again, it pulses from its next start time on, at its setpoint.
    QVERIFY(m_timeBase->PhaseOf(3)->setZoneDisabled(3, false));
    runUntil(9000);
    seen = pulses();
    QCOMPARE(seen.value(3).size(), 5);
    QCOMPARE(seen.value(3).at(2).on, 6300);
    QCOMPARE(seen.value(3).at(2).off, 6800);
    QCOMPARE(seen.value(3).at(4).on, 8300);
}

void tst_E4200ThermZones::zeroCycleTime()
{
    // A zero cycle reaching the zones is taken as 1 ms: no division or modulo by zero.
    E4200ThermPhase phase(m_array.get(), 0, 1.0, m_clock, m_log);
    phase.addZone(0, 1, moxa::MoxaAddress(0, 1, 0), moxa::MoxaAddress(0, 1, 0));
    phase.addZone(3, 1, moxa::MoxaAddress(0, 1, 3), moxa::MoxaAddress(0, 1, 3));
    QVERIFY(phase.setSetpoints(JorvVArray{50.0, 0, 0, 50.0}));
    JorvVArray raw(4), feedbackRaw(4), feedback(4);
    QVERIFY(phase.endOfCycle(0, raw, feedbackRaw, feedback));
    phase.tick(0);
    QCOMPARE(raw.at(0).toDouble(), 50.0);
}

QTEST_GUILESS_MAIN(tst_E4200ThermZones)
#include "tst_e4200thermzones.moc"
