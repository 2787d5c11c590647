// PLC types: the type table, notified bytes to values and written values to bytes, and the
// uploaded symbol table image.
#include "adssymboltable.h"
#include "adsvaluetype.h"


#include <QtTest/QtTest>

using namespace jvl;


class tst_AdsValues : public QObject
{
    Q_OBJECT

private slots:
    void typeTable_data();
    void typeTable();
    void decode_data();
    void decode();
    void fits_data();
    void fits();
    void encode_data();
    void encode();
    void symbolTable();
    void symbolTableBounds_data();
    void symbolTableBounds();

private:
    static QByteArray Entry(const QByteArray &name, const QByteArray &type, const QByteArray &comment, uint32_t size,
                            int padding = 0);
};

void tst_AdsValues::typeTable_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("elementSize");
    QTest::addColumn<int>("valueType");
    QTest::newRow("SINT") << "SINT" << 1 << 1 << int(QVariant::Int);
    QTest::newRow("INT16") << "INT16" << 2 << 2 << int(QVariant::Int);
    QTest::newRow("array of INT") << "ARRAY [0..9] OF INT" << 2 << 2 << int(QVariant::Int);
    QTest::newRow("LINT") << "LINT" << 4 << 8 << int(QVariant::LongLong);
    QTest::newRow("BYTE") << "BYTE" << 5 << 1 << int(QVariant::UInt);
    QTest::newRow("UINT") << "UINT" << 6 << 2 << int(QVariant::UInt);
    QTest::newRow("UINT16") << "UINT16" << 6 << 2 << int(QVariant::UInt);
    QTest::newRow("WORD") << "WORD" << 6 << 2 << int(QVariant::UInt);
    QTest::newRow("DWORD") << "DWORD" << 7 << 4 << int(QVariant::UInt);
    QTest::newRow("LWORD") << "LWORD" << 8 << 8 << int(QVariant::ULongLong);
    QTest::newRow("REAL") << "REAL" << 9 << 4 << int(QVariant::Double);
    QTest::newRow("LREAL") << "LREAL" << 10 << 8 << int(QVariant::Double);
    QTest::newRow("BOOL") << "BOOL" << 11 << 1 << int(QVariant::Bool);
    QTest::newRow("STRING(80)") << "STRING(80)" << 12 << 81 << int(QVariant::String);
    QTest::newRow("STRING keeps its size") << "STRING" << 12 << 1 << int(QVariant::String);
    QTest::newRow("lower case") << "int" << 0 << 1 << int(QVariant::Invalid);
    QTest::newRow("structure") << "ST_Line" << 0 << 1 << int(QVariant::Invalid);
    QTest::newRow("empty") << "" << 0 << 1 << int(QVariant::Invalid);
}

void tst_AdsValues::typeTable()
{
    QFETCH(QString, type);
    QFETCH(int, code);
    QFETCH(int, elementSize);
    QFETCH(int, valueType);
    const AdsValueType t = AdsValueType::FromName(type);
    QCOMPARE(t.code, code);
    QCOMPARE(AdsTypeCode(type), code);
    QCOMPARE(t.elementSize, elementSize);
    QCOMPARE(int(t.type), valueType);
}

void tst_AdsValues::decode_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("BOOL 2 is true") << "BOOL" << QByteArray("\x02", 1) << QVariantList{true};
    QTest::newRow("USINT 200") << "USINT" << QByteArray("\xC8", 1) << QVariantList{200};
    QTest::newRow("SINT 0xC8") << "SINT" << QByteArray("\xC8", 1) << QVariantList{-56};
    QTest::newRow("INT array") << "ARRAY [1..3] OF INT" << QByteArray("\x01\x00\xFF\xFF\x00\x80", 6)
                               << QVariantList{1, -1, -32768};
    QTest::newRow("UDINT") << "UDINT" << QByteArray("\xFF\xFF\xFF\xFF", 4) << QVariantList{4294967295u};
    // The 16-bit unsigned names: 0xFFFF is 65535, never -1.
    QTest::newRow("WORD 0xFFFF") << "WORD" << QByteArray("\xFF\xFF", 2) << QVariantList{65535u};
    QTest::newRow("UINT 0x8000") << "UINT" << QByteArray("\x00\x80", 2) << QVariantList{32768u};
    QTest::newRow("UINT16 array") << "ARRAY [0..1] OF UINT16" << QByteArray("\xFE\xFF\x01\x00", 4)
                                  << QVariantList{65534u, 1u};
    QTest::newRow("LREAL") << "LREAL" << QByteArray("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8) << QVariantList{1.5};
    QTest::newRow("STRING(4)") << "STRING(4)" << QByteArray("ab\0xy", 5) << QVariantList{QStringLiteral("ab")};
    QTest::newRow("STRING without length") << "STRING" << QByteArray("ab", 2)
                                           << QVariantList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("short sample") << "DINT" << QByteArray("\x01\x02", 2) << QVariantList{};
}

