// The loop of serial actuators in the legacy Wyland line protocol: CD3 drives sixteen motors
// (two slaves behind a bus master) through the serial driver JS2 over TCP. The bus master
// runs in this process: the targets and positions of the motors are read from it. A restart
// of the daemon sends no motor to 0.

#include "plantrun.h"
#include "restartcheck.h"

#include <wylandsimulator.h>

#include <QtTest/QtTest>

namespace {

constexpr int kZones = 16;

} // namespace

class tst_PlantSerialLegacy : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        jvl::WylandSimulator master(2);
        // A ramp of 44 to 56 % for the loop to flatten; motors move at once, since the time
        // scale does not reach the simulator's speed.
        for (int z = 0; z < kZones; ++z)
            master.setPosition(z, jvl::WylandSimulator::code(44.0 + 12.0 * z / (kZones - 1)));
        master.setSpeed(0);
        QVERIFY(master.listen(0));

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure("seriallegacy", {{"seriallegacy.MASTER", master.port()}}, &why), qPrintable(why));
        plant.start("CD3");

        const auto range = [&](bool targets) {
            return planttest::zoneRange(kZones, [&](int z) {
                return jvl::WylandSimulator::percent(targets ? master.target(z) : master.position(z));
            });
        };
        const auto state = [&] {
            return "positions " + range(false).shown() + ", targets " + range(true).shown() + "\n"
                   + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // The link comes up and the motors' positions come back as CD3's feedbacks (one
        // position code is 0.025 %).
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && range(false).near(f.feedbacksLow, f.feedbacksHigh, 0.03),
                                  qPrintable(state()), 120000);
        // CD3's setpoints become the motors' targets and move them off the ramp, and the
        // mapped profile's 2-sigma falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range(false).near(f.setpointsLow, f.setpointsHigh, 0.03)
                                      && !range(false).near(44.0, 56.0, 0.05),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD3"}, 2, 20, &fault), qPrintable(fault));
        QCOMPARE(plant.stop(), 0);

        // A restart of the daemon sends no motor to 0.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(
            plant, "CD3", kZones, [&](int z) { return jvl::WylandSimulator::percent(master.target(z)); });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantSerialLegacy)
#include "tst_plantseriallegacy.moc"
