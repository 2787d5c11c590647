// The block protocol's frames on their own: the two checks, the frame bytes of requests,
// and the cutting of received bytes into frames.
#include "jserialframe.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtTest/QtTest>

using jvl::JSerialCheck;
using jvl::JSerialFrameAssembler;
using Result = JSerialFrameAssembler::Result;

Q_DECLARE_METATYPE(JSerialCheck)
Q_DECLARE_METATYPE(Result)

namespace {

// What the assembler reports for each byte of the input, and the frames it cut.
struct Cut {
    QList<Result> results;
    QList<QByteArray> frames;
};

Cut cut(JSerialFrameAssembler &a, const QByteArray &bytes, JSerialCheck check = JSerialCheck::Crc8)
{
    Cut c;
    for (char b : bytes) {
        const Result r = a.push(b, check);
        if (r == Result::None)
            continue;
        c.results << r;
        if (r == Result::Frame)
            c.frames << a.frame();
    }
    return c;
}

QByteArray etx(int n)
{
    return QByteArray(n, jvl::JSerialEtx);
}

} // namespace

class tst_JSerialFrame : public QObject
{
    Q_OBJECT

private slots:
    void blockCheck_data();
    void blockCheck();
    void frameBytes_data();
    void frameBytes();
    void codeOutsideTableBuildsNothing();
    void assembler_data();
    void assembler();
    void boundedBufferResynchronises();
    void replyHead_data();
    void replyHead();
};

void tst_JSerialFrame::blockCheck_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("crc");
    QTest::addColumn<int>("lrc");
    QTest::newRow("abc") << QByteArray("abc") << 0xF0 << 0x60;
    QTest::newRow("123456789") << QByteArray("123456789") << 0x20 << 0x31;
    QTest::newRow("position read") << QByteArray("\x02" "05P?       :") << 0xA9 << 0x72;
    QTest::newRow("empty") << QByteArray() << 0 << 0;
}

void tst_JSerialFrame::blockCheck()
{
    QFETCH(QByteArray, text);
    QFETCH(int, crc);
    QFETCH(int, lrc);
    QCOMPARE(int(jvl::JSerialBlockCheck(text, JSerialCheck::Crc8)), crc);
    QCOMPARE(int(jvl::JSerialBlockCheck(text, JSerialCheck::Lrc)), lrc);
}

void tst_JSerialFrame::frameBytes_data()
{
    using C = jvl::ActuatorCommand;
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("rack");
    QTest::addColumn<bool>("simulation");
    QTest::addColumn<JSerialCheck>("check");
    QTest::addColumn<QByteArray>("parameter");
    QTest::addColumn<QByteArray>("frame");  // up to the check digits
    QTest::addColumn<int>("etxCount");
    const auto crc = JSerialCheck::Crc8;
    const auto lrc = JSerialCheck::Lrc;
    QTest::newRow("position read crc") << int(C::ReadActuatorPosition) << 5 << false << false << crc << QByteArray("?")
                                       << QByteArray("\x02" "05P?       :A9") << 2;
    QTest::newRow("position read lrc") << int(C::ReadActuatorPosition) << 5 << false << false << lrc << QByteArray("?")
                                       << QByteArray("\x02" "05P?       :72") << 2;
    // The broadcast of a rack system keeps the request character of a speed write even in
    // simulation; a zone's speed write in simulation carries the reply character.
    QTest::newRow("rack broadcast speed") << int(C::WriteActuatorSpeed) << 0xFFF << true << true << crc
                                          << QByteArray("00C8") << QByteArray("\x02" "FFFG00C8    :7D") << 10;
    QTest::newRow("rack zone speed simulated") << int(C::WriteActuatorSpeed) << 3 << true << true << lrc
                                               << QByteArray("00C8") << QByteArray("\x02" "003g00C8    :17") << 10;
    QTest::newRow("address 0 single") << int(C::ResetActuatorIdToZero) << 0 << false << false << crc
                                      << QByteArray("NULL") << QByteArray("\x02" "00XNULL    :96") << 50;
    QTest::newRow("presence field") << int(C::QueryActuatorsPresent) << 1 << false << false << crc << QByteArray()
                                    << QByteArray("\x02" "01#" + QByteArray(63, '@') + ":AC") << 10;
    QTest::newRow("presence field lrc") << int(C::QueryActuatorsPresent) << 1 << false << false << lrc << QByteArray()
                                        << QByteArray("\x02" "01#" + QByteArray(63, '@') + ":5A") << 10;
    QTest::newRow("status simulated") << int(C::ReadActuatorStatus) << 1 << false << true << crc
                                      << QByteArray("00000004") << QByteArray("\x02" "01s00000004:2E") << 2;
    QTest::newRow("serial number write") << int(C::WriteSerialNumber) << 0x1A << false << false << crc
                                         << QByteArray("W01") << QByteArray() << 60;
    // A parameter longer than the width goes whole.
    QTest::newRow("long parameter") << int(C::ReadActuatorStatus) << 2 << false << false << lrc
                                    << QByteArray("0123456789") << QByteArray() << 2;
}

