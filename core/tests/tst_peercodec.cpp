/*
 * Pins the peer wire format from both sides: messages built by MessageCodex are compared with
 * hand-written bytes and with QDataStream's output, then decoded and compared field by field. A
 * message is an int32 length, which does not count itself, followed by a body of command and
 * fields, little-endian throughout. CheckBody and the decoders take the body alone, so bodyOf
 * strips the length first. Raw assembles bodies field by field, so that counts and types can
 * contradict the bytes behind them. The last test covers the envelope, an outer frame that carries
 * a key in front of a whole message.
 */
#include <QtTest/QtTest>

#include <jorvcore/peer/messagecodex.h>

#include <limits>

using jvl::JorvVArray;
using jvl::MessageCodex;
using jvl::UserDataProperty;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A body is the message without its own length field.
QByteArray bodyOf(const QByteArray &message)
{
    return message.mid(4);
}

// Builds raw bodies for the malformed cases: little-endian int32 and QDataStream fields.
struct Raw
{
    // Must stay declared before the stream, which is initialised with its address.
    QByteArray bytes;
    QDataStream s{&bytes, QIODevice::WriteOnly};
    Raw()
    {
        // Version and byte order have to be the codec's own, or valuesMatchQDataStream would see
        // differences that have nothing to do with the value.
        s.setVersion(17);
        s.setByteOrder(QDataStream::LittleEndian);
    }
    Raw &i32(qint32 v) { s << v; return *this; }
    Raw &u32(quint32 v) { s << v; return *this; }
    Raw &u8(quint8 v) { s << v; return *this; }
    // Text goes out as a uint32 byte count and then UTF-16 units: "a" becomes 02000000 6100.
    Raw &str(const QString &v) { s << v; return *this; }
    // A variant is a uint32 type, a null byte and the value. An invalid one is type 0 with null
    // byte 1 and no value, five bytes in all.
    Raw &var(const QVariant &v) { s << v; return *this; }
};

} // namespace

// QtTest runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for its namesake. The class holds no state, so the tests do not depend on each other.
class tst_PeerCodec : public QObject
{
    Q_OBJECT
private slots:
    void fixtures_data();
    void fixtures();
    void newNameKeepsPropertyTypeWithoutValue();
    void publishRoundTrip_data();
    void publishRoundTrip();
    void updateCommandsDifferOnlyInCommand();
    void valuesMatchQDataStream_data();
    void valuesMatchQDataStream();
    void handleDecoders();
    void badBodiesAreRefused_data();
    void badBodiesAreRefused();
    void unknownCommandPassesCheck();
    void envelope();
};

void tst_PeerCodec::fixtures_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("attach 7") << MessageCodex::ConstructAttachToGlobalPub(7)
                              << hex("08000000 01000000 07000000");
    QTest::newRow("publisher down 5") << MessageCodex::ConstructPublisherDown(5)
                                      << hex("08000000 90010000 05000000");
    JorvVArray one;
    one.append(5.0);
    // The length 0x28 is 40: command, handle and index take 12 bytes, the user data 11 (type 4,
    // null byte 1, count 4, text 2), the value count 4 and the double 13. On the wire the user
    // data comes before the values, unlike in the argument list.
    QTest::newRow("update") << MessageCodex::ConstructUpdate(1, 2, one, QVariant(QStringLiteral("u")), 4)
                            << hex("28000000 04000000 01000000 02000000"
                                   " 0a000000 00 02000000 7500"
                                   " 01000000 06000000 00 0000000000001440");
    // The property travels as five variants after name and handle. The length 0x3e is 62: 4 + 6 +
    // 4 for command, name and handle, then 9 + 9 + 13 + 11 + 6 for the variants.
    QTest::newRow("new name")
        << MessageCodex::ConstructNewName(QStringLiteral("a"), 2,
                                          UserDataProperty(QStringLiteral("x"), 3, 1, QVariant::Double, true))
        << hex("3e000000 c8000000 02000000 6100 02000000"
               " 02000000 00 03000000"       // columns
               " 02000000 00 01000000"       // rows
               " 06000000 01 0000000000000000" // null double: only its type counts
               " 0a000000 00 02000000 7800"  // description
               " 01000000 00 01");           // global
    QTest::newRow("procedure error") << MessageCodex::ConstructProcedureError(QVariant(7))
                                     << hex("0d000000 ffffffff 02000000 00 07000000");
}

