// The Wyland bus master simulator as the driver meets it: each command's lines, motors that
// move toward their targets on a clock the test advances, checksums that add up, end stops,
// the scripted faults, the log of what it received, the line on a pty and a socat pty pair,
// and the program as a demo starts it.
#include "wylandsimulator.h"

#include <jorvtestsupport/ptypair.h>
#include <simulatorclient.h>

#include <QtCore/QProcess>
#include <QtTest/QtTest>

using jvl::WylandSimulator;
typedef WylandSimulator::Fault Fault;

namespace {

// The driver's end of the line: commands out, the master's lines in (without CR LF).
class Client : public jvl::sim::TestClient
{
public:
    void send(const QStringList &commands)
    {
        for (const QString &c : commands)
            write(c.toLatin1() + '\r');
    }
    // The complete lines received so far.
    QStringList lines()
    {
        QStringList lines = QString::fromLatin1(received()).split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }
    // Waits for n lines and hands them over.
    QStringList take(int n)
    {
        for (int i = 0; i < 500 && lines().size() < n; ++i)
            QTest::qWait(10);
        const QStringList first = lines().mid(0, n);
        int consumed = 0;
        for (const QString &line : first)
            consumed += line.size() + 2;
        drop(consumed);
        return first;
    }
};

QString Checksum(const char *keyword, quint32 sum)
{
    return QString::fromLatin1(keyword) + QStringLiteral("%1").arg(sum, 8, 16, QLatin1Char('0')).toUpper();
}

QString Positions(const QVector<int> &codes)
{
    QString line = QStringLiteral("Istpos ");
    for (int code : codes)
        line += QStringLiteral(":%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
    return line;
}

// The sum of the codes of a position list, read as the driver reads it.
quint32 SumOfList(const QString &line)
{
    quint32 sum = 0;
    for (const QString &code : line.mid(line.indexOf(':') + 1).split(':'))
        sum += code.toUInt(nullptr, 16);
    return sum;
}

} // namespace

class tst_WylandSimulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandReplies_data();
    void commandReplies();
    void positionsMoveTowardTheirTargets();
    void endStopEndsTheRunWithOverload();
    void faults_data();
    void faults();
    void disconnectMidLine();
    void overloadedRunRestarts_data();
    void overloadedRunRestarts();
    void runOnTheSystemsTimeScale();
    void requestLog();
    void requestLogKeepsTheNewest_data();
    void requestLogKeepsTheNewest();
    void overTerminals_data();
    void overTerminals();
    void program();

private:
    std::unique_ptr<WylandSimulator> m_sim;
    std::unique_ptr<Client> m_client;
};

void tst_WylandSimulator::init()
{
    m_sim = std::make_unique<WylandSimulator>(1);
    m_sim->setClockFrozen(true);
    QVERIFY(m_sim->listen());
    m_client = std::make_unique<Client>();
    QVERIFY(m_client->connectTo(m_sim->port()));
}

void tst_WylandSimulator::cleanup()
{
    m_client.reset();
    m_sim.reset();
}

void tst_WylandSimulator::commandReplies_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("replies");
    const QString nak = QStringLiteral("? F03: Befehl unbekannt");
    const QVector<int> start(8, 0x87D0);
    QTest::newRow("clear") << "CLEAR" << QStringList{"O.K."};
    QTest::newRow("dump slave count") << "MDM FF02 FF02" << QStringList{"FF02 M 01"};
    QTest::newRow("dump master switches") << "MDM F000 F000" << QStringList{"F000 M FF"};
    QTest::newRow("dump slave switches") << "MD0 F000 F000" << QStringList{"F000 0 FF"};
    QTest::newRow("dump bus timeouts") << "MDM C080 C080" << QStringList{"C080 M 00"};
    QTest::newRow("dump temperature") << "MD0 C0F1 C0F1" << QStringList{"C0F1 0 50"};
    QTest::newRow("dump a range") << "MDM FF01 FF03" << QStringList{"FF01 M 00 01 00"};
    QTest::newRow("read feedbacks") << "I"
                                    << QStringList{Positions(start), Checksum("Checksumme Ist :", 8 * 0x87D0)};
    QTest::newRow("preset feedbacks") << "I008FA0:017FB0"
                                      << QStringList{Checksum("Checksumme Ist :", 0x8FA0 + 0x7FB0)};
    QTest::newRow("setpoints") << "P008960:078FA0"
                               << QStringList{Checksum("Checksumme Soll:", 0x8960 + 0x8FA0)};
    QTest::newRow("start") << "S" << QStringList{"Mot-EIN"};
    QTest::newRow("halt") << "H" << QStringList{"Halt"};
    QTest::newRow("unknown command") << "X" << QStringList{nak};
    QTest::newRow("lower case") << "clear" << QStringList{nak};
    QTest::newRow("absent slave") << "P108960" << QStringList{nak};
    QTest::newRow("motor 8") << "P088960" << QStringList{nak};
    QTest::newRow("short entry") << "P00896" << QStringList{nak};
    QTest::newRow("trailing separator") << "P008960:" << QStringList{nak};
    QTest::newRow("no entries") << "P" << QStringList{nak};
    QTest::newRow("dump of an absent slave") << "MD1 F000 F000" << QStringList{nak};
    QTest::newRow("dump backwards") << "MDM FF02 FF01" << QStringList{nak};
}

