// What a written tag value puts into the PLC symbol, per PLC type, read from the router
// stand-in's symbol memory: the largest and least values the type holds go out exactly; one
// beyond, -1 for an unsigned type, a fraction for a whole type and 1e300 send nothing, give
// one line and leave the tag at the PLC's value. A text that is no number leaves its element
// as it is: in a window of an array the others go, with the value in force in its place.
#include <adsstandin.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <QtCore/QtEndian>
#include <QtTest/QtTest>

#include <cstring>
#include <limits>
#include <memory>

using jvl::elements::WireField;
using jvl::test::ActuatorTestFixture;
using jvl::test::LoadedPlugin;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3ads-client";
const char kPluginName[] = "ads-client";
const char kPlcText[] = "5.12.34.56.1.1:851";
const int kWait = 20000;

// One symbol per PLC type, .CDCONTROL_<type>, each holding 1 (a STRING "start") before the write.
struct SymbolType
{
    const char *type;
    uint32_t size;
};

const SymbolType kTypes[] = {{"SINT", 1}, {"INT", 2},  {"DINT", 4},  {"LINT", 8},  {"USINT", 1},     {"UINT", 2},
                             {"UDINT", 4}, {"ULINT", 8}, {"REAL", 4}, {"LREAL", 8}, {"STRING(10)", 11}};

QString SymbolName(const QString &type)
{
    return QStringLiteral(".CDCONTROL_") + type.section(QLatin1Char('('), 0, 0);
}

QString TagName(const QString &type)
{
    return QStringLiteral("PM1.PLC") + SymbolName(type);
}

QByteArray LittleEndian(quint64 value, uint32_t size)
{
    QByteArray bytes(int(size), '\0');
    for (uint32_t i = 0; i < size && i < 8; ++i)
        bytes[int(i)] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

QByteArray FloatBytes(float value)
{
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

QByteArray DoubleBytes(double value)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

QByteArray Text(const QByteArray &latin1, uint32_t size)
{
    return latin1 + QByteArray(int(size) - latin1.size(), '\0');
}

QByteArray StartValue(const QString &type, uint32_t size)
{
    if (type == QLatin1String("REAL"))
        return FloatBytes(1.0f);
    if (type == QLatin1String("LREAL"))
        return DoubleBytes(1.0);
    if (type.startsWith(QLatin1String("STRING")))
        return Text("start", size);
    return LittleEndian(1, size);
}

QString StartText(const QString &type)
{
    return type.startsWith(QLatin1String("STRING")) ? QStringLiteral("start") : QStringLiteral("1");
}

// An ARRAY [0..3] OF INT symbol holding 1, 2, 3, 4 before the write.
const char kWindowSymbol[] = ".CDCONTROL_Window";
const char kWindowTag[] = "PM1.PLC.CDCONTROL_Window";

QByteArray Ints(const QVariantList &values)
{
    QByteArray bytes;
    for (const QVariant &v : values)
        bytes += LittleEndian(quint64(v.toInt()), 2);
    return bytes;
}

// The words of the line of an element that is no number (elementconversions.h, NoNumberLine).
QString NoNumberWords()
{
    return QStringLiteral("is no number: its element left as it is");
}

// The shared rows of a whole-number field, the symbol's bytes being the field's number.
void AddIntegerRows(const char *type, uint32_t size, const WireField &field)
{
    for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(field))
        QTest::newRow(QByteArray(type) + ": " + c.name)
            << QString::fromLatin1(type) << c.written << c.sent
            << (c.sent ? LittleEndian(quint64(c.onWire), size) : QByteArray());
}

void AddRow(const char *type, const char *name, const QVariant &written, const QByteArray &bytes)
{
    QTest::newRow(QByteArray(type) + ": " + name) << QString::fromLatin1(type) << written << !bytes.isEmpty() << bytes;
}

} // namespace

class tst_AdsWriteFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void writtenValues_data();
    void writtenValues();
    void windowElements_data();
    void windowElements();

private:
    std::unique_ptr<Fixture> m_fixture;
    LoadedPlugin m_loaded;
    AmsAddr m_plc{};
};

void tst_AdsWriteFields::initTestCase()
{
    m_fixture = std::make_unique<Fixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_AdsWriteFields::init()
{
    adsstandin::reset();
    m_plc = adsstandin::address(QLatin1String(kPlcText));
    adsstandin::addPlc(m_plc);
    for (const SymbolType &t : kTypes) {
        const QString type = QString::fromLatin1(t.type);
        adsstandin::addSymbol(m_plc, SymbolName(type), type, t.size, QString(), StartValue(type, t.size));
    }
    adsstandin::addSymbol(m_plc, QLatin1String(kWindowSymbol), QStringLiteral("ARRAY [0..3] OF INT"), 8, QString(),
                          Ints({1, 2, 3, 4}));
    QVERIFY(m_fixture->seedTag(QStringLiteral("PM1"), QLatin1String(kPluginName), QStringLiteral(".Link.Settings"),
                               {QLatin1String(kPlcText)}));
    m_loaded = m_fixture->load(QStringLiteral("PM1"), kPlugin, {});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(QStringLiteral("PM1.AdsClient.Link.Connected")).toInt(), 1, kWait);
    QVERIFY(adsstandin::waitIdle());
}

