// The loop of LVM-6 dilution actuators: CD4 drives ten of them through the LVM-6 driver LVM1,
// over one AES-encrypted link to each of two ACB-6 boxes (8 zones a box). The boxes run in
// this process: the positions the zones hold are read from them, in counts (100 per %). A
// restart of the daemon sends no zone to 0.

#include "plantrun.h"
#include "restartcheck.h"

#include <acb6simulator.h>

#include <QtCore/QFile>
#include <QtTest/QtTest>

namespace {

constexpr int kZones = 10;
constexpr int kZonesPerBox = 8;

double percent(const jvl::Acb6Simulator &boxes, int zone)
{
    return boxes.value(zone / kZonesPerBox, zone % kZonesPerBox + 1, 'P') / 100.0;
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
