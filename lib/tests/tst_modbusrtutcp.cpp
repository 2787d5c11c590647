// RTU over TCP: creation, the frames on the wire, CRC and slave checks against a scripted
// peer, the simulator's failure modes on both own back ends (RTU over TCP and ASCII), and
// the monitor hooks against libmodbus's RTU slave behind socat.

#include "modbustestpeers.h"

#include <modbussimulator.h>

#include <QtTest/QtTest>

using jvl::ModbusSimulator;
using modbustest::ClientCall;
using modbustest::RawStream;

namespace {

// An Item with all fields 0 serves as the mark for "no response item expected"; monitorHooks
// recognises it by slave 0.
struct Item
{
    int isRequest, slave, function, address, count;
    uint16_t crcCalculated, crcReceived;
    bool operator==(const Item &o) const
    {
        return isRequest == o.isRequest && slave == o.slave && function == o.function
               && address == o.address && count == o.count && crcCalculated == o.crcCalculated
               && crcReceived == o.crcReceived;
    }
};

// The hooks have no user pointer, so they record into these three globals, which monitorHooks
// clears before each row.
QVector<Item> g_items;
QByteArray g_raw;
// One entry per raw data call, so that the test can tell on which call the end of the message was
// flagged.
QVector<int> g_rawEnds;

void RecordItem(jvmodbus_t *, int isRequest, int slave, int function, int address, int count,
                uint16_t crcCalculated, uint16_t crcReceived)
{
    g_items.append({isRequest, slave, function, address, count, crcCalculated, crcReceived});
}

// A frame may arrive in several pieces. Appending them rebuilds the frame, whatever the sizes of
// the single reads.
void RecordRaw(jvmodbus_t *, const uint8_t *data, int length, int endOfMessage)
{
    g_raw.append(reinterpret_cast<const char *>(data), length);
    g_rawEnds.append(endOfMessage);
}

// Upper CRC byte first, the order in which the library's own request is expected in wire(): D5,
// then CA.
QByteArray WithCrc(const QByteArray &frame)
{
    const uint16_t crc = ModbusSimulator::crc16(reinterpret_cast<const uint8_t *>(frame.constData()),
                                                size_t(frame.size()));
    return frame + QByteArray(1, char(crc >> 8)) + QByteArray(1, char(crc & 0xFF));
}

} // namespace

// QTest::addColumn and QFETCH carry an Item inside a QVariant, which needs this declaration. It
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Item)
char *toString(const Item &i)
{
    // The text is a new[] allocation that passes to the caller. CRCs are padded to four hex
    // digits, so 0xCA appears as 00ca.
    return qstrdup(qPrintable(QString("(%1,%2,%3,%4,%5,%6,%7)").arg(i.isRequest).arg(i.slave)
                                  .arg(i.function).arg(i.address).arg(i.count)
                                  .arg(i.crcCalculated, 4, 16, QChar('0'))
                                  .arg(i.crcReceived, 4, 16, QChar('0'))));
}

// Qt Test runs initTestCase before the other slots, wherever it is declared. Only monitorHooks
// uses the shared m_peer and m_ctx; the other tests build their own contexts, so their failures
// cannot disturb that connection.
class tst_ModbusRtuTcp : public QObject
{
    Q_OBJECT

private slots:
    void creation();
    void nullAddressIsZero();
    void wire_data();
    void wire();
    void simulatorFailures_data();
    void simulatorFailures();
    void initTestCase();
    void monitorHooks_data();
    void monitorHooks();

private:
    modbustest::Peer m_peer;
    jvmodbus_t *m_ctx = nullptr;
};

