/*
 * Works on arrays of QVariant: mathematics in place, statistics, rearranging, comparing, and
 * conversion to and from the stored byte blob. The element functions and statistics share one
 * path: window turns count and index into a range, and elements that do not convert to a number
 * are passed over. Statistics answer 0.0 when nothing usable is left, which a caller cannot tell
 * from a real 0. Blobs are written by hand in Qt's stream layout for plain numbers and by
 * QDataStream for other types, while reading goes through QDataStream after a check, so both sides
 * must keep the same format.
 */
#include <jorvlib/vmath.h>

#include <jorvcore/base/valuestreamcheck.h>

#include <QtCore/QDataStream>
#include <QtCore/QStringList>
#include <QtCore/QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace jvl {
namespace algo {

namespace {

// The blob's stream settings; fixed for every database ever written.
constexpr int kBlobStreamVersion = 17;
// Absolute distance up to which an element counts as the value to ignore.
constexpr double kIgnoreTolerance = 1e-6;

struct Window
{
    int begin = 0;
    int end = 0;  // exclusive
    bool valid() const { return begin < end; }
};

// A count of 0 or less means up to the end, and a longer count is cut there: size 5, index 3,
// count 10 gives 3 to 5. A bad index gives the empty window 0 to 0, so the callers' loops do not
// run. Comparing count with size - index avoids the overflow that index + count could cause.
Window window(int size, int count, int index)
{
    Window w;
    if (index < 0 || index >= size)
        return w;
    w.begin = index;
    w.end = (count <= 0 || count > size - index) ? size : index + count;
    return w;
}

// A changed element becomes a double whatever it was before, so an int or a numeric string loses
// its type. An element that is not numeric or fails inDomain keeps both value and type.
template <typename Fn, typename Domain>
void elementWise(JorvVArray &values, int count, int index, Fn fn, Domain inDomain)
{
    const Window w = window(values.size(), count, index);
    for (int i = w.begin; i < w.end; ++i) {
        bool ok = false;
        const double x = values[i].toDouble(&ok);
        if (ok && inDomain(x))
            values[i] = QVariant(fn(x));
    }
}

template <typename Fn>
void elementWise(JorvVArray &values, int count, int index, Fn fn)
{
    elementWise(values, count, index, fn, [](double) { return true; });
}

// Numeric elements of the window that pass the filter, in order.
template <typename Filter>
QVector<double> numeric(const JorvVArray &values, int count, int index, Filter keep)
{
    QVector<double> out;
    const Window w = window(values.size(), count, index);
    for (int i = w.begin; i < w.end; ++i) {
        bool ok = false;
        const double x = values[i].toDouble(&ok);
        if (ok && keep(x))
            out.append(x);
    }
    return out;
}

// The element at index seeds the search, so if it is not numeric the result is 0.0 whatever
// follows. A NaN there stays the result, because comparisons with NaN are false; a later NaN is
// passed over for the same reason.
QVariant extreme(const JorvVArray &values, int count, int index, bool highest)
{
    if (index < 0 || index >= values.size())
        return QVariant(0.0);
    bool ok = false;
    double result = values[index].toDouble(&ok);
    if (!ok)
        return QVariant(0.0);
    for (double x : numeric(values, count, index, [](double) { return true; })) {
        if (highest ? x > result : x < result)
            result = x;
    }
    return QVariant(result);
}

// Unlike extreme, this one starts from the first element that survives the filter, so a
// non-numeric element at index does no harm. NaN elements drop out with the ignored ones, since
// their distance to ign is not greater than the tolerance. An ignore value that is not numeric
// gives 0.0, not the plain extreme.
QVariant extremeIgnoring(const JorvVArray &values, const QVariant &ignore, int count, int index,
                         bool highest)
{
    bool ok = false;
    const double ign = ignore.toDouble(&ok);
    if (!ok)
        return QVariant(0.0);
    const QVector<double> xs = numeric(values, count, index, [ign](double x) {
        return std::fabs(x - ign) > kIgnoreTolerance;
    });
    if (xs.isEmpty())
        return QVariant(0.0);
    double result = xs.first();
    for (double x : xs) {
        if (highest ? x > result : x < result)
            result = x;
    }
    return QVariant(result);
}

double sum(const QVector<double> &xs)
{
    double s = 0.0;
    for (double x : xs)
        s += x;
    return s;
}

// Sample variance, divided by n - 1, from the sum and the sum of squares in one pass: 2, 4, 6 give
// 12 and 56, then (56 - 144 / 3) / 2 = 4. Fewer than two values give 0.0, which also keeps the
// divisor from being zero.
QVariant variance(const QVector<double> &xs)
{
    const int n = xs.size();
    if (n < 2)
        return QVariant(0.0);
    double s1 = 0.0;
    double s2 = 0.0;
    for (double x : xs) {
        s1 += x;
        s2 += x * x;
    }
    // Rounding can push the difference of nearly equal sums slightly below zero; fabs keeps the
    // result from being negative.
    return QVariant(std::fabs((s2 - s1 * s1 / n) / (n - 1)));
}

// Reader and writer both need this before the first value. The byte order matters most:
// QDataStream is big-endian by default, while the hand-written paths put little-endian bytes.
void prepare(QDataStream &stream)
{
    stream.setVersion(kBlobStreamVersion);
    stream.setByteOrder(QDataStream::LittleEndian);
}

// Writes the value blob straight into a byte array: the plain number types every tag
// uses byte for byte as Qt's data stream writes them (encoding is most of what a store
// costs), everything else through Qt's own writer.
class BlobWriter
{
public:
    // The blob starts with the number of values in 4 bytes. A value then takes 4 bytes of type, 1
    // null byte and up to 8 of number, so three doubles make 4 + 3 * 13 = 43 bytes.
    explicit BlobWriter(int n)
    {
        m_out.resize(4 + n * 13);  // room for n plain numbers
        m_data = m_out.data();
        m_pos = 0;
        put<quint32>(quint32(n));
    }

