// The solids-spray loop: CD5 drives the ten zones of a solids-spray beam through the driver
// SS1 and an EK9000 coupler over Modbus TCP. The coupler runs in this process with the
// simulator's model of the beam's valves (a feed line at 6 bar, and behind each of a zone's
// three air valves a pressure sensor that reads the feed line less the pressure drop of the
// flow the valve passes, opened as its PWM word says). A zone's share of solids air is read
// from its valves' openings; a restart of the daemon closes no solids valve.
//
// No 2-sigma check here: CD5 takes its simulated sheet's reference from the feedbacks when
// it starts, and the driver's moving average over the sensors makes those feedbacks rise to
// the seeded shares over some cycles, so what the sheet starts with depends on that moment.

#include "plantrun.h"
#include "restartcheck.h"

#include <ek9000simulator.h>
#include <sprayvalves.h>

#include <QtCore/QLoggingCategory>
#include <QtTest/QtTest>

namespace {

constexpr int kZones = 10;
constexpr int kInputWords = 96;   // the beam-wide analog module, five of the zones
constexpr int kOutputWords = 30;  // three PWM words per zone

} // namespace

class tst_PlantSolidsSpray : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("jorv.lib.math.debug=false"));
        QTemporaryDir home;
        const jvl::SprayValves valves(jvl::SprayValves::Beam::Solids, kZones);
        jvl::Ek9000Simulator coupler;
        coupler.setImageWords(kInputWords, kOutputWords);
        valves.attach(coupler);
        QVERIFY(coupler.listen(0));

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure("solidsspray", {{"solidsspray.COUPLER", coupler.port()}}, &why), qPrintable(why));
        plant.start("CD5");

        // The zones' shares of solids air in their combined air as the valves are opened.
        const auto range = [&] {
            return planttest::zoneRange(kZones, [&](int z) {
                const double solids = valves.opening(coupler.output(3 * z));
                const double combined = solids + valves.opening(coupler.output(3 * z + 1));
                return combined > 0.0 ? 100.0 * solids / combined : 0.0;
            });
        };
        const auto state = [&] {
            return QStringLiteral("solids air shares %1..%2\n").arg(range().low).arg(range().high)
                   + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // The link comes up and the shares the sensors measure come back as CD5's feedbacks.
        // Whether the seeded ramp is still on the valves by then depends on how soon CD5's
        // first scans come, so only the following is checked here.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && range().near(f.feedbacksLow, f.feedbacksHigh, 0.5),
                                  qPrintable(state()), 120000);
        // CD5's set-points reach the valves and move them off the seeded ramp of 44 to 56 %.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && range().near(f.setpointsLow, f.setpointsHigh, 0.3)
                                      && !range().near(44.0, 56.0, 0.5),
                                  qPrintable(state()), 120000);
        // The feedbacks follow the valves there.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range().near(f.feedbacksLow, f.feedbacksHigh, 0.5),
                                  qPrintable(state()), 120000);
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD5"}, 2, 20, &fault), qPrintable(fault));
        QCOMPARE(plant.stop(), 0);

        // A restart of the daemon closes no solids valve.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(
            plant, "CD5", kZones, [&](int z) { return valves.opening(coupler.output(3 * z)); });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantSolidsSpray)
#include "tst_plantsolidsspray.moc"
