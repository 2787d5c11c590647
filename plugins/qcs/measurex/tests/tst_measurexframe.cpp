// The Measurex standard link on the byte level: the frame check on the bytes as received,
// the receiver's ENQ and byte budget, the header's fields and the refusal of short texts.
#include "measurexframe.h"
#include "measurexlink.h"

#include <QtTest/QtTest>

using namespace jvl::measurex;
using jvl::MeasurexLink;

// Checks framing, reception, header parsing and argument completion in memory, without a
// connection. Frame builds the good input, which is then damaged, fed to a Receiver byte by byte,
// or cut short. Each test makes its own objects, so none depends on the order of the others. Check
// is registered as a metatype because the refusal table carries it in a data column.
Q_DECLARE_METATYPE(jvl::measurex::Check)

class tst_MeasurexFrame : public QObject
{
    Q_OBJECT

private slots:
    void frameAndCheck();
    void lowerCaseBccPasses();
    void refusedFrames_data();
    void refusedFrames();
    void receiverEnqAndFrames();
    void receiverBudget();
    void headerFields();
    void shortTextRefused();
    void argumentCompletion_data();
    void argumentCompletion();
};

void tst_MeasurexFrame::frameAndCheck()
{
    const QByteArray frame = Frame("00010700000000");
    QCOMPARE(frame.front(), STX);
    QCOMPARE(frame.at(frame.size() - 2), ETX);
    // The check byte covers the text and the ETX but not the STX. Here the fourteen 0x30 parts
    // cancel out, leaving 1 ^ 7 ^ 0x03 = 0x05.
    QCOMPARE(quint8(frame.back()), XorCheck(frame, 1, frame.size() - 1));
    QCOMPARE(CheckFrame(frame), Check::Good);
    // A text that starts with STX is framed once.
    QCOMPARE(Frame(QByteArray(1, STX) + "AB"), Frame("AB"));
}

void tst_MeasurexFrame::lowerCaseBccPasses()
{
    // Find a text whose BCC is a lower-case letter: checked before any case conversion, it passes.
    QByteArray text = "0000060100003";
    // Text and ETX without the last character give 0x37. '0' to '?' turn that into 0x00 to 0x0F;
    // '@' is the first hit, with 0x37 ^ 0x40 = 0x77, a 'w'.
    for (char c = '0'; c <= 'Z'; ++c) {
        const QByteArray frame = Frame(text + c);
        const quint8 bcc = quint8(frame.back());
        if (bcc >= 0x61 && bcc <= 0x7A) {
            QCOMPARE(CheckFrame(frame), Check::Good);
            // Upper-casing makes the 'w' a 'W' while the text stays the same, so the check has to
            // fail.
            QVERIFY(CheckFrame(frame.toUpper()) != Check::Good);
            return;
        }
    }
    QFAIL("no text with a lower-case BCC");
}

void tst_MeasurexFrame::refusedFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Check>("check");
    QByteArray bad = Frame("000007000000");
    // Flips a single bit of the BCC, so that only the checksum can be at fault.
    bad[bad.size() - 1] = char(bad.back() ^ 0x01);
    QTest::newRow("bcc") << bad << Check::BadChecksum;
    QTest::newRow("empty") << QByteArray() << Check::NullOrOversize;
    // 4000 characters plus STX, ETX and BCC make 4003 bytes.
    QTest::newRow("oversize") << Frame(QByteArray(4000, '0')) << Check::NullOrOversize;
    // The literal is split because "\x03B" would be read as one hexadecimal escape.
    QTest::newRow("no stx") << QByteArray("A\x03" "B") << Check::MissingStxEtx;
    // With no BCC behind the ETX, this counts as a framing error, not a checksum error.
    QTest::newRow("two bytes") << QByteArray("\x02\x03") << Check::MissingStxEtx;
}

void tst_MeasurexFrame::refusedFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(Check, check);
    QCOMPARE(CheckFrame(frame), check);
}

