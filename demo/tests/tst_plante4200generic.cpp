// The E4200 generic I/O loop: CD15 drives the four 4..20 mA outputs of one analog output
// module through the slot tags of GIO1. The rack is the MXIO stand-in's, so the plant's
// daemon runs in this process: what CD15 sets is read from the rack's outputs (mA, CD15's
// own units here), and the rack's inputs, wired back to the outputs here, come back as
// CD15's feedbacks.

#include "plantrun.h"
#include "restartcheck.h"

#include <jorvtestsupport/logcapture.h>
#include <mxiostandin.h>

#include <QtTest/QtTest>

namespace {

const QString Rack = QStringLiteral("127.0.0.15");
constexpr int kZones = 4;
// Zone z is channel z of the output module in slot 1 and of the input module in slot 2.
constexpr int kOutputSlot = 1;
constexpr int kInputSlot = 2;
// The watcher prints two decimals; the slot tags hold three.
constexpr double kTolerance = 0.02;

} // namespace

class tst_PlantE4200Generic : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        mxiostandin::reset();
        QVERIFY(mxiostandin::addRacks(Rack + QStringLiteral("=0x4402,0x3402")));
        // The outputs stand on a ramp of 11 to 13 mA, which CD15 takes from GIO1's output tag.
        // The inputs read what the outputs drive, wired as scripts/demo.sh wires them.
        QStringList wires;
        for (int z = 0; z < kZones; ++z) {
            mxiostandin::setAnalogValue(Rack, kOutputSlot, z, 11.0 + 2.0 * z / (kZones - 1));
            wires << QStringLiteral("%1.%3>%2.%3").arg(kOutputSlot).arg(kInputSlot).arg(z);
        }
        QVERIFY(mxiostandin::addWires(Rack + QLatin1Char('=') + wires.join(QLatin1Char(','))));

        planttest::PlantRun plant(home.path());
        jvl::test::LogCapture log;
        QString why;
        QVERIFY2(plant.configure(QStringLiteral("e4200generic"), {}, &why), qPrintable(why));
        plant.startHere(QStringLiteral("CD15"));

        const auto range = [](int slot) {
            return planttest::zoneRange(kZones, [slot](int z) { return mxiostandin::analogValue(Rack, slot, z); });
        };
        const auto state = [&] {
            return "outputs " + range(kOutputSlot).shown() + " mA, inputs " + range(kInputSlot).shown() + " mA\n"
                   + QString::fromUtf8(plant.watched());
        };

        // The link comes up and the rack's inputs come back as CD15's feedbacks.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && range(kInputSlot).near(f.feedbacksLow, f.feedbacksHigh, kTolerance),
                                  qPrintable(state()), 120000);
        // CD15's set-points reach the rack's outputs and move them off the ramp, and the
        // mapped profile's 2-sigma falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f)
                                      && range(kOutputSlot).near(f.setpointsLow, f.setpointsHigh, kTolerance)
                                      && !range(kOutputSlot).near(11.0, 13.0, kTolerance),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f)
                                      && range(kInputSlot).near(f.feedbacksLow, f.feedbacksHigh, kTolerance),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 4.8, 19.2, &fault), qPrintable(fault));
        // Every action of the run started the correlation: the seed's mapping and search range
        // let it run, none was refused.
        const QStringList refused = log.matching(QStringLiteral("CD control correlation: invalid"));
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QLatin1Char('\n'))));
        // The simulation draws a bump for every five zones, none for CD15's four: demo.sh's disturber
        // leaves it alone and says why.
        QByteArray disturbed;
        const int code = demotest::disturbOnce(home.path(), QDir(plant.configuration()).filePath("disturb"),
                                               plant.destination(), {"CD15"}, {}, &disturbed);
        QVERIFY2(code == 0 && disturbed.contains("demo: CD15: its simulation draws one random bump for every 5 zones, so none for its 4: not disturbed")
                     && !disturbed.contains("disturbed:"),
                 disturbed.constData());
        QCOMPARE(plant.stop(), 0);

        // A restart of the plug-ins moves no output to the bottom (4 mA) of its range.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(plant, QStringLiteral("CD15"), kZones, [](int z) {
            return (mxiostandin::analogValue(Rack, kOutputSlot, z) - 4.0) / 0.16;
        });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantE4200Generic)
#include "tst_plante4200generic.moc"
