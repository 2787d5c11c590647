/*
 * Receives updates for one subscription and passes them on as method calls and signals. An update
 * enters through NotifyUpdatePluginsSlot, runs through the attached hooks if there are any, and
 * ends in deliver, which calls the two notification methods before it emits the signals. Writes go
 * the other way: RequestUpdate only emits a signal with the values and the user data, and changes
 * nothing here. A connecting publisher raises the initial flag, which marks the next delivery as
 * the first.
 */
#include "subscriberabstract.h"

#include "guarded_p.h"

#include <atomic>

namespace jvl {

class SubscriberAbstractPrivate
{
public:
    // Atomic, so they may be set while a delivery runs. Index and count are still loaded one after
    // the other, so a change of both can be seen half done.
    std::atomic<int> count{0};
    std::atomic<int> index{0};
    std::atomic<int> initialType{int(QVariant::Invalid)};
    // Owned by the subscriber's thread.
    bool initial = true;
    // The default is a text and not an invalid QVariant; it goes out with each RequestUpdate until
    // Subscribe or setUserData replaces it.
    QVariant userData{QStringLiteral("NULL")};
};

SubscriberAbstract::SubscriberAbstract(PluginInterface *plugin, QString name, int index, int count,
                                       QObject *parent)
    : QObject(parent), PSAbstract(plugin, PSAbstract::Subscriber, name),
      d(new SubscriberAbstractPrivate)
{
    d->index = index;
    d->count = count;
}

SubscriberAbstract::~SubscriberAbstract()
{
    delete d;
    d = nullptr;
}

void SubscriberAbstract::Subscribe(QVariant userData)
{
    d->userData = userData;
}

void SubscriberAbstract::UserNotification(PLUGINID pluginId, JORVID entryId,
                                          const JorvVArray &values, int index,
                                          QVariant updateSource)
{
    Q_UNUSED(pluginId);
    Q_UNUSED(entryId);
    Q_UNUSED(values);
    Q_UNUSED(index);
    Q_UNUSED(updateSource);
}

void SubscriberAbstract::UserNotificationWithName(QString name, const JorvVArray &values, int index,
                                                  int publisherStatus, QVariant updateSource)
{
    Q_UNUSED(name);
    Q_UNUSED(values);
    Q_UNUSED(index);
    Q_UNUSED(publisherStatus);
    Q_UNUSED(updateSource);
}

void SubscriberAbstract::UserInitialUpdate(PLUGINID pluginId, JORVID entryId,
                                           UserDataProperty property)
{
    Q_UNUSED(pluginId);
    Q_UNUSED(entryId);
    // Makes the next delivery report status 1 again, also after earlier deliveries had cleared the
    // flag.
    d->initial = true;
    setDataProperty(property);
}

void SubscriberAbstract::RequestUpdate(JorvVArray &values, int index)
{
    emit NotifyRequestUpdatePluginsSignal(values, index, d->userData);
}

void SubscriberAbstract::RequestUpdate(QVariant value, int index)
{
    JorvVArray values;
    values.append(value);
    emit NotifyRequestUpdatePluginsSignal(values, index, d->userData);
}

void SubscriberAbstract::setIndex(int index)
{
    d->index = index;
}

void SubscriberAbstract::setCount(int count)
{
    d->count = count;
}

int SubscriberAbstract::getIndex()
{
    return d->index;
}

int SubscriberAbstract::getCount()
{
    return d->count;
}

QVariant::Type SubscriberAbstract::getInitialType()
{
    return QVariant::Type(d->initialType.load());
}

void SubscriberAbstract::setInitialType(QVariant::Type type)
{
    d->initialType = int(type);
}

QVariant SubscriberAbstract::userData() const
{
    return d->userData;
}

void SubscriberAbstract::setUserData(const QVariant &userData)
{
    d->userData = userData;
}

void SubscriberAbstract::NotifyUpdatePluginsSlot(PLUGINID pluginId, JORVID entryId,
                                                 const JorvVArray &i1, int index, int count,
                                                 const QVariant &updateSource)
{
    Q_UNUSED(count); // the number of values in the array is what counts
    if (hasUpdateCtors()) {
        // The hooks may change the values: they work on a copy of the subscriber's own.
        JorvVArray values(i1);
        // post_update takes the source by non-const reference, so it needs a copy as well.
        QVariant source(updateSource);
        post_update(values, index, source);
        deliver(pluginId, entryId, values, index, source);
    } else {
        // Without hooks the caller's array is passed through by reference and no copy is made.
        deliver(pluginId, entryId, i1, index, updateSource);
    }
}

void SubscriberAbstract::deliver(PLUGINID pluginId, JORVID entryId, const JorvVArray &values,
                                 int index, const QVariant &updateSource)
{
    // Index -1 is a marker and not a position: it gives status -1 and is delivered as index 0.
    // Otherwise the status is 1 for the first delivery and 0 for later ones. UserNotification gets
    // no status, so it cannot tell the marker from a real index 0.
    const int status = index == -1 ? -1 : (d->initial ? 1 : 0);
    const int effective = index == -1 ? 0 : index;
    const int n = values.size();
    // The type is taken from the first value that has one. An invalid first element leaves it at
    // Invalid, so the next delivery tries again.
    if (n > 0 && d->initialType.load() == int(QVariant::Invalid))
        d->initialType = int(values.at(0).type());

    UserNotification(pluginId, entryId, values, effective, updateSource);
    const QString name = getName();
    UserNotificationWithName(name, values, effective, status, updateSource);

    const int w = getIndex();
    const int c = getCount();
    const qint64 first = effective;
    // In 64 bits, so an index near the int limit cannot wrap. An empty update puts last one before
    // first, which is why the test on last below also asks for n > 0.
    const qint64 last = qint64(effective) + n - 1;
    const bool touches = (w <= first && first < qint64(w) + c)
        || (n > 0 && w <= last && last < qint64(w) + c)
        || (w == 0 && c == 0);
    // A subscription with index 0 and count 0 takes updates at any position.
    if (touches) {
        emit UserUpdateSignal(values, effective, updateSource);
        emit UserUpdateWithNameSignal(name, values, effective, status, updateSource);
    }
    // Sent whatever the subscription's index and count are.
    emit UserAllUpdatesSignal(name, values, effective, updateSource);
    d->initial = false;
}

void SubscriberAbstract::SlotPublisherConnectsInitialUpdate(PLUGINID pluginId, JORVID entryId,
                                                            const UserDataProperty &property)
{
    UserInitialUpdate(pluginId, entryId, property);
}

void SubscriberAbstract::SlotHasSubscriberConnectedEvent(int connections)
{
    Q_UNUSED(connections);
}

} // namespace jvl
