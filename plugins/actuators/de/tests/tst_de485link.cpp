// DE instances against the DE controller simulator on loopback: a two-link STATUS batch,
// a silent zone, the reply forms a converter line delivers (a stray CR/LF, split segments),
// replies after their request's time-out, a simulator that stops or drops the line
// mid-batch, and a simulated system over an echo port.
#include "de485testload.h"
#include "desimulator.h"

#include <wirefaults.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/logcapture.h>


#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>

#include <memory>

using jvl::DeSimulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const int kWait = 20000;  // ms, generous for a loaded machine

QString Completed(int answered, int requests)
{
    return QStringLiteral("batch KC_DE_STATUS completed: %1 of %2 requests answered").arg(answered).arg(requests);
}

int StatusRequests(const DeSimulator &sim, int port)
{
    const std::vector<DeSimulator::Request> requests = sim.requests();
    return int(std::count_if(requests.begin(), requests.end(), [port](const DeSimulator::Request &r) {
        return r.port == port && r.request.find(":STATUS]") != std::string::npos;
    }));
}

} // namespace

class tst_DE485Link : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoLinksOneCompletion();
    void silentZoneAnsweredEmpty();
    void lineForms_data();
    void lineForms();
    void stopMarksZonesFailed();
    void heartBeatStopsWhileSilent_data();
    void heartBeatStopsWhileSilent();
    void repliesThatStillParse_data();
    void repliesThatStillParse();
    void lateReplyBesideAnswerNotTaken();
    void disconnectMidBatch();
    void simulationOverEcho();
    void emptyBatchCompletes();

private:
    // Seeds the links onto the simulator's ports and the verbose level before the
    // instance's first start, then loads it.
    jvl::test::LoadedPlugin start(const QString &name, const DeSimulator &sim, const QStringList &arguments,
                                  bool simulation = false, const jvl::test::DeSettings &more = {});

    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_DE485Link::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

jvl::test::LoadedPlugin tst_DE485Link::start(const QString &name, const DeSimulator &sim, const QStringList &arguments,
                                             bool simulation, const jvl::test::DeSettings &more)
{
    jvl::test::DeSettings settings{{QStringLiteral(".VerboseLevel"), JorvVArray{3}},
                                   {QStringLiteral(".Simulation.Enable"), JorvVArray{simulation}}};
    settings += more;
    return jvl::test::LoadDeInstance(*m_fixture, name, sim, arguments, settings);
}

void tst_DE485Link::twoLinksOneCompletion()
{
    DeSimulator sim(2);
    QVERIFY(sim.listen());
    LogCapture log;
    const QString p = QStringLiteral("TL.DE485");
    auto loader = start("TL", sim, {"TL.DE485.System.Type=0", "TL.DE485.NbrBanks=2", "TL.DE485.System.NbrLinks=2"},
                        false, {{QStringLiteral(".System.PollCycle"), JorvVArray{60000}}});
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= 1, kWait);
    // The heartbeat goes out just before the completion's log line.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("batch KC_DE_STATUS completed:")), kWait);
    // The next STATUS batch waits for the next tick, a minute away: the first one is
    // complete as it stands (the follow-up batches its replies chain are not STATUS batches).
    QCOMPARE(StatusRequests(sim, 0), 10);
    QCOMPARE(StatusRequests(sim, 1), 10);
    QCOMPARE(log.matching(QStringLiteral("batch KC_DE_STATUS completed:")), QStringList{log.matching(Completed(20, 20)).value(0)});
    // Bank 2 went to link 2 with its own bus addresses.
    const std::vector<DeSimulator::Request> requests = sim.requests();
    QCOMPARE(std::count_if(requests.begin(), requests.end(),
                           [](const DeSimulator::Request &r) { return r.port == 1 && r.request == "[D10:STATUS]"; }),
             long(1));
    QCOMPARE(Fixture::list(p + ".Link.Connected"), (QVariantList{true, true}));
    Fixture::unload(loader);
}

void tst_DE485Link::silentZoneAnsweredEmpty()
{
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    sim.setSilentAddresses({"D02"});
    LogCapture log;
    const QString p = QStringLiteral("SZ.DE485");
    auto loader = start("SZ", sim, {"SZ.DE485.System.Type=0", "SZ.DE485.NbrZones=3"});
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(Completed(2, 3)), kWait);
    QVERIFY(log.contains(QStringLiteral("socket receive timeout, flushing input: 1>")));
    // The zones after the silent one were still asked, and the link did reply.
    QCOMPARE(sim.requests().at(2).request, std::string("[D03:STATUS]"));
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= 1, kWait);
    Fixture::unload(loader);
}

