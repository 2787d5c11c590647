/*
 * Links tag updates to storage: a tracker subscription filed by name hears the tag's updates, and
 * the slot passes that tracker to the virtual WriteValues. Reading and writing are empty here, so
 * a derived store overrides them and inherits the tracking. The table of trackers is shared by
 * TrackValues, RemoveTracking and the slot.
 */
#include <jorvcore/tags/retain.h>

#include <jorvcore/tags/subscription.h>

namespace jvl {

Retain::Retain(QObject *parent) : QObject(parent)
{
}

Retain::~Retain()
{
    m_tracked.clear();
}

// For example, Plant/Line.Speed becomes Plant_Line_Speed; names that differ only in these
// characters share one key.
QString Retain::MangledKey(QString name)
{
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

bool Retain::ReadValues(QString, JorvVArray &)
{
    return false;
}

bool Retain::ReadValues(Subscription *)
{
    return false;
}

bool Retain::TrackValues(Subscription *subscription)
{
    if (!subscription)
        return false;
    const QString name = subscription->getName();
    if (m_tracked.contains(name))
        return false;
    auto *tracker = new Subscription(subscription->getPluginParent(), name, 0, 0, nullptr);
    m_tracked.insert(name, tracker);
    // Every update of the tag stores its whole array; the publication-down marker
    // (index -1, no values) is no update of the values and stores nothing.
    connect(tracker, &SubscriberAbstract::UserAllUpdatesSignal, this,
            [this](const QString &tagName, const JorvVArray &values, int index, const QVariant &source) {
                if (index < 0)
                    return;
                SlotNamedEventOccured(tagName, qint16(index), qint16(values.size()), source);
            });
    // Subscribing comes last, so an update delivered during the call finds the connection and the
    // table entry in place.
    tracker->Subscribe(QVariant(QStringLiteral("NULL")));
    return true;
}

bool Retain::RemoveTracking(Subscription *subscription)
{
    if (!subscription)
        return false;
    // The argument only supplies the name; the object deleted below is the tracker made by
    // TrackValues, not the caller's subscription.
    Subscription *tracker = m_tracked.take(subscription->getName());
    if (!tracker)
        return false;
    disconnect(tracker, nullptr, this, nullptr);
    delete tracker;
    return true;
}

void Retain::WriteValues(QString, JorvVArray)
{
}

void Retain::WriteValues(Subscription *)
{
}

void Retain::SlotNamedEventOccured(QString name, qint16, qint16, QVariant)
{
    // A name without a tracker yields null and is ignored, for example after RemoveTracking.
    Subscription *tracker = m_tracked.value(name);
    if (tracker)
        WriteValues(tracker);
}

QVariantList Retain::ConvertToQVariantList(const JorvVArray &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const QVariant &value : values)
        list.append(value);
    return list;
}

JorvVArray Retain::ConvertToJorvVAarray(QVariantList &list)
{
    JorvVArray values;
    values.reserve(list.size());
    for (const QVariant &value : list)
        values.append(value);
    return values;
}

} // namespace jvl
