/*
 * Checks a serialised value array by moving a read position over the bytes, without building the
 * values. values() reads the count and calls variant() for each value, which calls itself for
 * lists and maps; they all advance through skip() and uint32(), which test the remaining length
 * first. The first failure is kept in error, and false travels straight back up, so a scanner that
 * has failed should not be used further.
 */
#ifndef JORV_WIRESCANNER_P_H
#define JORV_WIRESCANNER_P_H

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace jvl {
namespace Internal {

// Nesting of lists and maps inside a value; deeper values are refused so that a hostile
// frame cannot exhaust the stack of the reader.
constexpr int kMaxVariantDepth = 32;

// Smallest encodings, used to bound counts before walking them: a QVariant is at least
// its type id and null flag, a string at least its byte count.
constexpr qint64 kMinVariantBytes = 5;
constexpr qint64 kMinStringBytes = 4;

// Walks an encoded body without allocating, checking every count and length against
// the bytes that are really there. Only value types with a known, checkable encoding
// pass; they are exactly the ones QDataStream can then read without over-allocating.
class WireScanner
{
public:
    // Keeps a bare pointer into body, so the byte array must outlive the scanner and stay
    // unmodified while it is in use.
    explicit WireScanner(const QByteArray &body)
        : m_data(reinterpret_cast<const uchar *>(body.constData())), m_size(body.size())
    {
    }

    QString error;

    qint64 remaining() const { return m_size - m_pos; }

    // Compares with what is left instead of adding to the position first, so a huge length cannot
    // overflow the sum. On failure the position stays put.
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
        // Assembled byte by byte, lowest first, so neither host byte order nor alignment matters:
        // 01 02 00 00 gives 513.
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

    // The length prefix counts bytes, not characters, and the text is UTF-16: "ab" is the number 4
    // followed by 4 bytes. An odd count would split a character unit.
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

    // Refuses a count that cannot fit even if each entry had its smallest size: 1000 values need
    // at least 5000 bytes. This also bounds the caller's loop. The product is taken in 64 bits,
    // where a 32-bit count times these small sizes cannot overflow.
    bool count(quint32 n, qint64 minBytesEach, const char *what)
    {
        if (qint64(n) * minBytesEach > remaining())
            return fail(QStringLiteral("%1 count %2 exceeds the %3 bytes left").arg(QLatin1String(what)).arg(n).arg(remaining()));
        return true;
    }

    bool variant(int depth)
    {
        // Top-level values have depth 0 and each list or map adds one, so depth 32 still passes
        // and 33 is refused.
        if (depth > kMaxVariantDepth)
            return fail(QStringLiteral("value nested deeper than %1").arg(kMaxVariantDepth));
        quint32 type = 0;
        if (!uint32(&type, "value type"))
            return false;
        // The flag is stepped over whatever its value; the payload follows even for a null value,
        // so the cases below do not depend on it.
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
            // Eight bytes of date and four of time come before the one-byte time spec.
            if (!skip(12, "date-time value"))
                return false;
            if (!skip(1, "date-time spec"))
                return false;
            // skip() has already moved past the spec, so it is the byte just before the position.
            // It decides whether an offset follows; a spec with a named time zone is refused.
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
            // An entry is a key and a value, so at least 4 + 5 = 9 bytes.
            if (!uint32(&n, "map count") || !count(n, kMinStringBytes + kMinVariantBytes, "map"))
                return false;
            for (quint32 i = 0; i < n; ++i)
                if (!string("map key") || !variant(depth + 1))
                    return false;
            return true;
        }
        default:
            return fail(QStringLiteral("value type %1 is not accepted").arg(type));
        }
    }

    // Entry point for a whole array. A single int takes 13 bytes: count 4, type 4, null flag 1,
    // payload 4. Bytes left over afterwards are no error; remaining() tells how many.
    bool values(qint32 *valueCount = nullptr)
    {
        qint32 n = 0;
        if (!int32(&n, "value count"))
            return false;
        if (valueCount)
            *valueCount = n;
        // Must come before the cast to unsigned below, which would turn -1 into 4294967295.
        // valueCount has been set by then, even for a refused count.
        if (n < 0)
            return fail(QStringLiteral("negative value count %1").arg(n));
        if (!count(quint32(n), kMinVariantBytes, "value array"))
            return false;
        for (qint32 i = 0; i < n; ++i)
            if (!variant(0))
                return false;
        return true;
    }

    // Expects five values in a row, each of any accepted type; which type stands in which place is
    // not checked here.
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
        // Keeps the earliest reason, the one closest to the bad bytes. Returning false lets
        // callers write the check and the message in one return statement.
        if (error.isEmpty())
            error = why;
        return false;
    }

    const uchar *m_data;
    qint64 m_size;
    // Stays between 0 and m_size, because it moves only after a length check has passed.
    qint64 m_pos = 0;
};

} // namespace Internal
} // namespace jvl

#endif
