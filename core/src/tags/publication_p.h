#ifndef JORV_PUBLICATION_P_H
#define JORV_PUBLICATION_P_H

#include <jorvcore/base/guarded_p.h>
#include <jorvcore/tags/deliveryguard_p.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/safestorage.h>

#include <QtCore/QVariant>

#include <atomic>
#include <memory>

namespace jvl {

class PublicationPrivate
{
public:
    static PublicationPrivate *get(Publication *publication) { return publication->d; }

    Internal::Guarded<QVariant> lastUpdater;
    std::atomic<bool> autoUpdate{false};
    std::atomic<bool> published{false};
    // Connections to SignalHasSubscriberConnectedEvent: the cloud connects and
    // disconnects subscriptions from any thread.
    std::atomic<int> subscriberCount{0};
    std::atomic<bool> master{false};
    PluginInterface *plugin = nullptr;
    std::atomic<PLUGINID> pluginId{-1};
    JORVID entryId = 0;
    SafeStorage values;
    // Guards the writes that other threads post to this publication (master and copies).
    std::shared_ptr<Internal::DeliveryGuard> guard = std::make_shared<Internal::DeliveryGuard>();
    // Taken by the first Publish (or by a named constructor), so that a publication is
    // published once even when two threads race.
    std::atomic<bool> publishing{false};
};

} // namespace jvl

#endif // JORV_PUBLICATION_P_H
