// The QCS loop of the plant in simulation: CD20's scanner profile comes from a Voith/Impact
// QCS over the Net2 link QN20 instead of CD20's own scanner simulation, and CD20's actuators,
// a second Tasowheel line TW20, stand in MANUAL (the QCS does not answer them). The QCS and
// the line run in this process: the test decides when a profile is sent, and reads what
// reached the actuators from their registers.

#include "plantrun.h"

#include <net2simulator.h>
#include "tasowheelline.h"

#include <jorvcore/tags/subscription.h>

#include <QtCore/QRandomGenerator>
#include <QtCore/QtEndian>
#include <QtCore/QtMath>
#include <QtTest/QtTest>

using planttest::positions;
using planttest::written;

namespace {

// The value type of 32-bit integers on the Net2 wire.
constexpr quint8 kInt32 = 2;

constexpr int kZones = 10;
constexpr int kDataboxes = 100;
constexpr qint32 kProfileItem = 12001;  // the item CD20's raw profile follows (qcs.seed)
constexpr qint32 kBeatItem = 12002;     // the QCS's report counter, CD20's scanner heartbeat
// Scans fed in MANUAL. In AUTO, CD20 moved its set-points off the ramp at the 5th scan and had
// both ends of them at the limits of the control range (5 and 95) by the 20th.
constexpr int kManualScans = 20;

// One scan: edges of five empty databoxes, a sheet about 45 with a wave across it and the
// noise of a measurement (CD20 takes no profile equal to the last one, and its control goes
// on only while the filtered profile changes).
QVector<QVariant> profile(int scan)
{
    QRandomGenerator noise{quint32(scan)};
    QVector<QVariant> values(kDataboxes, 0);
    for (int i = 5; i < kDataboxes - 5; ++i)
        values[i] = 45 + qRound(4.0 * qSin(2.0 * M_PI * (i - 5) / 90.0)) + noise.bounded(-1, 2);
    return values;
}

} // namespace

class tst_PlantQcs : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    jvl::TasoWheelSimulator m_line;
    jvl::Net2Simulator m_qcs;

    // Polls the link has sent the QCS (a poll begins with the session).
    int polls() const
    {
        int n = 0;
        for (const QByteArray &payload : m_qcs.received())
            n += payload.size() >= 4 && qFromLittleEndian<qint32>(payload.constData()) == m_qcs.session();
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(planttest::startLine(m_line, kZones));
        QVERIFY(m_qcs.listen(0));
    }

    void scansAreTheQcsProfiles()
    {
        planttest::PlantRun plant(m_home.path());
        QString why;
        QVERIFY2(plant.configure("qcs", {{"qcs.LINE", m_line.port()}, {"qcs.QCS", m_qcs.port()}}, &why),
                 qPrintable(why));
        plant.start("CD20");
        demotest::Figures f;

        // Linked on both sides, but nothing sent yet: no scan, however often the link polls.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green", plant.watched().constData(), 120000);
        QTRY_VERIFY2_WITH_TIMEOUT(polls() >= 3, plant.watched().constData(), 120000);
        const int polled = polls();
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && polls() >= polled + 10, plant.watched().constData(), 120000);
        QCOMPARE(f.scans, 0);

        // CD20's scanner link, watched over the peer link as the operator's form sees it: red
        // (or not yet known) while the QCS reports nothing.
        jvl::PluginLoader peer(QStringLiteral("PlantQcs"), QStringLiteral("jorv3multipeer"),
                               {QStringLiteral("DEST=") + plant.destination()});
        peer.LoadRun();
        QVERIFY(peer.pluginInterface());
        auto scannerLink = std::make_unique<jvl::Subscription>(nullptr, QStringLiteral("CD20.Scanner.Link.Status"));
        scannerLink->Subscribe(QStringLiteral("plant test"));
        const auto scannerLinkStatus = [] {
            JorvVArray values;
            jvl::PropagateCloudInstance()->RequestData(values, QStringLiteral("CD20.Scanner.Link.Status"), 0, 0);
            return values.isEmpty() ? -1 : values[0].toInt();
        };
        QVERIFY(scannerLinkStatus() != 2);

        // Each profile the QCS sends is one scan of CD20, and only that: between sends the
        // link keeps polling and the count stays. The QCS counts its reports, CD20's scanner
        // heartbeat.
        for (int scan = 1; scan <= 3; ++scan) {
            m_qcs.setItem(kBeatItem, 0, kInt32, {scan * 10});
            m_qcs.setItem(kProfileItem, 0, kInt32, profile(scan));
            QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.scans == scan, plant.watched().constData(), 120000);
            const int seen = polls();
            QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && polls() >= seen + 10, plant.watched().constData(), 120000);
            QCOMPARE(f.scans, scan);
        }

        // Fed scan by scan, CD20's scanner link is green on the QCS's heartbeat. Its actuators
        // stand in MANUAL (qcs.seed): the QCS does not answer them, and what CD20 would take out
        // of the profile in AUTO stays in it. Many actions' worth of scans leave the
        // set-points where the line stood, on the starting ramp.
        int sent = 3;
        const auto feed = [&](int scans) {
            if (plant.figures(&f) && f.scans >= sent && sent < scans) {
                m_qcs.setItem(kProfileItem, 0, kInt32, profile(++sent));
                m_qcs.setItem(kBeatItem, 0, kInt32, {sent * 10});
            }
            return plant.figures(&f) && f.scans >= scans && scannerLinkStatus() == 2;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(feed(kManualScans), plant.watched().constData(), 120000);
        QVERIFY2(written(m_line, kZones).near(44.0, 56.0, 0.05) && qAbs(f.setpointsLow - 44.0) < 0.05
                     && qAbs(f.setpointsHigh - 56.0) < 0.05,
                 qPrintable(written(m_line, kZones).shown() + "\n" + plant.watched()));

        // Set-points the operator gives in MANUAL reach the units' registers, and the
        // positions come back as CD20's feedbacks.
        const QString setpointTag = QStringLiteral("CD20.Actuator.Setpoint.Array");
        auto setpoints = std::make_unique<jvl::Subscription>(nullptr, setpointTag);
        setpoints->Subscribe(QStringLiteral("plant test"));
        JorvVArray given;
        for (int z = 0; z < kZones; ++z)
            given.append(40.0 + 20.0 * z / (kZones - 1));
        // Written once the peer link holds the tag (a write before that goes nowhere), and
        // again now and then until the line has it.
        int polls = 0;
        const auto reached = [&] {
            JorvVArray held;
            jvl::PropagateCloudInstance()->RequestData(held, setpointTag, 0, 0);
            if (held.size() == kZones && held != given && polls++ % 20 == 0)
                setpoints->RequestUpdate(given, 0);
            return plant.figures(&f) && written(m_line, kZones).near(40.0, 60.0, 0.05)
                   && written(m_line, kZones).near(f.setpointsLow, f.setpointsHigh, 0.05);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(reached(), qPrintable(written(m_line, kZones).shown() + "\n" + plant.watched()),
                                  120000);
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && positions(m_line, kZones).near(40.0, 60.0, 0.05)
                                      && positions(m_line, kZones).near(f.feedbacksLow, f.feedbacksHigh, 0.02),
                                  qPrintable(positions(m_line, kZones).shown() + "\n" + plant.watched()), 120000);

        setpoints.reset();
        scannerLink.reset();
        peer.Unload();
        QCOMPARE(plant.stop(), 0);
        QVERIFY2(plant.daemonOutput().contains("closing SQL database"), plant.daemonOutput().constData());
    }
};

QTEST_MAIN(tst_PlantQcs)
#include "tst_plantqcs.moc"