void tst_AdsWriteFields::cleanup()
{
    Fixture::unload(m_loaded);
    QFile::remove(m_fixture->databaseFile(QStringLiteral("PM1"), QLatin1String(kPluginName)));
}

void tst_AdsWriteFields::writtenValues_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QByteArray>("bytes");   // the symbol's memory after a write that is sent

    AddIntegerRows("SINT", 1, WireField::Signed(8));
    AddIntegerRows("INT", 2, WireField::Signed(16));
    AddIntegerRows("DINT", 4, WireField::Signed(32));
    AddIntegerRows("USINT", 1, WireField::Unsigned(8));
    AddIntegerRows("UINT", 2, WireField::Unsigned(16));
    AddIntegerRows("UDINT", 4, WireField::Unsigned(32));

    const qint64 lintMax = std::numeric_limits<qint64>::max();
    const qint64 lintMin = std::numeric_limits<qint64>::min();
    AddRow("LINT", "largest that fits", QVariant(lintMax), LittleEndian(quint64(lintMax), 8));
    AddRow("LINT", "least that fits", QVariant(lintMin), LittleEndian(quint64(lintMin), 8));
    AddRow("LINT", "one beyond", QVariant(quint64(lintMax) + 1), QByteArray());
    AddRow("LINT", "one below the least", QVariant(QStringLiteral("-9223372036854775809")), QByteArray());
    AddRow("LINT", "a fraction", QVariant(2.5), QByteArray());
    AddRow("LINT", "1e300", QVariant(1e300), QByteArray());
    AddRow("LINT", "text, no number", QVariant(QStringLiteral("none")), QByteArray());

    const quint64 ulintMax = std::numeric_limits<quint64>::max();
    AddRow("ULINT", "largest that fits", QVariant(ulintMax), LittleEndian(ulintMax, 8));
    AddRow("ULINT", "least that fits", QVariant(0), LittleEndian(0, 8));
    AddRow("ULINT", "one beyond", QVariant(QStringLiteral("18446744073709551616")), QByteArray());
    AddRow("ULINT", "-1, unsigned field", QVariant(-1), QByteArray());
    AddRow("ULINT", "a fraction", QVariant(2.5), QByteArray());
    AddRow("ULINT", "1e300", QVariant(1e300), QByteArray());
    AddRow("ULINT", "text, no number", QVariant(QStringLiteral("none")), QByteArray());

    const float realMax = std::numeric_limits<float>::max();
    AddRow("REAL", "largest that fits", QVariant(double(realMax)), FloatBytes(realMax));
    AddRow("REAL", "least that fits", QVariant(-double(realMax)), FloatBytes(-realMax));
    AddRow("REAL", "a fraction", QVariant(2.5), FloatBytes(2.5f));
    AddRow("REAL", "beyond a float", QVariant(1e39), QByteArray());
    AddRow("REAL", "1e300", QVariant(1e300), QByteArray());
    AddRow("REAL", "not a number", QVariant(std::numeric_limits<double>::quiet_NaN()), QByteArray());
    AddRow("REAL", "text, no number", QVariant(QStringLiteral("none")), QByteArray());

    AddRow("LREAL", "1e300", QVariant(1e300), DoubleBytes(1e300));
    AddRow("LREAL", "a fraction", QVariant(QStringLiteral("2.5")), DoubleBytes(2.5));
    AddRow("LREAL", "infinite", QVariant(std::numeric_limits<double>::infinity()), QByteArray());
    AddRow("LREAL", "not a number", QVariant(std::numeric_limits<double>::quiet_NaN()), QByteArray());
    AddRow("LREAL", "text, no number", QVariant(QStringLiteral("none")), QByteArray());

    // STRING(10) holds ten characters and the terminator.
    AddRow("STRING(10)", "longest that fits", QVariant(QStringLiteral("ABCDEFGHIJ")), Text("ABCDEFGHIJ", 11));
    AddRow("STRING(10)", "empty", QVariant(QString()), Text("", 11));
    AddRow("STRING(10)", "Latin-1", QVariant(QStringLiteral("Gr\u00fc\u00dfe")), Text("Gr\xfc\xdf" "e", 11));
    AddRow("STRING(10)", "one beyond", QVariant(QStringLiteral("ABCDEFGHIJK")), QByteArray());
    AddRow("STRING(10)", "beyond Latin-1", QVariant(QStringLiteral("\u20acuro")), QByteArray());
}