void tst_DE485Link::lineForms_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("leading CR LF") << int(DeSimulator::Fault::LeadingCrLf);
    QTest::newRow("split segments") << int(DeSimulator::Fault::Split);
    QTest::newRow("NAK") << int(DeSimulator::Fault::Nak);
}

void tst_DE485Link::lineForms()
{
    QFETCH(int, fault);
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    // Split: the second segment well inside the receive time-out.
    sim.setFault(DeSimulator::Fault(fault), 20);
    LogCapture log;
    const QString name = QStringLiteral("LF%1").arg(fault);
    auto loader = start(name, sim, {name + ".DE485.System.Type=0", name + ".DE485.NbrZones=3"});
    QVERIFY(loader);
    // Every reply is taken whole, once, and counted for its own request.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(Completed(3, 3)), kWait);
    QVERIFY(!log.contains(QStringLiteral("socket receive timeout")));
    Fixture::unload(loader);
}

void tst_DE485Link::stopMarksZonesFailed()
{
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    const quint16 port = sim.port(0);
    const QString p = QStringLiteral("SM.DE485");
    auto loader = start("SM", sim, {"SM.DE485.System.Type=0", "SM.DE485.NbrZones=3"});
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected").toBool(), kWait);
    QCOMPARE(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{0, 0, 0}));
    sim.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!Fixture::value(p + ".Link.Connected").toBool(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{2, 2, 2}), kWait);
    // Back on its port, the link reconnects by itself.
    QVERIFY(sim.listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected").toBool(), kWait);
    Fixture::unload(loader);
}

// The converter keeps the connection but no zone answers, or no reply comes whole: the zones
// fail after the time-outs maximum of batches, and the heartbeat, which counts batches of
// which every link delivered a reply that was taken, stops. The line of each fault is
// written while it lasts: the heartbeat stood because the fault reached the driver.
void tst_DE485Link::heartBeatStopsWhileSilent_data()
{
    // late replies: every reply a minute late, long after each request's time-out; held
    // replies: each goes out with the next request's (just after its own time-out, as the
    // driver asks again only then). None may be taken for the answer to a later request.
    // corrupt: a byte of each reply inverted, so never printable ASCII: each reply is dropped
    // as it comes. truncate: only the first half of each reply comes, no "]" ends it.
    // drop: the middle byte of each reply left out, in a STATUS reply a letter of "POSITION":
    // printable and from the actuator asked, but no answer to STATUS, and its numbers are
    // never taken.
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("logged");
    QTest::newRow("silent converter") << 0 << "no request of the batch answered in time: 1>";
    QTest::newRow("late replies") << 1 << "no request of the batch answered in time: 1>";
    QTest::newRow("replies held to the next request") << 2 << "reply after its request's time-out dropped: 1> [D0";
    QTest::newRow("corrupt") << 3 << "damaged reply dropped: 1> [D0";
    QTest::newRow("truncate") << 4 << "socket receive timeout, flushing input: 1> [D0";
    QTest::newRow("drop") << 5 << "damaged reply to STATUS dropped: 1> [D0";
}

void tst_DE485Link::heartBeatStopsWhileSilent()
{
    QFETCH(int, fault);
    QFETCH(QString, logged);
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    const auto noFault = qScopeGuard([] { jvl::sim::WireFaults::process().clear(); });
    LogCapture log;
    const QString p = QStringLiteral("HS.DE485");
    auto loader = start("HS", sim, {"HS.DE485.System.Type=0", "HS.DE485.NbrZones=3"}, false,
                        {{QStringLiteral(".System.PollCycle"), JorvVArray{1000}},
                         {QStringLiteral(".Status.TimeoutsMax"), JorvVArray{2}}});
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected").toBool(), kWait);
    const auto zonesFailed = [&p](bool failed) {
        const QVariantList all = Fixture::list(p + ".Actuator.ZoneStatus");
        for (const QVariant &z : all) {
            if (((z.toInt() & 2) != 0) != failed)
                return false;
        }
        return !all.isEmpty();
    };
    int loggedAtOn = -1;
    int loggedAtOff = -1;
    jvl::test::SilenceCheck check;
    check.heartBeat = p + ".Link.HeartBeat";
    check.pollCycleMs = 1000;
    check.linkTimeoutMs = 3 * 1000;  // each zone's request waits a second
    check.heartBeatPeriodMs = 1000;  // one count per batch every link answered
    check.silence = [&](bool on) {
        jvl::sim::WireFaults &wire = jvl::sim::WireFaults::process();
        if (fault == 1)
            wire.set(on ? jvl::sim::WireFaults::Delay : jvl::sim::WireFaults::None, 60000);
        else if (fault == 2)
            sim.setHeldAddresses(on ? std::set<std::string>{"D01", "D02", "D03"} : std::set<std::string>{});
        else if (fault == 3)
            wire.set(on ? jvl::sim::WireFaults::Corrupt : jvl::sim::WireFaults::None);
        else if (fault == 4)
            wire.set(on ? jvl::sim::WireFaults::Truncate : jvl::sim::WireFaults::None);
        else if (fault == 5)
            wire.set(on ? jvl::sim::WireFaults::Drop : jvl::sim::WireFaults::None);
        else
            sim.setFault(on ? DeSimulator::Fault::Silence : DeSimulator::Fault::None);
        (on ? loggedAtOn : loggedAtOff) = log.matching(logged).size();
    };
    // A batch of which nothing was answered also drops the connection until the next
    // reconnect, so a late reply finds none to come on.
    check.faultShown = [&] { return zonesFailed(true) && Fixture::value(p + ".Link.Connected").toBool(); };
    check.requests = [&sim] { return sim.requestCount(); };
    check.recovered = [&] { return zonesFailed(false); };
    const QString failed = jvl::test::CheckSilence(check);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY2(loggedAtOff > loggedAtOn, qPrintable(QStringLiteral("no '%1' while the fault lasted").arg(logged)));
    Fixture::unload(loader);
}