void tst_PeerCodec::fixtures()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, expected);
    QCOMPARE(message.toHex(' '), expected.toHex(' '));
    QVERIFY(MessageCodex::CheckBody(bodyOf(message)));
}

// The property's type has no number of its own in the message. It is carried by the type id of a
// null variant, so the decoder must take the type even though the null byte is set.
void tst_PeerCodec::newNameKeepsPropertyTypeWithoutValue()
{
    const QByteArray m = MessageCodex::ConstructNewName(
        QStringLiteral("Tag.A"), 9, UserDataProperty(QStringLiteral("x"), 3, 1, QVariant::Double, true));
    bool ok = false;
    const jvl::NewName n = MessageCodex::DecodeNewNames(bodyOf(m), &ok);
    QVERIFY(ok);
    QCOMPARE(n.command, 200);
    QCOMPARE(n.handle, 9);
    QCOMPARE(n.name, QStringLiteral("Tag.A"));
    QCOMPARE(n.property.columns, 3);
    QCOMPARE(n.property.rows, 1);
    QCOMPARE(n.property.type, int(QVariant::Double));
    QCOMPARE(n.property.description, QStringLiteral("x"));
    QCOMPARE(n.property.global, true);
}

void tst_PeerCodec::publishRoundTrip_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("empty") << QVariantList();
    QTest::newRow("scalar double") << QVariantList{1.5};
    // The byte array needs its explicit length, since its first byte is zero and would end a C
    // string.
    QTest::newRow("mixed") << QVariantList{QVariant(), 3, QStringLiteral("text"), true,
                                           QByteArray("\x00\x01", 2), QVariantList{1, 2},
                                           QStringList{"a", "b"}, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC),
                                           QVariantMap{{"k", 1.0}}};
    QVariantList many;
    for (int i = 0; i < 300; ++i)
        many.append(double(i));
    QTest::newRow("300 values, past the inline capacity") << many;
}

void tst_PeerCodec::publishRoundTrip()
{
    QFETCH(QVariantList, values);
    JorvVArray arr;
    for (const QVariant &v : values)
        arr.append(v);
    // Columns and rows describe the tag but do not bind the value count: the same 2 by 3 property
    // has to pass with 0, 1, 9 and 300 values.
    const UserDataProperty prop(QStringLiteral("d"), 2, 3, QVariant::String, false);
    const QByteArray m = MessageCodex::ConstructPublishMessage(QStringLiteral("N"), 4, prop, arr);
    bool ok = false;
    const jvl::PublishThis p = MessageCodex::DecodePublishMessage(bodyOf(m), &ok);
    QVERIFY(ok);
    QCOMPARE(p.command, 300);
    QCOMPARE(p.handle, 4);
    QCOMPARE(p.name, QStringLiteral("N"));
    QCOMPARE(p.property, prop);
    // Compared before the loop, because a failed QCOMPARE returns and so keeps the loop from
    // indexing past a shorter result.
    QCOMPARE(p.values.size(), arr.size());
    for (int i = 0; i < arr.size(); ++i)
        QCOMPARE(p.values[i], arr[i]);
}

void tst_PeerCodec::updateCommandsDifferOnlyInCommand()
{
    JorvVArray v;
    v.append(1);
    v.append(QStringLiteral("two"));
    const QByteArray a = MessageCodex::ConstructUpdate(3, 10, v, QVariant(QStringLiteral("me")), 4);
    const QByteArray b = MessageCodex::ConstructUpdate(3, 10, v, QVariant(QStringLiteral("me")), 3);
    QCOMPARE(a.size(), b.size());
    int differ = 0;
    for (int i = 0; i < a.size(); ++i)
        differ += a[i] != b[i];
    // Commands 4 and 3 differ in the low byte of one little-endian int32 (04 against 03). One
    // differing byte therefore means that length, handle, index, user data and values are all the
    // same.
    QCOMPARE(differ, 1);
    QCOMPARE(MessageCodex::DecodeCMD(bodyOf(b)), 3);

    bool ok = false;
    const jvl::UpdateEvent u = MessageCodex::DecodeUpdate(bodyOf(a), &ok);
    QVERIFY(ok);
    QCOMPARE(u.command, 4);
    QCOMPARE(u.handle, 3);
    QCOMPARE(u.index, 10);
    QCOMPARE(u.count, 2);
    QCOMPARE(u.userData, QVariant(QStringLiteral("me")));
    QCOMPARE(u.values[1], QVariant(QStringLiteral("two")));
}