    // Reads QVariant's internal layout directly, so it depends on the Qt in use keeping that
    // layout. The cases must put the same bytes as the stream operator would, or the reader loses
    // its place: an Int takes 4 + 1 + 4 = 9 bytes, a Bool 6.
    void append(const QVariant &v)
    {
        const QVariant::Private &d = v.data_ptr();
        const quint32 type = d.type;
        // The stored value, read the way QVariant::constData() does, without the call.
        const void *value = d.is_shared ? d.data.shared->ptr : static_cast<const void *>(&d.data);
        switch (type) {
        case QMetaType::Double:
            header(type, d.is_null);
            putDouble(*static_cast<const double *>(value));
            return;
        case QMetaType::Float:  // widened to double, as the stream's double precision does
            header(type, d.is_null);
            putDouble(double(*static_cast<const float *>(value)));
            return;
        case QMetaType::Int:
            header(type, d.is_null);
            put<qint32>(*static_cast<const int *>(value));
            return;
        case QMetaType::UInt:
            header(type, d.is_null);
            put<quint32>(*static_cast<const uint *>(value));
            return;
        case QMetaType::LongLong:
            header(type, d.is_null);
            put<qint64>(*static_cast<const qlonglong *>(value));
            return;
        case QMetaType::ULongLong:
            header(type, d.is_null);
            put<quint64>(*static_cast<const qulonglong *>(value));
            return;
        case QMetaType::Bool:
            header(type, d.is_null);
            put<quint8>(*static_cast<const bool *>(value) ? 1 : 0);
            return;
        default: {
            // Cuts off the unused room first, because the stream appends at the end of the array
            // and would otherwise leave a gap of stray bytes.
            m_out.resize(m_pos);
            {
                // The inner block ends the stream before m_out is resized again below.
                QDataStream stream(&m_out, QIODevice::WriteOnly | QIODevice::Append);
                prepare(stream);
                stream << v;
            }
            m_pos = m_out.size();
            // Leaves a little room for the next value; put enlarges the array when that runs out.
            m_out.resize(m_pos + 64);
            m_data = m_out.data();
            return;
        }
        }
    }