// Faults that leave every reply whole where the driver reads it: the heartbeat goes on and
// the positions still come through. garbage: bytes of no reply after each one, dropped with
// a counted line.
void tst_DE485Link::repliesThatStillParse_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("logged");
    QTest::newRow("garbage") << int(jvl::sim::WireFaults::Garbage) << "bytes outside a reply dropped: 1> ";
}

void tst_DE485Link::repliesThatStillParse()
{
    QFETCH(int, fault);
    QFETCH(QString, logged);
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    const auto noFault = qScopeGuard([] { jvl::sim::WireFaults::process().clear(); });
    const QString name = QStringLiteral("RP%1").arg(fault);
    const QString p = name + QStringLiteral(".DE485");
    auto loader = start(name, sim, {p + ".System.Type=0", p + ".NbrZones=3"}, false,
                        {{QStringLiteral(".System.PollCycle"), JorvVArray{1000}}});
    QVERIFY(loader);
    // The batches after the first answer are done: from here on STATUS and ADC only.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(p + ".Actuator.ADCReading"), kWait);
    LogCapture log;
    jvl::sim::WireFaults::process().set(jvl::sim::WireFaults::Kind(fault));
    sim.setPosition("D02", 61);
    const int beat = Fixture::value(p + ".Link.HeartBeat").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= beat + 3, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Actuator.Feedbacks"), (QVariantList{50.0, 61.0, 50.0}), kWait);
    QCOMPARE(Fixture::list(p + ".Actuator.ZoneStatus"), (QVariantList{1, 1, 1}));
    QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
    Fixture::unload(loader);
}

// One actuator's replies come just after its request's time-out, in one read with the
// next actuator's reply, which is in time: the late one is dropped and its zone fails as
// a silent one does, the next zone takes its own reply, and the batches go on counting.
// The held reply carries a position no in-time reply gave while it was held: it must never
// reach the zone's status line (the decoded position of each batch).
void tst_DE485Link::lateReplyBesideAnswerNotTaken()
{
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    LogCapture log;
    const QString p = QStringLiteral("LR.DE485");
    auto loader = start("LR", sim, {"LR.DE485.System.Type=0", "LR.DE485.NbrZones=3"}, false,
                        {{QStringLiteral(".System.PollCycle"), JorvVArray{1000}},
                         {QStringLiteral(".Status.TimeoutsMax"), JorvVArray{2}}});
    QVERIFY(loader);
    const auto failed = [&p](int zone) {
        return (Fixture::list(p + ".Actuator.ZoneStatus").value(zone).toInt() & 2) != 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(Completed(3, 3)), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(p + ".Actuator.ZoneStatus").size() == 3 && !failed(0) && !failed(1) && !failed(2), kWait);
    sim.setHeldAddresses({"D02"});
    const int statusLinesBefore = log.matching(QStringLiteral("status[2]:")).size();
    sim.setPosition("D02", 64);
    QTRY_VERIFY_WITH_TIMEOUT(failed(1), kWait);
    const int beat = Fixture::value(p + ".Link.HeartBeat").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= beat + 3, kWait);
    QVERIFY(!failed(0));
    QVERIFY(!failed(2));
    const QVariantList feedbacks = Fixture::list(p + ".Actuator.Feedbacks");
    QVERIFY(feedbacks.value(0).isValid() && !feedbacks.value(1).isValid() && feedbacks.value(2).isValid());
    // Each held reply went out with the in-time one after it, and was dropped.
    QVERIFY(log.contains(QStringLiteral("reply after its request's time-out dropped: 1> [D02:POSITION:")));
    QTRY_VERIFY_WITH_TIMEOUT(log.matching(QStringLiteral("completed: 2 of 3 requests answered")).size() >= 3, kWait);
    const QStringList zone2 = log.matching(QStringLiteral("status[2]:")).mid(statusLinesBefore);
    QVERIFY(zone2.size() >= 3);
    for (const QString &line : zone2)
        QVERIFY2(!line.contains(QStringLiteral("64")), qPrintable(line));
    // Answered in time again, the zone takes its position.
    sim.setHeldAddresses({});
    QTRY_VERIFY_WITH_TIMEOUT(!failed(1), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(log.matching(QStringLiteral("status[2]:")).last().endsWith(QStringLiteral("status[2]:64")), kWait);
    Fixture::unload(loader);
}

