// The water-spray loop: CD6 drives the eight valves of a spray beam through the driver WS1
// and an EK9000 coupler over Modbus TCP. The coupler runs in this process with a model of
// the beam: each zone's pressure sensor reads the pressure at which its valve, opened as its
// PWM word says, passes its flow. The valves' openings are read from the coupler's outputs.

#include "plantrun.h"

#include <ek9000simulator.h>
#include <jorvlib/flowconversion.h>

#include <QtTest/QtTest>

#include <cmath>

namespace {

constexpr int kZones = 8;
// The driver's defaults: position scaling of the PWM words, pressure scaling of the
// sensors, the conversion law fitted to its table, the counter pressure and the maximum
// flow of a zone at the usable pressure.
constexpr double kPositionSlope = 98.301;
constexpr double kPositionOffset = 13106.8;
constexpr double kPressureSlope = 3276.7;
constexpr double kCounterPressure = 1.0;
constexpr double kMaximumFlow = 309.9;
const jvl::FlowCoefficients kConversion{37158.3, 618.076, -24.8611};

double opening(uint16_t word)
{
    return qBound(0.0, (word - kPositionOffset) / kPositionSlope, 100.0);
}

uint16_t pwmWord(double percent)
{
    return uint16_t(std::floor(percent * kPositionSlope + kPositionOffset + 0.5));
}

// The zones' sensors (channel z: status word 2z, value word 2z + 1) for the valves' words.
void measure(const std::vector<uint16_t> &outputs, std::vector<uint16_t> &inputs)
{
    for (int z = 0; z < kZones; ++z) {
        const double flow = opening(outputs[z]) / 100.0 * kMaximumFlow;
        const double pressure = jvl::ConvertFlow2Pressure(kConversion, flow, kCounterPressure);
        inputs[2 * z] = 0;
        inputs[2 * z + 1] = uint16_t(qBound(0.0, std::floor(pressure * kPressureSlope + 0.5), 32767.0));
    }
}

} // namespace

class tst_PlantWaterSpray : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        jvl::Ek9000Simulator coupler;
        coupler.setImageWords(17, 8);
        // The valves stand on a ramp of 44 to 56 % for the loop to flatten; the driver starts
        // its set-points where they stand.
        for (int z = 0; z < kZones; ++z)
            coupler.setOutput(z, pwmWord(44.0 + 12.0 * z / (kZones - 1)));
        std::vector<uint16_t> inputs(17, 0);
        measure(coupler.outputs(), inputs);
        coupler.setInputs(0, inputs);
        coupler.setProcess(&measure);
        QVERIFY(coupler.listen(0));

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure("waterspray", {{"waterspray.COUPLER", coupler.port()}}, &why), qPrintable(why));
        plant.start("CD6");

        const auto range = [&] { return planttest::zoneRange(kZones, [&](int z) { return opening(coupler.output(z)); }); };
        const auto state = [&] {
            return QStringLiteral("valves %1..%2\n").arg(range().low).arg(range().high)
                   + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // The link comes up and the flows the sensors measure come back as CD6's feedbacks
        // (the pressure words resolve a few hundredths of a %).
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && range().near(f.feedbacksLow, f.feedbacksHigh, 0.15),
                                  qPrintable(state()), 120000);
        // CD6's set-points open the valves as they say and move them off the ramp, and the
        // mapped profile's 2-sigma falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range().near(f.setpointsLow, f.setpointsHigh, 0.02)
                                      && !range().near(44.0, 56.0, 0.05),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantWaterSpray)
#include "tst_plantwaterspray.moc"
