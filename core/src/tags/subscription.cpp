#include <jorvcore/subscription.h>

#include <jorvcore/cloudinstance.h>
#include <jorvcore/pluginobjects.h>

namespace jvl {

Subscription::Subscription(PluginInterface *plugin, QString name, int index, int count,
                           QObject *parent)
    : SubscriberAbstract(plugin, name, index, count, parent), m_plugin(plugin)
{
    if (m_plugin) {
        const PluginObjectHooks hooks = GetPluginObjectHooks();
        if (hooks.addSubscription)
            hooks.addSubscription(m_plugin, this);
    }
}

Subscription::~Subscription()
{
    if (m_plugin) {
        const PluginObjectHooks hooks = GetPluginObjectHooks();
        if (hooks.removeSubscription)
            hooks.removeSubscription(m_plugin, this);
    }
    PropagateCloudInstance(nullptr)->UnregisterSubscription(getName(), this);
}

void Subscription::Subscribe(QVariant userData)
{
    if (userData.toString() == QLatin1String("NULL"))
        userData = QVariant(QStringLiteral("Sub N/A"));
    SubscriberAbstract::Subscribe(userData);
    PropagateCloudInstance(nullptr)->RegisterSubscription(this);
}

PluginInterface *Subscription::getPluginParent()
{
    return m_plugin;
}

} // namespace jvl
