#ifndef JORV_STATICSUBSCRIPTION_H
#define JORV_STATICSUBSCRIPTION_H

#include <jorvcore/jorv3core_global.h>
#include <jorvcore/tags/safestorage.h>
#include <jorvcore/tags/subscription.h>

#include <atomic>

namespace jvl {

// A subscription that keeps its own copy of the received values (read it through
// SafeStorage: Count and Fetch). Armed by the first update after construction or after
// its publisher announced itself.
class JORV3CORE_EXPORT StaticSubscription : public Subscription, public SafeStorage
{
    Q_OBJECT
public:
    StaticSubscription(PluginInterface *plugin, QString name, int index = 0, int count = 0,
                       QObject *parent = nullptr);
    ~StaticSubscription() override;

    void UserNotification(PLUGINID pluginId, JORVID entryId, const JorvVArray &values, int index,
                          QVariant updateSource) override;
    void UserInitialUpdate(PLUGINID pluginId, JORVID entryId, UserDataProperty property) override;
    bool isArmed() const;

signals:
    void Signal_ArmedWithData();

private:
    std::atomic<bool> m_armed{false};
};

} // namespace jvl

#endif // JORV_STATICSUBSCRIPTION_H