    // Trims the unused room and gives the array away. m_data is not refreshed, so the writer is
    // finished after this call.
    QByteArray take()
    {
        m_out.resize(m_pos);
        return std::move(m_out);
    }

private:
    // The room reserved by the constructor is enough while the values are plain numbers; growth is
    // needed once append's default case has cut it back. Doubling keeps the number of
    // reallocations low, and m_data must be fetched again because resize may move the bytes.
    template <typename T>
    Q_ALWAYS_INLINE void put(T value)
    {
        if (Q_UNLIKELY(m_pos + int(sizeof(T)) > m_out.size())) {
            m_out.resize(qMax(m_out.size() * 2, m_pos + 64));
            m_data = m_out.data();
        }
        qToLittleEndian(value, m_data + m_pos);
        m_pos += int(sizeof(T));
    }
    // Copies the bit pattern, so NaN and negative zero come through unchanged and the byte order
    // can be handled as for an integer.
    void putDouble(double x)
    {
        quint64 bits;
        std::memcpy(&bits, &x, sizeof bits);
        put<quint64>(bits);
    }
    Q_ALWAYS_INLINE void header(quint32 type, bool isNull)
    {
        put<quint32>(type);
        put<quint8>(isNull ? 1 : 0);
    }

    QByteArray m_out;
    char *m_data = nullptr;  // m_out's bytes, refreshed after every resize
    int m_pos = 0;
};

QByteArray encodeBlobMixed(const QVariant *values, int n)
{
    BlobWriter writer(n);
    for (int i = 0; i < n; ++i)
        writer.append(values[i]);
    return writer.take();
}

// Writes the blob into out (its storage reused when it has room).
void encodeBlob(const QVariant *values, int n, QByteArray &out)
{
    // An array of doubles, what nearly every stored tag holds, goes in one pass of 13 bytes a
    // value: type, null flag, the number. Anything else takes the general writer.
    constexpr int kDoubleBytes = 4 + 1 + 8;
    if (n > (std::numeric_limits<int>::max() - 4) / kDoubleBytes) {
        out = encodeBlobMixed(values, n);
        return;
    }
    out.resize(4 + n * kDoubleBytes);
    char *p = out.data();
    qToLittleEndian(quint32(n), p);
    p += 4;
    for (int i = 0; i < n; ++i) {
        // One value that is not an inline double abandons the pass: what was written so far is
        // replaced by a fresh blob from the general writer, starting again at the first value.
        const QVariant::Private &d = values[i].data_ptr();
        if (d.type != QMetaType::Double || d.is_shared) {
            out = encodeBlobMixed(values, n);
            return;
        }
        quint64 bits;
        std::memcpy(&bits, &d.data.d, sizeof bits);
        qToLittleEndian(quint32(QMetaType::Double), p);
        p[4] = d.is_null ? 1 : 0;
        qToLittleEndian(bits, p + 5);
        p += kDoubleBytes;
    }
}

} // namespace

// There is no domain test here, so a number outside -1 to 1 becomes NaN instead of keeping its
// value as in Log and Sqrt.
void vmath::ACos(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::acos(x); });
}

void vmath::Atan(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::atan(x); });
}

// count has no effect: the window runs from index to the end. Numbers at or beyond -1 and 1 stay
// as they are, which keeps the quotient finite and positive; 0.5 becomes 0.5 * ln(3), about 0.549.
void vmath::AtanH(JorvVArray &values, int /*count*/, int index)
{
    elementWise(values, 0, index, [](double x) { return 0.5 * std::log((1.0 + x) / (1.0 - x)); },
                [](double x) { return x > -1.0 && x < 1.0; });
}

