// The E4200 analog I/O loop: CD11 drives ten 4..20 mA outputs of one rack through AOAI1. The
// rack is the MXIO stand-in's, so the plant's daemon runs in this process: what CD11 sets is
// read from the rack's outputs (mA), and the rack's inputs, wired back to the outputs here,
// come back as CD11's feedbacks.

#include "plantrun.h"
#include "restartcheck.h"

#include <mxiostandin.h>

#include <QtTest/QtTest>

namespace {

const QString Rack = QStringLiteral("127.0.0.1");
constexpr int kZones = 10;

// Zone z's output (four, four and two channels in slots 1 to 3) and input (eight and two in
// slots 4 and 5).
int outputSlot(int z) { return 1 + z / 4; }
int outputChannel(int z) { return z % 4; }
int inputSlot(int z) { return z < 8 ? 4 : 5; }
int inputChannel(int z) { return z % 8; }

double percent(double mA) { return (mA - 4.0) / 0.16; }

} // namespace

class tst_PlantE4200Analog : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        mxiostandin::reset();
        QVERIFY(mxiostandin::addRacks(Rack + QStringLiteral("=0x4402,0x4402,0x4202,0x3802,0x3402")));
        // The outputs stand on a ramp of 44 to 56 %, which AOAI1 adopts as its setpoints.
        // The inputs read what the outputs drive, wired as scripts/demo.sh wires them.
        QStringList wires;
        for (int z = 0; z < kZones; ++z) {
            const double mA = 4.0 + 0.16 * (44.0 + 12.0 * z / (kZones - 1));
            mxiostandin::setAnalogValue(Rack, outputSlot(z), outputChannel(z), mA);
            wires << QStringLiteral("%1.%2>%3.%4").arg(outputSlot(z)).arg(outputChannel(z)).arg(inputSlot(z)).arg(inputChannel(z));
        }
        QVERIFY(mxiostandin::addWires(Rack + QLatin1Char('=') + wires.join(QLatin1Char(','))));

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure(QStringLiteral("e4200analog"), {}, &why), qPrintable(why));
        plant.startHere(QStringLiteral("CD11"));

        const auto range = [](bool inputs) {
            return planttest::zoneRange(kZones, [inputs](int z) {
                return percent(inputs ? mxiostandin::analogValue(Rack, inputSlot(z), inputChannel(z))
                                      : mxiostandin::analogValue(Rack, outputSlot(z), outputChannel(z)));
            });
        };
        const auto state = [&] {
            return "outputs " + range(false).shown() + " %, inputs " + range(true).shown() + " %\n"
                   + QString::fromUtf8(plant.watched());
        };

        // The link comes up and the rack's inputs come back as CD11's feedbacks.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && range(true).near(f.feedbacksLow, f.feedbacksHigh, 0.1),
                                  qPrintable(state()), 120000);
        // CD11's setpoints reach the rack's outputs (mA) and move them off the ramp, and the
        // mapped profile's 2-sigma falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range(false).near(f.setpointsLow, f.setpointsHigh, 0.1)
                                      && !range(false).near(44.0, 56.0, 0.1),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range(true).near(f.feedbacksLow, f.feedbacksHigh, 0.1),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD11"}, 2, 20, &fault), qPrintable(fault));
        QCOMPARE(plant.stop(), 0);

        // A restart of the plug-ins moves no output to the bottom (0 %) of its range.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(plant, QStringLiteral("CD11"), kZones, [](int z) {
            return percent(mxiostandin::analogValue(Rack, outputSlot(z), outputChannel(z)));
        });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantE4200Analog)
#include "tst_plante4200analog.moc"
