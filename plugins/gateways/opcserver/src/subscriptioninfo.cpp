/*
 * Merges partial updates of a tag into one array by index and deletes the tag's subscription with
 * the record.
 */
#include "subscriptioninfo.h"

#include <jorvcore/tags/subscription.h>

namespace jvl {

SubscriptionInfo::SubscriptionInfo(Subscription *subscription)
    : m_subscription(subscription)
{
}

SubscriptionInfo::~SubscriptionInfo()
{
    delete m_subscription;
}

int SubscriptionInfo::setJorvCache(const JorvVArray &values, int index)
{
    if (index < 0)
        return m_cache.size();
    // Three values at index 2 give 5: a cache of five keeps places 0 and 1.
    const int end = index + values.size();
    if (m_cache.size() < end)
        m_cache.resize(end);
    for (int i = 0; i < values.size(); ++i)
        m_cache[index + i] = values[i];
    return m_cache.size();
}

void SubscriptionInfo::setJorvSub(Subscription *subscription)
{
    // A second subscription is ignored and stays the caller's.
    if (!m_subscription)
        m_subscription = subscription;
}

} // namespace jvl
