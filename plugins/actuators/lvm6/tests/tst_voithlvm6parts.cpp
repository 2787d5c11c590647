// The parts of the LVM-6 driver on their own: AES-128 against the FIPS-197
// vector and a command block, keys of the wrong length, the blocks of the command codes in
// both modes, the lists per zone and per box, and the split of routed blocks by box.
#include "aesblockcipher.h"
#include "voithlvm6frame.h"
#include "voithlvm6instance.h"
#include "voithlvm6setupvalues.h"
#include "voithlvm6transceiver.h"

#include <QtTest/QtTest>

using namespace jvl::voithlvm6;

namespace {

// Two hex digits make one byte, so a literal of 32 digits gives the 16 bytes of an AES-128 key.
// QByteArray::fromHex skips characters that are not hex digits, so a typing slip shortens the
// result instead of failing here.
std::vector<uint8_t> Bytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    // The range constructor converts char to uint8_t element by element, which keeps the bit
    // pattern of bytes from 0x80 up even where char is signed.
    return std::vector<uint8_t>(raw.cbegin(), raw.cend());
}

// Seals exactly one block. An empty result stands both for a plain text that is not 16 bytes long
// and for a cipher that refuses, which is how keyOfWrongLength sees that no key was loaded.
QByteArray Encrypted(const AesBlockCipher &cipher, const QByteArray &plain)
{
    // The buffer needs its 16 bytes before the call, as the cipher writes through the raw pointer
    // and cannot grow the array.
    QByteArray out(16, '\0');
    if (plain.size() != 16
        || !cipher.encrypt(reinterpret_cast<const uint8_t *>(plain.constData()), reinterpret_cast<uint8_t *>(out.data())))
        return QByteArray();
    return out;
}

// Takes for granted that sealed holds 16 bytes, as the pointer carries no length. Both callers
// compare the sealed text with a known value first, and a failed QCOMPARE leaves the test before
// this is reached.
QByteArray Decrypted(const AesBlockCipher &cipher, const QByteArray &sealed)
{
    QByteArray out(16, '\0');
    if (!cipher.decrypt(reinterpret_cast<const uint8_t *>(sealed.constData()), reinterpret_cast<uint8_t *>(out.data())))
        return QByteArray();
    return out;
}

// A routed block as the box reads it: "<box>>", STX, the 14 characters, ETX.
QString Block(int box, const char *inner)
{
    // The inner text is not measured. With 14 characters, STX and ETX make it 16, the size of one
    // AES block, and the box prefix stays outside that count.
    return QStringLiteral("%1>").arg(box) + QChar(0x02) + QLatin1String(inner) + QChar(0x03);
}

// What the blocks are built from, for a number of zones.
struct Instance
{
    // Rounds the zones up to boxes of eight: 16 zones give 2 boxes, 17 give 3. The boxes start out
    // connected, so a test switches off just the one it needs.
    explicit Instance(int zones, bool simulation = false)
    {
        // Has to come before SetNbrZones, which fills the statuses according to this flag: 2 when
        // simulating, 9 when live.
        common.simulation = simulation;
        common.nbrBoxes = (zones + 7) / 8;
        common.SetNbrZones(zones);
        arrays.Reset(zones, common.nbrBoxes);
        connected.resize(common.nbrBoxes);
        for (bool &c : connected)
            c = true;
    }
    // The members are initialised in the order of declaration, so those that frames is given must
    // stand above it. The tests change values after construction and expect the next block to show
    // them, so frames has to work on these very objects.
    VoithLVM6Common common;
    Lvm6ZoneArrays arrays;
    Lvm6Settings settings;
    jvl::JorvBoolArray connected;
    // The fixed seed keeps drawn numbers the same from run to run, so a simulated block can be
    // compared with a literal.
    jvl::algo::Random15 random{1};
    // Receives the text of each log call; the number passed with it is dropped. The lambda below
    // captures this, so a copied Instance would log into the list of the first one.
    QStringList log;
    Lvm6Frames frames{common, arrays, settings, connected, random,
                      [this](int, const QString &text) { log << text; }};
};

