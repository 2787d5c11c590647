/*
 * Pulls set-points into their permitted range in place and returns one log text about what was
 * changed, or a null string when nothing was. Each element is matched to a zone by its offset from
 * the start index, and a zone's own limits go before the common ones. SharedPositionLimits keeps
 * both kinds of limits behind a mutex and runs the same routine under it.
 */
#include <jorvlib/setpointlimits.h>

#include <jorvlib/elementconversions.h>

#include <QtCore/QMutexLocker>
#include <QtCore/QStringList>

namespace jvl {

namespace {

// A write of a whole beam names at most this many zones in its line.
constexpr int kNamedZones = 8;

} // namespace

// NaN, the one value unequal to itself, comes back unchanged, as does any value when no limits are
// set. With 10 to 50, 60 gives 50 and 5 gives 10.
double PositionLimits::limited(double value) const
{
    if (!isSet() || value != value)
        return value;
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}

QString LimitSetpoints(JorvVArray &values, int index, const PositionLimits &limits)
{
    return LimitSetpoints(values, index, limits, QVector<PositionLimits>());
}

// With index 4, values 20 and 60 and common limits 10 to 50, the second value belongs to zone
// index 5 and the text reads "1 set-point(s) outside 10 to 50 limited: zone 6 60 -> 50".
QString LimitSetpoints(JorvVArray &values, int index, const PositionLimits &common, const QVector<PositionLimits> &zones)
{
    if (!common.isSet() && zones.isEmpty())
        return QString();
    struct Taken
    {
        int zone;
        double written;
        double taken;
        PositionLimits limits;
    };
    QVector<Taken> named;
    int count = 0;
    bool shared = true;
    for (int k = 0; k < values.size(); ++k) {
        double written = 0.0;
        // Texts that do not read as numbers are the handlers' to refuse.
        if (!elements::ToDouble(values.at(k), &written))
            continue;
        // Added in 64 bits so that a large index cannot overflow; a zone outside the list falls
        // back to the common limits.
        const qint64 zone = qint64(index) + k;
        const PositionLimits own = zone >= 0 && zone < zones.size() ? zones.at(int(zone)) : PositionLimits();
        const PositionLimits &limits = own.isSet() ? own : common;
        const double taken = limits.limited(written);
        if (taken == written)
            continue;
        values[k] = QVariant(taken);
        // Compared before the cap on names, so a differing range past the eighth zone still
        // counts. Once ranges differ, each named zone shows its own.
        if (count > 0 && limits != named.first().limits)
            shared = false;
        if (++count <= kNamedZones)
            named.append({int(zone) + 1, written, taken, limits});
    }
    if (count == 0)
        return QString();
    QStringList parts;
    for (const Taken &t : qAsConst(named)) {
        QString part = QStringLiteral("zone %1 %2 -> %3").arg(t.zone).arg(t.written).arg(t.taken);
        if (!shared)
            part += QStringLiteral(" (%1 to %2)").arg(t.limits.minimum).arg(t.limits.maximum);
        parts << part;
    }
    const QString range = shared ? QStringLiteral("%1 to %2").arg(named.first().limits.minimum).arg(named.first().limits.maximum)
                                 : QStringLiteral("their zones' limits");
    QString text = QStringLiteral("%1 set-point(s) outside %2 limited: %3").arg(count).arg(range, parts.join(QStringLiteral(", ")));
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

void SharedPositionLimits::setZones(const QVector<PositionLimits> &zones)
{
    QMutexLocker locker(&m_lock);
    m_zones = zones;
}

QString SharedPositionLimits::limit(JorvVArray &values, int index) const
{
    // Held for the whole pass, so that one array is not limited by a mix of old and new limits.
    QMutexLocker locker(&m_lock);
    return LimitSetpoints(values, index, m_limits, m_zones);
}

} // namespace jvl