void tst_ModbusRtuTcp::creation()
{
    // Nothing connects in this test, so no server has to listen on the port.
    jvmodbus_t *ctx = modbus_new_rtu_tcp("127.0.0.1", 1502);
    QVERIFY(ctx);
    QCOMPARE(jvmodbus_get_slave(ctx), 255);
    QCOMPARE(jvmodbus_get_backend_type(ctx), int(JVMODBUS_BACKEND_RTU_TCP));
    QCOMPARE(jvmodbus_get_header_length(ctx), 1);
    uint32_t sec = 9, usec = 9;
    jvmodbus_get_response_timeout(ctx, &sec, &usec);
    QCOMPARE(sec, 0u);
    QCOMPARE(usec, 500000u);
    jvmodbus_get_byte_timeout(ctx, &sec, &usec);
    QCOMPARE(usec, 500000u);
    // 247 is the highest slave address accepted and 248 the first one refused.
    QCOMPARE(jvmodbus_set_slave(ctx, 248), -1);
    QCOMPARE(errno, EINVAL);
    QCOMPARE(jvmodbus_set_slave(ctx, 247), 0);
    jvmodbus_free(ctx);

    // 15 characters fit; 16 do not.
    ctx = modbus_new_rtu_tcp("127.000.000.001", 1502);
    QVERIFY(ctx);
    jvmodbus_free(ctx);
    // The refused slave address above left EINVAL in errno. Without the reset, that old value
    // could satisfy the next check.
    errno = 0;
    QVERIFY(!modbus_new_rtu_tcp("127.000.000.0001", 1502));
    QCOMPARE(errno, EINVAL);
    errno = 0;
    QVERIFY(!modbus_new_rtu_tcp("", 1502));
    QCOMPARE(errno, EINVAL);
}

void tst_ModbusRtuTcp::nullAddressIsZero()
{
    // The address text "0" is 0.0.0.0, which Linux connects to the local host.
    RawStream peer;
    QVERIFY(peer.listen());
    jvmodbus_t *ctx = modbus_new_rtu_tcp(nullptr, peer.port());
    QVERIFY(ctx);
    QCOMPARE(jvmodbus_connect(ctx), 0);
    QVERIFY(peer.accept());
    jvmodbus_free(ctx);
}

void tst_ModbusRtuTcp::wire_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("error");

    // Slave 1, function 3, two data bytes: the register value 0x2A2B that wire() expects to read.
    const QByteArray good = WithCrc(QByteArray::fromHex("0103022a2b"));
    QByteArray badCrc = good;
    // One flipped bit in the last byte spoils the CRC but keeps the length, so the frame still
    // arrives complete.
    badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
    // This frame is intact and merely comes from slave 2. It has to be passed over rather than
    // reported as an error: alone it ends in a time-out, and followed by the good frame the read
    // succeeds.
    const QByteArray otherSlave = WithCrc(QByteArray::fromHex("0203021111"));

    QTest::newRow("good") << good << 1 << 0;
    QTest::newRow("bad CRC") << badCrc << -1 << int(EMBBADCRC);
    QTest::newRow("other slave only") << otherSlave << -1 << int(ETIMEDOUT);
    QTest::newRow("other slave, then ours") << otherSlave + good << 1 << 0;
    // 0x83 is function 3 with the exception bit 0x80 set, and the code 2 after it becomes
    // EMBXILADD.
    QTest::newRow("exception") << WithCrc(QByteArray::fromHex("018302")) << -1 << int(EMBXILADD);
    QTest::newRow("other function") << WithCrc(QByteArray::fromHex("0104022a2b")) << -1
                                    << int(EMBBADDATA);
}

