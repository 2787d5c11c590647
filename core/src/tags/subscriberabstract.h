#ifndef JORV_SUBSCRIBERABSTRACT_H
#define JORV_SUBSCRIBERABSTRACT_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/jorv3core_global.h>
#include <jorvcore/tags/psabstract.h>

#include <QtCore/QObject>
#include <QtCore/QVariant>

namespace jvl {

class PluginInterface;
class SubscriberAbstractPrivate;

// Receives a tag's updates in the subscriber's own thread and requests writes. Watches
// a window of indices (first index, count); (0, 0) watches the whole tag. The window,
// initial type and property may be changed from any thread; the initial flag and the
// user data belong to the subscriber's thread.
class JORV3CORE_EXPORT SubscriberAbstract : public QObject, public PSAbstract
{
    Q_OBJECT
public:
    SubscriberAbstract(PluginInterface *plugin, QString name, int index = 0, int count = 0,
                       QObject *parent = nullptr);
    ~SubscriberAbstract() override;

    // Base: stores the user data sent with every write request.
    virtual void Subscribe(QVariant userData);
    // Every update, in the subscriber's thread; the base does nothing.
    virtual void UserNotification(PLUGINID pluginId, JORVID entryId, const JorvVArray &values,
                                  int index, QVariant updateSource);
    // publisherStatus: -1 publication down, 1 first update from the current publisher, else 0.
    virtual void UserNotificationWithName(QString name, const JorvVArray &values, int index,
                                          int publisherStatus, QVariant updateSource);
    // The publisher announced itself: the next update is the initial one.
    virtual void UserInitialUpdate(PLUGINID pluginId, JORVID entryId, UserDataProperty property);

    // Asks the master of the name to write the values from the index on; reaches nobody
    // while no master is connected.
    void RequestUpdate(JorvVArray &values, int index);
    void RequestUpdate(QVariant value, int index);

    void setIndex(int index);
    void setCount(int count);
    int getIndex() override;
    int getCount() override;
    QVariant::Type getInitialType();
    void setInitialType(QVariant::Type type);

signals:
    void NotifyRequestUpdatePluginsSignal(const JorvVArray &i1, int index,
                                          const QVariant &updateSource);
    void UserUpdateSignal(const JorvVArray &i1, int index, const QVariant &updateSource);
    void UserUpdateWithNameSignal(const QString &publicationName, const JorvVArray &i1, int index,
                                  int publisherStatus, const QVariant &updateSource);
    void UserAllUpdatesSignal(const QString &publicationName, const JorvVArray &i1, int index,
                              const QVariant &updateSource);

public slots:
    void NotifyUpdatePluginsSlot(PLUGINID pluginId, JORVID entryId, const JorvVArray &i1,
                                 int index, int count, const QVariant &updateSource);
    void SlotPublisherConnectsInitialUpdate(PLUGINID pluginId, JORVID entryId,
                                            const UserDataProperty &property);
    void SlotHasSubscriberConnectedEvent(int connections);

protected:
    QVariant userData() const;
    void setUserData(const QVariant &userData);

private:
    friend class SubscriberAbstractPrivate;
    void deliver(PLUGINID pluginId, JORVID entryId, const JorvVArray &values, int index,
                 const QVariant &updateSource);

    SubscriberAbstractPrivate *d;
};

} // namespace jvl

#endif // JORV_SUBSCRIBERABSTRACT_H
