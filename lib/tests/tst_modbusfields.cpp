// Link settings and request fields of the Modbus links that do not fit what goes on the wire:
// a port beyond 1..65535 names no channel (never its low 16 bits, another port), a serial
// framing the port cannot be set to is refused (never replaced by 9600 baud, 8 data bits or
// 2 stop bits), and a register address or count beyond its 16-bit field is not sent (never
// another register). Each gives one line through the link supervisor, thinned when the
// supervisor tries again. What reaches the wire is asked of the other side: a listener at
// the port a wrapped number would reach, the serial port's settings, the Modbus simulator.

#include <modbussimulator.h>

#include <jorvlib/linksupervisor.h>
#include <jorvlib/transportmodbus.h>
#include <jorvtestsupport/ptypair.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <cerrno>
#include <memory>
#include <termios.h>

using jvl::LinkSupervisor;
using jvl::LinkTransport;
using jvl::ModbusFraming;
using jvl::ModbusSimulator;
using jvl::ModbusTransport;

namespace {

// A link on a supervisor, with the lines it writes.
struct SupervisedLink
{
    LinkSupervisor links;
    // Owned by links; this pointer only gives the tests access and is valid as long as the
    // supervisor keeps the link.
    ModbusTransport *transport = nullptr;
    QStringList lines;

    SupervisedLink(const QString &settings, ModbusFraming framing)
    {
        auto owned = std::make_unique<ModbusTransport>(settings, framing);
        transport = owned.get();
        links.addLink(std::move(owned));
        // The lambda holds this, so the struct must stay where it was built and not be copied or
        // moved.
        links.setLog([this](int, const QString &text) { lines.append(text); });
    }

    // The lines that report a value not fitting its field, picked out by the pattern the tests
    // share.
    QStringList unfitLines() const { return lines.filter(jvl::test::UnfitLine()); }
};

// What the port a refused setting would have reached had it been cut to 16 bits.
quint16 Wrapped(qint64 port)
{
    // 70000 gives 70000 - 65536 = 4464, -1 gives 65535 and 65536 gives 0.
    return quint16(port & 0xFFFF);
}

} // namespace

// The tests work at two levels. Those of ports, slaves, serial settings and requests go through a
// supervised ModbusTransport and also check the lines it logs; clientRequests and clientCreation
// call the C functions directly and check return value and errno. A refusal has to show on both
// sides: an error here, and nothing received by the listener or simulator there.
class tst_ModbusFields : public QObject
{
    Q_OBJECT

private slots:
    void ports_data();
    void ports();
    void linesThinned();
    void tcpSlave_data();
    void tcpSlave();
    void serial_data();
    void serial();
    void requests_data();
    void requests();
    void clientRequests_data();
    void clientRequests();
    void clientCreation();
};

void tst_ModbusFields::ports_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<QString>("port");     // "%1" is the listener's port plus delta
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<bool>("refused");
    // 0 in the rows where the port is an integer, which tells ports() to skip the check of the
    // default.
    QTest::addColumn<int>("defaultPort");  // the port a text that spells no integer gives

    const struct
    {
        const char *name;
        ModbusFraming framing;
        int defaultPort;
    } framings[] = {{"RTU over TCP", ModbusFraming::Rtu, 4001}, {"Modbus TCP", ModbusFraming::Tcp, 502}};
    for (const auto &f : framings) {
        const QByteArray label(f.name);
        const int framing = int(f.framing);
        QTest::newRow((label + ": the listener's port").constData()) << framing << "%1" << qint64(0) << false << 0;
        // The shared cases of a 1..65535 field: the numbers beyond are refused, a fraction,
        // 1e300 and a text are no decimal integer and give the default port.
        for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(jvl::elements::WireField::Numbers(1, 65535))) {
            // The type of the case's value decides between three outcomes. An integer that is sent
            // is taken as it is, an integer beyond the field is refused, and a double or a text is
            // not refused but expects the default port, 4001 or 502 by framing.
            const bool integer = c.written.userType() != QMetaType::Double && c.written.userType() != QMetaType::QString;
            QTest::newRow((label + ": " + c.name).constData())
                << framing << c.written.toString() << qint64(0) << (integer && !c.sent) << (integer ? 0 : f.defaultPort);
        }
        // Cut to 16 bits, these would reach the listener.
        QTest::newRow((label + ": listener's port + 65536").constData()) << framing << "%1" << qint64(65536) << true << 0;
        // With the listener at 40000 this is -25536, whose low 16 bits are 40000 again; the row
        // above gives 105536 with the same low bits.
        QTest::newRow((label + ": listener's port - 65536").constData()) << framing << "%1" << qint64(-65536) << true << 0;
        QTest::newRow((label + ": 70000").constData()) << framing << "70000" << qint64(0) << true << 0;
        // Too long for qint64, so toLongLong() fails in ports() and no second listener is set up.
        // The refusal must still quote all the digits.
        QTest::newRow((label + ": beyond 64 bits").constData()) << framing << "99999999999999999999" << qint64(0) << true
                                                               << 0;
    }
}