void tst_ModbusRtuTcp::wire()
{
    QFETCH(QByteArray, response);
    QFETCH(int, result);
    QFETCH(int, error);

    RawStream peer;
    QVERIFY(peer.listen());
    jvmodbus_t *ctx = modbus_new_rtu_tcp("127.0.0.1", peer.port());
    QVERIFY(ctx);
    QCOMPARE(jvmodbus_set_slave(ctx, 1), 0);
    // 300 ms bounds the wait in the row where no usable answer comes.
    jvmodbus_set_response_timeout(ctx, 0, 300000);
    QCOMPARE(jvmodbus_connect(ctx), 0);
    QVERIFY(peer.accept());

    uint16_t value = 0;
    {
        // The read has to be under way while this function plays the server, since the reply is
        // written only after the request has been taken from the line. The lambda refers to ctx
        // and value, so the call is confined to a block that ends before the context is freed.
        ClientCall call([&] { return jvmodbus_read_registers(ctx, 1, 1, &value); });
        // Slave 1, function 3, address 1, count 1 and the CRC bytes D5 CA.
        QCOMPARE(peer.read(8).toHex(), QByteArray("010300010001d5ca"));
        QVERIFY(peer.write(response));
        QCOMPARE(call.result(), result);
        if (result == -1)
            QCOMPARE(call.error(), error);
        else
            QCOMPARE(value, uint16_t(0x2A2B));
    }
    jvmodbus_free(ctx);
}

void tst_ModbusRtuTcp::simulatorFailures_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("exceptionCode");
    QTest::addColumn<int>("error");

    const struct { const char *name; ModbusSimulator::Framing framing; } framings[] = {
        {"rtu-over-tcp", ModbusSimulator::Framing::RtuOverTcp},
        {"ascii", ModbusSimulator::Framing::Ascii}};
    for (const auto &f : framings) {
        // The enum values travel as int, which Qt Test can store without a metatype declaration,
        // and are cast back in the test. Five failures on two framings make ten rows.
        const int fr = int(f.framing);
        QTest::addRow("%s bad checksum", f.name) << fr << int(ModbusSimulator::Failure::BadChecksum) << 0 << int(EMBBADCRC);
        QTest::addRow("%s wrong slave", f.name) << fr << int(ModbusSimulator::Failure::WrongSlave) << 0 << int(ETIMEDOUT);
        QTest::addRow("%s no answer", f.name) << fr << int(ModbusSimulator::Failure::NoAnswer) << 0 << int(ETIMEDOUT);
        QTest::addRow("%s exception 2", f.name) << fr << int(ModbusSimulator::Failure::Exception) << 2 << int(EMBXILADD);
        QTest::addRow("%s exception 4", f.name) << fr << int(ModbusSimulator::Failure::Exception) << 4 << int(EMBXSFAIL);
    }
}

void tst_ModbusRtuTcp::simulatorFailures()
{
    QFETCH(int, framing);
    QFETCH(int, failure);
    QFETCH(int, exceptionCode);
    QFETCH(int, error);

    // The simulator answers as slave 7, the address the context is given below.
    ModbusSimulator sim(7);
    sim.setValue(ModbusSimulator::HoldingRegisters, 3, 0x4242);
    jvmodbus_t *ctx = nullptr;
    if (ModbusSimulator::Framing(framing) == ModbusSimulator::Framing::RtuOverTcp) {
        QVERIFY(sim.listenTcp(ModbusSimulator::Framing::RtuOverTcp));
        ctx = modbus_new_rtu_tcp("127.0.0.1", sim.port());
    } else {
        const std::string pty = sim.openPty(ModbusSimulator::Framing::Ascii);
        QVERIFY(!pty.empty());
        // Hex digits, the colon and CR LF are all below 128, so seven data bits are enough for
        // ASCII framing.
        ctx = modbus_new_ascii(pty.c_str(), 9600, 'E', 7, 1);
    }
    QVERIFY(ctx);
    QCOMPARE(jvmodbus_set_slave(ctx, 7), 0);
    jvmodbus_set_response_timeout(ctx, 0, 300000);
    QCOMPARE(jvmodbus_connect(ctx), 0);

    uint16_t value = 0;
    // A clean read first: it shows that the connection and the register work, so an error in the
    // next read comes from the failure set below.
    QCOMPARE(jvmodbus_read_registers(ctx, 3, 1, &value), 1);
    QCOMPARE(value, uint16_t(0x4242));

    // The failure applies to one request: the read after the failed one succeeds without any reset
    // here.
    sim.setFailure(ModbusSimulator::Failure(failure), exceptionCode, 1);
    errno = 0;
    QCOMPARE(jvmodbus_read_registers(ctx, 3, 1, &value), -1);
    QCOMPARE(errno, error);

    // The next exchange is clean: nothing of the failed one is left on the line.
    value = 0;
    QCOMPARE(jvmodbus_read_registers(ctx, 3, 1, &value), 1);
    QCOMPARE(value, uint16_t(0x4242));
    // Three reads make three requests. The unanswered one counts too, and the client does not
    // repeat a failed request by itself.
    QCOMPARE(sim.requestCount(), 3);
    jvmodbus_free(ctx);
}

