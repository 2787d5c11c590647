// The E4200 VovadiDaz loop: CD14 drives ten heating zones through VD1, each zone's relay on
// one output of a 16-channel digital output module, pulsed once per fast cycle. The rack is
// the MXIO stand-in's, so the plant's daemon runs in this process: what CD14 sets is read as
// the outputs' duty from the stand-in's time-stamped call log. VD1 reads no inputs: its
// feedbacks are the duties it measures of its own pulses, and they come back as CD14's.

#include "plantrun.h"
#include "restartcheck.h"

#include <mxiostandin.h>

#include <QtTest/QtTest>

#include <algorithm>

namespace {

const QString Rack = QStringLiteral("127.0.0.14");
constexpr int kZones = 10;
// The duties are taken over this many fast cycles (2 s each, 100 ms at the tests' time
// scale), so that the pulses' timing on the half-period grid averages out.
constexpr int kCycles = 10;

// Each zone's duty in % over the last `cycles` fast cycles that ended after `since` (the call
// log's clock), empty until that many are logged. Every cycle end reads the rack's status
// once: the window runs from one cycle end to another, so a pulse that wraps into the next
// cycle is counted once. Zone z is channel z of slot 1, as VD1 fills its address table from
// the module.
QVector<double> duties(int cycles = kCycles, qint64 since = 0)
{
    QVector<qint64> ends;
    for (const mxiostandin::Call &c : mxiostandin::calls(QStringLiteral("E42_ReadStatus")))
        if (c.ip == Rack && c.result == 0 && c.msecs >= since)
            ends << c.msecs;
    if (ends.size() <= cycles)
        return {};
    const qint64 from = ends.at(ends.size() - 1 - cycles);
    const qint64 to = ends.last();
    if (to <= from)
        return {};
    const auto within = [from, to](qint64 on, qint64 off) {
        return double(std::max<qint64>(0, std::min(off, to) - std::max(on, from)));
    };
    QVector<double> onTime(kZones, 0.0);
    QVector<qint64> onSince(kZones, -1);
    for (const mxiostandin::Call &c : mxiostandin::calls(QStringLiteral("E42_DO_Writes"))) {
        if (c.msecs > to)
            break;
        if (c.ip != Rack || c.slot != 1 || c.result != 0)
            continue;
        for (int z = std::max(0, c.first); z < std::min(kZones, c.first + c.count); ++z) {
            const bool on = (c.bits >> (z - c.first)) & 1u;
            if (on && onSince[z] < 0) {
                onSince[z] = c.msecs;
            } else if (!on && onSince[z] >= 0) {
                onTime[z] += within(onSince[z], c.msecs);
                onSince[z] = -1;
            }
        }
    }
    QVector<double> duty(kZones);
    for (int z = 0; z < kZones; ++z)
        duty[z] = 100.0 * (onTime[z] + (onSince[z] >= 0 ? within(onSince[z], to) : 0.0)) / (to - from);
    return duty;
}

} // namespace

class tst_PlantE4200Therm : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        mxiostandin::reset();
        QVERIFY(mxiostandin::addRacks(Rack + QStringLiteral("=0x2600")));

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure(QStringLiteral("e4200therm"), {}, &why), qPrintable(why));
        plant.startHere(QStringLiteral("CD14"));

        // The duties' range; 1e9..-1e9 until enough cycles are logged.
        const auto range = [] {
            const QVector<double> d = duties();
            return d.isEmpty() ? planttest::Range() : planttest::zoneRange(kZones, [&d](int z) { return d.at(z); });
        };
        const auto state = [&] {
            return "duties " + range().shown() + " %\n" + QString::fromUtf8(plant.watched());
        };

        // The link comes up with the heartbeat of VD1's cycles, and CD14 scans.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green" && f.scans >= 2
                                      && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        // The mapped profile's 2-sigma falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        // CD14's setpoints, once it has written its own (off VD1's ramp of 10 to 100 % to the
        // hundredth), are the relays' duties, and the duties VD1 measures come back as CD14's
        // feedbacks.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 3
                                      && (qAbs(f.setpointsLow - 10.0) > 0.005 || qAbs(f.setpointsHigh - 100.0) > 0.005)
                                      && range().near(f.setpointsLow, f.setpointsHigh, 2.0),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range().near(f.feedbacksLow, f.feedbacksHigh, 2.0),
                                  qPrintable(state()), 120000);
        // Resting, the setpoints keep off the limits of the control range (the relays' whole
        // duty; the top zone starts at 100 %), from the loop's first scan.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 0.0, 100.0, &fault, true), qPrintable(fault + "\n" + state()));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h), within the edge zones'
        // fifteen scans also from bumps on inner zones: CD14's feedbacks are the duties VD1
        // measures over its slow cycle, and its falls from inner bumps took up to eleven scans
        // (most within six).
        QVERIFY2(plant.fallsAfterDisturbances({"CD14"}, 2, 20, &fault, demotest::kEdgeBackWithinScans),
                 qPrintable(fault + "\n" + state()));
        const QVector<double> before = duties();
        QCOMPARE(plant.stop(), 0);

        // A restart of the plug-ins switches no relay off for good. While they are down no
        // relay pulses, so the duties are read over the cycles VD1 runs after the restart
        // (three at a time: a set-point of 0 outlasts many cycles, a pulse's timing on the
        // cycle's grid does not), the last ones before it until there are three.
        const qint64 restartedAt = QDateTime::currentMSecsSinceEpoch();
        QVector<double> seen;
        const QString zeroSent =
            planttest::restartMovesNoZoneToZero(plant, QStringLiteral("CD14"), kZones, [&](int z) {
                if (z == 0) {
                    seen = duties(3, restartedAt);
                    if (seen.isEmpty())
                        seen = before;
                }
                return seen.value(z, 100.0);
            });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantE4200Therm)
#include "tst_plante4200therm.moc"
