#ifndef JORV_DELIVERY_P_H
#define JORV_DELIVERY_P_H

// The delivery of tag values between threads; not a public header.

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/tags/deliveryguard_p.h>

#include <QtCore/QMutex>
#include <QtCore/QVariant>

#include <memory>

namespace jvl {

class Publication;
class SafeStorage;
class SubscriberAbstract;

namespace Internal {

// Updates of at most this many values travel in a compact copy of their own; larger ones
// share the array the publication stored when they replace it whole.
constexpr int SmallUpdate = 8;

// How a tag's values travel. The registry (CloudInstance) decides who is connected to
// whom; this unit makes and undoes the connections and carries the values along them:
// - a master publication and each subscription of its name: updates, announcements and
//   subscriber counts to the subscription, write requests back to the master;
// - a master and each redundant copy: write requests both ways;
// - the current values a new subscription receives when it subscribes;
// - each update: stored, then sent to every connected subscription, in its own thread.
// A receiver in the sending thread is called at once; one in another thread gets a queued
// call in its thread, as Qt's automatic connections do. Queued calls to one receiver keep
// their order, also relative to the announcements Qt queues.
class Delivery
{
public:
    // Cross-connection of a master and a subscription of its name.
    static void Connect(Publication *publication, SubscriberAbstract *subscription);
    static void Disconnect(Publication *publication, SubscriberAbstract *subscription);

    // Link of a master and a redundant copy of its name.
    static void Link(Publication *master, Publication *copy);
    static void Unlink(Publication *master, Publication *copy);

    // A new subscription's initial delivery, in the calling thread: the announcement, then
    // the master's values (plug-in id -1, the master's last updater as source).
    static void SendCurrentValues(SubscriberAbstract *subscription, JORVID entryId,
                                  const UserDataProperty &property, const JorvVArray &values,
                                  int index, int count, const QVariant &lastUpdater);

    // One update of a publication, in the updating thread: stores the values from the
    // index on and sends them to the subscriptions (NotifyUpdatePluginsSignal, then
    // NotifyUpdateSignal), then calls the publication's UserUpdateComplete. An update the
    // publication receives while it is sending another in the same thread (a slot that
    // corrects a refused value) is stored at once and sent after the outer one, so every
    // subscriber receives the updates in the order they were stored. Returns the number
    // of values.
    static int SendUpdate(Publication *publication, SafeStorage &store, PLUGINID pluginId,
                          JORVID entryId, JorvVArray &values, int index, const QVariant &userData);
};

} // namespace Internal
} // namespace jvl

#endif // JORV_DELIVERY_P_H
