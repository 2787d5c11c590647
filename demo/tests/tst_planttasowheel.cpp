// The Tasowheel loop of the plant in simulation: CD1 drives ten Tasowheel actuators over
// Modbus RTU on TCP. The simulated line runs in this process, so that what reached the
// actuators is read from their registers, not from the driver's tags. The line is then
// taken away and brought back on its port: the driver marks its zones, CD1 sees the link
// fail, and the loop resumes without a restart of the daemon. A restart of the daemon then
// writes no unit's set-point with 0.

#include "plantrun.h"
#include "restartcheck.h"

#include "tasowheelline.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/subscription.h>

#include <QtTest/QtTest>

using planttest::positions;
using planttest::written;

namespace {

constexpr int kZones = 10;

} // namespace

class tst_PlantTasowheel : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    jvl::TasoWheelSimulator m_line;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(planttest::startLine(m_line, kZones));
    }

    void loopRunsAndSurvivesTheSimulator()
    {
        planttest::PlantRun plant(m_home.path());
        QString why;
        QVERIFY2(plant.configure("tasowheel", {{"tasowheel.LINE", m_line.port()}}, &why), qPrintable(why));
        plant.start("CD1");
        demotest::Figures f;

        // The setpoints CD1 publishes reach the units' registers; the positions come back
        // as CD1's feedbacks.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green", plant.watched().constData(), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && written(m_line, kZones).near(f.setpointsLow, f.setpointsHigh, 0.05),
                                  qPrintable(written(m_line, kZones).shown() + "\n" + plant.watched()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && positions(m_line, kZones).near(f.feedbacksLow, f.feedbacksHigh, 0.02),
                                  qPrintable(positions(m_line, kZones).shown() + "\n" + plant.watched()), 120000);

        // The line goes away: the driver marks every zone (link bit 2) and CD1's actuator
        // link is no longer green. The daemon stays up.
        jvl::PluginLoader peer("PlantTest", "jorv3multipeer", {"DEST=" + plant.destination()});
        peer.LoadRun();
        QVERIFY2(peer.pluginInterface(), qPrintable(peer.errorString()));
        jvl::Subscription zoneBits(nullptr, "CD1.Actuator.ZoneStatusBits");
        zoneBits.Subscribe(QStringLiteral("plant test"));
        const auto allZonesMarked = [] {
            JorvVArray bits;
            if (!jvl::PropagateCloudInstance()->RequestData(bits, "CD1.Actuator.ZoneStatusBits", 0, 0)
                || bits.size() < kZones)
                return false;
            for (int z = 0; z < kZones; ++z) {
                if (!(bits[z].toInt() & 2))
                    return false;
            }
            return true;
        };
        QVERIFY(!allZonesMarked());
        const quint16 port = m_line.port();
        m_line.stop();
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus != "green" && allZonesMarked(),
                                  plant.watched().constData(), 120000);
        QCOMPARE(plant.daemon()->state(), QProcess::Running);

        // Back on its port: the link turns green again, the marks go and the loop goes on
        // scanning and writing.
        QVERIFY(m_line.listenRtuOverTcp(port));
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green" && !allZonesMarked(),
                                  plant.watched().constData(), 120000);
        const int resumedAt = f.scans;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= resumedAt + 2
                                      && written(m_line, kZones).near(f.setpointsLow, f.setpointsHigh, 0.05),
                                  qPrintable(written(m_line, kZones).shown() + "\n" + plant.watched()), 120000);

        peer.Unload();
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD1"}, 2, 20, &fault), qPrintable(fault));
        // The sheet starts flat at the units' positions: the control's moves against the
        // disturbances take the units off their starting ramp, and they hold the set-points.
        const auto offRamp = [&] {
            return planttest::farthestMove(kZones, [&](int u) { return m_line.position(u); },
                                           [](int u) { return planttest::rampPosition(u, kZones); });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && written(m_line, kZones).near(f.setpointsLow, f.setpointsHigh, 0.05)
                                      && offRamp() >= 1.0,
                                  qPrintable(written(m_line, kZones).shown() + "\n" + plant.watched()), 120000);
        QCOMPARE(plant.stop(), 0);
        QVERIFY2(plant.daemonOutput().contains("closing SQL database"), plant.daemonOutput().constData());

        // A restart of the daemon writes no unit's set-point registers with 0.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(
            plant, "CD1", kZones, [&](int u) { return m_line.setpointCount(u) * 100.0 / 65535.0; });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantTasowheel)
#include "tst_planttasowheel.moc"
