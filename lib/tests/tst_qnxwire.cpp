// The QNX router codec without sockets: frames in pieces, header layouts, name mapping
// and element decoding.
#include <jorvlib/gdswire.h>

#include <QtCore/QtEndian>
#include <QtTest/QtTest>

#include <cstring>

using namespace jvl::QXX;

namespace {

// Fixes the byte order whatever the host, so 11 becomes 0b 00 00 00.
QByteArray int32(qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

} // namespace

class tst_QnxWire : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs each _data slot with the slot of the same base name and runs that test once
    // per row.
    void framesInPieces_data();
    void framesInPieces();
    void shortHeaderTextIsCut();
    void fullHeaderIsCarriedThrough();
    void nameMapping_data();
    void nameMapping();
    void dataAtAnIndex();
};

void tst_QnxWire::framesInPieces_data()
{
    QTest::addColumn<int>("piece");
    QTest::newRow("length field alone, then the rest") << 4;
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("all at once") << 1000;
}

void tst_QnxWire::framesInPieces()
{
    QFETCH(int, piece);
    // The explicit size keeps the trailing NUL, making this message 7 bytes long.
    const QByteArray first = QByteArray("Ahello\0", 7);
    const QByteArray second = QByteArray("Z", 1);
    // 4+7+4+0+4+1 = 20 bytes. Pieces of 4 therefore straddle frame borders, and 1000 takes the
    // whole stream because mid() stops at the end.
    const QByteArray stream = int32(first.size()) + first + int32(0) + int32(second.size()) + second;

    GdsFrameCutter cutter;
    QList<QByteArray> messages;
    for (int at = 0; at < stream.size(); at += piece) {
        cutter.append(stream.mid(at, piece));
        QByteArray m;
        GdsFrameCutter::Result r;
        // One append can complete several frames, so drain until the cutter asks for more; r is
        // declared outside the loop for the check below.
        while ((r = cutter.next(&m)) == GdsFrameCutter::Message)
            messages << m;
        QCOMPARE(r, GdsFrameCutter::NeedMore);
        if (piece == 4 && at == 0)
            QCOMPARE(cutter.pendingLength(), first.size());
    }
    // A zero length still yields an empty message. The parentheses keep the commas in the braces
    // from splitting the macro's arguments.
    QCOMPARE(messages, (QList<QByteArray> {first, QByteArray(), second}));
    QCOMPARE(cutter.pendingLength(), 0);
}

void tst_QnxWire::shortHeaderTextIsCut()
{
    const QByteArray text(300, 'q');
    // All 300 characters go on the wire. The fields behind them only come out right if the parser
    // skips to the NUL and not just past the 256 it keeps.
    const QByteArray m = QByteArray("rname\0", 6) + text + '\0' + char(4) + int32(11) + int32(22) + int32(33)
        + int32(44) + char(55);
    RouterMessage out;
    QCOMPARE(GdsWire::Parse(m, &out), GdsWire::Known);
    QCOMPARE(out.text, QStringLiteral("name"));
    QCOMPARE(QByteArray(out.header.text), QByteArray(256, 'q'));
    QCOMPARE(out.header.type, quint8(4));
    QCOMPARE(out.header.first, 11);
    QCOMPARE(out.header.second, 22);
    QCOMPARE(out.header.third, 33);
    QCOMPARE(out.header.count, 44);
    QCOMPARE(out.header.last, quint8(55));
}

void tst_QnxWire::fullHeaderIsCarriedThrough()
{
    QByteArray header = char(3) + int32(-7) + QByteArray("text", 4);
    // One type byte, a 4-byte integer and 257 bytes of text make 262; three integers and a last
    // byte bring the header to 275.
    header.append(QByteArray(262 - header.size(), '\0'));
    header += int32(1) + int32(2) + int32(12) + char(9);
    QCOMPARE(header.size(), GdsWire::HeaderSize);
    RouterMessage out;
    QCOMPARE(GdsWire::Parse(QByteArray("aart\0", 5) + header, &out), GdsWire::Known);
    QCOMPARE(out.text, QStringLiteral("art"));
    // Comparing raw memory also pins the struct layout: padding or reordered fields would break
    // it.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&out.header), GdsWire::HeaderSize), header);
    QCOMPARE(out.header.count, 12);
}

void tst_QnxWire::nameMapping_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("routerName");
    QTest::addColumn<QString>("localName");
    QTest::newRow("node and path") << "PM1." << "node3//zone/profile" << "PM1.zone.profile";
    // The rest, "b//c", has each slash turned into a dot, hence two dots in a row.
    QTest::newRow("only the first //") << "PM1." << "a//b//c" << "PM1.b..c";
    QTest::newRow("no node") << "PM1." << "zone/profile" << "zone.profile";
    // With an empty prefix the name comes back untouched, slashes included.
    QTest::newRow("no prefix") << "" << "node3//zone/profile" << "node3//zone/profile";
}

void tst_QnxWire::nameMapping()
{
    QFETCH(QString, prefix);
    QFETCH(QString, routerName);
    QFETCH(QString, localName);
    QCOMPARE(GdsWire::MapName(prefix, routerName), localName);
}

void tst_QnxWire::dataAtAnIndex()
{
    // Three elements share 6 bytes, low byte first: 10 27 is 0x2710, or 10000.
    const QByteArray m = QByteArray(1, 'D') + int32(101) + int32(163) + QByteArray(163, 'p') + int32(5) + int32(3)
        + int32(2) + char(1) + QByteArray("\x01\x00\xff\xff\x10\x27", 6);
    RouterMessage out;
    QCOMPARE(GdsWire::Parse(m, &out), GdsWire::Known);
    QCOMPARE(out.id, 101);
    QCOMPARE(out.index, 5);
    QCOMPARE(out.count, 3);
    QCOMPARE(out.pblid.bytes[162], 'p');
    const JorvVArray values = GdsWire::DataValues(m, out);
    QCOMPARE(values.size(), 3);
    QCOMPARE(values[0], QVariant(1));
    // ff ff must read as unsigned, not as -1.
    QCOMPARE(values[1], QVariant(65535));
    QCOMPARE(values[2], QVariant(10000));
    // QVariant can compare equal across numeric types, so the widening to int is checked
    // separately.
    QCOMPARE(values[2].userType(), int(QMetaType::Int));
}

QTEST_MAIN(tst_QnxWire)
#include "tst_qnxwire.moc"
