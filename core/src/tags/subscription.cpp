/*
 * Ties a subscription to its plug-in's list and to the registry, and leaves both in the destructor
 * while the base part, with its name, still exists.
 */
#include <jorvcore/tags/subscription.h>

#include <jorvcore/tags/tagservices_p.h>

namespace jvl {

Subscription::Subscription(PluginInterface *plugin, QString name, int index, int count,
                           QObject *parent)
    : SubscriberAbstract(plugin, name, index, count, parent), m_plugin(plugin)
{
    Internal::TagOwner::Get().Adopt(m_plugin, this);
}

Subscription::~Subscription()
{
    Internal::TagOwner::Get().Release(m_plugin, this);
    Internal::TagRegistry::Get().Unregister(getName(), this);
}

void Subscription::Subscribe(QVariant userData)
{
    if (userData.toString() == QLatin1String("NULL"))
        userData = QVariant(QStringLiteral("Sub N/A"));
    // The user data is stored before registering because a handler run during Register may already
    // send a write request that carries it.
    SubscriberAbstract::Subscribe(userData);
    Internal::TagRegistry::Get().Register(this);
}

PluginInterface *Subscription::getPluginParent()
{
    return m_plugin;
}

} // namespace jvl
