#include <jorvcore/messagecodex.h>

#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QIODevice>
#include <QtCore/QMetaType>

namespace jvl {

namespace {

// Nesting of lists and maps inside a value; deeper values are refused so that a hostile
// frame cannot exhaust the stack of the reader.
constexpr int kMaxVariantDepth = 32;

// Smallest encodings, used to bound counts before walking them: a QVariant is at least
// its type id and null flag, a string at least its byte count.
constexpr qint64 kMinVariantBytes = 5;
constexpr qint64 kMinStringBytes = 4;

void prepare(QDataStream &s)
{
    s.setVersion(MessageCodex::StreamVersion);
    s.setByteOrder(QDataStream::LittleEndian);
}

// Walks an encoded body without allocating, checking every count and length against
// the bytes that are really there. Only value types with a known, checkable encoding
// pass; they are exactly the ones QDataStream can then read without over-allocating.
class WireScanner
{
public:
    explicit WireScanner(const QByteArray &body)
        : m_data(reinterpret_cast<const uchar *>(body.constData())), m_size(body.size())
    {
    }

    QString error;

    qint64 remaining() const { return m_size - m_pos; }

    bool skip(qint64 bytes, const char *what)
    {
        if (bytes < 0 || bytes > remaining())
            return fail(QStringLiteral("%1 needs %2 bytes, %3 left").arg(QLatin1String(what)).arg(bytes).arg(remaining()));
        m_pos += bytes;
        return true;
    }

    bool uint32(quint32 *value, const char *what)
    {
        if (remaining() < 4)
            return fail(QStringLiteral("%1 cut short").arg(QLatin1String(what)));
        const uchar *p = m_data + m_pos;
        *value = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
        m_pos += 4;
        return true;
    }

    bool int32(qint32 *value, const char *what)
    {
        quint32 u = 0;
        if (!uint32(&u, what))
            return false;
        if (value)
            *value = qint32(u);
        return true;
    }

    bool string(const char *what)
    {
        quint32 bytes = 0;
        if (!uint32(&bytes, what))
            return false;
        if (bytes == 0xffffffffu)
            return true; // null string
        if (bytes & 1u)
            return fail(QStringLiteral("%1 has an odd byte count %2").arg(QLatin1String(what)).arg(bytes));
        return skip(bytes, what);
    }

    bool byteArray(const char *what)
    {
        quint32 bytes = 0;
        if (!uint32(&bytes, what))
            return false;
        if (bytes == 0xffffffffu)
            return true; // null array
        return skip(bytes, what);
    }

    bool count(quint32 n, qint64 minBytesEach, const char *what)
    {
        if (qint64(n) * minBytesEach > remaining())
            return fail(QStringLiteral("%1 count %2 exceeds the %3 bytes left").arg(QLatin1String(what)).arg(n).arg(remaining()));
        return true;
    }

