// The 3964R framing and the RK512 data block map on their own: telegram ends, BCC, DLE
// doubling, header lengths, and the words of send and fetch jobs against the arrays.
#include "rk512blocks.h"
#include "rk512telegram.h"

#include <QtTest/QtTest>

using namespace jvl::rk512;

class tst_Rk512Telegram : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void dataWordEtxIsNoEnd();
    void shortTelegramHasNoHeader();
    void headerFromWire_data();
    void headerFromWire();
    void telegramsOnWire_data();
    void telegramsOnWire();
    void fetchWords_data();
    void fetchWords();
    void sendJobs();
    void profileInParts();
};

namespace {

QByteArray Bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

Blocks MakeBlocks()
{
    Blocks b;
    b.size(10, 100);
    return b;
}

} // namespace

void tst_Rk512Telegram::framing_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QByteArray>("framed");
    QTest::newRow("empty reaction") << Bytes("00000000") << Bytes("00000000100313");
    // A reaction word 0x0010 goes out with its DLE doubled; the pair cancels in the BCC.
    QTest::newRow("doubled DLE") << Bytes("000000000010") << Bytes("00000000001010100313");
    QTest::newRow("word 0x04D2") << Bytes("0000000004d2") << Bytes("0000000004d21003c5");
}

void tst_Rk512Telegram::framing()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QByteArray, framed);
    QCOMPARE(FrameTelegram(telegram).toHex(), framed.toHex());
    QByteArray received = framed;
    QVERIFY(IsComplete(received));
    quint8 difference = 1;
    QCOMPARE(CheckTelegram(received, &difference).toHex(), telegram.toHex());
    QCOMPARE(difference, quint8(0));

    QByteArray corrupt = framed;
    corrupt[corrupt.size() - 1] = char(corrupt.at(corrupt.size() - 1) ^ 0x5A);
    QVERIFY(CheckTelegram(corrupt, &difference).isEmpty());
    QCOMPARE(difference, quint8(0x5A));
}

void tst_Rk512Telegram::dataWordEtxIsNoEnd()
{
    const QByteArray framed = FrameTelegram(CommandTelegram(kSendJob, 40, 1, 2, {0x1003, 0x0102}));
    // Up to the data word's DLE ETX and one byte more: not an end.
    const int at = framed.indexOf(Bytes("101003"));
    QVERIFY(at > 0);
    QVERIFY(!IsComplete(framed.left(at + 4)));
    QVERIFY(IsComplete(framed));
    QByteArray received = framed;
    QCOMPARE(DataWords(CheckTelegram(received)), (QVector<quint16>{0x1003, 0x0102}));
}

void tst_Rk512Telegram::shortTelegramHasNoHeader()
{
    QByteArray received = FrameTelegram(Bytes("000041534001000aff"));
    const QByteArray nine = CheckTelegram(received);
    QCOMPARE(nine.size(), 9);
    Header header;
    QVERIFY(!header.read(nine));
    QCOMPARE(header.job, char(0));
    QVERIFY(DataWords(nine).isEmpty());
    // An odd byte behind the header is no word.
    QCOMPARE(DataWords(CommandTelegram(kSendJob, 12, 1, 1, {7}) + 'x'), QVector<quint16>{7});
}

void tst_Rk512Telegram::headerFromWire_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<char>("job");
    QTest::addColumn<char>("dataType");
    QTest::addColumn<int>("db");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVector<quint16>>("words");
    // TC, HC, job, data type, DB, first word, word count high byte first, two flags, data.
    QTest::newRow("send DB 12 from 3") << Bytes("010241530c030002ffff04d20010") << 'A' << 'S' << 12 << 3 << 2
                                       << QVector<quint16>{0x04D2, 0x0010};
    QTest::newRow("fetch DB 11 from 1, 300 words") << Bytes("000045440b01012cffff") << 'E' << 'D' << 11 << 1 << 300
                                                   << QVector<quint16>{};
    QTest::newRow("fetch DB 63 from 200") << Bytes("00004544" "3fc80005" "ffff") << 'E' << 'D' << 63 << 200 << 5
                                          << QVector<quint16>{};
}

void tst_Rk512Telegram::headerFromWire()
{
    QFETCH(QByteArray, telegram);
    QFETCH(char, job);
    QFETCH(char, dataType);
    QFETCH(int, db);
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(QVector<quint16>, words);
    Header header;
    QVERIFY(header.read(telegram));
    QCOMPARE(header.tc, quint8(telegram.at(0)));
    QCOMPARE(header.hc, quint8(telegram.at(1)));
    QCOMPARE(header.job, job);
    QCOMPARE(header.dataType, dataType);
    QCOMPARE(header.db, db);
    QCOMPARE(header.offset, offset);
    QCOMPARE(header.size, size);
    QCOMPARE(DataWords(telegram), words);
}

