/*
 * Moves a tag's values from writers to listeners. Direct writes end in the array form of Update,
 * which runs the pre-update hooks, records the user data and hands the store to the sender.
 * Requested writes enter through RequestUpdate or the slots: a redundant copy forwards them, while
 * the master runs the post-update hooks, decides, and applies accepted ones through Update.
 * Registration happens once, in a named constructor or in Publish, and the destructor undoes it.
 */
#include <jorvcore/tags/publication.h>

#include <jorvcore/tags/publication_p.h>
#include <jorvcore/tags/safestorage.h>
#include <jorvcore/tags/tagservices_p.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaMethod>

namespace jvl {

static QString namePresentOnlyText()
{
    return QCoreApplication::translate("jvl::Publication",
                                       "Name present only, for values please subscribe");
}

Publication::Publication(PluginInterface *plugin, QString name, UserDataProperty property,
                         QObject *parent)
    : QObject(parent), PSAbstract(plugin, PSAbstract::Publisher, name), d(new PublicationPrivate)
{
    init(true, plugin, property, true);
}

Publication::Publication(bool autoUpdate, PluginInterface *plugin, QString name,
                         UserDataProperty property, QObject *parent)
    : QObject(parent), PSAbstract(plugin, PSAbstract::Publisher, name), d(new PublicationPrivate)
{
    init(autoUpdate, plugin, property, true);
}

Publication::Publication(PluginInterface *plugin, QObject *parent)
    : QObject(parent),
      PSAbstract(plugin, PSAbstract::Publisher, QStringLiteral("Null")),
      d(new PublicationPrivate)
{
    init(false, plugin, UserDataProperty(), false);
}

// Runs inside the constructors, so virtual calls such as setDataProperty do not reach an override
// in a class derived from Publication.
void Publication::init(bool autoUpdate, PluginInterface *plugin, const UserDataProperty &property,
                       bool publish)
{
    d->autoUpdate = autoUpdate;
    d->plugin = plugin;
    // The placeholder occupies index 0 until a write replaces it, so Count is 1 and a reader gets
    // this text before the first update.
    d->values.Store(0, QVariant(namePresentOnlyText()));
    d->pluginId = -1;
    Internal::TagRegistry &registry = Internal::TagRegistry::Get();
    d->entryId = JORVID(registry.NewEntryId());
    if (publish)
        setDataProperty(property);
    if (plugin) {
        Internal::TagOwner::Get().Adopt(plugin, this);
        d->pluginId = Internal::TagOwner::Get().PluginIdOf(plugin);
    }
    if (!publish)
        return;
    d->publishing = true;
    registry.Register(this);
    d->published = true;
    emit SignalPublisherConnectsInitialUpdate(d->pluginId, d->entryId, property);
}

Publication::~Publication()
{
    // The guard for writes posted by other threads closes before anything they would use is torn
    // down.
    d->guard->Close();
    Internal::TagOwner::Get().Release(d->plugin, this);
    if (d->published) {
        // Sent while still registered, and before d is deleted, because the marker reads both ids
        // from it.
        sendDownMarker();
        Internal::TagRegistry::Get().Unregister(getName(), this);
    }
    delete d;
    d = nullptr;
}

bool Publication::Publish(bool autoUpdate, QString name, UserDataProperty property,
                          JorvVArray &values)
{
    // The exchange lets one caller through: if two threads race, the first sees false and goes on,
    // the second sees true and leaves without touching name or property.
    if (d->publishing.exchange(true))
        return false;
    d->autoUpdate = autoUpdate;
    setName(name);
    d->pluginId = -1;
    setDataProperty(property);
    Internal::TagRegistry::Get().Register(this);
    emit SignalPublisherConnectsInitialUpdate(d->pluginId, d->entryId, property);
    d->published = true;
    Update(values, 0, QVariant(QStringLiteral("Initial Update")));
    return true;
}

void Publication::setToMasterPublisher(bool master)
{
    d->master = master;
}

bool Publication::amiTheMasterPublisher()
{
    return d->master;
}

void Publication::Clear()
{
    d->values.Clear();
}

bool Publication::UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData)
{
    Q_UNUSED(values);
    Q_UNUSED(index);
    Q_UNUSED(userData);
    return d->autoUpdate;
}

void Publication::UserUpdateComplete(JorvVArray &values, int index, QVariant userData)
{
    Q_UNUSED(values);
    Q_UNUSED(index);
    Q_UNUSED(userData);
}

void Publication::Republish(JorvVArray values, UserDataProperty property)
{
    d->values.Replace(values);
    setDataProperty(property);
    announceAgain();
}

void Publication::Republish(JorvVArray values)
{
    d->values.Replace(values);
    announceAgain();
}

void Publication::Republish(UserDataProperty property)
{
    setDataProperty(property);
    announceAgain();
}

void Publication::Republish()
{
    announceAgain();
}

void Publication::announceAgain()
{
    sendDownMarker();
    emit SignalPublisherConnectsInitialUpdate(d->pluginId, d->entryId, getDataProperty());
}