void tst_ModbusFields::ports()
{
    QFETCH(int, framing);
    QFETCH(QString, port);
    QFETCH(qint64, delta);
    QFETCH(bool, refused);
    QFETCH(int, defaultPort);

    QTcpServer listener;
    // Port 0 lets the system choose a free port, which is why the rows name it by a placeholder.
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    if (port.contains(QLatin1String("%1")))
        port = port.arg(qint64(listener.serverPort()) + delta);
    // The port the number would reach cut to 16 bits, where it can be listened at.
    bool isNumber = false;
    const qint64 number = port.toLongLong(&isNumber);
    QTcpServer wrapTarget;
    // A second listener is needed only where the cut number is not the first listener's port. 0 is
    // left out because listening at 0 would take an arbitrary port. Listening may fail, for a port
    // in use or reserved, so the checks below ask isListening() first.
    if (isNumber && Wrapped(number) != listener.serverPort() && Wrapped(number) != 0)
        wrapTarget.listen(QHostAddress::LocalHost, Wrapped(number));

    const QString settings = QStringLiteral("127.0.0.1:") + port;
    SupervisedLink link(settings, ModbusFraming(framing));
    // The link is the only one of its supervisor, hence index 0 in the checks that follow.
    link.links.reconnect();

    if (refused) {
        QVERIFY(!link.links.isConnected(0));
        // Without a context no client was even created from the refused settings.
        QVERIFY(!link.transport->context());
        QCOMPARE(link.unfitLines().size(), 1);
        QVERIFY2(link.unfitLines().first().contains(QStringLiteral("port %1 does not fit").arg(port)),
                 qPrintable(link.unfitLines().first()));
        // The line names the whole setting, so that the faulty link can be found among several.
        QVERIFY(link.unfitLines().first().contains(settings));
        // Nothing was tried at the port the number would reach cut.
        QVERIFY(!listener.waitForNewConnection(100));
        if (wrapTarget.isListening())
            QVERIFY(!wrapTarget.waitForNewConnection(100));
        return;
    }
    // An accepted port may still have nobody listening, so only the refusal line is ruled out
    // here, not a failed connection.
    QVERIFY2(link.lines.filter(QStringLiteral("link not set up")).isEmpty(), qPrintable(link.lines.join('\n')));
    // Nothing is set up to listen at 4001 or 502, so the parsed address is checked instead of a
    // connection.
    if (defaultPort > 0) {
        // The default port a setting takes when its port spells no integer.
        const jvl::ModbusTcpAddress address = ModbusFraming(framing) == ModbusFraming::Tcp
                                                  ? jvl::ParseModbusTcpAddress(settings)
                                                  : jvl::ParseModbusRtuTcpAddress(settings);
        QCOMPARE(address.port, defaultPort);
        QVERIFY(address.unfit.isEmpty());
    } else if (number == listener.serverPort()) {
        QVERIFY(link.links.isConnected(0));
        // The system completes the handshake for a listening socket before anyone accepts, so the
        // link can already be connected while the listener first learns of it here.
        QVERIFY(listener.waitForNewConnection(5000));
    } else if (wrapTarget.isListening()) {
        // 65535 itself, when it was free to listen at.
        QVERIFY(link.links.isConnected(0));
        QVERIFY(wrapTarget.waitForNewConnection(5000));
    }
}

