/*
 * Lets the tags reach the cloud through the TagRegistry interface by forwarding registration,
 * entry ids and warm storage to it. The cloud is looked up on every call instead of being cached,
 * so a cloud made after an earlier one was destroyed is found as well.
 */
#include <jorvcore/cloud/cloudinstance.h>

#include <jorvcore/tags/tagservices_p.h>

namespace jvl {

namespace {

// The tags' registry is the process-wide cloud, made on first use.
class CloudTagRegistry final : public Internal::TagRegistry
{
public:
    // Constructing the static object below is what installs the registry; nothing needs to read
    // its pointer afterwards.
    CloudTagRegistry() { Install(this); }

    long NewEntryId() override { return PropagateCloudInstance(nullptr)->GetEntryId(); }
    PBTYPE Register(Publication *publication) override
    {
        return PropagateCloudInstance(nullptr)->RegisterPublication(publication);
    }
    void Unregister(const QString &name, Publication *publication) override
    {
        PropagateCloudInstance(nullptr)->UnregisterPublication(name, publication);
    }
    bool Register(Subscription *subscription) override
    {
        return PropagateCloudInstance(nullptr)->RegisterSubscription(subscription);
    }
    bool Unregister(const QString &name, Subscription *subscription) override
    {
        return PropagateCloudInstance(nullptr)->UnregisterSubscription(name, subscription);
    }
    Retain *WarmStorage() override { return PropagateCloudInstance(nullptr)->GetWarmStorage(); }
};

// Never destroyed: tags deleted at exit still reach it.
[[maybe_unused]] const CloudTagRegistry *const registry = new CloudTagRegistry;

} // namespace

} // namespace jvl
