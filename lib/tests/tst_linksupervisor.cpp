// The link supervisor and the poll scheduler on fake transports: reconnect through the time
// scale, a failing link retried alone, status bits and failure counts, the heartbeat, the
// poll's steps; and the Modbus transport against the Modbus simulator on loopback, which
// tells a refusal (an exception reply) from no answer.

#include <modbussimulator.h>

#include <jorvcore/base/timescale.h>
#include <jorvlib/linksupervisor.h>
#include <jorvlib/pollscheduler.h>
#include <jorvlib/transportmodbus.h>

#include <QtTest/QtTest>

using jvl::LinkSupervisor;
using jvl::LinkTransport;
using jvl::ModbusTransport;
using jvl::PollScheduler;
using jvl::ScaledInterval;

namespace {

// Opens only while reachable; counts the attempts.
class FakeTransport : public LinkTransport
{
public:
    // Starts false, so a fresh link fails to open until the test flips this.
    bool reachable = false;
    int opens = 0;
    bool open_ = false;

    OpenResult open() override
    {
        // Counted before the outcome is known, so failed attempts show up in the tests' figures
        // too.
        ++opens;
        // A failed open also leaves the transport closed, since the flag simply copies reachable.
        open_ = reachable;
        return reachable ? OpenResult::Opened : OpenResult::Unreachable;
    }
    // Keeps opens and reachable, so a released link can open again and its attempts go on adding
    // up.
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    // Spelled in lower case, unlike protocol(): the expected log lines contain both spellings, so
    // the two texts can be told apart there.
    QString describe() const override { return QStringLiteral("fake"); }
    QString protocol() const override { return QStringLiteral("Fake"); }
    QString address() const override { return QStringLiteral("nowhere"); }
};

// A supervisor over count fake links, with recorders for what it reports. The supervisor owns the
// transports; the test steers them through fakes.
struct Links
{
    LinkSupervisor supervisor;
    // Borrowed pointers, indexed like the links themselves; valid as long as the supervisor keeps
    // the transports.
    QVector<FakeTransport *> fakes;
    // One entry for each linksUp signal, holding the link indexes it carried, so both the number
    // of signals and their grouping can be checked.
    QVector<QVector<int>> up;
    QStringList log;

    explicit Links(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto fake = std::make_unique<FakeTransport>();
            // The raw pointer has to be taken before the move below, which leaves the unique_ptr
            // null.
            fakes.append(fake.get());
            supervisor.addLink(std::move(fake));
        }
        // Drops the link index and keeps the text alone. Both lambdas capture this, so the object
        // has to stay where it was built.
        supervisor.setLog([this](int, const QString &text) { log << text; });
        // With no context object the lambda is called directly from the signal, so up is already
        // filled when a call that emits linksUp returns.
        QObject::connect(&supervisor, &LinkSupervisor::linksUp, [this](const QVector<int> &links) { up << links; });
    }
};

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data runs ahead of its namesake and
// fills its rows. Each test builds its own supervisor, transports or simulator, so none relies on
// what another left behind.
class tst_LinkSupervisor : public QObject
{
    Q_OBJECT

private slots:
    void reconnectsThroughTimeScale();
    void failingLinkRetriedAlone();
    void statusBitsAndFailures();
    void heartBeat();
    void heartBeatCountsExchanges();
    void unreachableLinkLogsFewLines();
    void pollStepsAndRests();
    void modbusSettings_data();
    void modbusSettings();
    void modbusOverLoopback();
    void modbusTcpOverLoopback();
    void modbusReplies_data();
    void modbusReplies();
};

