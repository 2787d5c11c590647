// The loop of serial actuators in the block protocol: CD2 drives ten of them through the
// serial driver JS1 over TCP. The simulated line runs in this process: the targets and
// positions the actuators hold are read from it, in counts (2000 + 100 per % of travel). A
// restart of the daemon sends none of them to 0.

#include "plantrun.h"
#include "restartcheck.h"

#include <seriallinesimulator.h>

#include <QtTest/QtTest>

namespace {

constexpr int kZones = 10;

double percent(int32_t counts)
{
    return (counts - 2000) / 100.0;
}

} // namespace

class tst_PlantSerialBlock : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        jvl::SerialLineSimulator line(kZones);
        // A ramp of 44 to 56 % for the loop to flatten; moves at once, since the time scale
        // does not reach the simulator.
        for (int a = 0; a < kZones; ++a)
            line.setPosition(a, 6400 + 1200 * a / (kZones - 1));
        line.setSpeed(0);
        QVERIFY(line.listen(0));

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure("serialblock", {{"serialblock.LINE", line.port()}}, &why), qPrintable(why));
        plant.start("CD2");

        const auto range = [&](bool targets) {
            return planttest::zoneRange(kZones, [&](int a) { return percent(targets ? line.target(a) : line.position(a)); });
        };
        const auto state = [&] {
            return "targets " + range(true).shown() + "\n" + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // The link comes up and the actuators' positions come back as CD2's feedbacks.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && range(false).near(f.feedbacksLow, f.feedbacksHigh, 0.02),
                                  qPrintable(state()), 120000);
        // CD2's setpoints reach the actuators' targets and move them off the ramp, and the
        // mapped profile's 2-sigma falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range(true).near(f.setpointsLow, f.setpointsHigh, 0.02)
                                      && !range(true).near(44.0, 56.0, 0.05),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD2"}, 2, 20, &fault), qPrintable(fault));
        QCOMPARE(plant.stop(), 0);

        // A restart of the daemon sends no actuator to 0.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(plant, "CD2", kZones,
                                                                      [&](int a) { return percent(line.target(a)); });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantSerialBlock)
#include "tst_plantserialblock.moc"
