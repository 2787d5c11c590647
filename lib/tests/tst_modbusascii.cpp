// Modbus ASCII: creation, serial mode, and the characters on the line against a
// scripted peer on a pseudo-terminal (LRC, slave filter, hexadecimal decoding).

#include "modbustestpeers.h"

#include <QtTest/QtTest>

using modbustest::ClientCall;
using modbustest::RawStream;

namespace {

// ':' + hex of the bytes + LRC + CR LF, computed here from the definition.
QByteArray AsciiFrame(const QByteArray &bytes)
{
    int sum = 0;
    // The uchar cast keeps bytes from 0x80 up from entering the sum as negative numbers where char
    // is signed.
    for (char c : bytes)
        sum += uchar(c);
    // The LRC makes all bytes add up to 0 modulo 256. For 01 03 00 01 00 01 the sum is 6, so the
    // LRC is 256 - 6 = 0xFA. A sum whose low byte is 0 gives 256, which the outer mask turns into
    // 0.
    const QByteArray all = bytes + QByteArray(1, char((256 - (sum & 0xFF)) & 0xFF));
    return ":" + all.toHex().toUpper() + "\r\n";
}

// Collects what is written to standard error while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Text still buffered belongs to the real standard error, so it has to leave before
        // descriptor 2 is pointed elsewhere.
        fflush(stderr);
        m_saved = dup(2);
        m_file.open();
        // Redirecting the descriptor itself, not a stream object, also catches what C code prints
        // with fprintf.
        dup2(m_file.handle(), 2);
    }
    // Gives standard error back even when a failed check leaves the test function early and text()
    // was not called.
    ~StderrCapture() { text(); }
    // The first call ends the capture and restores standard error; later calls return the text
    // kept from it.
    QByteArray text()
    {
        if (m_saved >= 0) {
            fflush(stderr);
            dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
            // Descriptor 2 was a duplicate of the file's own handle and shared its offset, which
            // therefore stands at the end of the written text.
            m_file.seek(0);
            m_text = m_file.readAll();
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    // The duplicate of the real standard error; -1 once it has been restored, which keeps the
    // restoring from running twice.
    int m_saved = -1;
    QByteArray m_text;
};

} // namespace

class tst_ModbusAscii : public QObject
{
    Q_OBJECT

private slots:
    void creation_data();
    void creation();
    void serialMode();
    void wire_data();
    void wire();
    void debugTexts_data();
    void debugTexts();
};

void tst_ModbusAscii::creation_data()
{
    QTest::addColumn<QByteArray>("device");
    // A separate flag is needed because constData() of a null QByteArray still points to an empty
    // string, never to null.
    QTest::addColumn<bool>("null");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("valid");

    QTest::newRow("null device") << QByteArray() << true << 'N' << 9600 << false;
    QTest::newRow("empty device") << QByteArray("") << false << 'N' << 9600 << false;
    QTest::newRow("bad parity") << QByteArray("/dev/null") << false << 'X' << 9600 << false;
    QTest::newRow("even") << QByteArray("/dev/null") << false << 'E' << 9600 << true;
    QTest::newRow("odd") << QByteArray("/dev/null") << false << 'O' << 19200 << true;
    // The baud rate is not checked at creation.
    QTest::newRow("odd baud rate") << QByteArray("/dev/null") << false << 'N' << 12345 << true;
}

void tst_ModbusAscii::creation()
{
    QFETCH(QByteArray, device);
    QFETCH(bool, null);
    QFETCH(char, parity);
    QFETCH(int, baud);
    QFETCH(bool, valid);

    // Cleared first, so that an EINVAL left by an earlier call cannot pass for the one expected
    // here.
    errno = 0;
    jvmodbus_t *ctx = modbus_new_ascii(null ? nullptr : device.constData(), baud, parity, 7, 1);
    QCOMPARE(ctx != nullptr, valid);
    if (!valid) {
        QCOMPARE(errno, EINVAL);
        return;
    }
    QCOMPARE(jvmodbus_get_backend_type(ctx), int(JVMODBUS_BACKEND_ASCII));
    QCOMPARE(jvmodbus_get_header_length(ctx), 2);
    // 248 is one beyond the largest slave number of a serial line, 247; 0 is accepted below.
    QCOMPARE(jvmodbus_set_slave(ctx, 248), -1);
    QCOMPARE(errno, EINVAL);
    QCOMPARE(jvmodbus_set_slave(ctx, 0), 0);
    jvmodbus_free(ctx);
}