void tst_MeasurexFrame::receiverEnqAndFrames()
{
    Receiver receiver;
    QCOMPARE(receiver.take(ENQ), Receiver::Enq);
    const QByteArray frame = Frame("000005000000");
    Receiver::Event last = Receiver::None;
    for (const char byte : frame)
        last = receiver.take(byte);
    QCOMPARE(last, Receiver::FrameDone);
    QCOMPARE(receiver.frame(), frame);
    // An ENQ inside a frame drops it and is answered.
    for (int i = 0; i < 5; ++i)
        receiver.take(frame.at(i));
    QCOMPARE(receiver.take(ENQ), Receiver::Enq);
    // The rest of the dropped frame, its ETX and BCC included, must raise no event, as no STX came
    // after the ENQ.
    for (int i = 5; i < frame.size(); ++i)
        QCOMPARE(receiver.take(frame.at(i)), Receiver::None);
}

void tst_MeasurexFrame::receiverBudget()
{
    // Without ENQ the 4000th byte since the last reset ends the frame in progress, unanswered.
    Receiver receiver;
    receiver.take(STX);
    // The STX was byte 1 and this loop brings the total to 3999, so the ETX below is the 4000th
    // byte.
    for (int i = 1; i < kByteBudget - 1; ++i)
        QCOMPARE(receiver.take('0'), Receiver::None);
    QCOMPARE(receiver.take(ETX), Receiver::None);
    QCOMPARE(receiver.take('X'), Receiver::None);  // would be the BCC: dropped, not checked
    // A whole frame must get through again without an ENQ before it, which shows that the spent
    // budget started afresh.
    const QByteArray frame = Frame("000005000000");
    Receiver::Event last = Receiver::None;
    for (const char byte : frame)
        last = receiver.take(byte);
    QCOMPARE(last, Receiver::FrameDone);
}

void tst_MeasurexFrame::headerFields()
{
    Request request;
    // Fields are hexadecimal, so "0C" is sub-function 12. Start 1 to end 2 counts both ends, two
    // words, matching the eight data digits.
    QVERIFY(request.read("0105030C001027530FFFF", true));
    QCOMPARE(request.destination, 1);
    QCOMPARE(request.source, 5);
    QCOMPARE(request.function, 3);
    QCOMPARE(request.subFunction, 12);
    QCOMPARE(request.start, 1);
    QCOMPARE(request.end, 2);
    QCOMPARE(request.count(), 2);
    QCOMPARE(request.data, QByteArray("7530FFFF"));
    // The same text read in old style gives other addresses: destination 0 and source 1.
    QVERIFY(request.read("0105030C001027530FFFF", false));
    QCOMPARE(request.destination, 0);
    QCOMPARE(request.source, 1);
    QCOMPARE(HexText(0x1A, 2), QByteArray("1A"));
    // The width is a minimum: a longer value keeps all its digits.
    QCOMPARE(HexText(0x123, 2), QByteArray("123"));
}

void tst_MeasurexFrame::shortTextRefused()
{
    Request request;
    // A marker value: a refused read must leave the request's fields as they were.
    request.function = 9;
    QVERIFY(!request.read("000006000", true));
    QVERIFY(!request.read(QByteArray(), false));
    QCOMPARE(request.function, 9);
}

void tst_MeasurexFrame::argumentCompletion_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("completed");
    QTest::newRow("none") << QStringList()
                          << QStringList{"prefix=MX", "192.168.127.254:4001", "TYPE=SPCL", "STYLE=OLD", "SWAPSD=NO",
                                         "--publish"};
    // Keys are recognised in either case, so only the prefix is missing, and it goes behind the
    // given words. The lists are compared in order.
    QTest::newRow("given") << QStringList{"127.0.0.1:9000", "type=scl", "Style=New", "swapsd=yes", "--subscribe"}
                           << QStringList{"127.0.0.1:9000", "type=scl", "Style=New", "swapsd=yes", "--subscribe",
                                          "prefix=MX"};
}

void tst_MeasurexFrame::argumentCompletion()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, completed);
    QCOMPARE(MeasurexLink::CompleteArguments(QStringLiteral("MX"), given), completed);
}

QTEST_GUILESS_MAIN(tst_MeasurexFrame)
#include "tst_measurexframe.moc"
