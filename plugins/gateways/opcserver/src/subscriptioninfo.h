#ifndef JORV_OPCSERVER_SUBSCRIPTIONINFO_H
#define JORV_OPCSERVER_SUBSCRIPTIONINFO_H

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QList>

namespace jvl {

class Subscription;

// One subscribed tag of the OPC server: its subscription (owned), the values updates
// have delivered so far, how many client groups use the item, and the writes that wait
// for the tag's publisher to connect.
class SubscriptionInfo
{
public:
    struct PendingWrite
    {
        JorvVArray values;
        int index = 0;
    };

    explicit SubscriptionInfo(Subscription *subscription = nullptr);
    virtual ~SubscriptionInfo();
    SubscriptionInfo(const SubscriptionInfo &) = delete;
    SubscriptionInfo &operator=(const SubscriptionInfo &) = delete;

    // Grows the cache to index + values when shorter (new places invalid) and copies the
    // values in from index on; returns the cache's size.
    int setJorvCache(const JorvVArray &values, int index);
    // Sets the subscription of a record that holds none.
    void setJorvSub(Subscription *subscription);
    JorvVArray &jorvCache() { return m_cache; }
    Subscription *jorvSub() const { return m_subscription; }

    int users = 0;               // client groups that added the item
    bool connected = false;      // the publisher delivers to the subscription
    QList<PendingWrite> pending; // writes asked for before it did

private:
    Subscription *m_subscription;
    JorvVArray m_cache;
};

} // namespace jvl

#endif // JORV_OPCSERVER_SUBSCRIPTIONINFO_H
