// The Festo steam-box loop: CD7 drives eight zones in two groups of four through the Festo
// steam-box driver FS1, each group on its own CPX terminal. The terminals run in this
// process with steam valves that move: a zone's position input takes the converter's word
// while its solenoid valve is open, so what CD7 sets is read from the terminals' position
// words (x 20), and the positions it reports back are the terminals' own. Then one terminal
// goes away and comes back: only its group's zones are marked meanwhile. A restart of the
// daemon moves no zone to 0.

#include "plantrun.h"
#include "restartcheck.h"

#include <cpxsimulator.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/subscription.h>

#include <QtTest/QtTest>

using jvl::CpxSimulator;

namespace {

constexpr int kGroups = 2;
constexpr int kZones = 8;
constexpr double kSlope = 20.0;

} // namespace

class tst_PlantFestoSteambox : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        CpxSimulator terminals(kGroups);
        terminals.setValvesFollow(true);
        // A ramp of 44 to 56 % for the loop to flatten.
        for (int z = 0; z < kZones; ++z)
            terminals.setInput(z / CpxSimulator::kValveZones, CpxSimulator::kPositionWord + z % CpxSimulator::kValveZones,
                               uint16_t(kSlope * (44.0 + 12.0 * z / (kZones - 1)) + 0.5));
        QVERIFY2(terminals.listen(0), terminals.errorString().c_str());

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure("festosteambox",
                                 {{"festosteambox.G1", terminals.port(0)}, {"festosteambox.G2", terminals.port(1)}},
                                 &why),
                 qPrintable(why));
        plant.start("CD7");

        const auto positions = [&] {
            return planttest::zoneRange(kZones, [&](int z) {
                return terminals.input(z / CpxSimulator::kValveZones,
                                       CpxSimulator::kPositionWord + z % CpxSimulator::kValveZones)
                       / kSlope;
            });
        };
        // Within the converter's grid of 0.05 %.
        constexpr double kGrid = 0.051;
        const auto state = [&] {
            return "positions " + positions().shown() + "\n"
                   + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // Both terminals' links come up and the zones' positions come back as CD7's feedbacks.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && positions().near(f.feedbacksLow, f.feedbacksHigh, kGrid),
                                  qPrintable(state()), 120000);
        // A few scans first: the 2-sigma falls from the highest the watcher has printed.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 4 && plant.peak2Sigma() > 0.0, qPrintable(state()),
                                  120000);
        // CD7's setpoints reach the valves through the converters and leave the ramp; the
        // 2-sigma of the mapped profile falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && positions().near(f.setpointsLow, f.setpointsHigh, kGrid)
                                      && positions().near(f.feedbacksLow, f.feedbacksHigh, kGrid)
                                      && !positions().near(44.0, 56.0, kGrid),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);

        // The second terminal goes away: its four zones are marked (link bit 2) as CD7 sees
        // them, while the first group goes on polling; back on its port, the marks go.
        jvl::PluginLoader peer("PlantTest", "jorv3multipeer", {"DEST=" + plant.destination()});
        peer.LoadRun();
        QVERIFY2(peer.pluginInterface(), qPrintable(peer.errorString()));
        jvl::Subscription zoneBits(nullptr, "CD7.Actuator.ZoneStatusBits");
        zoneBits.Subscribe(QStringLiteral("plant test"));
        const auto marks = [] {
            JorvVArray bits;
            QString m;
            if (jvl::PropagateCloudInstance()->RequestData(bits, "CD7.Actuator.ZoneStatusBits", 0, 0)) {
                for (int z = 0; z < kZones && z < bits.size(); ++z)
                    m += bits[z].toInt() & 2 ? QLatin1Char('x') : QLatin1Char('-');
            }
            return m;
        };
        QTRY_COMPARE_WITH_TIMEOUT(marks(), QStringLiteral("--------"), 120000);
        terminals.stop(1);
        QTRY_COMPARE_WITH_TIMEOUT(marks(), QStringLiteral("----xxxx"), 120000);
        const int requests = terminals.requestCount();
        QTRY_VERIFY_WITH_TIMEOUT(terminals.requestCount() > requests + 10, 120000);
        QVERIFY(terminals.restart(1));
        QTRY_COMPARE_WITH_TIMEOUT(marks(), QStringLiteral("--------"), 120000);

        peer.Unload();
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD7"}, 2, 20, &fault), qPrintable(fault));
        QCOMPARE(plant.stop(), 0);

        // A restart of the daemon moves no zone to 0: the valves follow what the converters
        // are sent.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(plant, "CD7", kZones, [&](int z) {
            return terminals.input(z / CpxSimulator::kValveZones, CpxSimulator::kPositionWord + z % CpxSimulator::kValveZones)
                   / kSlope;
        });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantFestoSteambox)
#include "tst_plantfestosteambox.moc"