void tst_LinkSupervisor::reconnectsThroughTimeScale()
{
    // 3 s and 10 s periods: at the test's time scale the retries come within the wait.
    QVERIFY(qEnvironmentVariableIsSet("JORV_TIME_SCALE"));
    Links links(1);
    // At a scale of one hundredth, 10000 becomes 100 ms and the 3000 below 30 ms, well inside the
    // default five seconds of the QTRY macros.
    links.supervisor.setRetryInterval(10000);
    links.supervisor.startReconnect(3000);
    // A second attempt is what proves the retry; one alone could be just the first try.
    QTRY_VERIFY(links.fakes[0]->opens >= 2);
    QVERIFY(links.up.isEmpty());
    QVERIFY(links.supervisor.isReconnectPending());
    // Log lines number links from 1, while the calls and signals count from 0: link #1 is index 0.
    QVERIFY(links.log.contains("setting up Fake link #1 FAILED: could not connect to device!"));
    QVERIFY(links.log.contains("releasing Fake link #1 to: nowhere"));

    // No further call is made: the pending retry has to find the link reachable by itself.
    links.fakes[0]->reachable = true;
    QTRY_COMPARE(links.up, QVector<QVector<int>>{{0}});
    QVERIFY(links.supervisor.isConnected(0));
    // With its one link up there is nothing left to retry, so the reconnect has ended.
    QVERIFY(!links.supervisor.isReconnectPending());
    QVERIFY(links.log.contains("setting up fake link #1 to: nowhere"));
}

void tst_LinkSupervisor::failingLinkRetriedAlone()
{
    Links links(2);
    QSignalSpy released(&links.supervisor, &LinkSupervisor::linkReleased);
    links.supervisor.setRetryInterval(10000);
    links.fakes[0]->reachable = true;
    links.supervisor.reconnect();
    // Compared without waiting: reconnect() tries the links before it returns, and linksUp names
    // just the one that opened.
    QCOMPARE(links.up, QVector<QVector<int>>{{0}});
    QCOMPARE(released.count(), 1);
    // A link that fails to open is reported as released; the signal's first argument is its index.
    QCOMPARE(released.at(0).at(0).toInt(), 1);
    // A set bit means the link is down, with the link index as bit number: link 1 gives 1 << 1 =
    // 0x2.
    QCOMPARE(links.supervisor.statusBits(), 0x2u);
    // The working link goes on; the failed one is retried on its own.
    QVERIFY(links.supervisor.isReconnectPending());

    links.fakes[1]->reachable = true;
    QTRY_COMPARE(links.up.size(), 2);
    QCOMPARE(links.up.at(1), QVector<int>{1});
    // Still one attempt on link 0: retrying link 1 did not reopen the link that was working.
    QCOMPARE(links.fakes[0]->opens, 1);
    QCOMPARE(links.supervisor.statusBits(), 0u);

    // Released while the other works: only that link comes back.
    links.supervisor.release(0);
    QCOMPARE(links.supervisor.connectedStates().at(0), false);
    QVERIFY(links.supervisor.anyConnected() && links.supervisor.anyReleased());
    links.supervisor.armReconnect();
    QTRY_COMPARE(links.up.size(), 3);
    QCOMPARE(links.up.at(2), QVector<int>{0});
    // Link 1 has its failed attempt and its successful one; a third would mean that bringing back
    // link 0 had disturbed it.
    QCOMPARE(links.fakes[1]->opens, 2);
}

void tst_LinkSupervisor::statusBitsAndFailures()
{
    Links links(3);
    QSignalSpy state(&links.supervisor, &LinkSupervisor::stateChanged);
    // Link 1 stays unreachable, so bit 1 is set throughout and the failure bits must be added
    // beside it.
    links.fakes[0]->reachable = links.fakes[2]->reachable = true;
    links.supervisor.reconnect();
    QCOMPARE(links.supervisor.statusBits(), 0x2u);
    QVERIFY(state.count() >= 1);

    links.supervisor.countFailure(2);
    links.supervisor.countFailure(2);
    links.supervisor.countFailure(7);  // no such link: ignored
    QCOMPARE(links.supervisor.failures(2), 2);
    QCOMPARE(links.supervisor.failures(0), 0);
    links.supervisor.markFailureBits();
    // Failure bits start at failureBitOffset(), one per link. Two failures of link 2 still give a
    // single bit, at offset + 2, next to the 0x2 of the link that is down.
    QCOMPARE(links.supervisor.statusBits(), 0x2u | (1u << (links.supervisor.failureBitOffset() + 2)));
    links.supervisor.resetFailures();
    // Marking again after the counts are reset takes the failure bit away, so marking follows the
    // current counts in both directions.
    links.supervisor.markFailureBits();
    QCOMPARE(links.supervisor.statusBits(), 0x2u);

    links.supervisor.setStatusBit(40, true);  // beyond the word: not kept
    QCOMPARE(links.supervisor.statusBits(), 0x2u);
    links.supervisor.releaseAll();
    // All three links are down: 0x1 | 0x2 | 0x4 = 0x7.
    QCOMPARE(links.supervisor.statusBits(), 0x7u);
    QVERIFY(!links.supervisor.anyConnected());
}