void tst_DE485Link::disconnectMidBatch()
{
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    LogCapture log;
    const QString p = QStringLiteral("DM.DE485");
    auto loader = start("DM", sim, {"DM.DE485.System.Type=0", "DM.DE485.NbrZones=3"});
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.Connected").toBool(), kWait);
    // The first reply of the next batch is cut and the line dropped, two requests still open.
    sim.setFault(DeSimulator::Fault::Disconnect, 0, 1);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("socket disconnected: 1>")), kWait);
    // After the reconnect the cycle goes on with whole batches; the cut batch gave neither a
    // completion nor a stale time-out. A loaded machine may time the cut reply out before
    // the drop is seen: that one is due. From the drop to the first request after the
    // reconnect nothing is awaited.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(Completed(3, 3)), kWait);
    QCOMPARE(log.matching(QStringLiteral("completed:")).size(), log.matching(QStringLiteral("completed: 3 of 3 requests answered")).size());
    const QStringList lines = log.lines();
    int from = 0;
    while (from < lines.size() && !lines[from].contains(QStringLiteral("socket disconnected: 1>")))
        ++from;
    int to = from;
    while (to < lines.size() && !lines[to].contains(QStringLiteral("socket connected")))
        ++to;
    while (to < lines.size() && !lines[to].contains(QStringLiteral("writing to socket: 1>")))
        ++to;
    QVERIFY(to < lines.size());
    for (int k = from; k < to; ++k)
        QVERIFY2(!lines[k].contains(QStringLiteral("socket receive timeout")), qPrintable(lines[k]));
    Fixture::unload(loader);
}

void tst_DE485Link::simulationOverEcho()
{
    DeSimulator sim(1);
    sim.setEcho(true);
    QVERIFY(sim.listen());
    LogCapture log;
    const QString p = QStringLiteral("SE.DE485");
    auto loader = start("SE", sim, {"SE.DE485.System.Type=0", "SE.DE485.NbrZones=3"}, true);
    QVERIFY(loader);
    // The simulated replies come back as they were written.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(Completed(3, 3)), kWait);
    QVERIFY(log.contains(QStringLiteral("writing to socket: 1>[D01:POSITION:")));
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= 1, kWait);
    // An echo that is not the text written is damaged.
    const auto noFault = qScopeGuard([] { jvl::sim::WireFaults::process().clear(); });
    jvl::sim::WireFaults::process().set(jvl::sim::WireFaults::Drop);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("damaged echo dropped: 1> [D0")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(Completed(0, 3)), kWait);
    Fixture::unload(loader);
}

void tst_DE485Link::emptyBatchCompletes()
{
    DeSimulator sim(1);
    QVERIFY(sim.listen());
    LogCapture log;
    const QString p = QStringLiteral("EB.DE485");
    auto loader = start("EB", sim, {"EB.DE485.System.Type=0", "EB.DE485.NbrZones=2"});
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(Completed(2, 2)), kWait);
    // No zone mapped: nothing to send, and the cycle still goes on from tick to tick.
    Fixture::write(p + ".Actuator.Mapping", 0, JorvVArray{QString(), QString()});
    QTRY_VERIFY_WITH_TIMEOUT(log.matching(Completed(0, 0)).size() >= 2, kWait);
    Fixture::write(p + ".Actuator.Mapping", 0, JorvVArray{QStringLiteral("D07:1"), QString()});
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(Completed(1, 1)), kWait);
    const std::vector<DeSimulator::Request> requests = sim.requests();
    QVERIFY(std::any_of(requests.begin(), requests.end(),
                        [](const DeSimulator::Request &r) { return r.request == "[D07:STATUS]"; }));
    Fixture::unload(loader);
}

QTEST_MAIN(tst_DE485Link)
#include "tst_de485link.moc"
