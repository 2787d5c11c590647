#include <jorvcore/subscription.h>

#include <jorvcore/cloudinstance.h>
#include <jorvcore/plugininterface_p.h>

namespace jvl {

Subscription::Subscription(PluginInterface *plugin, QString name, int index, int count,
                           QObject *parent)
    : SubscriberAbstract(plugin, name, index, count, parent), m_plugin(plugin)
{
    Internal::AdoptTag(m_plugin, this);
}

Subscription::~Subscription()
{
    Internal::ReleaseTag(m_plugin, this);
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
