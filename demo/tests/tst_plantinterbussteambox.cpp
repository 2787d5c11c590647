// The Interbus steam-box loop: CD9 drives ten zones behind one I/P converter through the
// Interbus steam-box driver IB1. Its G4 controller is the driver library's stand-in, which
// lives in the host's process, so the loop runs in this process: the controller reports the
// interlock input that lets the converter open, and what CD9 sets is read from the output
// images handed to it (the converter's word while a zone's valve is open, / 327.67).

#include "plantrun.h"
#include "restartcheck.h"

#include <ibsg4/ibsg4simulation.h>

#include <QtTest/QtTest>

#include <algorithm>

namespace {

const QString kController = QStringLiteral("PLANT9");
constexpr int kZones = 10;
constexpr int kValveWord = 1;       // zone z's solenoid valve on bit z
constexpr double kSlope = 327.67;   // converter word per %
constexpr unsigned short kRunning = 0x8001;  // not retracted, interlock input 0 set
// Scans the loop rests after its disturbances: long enough for a drift to reach a limit.
constexpr int kRestScans = 60;

// Each zone's position as the converter last carried it with the zone's valve open, taken
// from the output images as they grow; -1 where the zone was never served. The latest
// digital image waits for the next read: its converter word may not be handed over yet.
class Served
{
public:
    const QVector<double> &zones()
    {
        using ibsg4::sim::Capture;
        const QVector<Capture> analog = ibsg4::sim::AnalogOutputs(kController);
        const QVector<Capture> digital = ibsg4::sim::DigitalOutputs(kController);
        int a = 0;
        for (int k = 0; k + 1 < digital.size(); ++k) {
            const Capture &d = digital[k];
            if (d.number < m_nextDigital)
                continue;
            m_nextDigital = d.number + 1;
            while (a < analog.size() && analog[a].nominalMs <= d.nominalMs)
                m_converter = analog[a++];
            if (m_converter.words.isEmpty() || d.words.size() <= kValveWord)
                continue;
            for (int z = 0; z < kZones; ++z) {
                if (d.words[kValveWord] & (1u << z))
                    m_zones[z] = m_converter.words[0] / kSlope;
            }
        }
        return m_zones;
    }

private:
    quint64 m_nextDigital = 0;   // the number of the next digital image to take
    ibsg4::sim::Capture m_converter;  // the analog image in force at the last one taken
    QVector<double> m_zones = QVector<double>(kZones, -1.0);
};

planttest::Range range(const QVector<double> &v)
{
    return planttest::zoneRange(v.size(), [&v](int z) { return v[z]; });
}

} // namespace

class tst_PlantInterbusSteambox : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        ibsg4::sim::SetDigitalInputs(kController, {kRunning});

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure("interbussteambox", {}, &why), qPrintable(why));
        plant.startHere("CD9");
        QTRY_VERIFY(ibsg4::sim::Running(kController));

        Served served;
        const auto state = [&] {
            return "served " + range(served.zones()).shown() + "\n" + QString::fromUtf8(plant.watched());
        };

        // The bus runs: the link turns green, every zone is served from the seeded ramp and
        // the positions handed to the converter come back as CD9's feedbacks.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green" && range(served.zones()).low >= 0.0
                                      && range(served.zones()).near(f.feedbacksLow, f.feedbacksHigh, 0.011),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        // CD9's setpoints reach the converter and leave the ramp; the 2-sigma of the mapped
        // profile falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && range(served.zones()).near(f.setpointsLow, f.setpointsHigh, 0.011)
                                      && range(served.zones()).near(f.feedbacksLow, f.feedbacksHigh, 0.011)
                                      && !range(served.zones()).near(44.0, 56.0, 0.011),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);

        // Resting (as long as it took the set-points to run to the top of the range before),
        // they do not run to the limits of the control range, from the loop's first scan on.
        QVERIFY2(plant.restsOffLimits(kRestScans, 5.0, 95.0, &why, true), qPrintable(why + "\n" + state()));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD9"}, 2, 20, &why), qPrintable(why + "\n" + state()));
        QCOMPARE(plant.stop(), 0);

        // A restart of the plug-ins moves no zone to 0: what the converter carries to each.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(plant, "CD9", kZones,
                                                                     [&](int z) { return served.zones().at(z); });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
        QVERIFY(!ibsg4::sim::Running(kController));
    }
};

QTEST_GUILESS_MAIN(tst_PlantInterbusSteambox)
#include "tst_plantinterbussteambox.moc"