// Turns the driver's array into a QStringList, so that QCOMPARE can match it with a literal list
// and the order counts as well.
QStringList List(const JorvStringArray &blocks)
{
    QStringList list;
    for (const QString &b : blocks)
        list << b;
    return list;
}

} // namespace

// QtTest finds the tests as private slots and pairs a function with the one named like it plus
// "_data", running it once per row. The tests share no state: what they work on is built inside
// the function.
class tst_VoithLVM6Parts : public QObject
{
    Q_OBJECT

private slots:
    void fipsVector();
    void commandBlockCipherText();
    void keyOfWrongLength_data();
    void keyOfWrongLength();
    void keyText_data();
    void keyText();
    void nearest_data();
    void nearest();
    void blocks_data();
    void blocks();
    void invalidAddresses();
    void unfitValuesBuildNoBlock_data();
    void unfitValuesBuildNoBlock();
    void listPerZoneAndPerBox();
    void extractByBox();
    void linkSettingsParse_data();
    void linkSettingsParse();
    void pingRangeParse_data();
    void pingRangeParse();
    void freshRecordAndZoneCount_data();
    void freshRecordAndZoneCount();
    void productionCodes_data();
    void productionCodes();
};

void tst_VoithLVM6Parts::fipsVector()
{
    // FIPS-197, appendix C.1.
    AesBlockCipher cipher;
    // The key must be loaded before Encrypted is called, since a cipher without a key returns no
    // block.
    QVERIFY(cipher.setKey(Bytes("000102030405060708090a0b0c0d0e0f")));
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray sealed = Encrypted(cipher, plain);
    QCOMPARE(sealed.toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
    // The way back alone would prove little, as a cipher with a wrong table could still undo
    // itself. The published text above pins the forward direction first.
    QCOMPARE(Decrypted(cipher, sealed), plain);
}

void tst_VoithLVM6Parts::commandBlockCipherText()
{
    // Zone 9 of 16 is box 2, slot 1: its go-to-position block for 0, on the wire.
    Instance t(16);
    // The zone number counts from 1: (9 - 1) / 8 = 1 is the second box, and the remainder 0 is its
    // first slot.
    const QString routed = t.frames.BuildCommand(1, 9, false);
    QCOMPARE(routed, Block(2, "1A000000000000"));
    // Here the box is an index from 0, so 1 means box 2. The call strips "2>" and leaves the 16
    // characters that fit one AES block.
    const JorvStringArray bare = t.frames.ExtractBoxCommands(1, JorvStringArray{routed});
    QCOMPARE(bare.size(), 1);
    AesBlockCipher cipher;
    QVERIFY(cipher.setKey(Bytes("000102030405060708090a0b0c0d0e0f")));
    // Latin-1 keeps STX and ETX at one byte each. If the box prefix were still there, the text
    // would be 18 bytes and Encrypted would return nothing.
    const QByteArray sealed = Encrypted(cipher, bare.at(0).toLatin1());
    QCOMPARE(sealed.toHex(), QByteArray("2448bcb34b1b58d58ab8db6ec98ce7e9"));
    QCOMPARE(Decrypted(cipher, sealed), bare.at(0).toLatin1());
}

void tst_VoithLVM6Parts::keyOfWrongLength_data()
{
    // The column holds hex text, not raw bytes. The rows lie at zero and at one byte on either
    // side of the 16 needed.
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("none") << QByteArray();
    QTest::newRow("15 bytes") << QByteArray("000102030405060708090a0b0c0d0e");
    QTest::newRow("17 bytes") << QByteArray("000102030405060708090a0b0c0d0e0f10");
}

void tst_VoithLVM6Parts::keyOfWrongLength()
{
    QFETCH(QByteArray, key);
    AesBlockCipher cipher;
    std::string why;
    // A refused key must leave the cipher without one, so that later calls fail instead of working
    // with a part of the key.
    QVERIFY(!cipher.setKey(Bytes(key), &why));
    QVERIFY(!cipher.hasKey());
    // The text has two digits per byte, hence the division: 30 digits are reported as 15 bytes, 34
    // as 17.
    QCOMPARE(QString::fromStdString(why), QStringLiteral("the AES-128 key has %1 bytes, 16 needed").arg(key.size() / 2));
    QVERIFY(Encrypted(cipher, QByteArray(16, 'x')).isEmpty());
}

void tst_VoithLVM6Parts::keyText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("taken");
    QTest::newRow("digits") << QByteArray("000102030405060708090a0b0c0d0e0f") << true;
    QTest::newRow("upper case, line end") << QByteArray("000102030405060708090A0B0C0D0E0F\n") << true;
    // There are 32 digits around the blank, so the count alone would pass; it is the blank that
    // gets the text refused. The line end in the row above is accepted because it trails.
    QTest::newRow("inner blank") << QByteArray("00010203040506070 8090a0b0c0d0e0f") << false;
    QTest::newRow("31 digits") << QByteArray("000102030405060708090a0b0c0d0e0") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

// On success the parsed bytes must match, whichever case the digits had. On refusal the key stays
// empty and a reason is given, so a caller never gets half a key.
void tst_VoithLVM6Parts::keyText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, taken);
    std::vector<uint8_t> key;
    std::string why;
    QCOMPARE(ParseAesKeyText(text.toStdString(), &key, &why), taken);
    if (taken)
        QCOMPARE(key, Bytes("000102030405060708090a0b0c0d0e0f"));
    else
        QVERIFY(key.empty() && !why.empty());
}