    bool variant(int depth)
    {
        if (depth > kMaxVariantDepth)
            return fail(QStringLiteral("value nested deeper than %1").arg(kMaxVariantDepth));
        quint32 type = 0;
        if (!uint32(&type, "value type"))
            return false;
        if (!skip(1, "value null flag"))
            return false;
        switch (type) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return true;
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::SChar:
            return skip(1, "value");
        case QMetaType::QChar:
        case QMetaType::Short:
        case QMetaType::UShort:
            return skip(2, "value");
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::QTime:
            return skip(4, "value");
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float: // written as a double at the default precision
        case QMetaType::Long:  // written as a 64-bit integer
        case QMetaType::ULong:
        case QMetaType::QDate:
        case QMetaType::QPoint:
        case QMetaType::QSize:
            return skip(8, "value");
        case QMetaType::QRect:
        case QMetaType::QLine:
        case QMetaType::QPointF:
        case QMetaType::QSizeF:
        case QMetaType::QUuid:
            return skip(16, "value");
        case QMetaType::QRectF:
        case QMetaType::QLineF:
            return skip(32, "value");
        case QMetaType::QString:
            return string("text value");
        case QMetaType::QByteArray:
        case QMetaType::QUrl:
            return byteArray("byte array value");
        case QMetaType::QDateTime: {
            if (!skip(12, "date-time value"))
                return false;
            if (!skip(1, "date-time spec"))
                return false;
            const uchar spec = m_data[m_pos - 1];
            if (spec == Qt::LocalTime || spec == Qt::UTC)
                return true;
            if (spec == Qt::OffsetFromUTC)
                return skip(4, "date-time offset");
            return fail(QStringLiteral("date-time with time spec %1 is not accepted").arg(spec));
        }
        case QMetaType::QStringList: {
            quint32 n = 0;
            if (!uint32(&n, "text list count") || !count(n, kMinStringBytes, "text list"))
                return false;
            for (quint32 i = 0; i < n; ++i)
                if (!string("text list entry"))
                    return false;
            return true;
        }
        case QMetaType::QVariantList: {
            quint32 n = 0;
            if (!uint32(&n, "list count") || !count(n, kMinVariantBytes, "list"))
                return false;
            for (quint32 i = 0; i < n; ++i)
                if (!variant(depth + 1))
                    return false;
            return true;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            quint32 n = 0;
            if (!uint32(&n, "map count") || !count(n, kMinStringBytes + kMinVariantBytes, "map"))
                return false;
            for (quint32 i = 0; i < n; ++i)
                if (!string("map key") || !variant(depth + 1))
                    return false;
            return true;
        }
        default:
            return fail(QStringLiteral("value type %1 is not accepted on the peer link").arg(type));
        }
    }

    bool values(qint32 *valueCount = nullptr)
    {
        qint32 n = 0;
        if (!int32(&n, "value count"))
            return false;
        if (valueCount)
            *valueCount = n;
        if (n < 0)
            return fail(QStringLiteral("negative value count %1").arg(n));
        if (!count(quint32(n), kMinVariantBytes, "value array"))
            return false;
        for (qint32 i = 0; i < n; ++i)
            if (!variant(0))
                return false;
        return true;
    }

    bool property()
    {
        for (int i = 0; i < 5; ++i)
            if (!variant(0))
                return false;
        return true;
    }

private:
    bool fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    const uchar *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

enum class Layout { Command, Handle, Update, NewName, Publish, Error };

bool scan(const QByteArray &body, Layout layout, QString *why)
{
    WireScanner s(body);
    bool ok = s.int32(nullptr, "command");
    switch (layout) {
    case Layout::Command:
        break;
    case Layout::Handle:
        ok = ok && s.int32(nullptr, "handle");
        break;
    case Layout::Update: {
        qint32 index = 0;
        ok = ok && s.int32(nullptr, "handle") && s.int32(&index, "index") && s.variant(0);
        qint32 count = 0;
        ok = ok && s.values(&count);
        if (ok && (index < 0 || qint64(index) + count > MessageCodex::MaxWireIndex)) {
            s.error = QStringLiteral("update index %1 with %2 values outside 0..%3")
                          .arg(index).arg(count).arg(MessageCodex::MaxWireIndex);
            ok = false;
        }
        break;
    }
    case Layout::NewName:
        ok = ok && s.string("name") && s.int32(nullptr, "handle") && s.property();
        break;
    case Layout::Publish:
        ok = ok && s.int32(nullptr, "handle") && s.string("name") && s.property() && s.values();
        break;
    case Layout::Error:
        ok = ok && s.variant(0);
        break;
    }
    if (!ok && why)
        *why = s.error;
    return ok;
}

bool scanOk(const QByteArray &body, Layout layout, bool *ok)
{
    const bool good = scan(body, layout, nullptr);
    if (ok)
        *ok = good;
    return good;
}

void writeProperty(QDataStream &s, const UserDataProperty &property)
{
    s << QVariant(int(property.columns));
    s << QVariant(int(property.rows));
    // Only the type id of this value carries information.
    s << QVariant(QVariant::Type(property.type));
    s << QVariant(property.description);
    s << QVariant(property.global);
}

UserDataProperty readProperty(QDataStream &s)
{
    QVariant v[5];
    for (QVariant &x : v)
        s >> x;
    UserDataProperty p;
    bool ok = false;
    p.columns = v[0].toInt(&ok);
    if (!ok)
        p.columns = 0;
    p.rows = v[1].toInt(&ok);
    if (!ok)
        p.rows = 0;
    p.type = int(v[2].type());
    p.description = v[3].toString();
    p.global = v[4].toBool();
    return p;
}

void writeValues(QDataStream &s, const JorvVArray &values)
{
    s << qint32(values.size());
    for (const QVariant &v : values)
        s << v;
}

// Only after the body passed the scanner: every count is then backed by its bytes.
void readValues(QDataStream &s, JorvVArray &values)
{
    qint32 n = 0;
    s >> n;
    values.resize(qMax(0, n));
    for (int i = 0; i < values.size(); ++i)
        s >> values[i];
}

// Writes the placeholder length and the command; finish() fills the length in.
struct Builder
{
    QByteArray bytes;
    QDataStream s{&bytes, QIODevice::ReadWrite};

