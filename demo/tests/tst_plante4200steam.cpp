// The E4200 steambox loop: CD13 drives twelve zones through SB1, three banks of four valves,
// each bank's I/P converter serving one valve at a time. The rack is the MXIO stand-in's, so
// the plant's daemon runs in this process: what CD13 sets is read from the stand-in's call
// log (a bank's converter output, mA, while one of its valves is open), and the converters'
// outputs, which SB1 reads back, come back as CD13's feedbacks.

#include "plantrun.h"
#include "restartcheck.h"

#include <mxiostandin.h>

#include <QtTest/QtTest>

namespace {

const QString Rack = QStringLiteral("127.0.0.13");
constexpr int kZones = 12;
constexpr int kPlanes = 4;
constexpr int kConverterSlot = 1;  // bank b's converter on channel b
constexpr int kValveSlot = 2;      // zone z's valve on bit z

double percent(double mA) { return (mA - 4.0) / 0.16; }

// Each zone's setpoint (%) as the converter of its bank carried it while the zone's valve was
// open, read from the call log as it grows, on from the last call taken (the log keeps the
// latest calls only); -1000 where the zone was never served.
class Served
{
public:
    const QVector<double> &zones()
    {
        for (const mxiostandin::Call &c : mxiostandin::calls()) {
            if (c.number < m_next)
                continue;
            m_next = c.number + 1;
            if (c.result != 0 || c.ip != Rack)
                continue;
            if (c.function == QLatin1String("E42_AO_Writes") && c.slot == kConverterSlot) {
                for (int i = 0; i < c.values.size(); ++i)
                    m_converters[c.first + i] = c.values.at(i);
            } else if (c.function == QLatin1String("E42_DO_Writes") && c.slot == kValveSlot) {
                const quint32 mask = (c.count >= 32 ? 0xFFFFFFFFu : ((1u << c.count) - 1)) << c.first;
                m_valves = (m_valves & ~mask) | ((c.bits << c.first) & mask);
                for (int z = 0; z < kZones; ++z) {
                    if (m_valves & (1u << z))
                        m_zones[z] = percent(m_converters.value(z / kPlanes, 0.0));
                }
            }
        }
        return m_zones;
    }
    planttest::Range range() { return planttest::zoneRange(kZones, [this](int z) { return zones().at(z); }); }

private:
    quint64 m_next = 0;  // the number of the next call to take
    QHash<int, double> m_converters;  // channel -> mA as last written
    quint32 m_valves = 0;
    QVector<double> m_zones = QVector<double>(kZones, -1000.0);
};

} // namespace

class tst_PlantE4200Steam : public QObject
{
    Q_OBJECT

private slots:
    void loopRuns()
    {
        QTemporaryDir home;
        mxiostandin::reset();
        QVERIFY(mxiostandin::addRacks(Rack + QStringLiteral("=0x4402,0x2600")));

        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure(QStringLiteral("e4200steam"), {}, &why), qPrintable(why));
        plant.startHere(QStringLiteral("CD13"));

        Served served;
        const auto state = [&] {
            return "served " + served.range().shown() + " %\n" + QString::fromUtf8(plant.watched());
        };

        // The link comes up, every zone is served and the converters' outputs come back as
        // CD13's feedbacks.
        demotest::Figures f;
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green" && served.range().low > -1000.0
                                      && served.range().near(f.feedbacksLow, f.feedbacksHigh, 0.011),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                  qPrintable(state()), 120000);
        // CD13's setpoints reach the converters, with the valves, and leave the seeded ramp;
        // the mapped profile's 2-sigma falls as the loop flattens the simulated sheet.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && served.range().near(f.setpointsLow, f.setpointsHigh, 0.011)
                                      && served.range().near(f.feedbacksLow, f.feedbacksHigh, 0.011)
                                      && !served.range().near(44.0, 56.0, 0.011),
                                  qPrintable(state()), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.mapped2Sigma < 0.5 * plant.peak2Sigma(), qPrintable(state()),
                                  120000);
        // Resting, the setpoints do not run to the limits of the control range.
        QString fault;
        QVERIFY2(plant.restsOffLimits(30, 5.0, 95.0, &fault), qPrintable(fault));
        // Every disturbance demo.sh gives is taken out (disturbrounds.h).
        QVERIFY2(plant.fallsAfterDisturbances({"CD13"}, 2, 20, &fault), qPrintable(fault));
        QCOMPARE(plant.stop(), 0);
        // SB1 closed every valve on its way out.
        QCOMPARE(mxiostandin::digitalBits(Rack, kValveSlot), 0u);

        // A restart of the plug-ins moves no zone to 0: what its bank's converter carries to it.
        const QString zeroSent = planttest::restartMovesNoZoneToZero(plant, QStringLiteral("CD13"), kZones,
                                                                     [&](int z) { return served.zones().at(z); });
        QVERIFY2(zeroSent.isEmpty(), qPrintable(zeroSent));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantE4200Steam)
#include "tst_plante4200steam.moc"