void vmath::Cos(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::cos(x); });
}

void vmath::CosH(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::cosh(x); });
}

void vmath::Exp(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::exp(x); });
}

void vmath::Fabs(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return x >= 0.0 ? x : -x; });
}

void vmath::Floor(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::floor(x); });
}

// Zero and negative numbers keep their old value, so the array may afterwards hold logarithms next
// to untouched elements.
void vmath::Log(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::log(x); },
                [](double x) { return x > 0.0; });
}

void vmath::Sin(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::sin(x); });
}

void vmath::SinH(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::sinh(x); });
}

void vmath::Sqrt(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::sqrt(x); },
                [](double x) { return x >= 0.0; });
}

void vmath::Tan(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::tan(x); });
}

void vmath::TanH(JorvVArray &values, int count, int index)
{
    elementWise(values, count, index, [](double x) { return std::tanh(x); });
}

// Replaces elements of whatever type, numeric or not, without conversion.
void vmath::Fill(JorvVArray &values, QVariant value, int count, int index)
{
    const Window w = window(values.size(), count, index);
    for (int i = w.begin; i < w.end; ++i)
        values[i] = value;
}

namespace {

// Unlike elementWise, this keeps integer, bool and character types. A bool goes to true on +1 and
// to false on -1 whatever it was.
QVariant step(const QVariant &v, int delta)
{
    switch (v.userType()) {
    case QMetaType::Bool:
        return QVariant(delta > 0);
    case QMetaType::Int:
        // Adding as unsigned makes overflow wrap, where signed overflow would be undefined:
        // 2147483647 plus 1 gives -2147483648. A delta of -1 becomes 4294967295, and adding that
        // wraps round to one less.
        return QVariant(int(quint32(v.toInt()) + quint32(delta)));
    case QMetaType::UInt:
        return QVariant(v.toUInt() + quint32(delta));
    case QMetaType::LongLong:
        // delta is widened with its sign before it turns unsigned; going straight from a 32-bit
        // unsigned value would add 4294967295 instead of taking 1 away.
        return QVariant(qlonglong(quint64(v.toLongLong()) + quint64(qint64(delta))));
    case QMetaType::ULongLong:
        return QVariant(v.toULongLong() + quint64(qint64(delta)));
    case QMetaType::QChar: {
        const QChar c = v.toChar();
        // 'A' is 65 and steps to 'B'. A character above Latin-1 counts as 0, so +1 gives code 1
        // and -1 wraps to 65535.
        const int code = c.row() == 0 ? c.cell() : 0;  // Latin-1 code, else 0
        return QVariant(QChar(ushort(code + delta)));
    }
    default: {
        bool ok = false;
        const double x = v.toDouble(&ok);
        // Floats and numeric strings come back as double; what does not convert is returned
        // unchanged.
        return ok ? QVariant(x + delta) : v;
    }
    }
}

void stepAll(JorvVArray &values, int count, int index, int delta)
{
    const Window w = window(values.size(), count, index);
    for (int i = w.begin; i < w.end; ++i)
        values[i] = step(values[i], delta);
}

} // namespace

void vmath::Inc(JorvVArray &values, int count, int index)
{
    stepAll(values, count, index, 1);
}

void vmath::Dec(JorvVArray &values, int count, int index)
{
    stepAll(values, count, index, -1);
}

