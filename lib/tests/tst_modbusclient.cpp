// The client operations the drivers use, run alike on every back end against an
// independent slave: libmodbus's TCP slave, libmodbus's RTU slave on a pty (serial RTU,
// and bridged to TCP by socat for RTU over TCP) and pymodbus's ASCII slave.

#include "modbustestpeers.h"

#include <QtTest/QtTest>

using modbustest::Peer;

class tst_ModbusClient : public QObject
{
    Q_OBJECT

private slots:
    void operations_data();
    void operations();
};

void tst_ModbusClient::operations_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("backendType");
    QTest::newRow("tcp") << int(Peer::Tcp) << int(JVMODBUS_BACKEND_TCP);
    QTest::newRow("rtu") << int(Peer::Rtu) << int(JVMODBUS_BACKEND_RTU);
    QTest::newRow("rtu-over-tcp") << int(Peer::RtuOverTcp) << int(JVMODBUS_BACKEND_RTU_TCP);
    QTest::newRow("ascii") << int(Peer::Ascii) << int(JVMODBUS_BACKEND_ASCII);
}

void tst_ModbusClient::operations()
{
    QFETCH(int, kind);
    QFETCH(int, backendType);

    Peer peer;
    QString error;
    jvmodbus_t *ctx = peer.start(Peer::Kind(kind), &error);
    QVERIFY2(ctx, qPrintable(error));
    QCOMPARE(jvmodbus_get_backend_type(ctx), backendType);
    QCOMPARE(jvmodbus_get_slave(ctx), modbustest::kSlave);
    QVERIFY(jvmodbus_set_response_timeout(ctx, 2, 0) == 0);
    uint32_t sec = 0;
    uint32_t usec = 0;
    QCOMPARE(jvmodbus_get_response_timeout(ctx, &sec, &usec), 0);
    QCOMPARE(sec, 2u);
    QCOMPARE(usec, 0u);

    uint16_t regs[MODBUS_MAX_READ_REGISTERS] = {};
    QCOMPARE(jvmodbus_read_registers(ctx, 10, 3, regs), 3);
    QCOMPARE(regs[0], uint16_t(10));
    QCOMPARE(regs[2], uint16_t(12));

    QCOMPARE(jvmodbus_read_input_registers(ctx, 5, 2, regs), 2);
    QCOMPARE(regs[0], uint16_t(1005));
    QCOMPARE(regs[1], uint16_t(1006));

    uint8_t bits[64] = {};
    QCOMPARE(jvmodbus_read_input_bits(ctx, 0, 7, bits), 7);
    const uint8_t inputBits[7] = {1, 0, 0, 1, 0, 0, 1};
    QVERIFY(memcmp(bits, inputBits, 7) == 0);

    QCOMPARE(jvmodbus_write_register(ctx, 20, 0xBEEF), 1);
    QCOMPARE(jvmodbus_read_registers(ctx, 20, 1, regs), 1);
    QCOMPARE(regs[0], uint16_t(0xBEEF));

    const uint16_t values[3] = {1, 0x8000, 0xFFFF};
    QCOMPARE(jvmodbus_write_registers(ctx, 30, 3, values), 3);
    QCOMPARE(jvmodbus_read_registers(ctx, 29, 5, regs), 5);
    const uint16_t expected[5] = {29, 1, 0x8000, 0xFFFF, 33};
    QVERIFY(memcmp(regs, expected, sizeof expected) == 0);

    QCOMPARE(jvmodbus_write_bit(ctx, 7, 1), 1);
    QCOMPARE(jvmodbus_read_bits(ctx, 0, 10, bits), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(int(bits[i]), i == 7 ? 1 : 0);

    const uint8_t pattern[11] = {1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1};
    QCOMPARE(jvmodbus_write_bits(ctx, 40, 11, pattern), 11);
    memset(bits, 0xAA, sizeof bits);
    QCOMPARE(jvmodbus_read_bits(ctx, 40, 11, bits), 11);
    QVERIFY(memcmp(bits, pattern, sizeof pattern) == 0);

    const uint16_t wr[2] = {0x1234, 0x5678};
    QCOMPARE(jvmodbus_write_and_read_registers(ctx, 50, 2, wr, 49, 4, regs), 4);
    const uint16_t afterWr[4] = {49, 0x1234, 0x5678, 52};
    QVERIFY(memcmp(regs, afterWr, sizeof afterWr) == 0);

    // The largest read fills the longest response frame of every framing.
    QCOMPARE(jvmodbus_read_registers(ctx, 60, MODBUS_MAX_READ_REGISTERS, regs),
             MODBUS_MAX_READ_REGISTERS);
    QCOMPARE(regs[0], uint16_t(60));
    QCOMPARE(regs[MODBUS_MAX_READ_REGISTERS - 1], uint16_t(60 + MODBUS_MAX_READ_REGISTERS - 1));

    // Refused before anything is sent, as libmodbus does.
    errno = 0;
    QCOMPARE(jvmodbus_read_registers(ctx, 0, MODBUS_MAX_READ_REGISTERS + 1, regs), -1);
    QCOMPARE(errno, EMBMDATA);

    // The slave's exception comes back as libmodbus's error code.
    errno = 0;
    QCOMPARE(jvmodbus_read_registers(ctx, modbustest::kMapSize - 1, 2, regs), -1);
    QCOMPARE(errno, EMBXILADD);
    QCOMPARE(QString(jvmodbus_strerror(errno)), QString(modbus_strerror(EMBXILADD)));

    // The link stays usable after the exception.
    QCOMPARE(jvmodbus_read_registers(ctx, 10, 1, regs), 1);
    QCOMPARE(regs[0], uint16_t(10));

    jvmodbus_close(ctx);
    errno = 0;
    QCOMPARE(jvmodbus_read_registers(ctx, 10, 1, regs), -1);
    QVERIFY(errno != 0);
}

QTEST_GUILESS_MAIN(tst_ModbusClient)
#include "tst_modbusclient.moc"