void tst_Rk512Telegram::telegramsOnWire_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("send DB 12 from 3") << CommandTelegram(kSendJob, 12, 3, 2, {0x04D2, 0x0010})
                                       << Bytes("000041530c030002ffff04d20010");
    QTest::newRow("fetch DB 11 from 1, 300 words") << CommandTelegram(kFetchJob, 11, 1, 300)
                                                   << Bytes("000045440b01012cffff");
    QTest::newRow("reaction") << Reaction({0x04D2, 0x0010}) << Bytes("0000000004d20010");
}

void tst_Rk512Telegram::telegramsOnWire()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QByteArray, bytes);
    QCOMPARE(telegram.toHex(), bytes.toHex());
}

void tst_Rk512Telegram::fetchWords_data()
{
    QTest::addColumn<int>("db");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QVector<quint16>>("words");
    QTest::addColumn<uint>("errors");
    QTest::newRow("feedback") << 11 << 1 << 1 << QVariant(12.34) << 0.01 << QVector<quint16>{0x04D2} << 0u;
    QTest::newRow("negative") << 11 << 1 << 1 << QVariant(-2.5) << 0.01 << QVector<quint16>{0xFF06} << 0u;
    QTest::newRow("half up") << 11 << 1 << 2 << QVariant(-0.025) << 0.01 << QVector<quint16>{0xFFFE, 0xFFFE} << 0u;
    // Beyond the word's field: 0, counted, never the low 16 bits (-40000 would be 25536).
    QTest::newRow("position -400") << 11 << 1 << 1 << QVariant(-400.0) << 0.01 << QVector<quint16>{0} << 1u;
    QTest::newRow("position 655.35") << 11 << 1 << 1 << QVariant(655.35) << 0.01 << QVector<quint16>{0xFFFF} << 0u;
    // Error words take the same field: the unsigned word or a negative value's two's complement.
    QTest::newRow("error -0.02") << 20 << 1 << 1 << QVariant(-0.02) << 0.01 << QVector<quint16>{0xFFFE} << 0u;
    QTest::newRow("error 327.68") << 20 << 1 << 1 << QVariant(327.68) << 0.01 << QVector<quint16>{0x8000} << 0u;
    QTest::newRow("error -327.68") << 20 << 1 << 1 << QVariant(-327.68) << 0.01 << QVector<quint16>{0x8000} << 0u;
    QTest::newRow("error 655.35") << 21 << 1 << 1 << QVariant(655.35) << 0.01 << QVector<quint16>{0xFFFF} << 0u;
    QTest::newRow("error 655.36") << 21 << 1 << 1 << QVariant(655.36) << 0.01 << QVector<quint16>{0} << 1u;
    QTest::newRow("error -327.69") << 20 << 1 << 1 << QVariant(-327.69) << 0.01 << QVector<quint16>{0} << 1u;
    QTest::newRow("slope 0") << 11 << 1 << 2 << QVariant(1.0) << 0.0 << QVector<quint16>{0, 0} << 2u;
    QTest::newRow("no number") << 20 << 1 << 1 << QVariant(QStringLiteral("x")) << 0.01 << QVector<quint16>{0} << 1u;
    QTest::newRow("offset 0") << 11 << 0 << 2 << QVariant(0.05) << 0.01 << QVector<quint16>{0, 5} << 0u;
    QTest::newRow("flushing") << 15 << 1 << 2 << QVariant(1) << 1.0 << QVector<quint16>{0x1100, 0} << 0u;
    // No unsigned number: word 0, counted, never "running".
    QTest::newRow("flushing -1") << 15 << 1 << 2 << QVariant(-1) << 1.0 << QVector<quint16>{0, 0} << 1u;
    QTest::newRow("flushing NaN") << 15 << 1 << 2 << QVariant(qQNaN()) << 1.0 << QVector<quint16>{0, 0} << 1u;
    QTest::newRow("flushing 0.6") << 15 << 1 << 2 << QVariant(0.6) << 1.0 << QVector<quint16>{0, 0} << 1u;
    QTest::newRow("flushing 2.0") << 15 << 1 << 2 << QVariant(2.0) << 1.0 << QVector<quint16>{0x1100, 0} << 0u;
    QTest::newRow("other block") << 30 << 1 << 2 << QVariant(1) << 1.0 << QVector<quint16>{0, 0} << 0u;
    QTest::newRow("beyond zones") << 11 << 200 << 2 << QVariant(1) << 1.0 << QVector<quint16>{0, 0} << 0u;
}