void tst_WylandSimulator::commandReplies()
{
    QFETCH(QString, command);
    QFETCH(QStringList, replies);
    m_client->send({command});
    QCOMPARE(m_client->take(replies.size()), replies);
}

void tst_WylandSimulator::positionsMoveTowardTheirTargets()
{
    // 80 codes per second of the system's time: 2000 codes from 50 % to 0 % take 25 s.
    m_client->send({"P038FA0:047FB0", "S"});
    QCOMPARE(m_client->take(2), (QStringList{Checksum("Checksumme Soll:", 0x8FA0 + 0x7FB0), "Mot-EIN"}));
    QCOMPARE(m_sim->target(3), uint16_t(0x8FA0));
    QVERIFY(m_sim->running());
    m_sim->advanceClock(10.0);
    QCOMPARE(m_sim->position(3), uint16_t(0x87D0 + 800));
    QCOMPARE(m_sim->position(4), uint16_t(0x87D0 - 800));
    QCOMPARE(m_sim->position(2), uint16_t(0x87D0));
    QVERIFY(m_sim->running());

    // The list the driver reads mid-run adds up to its checksum line.
    m_client->send({"I"});
    QStringList read = m_client->take(2);
    QCOMPARE(read.value(0), Positions({0x87D0, 0x87D0, 0x87D0, 0x87D0 + 800, 0x87D0 - 800, 0x87D0, 0x87D0, 0x87D0}));
    QCOMPARE(read.value(1), Checksum("Checksumme Ist :", SumOfList(read.value(0))));

    // At its target the run ends unasked.
    m_sim->advanceClock(20.0);
    QCOMPARE(m_client->take(1), QStringList{"Mot-AUS"});
    QVERIFY(!m_sim->running());
    QCOMPARE(m_sim->position(3), uint16_t(0x8FA0));
    QCOMPARE(m_sim->position(4), uint16_t(0x7FB0));
    m_client->send({"I"});
    read = m_client->take(2);
    QCOMPARE(read.value(1), Checksum("Checksumme Ist :", SumOfList(read.value(0))));
    QCOMPARE(WylandSimulator::percent(m_sim->position(3)), 0.0);
    QCOMPARE(WylandSimulator::percent(m_sim->position(4)), 102.0);
    QCOMPARE(WylandSimulator::code(40.0), uint16_t(0x8960));

    // Halt stops a run where it stands and drops its targets.
    m_client->send({"P038000", "S"});
    m_client->take(2);
    m_sim->advanceClock(1.0);
    m_client->send({"H"});
    QCOMPARE(m_client->take(1), QStringList{"Halt"});
    QVERIFY(!m_sim->running());
    QCOMPARE(m_sim->position(3), uint16_t(0x8FA0 - 80));
    QCOMPARE(m_sim->target(3), uint16_t(0x8FA0 - 80));
    m_sim->advanceClock(100.0);
    QCOMPARE(m_sim->position(3), uint16_t(0x8FA0 - 80));
}

void tst_WylandSimulator::endStopEndsTheRunWithOverload()
{
    // A calibration step past the open end: the motor stops at its end stop and the master
    // names it in the overload message; the other motor arrives.
    m_sim->setEndStops(6, 0x7F00, 0x9000);
    m_client->send({"P067C00:018000", "S"});
    m_client->take(2);
    m_sim->advanceClock(100.0);
    QCOMPARE(m_client->take(1), QStringList{"? F01: Motorueberw.*06"});
    QCOMPARE(m_sim->position(6), uint16_t(0x7F00));
    QCOMPARE(m_sim->position(1), uint16_t(0x8000));
}