void tst_ModbusAscii::serialMode()
{
    jvmodbus_t *ascii = modbus_new_ascii("/dev/null", 9600, 'N', 8, 1);
    jvmodbus_t *rtuTcp = modbus_new_rtu_tcp("127.0.0.1", 1502);
    const int modes[] = {MODBUS_RTU_RS232, MODBUS_RTU_RS485};
    // The two modes must fare alike. What decides the error is the context: ENOTSUP on the ASCII
    // back end, EINVAL on another back end or on null. Neither context is connected, so nothing
    // needs to listen at port 1502.
    for (int mode : modes) {
        errno = 0;
        QCOMPARE(modbus_ascii_set_serial_mode(ascii, mode), -1);
        QCOMPARE(errno, ENOTSUP);
        errno = 0;
        QCOMPARE(modbus_ascii_set_serial_mode(rtuTcp, mode), -1);
        QCOMPARE(errno, EINVAL);
        errno = 0;
        QCOMPARE(modbus_ascii_set_serial_mode(nullptr, mode), -1);
        QCOMPARE(errno, EINVAL);
    }
    jvmodbus_free(ascii);
    jvmodbus_free(rtuTcp);
}

void tst_ModbusAscii::wire_data()
{
    QTest::addColumn<int>("operation");  // 3: read register 1, 6: write 3 to register 2
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("value");

    // Slave 01, function 03, address 0001, count 0001, then the LRC FA. It is spelled out rather
    // than built by AsciiFrame, so the helper cannot hide an error of its own.
    const QByteArray read = ":010300010001FA\r\n";
    const QByteArray good = AsciiFrame(QByteArray::fromHex("0103022a2b"));
    QByteArray badLrc = good;
    // The third character from the end is the last LRC digit, before CR LF. The good frame ends in
    // A5 (the bytes add up to 0x5B), so this one ends in A0 and the digits stay valid hexadecimal.
    badLrc[badLrc.size() - 3] = badLrc.at(badLrc.size() - 3) == '0' ? '1' : '0';
    const QByteArray otherSlave = AsciiFrame(QByteArray::fromHex("0203021111"));

    QTest::newRow("read") << 3 << read << good << 1 << 0 << 0x2A2B;
    QTest::newRow("lower-case digits") << 3 << read << good.toLower() << 1 << 0 << 0x2A2B;
    QTest::newRow("wrong LRC") << 3 << read << badLrc << -1 << int(EMBBADCRC) << 0;
    // The frame is valid but comes from slave 2, so it is dropped and the client goes on waiting
    // until its response timeout.
    QTest::newRow("other slave") << 3 << read << otherSlave << -1 << int(ETIMEDOUT) << 0;
    QTest::newRow("other slave, then ours") << 3 << read << otherSlave + good << 1 << 0 << 0x2A2B;
    // 0x83 is function 3 with the top bit set, which marks an exception; code 2 is the illegal
    // data address.
    QTest::newRow("exception") << 3 << read << AsciiFrame(QByteArray::fromHex("018302")) << -1
                               << int(EMBXILADD) << 0;
    QTest::newRow("write register") << 6 << QByteArray(":010600020003F4\r\n")
                                    << QByteArray(":010600020003F4\r\n") << 1 << 0 << 0;
    // The LRC is right, but the echo carries two bytes fewer than a full one, and the call ends in
    // a timeout.
    QTest::newRow("write echo differs in length") << 6 << QByteArray(":010600020003F4\r\n")
                                    << AsciiFrame(QByteArray::fromHex("01060002")) << -1
                                    << int(ETIMEDOUT) << 0;
}