void tst_AdsValues::decode()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QVariantList, values);
    const JorvVArray decoded = AdsValueType::FromName(type).Decode(bytes, uint32_t(bytes.size()));
    QCOMPARE(decoded.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(decoded.at(i), values.at(i));
}

// What one written element of a type takes; the write table of every type on the PLC's side
// is tst_adswritefields. The type names that share a code share the range.
void tst_AdsValues::fits_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("fits");
    QTest::newRow("WORD 65535") << "WORD" << QVariant(65535) << true;
    QTest::newRow("BYTE 256") << "BYTE" << QVariant(256) << false;
    QTest::newRow("DWORD -1") << "DWORD" << QVariant(-1) << false;
    QTest::newRow("INT16 in an array") << "ARRAY [0..9] OF INT16" << QVariant(-32769) << false;
    QTest::newRow("STRING(4) of four") << "STRING(4)" << QVariant(QStringLiteral("abcd")) << true;
    QTest::newRow("STRING(4) of five") << "STRING(4)" << QVariant(QStringLiteral("abcde")) << false;
    QTest::newRow("STRING(4) from a number") << "STRING(4)" << QVariant(1234) << true;
    QTest::newRow("STRING(4) beyond Latin-1") << "STRING(4)" << QVariant(QStringLiteral("a\u0100")) << false;
    // One byte per text: no room for a character beside the terminator.
    QTest::newRow("STRING without length, empty") << "STRING" << QVariant(QString()) << true;
    QTest::newRow("STRING without length, a character") << "STRING" << QVariant(QStringLiteral("a")) << false;
    // Every value converts to a truth value, as the kit's tags take them.
    QTest::newRow("BOOL from a text") << "BOOL" << QVariant(QStringLiteral("none")) << true;
    QTest::newRow("structure") << "ST_Line" << QVariant(1) << false;
}

void tst_AdsValues::fits()
{
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    QFETCH(bool, fits);
    QString range;
    QCOMPARE(AdsValueType::FromName(type).Fits(value, &range), fits);
    QVERIFY(!range.isEmpty());
}

// The whole value written: the elements in force beside the written ones, which were checked
// to fit (see the client's write table); an element in force that does not convert is 0.
void tst_AdsValues::encode_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("BOOL false") << "BOOL" << 1 << QVariantList{false} << QByteArray("\x00", 1);
    QTest::newRow("INT array") << "ARRAY [1..3] OF INT" << 6 << QVariantList{1, 7, -2}
                               << QByteArray("\x01\x00\x07\x00\xFE\xFF", 6);
    QTest::newRow("SINT least") << "SINT" << 1 << QVariantList{-128} << QByteArray("\x80", 1);
    QTest::newRow("UDINT largest") << "UDINT" << 4 << QVariantList{4294967295u} << QByteArray("\xFF\xFF\xFF\xFF", 4);
    QTest::newRow("null in force is 0") << "ARRAY [0..1] OF DINT" << 8 << QVariantList{QVariant(), 5}
                                        << QByteArray("\x00\x00\x00\x00\x05\x00\x00\x00", 8);
    QTest::newRow("STRING(10) of 10") << "STRING(10)" << 11 << QVariantList{QStringLiteral("ABCDEFGHIJ")}
                                      << QByteArray("ABCDEFGHIJ\0", 11);
    QTest::newRow("STRING(10) short") << "STRING(10)" << 11 << QVariantList{QStringLiteral("AB")}
                                      << QByteArray("AB\0\0\0\0\0\0\0\0\0", 11);
    QTest::newRow("more values than bytes") << "USINT" << 2 << QVariantList{1, 2, 3} << QByteArray("\x01\x02", 2);
}