void tst_ModbusRtuTcp::initTestCase()
{
    QString error;
    m_ctx = m_peer.start(modbustest::Peer::RtuOverTcp, &error);
    // When initTestCase fails, Qt Test runs none of the other tests, so monitorHooks can rely on
    // m_ctx.
    QVERIFY2(m_ctx, qPrintable(error));
    jvmodbus_set_response_timeout(m_ctx, 2, 0);
}

void tst_ModbusRtuTcp::monitorHooks_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    // Length of the whole frame in bytes. A read response has slave, function and byte count, then
    // the data and two CRC bytes: 10 coils need 2 data bytes, so 3 + 2 + 2 = 7, and 3 registers
    // give 3 + 6 + 2 = 11. An exception has 1 + 1 + 1 + 2 = 5.
    QTest::addColumn<int>("responseLength");
    QTest::addColumn<Item>("request");
    QTest::addColumn<Item>("response");  // CRCs come from the frame received

    // Addresses above 255 show that the whole address field is reported.
    QTest::newRow("read coils") << 1 << 0x0105 << 10 << 7
        << Item{1, 1, 1, 0x0105, 10, 0, 0} << Item{0, 1, 1, 0x0105, 16, 0, 0};
    // The response counts whole bytes: 5 inputs come back in one byte and are reported as 8. Its
    // address 3 must come from the request, because the response has none.
    QTest::newRow("read discrete inputs") << 2 << 3 << 5 << 6
        << Item{1, 1, 2, 3, 5, 0, 0} << Item{0, 1, 2, 3, 8, 0, 0};
    QTest::newRow("read holding registers") << 3 << 0x0102 << 3 << 11
        << Item{1, 1, 3, 0x0102, 3, 0, 0} << Item{0, 1, 3, 0x0102, 3, 0, 0};
    QTest::newRow("read input registers") << 4 << 7 << 2 << 9
        << Item{1, 1, 4, 7, 2, 0, 0} << Item{0, 1, 4, 7, 2, 0, 0};
    // For the single writes the request item shows the value field in place of a count, here FF00
    // for "on", while the response item has a count of 1.
    QTest::newRow("write coil") << 5 << 0x0103 << 1 << 8
        << Item{1, 1, 5, 0x0103, 0xFF00, 0, 0} << Item{0, 1, 5, 0x0103, 1, 0, 0};
    QTest::newRow("write register") << 6 << 9 << 0x1234 << 8
        << Item{1, 1, 6, 9, 0x1234, 0, 0} << Item{0, 1, 6, 9, 1, 0, 0};
    QTest::newRow("write coils") << 15 << 0x0110 << 9 << 8
        << Item{1, 1, 15, 0x0110, 9, 0, 0} << Item{0, 1, 15, 0x0110, 9, 0, 0};
    QTest::newRow("write registers") << 16 << 20 << 2 << 8
        << Item{1, 1, 16, 20, 2, 0, 0} << Item{0, 1, 16, 20, 2, 0, 0};
    // Address 30 and count 4 belong to the read half. The registers written, 2 from address 40,
    // appear in neither item.
    QTest::newRow("write and read registers") << 23 << 30 << 4 << 13
        << Item{1, 1, 23, 30, 4, 0, 0} << Item{0, 1, 23, 30, 4, 0, 0};
    // An exception is compared with its request but is no matching response.
    QTest::newRow("exception") << 3 << modbustest::kMapSize - 1 << 2 << 5
        << Item{1, 1, 0x83, modbustest::kMapSize - 1, 2, 0, 0} << Item{};
}