void tst_VoithLVM6Parts::nearest_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    // A half goes upward, not away from zero: -2.5 gives -2, where std::lround would give -3. The
    // row 2.5 to 3 looks the same under both rules, so the negative one decides.
    QTest::newRow("-2.5") << -2.5 << -2;
    QTest::newRow("2.5") << 2.5 << 3;
    QTest::newRow("-2.6") << -2.6 << -3;
    // Converting a double outside the range of int is undefined in C++, so Nearest has to stop at
    // the bounds and map NaN to 0 before it converts.
    QTest::newRow("beyond int") << 1e12 << std::numeric_limits<int>::max();
    QTest::newRow("below int") << -1e12 << std::numeric_limits<int>::min();
    QTest::newRow("not a number") << std::nan("") << 0;
}

void tst_VoithLVM6Parts::nearest()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(Nearest(value), expected);
}

// The 14 inner characters are a slot digit, a command letter, eight hex digits of value and four
// of parameter. Upper-case letters go to the box; lower-case ones are answers, which simulation
// builds in place of the question.
void tst_VoithLVM6Parts::blocks_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<bool>("simulation");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("zone");
    QTest::addColumn<bool>("boxFrame");
    QTest::addColumn<QString>("expected");
    QTest::newRow("go to position, zone 9 of 16") << 16 << false << 1 << 9 << false << Block(2, "1A000000000000");
    // The set-point 12.345 becomes 1235, which is 4D3 in hex and fills the value field to eight
    // digits.
    QTest::newRow("go to 12.345") << 8 << false << 1 << 1 << false << Block(1, "1A000004D30000");
    QTest::newRow("reverse calibration") << 8 << false << 113 << 3 << false << Block(1, "3IFFFFFFFF0000");
    QTest::newRow("reload system") << 8 << false << 118 << 1 << true << Block(1, "0X0000000000AA");
    // With boxFrame true the zone argument is a box number and the slot digit is 0. Read as a
    // zone, 3 would lie in box 1, so this row tells the two readings apart.
    QTest::newRow("reset box 3 of 17 zones") << 17 << false << 119 << 3 << true << Block(3, "0X0000000000AB");
    QTest::newRow("reset status") << 8 << false << 27 << 2 << false << Block(1, "2S001000020001");
    QTest::newRow("read position") << 8 << false << 10 << 1 << false << Block(1, "1P000000000000");
    // The same code as the row above, but simulated: the block is already the answer, with the
    // set-point 1235 as the position.
    QTest::newRow("read position simulated") << 8 << true << 10 << 1 << false << Block(1, "1p000004D30000");
    QTest::newRow("status simulated, encoder") << 8 << true << 26 << 1 << false << Block(1, "1s600000080000");
    // Differs from the row above by the bit 0x8 of the value, which is set for zone 1 and clear
    // for zone 2, whose encoder is switched off in blocks().
    QTest::newRow("status simulated, no encoder") << 8 << true << 26 << 2 << false << Block(1, "2s600000000000");
    QTest::newRow("offset high simulated") << 8 << true << 56 << 3 << false << Block(1, "3p00002BC20008");
    // The value field holds two 16-bit numbers here: 03F2 is 1010 and 07DA is 2010.
    QTest::newRow("motor currents simulated") << 8 << true << 31 << 2 << false << Block(1, "2j03F207DA0000");
    QTest::newRow("versions simulated") << 8 << true << 116 << 1 << false << Block(1, "1v000001C80002");
    // A write keeps its upper-case form in simulation too. The value 37 in hex is 55, the limit
    // that Reset gives a zone.
    QTest::newRow("write temperature limit") << 8 << true << 69 << 1 << false << Block(1, "1W000000370001");
    QTest::newRow("write speed") << 8 << false << 11 << 1 << false << Block(1, "1G000000020001");
}

