// The Net2 messages on the byte level: the exact registration, the values of each type, the
// 8-bit write of 300, the refusal of a value that does not convert, and answers cut short.
#include "net2frame.h"

#include <QtTest/QtTest>

using namespace jvl::net2;

class tst_Net2Frame : public QObject
{
    Q_OBJECT

private slots:
    void registrationBytes();
    void messagesOnWire_data();
    void messagesOnWire();
    void answersFromWire_data();
    void answersFromWire();
    void writeEightBit();
    void writeRefusesWhole();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void shortAnswers();
    void readerLengths();
};

void tst_Net2Frame::registrationBytes()
{
    Descriptor a;
    a.id = 12001;
    QVector<Descriptor> items{a};
    const QByteArray framed = Frame(Registration(items));
    QCOMPARE(framed.toHex(), QByteArray("25000000"                        // 37 bytes follow
                                        "64000000" "00000000" "01000000"  // 100, 0, one item
                                        "e12e0000" "00000000" "00000000" "00000000" "00000000" "00000000" "00"));
}

namespace {

// Every field different, so that two fields read or written in each other's place show.
Descriptor Sample()
{
    Descriptor d;
    d.id = 12001;
    d.path = 2;
    d.count = 3;
    d.reserved = 4;
    d.stamp = 5;
    d.valid = 1;
    d.type = Int32;
    return d;
}

// The same descriptor as laid out on the wire: ID, PATH, element count, reserved, stamp,
// valid (int32 little endian each), then the type byte.
const char kSampleHex[] = "e12e0000" "02000000" "03000000" "04000000" "05000000" "01000000" "02";

} // namespace

void tst_Net2Frame::messagesOnWire_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("hex");
    const Descriptor d = Sample();
    QTest::newRow("registration") << Registration({d}) << QByteArray("64000000" "00000000" "01000000") + kSampleHex;
    QTest::newRow("poll") << Poll(9, 3) << QByteArray("09000000" "00000000" "03000000");
    QTest::newRow("item read") << ItemRead(d) << QByteArray("67000000" "00000000" "03000000") + kSampleHex;
    QTest::newRow("write") << Write(d, 1, {7, -2})
                           << QByteArray("66000000" "01000000" "02000000") + kSampleHex + "07000000" "feffffff";
}

void tst_Net2Frame::messagesOnWire()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, hex);
    QCOMPARE(payload.toHex(), hex);
}

void tst_Net2Frame::answersFromWire_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("payload");
    const QByteArray head("0a000000" "0b000000" "0c000000");  // three int32 nobody reads
    QTest::newRow("poll") << QStringLiteral("poll") << QByteArray::fromHex(head + kSampleHex);
    QTest::newRow("item") << QStringLiteral("item") << QByteArray::fromHex(head + kSampleHex + "07000000" "feffffff");
    QTest::newRow("write") << QStringLiteral("write") << QByteArray::fromHex(head + kSampleHex);
}

void tst_Net2Frame::answersFromWire()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, payload);
    Descriptor got;
    if (answer == QLatin1String("poll")) {
        bool complete = false;
        const QVector<Descriptor> items = ReadPollAnswer(payload, 1, &complete);
        QVERIFY(complete);
        QCOMPARE(items.size(), 1);
        got = items.at(0);
    } else if (answer == QLatin1String("item")) {
        QVector<QVariant> values;
        QVERIFY(ReadItemAnswer(payload, 5, &got, &values));
        QCOMPARE(values, (QVector<QVariant>{7, -2}));
    } else {
        QVERIFY(ReadWriteAnswer(payload, &got));
    }
    const Descriptor want = Sample();
    QCOMPARE(got.id, want.id);
    QCOMPARE(got.path, want.path);
    QCOMPARE(got.count, want.count);
    QCOMPARE(got.reserved, want.reserved);
    QCOMPARE(got.stamp, want.stamp);
    QCOMPARE(got.valid, want.valid);
    QCOMPARE(got.type, want.type);
}

