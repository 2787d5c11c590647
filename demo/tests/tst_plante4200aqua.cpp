// The E4200 water-spray loop: CD12 drives eight zones of eight nozzle planes through AQ1,
// each zone's setpoint an 8-bit code on eight digital outputs of one rack. The rack is the
// MXIO stand-in's, so the plant's daemon runs in this process: what CD12 sets is decoded from
// the rack's output bits, and AQ1's feedbacks, the planes read back, must show the same codes.

#include "plantrun.h"
#include "restartcheck.h"

#include <mxiostandin.h>

#include <QtTest/QtTest>

#include <cmath>

namespace {

const QString Rack = QStringLiteral("127.0.0.12");
constexpr int kZones = 8;
constexpr int kPlanes = 8;
constexpr int kSteps = (1 << kPlanes) - 1;

// Zone z's planes, filled in order over the 16-channel output modules in slots 1 to 4: plane
// j on the channel j above the zone's first.
int slot(int z) { return 1 + z * kPlanes / 16; }
int firstChannel(int z) { return z * kPlanes % 16; }

int code(int z) { return int((mxiostandin::digitalBits(Rack, slot(z)) >> firstChannel(z)) & kSteps); }
// The share of full spray a code switches on.
double percent(int c) { return c * 100.0 / kSteps; }
// The code a setpoint (%) becomes, halves up.
int codeOf(double setpoint) { return int(std::floor(qBound(0.0, setpoint, 100.0) * kSteps / 100.0 + 0.5)); }

} // namespace

class tst_PlantE4200Aqua : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        mxiostandin::reset();
        QVERIFY(mxiostandin::addRacks(Rack + QStringLiteral("=0x2600,0x2600,0x2600,0x2600")));
        // The planes stand on a ramp of 40 to 60 %, which AQ1 and then CD12 adopt as their
        // setpoints. AQ1's feedbacks are whole percents, so the ramp's percents are whole and
        // their codes show them again: the adopted setpoints leave the planes as they are.
        const int rampPercents[kZones] = {40, 43, 45, 47, 52, 54, 56, 60};
        int ramp[kZones];
        quint32 bits[5] = {};
        for (int z = 0; z < kZones; ++z) {
            ramp[z] = codeOf(rampPercents[z]);
            QCOMPARE(std::trunc(percent(ramp[z])), double(rampPercents[z]));
            bits[slot(z)] |= quint32(ramp[z]) << firstChannel(z);
        }
        for (int s = 1; s <= 4; ++s)
            mxiostandin::setDigitalBits(Rack, s, bits[s]);

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure(QStringLiteral("e4200aqua"), {}, &why), qPrintable(why));
        plant.startHere(QStringLiteral("CD12"));

        const auto codes = [] {
            return planttest::zoneRange(kZones, [](int z) { return double(code(z)); });
        };
        // What AQ1 publishes as the feedbacks: the whole percents the planes spray.
        const auto sprayed = [] {
            return planttest::zoneRange(kZones, [](int z) { return std::trunc(percent(code(z))); });
        };
        const auto state = [&] {
            QString planes;
            for (int z = 0; z < kZones; ++z)
                planes += QString::number(code(z), 2).rightJustified(kPlanes, QLatin1Char('0')) + QLatin1Char(' ');
            return "planes " + planes + "(" + sprayed().shown() + " %)\n" + QString::fromUtf8(plant.watched());
        };
        // The watcher prints setpoints to 0.01 %, a fiftieth of a code: one within 0.005 % of
        // a half code may show the neighbouring code, until the next print.
        const auto setpointsOnPlanes = [&](const demotest::Figures &f) {
            const planttest::Range c = codes();
            return int(c.low) == codeOf(f.setpointsLow) && int(c.high) == codeOf(f.setpointsHigh);
        };
        const auto offRamp = [&] {
            for (int z = 0; z < kZones; ++z)
                if (code(z) != ramp[z])
                    return true;
            return false;
        };

        // The link comes up and the planes come back as CD12's feedbacks.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && sprayed().near(f.feedbacksLow, f.feedbacksHigh, 0.1),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        // CD12's setpoints reach the planes, coded, and move them off the ramp; the planes
        // read back follow as the feedbacks, and the mapped profile's 2-sigma falls as the
        // loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && setpointsOnPlanes(f) && offRamp(), qPrintable(state()),
                                  120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && sprayed().near(f.feedbacksLow, f.feedbacksHigh, 0.1),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h), within the edge zones'
        // fifteen scans also from bumps on inner zones: CD12's rest is the lowest of the loops,
        // so its band the narrowest, and the planes come back in whole percents; its falls from
        // inner bumps took up to fourteen scans (most within six).
        QVERIFY2(plant.fallsAfterDisturbances({"CD12"}, 2, 20, &fault, demotest::kEdgeBackWithinScans),
                 qPrintable(fault));
        QCOMPARE(plant.stop(), 0);

        // A restart of the plug-ins switches no zone's planes all off.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(plant, QStringLiteral("CD12"), kZones,
                                                                     [](int z) { return percent(code(z)); });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantE4200Aqua)
#include "tst_plante4200aqua.moc"