void tst_VoithLVM6Parts::blocks()
{
    QFETCH(int, zones);
    QFETCH(bool, simulation);
    QFETCH(int, code);
    QFETCH(int, zone);
    QFETCH(bool, boxFrame);
    QFETCH(QString, expected);
    // The constructor resets the common record and the arrays, so the values below must be set
    // after it.
    Instance t(zones, simulation);
    t.common.setpoints[0] = 12.345;  // x 100 = 1234.5, upward to 1235
    t.settings.resetWord = kResetWordDefault;
    // Index 1 is zone 2, as the arrays count from 0 while BuildCommand counts from 1.
    t.arrays.useEncoder[1] = false;
    QCOMPARE(t.frames.BuildCommand(code, zone, boxFrame), expected);
}

// An address or code that is refused gives an empty string and one log line. Zones run from 1 to
// 17 here, so 0 and 18 are the nearest values outside.
void tst_VoithLVM6Parts::invalidAddresses()
{
    Instance t(17);
    QVERIFY(t.frames.BuildCommand(1, 0, false).isEmpty());
    QVERIFY(t.frames.BuildCommand(1, 18, false).isEmpty());
    // As a box number, 4 exceeds the 3 boxes that 17 zones need, although zone 4 itself exists.
    QVERIFY(t.frames.BuildCommand(119, 4, true).isEmpty());
    QVERIFY(t.frames.BuildCommand(2, 1, false).isEmpty());  // not sent by this driver
    // Comparing the whole list shows that the four calls log one line each, in order. A code that
    // is not sent gets the same wording as a bad zone.
    QCOMPARE(t.log, (QStringList{"invalid zone #0 for command #1", "invalid zone #18 for command #1",
                                 "invalid zone #4 for command #119", "invalid zone #1 for command #2"}));
}

// A value taken when it fitted can leave the block's 32-bit field when the scaling changes
// afterwards: no block then, never one that carries the field's bound, and one line.
void tst_VoithLVM6Parts::unfitValuesBuildNoBlock_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("value");   // the set-point, or the temperature limit
    QTest::addColumn<QString>("expected");
    // Rounds down to 2147483647, the largest value of the field, so it still fits.
    QTest::newRow("move within the field") << 1 << 1.0 << 2147483647.4 << Block(1, "1A7FFFFFFF0000");
    QTest::newRow("move, least of the field") << 1 << 1.0 << -2147483648.0 << Block(1, "1A800000000000");
    // 50 x 1e9 is 5e10, far above 2147483647. The next row reaches past the lower bound through a
    // negative slope.
    QTest::newRow("move scaled beyond the field") << 1 << 1e9 << 50.0 << QString();
    QTest::newRow("written position scaled beyond") << 13 << -1e9 << 50.0 << QString();
    // The limit is rounded without the slope: -2147483648.4 gives the least value of the field,
    // while multiplied by 100 it would not fit. In the next row, .5 rounds up to 2147483648, one
    // too many.
    QTest::newRow("temperature limit within") << 69 << 100.0 << -2147483648.4 << Block(1, "1W800000000001");
    QTest::newRow("temperature limit beyond") << 69 << 100.0 << 2147483647.5 << QString();
}