void tst_AdsValues::encode()
{
    QFETCH(QString, type);
    QFETCH(int, size);
    QFETCH(QVariantList, values);
    QFETCH(QByteArray, bytes);
    JorvVArray array;
    for (const QVariant &v : values)
        array.append(v);
    QCOMPARE(AdsValueType::FromName(type).Encode(array, uint32_t(size)), bytes);
}

namespace {

// Little-endian fields written over a table image.
void Patch(QByteArray &bytes, int at, uint32_t value, int width)
{
    QByteArray field;
    for (int i = 0; i < width; ++i)
        field.append(char((value >> (8 * i)) & 0xFF));
    bytes.replace(at, width, field);
}

} // namespace

QByteArray tst_AdsValues::Entry(const QByteArray &name, const QByteArray &type, const QByteArray &comment,
                                uint32_t size, int padding)
{
    QByteArray e(30, '\0');
    const uint32_t length = uint32_t(30 + name.size() + type.size() + comment.size() + 3 + padding);
    Patch(e, 0, length, 4);
    Patch(e, 4, 0x4040, 4);
    Patch(e, 8, 8, 4);
    Patch(e, 12, size, 4);
    Patch(e, 24, uint32_t(name.size()), 2);
    Patch(e, 26, uint32_t(type.size()), 2);
    Patch(e, 28, uint32_t(comment.size()), 2);
    e.append(name).append('\0').append(type).append('\0').append(comment).append('\0');
    return e.append(QByteArray(padding, '\0'));
}

void tst_AdsValues::symbolTable()
{
    const QByteArray table = Entry("MAIN.fbLine.rValue", "REAL", "line speed", 4, 3) + Entry(".A", "INT", "", 2);
    QString problem;
    const QList<AdsSymbolEntry> entries = ParseSymbolTable(table, 2, &problem);
    QVERIFY(problem.isEmpty());
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).name, QStringLiteral("MAIN.fbLine.rValue"));
    QCOMPARE(entries.at(0).type, QStringLiteral("REAL"));
    QCOMPARE(entries.at(0).comment, QStringLiteral("line speed"));
    QCOMPARE(entries.at(0).indexGroup, 0x4040u);
    QCOMPARE(entries.at(0).indexOffset, 8u);
    QCOMPARE(entries.at(0).size, 4u);
    QCOMPARE(entries.at(1).name, QStringLiteral(".A"));
    // The count bounds the walk.
    QCOMPARE(ParseSymbolTable(table, 1).size(), 1);
}

void tst_AdsValues::symbolTableBounds_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("problem");
    const QByteArray good = Entry(".A", "INT", "", 2);
    QByteArray zero = good + Entry(".B", "INT", "", 2);
    Patch(zero, good.size(), 0, 4);
    QByteArray nameTooLong = good;
    Patch(nameTooLong, 24, 200, 2);
    QByteArray lengthTooShort = good + good;
    Patch(lengthTooShort, 0, 12, 4);
    QTest::newRow("entry length 0 ends it") << zero << 1 << false;
    QTest::newRow("texts beyond the entry") << nameTooLong << 0 << true;
    QTest::newRow("length shorter than the header") << lengthTooShort << 0 << true;
    QTest::newRow("cut data") << (good + good).left(good.size() + 20) << 1 << false;
    QTest::newRow("cut texts") << (good + good).left(good.size() + 32) << 1 << true;
    QTest::newRow("empty") << QByteArray() << 0 << false;
}

void tst_AdsValues::symbolTableBounds()
{
    QFETCH(QByteArray, table);
    QFETCH(int, entries);
    QFETCH(bool, problem);
    QString text;
    QCOMPARE(ParseSymbolTable(table, 100, &text).size(), entries);
    QCOMPARE(!text.isEmpty(), problem);
}

QTEST_GUILESS_MAIN(tst_AdsValues)
#include "tst_adsvalues.moc"