void tst_ModbusFields::linesThinned()
{
    // A supervisor that keeps trying writes the 1st, 10th, 100th... line of the fault.
    SupervisedLink link(QStringLiteral("127.0.0.1:70000"), ModbusFraming::Rtu);
    for (int attempt = 0; attempt < 12; ++attempt)
        link.links.reconnect();
    // Twelve attempts reach the 1st and the 10th line; the 11th and 12th add none.
    QCOMPARE(link.unfitLines().size(), 2);
    QVERIFY(link.unfitLines().at(1).contains(QStringLiteral("(10 so far)")));
}

void tst_ModbusFields::tcpSlave_data()
{
    QTest::addColumn<QString>("slave");
    QTest::addColumn<bool>("refused");
    // In refused rows no request is sent, and the 0 there is only a filler.
    QTest::addColumn<int>("onWire");  // the unit id of the request

    QTest::newRow("largest unit id of a line") << "247" << false << 247;
    // 255 is taken although 248 is not, so the accepted values are no single range.
    QTest::newRow("the TCP unit id") << "255" << false << 255;
    QTest::newRow("least") << "0" << false << 0;
    QTest::newRow("248") << "248" << true << 0;
    QTest::newRow("beyond a byte: 256") << "256" << true << 0;
    QTest::newRow("beyond a byte: 257, 1 when cut") << "257" << true << 0;
    QTest::newRow("-1") << "-1" << true << 0;
    // A text is treated as slave 0, not refused, unlike a number that does not fit.
    QTest::newRow("no number: slave 0") << "x" << false << 0;
}

void tst_ModbusFields::tcpSlave()
{
    QFETCH(QString, slave);
    QFETCH(bool, refused);
    QFETCH(int, onWire);

    // The simulator is given the unit id the request should carry, so that the read below is
    // answered for that id.
    ModbusSimulator sim(onWire);
    QVERIFY(sim.listenTcp(ModbusSimulator::Framing::Tcp));
    // Address, port and slave, separated by colons; the slave text is passed on as the row has it.
    SupervisedLink link(QStringLiteral("127.0.0.1:%1:%2").arg(sim.port()).arg(slave), ModbusFraming::Tcp);
    link.links.reconnect();
    if (refused) {
        QVERIFY(!link.links.isConnected(0));
        QCOMPARE(link.unfitLines().size(), 1);
        QVERIFY(link.unfitLines().first().contains(QStringLiteral("slave %1 does not fit").arg(slave)));
        return;
    }
    QVERIFY(link.links.isConnected(0));
    uint16_t word = 0;
    QVERIFY(link.transport->readRegisters(3, 1, &word, 0).done());
    // One request means the answer came at the first try.
    QCOMPARE(sim.requestCount(), 1);
}

