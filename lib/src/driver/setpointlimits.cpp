#include <jorvlib/setpointlimits.h>

#include <jorvlib/elementconversions.h>

#include <QtCore/QMutexLocker>
#include <QtCore/QStringList>

namespace jvl {

namespace {

// A write of a whole beam names at most this many zones in its line.
constexpr int kNamedZones = 8;

} // namespace

double PositionLimits::limited(double value) const
{
    if (!isSet() || value != value)
        return value;
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}

QString LimitSetpoints(JorvVArray &values, int index, const PositionLimits &limits)
{
    if (!limits.isSet())
        return QString();
    QStringList named;
    int count = 0;
    for (int k = 0; k < values.size(); ++k) {
        double written = 0.0;
        // Texts that do not read as numbers are the handlers' to refuse.
        if (!elements::ToDouble(values.at(k), &written))
            continue;
        const double taken = limits.limited(written);
        if (taken == written)
            continue;
        values[k] = QVariant(taken);
        if (++count <= kNamedZones)
            named << QStringLiteral("zone %1 %2 -> %3").arg(index + k + 1).arg(written).arg(taken);
    }
    if (count == 0)
        return QString();
    QString text = QStringLiteral("%1 set-point(s) outside %2 to %3 limited: %4")
                       .arg(count).arg(limits.minimum).arg(limits.maximum).arg(named.join(QStringLiteral(", ")));
    if (count > kNamedZones)
        text += QStringLiteral(" and %1 more").arg(count - kNamedZones);
    return text;
}

void SharedPositionLimits::set(const PositionLimits &limits)
{
    QMutexLocker locker(&m_lock);
    m_limits = limits;
}

PositionLimits SharedPositionLimits::get() const
{
    QMutexLocker locker(&m_lock);
    return m_limits;
}

} // namespace jvl