void tst_Rk512Telegram::fetchWords()
{
    QFETCH(int, db);
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(QVariant, value);
    QFETCH(double, slope);
    QFETCH(QVector<quint16>, words);
    QFETCH(uint, errors);
    Blocks b = MakeBlocks();
    b.positionSlope = b.errorSlope = slope;
    b.globalMode = 2;
    int asked = -1;
    int lowest = 0;
    const Blocks::Source source = [&](int, int first, int count) {
        lowest = qMin(lowest, first);
        asked = count;
        jvl::JorvVArray values;
        for (int i = 0; i < count; ++i)
            values.append(value);
        return values;
    };
    unsigned int counted = 0;
    QCOMPARE(b.fetch(db, offset, size, 10, 100, source, &counted), words);
    QCOMPARE(counted, errors);
    // No tag is ever asked for an element before its first.
    QCOMPARE(lowest, 0);
    if (db == 15)
        QCOMPARE(asked, 1);
}

void tst_Rk512Telegram::sendJobs()
{
    Blocks b = MakeBlocks();
    // Status and modes: 20 words from offset 1 with 10 zones answer 10 words and 10 zeros.
    b.status[0] = 0x10;
    b.modes[1] = 2;
    const QVector<quint16> status = b.fetch(13, 1, 20, 10, 100, {}, nullptr);
    QCOMPARE(status.size(), 20);
    QCOMPARE(status.at(0), quint16(0x3046));
    QCOMPARE(status.at(1), quint16(0x1000));
    QCOMPARE(status.at(10), quint16(0));

    // DB 14: bit 1 sets auto only where the zone is auto or remote.
    QCOMPARE(b.apply(14, 1, {0x02, 0x02, 0x00}), Changed::Modes);
    QCOMPARE(b.modes[0], 0);
    QCOMPARE(b.modes[1], 2);
    QCOMPARE(b.modes[2], 1);

    // DB 16: only the word of element 0 counts.
    b.globalMode = 1;
    b.apply(16, 2, {0x0101});
    QCOMPARE(b.globalMode, 1);
    QCOMPARE(b.flushingStart, false);
    b.apply(16, 1, {0x0101});
    QCOMPARE(b.globalMode, 0);
    QCOMPARE(b.flushingStart, true);
    b.globalMode = 3;
    b.apply(16, 1, {0x0000});
    QCOMPARE(b.globalMode, 3);

    // DB 19: 0x8000 leaves the element; DB 29's word 49 is a bit word.
    b.processData19[0] = 7.0;
    b.apply(19, 1, {0x8000, 3});
    QCOMPARE(b.processData19[0], 7.0);
    QCOMPARE(b.processData19[1], 3.0);
    QVector<quint16> pd29(50, 1);
    pd29[49] = 0x0015;
    b.apply(29, 1, pd29);
    QCOMPARE(b.processData29[40], 1.0);
    QCOMPARE(b.processData29[41], 0.0);
    QCOMPARE(b.processData29[44], 1.0);
    QCOMPARE(b.processData29[45], 0.0);
    QCOMPARE(b.processData29[48], 1.0);
    QCOMPARE(b.processData29[49], 0.0);

    // DB 63: the low byte's bits in their status places; words beyond the zones skipped.
    b.apply(63, 10, {0x3F, 0xFF});
    QCOMPARE(b.status[9], 0xF3);
    // DB 12 scaled by the position slope.
    b.apply(12, 1, {1234});
    QCOMPARE(b.setpoints[0], 12.34);
}

void tst_Rk512Telegram::profileInParts()
{
    Blocks b = MakeBlocks();
    QCOMPARE(b.apply(40, 1, QVector<quint16>(60, 100)), Changed::Nothing);
    QCOMPARE(b.apply(40, 61, QVector<quint16>(40, 200)), Changed::Profile);
    QCOMPARE(b.scannerProfile[0], 1.0);
    QCOMPARE(b.scannerProfile[99], 2.0);
    // A last part whose first part was missed counts nothing; one telegram from 1 counts.
    QCOMPARE(b.apply(40, 61, QVector<quint16>(40, 200)), Changed::Nothing);
    QCOMPARE(b.apply(40, 1, QVector<quint16>(100, 300)), Changed::Profile);
}

QTEST_APPLESS_MAIN(tst_Rk512Telegram)
#include "tst_rk512telegram.moc"
