#include "adsclientpublication.h"

#include "adsaddress.h"
#include "adsclientinstance.h"

#include <jorvlib/conversions.h>
#include <jorvlib/vmath.h>

#include <QtCore/QStringList>
#include <QtCore/QtEndian>

#include <cstring>

namespace jvl {

namespace {

enum TypeCode { Sint = 1, Int, Dint, Lint, Usint, Uint, Udint, Ulint, Real, Lreal, Bool, String };

const double kTolerance = 1e-06;

struct TypeRow
{
    const char *word;
    int code;
    int elementSize;
    QVariant::Type type;
};

const TypeRow kTypes[] = {
    {"SINT", Sint, 1, QVariant::Int},        {"INT8", Sint, 1, QVariant::Int},
    {"INT", Int, 2, QVariant::Int},          {"INT16", Int, 2, QVariant::Int},
    {"DINT", Dint, 4, QVariant::Int},        {"INT32", Dint, 4, QVariant::Int},
    {"LINT", Lint, 8, QVariant::LongLong},   {"INT64", Lint, 8, QVariant::LongLong},
    {"USINT", Usint, 1, QVariant::UInt},     {"UINT8", Usint, 1, QVariant::UInt},
    {"BYTE", Usint, 1, QVariant::UInt},      {"UINT", Uint, 2, QVariant::UInt},
    {"UINT16", Uint, 2, QVariant::UInt},     {"WORD", Uint, 2, QVariant::UInt},
    {"UDINT", Udint, 4, QVariant::UInt},     {"UINT32", Udint, 4, QVariant::UInt},
    {"DWORD", Udint, 4, QVariant::UInt},     {"ULINT", Ulint, 8, QVariant::ULongLong},
    {"UINT64", Ulint, 8, QVariant::ULongLong}, {"LWORD", Ulint, 8, QVariant::ULongLong},
    {"REAL", Real, 4, QVariant::Double},     {"REAL32", Real, 4, QVariant::Double},
    {"LREAL", Lreal, 8, QVariant::Double},   {"REAL64", Lreal, 8, QVariant::Double},
    {"BOOL", Bool, 1, QVariant::Bool},
};

QString LastWord(const QString &typeName)
{
    const QStringList words = typeName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.last();
}

const TypeRow *RowOf(const QString &word)
{
    for (const TypeRow &row : kTypes)
        if (word == QLatin1String(row.word))
            return &row;
    return nullptr;
}

template <typename T>
T Get(const char *at)
{
    return qFromLittleEndian<T>(at);
}

template <typename T>
void Put(char *at, T value)
{
    qToLittleEndian(value, at);
}

} // namespace

int AdsTypeCode(const QString &typeName)
{
    const QString word = LastWord(typeName);
    if (const TypeRow *row = RowOf(word))
        return row->code;
    return word.startsWith(QLatin1String("STRING")) ? String : 0;
}

AdsClientPublication::AdsClientPublication(AdsClientInstance *instance, const QString &tagName, const AmsAddr &server,
                                           int32_t port, const Symbol &symbol, const QString &typeName,
                                           const QString &comment, bool ignoreOwnUpdates, QObject *parent)
    : Publication(instance->Plugin(), parent), m_instance(instance), m_server(server), m_port(port), m_symbol(symbol),
      m_typeName(typeName), m_ignoreOwnUpdates(ignoreOwnUpdates)
{
    const UserDataProperty property = DataPropertyFromType(typeName, comment);
    JorvVArray values(property.columns * property.rows);
    Publish(true, tagName, property, values);
}

AdsClientPublication::~AdsClientPublication() = default;

UserDataProperty AdsClientPublication::DataPropertyFromType(const QString &typeName, const QString &comment)
{
    UserDataProperty property(comment, 1, 1, QVariant::Invalid, true);
    const QString word = LastWord(typeName);
    m_typeCode = AdsTypeCode(typeName);
    if (const TypeRow *row = RowOf(word)) {
        m_elementSize = row->elementSize;
        property.type = row->type;
    } else if (m_typeCode == String) {
        property.type = QVariant::String;
        const int open = word.indexOf(QLatin1Char('('));
        const int close = word.indexOf(QLatin1Char(')'), open + 1);
        bool ok = false;
        const uint length = open >= 0 && close > open ? word.mid(open + 1, close - open - 1).toUInt(&ok, 10) : 0;
        if (ok && length < 65536)
            m_elementSize = int(length) + 1;
    }
    const uint32_t size = symbol().size;
    if (typeName.startsWith(QLatin1String("ARRAY ")) && m_elementSize != 0)
        property.columns = qMax(1, int(size / uint32_t(m_elementSize)));
    return property;
}

bool AdsClientPublication::RefreshDataProperty(const QString &typeName, const QString &comment)
{
    m_typeName = typeName;
    const UserDataProperty property = DataPropertyFromType(typeName, comment);
    const UserDataProperty current = getDataProperty();
    if (property.columns == current.columns && property.rows == current.rows &&
        property.description == current.description && property.type == current.type &&
        property.global == current.global)
        return false;
    Republish(JorvVArray(property.columns * property.rows), property);
    return true;
}

void AdsClientPublication::SetSymbol(const Symbol &symbol)
{
    QMutexLocker lock(&m_mutex);
    m_symbol = symbol;
}

AdsClientPublication::Symbol AdsClientPublication::symbol() const
{
    QMutexLocker lock(&m_mutex);
    return m_symbol;
}

int AdsClientPublication::EchoCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_pendingEchoes.size();
}