void tst_Net2Frame::writeEightBit()
{
    Descriptor d;
    d.id = 1;
    d.valid = 1;
    d.type = Int8;
    const QByteArray payload = Write(d, 2, {44, 255});
    QCOMPARE(payload.size(), 12 + kDescriptorSize + 2);
    QCOMPARE(payload.left(12).toHex(), QByteArray("66000000" "02000000" "02000000"));
    QCOMPARE(payload.mid(12 + kDescriptorSize).toHex(), QByteArray("2cff"));
    // 300 is no byte: the whole write is refused, never sent as its low 8 bits.
    int refused = -1;
    QVERIFY(Write(d, 2, {255, 300}, &refused).isEmpty());
    QCOMPARE(refused, 1);
}

void tst_Net2Frame::writeRefusesWhole()
{
    Descriptor d;
    d.type = Int32;
    int refused = -1;
    QVERIFY(Write(d, 0, {1, QStringLiteral("x"), 3}, &refused).isEmpty());
    QCOMPARE(refused, 1);
    d.type = NoValue;
    QVERIFY(Write(d, 0, {1}).isEmpty());
}

void tst_Net2Frame::valuesRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("back");
    QTest::newRow("8 bit 0xFF") << int(Int8) << QVariant(255) << QVariant(255);
    QTest::newRow("16 bit") << int(Int16) << QVariant(65535) << QVariant(65535);
    QTest::newRow("32 bit") << int(Int32) << QVariant(-7) << QVariant(-7);
    QTest::newRow("float") << int(Float32) << QVariant(1.5) << QVariant(1.5f);
    QTest::newRow("double") << int(Float64) << QVariant(-2.25) << QVariant(-2.25);
}

void tst_Net2Frame::valuesRoundTrip()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QVariant, back);
    QByteArray bytes;
    QVERIFY(AppendValue(bytes, quint8(type), value));
    QCOMPARE(bytes.size(), ValueSize(quint8(type)));
    const QVector<QVariant> values = ReadValues(bytes, 0, quint8(type), 5);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.at(0), back);
}

void tst_Net2Frame::shortAnswers()
{
    Descriptor d;
    d.id = 5;
    d.count = 4;
    d.valid = 1;
    d.type = Int16;
    QByteArray answer = QByteArray(12, '\0') + d.raw() + QByteArray::fromHex("0100020003");  // 2.5 values
    Descriptor got;
    QVector<QVariant> values;
    QVERIFY(ReadItemAnswer(answer, 100, &got, &values));
    QCOMPARE(got.id, 5);
    QCOMPARE(values, (QVector<QVariant>{1, 2}));
    QVERIFY(ReadItemAnswer(answer, 1, &got, &values));
    QCOMPARE(values.size(), 1);
    QVERIFY(!ReadItemAnswer(answer.left(36), 100, &got, &values));
    QVERIFY(!ReadWriteAnswer(answer.left(36), &got));
    bool complete = true;
    QCOMPARE(ReadPollAnswer(QByteArray(12, '\0') + d.raw() + d.raw().left(10), 2, &complete).size(), 1);
    QVERIFY(!complete);
    qint32 session = 0;
    QVERIFY(!ReadSessionId("abc", &session));
}

void tst_Net2Frame::readerLengths()
{
    Reader reader;
    QByteArray payload;
    reader.append(Frame(QByteArray()) + Frame("ab").left(5));
    QCOMPARE(reader.next(&payload), Reader::Message);
    QVERIFY(payload.isEmpty());
    QCOMPARE(reader.next(&payload), Reader::Incomplete);
    reader.append("b");
    QCOMPARE(reader.next(&payload), Reader::Message);
    QCOMPARE(payload, QByteArray("ab"));
    reader.append(QByteArray::fromHex("ffffffff"));
    QCOMPARE(reader.next(&payload), Reader::Broken);
    reader.reset();
    reader.append(QByteArray::fromHex("00002000"));  // 2 MiB announced
    QCOMPARE(reader.next(&payload), Reader::Broken);
}

QTEST_GUILESS_MAIN(tst_Net2Frame)
#include "tst_net2frame.moc"