void tst_ModbusRtuTcp::monitorHooks()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(int, responseLength);
    QFETCH(Item, request);
    QFETCH(Item, response);

    g_items.clear();
    g_raw.clear();
    g_rawEnds.clear();
    modbus_register_monitor_add_item_fnc(m_ctx, RecordItem);
    modbus_register_monitor_raw_data_fnc(m_ctx, RecordRaw);

    // Both arrays are source and target at once and are larger than any count in the rows: at most
    // 10 bits and 4 registers.
    uint8_t bits[16] = {1, 0, 1, 1, 0, 0, 1, 0, 1};
    uint16_t regs[8] = {0x1111, 0x2222};
    int rc = -1;
    // The count column has two other uses: function 5 ignores it and writes 1, and function 6
    // sends it as the register value. A function without a case would leave rc at -1.
    switch (function) {
    case 1: rc = jvmodbus_read_bits(m_ctx, address, count, bits); break;
    case 2: rc = jvmodbus_read_input_bits(m_ctx, address, count, bits); break;
    case 3: rc = jvmodbus_read_registers(m_ctx, address, count, regs); break;
    case 4: rc = jvmodbus_read_input_registers(m_ctx, address, count, regs); break;
    case 5: rc = jvmodbus_write_bit(m_ctx, address, 1); break;
    case 6: rc = jvmodbus_write_register(m_ctx, address, count); break;
    case 15: rc = jvmodbus_write_bits(m_ctx, address, count, bits); break;
    case 16: rc = jvmodbus_write_registers(m_ctx, address, count, regs); break;
    case 23: rc = jvmodbus_write_and_read_registers(m_ctx, 40, 2, regs, address, count, regs); break;
    }
    // The context lives on into the next row, so the hooks are removed as soon as the exchange is
    // over.
    modbus_register_monitor_add_item_fnc(m_ctx, nullptr);
    modbus_register_monitor_raw_data_fnc(m_ctx, nullptr);
    // The call must fail in exactly the rows that expect no response item.
    QCOMPARE(rc == -1, response.slave == 0);

    // Raw data: the whole response frame, its end flagged once, on the last read.
    QCOMPARE(g_raw.size(), responseLength);
    QVERIFY(!g_rawEnds.isEmpty());
    QCOMPARE(g_rawEnds.count(1), 1);
    QCOMPARE(g_rawEnds.last(), 1);
    // The last two bytes are the CRC itself and stay out of the sum. The length check above
    // guarantees at least 5 bytes, so the subtraction cannot go below zero.
    const uint16_t crc = ModbusSimulator::crc16(reinterpret_cast<const uint8_t *>(g_raw.constData()),
                                                size_t(g_raw.size() - 2));
    QCOMPARE(uint16_t((uchar(g_raw.at(g_raw.size() - 2)) << 8) | uchar(g_raw.at(g_raw.size() - 1))), crc);

    QVERIFY(!g_items.isEmpty());
    QCOMPARE(g_items.first(), request);
    // In the exception row, a read of 2 registers from the last address of the map runs one past
    // its end. The first item then shows function 0x83, and no second item may follow.
    if (response.slave == 0) {
        QCOMPARE(g_items.size(), 1);
    } else {
        // The CRC depends on the data that the slave returned, so the table cannot hold it; it is
        // filled in from the frame just verified.
        response.crcCalculated = response.crcReceived = crc;
        QCOMPARE(g_items.size(), 2);
        QCOMPARE(g_items.at(1), response);
    }
}

QTEST_GUILESS_MAIN(tst_ModbusRtuTcp)
#include "tst_modbusrtutcp.moc"