void tst_ModbusFields::serial_data()
{
    QTest::addColumn<QString>("framing");  // after the device
    QTest::addColumn<QString>("unfit");    // empty: taken
    // The termios constant, as cfgetospeed() returns it, which need not equal the rate in baud.
    // Refused rows hold 0, which is not compared.
    QTest::addColumn<uint>("speed");
    QTest::addColumn<bool>("twoStopBits");

    QTest::newRow("largest rate") << "4000000,N,8,1" << "" << uint(B4000000) << false;
    QTest::newRow("least rate") << "110,N,8,1" << "" << uint(B110) << false;
    QTest::newRow("even, 7, 2") << "19200,E,7,2" << "" << uint(B19200) << true;
    QTest::newRow("odd, 5 data bits") << "38400,O,5,1" << "" << uint(B38400) << false;
    QTest::newRow("rate no port is set to: 14400") << "14400,N,8,1" << "baud rate 14400 does not fit" << 0u << false;
    QTest::newRow("rate termios has, libmodbus not: 2000000") << "2000000,N,8,1"
                                                              << "baud rate 2000000 does not fit" << 0u << false;
    // One more than the largest rate must not fall back to 4000000.
    QTest::newRow("rate one beyond the largest") << "4000001,N,8,1" << "baud rate 4000001 does not fit" << 0u << false;
    QTest::newRow("rate -1") << "-1,N,8,1" << "baud rate -1 does not fit" << 0u << false;
    QTest::newRow("rate 0") << "0,N,8,1" << "baud rate 0 does not fit" << 0u << false;
    // This is 4294967296 + 10000, so cut to 32 bits it would be 10000.
    QTest::newRow("rate beyond 32 bits") << "4294977296,N,8,1" << "baud rate 4294977296 does not fit" << 0u << false;
    // A text that is no decimal integer gets other words than an integer outside the allowed set:
    // "is no number" with the text in angle brackets, against "does not fit".
    QTest::newRow("rate a fraction") << "9600.5,N,8,1" << "baud rate <9600.5> is no number" << 0u << false;
    QTest::newRow("rate 1e300") << "1e300,N,8,1" << "baud rate <1e300> is no number" << 0u << false;
    QTest::newRow("rate a text") << "fast,N,8,1" << "baud rate <fast> is no number" << 0u << false;
    QTest::newRow("data bits 9") << "9600,N,9,1" << "data bits 9 does not fit (5..8)" << 0u << false;
    QTest::newRow("data bits 4") << "9600,N,4,1" << "data bits 4 does not fit (5..8)" << 0u << false;
    QTest::newRow("data bits 263, 7 when cut to a byte") << "9600,N,263,1" << "data bits 263 does not fit (5..8)"
                                                          << 0u << false;
    QTest::newRow("stop bits 0") << "9600,N,8,0" << "stop bits 0 does not fit (1..2)" << 0u << false;
    QTest::newRow("stop bits 3") << "9600,N,8,3" << "stop bits 3 does not fit (1..2)" << 0u << false;
    QTest::newRow("stop bits 257, 1 when cut to a byte") << "9600,N,8,257" << "stop bits 257 does not fit (1..2)"
                                                          << 0u << false;
    QTest::newRow("stop bits one and a half") << "9600,N,8,1.5" << "stop bits <1.5> is no number" << 0u << false;
    // Parity letters are matched by case, so n is not taken for N.
    QTest::newRow("parity lower case") << "9600,n,8,1" << "parity <n> is not N, E or O" << 0u << false;
    QTest::newRow("parity X") << "9600,X,8,1" << "parity <X> is not N, E or O" << 0u << false;
    // The empty field between the two commas still counts as one; the 8 and the 1 do not move up.
    QTest::newRow("no parity") << "9600,,8,1" << "parity <> is not N, E or O" << 0u << false;
}

