/*
 * Keeps a name and its latest value behind separate mutexes, hands out copies, and signals after
 * each store.
 */
#include <jorvcore/cloud/veventn.h>

namespace jvl {

VEventN::VEventN(QString name, QObject *parent)
    : QObject(parent), m_name(std::move(name))
{
}

VEventN::VEventN(QString name, QVariant value, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_value(std::move(value))
{
}

VEventN::~VEventN() = default;

QString VEventN::text()
{
    QMutexLocker locker(&m_nameLock);
    return m_name;
}

QVariant VEventN::value()
{
    QMutexLocker locker(&m_valueLock);
    return m_value;
}

void VEventN::FlagEvent(QVariant value)
{
    {
        QMutexLocker locker(&m_valueLock);
        m_value = value;
    }
    // The value lock is already released, so a directly connected slot can call value() without
    // deadlocking; with two racing raises, both signals may carry the later value.
    emit SignalEvent(text(), this->value());
}

} // namespace jvl
