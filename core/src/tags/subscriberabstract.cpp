/*
 * Turns a publisher's update into calls of the virtual handlers and into signals, and a write
 * request into a signal that carries the stored user data. An update enters through
 * NotifyUpdatePluginsSlot, passes post_update on a copy unless that is known to have no effect,
 * and ends in deliver. A publisher's announcement sets the initial flag, which the next delivery
 * reads and then clears. The window limits only UserUpdateSignal and UserUpdateWithNameSignal; the
 * handlers and UserAllUpdatesSignal do not depend on it.
 */
#include <jorvcore/tags/subscriberabstract.h>

#include <jorvcore/tags/subscriberabstract_p.h>


namespace jvl {


namespace {

// Whether post_update would do anything: hooks are attached, or a derived class
// overrides it. Without either, an update needs no copy of its own. The override test
// uses GCC's bound member function conversion; other compilers always copy.
bool runsPostUpdate(SubscriberAbstract *subscriber)
{
    if (subscriber->hasUpdateCtorsAttached())
        return true;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    using Fn = void (*)(PSAbstract *, JorvVArray &, int, QVariant &);
    // The plain object serves only to look up the address of the base version. The subscriber's
    // version is resolved through its dynamic type, so a different address means an override.
    static PSAbstract plain(nullptr, PSAbstract::Subscriber, QString());
    static const Fn basePostUpdate = reinterpret_cast<Fn>(plain.*(&PSAbstract::post_update));
    PSAbstract *self = subscriber;
    return reinterpret_cast<Fn>(self->*(&PSAbstract::post_update)) != basePostUpdate;
#pragma GCC diagnostic pop
#else
    return true;
#endif
}

} // namespace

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
    // Close must come before the delete, while the guard is still reachable through d. The guard
    // is shared, so another holder can keep it beyond d and still find it closed.
    d->guard->Close();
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
    if (!runsPostUpdate(this)) {
        deliver(pluginId, entryId, i1, index, updateSource);
        return;
    }
    // The hooks (or an override of post_update) may change the values: they work on a
    // copy of the subscriber's own.
    JorvVArray values(i1);
    // The source is copied as well because post_update takes it by reference; deliver then passes
    // on whatever the hooks left in both.
    QVariant source(updateSource);
    post_update(values, index, source);
    deliver(pluginId, entryId, values, index, source);
}

void SubscriberAbstract::deliver(PLUGINID pluginId, JORVID entryId, const JorvVArray &values,
                                 int index, const QVariant &updateSource)
{
    // Index -1 reaches the handlers as index 0 with status -1. Index 3 gives status 1 while the
    // initial flag is set and 0 afterwards.
    const int status = index == -1 ? -1 : (d->initial ? 1 : 0);
    const int effective = index == -1 ? 0 : index;
    const int n = values.size();
    // The first value of an array fixes the type only while none is known: a type set through
    // setInitialType stays, and an empty array leaves it open.
    if (n > 0 && d->initialType.load() == int(QVariant::Invalid))
        d->initialType = int(values.at(0).type());

    // The handlers run before the signals, so a derived class that stores the values has them
    // ready for the slots. The window is read after the handlers, so a change made there already
    // counts for this update.
    UserNotification(pluginId, entryId, values, effective, updateSource);
    const QString name = getName();
    UserNotificationWithName(name, values, effective, status, updateSource);

    const int w = getIndex();
    const int c = getCount();
    const qint64 first = effective;
    const qint64 last = qint64(effective) + n - 1;
    // The test looks at the first and last index of the update. With window (2, 3), indices 2 to
    // 4, three values from 0 end at 2 and match, while two values end at 1 and do not. The 64-bit
    // sums keep large indices from overflowing.
    const bool touches = (w <= first && first < qint64(w) + c)
        || (n > 0 && w <= last && last < qint64(w) + c)
        || (w == 0 && c == 0);
    if (touches) {
        emit UserUpdateSignal(values, effective, updateSource);
        emit UserUpdateWithNameSignal(name, values, effective, status, updateSource);
    }
    emit UserAllUpdatesSignal(name, values, effective, updateSource);
    d->initial = false;
}

void SubscriberAbstract::SlotPublisherConnectsInitialUpdate(PLUGINID pluginId, JORVID entryId,
                                                            const UserDataProperty &property)
{
    // Going through the virtual method lets a derived class reset its own state too, as
    // StaticSubscription does with its armed flag.
    UserInitialUpdate(pluginId, entryId, property);
}

void SubscriberAbstract::SlotHasSubscriberConnectedEvent(int connections)
{
    Q_UNUSED(connections);
}

} // namespace jvl
