// modbus_poll: one frame written by a scripted peer on the line is decoded and reported
// to the item hook, for RTU over TCP and ASCII.

#include "modbustestpeers.h"

#include <modbussimulator.h>

#include <QtTest/QtTest>

using jvl::ModbusSimulator;
using modbustest::RawStream;

namespace {

// One entry per hook call, holding the seven values in the order of the hook's arguments after the
// context. The hook gets no user pointer, so the tests share this global and clear it before they
// write a frame.
QVector<QVector<int>> g_items;

// The two CRCs widen to int here, so that a whole report can be compared with one QVector<int>
// from a data row.
void RecordItem(jvmodbus_t *, int isRequest, int slave, int function, int address, int count,
                uint16_t crcCalculated, uint16_t crcReceived)
{
    g_items.append({isRequest, slave, function, address, count, crcCalculated, crcReceived});
}

// The CRC covers the frame as passed in and goes out upper byte first. It is also handed back
// through crc, which must not be null, because the test expects the hook to report the same value.
QByteArray WithCrc(const QByteArray &frame, uint16_t *crc)
{
    *crc = ModbusSimulator::crc16(reinterpret_cast<const uint8_t *>(frame.constData()),
                                  size_t(frame.size()));
    return frame + QByteArray(1, char(*crc >> 8)) + QByteArray(1, char(*crc & 0xFF));
}

// The LRC is taken over the binary bytes, before they become hex text, and is then written in hex
// like the rest. For 01 06 00 02 00 03 the sum is 0C, so the Modbus LRC is F4 and the line carries
// ":010600020003F4" with CR LF.
QByteArray AsciiFrame(const QByteArray &bytes)
{
    const uint8_t lrc = ModbusSimulator::lrc(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                             size_t(bytes.size()));
    return ":" + (bytes + QByteArray(1, char(lrc))).toHex().toUpper() + "\r\n";
}

// Polls until the hook has been called or a few seconds have passed: each poll listens
// only about 500 us.
void PollUntilReported(jvmodbus_t *ctx)
{
    QElapsedTimer timer;
    timer.start();
    // An item left over from an earlier row would end the loop before the first poll, so callers
    // clear g_items first. When no report comes, the loop gives up after 5 seconds and the
    // caller's size check fails instead of the test hanging.
    while (g_items.isEmpty() && timer.elapsed() < 5000)
        modbus_poll(ctx);
}

} // namespace

// There is no common fixture: each test opens its own peer and context, and g_items is the only
// state that outlives a row.
class tst_ModbusPoll : public QObject
{
    Q_OBJECT

private slots:
    void rtuOverTcp_data();
    void rtuOverTcp();
    void ascii_data();
    void ascii();
    void nothingArrives();
};

void tst_ModbusPoll::rtuOverTcp_data()
{
    QTest::addColumn<QByteArray>("frame");      // without CRC
    QTest::addColumn<bool>("corruptCrc");
    QTest::addColumn<QVector<int>>("item");     // isRequest, slave, function, address, count
    QTest::addColumn<bool>("crcsSet");

    // A read response carries no address, so 0 is expected, and the count follows from the byte
    // count. Here 2 data bytes give 16 coils; for registers, 4 bytes give 2.
    QTest::newRow("read coils response") << QByteArray::fromHex("0101020501") << false
                                         << QVector<int>{0, 1, 1, 0, 16} << true;
    QTest::newRow("read discrete inputs response") << QByteArray::fromHex("01020107") << false
                                                   << QVector<int>{0, 1, 2, 0, 8} << true;
    QTest::newRow("read holding registers response") << QByteArray::fromHex("01030400010002")
                                                     << false << QVector<int>{0, 1, 3, 0, 2} << true;
    QTest::newRow("read input registers response") << QByteArray::fromHex("0104020007") << false
                                                   << QVector<int>{0, 1, 4, 0, 1} << true;
    // The response to a single write echoes its address, which is reported. The count is 1, not
    // the written value FF00.
    QTest::newRow("write coil") << QByteArray::fromHex("01050103ff00") << false
                                << QVector<int>{0, 1, 5, 0x0103, 1} << true;
    QTest::newRow("write register") << QByteArray::fromHex("010600091234") << false
                                    << QVector<int>{0, 1, 6, 9, 1} << true;
    QTest::newRow("report slave id") << QByteArray::fromHex("01110201ff") << false
                                     << QVector<int>{0, 1, 17, 0, 0} << true;
    // Function 16 is expected with isRequest set to 1. Its address 0x0114 and count 2 are the two
    // 16-bit fields after the function code.
    QTest::newRow("other function: as a request") << QByteArray::fromHex("011001140002") << false
                                                  << QVector<int>{1, 1, 16, 0x0114, 2} << true;
    QTest::newRow("bad CRC still reported") << QByteArray::fromHex("01030400010002") << true
                                            << QVector<int>{0, 1, 3, 0, 2} << true;
    // The context is set to slave 1, so this frame from slave 2 is still reported, but with both
    // CRCs as 0.
    QTest::newRow("other slave") << QByteArray::fromHex("0203020001") << false
                                 << QVector<int>{0, 2, 3, 0, 1} << false;
}