void tst_VoithLVM6Parts::unfitValuesBuildNoBlock()
{
    QFETCH(int, code);
    QFETCH(double, slope);
    QFETCH(double, value);
    QFETCH(QString, expected);
    Instance t(8);
    t.settings.positionMinimum = 0.0;
    t.settings.positionMaximum = 0.0;  // no limits
    t.common.positionSlope = slope;
    // The same value goes to the three places, so a row need not say which of them its command
    // code reads.
    t.common.setpoints[0] = value;
    t.common.writePositions[0] = value;
    t.arrays.temperatureLimit[0] = value;
    QCOMPARE(t.frames.BuildCommand(code, 1, false), expected);
    if (expected.isEmpty()) {
        // The size is compared before first() is called, since first() must not be used on an
        // empty list.
        QCOMPARE(t.log.size(), 1);
        QVERIFY2(t.log.first().contains(QStringLiteral("does not fit a block")), qPrintable(t.log.first()));
    } else {
        QVERIFY(t.log.isEmpty());
    }
}

void tst_VoithLVM6Parts::listPerZoneAndPerBox()
{
    // Box 2 is not connected; zone 2 has FAILED.
    Instance t(17);
    t.connected[1] = false;
    t.common.statuses[1] = 13;
    QStringList zones;
    // A zone of 0 asks for the whole list. Zone 2 falls out as failed and zones 9 to 16 with their
    // box, which leaves seven blocks for box 1 and one for zone 17, slot 1 of box 3.
    for (const QString &b : t.frames.BuildCommandList(10, 0, 0))
        zones << b.left(4);
    // The literals are split after \x02 because a hex escape takes in the digits that follow:
    // "\x021" would be read as one character.
    QCOMPARE(zones, (QStringList{"1>\x02" "1", "1>\x02" "3", "1>\x02" "4", "1>\x02" "5", "1>\x02" "6",
                                 "1>\x02" "7", "1>\x02" "8", "3>\x02" "1"}));
    // A status read goes to the failed zone too, one zone alone when named.
    QCOMPARE(t.frames.BuildCommandList(26, 0, 0).size(), 9);
    QCOMPARE(List(t.frames.BuildCommandList(26, 2, 0)), QStringList{Block(1, "2S000000000000")});
    // Naming a zone does not lift the exclusions: zone 2 has failed, and zone 9 sits in the box
    // that is not connected.
    QVERIFY(t.frames.BuildCommandList(10, 2, 0).isEmpty());
    QVERIFY(t.frames.BuildCommandList(10, 9, 0).isEmpty());
    // A last argument of 1 asks for box frames, one per connected box. A number other than 0 then
    // names a box, as in the check that follows.
    QCOMPARE(List(t.frames.BuildCommandList(118, 0, 1)),
             (QStringList{Block(1, "0X0000000000AA"), Block(3, "0X0000000000AA")}));
    QCOMPARE(List(t.frames.BuildCommandList(119, 3, 1)), QStringList{Block(3, "0X0000000000AB")});
}

void tst_VoithLVM6Parts::extractByBox()
{
    Instance t(17);
    // Entries without a readable box number, here "x>c", the empty one and "e", end up in none of
    // the three lists.
    const JorvStringArray routed{QStringLiteral("1>a"), QStringLiteral("2>b"), QStringLiteral("x>c"),
                                 QStringLiteral("9>d"), QString(), QStringLiteral("e"), QStringLiteral("3>f")};
    QCOMPARE(List(t.frames.ExtractBoxCommands(0, routed)), QStringList{"a"});
    QCOMPARE(List(t.frames.ExtractBoxCommands(1, routed)), QStringList{"b"});
    // Box 9 exceeds the three boxes and falls to the last one. The order of the routed list is
    // kept, so "d" comes before "f".
    QCOMPARE(List(t.frames.ExtractBoxCommands(2, routed)), (QStringList{"d", "f"}));
}