// The codec writes and reads the common value types itself: its bytes and its decoded
// values must be exactly QDataStream's, for those and for the types it leaves to Qt.
void tst_PeerCodec::valuesMatchQDataStream_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("invalid") << QVariant();
    QTest::newRow("bool true") << QVariant(true);
    QTest::newRow("bool false") << QVariant(false);
    QTest::newRow("int") << QVariant(-5);
    // A typed null still writes its value after the null byte, here four zero bytes, so a reader
    // must not stop at the flag.
    QTest::newRow("null int") << QVariant(QVariant::Int);
    QTest::newRow("uint") << QVariant(uint(0xfffffffeu));
    QTest::newRow("long long") << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("unsigned long long") << QVariant(std::numeric_limits<qulonglong>::max());
    QTest::newRow("double") << QVariant(1.5);
    QTest::newRow("negative zero") << QVariant(-0.0);
    QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN());
    QTest::newRow("infinity") << QVariant(-std::numeric_limits<double>::infinity());
    QTest::newRow("null double") << QVariant(QVariant::Double);
    QTest::newRow("text") << QVariant(QStringLiteral("bench"));
    QTest::newRow("text outside latin-1") << QVariant(QString::fromUtf8("\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e"));
    QTest::newRow("empty text") << QVariant(QString(QLatin1String("")));
    // This row and the next are both null to isNull(), but here the null byte is 0 and only the
    // string inside is null, while the next sets the null byte itself.
    QTest::newRow("null text") << QVariant(QString());
    QTest::newRow("null text variant") << QVariant(QVariant::String);
    QTest::newRow("float") << QVariant(1.25f);
    QTest::newRow("byte array") << QVariant(QByteArray("\x00\x01", 2));
    QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("a"), 2.5});
    QTest::newRow("text list") << QVariant(QStringList{"a", "b"});
    QTest::newRow("map") << QVariant(QVariantMap{{"k", 1.0}});
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

void tst_PeerCodec::valuesMatchQDataStream()
{
    QFETCH(QVariant, value);
    const auto streamed = [](const QVariant &v) {
        Raw r;
        r.var(v);
        return r.bytes;
    };
    JorvVArray values;
    values.append(value);
    // A known value behind the one under test: if the reader took too few or too many bytes for
    // the first, this one would come out wrong.
    values.append(2.0);
    // The value as user data and as an element, so that both readers see it.
    const QByteArray message = MessageCodex::ConstructUpdate(3, 1, values, value, 4);
    Raw expected;
    // The leading 0 only holds the place of the length, which is skipped here and compared on its
    // own below.
    expected.i32(0).i32(4).i32(3).i32(1).var(value).i32(2).var(value).var(2.0);
    QCOMPARE(message.mid(4).toHex(' '), expected.bytes.mid(4).toHex(' '));
    QCOMPARE(message.left(4).toHex(' '), Raw().i32(message.size() - 4).bytes.toHex(' '));

    bool ok = false;
    const jvl::UpdateEvent u = MessageCodex::DecodeUpdate(bodyOf(message), &ok);
    QVERIFY(ok);
    QCOMPARE(u.count, 2);
    QDataStream in(bodyOf(message));
    in.setVersion(17);
    in.setByteOrder(QDataStream::LittleEndian);
    // Takes command, handle and index in turn, to bring the stream to the user data.
    qint32 skipped;
    QVariant reference;
    in >> skipped >> skipped >> skipped >> reference;
    // The yardstick is what QDataStream reads back, not the value that was put in, and the user
    // data and the first element must both meet it.
    for (const QVariant &decoded : {u.userData, u.values[0]}) {
        QCOMPARE(decoded.userType(), reference.userType());
        QCOMPARE(decoded.isNull(), reference.isNull());
        // isNull() cannot tell a null string from a variant whose null byte is set, so the flag is
        // compared directly.
        QCOMPARE(bool(decoded.data_ptr().is_null), bool(reference.data_ptr().is_null));
        // Bytes are compared rather than values, because NaN is unequal to itself and -0.0 equals
        // 0.0.
        QCOMPARE(streamed(decoded).toHex(' '), streamed(reference).toHex(' '));
    }
    QCOMPARE(u.values[1], QVariant(2.0));
}

