#ifndef JORV_PUBLICATION_H
#define JORV_PUBLICATION_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/jorv3core_global.h>
#include <jorvcore/tags/psabstract.h>

#include <QtCore/QObject>
#include <QtCore/QVariant>

namespace jvl {

class PluginInterface;
class PublicationPrivate;
class SafeStorage;

// A named tag that one plug-in owns. Keeps the tag's current values, tells every
// subscription of its name about each update, applies or refuses the writes that
// subscribers request and announces itself to new subscribers. The cloud makes the
// first publication of a name its master; the others are redundant copies.
//
// Threading: Update, RequestUpdate, Publish, Republish, RebroadCast and the accessors
// may be called from any thread; hooks, UserRequestAutoUpdate and UserUpdateComplete
// run in the calling thread. Signals reach subscriptions through automatic connections.
class JORV3CORE_EXPORT Publication : public QObject, public PSAbstract
{
    Q_OBJECT
public:
    // Named, applied on request, registered and announced at once.
    Publication(PluginInterface *plugin, QString name, UserDataProperty property,
                QObject *parent = nullptr);
    Publication(bool autoUpdate, PluginInterface *plugin, QString name,
                UserDataProperty property, QObject *parent = nullptr);
    // Unnamed ("Null"): neither published nor registered until Publish.
    explicit Publication(PluginInterface *plugin, QObject *parent = nullptr);
    // Leaves the plug-in's list; a published publication sends the publication-down
    // marker and unregisters.
    ~Publication() override;

    // For an unpublished publication: take the flag, name and property, register,
    // announce and send the values as the initial update. False when already published.
    virtual bool Publish(bool autoUpdate, QString name, UserDataProperty property,
                         JorvVArray &values);
    // Only the cloud sets the master flag.
    virtual void setToMasterPublisher(bool master);
    virtual bool amiTheMasterPublisher();
    // Empties the stored values; nothing is sent.
    virtual void Clear();
    // Whether a requested write is applied; the base returns the auto-update flag.
    virtual bool UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData);
    // Called at the end of every Update; the base does nothing.
    virtual void UserUpdateComplete(JorvVArray &values, int index, QVariant userData);
    // Replace values and/or property, then send the down marker and the announcement.
    virtual void Republish(JorvVArray values, UserDataProperty property);
    virtual void Republish(JorvVArray values);
    virtual void Republish(UserDataProperty property);
    virtual void Republish();
    // Sends all stored values again at index 0 with the given user data.
    virtual int RebroadCast(QVariant userData);
    virtual QVariant RequestLastUpdater();
    // A subscriber's write: a redundant copy passes it to its master; the master asks
    // UserRequestAutoUpdate and answers RequestedUpdateCompleted or RequestedUpdateRejected.
    virtual int RequestUpdate(JorvVArray &values, int index, QVariant userData = QVariant());

    int RequestData(JorvVArray &values, int index, int count) override;
    int RequestData(QVariant &value, int index) override;
    int getCount() override;

    // Stores the values from the index on and sends them to the subscriptions; returns
    // the number of values. Hooks may change the values before they are stored.
    int Update(JorvVArray &values, int index, QVariant userData = QVariant());
    int Update(QVariant value, int index, QVariant userData = QVariant());

    // The value at the index, or an invalid QVariant.
    static QVariant GetValue(Publication *publication, int index);
    // Published and holding at least one value.
    bool isArmed();
    bool isPublished();
    PLUGINID getPLUGINID();
    JORVID getJORVID();
    PluginInterface *getPluginParent();
    // The store of the current values, for derived tags that store without an update.
    SafeStorage *getSafeStorage();

signals:
    void NotifyUpdatePluginsSignal(PLUGINID PluginId, JORVID EntryId, const JorvVArray &i1,
                                   int Index, int Count, const QVariant &UserData);
    void NotifyUpdateSignal(PLUGINID PluginId, JORVID EntryId, const JorvVArray &i1, int Index,
                            int Count, const QVariant &UserData);
    void SignalPublisherConnectsInitialUpdate(PLUGINID PluginId, JORVID EntryId,
                                              const UserDataProperty &property);
    void RequestedUpdateCompleted(const JorvVArray &i1, int index, const QVariant &UserData);
    void RequestedUpdateRejected(const JorvVArray &i1, int index, const QVariant &UserData);
    void SignalHasSubscriberConnectedEvent(int connections);
    void SignalNoMoreConnections(const QString &name);
    // Master and redundant copies; the cloud links them so that a write also reaches a
    // copy that lives in another thread (a queued copy of the values).
    void SignalFromRedundantToMaster(JorvVArray &i1, int index, QVariant UserData);
    void SignalFromMasterRedundant(JorvVArray &i1, int index, QVariant UserData);

public slots:
    void NotifyRequestUpdatePluginsSlot(const JorvVArray &i1, int index, const QVariant &UserData);
    void SlotFromRedundantToMaster(JorvVArray &i1, int index, QVariant UserData);
    void SlotFromMasterToRedundant(JorvVArray &i1, int index, QVariant UserData);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    friend class PublicationPrivate;
    void init(bool autoUpdate, PluginInterface *plugin, const UserDataProperty &property,
              bool publish);
    void sendDownMarker();
    // The down marker, then the announcement with the current property.
    void announceAgain();

    PublicationPrivate *d;
};

} // namespace jvl

#endif // JORV_PUBLICATION_H