void tst_VoithLVM6Parts::linkSettingsParse_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("valid");
    QTest::newRow("host and port") << "10.1.2.3:4001" << "10.1.2.3" << 4001 << true;
    QTest::newRow("host alone") << "10.1.2.3" << "10.1.2.3" << 22222 << true;
    QTest::newRow("loopback alone: echo") << "127.0.0.1" << "127.0.0.1" << 7 << true;
    // Text that is no number falls back to the default port, unlike a number out of range, which
    // makes the address invalid.
    QTest::newRow("port not a number") << "10.1.2.3:abc" << "10.1.2.3" << 22222 << true;
    QTest::newRow("port 0") << "10.1.2.3:0" << "10.1.2.3" << 0 << false;
    QTest::newRow("port 65535") << "10.1.2.3:65535" << "10.1.2.3" << 65535 << true;
    // A number beyond a TCP port names none, never its low 16 bits or the default port.
    QTest::newRow("port 65536") << "10.1.2.3:65536" << "10.1.2.3" << 0 << false;
    // The low 16 bits of 70000 are 4464, which would pass as a port; those of -1 would be 65535.
    QTest::newRow("port 70000") << "10.1.2.3:70000" << "10.1.2.3" << 0 << false;
    QTest::newRow("port -1") << "10.1.2.3:-1" << "10.1.2.3" << 0 << false;
    // This is 2 to the power of 64 plus 22222, so arithmetic that wraps at 64 bits would arrive at
    // the default port and look right.
    QTest::newRow("port of 20 digits") << "10.1.2.3:18446744073709573838" << "10.1.2.3" << 0 << false;
    // The default port is still filled in; it is the empty host that makes the address invalid.
    QTest::newRow("empty") << "" << "" << 22222 << false;
}

void tst_VoithLVM6Parts::linkSettingsParse()
{
    QFETCH(QString, settings);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, valid);
    const BoxAddress a = BoxAddress::Parse(settings);
    QCOMPARE(a.host, host);
    QCOMPARE(int(a.port), port);
    QCOMPARE(a.isValid(), valid);
}

void tst_VoithLVM6Parts::pingRangeParse_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("range") << "192.168.5.10-60" << "192.168.5" << 10 << 60;
    // Without a dash nothing is taken from the text, not even the base, and the range stays at 1
    // to 254.
    QTest::newRow("no dash") << "192.168.5.10" << "" << 1 << 254;
    QTest::newRow("empty") << "" << "" << 1 << 254;
    // The part before the dash counts on its own: base and first are taken, and last keeps 254.
    QTest::newRow("last not a number") << "10.0.0.3-x" << "10.0.0" << 3 << 254;
}

void tst_VoithLVM6Parts::pingRangeParse()
{
    QFETCH(QString, parameter);
    QFETCH(QString, base);
    QFETCH(int, first);
    QFETCH(int, last);
    Lvm6Discovery d;
    d.ParsePingRange(parameter);
    QCOMPARE(d.pingBase, base);
    QCOMPARE(d.pingFirst, first);
    QCOMPARE(d.pingLast, last);
}

void tst_VoithLVM6Parts::freshRecordAndZoneCount_data()
{
    QTest::addColumn<bool>("simulation");
    QTest::addColumn<int>("status");
    QTest::newRow("simulating") << true << 2;
    QTest::newRow("live") << false << 9;
}