// Scales, rounds halves away from zero and scales back: 3.14159 with 2 decimals goes to 314.159,
// 314 and 3.14. Negative decimals count as 0, and more than 9 return x unchanged, which also keeps
// the table index in range. NaN fails the isfinite test and comes back as it is.
double vmath::Round(double x, int decimals)
{
    static const double kPowers[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (decimals < 0)
        decimals = 0;
    if (decimals > 9)
        return x;
    const double factor = kPowers[decimals];
    const double scaled = x * factor;
    if (!std::isfinite(scaled))
        return x;  // too large to carry any fraction; scaling would overflow
    return std::round(scaled) / factor;
}

void vmath::Round(JorvVArray &values, int decimals, int count, int index)
{
    elementWise(values, count, index, [decimals](double x) { return Round(x, decimals); });
}

QVariant vmath::Highest(const JorvVArray &values, int count, int index)
{
    return extreme(values, count, index, true);
}

QVariant vmath::Lowest(const JorvVArray &values, int count, int index)
{
    return extreme(values, count, index, false);
}

// Divides by the number of numeric elements, not by the window's length: 1, "a", 3 give 2.
QVariant vmath::Mean(const JorvVArray &values, int count, int index)
{
    const QVector<double> xs = numeric(values, count, index, [](double) { return true; });
    return QVariant(xs.isEmpty() ? 0.0 : sum(xs) / xs.size());
}

QVariant vmath::Sum(const JorvVArray &values, int count, int index)
{
    return QVariant(sum(numeric(values, count, index, [](double) { return true; })));
}

QVariant vmath::Highest(const JorvVArray &values, QVariant ignore, int count, int index)
{
    return extremeIgnoring(values, ignore, count, index, true);
}

QVariant vmath::Lowest(const JorvVArray &values, QVariant ignore, int count, int index)
{
    return extremeIgnoring(values, ignore, count, index, false);
}

// Ignored elements count neither in the sum nor in the divisor: 0, 4, 8 with 0 ignored give 6. An
// ignore value that is not numeric gives 0.0.
QVariant vmath::Mean(const JorvVArray &values, QVariant ignore, int count, int index)
{
    bool ok = false;
    const double ign = ignore.toDouble(&ok);
    if (!ok)
        return QVariant(0.0);
    const QVector<double> xs = numeric(values, count, index, [ign](double x) {
        return std::fabs(x - ign) > kIgnoreTolerance;
    });
    return QVariant(xs.isEmpty() ? 0.0 : sum(xs) / xs.size());
}

QVariant vmath::Sum(const JorvVArray &values, QVariant ignore, int count, int index)
{
    bool ok = false;
    const double ign = ignore.toDouble(&ok);
    if (!ok)
        return QVariant(0.0);
    return QVariant(sum(numeric(values, count, index, [ign](double x) {
        return std::fabs(x - ign) > kIgnoreTolerance;
    })));
}

QVariant vmath::Variance(const JorvVArray &values, int count, int index)
{
    return variance(numeric(values, count, index, [](double) { return true; }));
}

// Leaves out exact zeros without a tolerance, so 1e-9 still counts, unlike in the overloads that
// take an ignore value.
QVariant vmath::VarianceNZ(const JorvVArray &values, int count, int index)
{
    return variance(numeric(values, count, index, [](double x) { return x != 0.0; }));
}

// Compares values with the stretch of stored that begins at offset; stored may go on beyond it.
// Empty values match as long as offset is not past the end of stored.
bool vmath::IdenticalArray(JorvVArray values, JorvVArray stored, int offset, double tolerance)
{
    if (offset < 0 || values.size() > stored.size() - offset)
        return false;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &a = values[i];
        const QVariant &b = stored[offset + i];
        // One double is enough for a numeric comparison, so an int 3 matches 3.0; a partner that
        // does not convert is a difference.
        if (a.userType() == QMetaType::Double || b.userType() == QMetaType::Double) {
            bool okA = false;
            bool okB = false;
            const double x = a.toDouble(&okA);
            const double y = b.toDouble(&okB);
            // Written as not <= so that a NaN difference fails too: NaN does not match NaN, nor
            // does infinity match infinity.
            if (!okA || !okB || !(std::fabs(x - y) <= tolerance))
                return false;
        } else if (a != b) {
            return false;
        }
    }
    return true;
}