void tst_ModbusFields::serial()
{
    QFETCH(QString, framing);
    QFETCH(QString, unfit);
    QFETCH(uint, speed);
    QFETCH(bool, twoStopBits);

    jvl::test::PtyPair pty;
    // A pseudo-terminal stands in for the serial port, so that the settings can be read back
    // without hardware.
    QVERIFY(pty.start());
    const QString settings = pty.first() + QLatin1Char(',') + framing;
    SupervisedLink link(settings, ModbusFraming::Rtu);
    // Known from the settings alone, before any attempt to connect.
    QVERIFY(link.transport->isSerial());
    link.links.reconnect();

    if (!unfit.isEmpty()) {
        QVERIFY(!link.links.isConnected(0));
        QVERIFY(!link.transport->context());
        // The refusals have several wordings ("does not fit", "is no number", "is not N, E or O"),
        // so the text they share is looked for, not unfitLines().
        const QStringList refusal = link.lines.filter(QStringLiteral("link not set up"));
        QCOMPARE(refusal.size(), 1);
        QVERIFY2(refusal.first().contains(unfit), qPrintable(refusal.first()));
        QVERIFY(refusal.first().startsWith(QStringLiteral("*** serial Modbus RTU link settings ") + settings));
        return;
    }
    QVERIFY2(link.links.isConnected(0), qPrintable(link.lines.join('\n')));
    // The port as the link set it up (a pseudo-terminal keeps 8 data bits and no parity
    // whatever it is set to, so the rate and the stop bits tell).
    struct termios tios;
    // Asks through the link's own descriptor while it is open, so the result is what the
    // connection really set.
    QCOMPARE(tcgetattr(jvmodbus_get_socket(link.transport->context()), &tios), 0);
    QCOMPARE(uint(cfgetospeed(&tios)), speed);
    QCOMPARE(uint(cfgetispeed(&tios)), speed);
    // CSTOPB set means two stop bits, clear means one.
    QCOMPARE((tios.c_cflag & CSTOPB) != 0, twoStopBits);
}

void tst_ModbusFields::requests_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<QString>("operation");  // "write", "read" or "input"
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("unfit");      // empty: sent exactly

    const struct
    {
        const char *name;
        ModbusSimulator::Framing framing;
    } framings[] = {{"RTU over TCP", ModbusSimulator::Framing::RtuOverTcp}, {"Modbus TCP", ModbusSimulator::Framing::Tcp}};
    for (const auto &f : framings) {
        const QByteArray l = QByteArray(f.name) + ": ";
        const int framing = int(f.framing);
        QTest::newRow((l + "write, largest address").constData()) << framing << "write" << 65535 << 1 << "";
        // 123 registers are the most a write can carry: 6 bytes of function, address, count and
        // byte count plus 246 of data make 252, within the 253 bytes of a PDU. One more would need
        // 254.
        QTest::newRow((l + "write, least address, largest count").constData()) << framing << "write" << 0 << 123 << "";
        QTest::newRow((l + "write, address one beyond").constData()) << framing << "write" << 65536 << 1
                                                       << "register address 65536 does not fit (0..65535)";
        // Cut to 16 bits this is register 7, which requests() then finds unchanged.
        QTest::newRow((l + "write, address 65536 + 7").constData()) << framing << "write" << 65543 << 1
                                                      << "register address 65543 does not fit (0..65535)";
        QTest::newRow((l + "write, address -1").constData()) << framing << "write" << -1 << 1
                                               << "register address -1 does not fit (0..65535)";
        QTest::newRow((l + "write, count one beyond").constData()) << framing << "write" << 0 << 124
                                                     << "register count 124 does not fit (1..123)";
        QTest::newRow((l + "write, count 0").constData()) << framing << "write" << 0 << 0 << "register count 0 does not fit (1..123)";
        QTest::newRow((l + "write, count -1").constData()) << framing << "write" << 0 << -1
                                             << "register count -1 does not fit (1..123)";
        // Reading allows 125, two more than writing, since the answer has only 2 bytes before the
        // data: 2 + 250 = 252.
        QTest::newRow((l + "read, largest count").constData()) << framing << "read" << 100 << 125 << "";
        QTest::newRow((l + "read, count one beyond").constData()) << framing << "read" << 100 << 126
                                                    << "register count 126 does not fit (1..125)";
        QTest::newRow((l + "read, address one beyond").constData()) << framing << "read" << 65536 << 1
                                                      << "register address 65536 does not fit (0..65535)";
        QTest::newRow((l + "input, largest address").constData()) << framing << "input" << 65535 << 1 << "";
        // The low 16 bits are 0, so a cut address would silently read register 0.
        QTest::newRow((l + "input, address -65536").constData()) << framing << "input" << -65536 << 1
                                                   << "register address -65536 does not fit (0..65535)";
    }
}