void tst_PeerCodec::handleDecoders()
{
    QCOMPARE(MessageCodex::DecodeHND(bodyOf(MessageCodex::ConstructPublisherDown(11))), 11);
    QCOMPARE(MessageCodex::DecodePublisherDown(bodyOf(MessageCodex::ConstructPublisherDown(12))), 12);
    QCOMPARE(MessageCodex::DecodeHND(bodyOf(MessageCodex::ConstructAttachToGlobalPub(13))), 13);
    // Starts as true, so that a decoder which never touched the flag would fail the check below.
    // The body holds a command but no handle.
    bool ok = true;
    QCOMPARE(MessageCodex::DecodeHND(hex("01000000"), &ok), 0);
    QVERIFY(!ok);
}

void tst_PeerCodec::badBodiesAreRefused_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("three bytes") << hex("040000");
    // Takes three of the last double's eight bytes, leaving a value count of 2 that the body
    // cannot fill.
    QTest::newRow("update cut in the values") << bodyOf(MessageCodex::ConstructUpdate(1, 0, JorvVArray{1.0, 2.0}, QVariant(), 4)).chopped(3);
    QTest::newRow("negative value count") << Raw().i32(4).i32(1).i32(0).var(QVariant()).i32(-1).bytes;
    // Even invalid variants take five bytes each, so a count can be judged against the bytes left
    // before room is made for it.
    QTest::newRow("value count beyond the body") << Raw().i32(4).i32(1).i32(0).var(QVariant()).i32(0x7fffffff).bytes;
    // The byte count is even, so it is the missing bytes that refuse this body; the next row has
    // its three bytes and fails on the odd count.
    QTest::newRow("name longer than the body") << Raw().i32(200).u32(0x7ffffff0).bytes;
    QTest::newRow("name with odd byte count") << Raw().i32(200).u32(3).u8(0).u8(0).u8(0).i32(1).bytes;
    QTest::newRow("list count beyond the body")
        << Raw().i32(4).i32(1).i32(0).var(QVariant()).i32(1).u32(QMetaType::QVariantList).u8(0).u32(0x40000000).bytes;
    // As a signed int this count would be -16 and could slip under a check for an upper bound
    // alone.
    QTest::newRow("text list count beyond the body")
        << Raw().i32(-1).u32(QMetaType::QStringList).u8(0).u32(0xfffffff0).bytes;
    QTest::newRow("map count beyond the body")
        << Raw().i32(-1).u32(QMetaType::QVariantMap).u8(0).u32(1000).bytes;
    QTest::newRow("byte array longer than the body")
        << Raw().i32(-1).u32(QMetaType::QByteArray).u8(0).u32(1000).bytes;
    QTest::newRow("user type") << Raw().i32(-1).u32(127).u8(0).str("Foo").bytes;
    QTest::newRow("picture type") << Raw().i32(-1).u32(QMetaType::QImage).u8(0).u32(0).bytes;
    // The first two int32 make up the 8-byte date, the third is the time, and 3 is Qt::TimeZone,
    // followed by the zone's id. Date-times in UTC are accepted, as publishRoundTrip shows.
    QTest::newRow("date-time in a time zone")
        << Raw().i32(-1).u32(QMetaType::QDateTime).u8(0).i32(0).i32(0).i32(0).u8(3).str("Europe/Berlin").bytes;
    Raw deep;
    deep.i32(-1);
    // Each level adds nine bytes with a truthful count of 1, and the innermost value is an invalid
    // variant. Nothing but the depth is wrong, and a reader that calls itself per level would use
    // stack in step with it.
    for (int i = 0; i < 40; ++i)
        deep.u32(QMetaType::QVariantList).u8(0).u32(1);
    deep.u32(0).u8(1);
    QTest::newRow("lists nested 40 deep") << deep.bytes;
    QTest::newRow("negative update index")
        << bodyOf(MessageCodex::ConstructUpdate(1, -1, JorvVArray{1.0}, QVariant(), 3));
    QTest::newRow("update index beyond any tag")
        << bodyOf(MessageCodex::ConstructUpdate(1, 0x7fffff00, JorvVArray{1.0}, QVariant(), 4));
    // Ends after columns and rows, where three more variants should follow.
    QTest::newRow("property cut short") << Raw().i32(200).str("n").i32(1).var(1).var(1).bytes;
}