void tst_JSerialFrame::frameBytes()
{
    QFETCH(int, code);
    QFETCH(int, address);
    QFETCH(bool, rack);
    QFETCH(bool, simulation);
    QFETCH(JSerialCheck, check);
    QFETCH(QByteArray, parameter);
    QFETCH(QByteArray, frame);
    QFETCH(int, etxCount);
    jvl::JSerialFrameOptions options;
    options.rack = rack;
    options.simulation = simulation;
    options.check = check;
    const QByteArray built = jvl::JSerialBuildFrame(code, address, parameter, options);
    QVERIFY(built.endsWith(etx(etxCount)));
    QVERIFY(!built.endsWith(etx(etxCount + 1)));
    const QByteArray body = built.left(built.size() - etxCount);
    if (!frame.isEmpty())
        QCOMPARE(body, frame);
    // Every frame carries its whole parameter and checks as it says.
    QVERIFY(body.contains(parameter));
    const QByteArray covered = body.left(body.size() - 2);
    QVERIFY(covered.endsWith(':'));
    QCOMPARE(body.right(2), QByteArray::number(jvl::JSerialBlockCheck(covered, check), 16).toUpper().rightJustified(2, '0'));
}

void tst_JSerialFrame::codeOutsideTableBuildsNothing()
{
    QVERIFY(jvl::JSerialBuildFrame(111, 1, QByteArray(), {}).isEmpty());
    QVERIFY(jvl::JSerialBuildFrame(-1, 1, QByteArray(), {}).isEmpty());
}

void tst_JSerialFrame::assembler_data()
{
    const QByteArray status = "\x02" "01s00000004:2E";
    const QByteArray statusLrc = "\x02" "01s00000004:4E";
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<JSerialCheck>("check");
    QTest::addColumn<QList<Result>>("results");
    QTest::addColumn<int>("frames");
    QTest::newRow("frame and trailer") << status + etx(2) << JSerialCheck::Crc8 << QList<Result>{Result::Frame} << 1;
    QTest::newRow("lrc frame") << statusLrc + etx(2) << JSerialCheck::Lrc << QList<Result>{Result::Frame} << 1;
    QTest::newRow("lower-case digits") << QByteArray("\x02" "01s00000004:2e") << JSerialCheck::Crc8
                                       << QList<Result>{Result::Frame} << 1;
    QTest::newRow("wrong check") << QByteArray("\x02" "01s00000004:2F") << JSerialCheck::Crc8
                                 << QList<Result>{Result::BadCheck} << 0;
    QTest::newRow("unreadable check") << QByteArray("\x02" "01s00000004:G0") << JSerialCheck::Crc8
                                      << QList<Result>{Result::BadCheck} << 0;
    QTest::newRow("colon ends a short frame") << QByteArray("\x02" "01s0:2E") + status << JSerialCheck::Crc8
                                              << QList<Result>{Result::ShortFrame, Result::Frame} << 1;
    QTest::newRow("stray byte") << QByteArray("x") + status << JSerialCheck::Crc8
                                << QList<Result>{Result::OutOfSequence, Result::Frame} << 1;
    // The second STX is data of the frame the first began, so this frame's check fails.
    QTest::newRow("two STX") << QByteArray("\x02") + status << JSerialCheck::Crc8 << QList<Result>{Result::BadCheck} << 0;
    QTest::newRow("two frames") << status + etx(3) + status << JSerialCheck::Crc8
                                << QList<Result>{Result::Frame, Result::Frame} << 2;
}

void tst_JSerialFrame::assembler()
{
    QFETCH(QByteArray, bytes);
    QFETCH(JSerialCheck, check);
    QFETCH(QList<Result>, results);
    QFETCH(int, frames);
    JSerialFrameAssembler a;
    const Cut c = cut(a, bytes, check);
    QCOMPARE(c.results, results);
    QCOMPARE(c.frames.size(), frames);
    QVERIFY(!a.started());
}

void tst_JSerialFrame::boundedBufferResynchronises()
{
    const QByteArray status = "\x02" "01s00000004:2E";
    JSerialFrameAssembler a(40);
    // A frame start with endless data and no end: dropped at the bound, once.
    Cut c = cut(a, QByteArray("\x02") + QByteArray(100, 'A'));
    QCOMPARE(c.results.count(Result::Overflow), 1);
    QCOMPARE(c.results.count(Result::OutOfSequence), 100 - 39);
    QVERIFY(!a.started());
    QCOMPARE(cut(a, status).frames, QList<QByteArray>{status});

    // A runaway frame that holds a frame start goes on from there.
    c = cut(a, QByteArray("\x02") + QByteArray(30, 'A') + status);
    QCOMPARE(c.results, (QList<Result>{Result::Overflow, Result::Frame}));
    QCOMPARE(c.frames, QList<QByteArray>{status});

    // reset() tells whether a partial frame was dropped.
    cut(a, QByteArray("\x02" "01s"));
    QVERIFY(a.reset());
    QVERIFY(!a.reset());
}

void tst_JSerialFrame::replyHead_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("rack");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("character");
    QTest::addColumn<int>("dataStart");
    QTest::newRow("single") << QByteArray("\x02" "1Fp00000010:00") << false << 0x1F << int('p') << 4;
    QTest::newRow("rack") << QByteArray("\x02" "F01%@@:00") << true << 0xF01 << int('%') << 5;
    QTest::newRow("unreadable") << QByteArray("\x02" "G1s0000:00") << false << 0 << int('s') << 4;
    QTest::newRow("high character") << QByteArray("\x02" "01\xFC" "0000000A:00") << false << 1 << 0xFC << 4;
}

void tst_JSerialFrame::replyHead()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, rack);
    QFETCH(int, address);
    QFETCH(int, character);
    QFETCH(int, dataStart);
    jvl::JSerialReplyHead head;
    QVERIFY(jvl::JSerialParseHead(frame, rack, head));
    QCOMPARE(head.address, address);
    QCOMPARE(int(head.character), character);
    QCOMPARE(head.dataStart, dataStart);
    QVERIFY(!jvl::JSerialParseHead(QByteArray("\x02" "1"), false, head));
}

QTEST_MAIN(tst_JSerialFrame)
#include "tst_jserialframe.moc"
