/*
 * Keeps one worker per plug-in id: Load creates it with its prefix and starts its arp run, and
 * Unload or the destructor deletes it.
 */
#include "arppublisher.h"

#include "arparguments.h"
#include "arppublisherspur.h"

namespace jvl {

voithsnmp::voithsnmp() : PluginInterface(true, nullptr) {}

voithsnmp::~voithsnmp()
{
    qDeleteAll(m_instances);
    m_instances.clear();
}

const QString voithsnmp::RequestLocalPluginDesc()
{
    return QStringLiteral("Some Desc");
}

bool voithsnmp::PreLoad(UNIQUID id, QString instanceId, QStringList arguments)
{
    // Publishes only; the names of others are of no interest.
    AllowRemoteNames(false);
    AllowLocalNames(false);
    return PluginInterface::PreLoad(id, instanceId, arguments);
}

bool voithsnmp::Load(UNIQUID id, QString instanceId, QStringList arguments)
{
    // A second Load of the same id replaces the first worker instead of leaking it; for a new id
    // take gives null, and deleting null does nothing.
    delete m_instances.take(id);
    auto *spur = new voithsnmpSpur(id, arp::Prefix(instanceId, arguments), this);
    m_instances.insert(id, spur);
    spur->RunArp();
    return PluginInterface::Load(id, instanceId, arguments);
}

bool voithsnmp::Unload(UNIQUID id)
{
    delete m_instances.take(id);
    return PluginInterface::Unload(id);
}

} // namespace jvl
