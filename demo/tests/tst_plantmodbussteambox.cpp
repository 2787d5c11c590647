// The Modbus steam-box loop: CD8 drives the eight valves of one RTU slave through the Modbus
// steam-box driver MS1. The slave runs in this process with valves that move to their
// set-points: what CD8 sets is read from the slave's set-point registers (x 100), and the
// positions it reports back are the valves' own; a restart of the daemon moves no valve.

#include "plantrun.h"

#include <steamboxrtusimulator.h>

#include <QtTest/QtTest>

#include <atomic>

namespace {

constexpr int kValves = 8;
constexpr int kSetpoints = 999;
constexpr int kPositions = 1999;

} // namespace

class tst_PlantModbusSteambox : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        jvl::SteamboxRtuSimulator box(1);
        box.setValvesFollow(true);
        // A ramp of 44 to 56 % for the loop to flatten.
        for (int v = 0; v < kValves; ++v)
            box.setRegister(1, kPositions + v, uint16_t(4400 + 1200 * v / (kValves - 1)));
        QVERIFY(box.listen(0));

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure("modbussteambox", {{"modbussteambox.BOX", box.port()}}, &why), qPrintable(why));
        plant.start("CD8");

        const auto range = [&](int base) {
            return planttest::zoneRange(kValves, [&](int v) { return box.registerValue(1, base + v) / 100.0; });
        };
        const auto state = [&] {
            return "set-points " + range(kSetpoints).shown() + ", positions " + range(kPositions).shown() + "\n"
                   + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // The link comes up and the valves' positions come back as CD8's feedbacks.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && range(kPositions).near(f.feedbacksLow, f.feedbacksHigh, 0.011),
                                  qPrintable(state()), 120000);
        // CD8's setpoints reach the slave's set-point registers and leave the ramp; the
        // 2-sigma of the mapped profile falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range(kSetpoints).near(f.setpointsLow, f.setpointsHigh, 0.011)
                                      && !range(kSetpoints).near(44.0, 56.0, 0.011),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD8"}, 2, 20, &fault), qPrintable(fault));
        QCOMPARE(plant.stop(), 0);

        // A restart moves no valve to 0: neither CD8 nor MS1 takes the zeros of positions not
        // yet read for set-points.
        std::atomic<int> writes{0};
        std::atomic<int> zeros{0};
        box.setRequestHook([&](const jvl::SteamboxRtuSimulator::Request &r) {
            if (r.function != 16 || r.address != kSetpoints)
                return;
            ++writes;
            for (size_t v = 0; v < size_t(kValves) && v < r.words.size(); ++v)
                zeros += r.words[v] == 0 ? 1 : 0;
        });
        plant.start("CD8");
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && writes >= 3, qPrintable(state()), 120000);
        QCOMPARE(zeros.load(), 0);
        QCOMPARE(plant.stop(), 0);
        box.setRequestHook(nullptr);
    }
};

QTEST_MAIN(tst_PlantModbusSteambox)
#include "tst_plantmodbussteambox.moc"
