/*
 * Translates between the router's bytes and RouterMessage or value arrays; numbers on the wire are
 * little-endian. On the way in, GdsFrameCutter gathers bytes and cuts them by their length field,
 * Parse checks a message's layout through Reader, and DecodeValues turns its elements into
 * QVariants without checking again, so Parse must have come first. On the way out, BuildWrite and
 * the small builders return messages without a length, which Frame can put in front. Only the
 * cutter keeps state between calls.
 */
#include <jorvlib/gdswire.h>

#include <jorvlib/elementconversions.h>

#include <jorvcore/peer/messagecodex.h>

#include <QtCore/QtEndian>

#include <cstring>

namespace jvl {
namespace QXX {

namespace {

// Reads fixed fields and texts of one message, each only after checking that the message
// holds it.
class Reader
{
public:
    // Keeps a pointer into the message, not a copy, so the byte array must outlive the reader and
    // stay unchanged.
    explicit Reader(const QByteArray &message) : m_data(message.constData()), m_size(message.size()) {}

    // The reason for the last failed check; Parse puts the command in front and hands it on.
    QString why;

    // Computed in 64 bits, so a large count times its width is compared correctly. The end is
    // exclusive: 4 bytes at offset 8 of a 10-byte message fail with "needs bytes 8..12, the
    // message has 10". Zero bytes at the very end pass.
    bool has(qint64 offset, qint64 bytes, const char *what)
    {
        if (offset >= 0 && bytes >= 0 && offset + bytes <= m_size)
            return true;
        why = QStringLiteral("%1 needs bytes %2..%3, the message has %4")
                  .arg(QLatin1String(what)).arg(offset).arg(offset + bytes).arg(m_size);
        return false;
    }
    bool int32(int offset, qint32 *value, const char *what)
    {
        if (!has(offset, 4, what))
            return false;
        *value = qFromLittleEndian<qint32>(m_data + offset);
        return true;
    }
    bool byte(int offset, quint8 *value, const char *what)
    {
        if (!has(offset, 1, what))
            return false;
        *value = quint8(m_data[offset]);
        return true;
    }
    bool bytes(int offset, void *to, int size, const char *what)
    {
        if (!has(offset, size, what))
            return false;
        std::memcpy(to, m_data + offset, size_t(size));
        return true;
    }
    // The text from offset up to its terminator; *end is the terminator's offset.
    bool text(int offset, int *end, const char *what)
    {
        // An offset equal to the size passes here; the search then covers no bytes and reports a
        // missing terminator. An offset further out fails at once, so the length given to memchr
        // is never negative.
        if (!has(offset, 0, what))
            return false;
        const void *zero = std::memchr(m_data + offset, 0, size_t(m_size - offset));
        if (!zero) {
            why = QStringLiteral("%1 at %2 has no terminator").arg(QLatin1String(what)).arg(offset);
            return false;
        }
        *end = int(static_cast<const char *>(zero) - m_data);
        return true;
    }
    // These accessors do not check. The offsets must come from a text() or has() that succeeded;
    // to is exclusive, so the terminator's offset leaves the terminator out.
    QString latin1(int from, int to) const { return QString::fromLatin1(m_data + from, to - from); }
    QString utf8(int from, int to) const { return QString::fromUtf8(m_data + from, to - from); }
    const char *at(int offset) const { return m_data + offset; }
    int size() const { return m_size; }

private:
    const char *m_data;
    int m_size;
};

// Element width on the wire; byte strings and codes outside the table take the message's
// element size, and every element at least one byte, so a count is bounded by the data.
qint64 wireWidth(quint8 type, quint32 elementSize)
{
    switch (type) {
    case CodeUInt8: return 1;
    case CodeUInt16: return 2;
    case CodeUInt32:
    case CodeFloat: return 4;
    case CodeDouble: return 8;
    // Three elements of size 12 need 36 bytes. With size 0 they still need 3, one for each.
    default: return qMax<qint64>(1, elementSize);
    }
}

// The fields lie where BuildWrite puts them. The four bytes before the PblId at 9 are its length
// there and are not looked at here.
bool parseData(Reader &r, RouterMessage *m)
{
    if (!r.bytes(9, &m->pblid, GdsWire::PblIdSize, "data PblId") || !r.int32(172, &m->index, "data index")
        || !r.int32(176, &m->count, "data count"))
        return false;
    qint32 size = 0;
    if (!r.int32(180, &size, "data element size") || !r.byte(184, &m->type, "data type code"))
        return false;
    // A negative size becomes a huge unsigned one: -1 turns into 4294967295, more than a message
    // can hold, so byte strings with a count of 1 or more then fail the last check.
    m->elementSize = quint32(size);
    // Must come before the check of the elements, which multiplies the count. The sum is taken in
    // 64 bits because two large int32 values would overflow.
    if (m->index < 0 || m->count < 0 || qint64(m->index) + m->count > MessageCodex::MaxWireIndex) {
        r.why = QStringLiteral("data index %1 and count %2 outside 0..%3")
                    .arg(m->index).arg(m->count).arg(MessageCodex::MaxWireIndex);
        return false;
    }
    // This is what DecodeValues relies on: three doubles, for example, need 24 bytes from
    // DataOffset on.
    return r.has(GdsWire::DataOffset, qint64(m->count) * wireWidth(m->type, m->elementSize), "data elements");
}

// The header's numbers: the type code and first int32 lead, the other three int32 and the
// last byte follow at `second` (after the text in a full header, right behind in a short one).
void headerNumbers(PblHdr &h, const char *at, int second)
{
    // Unchecked, so the caller must have made sure of second + 13 bytes. In the short header
    // second is 5 and the last byte read is 17, which gives the 18 bytes checked there; in the
    // full header second is 262 and the last byte is 274.
    h.type = quint8(at[0]);
    h.first = qFromLittleEndian<qint32>(at + 1);
    h.second = qFromLittleEndian<qint32>(at + second);
    h.third = qFromLittleEndian<qint32>(at + second + 4);
    h.count = qFromLittleEndian<qint32>(at + second + 8);
    h.last = quint8(at[second + 12]);
}

bool parseShortHeader(Reader &r, RouterMessage *m)
{
    int nameEnd = 0;
    int textEnd = 0;
    // Each check yields the offset for the next, so the order is fixed. With the name "ab",
    // nameEnd is 3 and the header text starts at 4; if that text is empty its terminator is at 4
    // and the numbers start at 5.
    if (!r.text(1, &nameEnd, "name") || !r.text(nameEnd + 1, &textEnd, "header text")
        || !r.has(textEnd + 1, 18, "short header"))
        return false;
    m->text = r.latin1(1, nameEnd);
    const int text = nameEnd + 1;
    // Copies 256 bytes at most, so a longer text is cut. The terminator is not copied.
    std::memcpy(m->header.text, r.at(text), size_t(qMin(textEnd - text, 256)));
    headerNumbers(m->header, r.at(textEnd + 1), 5);
    return true;
}

bool parseHeader(Reader &r, RouterMessage *m)
{
    int nameEnd = 0;
    if (!r.text(1, &nameEnd, "name") || !r.has(nameEnd + 1, GdsWire::HeaderSize, "header"))
        return false;
    m->text = r.latin1(1, nameEnd);
    const char *at = r.at(nameEnd + 1);
    // In the full header the text is a field of fixed width behind the type code and the first
    // number, 1 + 4 bytes. It is taken whole, including anything after its terminator.
    std::memcpy(m->header.text, at + 5, sizeof(m->header.text));
    headerNumbers(m->header, at, 262);
    return true;
}

bool parseKnown(Reader &r, RouterMessage *m)
{
    int end = 0;
    // The commands in this first switch carry no id: their text starts at 1, where the others have
    // the id. They must be dealt with before the id is read.
    switch (m->command) {
    case 'A':
    case 'X':
        if (!r.text(1, &end, "name"))
            return false;
        m->text = r.latin1(1, end);
        return true;
    case 'Y':
        if (!r.text(1, &end, "version"))
            return false;
        m->text = r.utf8(1, end);
        return true;
    case 'a':
        return parseHeader(r, m);
    case 'r':
        return parseShortHeader(r, m);
    case 'Z':
        return true;
    default:
        break;
    }
    if (!r.int32(1, &m->id, "id"))
        return false;
    switch (m->command) {
    case 'D':
        return parseData(r, m);
    case 'E':
        return r.bytes(9, &m->pblid, GdsWire::PblIdSize, "request PblId")
            && r.int32(172, &m->index, "request index") && r.int32(176, &m->count, "request count");
    case 'G':
        return r.bytes(9, &m->pblid, GdsWire::PblIdSize, "PblId");
    case 'L':
        // The text starts at 9; the four bytes between the id and the text are not examined.
        if (!r.text(9, &end, "error text"))
            return false;
        m->text = r.latin1(9, end);
        return true;
    default:
        return true; // 'F', 'M', 'N', 'O', 'P', 'S', 's': the id alone
    }
}

void putInt32(QByteArray &to, qint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    to.append(b, 4);
}

// The argument's type sets the number of bytes, so callers cast to the width they mean: quint8(5)
// appends one byte, quint32(5) appends 05 00 00 00.
template<typename T>
void putNumber(QByteArray &to, T value)
{
    char b[sizeof(T)];
    qToLittleEndian(value, b);
    to.append(b, int(sizeof(T)));
}

// An element as the article's integer field: a number within it, a character by its code.
bool wholeOf(const QVariant &v, const elements::WireField &field, quint32 *out)
{
    // A character is turned into its code first, so 'A' is checked and sent as 65.
    const QVariant value = v.userType() == QMetaType::QChar ? QVariant(int(v.toChar().unicode())) : v;
    qint64 number = 0;
    if (!elements::ToField(value, field, &number))
        return false;
    *out = quint32(number);
    return true;
}

// The elements of a write in the article's element type, little-endian, each only when it
// fits: no value goes out cut, wrapped, as 0 for one that is no number, or as an infinity.
bool putElements(QByteArray &to, quint8 code, bool signedInts, const JorvVArray &values,
                 GdsWire::UnfitElement *unfit)
{
    // Signed ints are matched as a 32-bit pattern so that negative ones can pass; other whole
    // numbers must fit the unsigned field of their width. Float and double elements do not use the
    // field.
    const elements::WireField field = code == CodeUInt8    ? elements::WireField::Unsigned(8)
                                      : code == CodeUInt16 ? elements::WireField::Unsigned(16)
                                      : signedInts         ? elements::WireField::Pattern(32)
                                                           : elements::WireField::Unsigned(32);
    for (int k = 0; k < values.size(); ++k) {
        const QVariant &v = values.at(k);
        quint32 whole = 0;
        double number = 0.0;
        bool fits = false;
        switch (code) {
        case CodeUInt8:
        case CodeUInt16:
        case CodeUInt32:
            fits = wholeOf(v, field, &whole);
            break;
        case CodeFloat:
            fits = elements::ToFloat(v, &number);
            break;
        default:
            fits = elements::ToDouble(v, &number);
            break;
        }
        // The first unfit element ends the work. Those before it are already in the output, so on
        // false the caller has to discard it, as BuildWrite does. The position counts within
        // values, without the write's index.
        if (!fits) {
            if (unfit) {
                unfit->element = k;
                unfit->what = code == CodeFloat    ? QStringLiteral("a float element of the article")
                              : code == CodeDouble ? QStringLiteral("a double element of the article")
                                                   : QStringLiteral("an element of the article");
                unfit->range = code == CodeFloat    ? QStringLiteral("a finite 32-bit float")
                               : code == CodeDouble ? QStringLiteral("a finite number")
                                                    : field.Describe();
            }
            return false;
        }
        // Runs only after the check, so the narrowing casts here do not change a whole number.
        switch (code) {
        case CodeUInt8: putNumber(to, quint8(whole)); break;
        case CodeUInt16: putNumber(to, quint16(whole)); break;
        case CodeUInt32: putNumber(to, whole); break;
        case CodeFloat: putNumber(to, float(number)); break;
        default: putNumber(to, number); break;
        }
    }
    return true;
}

} // namespace

// Builds in a local message, so the caller never sees one half filled. The result is default for
// Empty and Malformed, holds only the command for Unknown and is complete for Known. why is
// written for Malformed alone, and both pointers may be null.
GdsWire::ParseResult GdsWire::Parse(const QByteArray &message, RouterMessage *out, QString *why)
{
    RouterMessage m;
    if (message.isEmpty()) {
        if (out)
            *out = m;
        return Empty;
    }
    m.command = message.at(0);
    // Tested before any field is read, so the default branches of parseKnown meet only letters
    // from this list.
    if (!QByteArrayLiteral("AaXrYZDEFGLMNOPSs").contains(m.command)) {
        if (out)
            *out = m;
        return Unknown;
    }
    Reader r(message);
    if (!parseKnown(r, &m)) {
        if (why)
            *why = QStringLiteral("'%1' message: %2").arg(QLatin1Char(m.command)).arg(r.why);
        if (out)
            *out = RouterMessage();
        return Malformed;
    }
    if (out)
        *out = m;
    return Known;
}

// data must be what Parse returned as Known for a 'D' message, and for this same message, since
// nothing is checked again.
JorvVArray GdsWire::DataValues(const QByteArray &message, const RouterMessage &data)
{
    return DecodeValues(message.constData() + DataOffset, data.count, data.type, data.elementSize);
}

JorvVArray GdsWire::DecodeValues(const char *data, int count, quint8 type, quint32 elementSize)
{
    JorvVArray values;
    if (count <= 0)
        return values;
    values.resize(count);
    for (int i = 0; i < count; ++i) {
        switch (type) {
        case CodeUInt8:
            // Read as unsigned and stored as int: the byte FF gives 255, not -1.
            values[i] = QVariant(int(quint8(data[i])));
            break;
        case CodeUInt16:
            values[i] = QVariant(int(qFromLittleEndian<quint16>(data + 2 * i)));
            break;
        case CodeUInt32:
            // Stays unsigned, as an int could not hold the upper half. An int of -1 written with
            // BuildWrite would therefore read back as 4294967295.
            values[i] = QVariant(qFromLittleEndian<quint32>(data + 4 * i));
            break;
        case CodeFloat:
            values[i] = QVariant(qFromLittleEndian<float>(data + 4 * i));
            break;
        case CodeDouble:
            values[i] = QVariant(qFromLittleEndian<double>(data + 8 * i));
            break;
        case CodeBytes:
            // Copies the bytes, so the values do not depend on the message afterwards. The offset
            // is computed in 64 bits.
            values[i] = QVariant(QByteArray(data + qint64(i) * elementSize, int(elementSize)));
            break;
        default:
            // With a code outside the table the array still has count elements, so positions stay
            // right, and data is not read.
            break; // stays invalid
        }
    }
    return values;
}

QByteArray GdsWire::Subscribe(qint32 id, const QString &name, qint32 first, qint32 second)
{
    // Names go back as they came: 8-bit, one byte a character.
    const QByteArray text = name.toLatin1();
    // The name's length stands before the two numbers and the name comes last without a
    // terminator. For "ab" the message has 1 + 4 * 4 + 2 = 19 bytes.
    QByteArray m(1, 'C');
    putInt32(m, id);
    putInt32(m, text.size());
    putInt32(m, first);
    putInt32(m, second);
    m.append(text);
    return m;
}

QByteArray GdsWire::Unsubscribe(qint32 id)
{
    // Five bytes: the command and the id.
    QByteArray m(1, 'K');
    putInt32(m, id);
    return m;
}

QByteArray GdsWire::WithdrawPublisher(qint32 id)
{
    QByteArray m(1, 'J');
    putInt32(m, id);
    return m;
}

// Everything is checked before the message is put together, and *message is assigned only for
// WriteBuilt. unfit is filled only for WriteUnfit.
GdsWire::WriteResult GdsWire::BuildWrite(qint32 id, const PblId &pblid, unsigned char kind,
                                         const JorvVArray &values, int index, QByteArray *message,
                                         UnfitElement *unfit)
{
    if (values.isEmpty())
        return WriteNothing;
    quint8 code = kind;
    // Ints written by value are signed: -1 goes out as its 32 bits.
    const bool signedInts = kind == CodeWriteByValue && values.first().userType() == QMetaType::Int;
    if (kind == CodeWriteByValue) {
        const int t = values.first().userType();
        // The first element decides for all: an int means 32-bit integers, a character 8-bit ones,
        // anything else doubles. Later elements of another type have to fit that choice or the
        // write is unfit.
        code = t == QMetaType::Int ? CodeUInt32 : t == QMetaType::QChar ? CodeUInt8 : CodeDouble;
    }
    quint32 elementSize = 0;
    switch (code) {
    case CodeUInt8: elementSize = 1; break;
    case CodeUInt16: elementSize = 2; break;
    case CodeUInt32:
    case CodeFloat: elementSize = 4; break;
    case CodeDouble: elementSize = 8; break;
    case CodeBytes:
        // The message has one element size for all its elements, so the byte strings must be
        // equally long: "ab" and "cd" give 2, while "ab" and "abc" are refused.
        elementSize = quint32(values.first().toByteArray().size());
        for (const QVariant &v : values)
            if (quint32(v.toByteArray().size()) != elementSize)
                return WriteMixedSizes;
        break;
    default:
        return WriteNothing;
    }
    // Settled before any data is built, and in 64 bits, so the int casts below cannot cut it. A
    // message of exactly WriteBufferSize bytes still passes.
    const qint64 dataBytes = qint64(values.size()) * elementSize;
    if (DataOffset + dataBytes > WriteBufferSize)
        return WriteTooLarge;

    QByteArray data;
    data.reserve(int(dataBytes));
    // Byte strings go out as they are; only numbers are converted and can be unfit.
    if (code == CodeBytes) {
        for (const QVariant &v : values)
            data.append(v.toByteArray());
    } else if (!putElements(data, code, signedInts, values, unfit)) {
        return WriteUnfit;
    }

    QByteArray m;
    m.reserve(int(DataOffset + dataBytes));
    // The order of these fields is the layout parseData reads, so the two have to change together.
    m.append('D');
    putInt32(m, id);
    putInt32(m, PblIdSize);
    m.append(pblid.bytes, PblIdSize);
    putInt32(m, qMax(index, 0));
    putInt32(m, values.size());
    putInt32(m, qint32(elementSize));
    m.append(char(code));
    m.append(data);
    *message = m;
    return WriteBuilt;
}

// Gives the same bytes as gds_codex::UserSendMessage puts on the socket; the length leaves out its
// own four bytes.
QByteArray GdsWire::Frame(const QByteArray &message)
{
    QByteArray frame;
    frame.reserve(4 + message.size());
    putInt32(frame, message.size());
    frame.append(message);
    return frame;
}

QString GdsWire::MapName(const QString &prefix, const QString &routerName)
{
    if (prefix.isEmpty())
        return routerName;
    const int node = routerName.indexOf(QLatin1String("//"));
    // Whatever stands before the "//" is dropped and the prefix takes its place: prefix "N1." and
    // "//4/net/tag" give "N1.4.net.tag". A name without "//" gets no prefix, but its slashes still
    // become dots, so "a/b" gives "a.b".
    QString local = node >= 0 ? prefix + routerName.mid(node + 2) : routerName;
    return local.replace(QLatin1Char('/'), QLatin1Char('.'));
}

void GdsFrameCutter::append(const QByteArray &bytes)
{
    append(bytes.constData(), bytes.size());
}

void GdsFrameCutter::append(const char *data, qint64 size)
{
    // After a bad length further bytes are ignored until clear(), so the buffer does not grow
    // behind it.
    if (m_bad || size <= 0)
        return;
    if (m_offset > 0) { // drop what was consumed before growing
        // Consumed bytes are removed here, once for each append, and not after every message,
        // which spares moving the rest of the buffer for each message of a large read.
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(data, int(size));
}

GdsFrameCutter::Result GdsFrameCutter::next(QByteArray *message, QString *why)
{
    // A length is read once, when its four bytes are there, and kept in m_pending across calls; -1
    // means none has been read. After 03 00 00 00 61 62 the length is 3, two bytes wait and the
    // answer is NeedMore; one byte more completes the message.
    if (!m_bad && m_pending < 0 && m_buffer.size() - m_offset >= 4) {
        const qint32 length = qFromLittleEndian<qint32>(m_buffer.constData() + m_offset);
        m_offset += 4;
        if (length < 0 || length > GdsWire::MaxMessageLength) {
            // With a wrong length there is no telling where the next message starts, so the state
            // lasts. The reason is kept too, and each later call gives it again.
            m_bad = true;
            m_why = QStringLiteral("message length %1 outside 0..%2").arg(length).arg(GdsWire::MaxMessageLength);
        }
        m_pending = length;
    }
    if (m_bad) {
        if (why)
            *why = m_why;
        return Bad;
    }
    // A length of 0 passes at once and yields an empty message, which Parse reports as Empty.
    if (m_pending < 0 || m_buffer.size() - m_offset < m_pending)
        return NeedMore;
    if (message)
        *message = m_buffer.mid(m_offset, m_pending);
    m_offset += m_pending;
    m_pending = -1;
    // When everything is consumed the buffer is emptied at once, and the next append has nothing
    // to move.
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    return Message;
}

void GdsFrameCutter::clear()
{
    m_buffer.clear();
    m_offset = 0;
    // Back to -1 and not 0, because 0 is a valid length and would produce an empty message. This
    // method is the only way out of the bad state.
    m_pending = -1;
    m_bad = false;
    m_why.clear();
}

} // namespace QXX
} // namespace jvl