void tst_AdsWriteFields::writtenValues()
{
    QFETCH(QString, type);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(QByteArray, bytes);
    const QString tag = TagName(type);
    const QString symbol = SymbolName(type);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag).toString(), StartText(type), kWait);
    const QByteArray before = adsstandin::value(m_plc, symbol);
    const int writesBefore = adsstandin::calls(QStringLiteral("AdsSyncWriteReqEx"));

    // A text that is no number leaves a number type's element as it is, with a line of its own.
    const bool noNumber = !type.startsWith(QLatin1String("STRING")) && !jvl::elements::IsNumber(written);
    const QString words = noNumber ? NoNumberWords() : jvl::test::UnfitLine();
    LogCapture log;
    const QString line = QStringLiteral("%1 [0] <%2> %3").arg(tag, written.toString(), words);
    Fixture::write(tag, 0, written);
    if (sent) {
        QTRY_COMPARE_WITH_TIMEOUT(adsstandin::value(m_plc, symbol), bytes, kWait);
        QCOMPARE(adsstandin::calls(QStringLiteral("AdsSyncWriteReqEx")), writesBefore + 1);
        QVERIFY(!log.contains(jvl::test::UnfitLine()));
        return;
    }
    // Done with the write once it has been refused or sent.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(line) || adsstandin::calls(QStringLiteral("AdsSyncWriteReqEx")) != writesBefore,
                             kWait);
    QVERIFY(adsstandin::waitIdle());
    QCOMPARE(adsstandin::calls(QStringLiteral("AdsSyncWriteReqEx")), writesBefore);
    QCOMPARE(adsstandin::value(m_plc, symbol), before);
    QCOMPARE(Fixture::value(tag).toString(), StartText(type));
    QCOMPARE(log.matching(line).size(), 1);
    QCOMPARE(log.matching(jvl::test::UnfitLine()).size(), noNumber ? 0 : 1);
}

// A window of the INT array: a text that is no number leaves its element, the others reach
// the PLC with the value in force in its place, and the tag shows what the PLC holds; a number
// the type does not hold refuses the whole window, texts and all.
void tst_AdsWriteFields::windowElements_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariantList>("after");   // the symbol and the tag after the write
    QTest::addColumn<QStringList>("lines");    // the lines the write gives, each once

    const QString text = QStringLiteral("x");
    QTest::newRow("a text between numbers") << 1 << QVariantList{20, text, 40} << QVariantList{1, 20, 3, 40}
                                            << QStringList{QStringLiteral("[2] <x> ") + NoNumberWords()};
    QTest::newRow("a text first") << 0 << QVariantList{text, 20} << QVariantList{1, 20, 3, 4}
                                  << QStringList{QStringLiteral("[0] <x> ") + NoNumberWords()};
    QTest::newRow("two texts") << 0 << QVariantList{text, 20, text} << QVariantList{1, 20, 3, 4}
                               << QStringList{QStringLiteral("[0] <x> ") + NoNumberWords(),
                                              QStringLiteral("[2] <x> ") + NoNumberWords()};
    QTest::newRow("a number beyond INT") << 0 << QVariantList{20, 70000} << QVariantList{1, 2, 3, 4}
                                         << QStringList{QStringLiteral("[1] <70000> ") + jvl::test::UnfitLine()};
    QTest::newRow("a text and a number beyond") << 0 << QVariantList{text, 20, 2.5} << QVariantList{1, 2, 3, 4}
                                                << QStringList{QStringLiteral("[2] <2.5> ") + jvl::test::UnfitLine()};
}

void tst_AdsWriteFields::windowElements()
{
    QFETCH(int, index);
    QFETCH(QVariantList, written);
    QFETCH(QVariantList, after);
    QFETCH(QStringList, lines);
    const QString tag = QLatin1String(kWindowTag);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(tag), (QVariantList{1, 2, 3, 4}), kWait);
    const int writesBefore = adsstandin::calls(QStringLiteral("AdsSyncWriteReqEx"));
    const bool sent = after != QVariantList{1, 2, 3, 4};

    LogCapture log;
    JorvVArray values;
    for (const QVariant &v : written)
        values.append(v);
    Fixture::write(tag, index, values);
    for (const QString &line : lines)
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(tag + QLatin1Char(' ') + line), kWait);
    QVERIFY(adsstandin::waitIdle());
    QCOMPARE(adsstandin::calls(QStringLiteral("AdsSyncWriteReqEx")), writesBefore + (sent ? 1 : 0));
    QCOMPARE(adsstandin::value(m_plc, QLatin1String(kWindowSymbol)), Ints(after));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(tag), after, kWait);
    for (const QString &line : lines)
        QCOMPARE(log.matching(tag + QLatin1Char(' ') + line).size(), 1);
    QCOMPARE(log.matching(NoNumberWords()).size() + log.matching(jvl::test::UnfitLine()).size(), lines.size());
}

QTEST_GUILESS_MAIN(tst_AdsWriteFields)
#include "tst_adswritefields.moc"
