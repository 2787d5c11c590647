/*
 * Turns integers, strings and variants into the bytes of a peer message and back, copying memory
 * for the common types and going through a QDataStream for the rest. The writer appends to the
 * caller's array, except for int32At(), which fills in a field written earlier. The reader moves
 * one position through the body, and both the direct reads and the stream keep it up to date. A
 * failed read clears a flag that is never set again, after which reads return zero or empty
 * values, so a caller can read a run of fields and check ok() once at the end.
 */
#include "wirevalues_p.h"

#include <jorvcore/peer/messagecodex.h>

#include <QtCore/QDataStream>
#include <QtCore/QtEndian>

#include <cstring>

namespace jvl {
namespace Internal {

namespace {

void prepare(QDataStream &s)
{
    // Streamed and directly copied fields sit side by side in one message, so both settings must
    // agree with the direct code; a QDataStream left alone would write big-endian.
    s.setVersion(MessageCodex::StreamVersion);
    s.setByteOrder(QDataStream::LittleEndian);
}

template <typename T>
void appendLittle(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, int(sizeof(T)));
}

// QString's own UTF-16 is the wire's only on a little-endian host.
constexpr bool kLittleHost = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

// Longest text kept for sharing with the next message of the same thread.
constexpr quint32 kSharedTextBytes = 256;

} // namespace

void WireWriter::int32(qint32 value)
{
    appendLittle(m_out, value);
}

// The four bytes must already exist: the offset is not checked and the array does not grow.
void WireWriter::int32At(int offset, qint32 value)
{
    qToLittleEndian(value, m_out.data() + offset);
}

void WireWriter::string(const QString &text)
{
    if (!kLittleHost) {
        // Without Append the stream would start at offset 0 and write over the fields already
        // there.
        QDataStream s(&m_out, QIODevice::WriteOnly | QIODevice::Append);
        prepare(s);
        s << text;
        return;
    }
    // Null and empty stay distinct: null is the length 0xffffffff alone, empty is the length 0.
    // "ab" is the length 4, then 61 00 62 00.
    if (text.isNull()) {
        appendLittle(m_out, quint32(0xffffffffu));
        return;
    }
    const int bytes = text.size() * int(sizeof(QChar));
    appendLittle(m_out, quint32(bytes));
    m_out.append(reinterpret_cast<const char *>(text.constData()), bytes);
}

void WireWriter::variant(const QVariant &value)
{
    // A QVariant is its type id, its null flag, then its value in the type's encoding.
    const QVariant::Private &d = value.data_ptr();
    const int type = int(d.type);
    const void *data = value.constData();
    const auto header = [&] {
        appendLittle(m_out, quint32(type));
        m_out.append(char(d.is_null ? 1 : 0));
    };
    // A value of fixed width, stored as T in the variant.
    const auto fixed = [&](auto stored) {
        using T = decltype(stored);
        header();
        T v;
        // Copies the bits without converting them, so a double stays exact: 1.0 goes out as
        // 0x3ff0000000000000, low byte first.
        std::memcpy(&v, data, sizeof v);
        appendLittle(m_out, v);
    };
    switch (type) {
    case QMetaType::UnknownType:
        header();
        return;
    case QMetaType::Bool:
        header();
        m_out.append(char(*static_cast<const bool *>(data) ? 1 : 0));
        return;
    case QMetaType::Int:
        return fixed(qint32());
    case QMetaType::UInt:
        return fixed(quint32());
    case QMetaType::LongLong:
        return fixed(qint64());
    case QMetaType::ULongLong:
    case QMetaType::Double:  // its bits
        return fixed(quint64());
    case QMetaType::QString:
        if (kLittleHost) {
            header();
            string(*static_cast<const QString *>(data));
            return;
        }
        break;
    default:
        break;
    }
    // The stream writes the type id and null flag itself, so header() must not be called on this
    // path.
    QDataStream s(&m_out, QIODevice::WriteOnly | QIODevice::Append);
    prepare(s);
    s << value;
}

void WireWriter::values(const JorvVArray &values)
{
    int32(values.size());
    for (const QVariant &v : values)
        variant(v);
}

WireReader::WireReader(const QByteArray &body, Mode mode)
    : m_body(body), m_data(reinterpret_cast<const uchar *>(body.constData())), m_size(body.size()),
      m_mode(mode)
{
}

WireReader::~WireReader() = default;

bool WireReader::take(qint64 bytes, const uchar **at)
{
    // Compares with the bytes left instead of adding to m_pos, so a huge length cannot overflow.
    // At position 8 of a 10-byte body a request for 4 fails and the position stays at 8.
    if (!m_ok || bytes < 0 || bytes > m_size - m_pos) {
        m_ok = false;
        return false;
    }
    *at = m_data + m_pos;
    m_pos += bytes;
    return true;
}

qint32 WireReader::int32()
{
    return little<qint32>();
}

QString WireReader::string()
{
    const uchar *p = nullptr;
    if (!take(4, &p))
        return QString();
    const quint32 bytes = qFromLittleEndian<quint32>(p);
    if (bytes == 0xffffffffu)
        return QString();
    if (bytes == 0)
        return QString(QLatin1String(""));  // empty, not null, as QDataStream reads it
    // UTF-16 takes two bytes a character, so an odd length is malformed. take() also runs before
    // the text is allocated, which keeps a false length from reserving more than the body holds.
    if ((bytes & 1u) || !take(qint64(bytes), &p)) {
        m_ok = false;
        return QString();
    }
    if (!kLittleHost) {
        m_pos -= 4 + qint64(bytes);
        return streamed().toString();
    }
    // Texts repeat from message to message (the writer's name in every update): the last
    // one read in this thread is shared instead of allocated again.
    thread_local QString lastText;
    if (uint(lastText.size()) * 2 == bytes && std::memcmp(lastText.constData(), p, bytes) == 0)
        return lastText;
    QString text(int(bytes / 2), Qt::Uninitialized);
    std::memcpy(text.data(), p, bytes);
    // 256 bytes are 128 characters; a longer text is not kept, so the thread does not hold on to
    // its memory after the message is done.
    if (bytes <= kSharedTextBytes)
        lastText = text;
    return text;
}

QVariant WireReader::streamed()
{
    if (!m_ok)
        return QVariant();
    if (m_mode == Direct) {
        // QDataStream reads only what the scanner has checked.
        m_streamFound = true;
        m_ok = false;
        return QVariant();
    }
    if (!m_stream) {
        m_stream.reset(new QDataStream(m_body));
        prepare(*m_stream);
    }
    // Direct reads advance m_pos without telling the stream, so it is positioned before each use
    // and its end position is taken back afterwards.
    m_stream->device()->seek(m_pos);
    QVariant value;
    *m_stream >> value;
    if (m_stream->status() != QDataStream::Ok) {
        m_ok = false;
        return QVariant();
    }
    m_pos = m_stream->device()->pos();
    return value;
}

QVariant WireReader::variant()
{
    const qint64 start = m_pos;
    const uchar *p = nullptr;
    if (!take(5, &p))
        return QVariant();
    const quint32 type = qFromLittleEndian<quint32>(p);
    const bool null = p[4] != 0;
    QVariant value;
    switch (type) {
    case QMetaType::UnknownType:
        return QVariant();
    case QMetaType::Bool:
        value = QVariant(little<quint8>() != 0);
        break;
    case QMetaType::Int:
        value = QVariant(little<qint32>());
        break;
    case QMetaType::UInt:
        value = QVariant(little<quint32>());
        break;
    case QMetaType::LongLong:
        value = QVariant(little<qint64>());
        break;
    case QMetaType::ULongLong:
        value = QVariant(little<quint64>());
        break;
    case QMetaType::Double: {
        const quint64 bits = little<quint64>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        value = QVariant(d);
        break;
    }
    case QMetaType::QString:
        if (!kLittleHost) {
            m_pos = start;
            return streamed();
        }
        value = QVariant(string());
        break;
    default:
        // Goes back over the five bytes just read, because the stream expects the type id and null
        // flag in front of the value.
        m_pos = start;
        return streamed();
    }
    // A short read has left a zero or empty value here, which must not pass for one that was sent.
    if (!m_ok)
        return QVariant();
    // QVariant::load keeps the flag as it was written.
    value.data_ptr().is_null = null;
    return value;
}

// Yields either all the values or an empty array, never a part. A count of 1000 with 40 bytes left
// is refused, as it needs at least 5000, before resize() allocates anything.
void WireReader::values(JorvVArray &out)
{
    const qint32 n = int32();
    // The count must be backed by the smallest encoding of that many values.
    if (!m_ok || n < 0 || qint64(n) * 5 > m_size - m_pos) {
        m_ok = false;
        out.clear();
        return;
    }
    out.resize(n);
    for (int i = 0; i < n && m_ok; ++i)
        out[i] = variant();
    if (!m_ok)
        out.clear();
}

} // namespace Internal
} // namespace jvl
