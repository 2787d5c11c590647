#include "adsclientpublication.h"

#include "adsaddress.h"
#include "adsclientinstance.h"

#include <jorvlib/conversions.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/vmath.h>


namespace jvl {

namespace {

const double kTolerance = 1e-06;

} // namespace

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
    m_valueType = AdsValueType::FromName(typeName, m_valueType.elementSize);
    UserDataProperty property(comment, 1, 1, m_valueType.type, true);
    const uint32_t size = symbol().size;
    if (typeName.startsWith(QLatin1String("ARRAY ")) && m_valueType.elementSize != 0)
        property.columns = qMax(1, int(size / uint32_t(m_valueType.elementSize)));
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
    JorvVArray values = m_valueType.Decode(sample, s.size);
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
    // A value the symbol's type does not hold is refused whole: never cut, wrapped or sent as 0.
    // A text that is no number at all leaves its element as it is, the others are taken.
    QVector<int> left;
    for (int i = 0; i < values.size(); ++i) {
        if (m_valueType.TakesNumbers() && !elements::IsNumber(values.at(i))) {
            left.append(i);
            continue;
        }
        QString range;
        if (!m_valueType.Fits(values.at(i), &range)) {
            m_instance->Log(1, elements::UnfitElementLine(getName(), index + i, values.at(i), range,
                                                          QStringLiteral("the PLC's %1").arg(m_typeName)));
            return false;
        }
    }
    JorvVArray current;
    RequestData(current, 0, getCount());
    // The element left goes out with the value in force, as every element outside the window
    // does, and the tag keeps that value.
    for (int i : qAsConst(left)) {
        m_instance->Log(1, elements::NoNumberLine(getName(), index + i, values.at(i), QStringLiteral("its element")));
        values[i] = current.value(index + i);
    }
    if (algo::vmath::IdenticalArray(values, current, index, kTolerance))
        return true;
    JorvVArray merged = current;
    for (int i = 0; i < values.size() && index + i < merged.size(); ++i)
        merged[index + i] = values.at(i);
    const QByteArray buffer = m_valueType.Encode(merged, s.size);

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