void tst_LinkSupervisor::heartBeat()
{
    LinkSupervisor links;
    bool alive = false;
    QSignalSpy beats(&links, &LinkSupervisor::heartBeatChanged);
    // The gate captures the local by reference, so setting alive later opens it without installing
    // a new one.
    links.setHeartBeatGate([&alive] { return alive; });
    // A wide window keeps the single exchange below recent for the whole test, leaving the gate as
    // the one condition that changes.
    links.setExchangeWindow(60000);
    links.exchangeCompleted();
    links.startHeartBeat(1000, 3);
    links.heartBeat();
    QCOMPARE(beats.count(), 0);
    alive = true;
    QTRY_VERIFY(beats.count() >= 1);  // the timer runs too
    // The timer is stopped before the reset and the clear, so that no beat of its own mixes with
    // the five made by hand.
    links.stopHeartBeat();
    links.resetHeartBeat();
    beats.clear();
    for (int i = 0; i < 5; ++i)
        links.heartBeat();
    QCOMPARE(beats.count(), 5);
    const QList<int> values{beats.at(0).at(0).toInt(), beats.at(1).at(0).toInt(), beats.at(2).at(0).toInt(),
                            beats.at(3).at(0).toInt(), beats.at(4).at(0).toInt()};
    // The limit of 3 is itself a value: the count runs 1, 2, 3, then wraps to 0, a cycle of four.
    QCOMPARE(values, (QList<int>{1, 2, 3, 0, 1}));
}

// An open channel is no sign of life: the heartbeat counts only while exchanges with the
// device completed within the window, stops when they stop and when the links are released,
// and counts again at the next exchange.
void tst_LinkSupervisor::heartBeatCountsExchanges()
{
    Links links(1);
    LinkSupervisor &s = links.supervisor;
    QSignalSpy beats(&s, &LinkSupervisor::heartBeatChanged);
    s.setExchangeWindow(30000);  // 300 ms on the tests' time scale
    links.fakes[0]->reachable = true;
    s.reconnect();
    QVERIFY(s.isConnected(0));
    // The heartbeat timer is not started in this test, so each beat is made by hand and the counts
    // are exact.
    s.heartBeat();
    QCOMPARE(beats.count(), 0);  // connected, nothing answered yet

    s.exchangeCompleted();
    s.heartBeat();
    QCOMPARE(beats.count(), 1);
    // 300 ms of window plus 50 ms of margin, so the exchange is surely too old when it is checked.
    QTest::qWait(ScaledInterval(30000) + 50);
    QVERIFY(!s.exchangeRecent());
    s.heartBeat();
    QCOMPARE(beats.count(), 1);  // the device fell silent

    s.exchangeCompleted();
    s.release(0);
    s.heartBeat();
    QCOMPARE(beats.count(), 1);  // a release ends what was answered

    // Without a window each exchange carries one count.
    s.setExchangeWindow(0);
    s.exchangeCompleted();
    // The first beat uses up the exchange and the second finds none, so the total goes from 1 to 2
    // and not to 3.
    s.heartBeat();
    s.heartBeat();
    QCOMPARE(beats.count(), 2);

    // Simulated links have no device to answer.
    s.setSimulated(true);
    // No exchange has come since the last one was used up, yet the beat counts.
    s.heartBeat();
    QCOMPARE(beats.count(), 3);
}

