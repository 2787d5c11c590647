// The solids-spray loop: CD5 drives the ten zones of a solids-spray beam through the driver
// SS1 and an EK9000 coupler over Modbus TCP. The coupler runs in this process with a model
// of the beam: a feed line at 6 bar, and behind each of a zone's three air valves a pressure
// sensor that reads the feed line less the pressure drop of the flow the valve passes, opened
// as its PWM word says. A zone's share of solids air is read from its valves' openings.
//
// No 2-sigma check here: CD5 takes its simulated sheet's reference from the feedbacks when
// it starts, and the driver's moving average over the sensors makes those feedbacks rise to
// the seeded shares over some cycles, so what the sheet starts with depends on that moment.

#include "plantrun.h"

#include <ek9000simulator.h>
#include <jorvlib/flowconversion.h>

#include <QtCore/QLoggingCategory>
#include <QtTest/QtTest>

#include <cmath>

namespace {

constexpr int kZones = 10;
constexpr int kInputWords = 96;   // the beam-wide analog module, five of the zones
constexpr int kOutputWords = 30;  // three PWM words per zone
constexpr int kZoneChannels = 8;  // the beam-wide module's channels come first
// The driver's defaults: position scaling of the PWM words, pressure scaling of the
// sensors, the pressure difference at which a valve passes its maximum flow, and the
// conversion tables of the solids and dosage air (#1) and the atomizing air (#3).
constexpr double kPositionSlope = 98.301;
constexpr double kPositionOffset = 13107.0;
constexpr double kPressureSlope = 3276.7;
constexpr double kDifferenceMaximum = 0.5;
constexpr double kFeedingPressure = 6.0;
const jvl::FlowTable kTables[2] = {{0.0, 0.0, 0.17, 50.0, 0.68, 100.0}, {0.0, 0.0, 0.17, 15.0, 0.68, 30.0}};

struct Valves
{
    jvl::FlowCoefficients law[2];
    double maximumFlow[2] = {};

    Valves()
    {
        jvl::FlowLogRange range;
        range.last = kDifferenceMaximum;
        range.step = 0.01;
        for (int set = 0; set < 2; ++set) {
            jvl::CalculateConversionCoefficients(kTables[set], law[set], range);
            maximumFlow[set] = std::round(10.0 * jvl::ConvertPressure2Flow(law[set], kDifferenceMaximum, 0.0)) / 10.0;
        }
    }

    static double opening(uint16_t word)
    {
        return qBound(0.0, (word - kPositionOffset) / kPositionSlope, 100.0);
    }


    // The sensors for the valves' words: channel c's value at input word 2c + 1.
    void measure(const std::vector<uint16_t> &outputs, std::vector<uint16_t> &inputs) const
    {
        for (int g = 0; g < 3; ++g)
            inputs[2 * g + 1] = uint16_t(std::floor(kFeedingPressure * kPressureSlope + 0.5));
        for (int z = 0; z < kZones; ++z) {
            for (int k = 0; k < 3; ++k) {
                const int set = k < 2 ? 0 : 1;
                const double flow = opening(outputs[3 * z + k]) / 100.0 * maximumFlow[set];
                const double drop = flow > 0.0 ? jvl::ConvertFlow2Pressure(law[set], flow, 0.0) : 0.0;
                const int channel = kZoneChannels + 4 * z + k;
                inputs[2 * channel + 1] =
                    uint16_t(qBound(0.0, std::floor((kFeedingPressure - drop) * kPressureSlope + 0.5), 32767.0));
            }
        }
    }
};

} // namespace

class tst_PlantSolidsSpray : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("jorv.lib.math.debug=false"));
        QTemporaryDir home;
        const Valves valves;
        jvl::Ek9000Simulator coupler;
        coupler.setImageWords(kInputWords, kOutputWords);
        std::vector<uint16_t> inputs(kInputWords, 0);
        valves.measure(coupler.outputs(), inputs);
        coupler.setInputs(0, inputs);
        coupler.setProcess([&valves](const std::vector<uint16_t> &outputs, std::vector<uint16_t> &in) {
            valves.measure(outputs, in);
        });
        QVERIFY(coupler.listen(0));

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure("solidsspray", {{"solidsspray.COUPLER", coupler.port()}}, &why), qPrintable(why));
        plant.start("CD5");

        // The zones' shares of solids air in their combined air as the valves are opened.
        const auto range = [&] {
            return planttest::zoneRange(kZones, [&](int z) {
                const double solids = Valves::opening(coupler.output(3 * z));
                const double combined = solids + Valves::opening(coupler.output(3 * z + 1));
                return combined > 0.0 ? 100.0 * solids / combined : 0.0;
            });
        };
        const auto state = [&] {
            return QStringLiteral("solids air shares %1..%2\n").arg(range().low).arg(range().high)
                   + QString::fromUtf8(plant.watched() + "\n" + plant.daemonOutput());
        };

        // The link comes up and the shares the sensors measure come back as CD5's feedbacks.
        // Whether the seeded ramp is still on the valves by then depends on how soon CD5's
        // first scans come, so only the following is checked here.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green"
                                      && range().near(f.feedbacksLow, f.feedbacksHigh, 0.5),
                                  qPrintable(state()), 120000);
        // CD5's set-points reach the valves and move them off the seeded ramp of 44 to 56 %.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && range().near(f.setpointsLow, f.setpointsHigh, 0.3)
                                      && !range().near(44.0, 56.0, 0.5),
                                  qPrintable(state()), 120000);
        // The feedbacks follow the valves there.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range().near(f.feedbacksLow, f.feedbacksHigh, 0.5),
                                  qPrintable(state()), 120000);
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantSolidsSpray)
#include "tst_plantsolidsspray.moc"