// The result holds just the elements from index on, in reverse order: 1, 2, 3, 4 with index 1
// become 4, 3, 2. A bad index leaves the array untouched and returns false.
bool vmath::Reverse(JorvVArray &values, int index)
{
    if (index < 0 || index >= values.size())
        return false;
    JorvVArray out;
    out.reserve(values.size() - index);
    for (int i = values.size() - 1; i >= index; --i)
        out.append(values[i]);
    values = out;
    return true;
}

// Moves the element at index to the end, and those after it close up: 1, 2, 3, 4 with index 1
// become 1, 3, 4, 2. The element is copied first because remove destroys it.
bool vmath::RotateLeft(JorvVArray &values, int index)
{
    if (index < 0 || index >= values.size())
        return false;
    const QVariant taken = values[index];
    values.remove(index);
    values.append(taken);
    return true;
}

// Undoes RotateLeft with the same index: 1, 3, 4, 2 with index 1 become 1, 2, 3, 4. After
// removeLast, index is at most the new size, so the insert stays in range.
bool vmath::RotateRight(JorvVArray &values, int index)
{
    if (index < 0 || index >= values.size())
        return false;
    const QVariant last = values[values.size() - 1];
    values.removeLast();
    values.insert(index, last);
    return true;
}

QList<QVariant> vmath::ConvertToQVariantList(const JorvVArray &values)
{
    QList<QVariant> out;
    out.reserve(values.size());
    for (const QVariant &v : values)
        out.append(v);
    return out;
}

QList<QVariant> vmath::ConvertToQVariantList(const QByteArray &blob)
{
    QList<QVariant> out;
    // Qt's reader trusts its input: only the value types the system writes, with every
    // count and length backed by bytes, reach it.
    if (!CheckValueStream(blob))
        return out;
    QDataStream stream(blob);
    prepare(stream);
    stream >> out;
    // A read that failed partway gives an empty list, not the values read so far. The caller sees
    // the same result for a rejected blob and for one with no values.
    if (stream.status() != QDataStream::Ok)
        out.clear();
    return out;
}

QByteArray vmath::ConvertToStream(const JorvVArray &values)
{
    QByteArray blob;
    encodeBlob(values.constData(), values.size(), blob);
    return blob;
}

// Lets a caller that stores repeatedly pass the same array and save allocations; its previous
// content is overwritten.
void vmath::ConvertToStream(const JorvVArray &values, QByteArray &blob)
{
    encodeBlob(values.constData(), values.size(), blob);
}

// Goes value by value through BlobWriter; the bytes are the same as for an array with the same
// values.
QByteArray vmath::ConvertToStream(const QList<QVariant> &values)
{
    BlobWriter writer(values.size());
    for (const QVariant &v : values)
        writer.append(v);
    return writer.take();
}

// A size below 1 takes the length of the list; otherwise the result has exactly size elements, cut
// off or with the rest left as constructed. This holds for an unreadable blob too: with size 4 it
// still gives 4 elements.
JorvVArray vmath::ConvertToJorvVArray(const QByteArray &blob, int size)
{
    const QList<QVariant> list = ConvertToQVariantList(blob);
    const int n = size < 1 ? list.size() : size;
    JorvVArray out(n);
    for (int i = 0; i < n && i < list.size(); ++i)
        out[i] = list.at(i);
    return out;
}

JorvVArray vmath::ConvertToJorvVArray(const QList<QVariant> &values, int size)
{
    // Differs from the blob overload: an empty list gives an empty array even when a size is asked
    // for.
    if (values.isEmpty())
        return JorvVArray();
    const int n = size < 1 ? values.size() : size;
    JorvVArray out(n);
    for (int i = 0; i < n && i < values.size(); ++i)
        out[i] = values.at(i);
    return out;
}

} // namespace algo
} // namespace jvl