void tst_ModbusPoll::rtuOverTcp()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, corruptCrc);
    QFETCH(QVector<int>, item);
    QFETCH(bool, crcsSet);

    RawStream peer;
    QVERIFY(peer.listen());
    jvmodbus_t *ctx = modbus_new_rtu_tcp("127.0.0.1", peer.port());
    QVERIFY(ctx);
    QCOMPARE(jvmodbus_set_slave(ctx, 1), 0);
    // The kernel completes the connection for a listening socket, so connect returns before accept
    // is called and one thread can play both ends.
    QCOMPARE(jvmodbus_connect(ctx), 0);
    QVERIFY(peer.accept());
    modbus_register_monitor_add_item_fnc(ctx, RecordItem);

    uint16_t crc = 0;
    QByteArray bytes = WithCrc(frame, &crc);
    // The byte is changed after crc was computed. The calculated CRC therefore stays right for the
    // frame, and only the received one differs.
    if (corruptCrc)
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5A);
    // The uchar casts matter where char is signed: a byte of 0x80 or more would otherwise extend
    // its sign over the upper byte.
    const uint16_t received = uint16_t((uchar(bytes.at(bytes.size() - 2)) << 8)
                                       | uchar(bytes.at(bytes.size() - 1)));
    g_items.clear();
    QVERIFY(peer.write(bytes));
    PollUntilReported(ctx);

    QCOMPARE(g_items.size(), 1);
    // The data row holds five values; the two CRCs complete it to the seven that RecordItem
    // stores.
    if (crcsSet)
        item << crc << received;
    else
        item << 0 << 0;
    QCOMPARE(g_items.first(), item);

    // The poll leaves the library's default response time-out behind.
    uint32_t sec = 9, usec = 9;
    // Both variables start at 9, so a getter that wrote nothing could not pass the checks below.
    jvmodbus_get_response_timeout(ctx, &sec, &usec);
    QCOMPARE(sec, 0u);
    QCOMPARE(usec, 500000u);
    jvmodbus_free(ctx);
}

void tst_ModbusPoll::ascii_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QVector<int>>("item");

    // These rows list all seven values, with 0 for both CRCs: ASCII frames are protected by an LRC
    // instead.
    QTest::newRow("read holding registers response") << QByteArray::fromHex("01030400010002")
                                                     << QVector<int>{0, 1, 3, 0, 2, 0, 0};
    QTest::newRow("write register") << QByteArray::fromHex("010600020003")
                                    << QVector<int>{0, 1, 6, 2, 1, 0, 0};
    QTest::newRow("write registers: as a request") << QByteArray::fromHex("011000140002")
                                                   << QVector<int>{1, 1, 16, 20, 2, 0, 0};
}

void tst_ModbusPoll::ascii()
{
    QFETCH(QByteArray, frame);
    QFETCH(QVector<int>, item);

    RawStream peer;
    QVERIFY(peer.openPty());
    jvmodbus_t *ctx = modbus_new_ascii(QFile::encodeName(peer.path()).constData(), 9600, 'N', 8, 1);
    QVERIFY(ctx);
    QCOMPARE(jvmodbus_set_slave(ctx, 1), 0);
    QCOMPARE(jvmodbus_connect(ctx), 0);
    modbus_register_monitor_add_item_fnc(ctx, RecordItem);

    g_items.clear();
    QVERIFY(peer.write(AsciiFrame(frame)));
    PollUntilReported(ctx);
    QCOMPARE(g_items.size(), 1);
    QCOMPARE(g_items.first(), item);
    jvmodbus_free(ctx);
}

void tst_ModbusPoll::nothingArrives()
{
    // A null context has to be tolerated: the test goes on only if this call returns.
    modbus_poll(nullptr);

    RawStream peer;
    QVERIFY(peer.listen());
    jvmodbus_t *ctx = modbus_new_rtu_tcp("127.0.0.1", peer.port());
    QVERIFY(ctx);
    QCOMPARE(jvmodbus_connect(ctx), 0);
    QVERIFY(peer.accept());
    // Three seconds differ from the default, so the check at the end shows that polling a silent
    // line also puts 0.5 seconds back.
    jvmodbus_set_response_timeout(ctx, 3, 0);
    modbus_register_monitor_add_item_fnc(ctx, RecordItem);
    g_items.clear();
    for (int i = 0; i < 20; ++i)
        modbus_poll(ctx);
    QVERIFY(g_items.isEmpty());
    uint32_t sec = 9, usec = 9;
    jvmodbus_get_response_timeout(ctx, &sec, &usec);
    QCOMPARE(sec, 0u);
    QCOMPARE(usec, 500000u);
    jvmodbus_free(ctx);
}

QTEST_GUILESS_MAIN(tst_ModbusPoll)
#include "tst_modbuspoll.moc"