void tst_ModbusFields::requests()
{
    QFETCH(int, framing);
    QFETCH(QString, operation);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(QString, unfit);

    // Every register of the 16-bit address space, each holding its own address + 1.
    ModbusSimulator sim(1, 65536);
    // With a distinct value in every register, a read from the wrong address shows. Register 65535
    // holds 0, because 65536 wraps in 16 bits; the comparison at the end wraps in the same way.
    for (int r = 0; r < 65536; ++r) {
        sim.setValue(ModbusSimulator::HoldingRegisters, r, uint16_t(r + 1));
        sim.setValue(ModbusSimulator::InputRegisters, r, uint16_t(r + 1));
    }
    const bool tcp = ModbusSimulator::Framing(framing) == ModbusSimulator::Framing::Tcp;
    QVERIFY(sim.listenTcp(ModbusSimulator::Framing(framing)));
    // Modbus TCP settings take the slave as a third part. The RTU settings here have none, so the
    // slave is set on the context below, which exists only after reconnect().
    SupervisedLink link(QStringLiteral("127.0.0.1:%1%2").arg(sim.port()).arg(tcp ? QStringLiteral(":1") : QString()),
                        tcp ? ModbusFraming::Tcp : ModbusFraming::Rtu);
    link.links.reconnect();
    QVERIFY(link.links.isConnected(0));
    QCOMPARE(jvmodbus_set_slave(link.transport->context(), 1), 0);

    // 200 words are more than the largest count tried, 126, so a count that slipped through would
    // stay inside the buffer. The fill from 0xA000 on differs from the simulator's values in the
    // rows that read, so an untouched buffer is noticed.
    std::vector<uint16_t> words(200, 0);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t(0xA000 + i);
    const jvl::ModbusResult result = operation == QLatin1String("write")
                                         ? link.transport->writeRegisters(address, count, words.data(), 2)
                                     : operation == QLatin1String("read")
                                         ? link.transport->readRegisters(address, count, words.data(), 2)
                                         : link.transport->readInputRegisters(address, count, words.data(), 2);
    if (!unfit.isEmpty()) {
        QVERIFY(!result.done());
        // No attempt at all: the request is refused before the first try, and repeating it could
        // not help.
        QCOMPARE(result.attempts, 0);
        QVERIFY(result.errorText().contains(unfit));
        QCOMPARE(sim.requestCount(), 0);
        // The register a cut address would have written holds its own value still.
        QCOMPARE(sim.value(ModbusSimulator::HoldingRegisters, address & 0xFFFF), uint16_t((address & 0xFFFF) + 1));
        QCOMPARE(link.unfitLines().size(), 1);
        QVERIFY(link.unfitLines().first().contains(unfit));
        // A request that does not fit is the caller's error and must not take the link down,
        // unlike a setting that does not fit.
        QVERIFY(link.links.isConnected(0));
        return;
    }
    QVERIFY2(result.done(), qPrintable(result.errorText()));
    QCOMPARE(sim.requestCount(), 1);
    const std::vector<uint8_t> pdu = sim.lastRequestPdu();
    QVERIFY(pdu.size() >= 5);
    // Byte 0 is the function code; address and count follow, high byte first. Address 65535 is FF
    // FF and a count of 125 is 00 7D.
    QCOMPARE((pdu[1] << 8) | pdu[2], address);
    QCOMPARE((pdu[3] << 8) | pdu[4], count);
    // A write is checked in the simulator's registers, a read in the buffer, where word i must
    // hold address + i + 1.
    for (int i = 0; i < count; ++i) {
        if (operation == QLatin1String("write"))
            QCOMPARE(sim.value(ModbusSimulator::HoldingRegisters, address + i), uint16_t(0xA000 + i));
        else
            QCOMPARE(words[size_t(i)], uint16_t(address + i + 1));
    }
    // The limits themselves, such as 65535 or 125, must not be reported as unfit.
    QVERIFY(link.unfitLines().isEmpty());
}

