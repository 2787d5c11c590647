#include "adsvaluetype.h"

#include <jorvlib/conversions.h>

#include <QtCore/QStringList>
#include <QtCore/QtEndian>

#include <cstring>

namespace jvl {

namespace {

struct TypeRow
{
    const char *word;
    int code;
    int elementSize;
    QVariant::Type type;
};

// The VARIANT type that holds the same range as each PLC type up to BOOL.
const VARTYPE kFieldTypes[] = {VT_EMPTY, VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2,
                               VT_UI4,   VT_UI8, VT_R4, VT_R8, VT_BOOL};
static_assert(sizeof(kFieldTypes) / sizeof(kFieldTypes[0]) == AdsValueType::Bool + 1, "one VARIANT type per code");

using T = AdsValueType;

const TypeRow kTypes[] = {
    {"SINT", T::Sint, 1, QVariant::Int},          {"INT8", T::Sint, 1, QVariant::Int},
    {"INT", T::Int, 2, QVariant::Int},            {"INT16", T::Int, 2, QVariant::Int},
    {"DINT", T::Dint, 4, QVariant::Int},          {"INT32", T::Dint, 4, QVariant::Int},
    {"LINT", T::Lint, 8, QVariant::LongLong},     {"INT64", T::Lint, 8, QVariant::LongLong},
    {"USINT", T::Usint, 1, QVariant::UInt},       {"UINT8", T::Usint, 1, QVariant::UInt},
    {"BYTE", T::Usint, 1, QVariant::UInt},        {"UINT", T::Uint, 2, QVariant::UInt},
    {"UINT16", T::Uint, 2, QVariant::UInt},       {"WORD", T::Uint, 2, QVariant::UInt},
    {"UDINT", T::Udint, 4, QVariant::UInt},       {"UINT32", T::Udint, 4, QVariant::UInt},
    {"DWORD", T::Udint, 4, QVariant::UInt},       {"ULINT", T::Ulint, 8, QVariant::ULongLong},
    {"UINT64", T::Ulint, 8, QVariant::ULongLong}, {"LWORD", T::Ulint, 8, QVariant::ULongLong},
    {"REAL", T::Real, 4, QVariant::Double},       {"REAL32", T::Real, 4, QVariant::Double},
    {"LREAL", T::Lreal, 8, QVariant::Double},     {"REAL64", T::Lreal, 8, QVariant::Double},
    {"BOOL", T::Bool, 1, QVariant::Bool},
};

QString LastWord(const QString &typeName)
{
    const QStringList words = typeName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.last();
}

template <typename V>
V Get(const char *at)
{
    return qFromLittleEndian<V>(at);
}

template <typename V>
void Put(char *at, V value)
{
    qToLittleEndian(value, at);
}

} // namespace

AdsValueType AdsValueType::FromName(const QString &typeName, int elementSize)
{
    AdsValueType t;
    t.elementSize = elementSize;
    const QString word = LastWord(typeName);
    for (const TypeRow &row : kTypes) {
        if (word == QLatin1String(row.word)) {
            t.code = row.code;
            t.elementSize = row.elementSize;
            t.type = row.type;
            return t;
        }
    }
    if (!word.startsWith(QLatin1String("STRING")))
        return t;
    t.code = String;
    t.type = QVariant::String;
    const int open = word.indexOf(QLatin1Char('('));
    const int close = word.indexOf(QLatin1Char(')'), open + 1);
    bool ok = false;
    const uint length = open >= 0 && close > open ? word.mid(open + 1, close - open - 1).toUInt(&ok, 10) : 0;
    if (ok && length < 65536)
        t.elementSize = int(length) + 1;
    return t;
}

int AdsTypeCode(const QString &typeName)
{
    return AdsValueType::FromName(typeName).code;
}

JorvVArray AdsValueType::Decode(const QByteArray &bytes, uint32_t size) const
{
    JorvVArray values;
    if (code == Unsupported || elementSize < 1)
        return values;
    const int n = int(qMin<uint32_t>(size, uint32_t(bytes.size())) / uint32_t(elementSize));
    for (int i = 0; i < n; ++i) {
        const char *at = bytes.constData() + i * elementSize;
        switch (code) {
        case Sint: values.append(int(qint8(*at))); break;
        case Int: values.append(int(Get<qint16>(at))); break;
        case Dint: values.append(int(Get<qint32>(at))); break;
        case Lint: values.append(qlonglong(Get<qint64>(at))); break;
        case Usint: values.append(int(quint8(*at))); break;
        case Uint: values.append(int(Get<quint16>(at))); break;
        case Udint: values.append(uint(Get<quint32>(at))); break;
        case Ulint: values.append(qulonglong(Get<quint64>(at))); break;
        case Real: {
            float f;
            std::memcpy(&f, at, 4);
            values.append(f);
            break;
        }
        case Lreal: {
            double d;
            std::memcpy(&d, at, 8);
            values.append(d);
            break;
        }
        case Bool: values.append(*at != 0); break;
        case String: values.append(QString::fromLatin1(at, int(qstrnlen(at, uint(elementSize))))); break;
        default: break;
        }
    }
    return values;
}

bool AdsValueType::Fits(const QVariant &value, QString *range) const
{
    if (code == String) {
        // STRING(n) holds n characters and the terminator.
        const QString text = value.toString();
        if (range)
            *range = QStringLiteral("at most %1 Latin-1 characters").arg(qMax(0, elementSize - 1));
        if (text.size() > elementSize - 1)
            return false;
        for (const QChar c : text)
            if (c.unicode() > 0xFF)
                return false;
        return true;
    }
    if (code <= Unsupported || code > Bool) {
        if (range)
            *range = QStringLiteral("no value");
        return false;
    }
    return Conversions::QVariantFitsVarType(value, kFieldTypes[code], range);
}

QByteArray AdsValueType::Encode(const JorvVArray &values, uint32_t size) const
{
    QByteArray buffer(int(size), '\0');
    for (int i = 0; i < values.size() && elementSize > 0 && (i + 1) * elementSize <= buffer.size(); ++i) {
        char *at = buffer.data() + i * elementSize;
        const QVariant &v = values.at(i);
        bool ok = true;
        switch (code) {
        case Sint: { const int x = v.toInt(&ok); if (ok) *at = char(x & 0xFF); break; }
        case Int: { const int x = v.toInt(&ok); if (ok) Put<quint16>(at, quint16(x & 0xFFFF)); break; }
        case Dint: { const int x = v.toInt(&ok); if (ok) Put<qint32>(at, x); break; }
        case Lint: { const qlonglong x = v.toLongLong(&ok); if (ok) Put<qint64>(at, x); break; }
        case Usint: { const uint x = v.toUInt(&ok); if (ok) *at = char(x & 0xFF); break; }
        case Uint: { const uint x = v.toUInt(&ok); if (ok) Put<quint16>(at, quint16(x & 0xFFFF)); break; }
        case Udint: { const uint x = v.toUInt(&ok); if (ok) Put<quint32>(at, x); break; }
        case Ulint: { const qulonglong x = v.toULongLong(&ok); if (ok) Put<quint64>(at, x); break; }
        case Real: { const float x = v.toFloat(&ok); if (ok) std::memcpy(at, &x, 4); break; }
        case Lreal: { const double x = v.toDouble(&ok); if (ok) std::memcpy(at, &x, 8); break; }
        case Bool: *at = v.toBool() ? 1 : 0; break;
        case String: {
            // STRING(n) holds n characters and the terminator.
            const QByteArray text = v.toString().toLatin1().left(elementSize - 1);
            std::memcpy(at, text.constData(), size_t(text.size()));
            break;
        }
        default: break;
        }
    }
    return buffer;
}

} // namespace jvl