void tst_VoithLVM6Parts::freshRecordAndZoneCount()
{
    QFETCH(bool, simulation);
    QFETCH(int, status);
    VoithLVM6Common c;
    // These are the values of a record before a zone count is set. The statuses are still empty
    // then, while alarmData already has its full size.
    QCOMPARE(c.actuatorSystem, 6);
    QCOMPARE(c.nbrZones, 10);
    QCOMPARE(c.zonesPerBox, 8);
    QVERIFY(c.simulation);
    QCOMPARE(c.positionSlope, 100.0);
    QCOMPARE(c.positionDeadBand, 0.1);
    QCOMPARE(c.positionDeltaMax, 10.0);
    QCOMPARE(c.positionRetries, 5);
    QCOMPARE(c.alarmData.size(), 1801);
    QVERIFY(c.statuses.isEmpty());
    c.simulation = simulation;
    // The count goes up and then down, with a failed status in between. If SetNbrZones merely
    // resized, the 13 in the first zone would survive; it has to refill.
    c.SetNbrZones(20);
    c.statuses[0] = 13;
    c.SetNbrZones(12);
    QCOMPARE(c.statuses.size(), 12);
    QCOMPARE(c.commands.size(), 12);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(c.statuses[i], status);
        // 26 is the status read, so a zone begins by asking for its status.
        QCOMPARE(c.commands[i], 26);
    }
    Lvm6ZoneArrays z;
    // The first number sizes the arrays per zone, the second those per box, such as boxVersion.
    z.Reset(12, 2);
    QCOMPARE(z.temperatureLimit.size(), 12);
    QCOMPARE(z.temperatureLimit[11], 55.0);
    QCOMPARE(z.previousStatus[0], 9);
    QCOMPARE(z.boxVersion.size(), 2);
    QCOMPARE(z.boxVersion[1], QStringLiteral("?.??"));
    QCOMPARE(z.productionCode[0], QStringLiteral("????????"));
}

void tst_VoithLVM6Parts::productionCodes_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("oldList");
    QTest::addColumn<QString>("newList");
    QTest::addColumn<QStringList>("renamed");
    // B1 goes back to A1, which the new list does not rename; B becomes C1, as B1=C1 begins
    // with B.
    QTest::newRow("undo then apply") << QStringList{"B1", "B", "X"} << "A1=B1" << "B1=C1"
                                     << QStringList{"A1", "C1", "X"};
    // B1 goes back to A1 and forward to B1 again, so applying an unchanged list twice does no
    // harm. A1 has nothing to undo and is renamed.
    QTest::newRow("same list") << QStringList{"B1", "A1"} << "A1=B1" << "A1=B1" << QStringList{"B1", "B1"};
    // The search stops at the first pair that matches.
    QTest::newRow("first matching pair") << QStringList{"P1"} << "" << "P1=Q1,P1=Q2" << QStringList{"Q1"};
    QTest::newRow("pair without equals skipped") << QStringList{"P1"} << "" << "P1,P1=Q3" << QStringList{"Q3"};
    QTest::newRow("blanks trimmed") << QStringList{"P1"} << "" << " P1 = Q4 ,x=y" << QStringList{"Q4"};
    QTest::newRow("case counts") << QStringList{"p1"} << "" << "P1=Q5" << QStringList{"p1"};
    // A pair matches when it begins with the code, and an empty code begins every pair. "P" has no
    // equals sign and is passed over, so Q=R is the first that counts.
    QTest::newRow("empty code takes the first pair") << QStringList{""} << "" << "P,Q=R,S=T" << QStringList{"R"};
    QTest::newRow("empty lists") << QStringList{"P1", ""} << "" << "" << QStringList{"P1", ""};
}

void tst_VoithLVM6Parts::productionCodes()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, oldList);
    QFETCH(QString, newList);
    QFETCH(QStringList, renamed);
    JorvStringArray array;
    for (const QString &c : codes)
        array.append(c);
    // Works in place: the old list is undone first, then the new one is applied. The other order
    // would look up new names in the old list.
    RecodeProductionCodes(array, oldList, newList);
    QStringList result;
    for (const QString &c : array)
        result << c;
    QCOMPARE(result, renamed);
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// below for the slots to be known.
QTEST_MAIN(tst_VoithLVM6Parts)
#include "tst_voithlvm6parts.moc"