void tst_ModbusFields::clientRequests_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");  // count, or the register value of a single write
    QTest::addColumn<bool>("sent");

    const struct
    {
        const char *name;
        ModbusSimulator::Framing framing;
    } framings[] = {{"own RTU over TCP", ModbusSimulator::Framing::RtuOverTcp},
                    {"libmodbus TCP", ModbusSimulator::Framing::Tcp}};
    for (const auto &f : framings) {
        const QByteArray l = QByteArray(f.name) + ": ";
        const int framing = int(f.framing);
        QTest::newRow((l + "registers, address 65536").constData()) << framing << "registers" << 65536 << 1 << false;
        QTest::newRow((l + "registers, count -1").constData()) << framing << "registers" << 0 << -1 << false;
        QTest::newRow((l + "register, address 65535").constData()) << framing << "register" << 65535 << 0x1234 << true;
        QTest::newRow((l + "register, address 65536").constData()) << framing << "register" << 65536 << 0x1234 << false;
        QTest::newRow((l + "register, value 65535").constData()) << framing << "register" << 9 << 65535 << true;
        // A single value may be given signed or unsigned, so -32768 to 65535 is accepted. -32768
        // goes out as 0x8000; -32769 and 65536 have no 16-bit word and are refused.
        QTest::newRow((l + "register, value -32768 as its word").constData()) << framing << "register" << 9 << -32768 << true;
        QTest::newRow((l + "register, value 65536").constData()) << framing << "register" << 9 << 65536 << false;
        QTest::newRow((l + "register, value -32769").constData()) << framing << "register" << 9 << -32769 << false;
        QTest::newRow((l + "read, address -1").constData()) << framing << "read" << -1 << 1 << false;
        QTest::newRow((l + "coil, address 65536").constData()) << framing << "coil" << 65536 << 1 << false;
        QTest::newRow((l + "bits, address 65536").constData()) << framing << "bits" << 65536 << 1 << false;
    }
}

void tst_ModbusFields::clientRequests()
{
    QFETCH(int, framing);
    QFETCH(QString, operation);
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(bool, sent);

    // The registers are left at 0 here, which the check after a refusal relies on.
    ModbusSimulator sim(1, 65536);
    QVERIFY(sim.listenTcp(ModbusSimulator::Framing(framing)));
    jvmodbus_t *ctx = ModbusSimulator::Framing(framing) == ModbusSimulator::Framing::Tcp
                          ? jvmodbus_new_tcp("127.0.0.1", sim.port())
                          : modbus_new_rtu_tcp("127.0.0.1", sim.port());
    QVERIFY(ctx);
    QCOMPARE(jvmodbus_set_slave(ctx, 1), 0);
    QCOMPARE(jvmodbus_connect(ctx), 0);
    // Not 0, so a write of these words to a cut address would change a register. The buffer holds
    // 4 words, enough for the counts used.
    uint16_t words[4] = {7, 7, 7, 7};
    uint8_t bits[4] = {1, 1, 1, 1};
    errno = 0;
    int rc = -1;
    // The value is a count for registers, read and bits, but the data itself for register and
    // coil.
    if (operation == QLatin1String("registers"))
        rc = jvmodbus_write_registers(ctx, address, value, words);
    else if (operation == QLatin1String("register"))
        rc = jvmodbus_write_register(ctx, address, value);
    else if (operation == QLatin1String("read"))
        rc = jvmodbus_read_registers(ctx, address, value, words);
    else if (operation == QLatin1String("coil"))
        rc = jvmodbus_write_bit(ctx, address, value);
    else
        rc = jvmodbus_read_bits(ctx, address, value, bits);
    // Saved before the context is freed, since freeing closes the connection and may change errno.
    const int error = errno;
    jvmodbus_free(ctx);

    if (!sent) {
        QCOMPARE(rc, -1);
        QCOMPARE(error, EINVAL);
        // This count is the stronger check: a value of 65536 cut to 16 bits would write 0 and
        // leave the register looking untouched.
        QCOMPARE(sim.requestCount(), 0);
        QCOMPARE(sim.value(ModbusSimulator::HoldingRegisters, address & 0xFFFF), uint16_t(0));
        return;
    }
    // The rows that are sent all write a single register, so the result is 1 and one holding
    // register tells the outcome.
    QCOMPARE(rc, 1);
    QCOMPARE(sim.requestCount(), 1);
    QCOMPARE(sim.value(ModbusSimulator::HoldingRegisters, address), uint16_t(value & 0xFFFF));
}

