#ifndef JORV_SUBSCRIBERABSTRACT_P_H
#define JORV_SUBSCRIBERABSTRACT_P_H

#include <jorvcore/tags/deliveryguard_p.h>
#include <jorvcore/tags/subscriberabstract.h>

#include <QtCore/QVariant>

#include <atomic>
#include <memory>

namespace jvl {

class SubscriberAbstractPrivate
{
public:
    static SubscriberAbstractPrivate *get(SubscriberAbstract *subscriber) { return subscriber->d; }

    std::atomic<int> count{0};
    std::atomic<int> index{0};
    std::atomic<int> initialType{int(QVariant::Invalid)};
    // Owned by the subscriber's thread.
    bool initial = true;
    QVariant userData{QStringLiteral("NULL")};
    // Guards the updates that other threads post to this subscription.
    std::shared_ptr<Internal::DeliveryGuard> guard = std::make_shared<Internal::DeliveryGuard>();
};

} // namespace jvl

#endif // JORV_SUBSCRIBERABSTRACT_P_H