    explicit Builder(qint32 command)
    {
        prepare(s);
        s << qint32(0) << command;
    }

    QByteArray finish()
    {
        s.device()->seek(0);
        s << qint32(bytes.size() - 4);
        return bytes;
    }
};

struct Reader
{
    QDataStream s;
    explicit Reader(const QByteArray &body) : s(body)
    {
        prepare(s);
    }
    // The scanner and QDataStream must agree; if they ever do not, the body is refused.
    template <typename Record>
    Record done(Record rec, bool *ok)
    {
        if (s.status() != QDataStream::Ok) {
#ifdef JORV_FUZZING
            __builtin_trap(); // the scanner let through what QDataStream cannot read
#endif
            qWarning() << "Peer codec: a checked body did not decode";
            if (ok)
                *ok = false;
            return Record();
        }
        return rec;
    }
};

} // namespace

QByteArray MessageCodex::ConstructAttachToGlobalPub(int handle)
{
    Builder b(CmdAttach);
    b.s << qint32(handle);
    return b.finish();
}

QByteArray MessageCodex::ConstructNewName(const QString &name, int handle, UserDataProperty property)
{
    Builder b(CmdNewName);
    b.s << name << qint32(handle);
    writeProperty(b.s, property);
    return b.finish();
}

QByteArray MessageCodex::ConstructProcedureError(const QVariant &error)
{
    Builder b(CmdProcedureError);
    b.s << error;
    return b.finish();
}

QByteArray MessageCodex::ConstructPublishMessage(const QString &name, int handle,
                                                 UserDataProperty property, const JorvVArray &values)
{
    Builder b(CmdPublish);
    b.s << qint32(handle) << name;
    writeProperty(b.s, property);
    writeValues(b.s, values);
    return b.finish();
}

QByteArray MessageCodex::ConstructPublisherDown(int handle)
{
    Builder b(CmdPublisherDown);
    b.s << qint32(handle);
    return b.finish();
}

QByteArray MessageCodex::ConstructUpdate(int handle, int index, const JorvVArray &values,
                                         const QVariant &userData, int command)
{
    Builder b(command);
    b.s << qint32(handle) << qint32(index) << userData;
    writeValues(b.s, values);
    return b.finish();
}

int MessageCodex::DecodeCMD(const QByteArray &body, bool *ok)
{
    if (!scanOk(body, Layout::Command, ok))
        return 0;
    Reader r(body);
    qint32 command = 0;
    r.s >> command;
    return command;
}

int MessageCodex::DecodeHND(const QByteArray &body, bool *ok)
{
    if (!scanOk(body, Layout::Handle, ok))
        return 0;
    Reader r(body);
    qint32 command = 0, handle = 0;
    r.s >> command >> handle;
    return handle;
}

int MessageCodex::DecodePublisherDown(const QByteArray &body, bool *ok)
{
    return DecodeHND(body, ok);
}

NewName MessageCodex::DecodeNewNames(const QByteArray &body, bool *ok)
{
    NewName rec;
    if (!scanOk(body, Layout::NewName, ok))
        return rec;
    Reader r(body);
    r.s >> rec.command >> rec.name >> rec.handle;
    rec.property = readProperty(r.s);
    return r.done(rec, ok);
}

PublishThis MessageCodex::DecodePublishMessage(const QByteArray &body, bool *ok)
{
    PublishThis rec;
    if (!scanOk(body, Layout::Publish, ok))
        return rec;
    Reader r(body);
    r.s >> rec.command >> rec.handle >> rec.name;
    rec.property = readProperty(r.s);
    readValues(r.s, rec.values);
    return r.done(rec, ok);
}

UpdateEvent MessageCodex::DecodeUpdate(const QByteArray &body, bool *ok)
{
    UpdateEvent rec;
    if (!scanOk(body, Layout::Update, ok))
        return rec;
    Reader r(body);
    r.s >> rec.command >> rec.handle >> rec.index >> rec.userData;
    readValues(r.s, rec.values);
    rec.count = rec.values.size();
    return r.done(rec, ok);
}

ProcedureError MessageCodex::DecodeProcedureError(const QByteArray &body, bool *ok)
{
    ProcedureError rec;
    if (!scanOk(body, Layout::Error, ok))
        return rec;
    Reader r(body);
    r.s >> rec.command >> rec.error;
    return r.done(rec, ok);
}

bool MessageCodex::CheckBody(const QByteArray &body, QString *why)
{
    QString reason;
    if (!scan(body, Layout::Command, &reason)) {
        if (why)
            *why = reason;
        return false;
    }
    Layout layout = Layout::Command;
    switch (DecodeCMD(body)) {
    case CmdProcedureError: layout = Layout::Error; break;
    case CmdAttach:
    case CmdPublisherDown: layout = Layout::Handle; break;
    case CmdUpdateRequest:
    case CmdUpdate: layout = Layout::Update; break;
    case CmdNewName: layout = Layout::NewName; break;
    case CmdPublish: layout = Layout::Publish; break;
    default: return true; // not ours: the receiver ignores it
    }
    if (!scan(body, layout, why))
        return false;
    bool ok = true;
    switch (layout) {
    case Layout::Error: DecodeProcedureError(body, &ok); break;
    case Layout::Update: DecodeUpdate(body, &ok); break;
    case Layout::NewName: DecodeNewNames(body, &ok); break;
    case Layout::Publish: DecodePublishMessage(body, &ok); break;
    default: break;
    }
    if (!ok && why)
        *why = QStringLiteral("message does not decode");
    return ok;
}

QByteArray MessageCodex::WrapInEnvelope(const QString &key, const QByteArray &message)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::ReadWrite);
    prepare(s);
    // Offset of the wrapped message's length field: two int32 fields and the key.
    const qint32 offset = 8 + 4 + 2 * key.size();
    s << qint32(0) << offset << key << quint32(message.size());
    s.writeRawData(message.constData(), message.size());
    s.device()->seek(0);
    s << qint32(bytes.size() - 4);
    return bytes;
}

