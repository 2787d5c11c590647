// The loop of serial actuators in the legacy Wyland line protocol: CD3 drives sixteen motors
// (two slaves behind a bus master) through the serial driver JS2 over TCP. The bus master
// runs in this process: the targets and positions of the motors are read from it.

#include "plantrun.h"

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
            double low = 1e9, high = -1e9;
            for (int z = 0; z < kZones; ++z) {
                const double x = jvl::WylandSimulator::percent(targets ? master.target(z) : master.position(z));
                low = qMin(low, x);
                high = qMax(high, x);
            }
            return qMakePair(low, high);
        };
        const auto near = [](QPair<double, double> r, double low, double high, double tolerance) {
            return qAbs(r.first - low) < tolerance && qAbs(r.second - high) < tolerance;
        };
        const auto state = [&] {
            return QStringLiteral("positions %1..%2, targets %3..%4\n")
                       .arg(range(false).first).arg(range(false).second)
                       .arg(range(true).first).arg(range(true).second)
                   + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // The link comes up and the motors' positions come back as CD3's feedbacks (one
        // position code is 0.025 %).
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && near(range(false), f.feedbacksLow, f.feedbacksHigh, 0.03),
                                  qPrintable(state()), 120000);
        // CD3's setpoints become the motors' targets and move them off the ramp, and the
        // mapped profile's 2-sigma falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        const double first2Sigma = f.mapped2Sigma;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && near(range(false), f.setpointsLow, f.setpointsHigh, 0.03)
                                      && !near(range(false), 44.0, 56.0, 0.05),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * first2Sigma, qPrintable(state()),
                                  120000);
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantSerialLegacy)
#include "tst_plantseriallegacy.moc"