void tst_WylandSimulator::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("argument");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("replies");
    const QString lost = QStringLiteral("? F02: Speicherverlust - Istpositionen");
    // Each fault lasts one command; the commands after it show what follows.
    QTest::newRow("silence") << int(Fault::Silence) << 0 << QStringList{"CLEAR", "H"} << QStringList{"Halt"};
    QTest::newRow("nak") << int(Fault::Nak) << 0 << QStringList{"S", "H"}
                         << QStringList{"? F03: Befehl unbekannt", "Halt"};
    QTest::newRow("slave defect") << int(Fault::SlaveDefect) << 0 << QStringList{"I", "H"}
                                  << QStringList{"? F04: Slave defekt *0  ", "Halt"};
    QTest::newRow("low battery") << int(Fault::LowBattery) << 0 << QStringList{"CLEAR", "H"}
                                 << QStringList{"? W01: Vorsicht, Batterie geht zur Neige", "O.K.", "Halt"};
    QTest::newRow("checksum mismatch") << int(Fault::ChecksumMismatch) << 0 << QStringList{"P008960", "P008960"}
                                       << QStringList{"Checksumme Soll:00008961", "Checksumme Soll:00008960"};
    // Lost positions read as 0x8000 and are announced before every reply until a CLEAR.
    QTest::newRow("memory loss") << int(Fault::MemoryLoss) << 0 << QStringList{"I", "H", "CLEAR", "H"}
                                 << QStringList{lost, Positions(QVector<int>(8, 0x8000)),
                                                Checksum("Checksumme Ist :", 8 * 0x8000), lost, "Halt", "O.K.",
                                                "Halt"};
}

void tst_WylandSimulator::faults()
{
    QFETCH(int, fault);
    QFETCH(int, argument);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, replies);
    m_sim->setFault(Fault(fault), argument, 1);
    m_client->send(commands);
    QCOMPARE(m_client->take(replies.size()), replies);
    QVERIFY(!m_sim->memoryLost());
    QCOMPARE(m_sim->requestCount(), commands.size());
}

void tst_WylandSimulator::disconnectMidLine()
{
    m_sim->setFault(Fault::Disconnect, 0, 1);
    m_client->send({"CLEAR"});
    QTRY_VERIFY(m_client->disconnected());
    QCOMPARE(m_client->received(), QByteArray("O.K"));
    // The next connection is served as before.
    Client client;
    QVERIFY(client.connectTo(m_sim->port()));
    client.send({"H"});
    QCOMPARE(client.take(1), QStringList{"Halt"});
}

void tst_WylandSimulator::overloadedRunRestarts_data()
{
    QTest::addColumn<int>("zone");
    QTest::addColumn<QString>("message");
    QTest::newRow("one motor") << 3 << "? F01: Motorueberw.*03";
    QTest::newRow("every motor to move") << -1 << "? F01: Motorueberw.*03*04";
}

void tst_WylandSimulator::overloadedRunRestarts()
{
    QFETCH(int, zone);
    QFETCH(QString, message);
    // The overloaded motors stay where they stand; the run started again reaches the targets.
    m_sim->setFault(Fault::Overload, zone, 1);
    m_client->send({"P038FA0:048000", "S"});
    m_client->take(2);
    m_sim->advanceClock(100.0);
    QCOMPARE(m_client->take(1), QStringList{message});
    QCOMPARE(m_sim->position(3), uint16_t(0x87D0));
    m_client->send({"S"});
    QCOMPARE(m_client->take(1), QStringList{"Mot-EIN"});
    m_sim->advanceClock(100.0);
    QCOMPARE(m_client->take(1), QStringList{"Mot-AUS"});
    QCOMPARE(m_sim->position(3), uint16_t(0x8FA0));
    QCOMPARE(m_sim->position(4), uint16_t(0x8000));
    QCOMPARE(m_sim->runsStarted(), 2);
}

void tst_WylandSimulator::runOnTheSystemsTimeScale()
{
    // 25 s of the system's time for 2000 codes, at a thousandth of wall time.
    m_sim->setTimeScale(0.001);
    m_sim->setClockFrozen(false);
    m_client->send({"P038FA0", "S"});
    QCOMPARE(m_client->take(3), (QStringList{"Checksumme Soll:00008FA0", "Mot-EIN", "Mot-AUS"}));
    QCOMPARE(m_sim->position(3), uint16_t(0x8FA0));
}

void tst_WylandSimulator::requestLog()
{
    m_sim->setFault(Fault::Silence, 0, 1);
    // An LF after a CR is no part of a command; an endless line keeps only its start.
    m_client->write("CLEAR\r\nP008960\r\n" + QByteArray(3000, 'P') + "\rS\r");
    QCOMPARE(m_client->take(3).size(), 3);
    m_sim->advanceClock(10.0);
    QCOMPARE(m_client->take(1), QStringList{"Mot-AUS"});
    const auto requests = m_sim->requests();
    QCOMPARE(int(requests.size()), 4);
    QCOMPARE(requests[0].command, std::string("CLEAR"));
    QVERIFY(!requests[0].answered);
    QVERIFY(requests[0].replies.empty());
    QCOMPARE(requests[1].command, std::string("P008960"));
    QCOMPARE(requests[1].replies, std::vector<std::string>{"Checksumme Soll:00008960"});
    QVERIFY(requests[1].answered);
    QCOMPARE(requests[2].command.size(), size_t(1024));
    QCOMPARE(requests[2].replies, std::vector<std::string>{"? F03: Befehl unbekannt"});
    QCOMPARE(requests[3].command, std::string("S"));
    // Every line the master sent, the end of the run included.
    QCOMPARE(m_sim->lines(), (std::vector<std::string>{"Checksumme Soll:00008960", "? F03: Befehl unbekannt",
                                                       "Mot-EIN", "Mot-AUS"}));
    m_sim->clearRequests();
    QVERIFY(m_sim->requests().empty());
    QVERIFY(m_sim->lines().empty());
    QCOMPARE(m_sim->requestCount(), 4);
}