void tst_ModbusAscii::wire()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, response);
    QFETCH(int, result);
    QFETCH(int, error);
    QFETCH(int, value);

    RawStream peer;
    QVERIFY(peer.openPty());
    jvmodbus_t *ctx = modbus_new_ascii(QFile::encodeName(peer.path()).constData(), 9600, 'N', 8, 1);
    QVERIFY(ctx);
    QCOMPARE(jvmodbus_set_slave(ctx, 1), 0);
    // 0.3 s, which keeps the rows that end in ETIMEDOUT short.
    jvmodbus_set_response_timeout(ctx, 0, 300000);
    jvmodbus_set_byte_timeout(ctx, 0, 200000);
    QCOMPARE(jvmodbus_connect(ctx), 0);

    uint16_t got = 0;
    {
        // The call has to run while this function plays the slave, since it does not return before
        // the answer or the timeout. The block ends its life before ctx is freed.
        ClientCall call([&] {
            return operation == 3 ? jvmodbus_read_registers(ctx, 1, 1, &got)
                                  : jvmodbus_write_register(ctx, 2, 3);
        });
        // Asks for ten characters more than expected, so that surplus ones before the line feed
        // show up in the comparison.
        QCOMPARE(peer.read(line.size() + 10, 5000, '\n'), line);
        QVERIFY(peer.write(response));
        QCOMPARE(call.result(), result);
        if (result == -1)
            QCOMPARE(call.error(), error);
        else if (operation == 3)
            QCOMPARE(int(got), value);
    }
    jvmodbus_free(ctx);
}

void tst_ModbusAscii::debugTexts_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("pattern");

    const QByteArray good = AsciiFrame(QByteArray::fromHex("0103022a2b"));
    QByteArray badLrc = good;
    badLrc[badLrc.size() - 3] = badLrc.at(badLrc.size() - 3) == '0' ? '1' : '0';
    QTest::newRow("wrong LRC") << badLrc << true << QString("ERROR lcr received [0-9A-F]+ != 0\\n");
    // A good frame follows the foreign one, so the read can still complete after the message.
    QTest::newRow("other slave") << AsciiFrame(QByteArray::fromHex("0203021111")) + good << true
                                 << QString("Request for slave 2 ignored \\(not 1\\)\\n");
    // X takes the place of the colon of the first frame; the second one is whole.
    QTest::newRow("no leading colon") << QByteArray("X") + good.mid(1) + good << true
                                      << QString("No leading colon\\n");
    QTest::newRow("quiet without debug") << badLrc << false << QString("^$");
}

void tst_ModbusAscii::debugTexts()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, debug);
    QFETCH(QString, pattern);

    RawStream peer;
    QVERIFY(peer.openPty());
    jvmodbus_t *ctx = modbus_new_ascii(QFile::encodeName(peer.path()).constData(), 9600, 'N', 8, 1);
    QVERIFY(ctx);
    jvmodbus_set_slave(ctx, 1);
    jvmodbus_set_response_timeout(ctx, 0, 300000);
    QCOMPARE(jvmodbus_connect(ctx), 0);
    jvmodbus_set_debug(ctx, debug ? 1 : 0);

    // Started after connecting and setting the debug flag, so only the output of the request is
    // collected.
    StderrCapture capture;
    {
        uint16_t value = 0;
        ClientCall call([&] { return jvmodbus_read_registers(ctx, 1, 1, &value); });
        // A colon, 14 hexadecimal digits for 7 bytes, CR and LF make 17 characters.
        QCOMPARE(peer.read(17, 5000, '\n').size(), 17);
        QVERIFY(peer.write(response));
        call.wait();
        if (!debug)
            modbus_ascii_set_serial_mode(ctx, MODBUS_RTU_RS485);
    }
    const QString text = QString::fromLocal8Bit(capture.text());
    // The pattern may match anywhere in the text, because debug mode can print other lines around
    // the expected one.
    QVERIFY2(QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).hasMatch()
                 || (pattern == "^$" && text.isEmpty()),
             qPrintable(text));
    jvmodbus_free(ctx);

    if (debug) {
        jvmodbus_t *ascii = modbus_new_ascii("/dev/null", 9600, 'N', 8, 1);
        jvmodbus_set_debug(ascii, 1);
        // The first capture has already handed standard error back through text(), so this one
        // saves the real descriptor again.
        StderrCapture mode;
        modbus_ascii_set_serial_mode(ascii, MODBUS_RTU_RS485);
        QCOMPARE(mode.text(), QByteArray("This function isn't supported on your platform\n"));
        jvmodbus_free(ascii);
    }
}

QTEST_GUILESS_MAIN(tst_ModbusAscii)
#include "tst_modbusascii.moc"