// A device that stays away: of its set-up, failure and release lines the 1st, 10th, 100th...
// with the count; once it came up and exchanged, the next outage is written from its start,
// while a link that drops again after each few exchanges stays one run of lines.
void tst_LinkSupervisor::unreachableLinkLogsFewLines()
{
    Links links(1);
    for (int i = 0; i < 100; ++i)
        links.supervisor.reconnect();
    links.supervisor.stopReconnect();
    QCOMPARE(links.log.filter(QStringLiteral("FAILED")),
             (QStringList{QStringLiteral("setting up Fake link #1 FAILED: could not connect to device!"),
                          QStringLiteral("setting up Fake link #1 FAILED: could not connect to device! (10 so far)"),
                          QStringLiteral("setting up Fake link #1 FAILED: could not connect to device! (100 so far)")}));
    // Three kinds of line (set-up, failure, release), each written at the 1st, 10th and 100th
    // time: 3 * 3 = 9.
    QCOMPARE(links.log.size(), 9);
    links.fakes[0]->reachable = true;
    links.supervisor.reconnect();
    links.supervisor.stopReconnect();
    // Twenty exchanges on one connection are enough to end the run of lines, so the next ones
    // count from 1 again.
    for (int exchange = 0; exchange < 20; ++exchange)
        links.supervisor.exchangeCompleted();
    links.log.clear();
    for (int flap = 0; flap < 50; ++flap) {
        // Three exchanges per connection do not end the run, although 50 rounds add up to 150:
        // exchanges from separate connections must not be summed.
        for (int exchange = 0; exchange < 3; ++exchange)
            links.supervisor.exchangeCompleted();
        links.supervisor.release(0);
        links.supervisor.reconnect();
        links.supervisor.stopReconnect();
    }
    // Fifty rounds reach the 1st and the 10th line but not the 100th, so two kinds of line give
    // four entries, in the order release, set-up.
    QCOMPARE(links.log,
             (QStringList{QStringLiteral("releasing Fake link #1 to: nowhere"),
                          QStringLiteral("setting up fake link #1 to: nowhere"),
                          QStringLiteral("releasing Fake link #1 to: nowhere (10 so far)"),
                          QStringLiteral("setting up fake link #1 to: nowhere (10 so far)")}));
    // A steady spell again ends the run, so the outage below is logged without any "so far" count.
    for (int exchange = 0; exchange < 20; ++exchange)
        links.supervisor.exchangeCompleted();
    links.fakes[0]->reachable = false;
    links.log.clear();
    links.supervisor.release(0);
    links.supervisor.reconnect();
    links.supervisor.stopReconnect();
    QCOMPARE(links.log,
             (QStringList{QStringLiteral("releasing Fake link #1 to: nowhere"),
                          QStringLiteral("setting up fake link #1 to: nowhere"),
                          QStringLiteral("setting up Fake link #1 FAILED: could not connect to device!")}));
}

void tst_LinkSupervisor::pollStepsAndRests()
{
    Links links(1);
    links.supervisor.setRetryInterval(10000);
    PollScheduler poll(&links.supervisor);
    poll.setUnitCount(3);
    poll.setPeriod(100);
    QList<int> steps;
    // -1 stands for no cycle ended yet; the handler below stores the number of steps at the first
    // end and leaves it alone afterwards.
    int firstCycleEnd = -1;
    connect(&poll, &PollScheduler::stepDue, [&steps](int unit) { steps << unit; });
    connect(&poll, &PollScheduler::cycleEnded, [&firstCycleEnd, &steps] {
        if (firstCycleEnd < 0)
            firstCycleEnd = steps.size();
    });
    links.fakes[0]->reachable = true;
    // Connected before reconnect(), whose linksUp signal is what starts the poll here.
    connect(&links.supervisor, &LinkSupervisor::linksUp, &poll, &PollScheduler::restart);
    links.supervisor.reconnect();
    // Four steps are one full cycle of three units and the start of the next, enough to see the
    // wrap back to unit 0.
    QTRY_VERIFY(steps.size() >= 4);
    // Only the first four are compared, as more steps may have come in before the wait noticed.
    QCOMPARE(steps.mid(0, 4), (QList<int>{0, 1, 2, 0}));
    QCOMPARE(firstCycleEnd, 3);  // after the third step

    // Every link released and the reconnect pending: the poll rests.
    links.fakes[0]->reachable = false;
    // The link was made unreachable first; otherwise the pending reconnect could bring it up and
    // linksUp would restart the poll.
    links.supervisor.releaseAll();
    links.supervisor.restartReconnect();
    QTRY_VERIFY(!poll.isActive());
    // Taken once the poll is inactive; the same number after 100 ms of running events shows that
    // no step was still on its way.
    const int rested = steps.size();
    QTest::qWait(100);
    QCOMPARE(steps.size(), rested);
}