void Publication::sendDownMarker()
{
    // Index -1 with count 0 sets the marker apart from an update of values; Retain skips it by
    // testing for a negative index.
    static const JorvVArray none;
    emit NotifyUpdatePluginsSignal(d->pluginId, d->entryId, none, -1, 0,
                                   QVariant(QStringLiteral("Publication Down")));
}

int Publication::RebroadCast(QVariant userData)
{
    JorvVArray copy;
    // The window (0, 0) fetches everything, and into a copy, since hooks in Update may change the
    // array they get.
    d->values.Fetch(0, 0, copy);
    return Update(copy, 0, userData);
}

QVariant Publication::RequestLastUpdater()
{
    return d->lastUpdater.get();
}

// The result is the size for a forwarded write, whatever the master decides, Update's result for
// an accepted one and 0 for a refused one.
int Publication::RequestUpdate(JorvVArray &values, int index, QVariant userData)
{
    if (!amiTheMasterPublisher()) {
        emit SignalFromRedundantToMaster(values, index, userData);
        return values.size();
    }
    // Runs before the decision, so UserRequestAutoUpdate judges the values as the hooks left them;
    // an accepted write then passes the pre-update hooks in Update too.
    post_update(values, index, userData);
    if (UserRequestAutoUpdate(values, index, userData)) {
        const int n = Update(values, index, userData);
        emit RequestedUpdateCompleted(values, index, userData);
        return n;
    }
    emit RequestedUpdateRejected(values, index, userData);
    return 0;
}

int Publication::RequestData(JorvVArray &values, int index, int count)
{
    return d->values.Fetch(index, count, values);
}

int Publication::RequestData(QVariant &value, int index)
{
    JorvVArray one;
    if (d->values.Fetch(index, 1, one) != 1)
        return 0;
    value = one.at(0);
    return 1;
}

int Publication::getCount()
{
    return d->values.Count();
}

int Publication::Update(JorvVArray &values, int index, QVariant userData)
{
    // Hooks get the caller's array and the local userData by reference, so their changes are what
    // is recorded and sent, and the caller sees the changed values.
    pre_update(values, index, userData);
    d->lastUpdater.set(userData);
    return Internal::UpdateSender::Get().SendUpdate(this, d->values, d->pluginId, d->entryId,
                                                    values, index, userData);
}

int Publication::Update(QVariant value, int index, QVariant userData)
{
    JorvVArray values;
    values.append(value);
    return Update(values, index, userData);
}

QVariant Publication::GetValue(Publication *publication, int index)
{
    QVariant value;
    if (!publication || publication->RequestData(value, index) != 1)
        return QVariant();
    return value;
}

bool Publication::isArmed()
{
    // The placeholder counts as a value, so a named publication is armed once registered; Clear or
    // a Republish with an empty array makes this false until something is stored again.
    return d->published && d->values.Count() > 0;
}

bool Publication::isPublished()
{
    return d->published;
}

PLUGINID Publication::getPLUGINID()
{
    return d->pluginId;
}

JORVID Publication::getJORVID()
{
    return d->entryId;
}

PluginInterface *Publication::getPluginParent()
{
    return d->plugin;
}

SafeStorage *Publication::getSafeStorage()
{
    return &d->values;
}

void Publication::NotifyRequestUpdatePluginsSlot(const JorvVArray &i1, int index,
                                                 const QVariant &UserData)
{
    JorvVArray values(i1);
    RequestUpdate(values, index, UserData);
}

void Publication::SlotFromRedundantToMaster(JorvVArray &i1, int index, QVariant UserData)
{
    if (!amiTheMasterPublisher())
        return;
    RequestUpdate(i1, index, UserData);
    // Sent for refused writes as well, with the values as the master's hooks left them; a
    // redundant copy makes its own decision.
    emit SignalFromMasterRedundant(i1, index, UserData);
}

void Publication::SlotFromMasterToRedundant(JorvVArray &i1, int index, QVariant UserData)
{
    if (amiTheMasterPublisher())
        return;
    post_update(i1, index, UserData);
    if (UserRequestAutoUpdate(i1, index, UserData)) {
        // Calls Update directly: RequestUpdate on a redundant copy would send the write back to
        // the master and start a loop.
        Update(i1, index, UserData);
        emit RequestedUpdateCompleted(i1, index, UserData);
    }
}

void Publication::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&Publication::SignalHasSubscriberConnectedEvent))
        ++d->subscriberCount;
    QObject::connectNotify(signal);
}

void Publication::disconnectNotify(const QMetaMethod &signal)
{
    QObject::disconnectNotify(signal);
    // An invalid method means "every signal" (disconnect with a null signal).
    if (signal != QMetaMethod::fromSignal(&Publication::SignalHasSubscriberConnectedEvent))
        return;
    // Taken at the moment of the decrement, so two quick disconnects from 2 report 1 and then 0,
    // and SignalNoMoreConnections goes out once.
    const int count = --d->subscriberCount;
    // Qt may call this with its connection lock held (a receiver being destroyed), where
    // emitting would deadlock: the signals follow from the publication's event loop.
    QMetaObject::invokeMethod(
        this,
        [this, count]() {
            emit SignalHasSubscriberConnectedEvent(count);
            if (count == 0)
                emit SignalNoMoreConnections(getName());
        },
        Qt::QueuedConnection);
}

} // namespace jvl
