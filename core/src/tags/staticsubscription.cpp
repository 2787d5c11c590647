/*
 * Stores the values of an update before the armed signal goes out, and returns to unarmed when a
 * publisher announces itself, so that the next update signals again.
 */
#include <jorvcore/tags/staticsubscription.h>

namespace jvl {

StaticSubscription::StaticSubscription(PluginInterface *plugin, QString name, int index, int count,
                                       QObject *parent)
    : Subscription(plugin, name, index, count, parent)
{
}

// The copy goes first, then the subscription leaves its plug-in and the cloud.
StaticSubscription::~StaticSubscription() = default;

void StaticSubscription::UserNotification(PLUGINID pluginId, JORVID entryId,
                                          const JorvVArray &values, int index,
                                          QVariant updateSource)
{
    Q_UNUSED(pluginId);
    Q_UNUSED(entryId);
    Q_UNUSED(updateSource);
    Store(index, values);
    // Storing comes first so that a slot on the signal can already fetch the values. The exchange
    // returns the old flag, so only the update that turns false into true emits.
    if (!m_armed.exchange(true))
        emit Signal_ArmedWithData();
}

void StaticSubscription::UserInitialUpdate(PLUGINID pluginId, JORVID entryId,
                                           UserDataProperty property)
{
    m_armed = false;
    setDataProperty(property);
    Subscription::UserInitialUpdate(pluginId, entryId, property);
}

bool StaticSubscription::isArmed() const
{
    return m_armed;
}

} // namespace jvl