void tst_PeerCodec::badBodiesAreRefused()
{
    QFETCH(QByteArray, body);
    QString why;
    QVERIFY(!MessageCodex::CheckBody(body, &why));
    QVERIFY(!why.isEmpty());
    bool ok = true;
    // Whatever decoder the command would pick, none may accept or crash.
    const jvl::UpdateEvent u = MessageCodex::DecodeUpdate(body, &ok);
    // A body made for another command may happen to parse as an update, so success counts against
    // the decoder only when the body's command is 4.
    QVERIFY(!ok || MessageCodex::DecodeCMD(body) != 4);
    // Matters when decoding failed: no values read before the bad field may be left in the result.
    QCOMPARE(u.values.size(), ok ? u.values.size() : 0);
    // These results are not compared; the calls only have to return.
    MessageCodex::DecodeNewNames(body, &ok);
    MessageCodex::DecodePublishMessage(body, &ok);
    MessageCodex::DecodeProcedureError(body, &ok);
}

void tst_PeerCodec::unknownCommandPassesCheck()
{
    // Command 999 with four arbitrary bytes. CheckBody cannot judge fields of a command it does
    // not know and lets them pass; tst_PeerConversation sends such a command and the link goes on.
    QVERIFY(MessageCodex::CheckBody(hex("e7030000 01020304")));
}

void tst_PeerCodec::envelope()
{
    const QString key = QStringLiteral("QUJD");
    const QByteArray message = MessageCodex::ConstructAttachToGlobalPub(7);
    const QByteArray envelope = MessageCodex::WrapInEnvelope(key, message);
    // int32 E-4, int32 P = 8 + key field, key, uint32 M, the message.
    QCOMPARE(envelope.toHex(' '),
             hex("20000000 14000000 08000000 5100 5500 4a00 4400 0c000000"
                 " 08000000 01000000 07000000").toHex(' '));

    QByteArray body;
    QCOMPARE(MessageCodex::UnwrapEnvelope(envelope.mid(4), key, &body), MessageCodex::EnvelopeOk);
    QCOMPARE(body, message.mid(4));
    QCOMPARE(MessageCodex::UnwrapEnvelope(envelope.mid(4), QStringLiteral("QUJE"), &body),
             MessageCodex::EnvelopeWrongKey);
    // The successful call before had filled the body, so this shows that a refused envelope clears
    // it.
    QVERIFY(body.isEmpty());
    QCOMPARE(MessageCodex::UnwrapEnvelope(envelope.mid(4).chopped(1), key, &body),
             MessageCodex::EnvelopeMalformed);
    // P promises far more bytes than the envelope has.
    QCOMPARE(MessageCodex::UnwrapEnvelope(hex("ffffff7f"), key, &body), MessageCodex::EnvelopeMalformed);

    // The wrapped body's place, found from the envelope's head while the rest still arrives.
    const QByteArray received = envelope.mid(4);
    // 4 for P, 12 for the key field, 4 for M and 4 for the message's own length make 24.
    QCOMPARE(MessageCodex::EnvelopeBodyOffset(received.constData(), received.size(), key), 24);
    QCOMPARE(received.mid(24), message.mid(4));
    QCOMPARE(MessageCodex::EnvelopeBodyOffset(received.constData(), 24, key), 24);
    // One byte short of the head gives -1, which means that more bytes may still settle it; -2
    // below is final.
    QCOMPARE(MessageCodex::EnvelopeBodyOffset(received.constData(), 23, key), -1);
    QCOMPARE(MessageCodex::EnvelopeBodyOffset(received.constData(), received.size(), QStringLiteral("QUJE")), -2);
    // The key sent is a prefix of this longer one, so the lengths must be compared as well as the
    // characters.
    QCOMPARE(MessageCodex::EnvelopeBodyOffset(received.constData(), received.size(), QStringLiteral("QUJDE")), -2);
    // An impossible P gives -2 although only eight bytes are there, since waiting for more could
    // not mend it.
    const QByteArray notOne = hex("ffffff7f08000000");
    QCOMPARE(MessageCodex::EnvelopeBodyOffset(notOne.constData(), notOne.size(), key), -2);
}

// Runs the tests under QCoreApplication, without a GUI. The moc file has to be included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_PeerCodec)
#include "tst_peercodec.moc"