MessageCodex::EnvelopeResult MessageCodex::UnwrapEnvelope(const QByteArray &envelopeBody,
                                                          const QString &key, QByteArray *body)
{
    body->clear();
    // Received bytes: int32 P, QString key, uint32 M at P - 4, the message at P.
    WireScanner scanner(envelopeBody);
    qint32 offset = 0;
    if (!scanner.int32(&offset, "envelope offset") || !scanner.string("envelope key"))
        return EnvelopeMalformed;
    if (offset != envelopeBody.size() - scanner.remaining() + 4)
        return EnvelopeMalformed;
    quint32 messageLength = 0;
    if (!scanner.uint32(&messageLength, "envelope message length"))
        return EnvelopeMalformed;
    if (messageLength < 8 || qint64(messageLength) != scanner.remaining())
        return EnvelopeMalformed;

    QDataStream s(envelopeBody);
    prepare(s);
    qint32 p = 0;
    QString received;
    s >> p >> received;
    if (received != key)
        return EnvelopeWrongKey;

    // The wrapped message's own length field must agree with the envelope.
    const QByteArray message = envelopeBody.mid(offset);
    QDataStream m(message);
    prepare(m);
    qint32 inner = 0;
    m >> inner;
    if (inner != qint32(messageLength) - 4)
        return EnvelopeMalformed;
    *body = message.mid(4);
    return EnvelopeOk;
}

} // namespace jvl