void tst_WylandSimulator::requestLogKeepsTheNewest_data()
{
    QTest::addColumn<int>("limit");
    // A plant polls the master for hours: the log keeps what its limit says, never more.
    QTest::newRow("none, as the program keeps") << 0;
    QTest::newRow("three") << 3;
    QTest::newRow("all five") << 5;
}

void tst_WylandSimulator::requestLogKeepsTheNewest()
{
    QFETCH(int, limit);
    m_client.reset();
    m_sim = std::make_unique<WylandSimulator>(1, size_t(limit));
    QVERIFY(m_sim->listen());
    m_client = std::make_unique<Client>();
    QVERIFY(m_client->connectTo(m_sim->port()));
    const QStringList commands{"P008961", "P008962", "P008963", "P008964", "P008965"};
    QStringList answers;
    for (const QString &command : commands)
        answers << "Checksumme Soll:0000" + command.mid(3);
    m_client->send(commands);
    // Every command is answered and counted, kept or not.
    QCOMPARE(m_client->take(5), answers);
    QCOMPARE(m_sim->requestCount(), 5);
    QStringList kept;
    for (const WylandSimulator::Request &r : m_sim->requests())
        kept << QString::fromStdString(r.command);
    QCOMPARE(kept, commands.mid(5 - limit));
    QStringList lines;
    for (const std::string &line : m_sim->lines())
        lines << QString::fromStdString(line);
    QCOMPARE(lines, answers.mid(5 - limit));
}

void tst_WylandSimulator::overTerminals_data()
{
    QTest::addColumn<bool>("socat");
    QTest::newRow("own pty") << false;
    QTest::newRow("socat pty pair") << true;
}

void tst_WylandSimulator::overTerminals()
{
    QFETCH(bool, socat);
    m_client.reset();
    m_sim = std::make_unique<WylandSimulator>(2);
    jvl::test::PtyPair pair;
    QString path;
    if (socat) {
        QVERIFY(pair.start());
        QVERIFY(m_sim->openSerial(pair.second().toStdString()));
        path = pair.first();
    } else {
        path = QString::fromStdString(m_sim->openPty());
        QVERIFY(!path.isEmpty());
    }
    QVERIFY(QByteArray::fromStdString(m_sim->transport().announcement()).startsWith("PTY "));
    Client client;
    QVERIFY(client.openTerminal(path));
    client.send({"MDM C080 C081", "I"});
    const QStringList lines = client.take(3);
    QCOMPARE(lines.value(0), QStringLiteral("C080 M 00 00"));
    QCOMPARE(lines.value(1), Positions(QVector<int>(16, 0x87D0)));
    QCOMPARE(lines.value(2), Checksum("Checksumme Ist :", 16 * 0x87D0));
}

void tst_WylandSimulator::program()
{
    QProcess sim;
    sim.start(QStringLiteral(WYLANDSIM_PROGRAM), {"--slaves", "1", "--speed", "0", "--position", "8FA0", "--log"});
    QVERIFY(sim.waitForReadyRead(10000));
    const QByteArray first = sim.readLine().trimmed();
    QVERIFY2(first.startsWith("LISTENING "), first.constData());
    Client client;
    QVERIFY(client.connectTo(quint16(first.mid(10).toInt())));
    // Moving at once: the run ends as soon as it started.
    client.send({"P007FB0", "S"});
    QCOMPARE(client.take(3), (QStringList{"Checksumme Soll:00007FB0", "Mot-EIN", "Mot-AUS"}));
    client.send({"I"});
    QCOMPARE(client.take(1), QStringList{Positions({0x7FB0, 0x8FA0, 0x8FA0, 0x8FA0, 0x8FA0, 0x8FA0, 0x8FA0, 0x8FA0})});
    QTRY_VERIFY(sim.canReadLine());
    QCOMPARE(sim.readLine().trimmed(), QByteArray("P007FB0 -> Checksumme Soll:00007FB0"));
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_WylandSimulator)
#include "tst_wylandsimulator.moc"