void tst_LinkSupervisor::modbusSettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("opened");  // -1: not tried (no look-ups of names beyond loopback)
    // The results travel as int because a data column needs a type known to Qt's meta-type system.
    const int unreachable = int(LinkTransport::OpenResult::Unreachable);
    // /dev/null is no directory, so nothing can exist below it and the open fails on any Unix
    // machine.
    QTest::newRow("serial") << "/dev/null/none,19200,N,8,1" << "serial Modbus RTU" << unreachable;
    QTest::newRow("serial, bad baud rate") << "/dev/ttyS0,fast,N,8,1" << "serial Modbus RTU"
                                           << int(LinkTransport::OpenResult::BadSettings);
    // Serial settings have five fields; with the stop bits left out the text is taken as a host
    // name, which opening would look up.
    QTest::newRow("four fields are a host") << "COM4,19200,N,8" << "Modbus RTU TCP" << -1;
    QTest::newRow("host and port") << "127.0.0.1:1" << "Modbus RTU TCP" << unreachable;
    QTest::newRow("empty") << "" << "Modbus RTU TCP" << int(LinkTransport::OpenResult::BadSettings);
}

void tst_LinkSupervisor::modbusSettings()
{
    QFETCH(QString, settings);
    QFETCH(QString, kind);
    QFETCH(int, opened);
    ModbusTransport transport(settings);
    // The kind follows from the settings alone, before any attempt to open.
    QCOMPARE(transport.describe(), kind);
    QCOMPARE(transport.address(), settings);
    // Nothing listens at any of these.
    if (opened >= 0)
        QCOMPARE(int(transport.open()), opened);
    QVERIFY(!transport.isOpen());
    QVERIFY(!transport.context());
    // Closing has to be harmless on a transport that has no context, whether its open failed or
    // was not tried.
    transport.close();
}

void tst_LinkSupervisor::modbusOverLoopback()
{
    jvl::ModbusSimulator sim(3);
    // Listening comes first, because the address below needs the port the simulator got.
    QVERIFY(sim.listenTcp(jvl::ModbusSimulator::Framing::RtuOverTcp));
    auto owned = std::make_unique<ModbusTransport>(QStringLiteral("127.0.0.1:%1").arg(sim.port()));
    // Taken before ownership moves to the supervisor; usable as long as links lives.
    ModbusTransport *transport = owned.get();
    LinkSupervisor links;
    links.addLink(std::move(owned));
    links.reconnect();
    QVERIFY(links.isConnected(0));
    QVERIFY(transport->context());
    // The slave number goes out with each request and has to match the 3 the simulator was built
    // with.
    QCOMPARE(jvmodbus_set_slave(transport->context(), 3), 0);
    // Starts at 1, so that reading 0 proves the buffer was really written.
    uint16_t word = 1;
    QCOMPARE(jvmodbus_read_registers(transport->context(), 0, 1, &word), 1);
    QCOMPARE(word, uint16_t(0));
    links.release(0);
    QVERIFY(!transport->isOpen());
    QCOMPARE(links.statusBits(), 0x1u);
}

