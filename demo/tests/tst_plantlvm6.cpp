// The loop of LVM-6 dilution actuators: CD4 drives ten of them through the LVM-6 driver LVM1,
// over one AES-encrypted link to each of two ACB-6 boxes (8 zones a box). The boxes run in
// this process: the positions the zones hold are read from them, in counts (100 per %). A
// restart of the daemon sends no zone to 0.

#include "plantrun.h"
#include "restartcheck.h"

#include <acb6simulator.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>

namespace {

constexpr int kZones = 10;
constexpr int kZonesPerBox = 8;

double percent(const jvl::Acb6Simulator &boxes, int zone)
{
    return boxes.value(zone / kZonesPerBox, zone % kZonesPerBox + 1, 'P') / 100.0;
}

// The temperature limits the first box's zone (from 1) was sent since request `from`.
QList<qint64> limitsSent(const jvl::Acb6Simulator &boxes, int zone, size_t from)
{
    QList<qint64> values;
    const std::vector<jvl::Acb6Simulator::Request> all = boxes.requests();
    for (size_t k = from; k < all.size(); ++k) {
        const QString b = QString::fromStdString(all[k].block);
        if (all[k].box == 0 && b.size() == 16 && b.at(1) == QChar('0' + zone) && b.at(2) == QLatin1Char('W')
            && b.mid(11, 4).toInt(nullptr, 16) == 1)
            values << qint64(qint32(b.mid(3, 8).toUInt(nullptr, 16)));
    }
    return values;
}

} // namespace

class tst_PlantLvm6 : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        // The loop's demo key; the driver and the boxes take a key file its owner alone may read.
        const QString keyFile = planttest::plantFolder() + "/lvm6.key";
        QVERIFY(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner));
        QFile key(keyFile);
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray hex = QByteArray::fromHex(key.readAll().trimmed());
        std::string why;
        jvl::Acb6Simulator boxes;
        QVERIFY2(boxes.setKey(std::vector<uint8_t>(hex.begin(), hex.end()), &why), why.c_str());
        QCOMPARE(boxes.addBox(), 0);
        QCOMPARE(boxes.addBox(), 1);

        QTemporaryDir home;
        planttest::PlantRun plant(home.path());
        QString problem;
        QVERIFY2(plant.configure("lvm6", {{"lvm6.BOX1", boxes.port(0)}, {"lvm6.BOX2", boxes.port(1)}}, &problem),
                 qPrintable(problem));
        plant.start("CD4");

        const auto range = [&] { return planttest::zoneRange(kZones, [&](int z) { return percent(boxes, z); }); };
        const auto state = [&] {
            return "positions " + range().shown() + "\n"
                   + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // The links come up and CD4 maps its first scans.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green" && f.scans >= 1
                                      && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);

        // CD4's setpoints reach the zones and move them, their positions come
        // back as CD4's feedbacks, and the mapped profile's 2-sigma falls as the loop flattens
        // the simulated sheet. The loop moves on while this looks: a zone may be one poll
        // behind.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range().near(f.setpointsLow, f.setpointsHigh, 0.5)
                                      && range().near(f.feedbacksLow, f.feedbacksHigh, 0.5)
                                      && range().low < range().high,
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD4"}, 2, 20, &fault), qPrintable(fault));

        // An operator joined over the peer link writes a window of temperature limits whose
        // second element is no number: zone 1 gets its limit, zone 2 keeps the one in force.
        {
            jvl::PluginLoader peer(QStringLiteral("PlantLvm6"), QStringLiteral("jorv3multipeer"),
                                   {QStringLiteral("DEST=") + plant.destination()});
            peer.LoadRun();
            const auto endPeer = qScopeGuard([&peer] { peer.Unload(); });
            QVERIFY(peer.pluginInterface());
            const QString name = QStringLiteral("LVM1.VoithLVM6.Set.TemperatureLimit");
            jvl::Subscription limits(nullptr, name);
            limits.Subscribe(QStringLiteral("plant test"));
            const auto remote = [&name] {
                JorvVArray values;
                jvl::PropagateCloudInstance()->RequestData(values, name, 0, 0);
                return values;
            };
            QTRY_VERIFY_WITH_TIMEOUT(remote().size() == kZones, 30000);
            const QVariant zone2 = remote().at(1);
            const double limit = remote().at(0).toDouble() == 63.0 ? 64.0 : 63.0;
            // The boxes keep a bounded log of requests: count from a fresh one.
            boxes.clearRequests();
            const size_t from = 0;
            // Written again now and then until it is taken: the shadow may still be settling.
            int polls = 0;
            const auto limitSent = [&] {
                if (limitsSent(boxes, 1, from).contains(qint64(limit)))
                    return true;
                if (polls++ % 20 == 0) {
                    JorvVArray window{limit, QStringLiteral("x")};
                    limits.RequestUpdate(window, 0);
                }
                return false;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(limitSent(), qPrintable(state()), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(remote().size() == kZones && remote().at(0).toDouble() == limit
                                         && remote().at(1) == zone2,
                                     30000);
            for (qint64 sent : limitsSent(boxes, 2, from))
                QCOMPARE(sent, qint64(qRound(zone2.toDouble())));
        }
        QCOMPARE(plant.stop(), 0);

        // A restart of the daemon sends no actuator to 0.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(
            plant, "CD4", kZones, [&](int z) { return percent(boxes, z); });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantLvm6)
#include "tst_plantlvm6.moc"