void tst_ModbusFields::clientCreation()
{
    // A port beyond 16 bits is refused at creation by both TCP back ends.
    for (const int port : {65536, 70000, -1, 131072 + 502}) {
        // The last port of the list is 131574, twice 65536 plus 502, so a cut would give the usual
        // Modbus port. Errno is cleared before each call, so that neither back end can pass on the
        // other's EINVAL.
        errno = 0;
        QVERIFY(!modbus_new_rtu_tcp("127.0.0.1", port));
        QCOMPARE(errno, EINVAL);
        errno = 0;
        QVERIFY(!jvmodbus_new_tcp("127.0.0.1", port));
        QCOMPARE(errno, EINVAL);
    }
    jvmodbus_t *ctx = modbus_new_rtu_tcp("127.0.0.1", 65535);
    QVERIFY(ctx);
    jvmodbus_free(ctx);

    // A serial framing libmodbus would replace at connect is refused at creation; the ASCII
    // back end, which checks no baud rate at creation, refuses it at connect, before the
    // port is touched.
    jvl::test::PtyPair pty;
    QVERIFY(pty.start());
    const QByteArray device = QFile::encodeName(pty.first());
    // 264 data bits and 257 stop bits would become 8 and 1 if cut to a byte, which is a valid
    // framing; 2000000 baud is a rate termios knows but the client does not take.
    const struct
    {
        int baud, dataBits, stopBits;
        bool fits;
    } framings[] = {{9600, 8, 1, true},  {4000000, 5, 2, true}, {14400, 8, 1, false}, {2000000, 8, 1, false},
                    {9600, 9, 1, false}, {9600, 4, 1, false},   {9600, 264, 1, false}, {9600, 8, 0, false},
                    {9600, 8, 3, false}, {9600, 8, 257, false}};
    for (const auto &f : framings) {
        // The loop has no named rows, so this text tells in a failure message which framing it
        // was.
        const QByteArray what = QByteArray::number(f.baud) + "," + QByteArray::number(f.dataBits) + ","
                                + QByteArray::number(f.stopBits);
        errno = 0;
        ctx = jvmodbus_new_rtu(device.constData(), f.baud, 'N', f.dataBits, f.stopBits);
        QVERIFY2((ctx != nullptr) == f.fits, what.constData());
        if (!f.fits)
            QCOMPARE(errno, EINVAL);
        // Reached with a null ctx for each refused framing, so this loop relies on jvmodbus_free()
        // accepting null.
        jvmodbus_free(ctx);

        ctx = modbus_new_ascii(device.constData(), f.baud, 'N', f.dataBits, f.stopBits);
        // The ASCII context is created for every framing, even those that do not fit; the
        // difference shows only at connect.
        QVERIFY2(ctx, what.constData());
        errno = 0;
        QVERIFY2((jvmodbus_connect(ctx) == 0) == f.fits, what.constData());
        if (!f.fits) {
            QCOMPARE(errno, EINVAL);
            // No descriptor means the device was not left open by the refused connect.
            QCOMPARE(jvmodbus_get_socket(ctx), -1);
        }
        jvmodbus_free(ctx);
    }
}

QTEST_GUILESS_MAIN(tst_ModbusFields)
#include "tst_modbusfields.moc"