void tst_LinkSupervisor::modbusTcpOverLoopback()
{
    jvl::ModbusSimulator sim(3);
    QVERIFY(sim.listenTcp(jvl::ModbusSimulator::Framing::Tcp));
    sim.setValue(jvl::ModbusSimulator::HoldingRegisters, 5, 42);
    // Five fields are no serial port here: the settings are host, port and slave.
    ModbusTransport nothing(QStringLiteral("COM4,19200,N,8,1"), jvl::ModbusFraming::Tcp);
    QCOMPARE(nothing.describe(), QStringLiteral("Modbus TCP"));
    QVERIFY(!nothing.isSerial());
    ModbusTransport empty(QString(), jvl::ModbusFraming::Tcp);
    QCOMPARE(int(empty.open()), int(LinkTransport::OpenResult::BadSettings));

    // The third field is the slave number, so no separate call to set it is needed before reading.
    ModbusTransport transport(QStringLiteral("127.0.0.1:%1:3").arg(sim.port()), jvl::ModbusFraming::Tcp);
    QCOMPARE(int(transport.open()), int(LinkTransport::OpenResult::Opened));
    uint16_t word = 0;
    // The last argument is the number of retries; with 0 the simulator must have seen exactly one
    // request.
    QVERIFY(transport.readRegisters(5, 1, &word, 0).done());
    QCOMPARE(word, uint16_t(42));
    QCOMPARE(sim.requestCount(), 1);
    transport.close();
    QVERIFY(!transport.context());

    // Blanks around the text are dropped, and a port that is no number falls back to 502, the
    // standard Modbus TCP port, without losing the slave number after it.
    const jvl::ModbusTcpAddress address = jvl::ParseModbusTcpAddress(QStringLiteral(" 10.0.0.5:x:7 "));
    QCOMPARE(address.host, QStringLiteral("10.0.0.5"));
    QCOMPARE(address.port, 502);
    QCOMPARE(address.slave, 7);
}

void tst_LinkSupervisor::modbusReplies_data()
{
    using Failure = jvl::ModbusSimulator::Failure;
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("exceptionCode");
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("attempts");  // with two retries
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    QTest::newRow("answered") << int(Failure::None) << 0 << int(jvl::ModbusReply::Done) << 1 << 0 << "";
    // The device is there and says no: asking again would only be refused again.
    QTest::newRow("illegal address") << int(Failure::Exception) << 2 << int(jvl::ModbusReply::Refused) << 1
                                     << int(EMBXILADD) << "Illegal data address";
    QTest::newRow("busy") << int(Failure::Exception) << 6 << int(jvl::ModbusReply::Refused) << 1
                          << int(EMBXSBUSY) << "Slave device or server is busy";
    // No answer is worth asking again: the first attempt plus two retries make 3.
    QTest::newRow("silence") << int(Failure::NoAnswer) << 0 << int(jvl::ModbusReply::NoAnswer) << 3
                             << int(ETIMEDOUT) << "Connection timed out";
    // A reply did arrive, but with a wrong checksum it tells nothing, so it is treated like
    // silence and retried.
    QTest::newRow("bad check") << int(Failure::BadChecksum) << 0 << int(jvl::ModbusReply::NoAnswer) << 3
                               << int(EMBBADCRC) << "Invalid CRC";
}

void tst_LinkSupervisor::modbusReplies()
{
    QFETCH(int, failure);
    QFETCH(int, exceptionCode);
    jvl::ModbusSimulator sim(3);
    QVERIFY(sim.listenTcp(jvl::ModbusSimulator::Framing::RtuOverTcp));
    ModbusTransport transport(QStringLiteral("127.0.0.1:%1").arg(sim.port()));
    uint16_t word = 7;
    // Closed: nothing is sent.
    QCOMPARE(int(transport.writeRegisters(0, 1, &word, 2).reply), int(jvl::ModbusReply::NoAnswer));
    QCOMPARE(transport.open(), LinkTransport::OpenResult::Opened);
    QCOMPARE(jvmodbus_set_slave(transport.context(), 3), 0);
    // 0 s and 200000 µs. A silent row waits this long three times for the read and three for the
    // write, about 1.2 s in all. It needs the context, so it comes after open().
    jvmodbus_set_response_timeout(transport.context(), 0, 200000);
    sim.setFailure(jvl::ModbusSimulator::Failure(failure), exceptionCode);

    // Reading and writing must give the same reply, attempts and error, so one row of data serves
    // both.
    for (const bool write : {false, true}) {
        const jvl::ModbusResult result = write ? transport.writeRegisters(0, 1, &word, 2)
                                               : transport.readRegisters(0, 1, &word, 2);
        QTEST(int(result.reply), "reply");
        QCOMPARE(result.done(), result.reply == jvl::ModbusReply::Done);
        QTEST(result.attempts, "attempts");
        QTEST(result.error, "error");
        QTEST(result.errorText(), "text");
    }
}

QTEST_GUILESS_MAIN(tst_LinkSupervisor)
#include "tst_linksupervisor.moc"
