// The water-spray loop: CD6 drives the eight valves of a spray beam through the driver WS1
// and an EK9000 coupler over Modbus TCP. The coupler runs in this process with the
// simulator's model of the beam's valves: each zone's pressure sensor reads the pressure at
// which its valve, opened as its PWM word says, passes its flow. The valves' openings are
// read from the coupler's outputs; a restart of the daemon closes none of them.

#include "plantrun.h"
#include "restartcheck.h"

#include <ek9000simulator.h>
#include <sprayvalves.h>

#include <QtTest/QtTest>

namespace {

constexpr int kZones = 8;

} // namespace

class tst_PlantWaterSpray : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        const jvl::SprayValves valves(jvl::SprayValves::Beam::Water, kZones);
        jvl::Ek9000Simulator coupler;
        coupler.setImageWords(17, 8);
        // The valves stand on a ramp of 44 to 56 % for the loop to flatten; the driver starts
        // its set-points where they stand.
        for (int z = 0; z < kZones; ++z)
            coupler.setOutput(z, valves.word(44.0 + 12.0 * z / (kZones - 1)));
        valves.attach(coupler);
        QVERIFY(coupler.listen(0));

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure("waterspray", {{"waterspray.COUPLER", coupler.port()}}, &why), qPrintable(why));
        plant.start("CD6");

        const auto range = [&] { return planttest::zoneRange(kZones, [&](int z) { return valves.opening(coupler.output(z)); }); };
        const auto state = [&] {
            return QStringLiteral("valves %1..%2\n").arg(range().low).arg(range().high)
                   + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // The link comes up and the flows the sensors measure come back as CD6's feedbacks
        // (the pressure words resolve a few hundredths of a %).
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && range().near(f.feedbacksLow, f.feedbacksHigh, 0.15),
                                  qPrintable(state()), 120000);
        // CD6's set-points open the valves as they say and move them off the ramp, and the
        // mapped profile's 2-sigma falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range().near(f.setpointsLow, f.setpointsHigh, 0.02)
                                      && !range().near(44.0, 56.0, 0.05),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD6"}, 2, 20, &fault), qPrintable(fault));
        QCOMPARE(plant.stop(), 0);

        // A restart of the daemon closes no valve.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(
            plant, "CD6", kZones, [&](int z) { return valves.opening(coupler.output(z)); });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantWaterSpray)
#include "tst_plantwaterspray.moc"