JorvVArray AdsClientPublication::Decode(const QByteArray &bytes) const
{
    JorvVArray values;
    const int size = int(qMin<uint32_t>(symbol().size, uint32_t(bytes.size())));
    const int n = m_elementSize > 0 ? size / m_elementSize : 0;
    for (int i = 0; i < n; ++i) {
        const char *at = bytes.constData() + i * m_elementSize;
        switch (m_typeCode) {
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
        case String: values.append(QString::fromLatin1(at, int(qstrnlen(at, uint(m_elementSize))))); break;
        default: break;
        }
    }
    return values;
}

// The whole value; texts inside the window [index, index + count) come back as written.
QByteArray AdsClientPublication::Encode(JorvVArray &values, int index, int count) const
{
    QByteArray buffer(int(symbol().size), '\0');
    for (int i = 0; i < values.size() && m_elementSize > 0 && (i + 1) * m_elementSize <= buffer.size(); ++i) {
        char *at = buffer.data() + i * m_elementSize;
        const QVariant &v = values.at(i);
        bool ok = true;
        switch (m_typeCode) {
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
            const QByteArray text = v.toString().toLatin1().left(m_elementSize - 1);
            std::memcpy(at, text.constData(), size_t(text.size()));
            if (i >= index && i < index + count)
                values[i] = QString::fromLatin1(text);
            break;
        }
        default: break;
        }
    }
    return buffer;
}

void AdsClientPublication::UpdateFromNotification(const QByteArray &sample, const QString &userData)
{
    if (!m_instance->IsConnected())
        return;
    const Symbol s = symbol();
    if (s.access != AdsReadOnly && s.access != AdsReadWrite)
        return;
    {
        // An own write comes back with the bytes written; older pending ones were reported
        // together with it. Other bytes mean the PLC did not report the writes back: what it
        // sends is a genuine change and nothing stays pending.
        QMutexLocker lock(&m_mutex);
        if (!m_pendingEchoes.isEmpty()) {
            const int echo = m_pendingEchoes.indexOf(sample.left(int(s.size)));
            if (echo >= 0) {
                m_pendingEchoes.erase(m_pendingEchoes.begin(), m_pendingEchoes.begin() + echo + 1);
                if (m_ignoreOwnUpdates)
                    return;
            } else {
                m_pendingEchoes.clear();
            }
        }
    }
    JorvVArray values = Decode(sample);
    JorvVArray current;
    RequestData(current, 0, getCount());
    if (!algo::vmath::IdenticalArray(values, current, 0, kTolerance))
        Update(values, 0, userData);
}

bool AdsClientPublication::UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData)
{
    const Symbol s = symbol();
    if (!m_instance->IsConnected() || (s.access != AdsWriteOnly && s.access != AdsReadWrite) || index < 0) {
        m_instance->Log(1, QStringLiteral("write to '%1' refused: %2")
                               .arg(getName(), index < 0 ? QStringLiteral("negative index")
                                               : !m_instance->IsConnected() ? QStringLiteral("ADS link not connected")
                                                                             : QStringLiteral("no write access")));
        return false;
    }
    if (m_instance->VerboseLevel() >= 2)
        m_instance->Log(2, QStringLiteral("update request from '%1' to '%2' %3")
                               .arg(userData.toString(), getName(),
                                    QString::fromLocal8Bit(Conversions::JorvVArray2Local8(
                                        values, index, m_instance->VerboseLevel(), 1, 3))));
    JorvVArray current;
    RequestData(current, 0, getCount());
    if (algo::vmath::IdenticalArray(values, current, index, kTolerance))
        return true;
    JorvVArray merged = current;
    for (int i = 0; i < values.size() && index + i < merged.size(); ++i)
        merged[index + i] = values.at(i);
    const QByteArray buffer = Encode(merged, index, values.size());
    for (int i = 0; i < values.size() && index + i < merged.size(); ++i)
        values[i] = merged.at(index + i);

    // Pending before the write: the PLC may report it back before the write returns.
    {
        QMutexLocker lock(&m_mutex);
        m_pendingEchoes.append(buffer);
        if (m_pendingEchoes.size() > MaxPendingEchoes)
            m_pendingEchoes.removeFirst();
    }
    const int32_t e = AdsSyncWriteReqEx(m_port, &m_server, s.indexGroup, s.indexOffset, uint32_t(buffer.size()),
                                        buffer.constData());
    if (e) {
        {
            QMutexLocker lock(&m_mutex);
            const int at = m_pendingEchoes.lastIndexOf(buffer);
            if (at >= 0)
                m_pendingEchoes.removeAt(at);
        }
        m_instance->LinkWriteFailed(e);
        return false;
    }
    return true;
}

} // namespace jvl
