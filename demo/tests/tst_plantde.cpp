// The loop of DE dilution actuators: CD10 drives ten of them through the DE driver DE1 over
// one converter port. The line runs in this process: the positions the actuators hold are
// read from it (in %). The zones start in service mode; the test releases them as an
// operator would, over the peer link. A restart of the daemon sends no actuator to 0.

#include "plantrun.h"
#include "restartcheck.h"

#include <desimulator.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>

namespace {

constexpr int kZones = 10;

std::string address(int zone)
{
    return QStringLiteral("D%1").arg(zone + 1, 2, 10, QLatin1Char('0')).toStdString();
}

JorvVArray remoteValues(const QString &tag)
{
    JorvVArray values;
    jvl::PropagateCloudInstance()->RequestData(values, tag, 0, 0);
    return values;
}

} // namespace

class tst_PlantDe : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        jvl::DeSimulator line(1);
        // A ramp of 44 to 56 % for the loop to flatten.
        for (int z = 0; z < kZones; ++z)
            line.setPosition(address(z), 44 + 12 * z / (kZones - 1));
        QVERIFY(line.listen());

        planttest::PlantRun plant(home.path());
        QString problem;
        QVERIFY2(plant.configure("de", {{"de.LINE", line.port(0)}}, &problem), qPrintable(problem));
        plant.start("CD10");

        const auto range = [&] {
            return planttest::zoneRange(kZones, [&](int z) { return double(line.position(address(z))); });
        };
        const auto state = [&] {
            return "positions " + range().shown() + "\n"
                   + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // The line answers, the ramp comes back as CD10's feedbacks and CD10 maps its scans;
        // in service mode nothing moves, so the 2-sigma is that of the ramp.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && range().near(f.feedbacksLow, f.feedbacksHigh, 0.02) && f.scans >= 2
                                      && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);

        // While no zone can move, demo.sh's disturber leaves the loop alone and says why: the
        // control could not take a disturbance out.
        QByteArray disturbed;
        const int code = demotest::disturbOnce(home.path(), QDir(plant.configuration()).filePath("disturb"),
                                               plant.destination(), {"CD10"}, {}, &disturbed);
        QVERIFY2(code == 1 && disturbed.contains("demo: CD10: no zone can move") && !disturbed.contains("disturbed:"),
                 disturbed.constData());

        // The operator takes the zones out of service mode; a write that crosses the zones'
        // first status batch is written again.
        jvl::PluginLoader peer(QStringLiteral("PlantDe"), QStringLiteral("jorv3multipeer"),
                               {QStringLiteral("DEST=") + plant.destination()});
        peer.LoadRun();
        // Ended also when a check below fails: a peer left running aborts the test at exit.
        const auto endPeer = qScopeGuard([&peer] { peer.Unload(); });
        QVERIFY(peer.pluginInterface());
        const QString serviceMode = QStringLiteral("DE1.DE485.Actuator.ServiceMode");
        jvl::Subscription mode(nullptr, serviceMode);
        mode.Subscribe(QStringLiteral("plant test"));
        jvl::Subscription zoneStatus(nullptr, QStringLiteral("CD10.Actuator.ZoneStatus"));
        zoneStatus.Subscribe(QStringLiteral("plant test"));
        // Zones 1 to `free` out of service mode, the others still in it.
        const auto modes = [](int free) {
            JorvVArray values;
            for (int z = 0; z < kZones; ++z)
                values.append(z >= free);
            return values;
        };
        int polls = 0;
        const auto release = [&](int free) {
            const JorvVArray now = remoteValues(serviceMode);
            if (now == modes(free))
                return true;
            if (now.size() == kZones && polls++ % 20 == 0) {
                JorvVArray values = modes(free);
                mode.RequestUpdate(values, 0);
            }
            return false;
        };
        // CD10 sees zones 1 to `free` move and the others held (disabled or failed).
        const auto seen = [](int free) {
            const JorvVArray status = remoteValues(QStringLiteral("CD10.Actuator.ZoneStatus"));
            if (status.size() != kZones)
                return false;
            for (int z = 0; z < kZones; ++z)
                if (bool(status.at(z).toInt() & 0x3) != (z >= free))
                    return false;
            return true;
        };

        // Released one by one: while some zones are still held, the bumps (which fall on any
        // zone) could hit one the control cannot move, and the disturber leaves the loop alone.
        QTRY_VERIFY_WITH_TIMEOUT(release(5), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(seen(5), 120000);
        disturbed.clear();
        const int partly = demotest::disturbOnce(home.path(), QDir(plant.configuration()).filePath("disturb"),
                                                 plant.destination(), {"CD10"}, {}, &disturbed);
        QVERIFY2(partly == 1 && disturbed.contains("demo: CD10: zones 6, 7, 8, 9, 10 cannot move")
                     && !disturbed.contains("disturbed:"),
                 disturbed.constData());
        QTRY_VERIFY_WITH_TIMEOUT(release(kZones), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(seen(kZones), 120000);

        peer.Unload();
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault + "\n" + state()));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD10"}, 2, 20, &fault), qPrintable(fault + "\n" + state()));
        // The sheet starts flat at the actuators' positions: the control's moves against the
        // disturbances take them off their starting ramp, and they hold CD10's setpoints
        // (to the whole percent they stand on).
        const auto offRamp = [&] {
            return planttest::farthestMove(kZones, [&](int z) { return double(line.position(address(z))); },
                                           [](int z) { return double(44 + 12 * z / (kZones - 1)); });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range().near(f.setpointsLow, f.setpointsHigh, 1.0)
                                      && offRamp() >= 2.0,
                                  qPrintable(state()), 120000);
        QCOMPARE(plant.stop(), 0);

        // A restart of the daemon sends no actuator to 0.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(
            plant, "CD10", kZones, [&](int z) { return double(line.position(address(z))); });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantDe)
#include "tst_plantde.moc"
