/*
 * Keeps one connection point per plug-in instance, in a map by instance id. Load() builds it from
 * the arguments, Unload() deletes it, and new publications are passed on to all of them. The base
 * class's Load() and Unload() run in each case, also when no connection point exists.
 */
#include "multipeerplugin.h"

#include "multipeerarguments.h"
#include "multipeerlogging.h"
#include "multipeerpluginspur.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QDebug>

namespace jvl {

MultiPeer::MultiPeer() : PluginInterface(true, nullptr)
{
    MultiPeerSpur::LogLine(QStringLiteral("constructing plugin.."));
    AllowLocalNames(true);
    AllowRemoteNames(true);
}

MultiPeer::~MultiPeer()
{
    MultiPeerSpur::LogLine(QStringLiteral("destructing plugin.."));
    qDeleteAll(m_instances);
    m_instances.clear();
}

const QString MultiPeer::RequestLocalPluginDesc()
{
    return tr("Peer Daemon/Client");
}

bool MultiPeer::Load(UNIQUID id, QString instanceId, QStringList arguments)
{
    MultiPeerSpur::LogLine(QStringLiteral("loading plugin instance <%1>").arg(instanceId));
    getJorvCloud()->DirectMessage(QVariant(QStringLiteral("MultiPeer Main Thread %1").arg(id)));
    // The instance id names the connection point's settings file.
    if (!IsSafeFileNamePart(instanceId)) {
        // A refused id gets no connection point, so no settings file is touched; Unload() later
        // finds no entry for it and only calls the base.
        qCWarning(lcMultiPeer).noquote() << "multipeer:"
                               << QStringLiteral("instance id '%1' refused: it cannot name a settings file")
                                      .arg(LogSafeText(instanceId));
        return PluginInterface::Load(id, instanceId, arguments);
    }
    // A connection point left under the same id goes before its successor is built, as both may
    // want the same port. Deleting null is harmless when there is none.
    delete m_instances.take(id);
    m_instances.insert(id, new MultiPeerSpur(this, id, instanceId, arguments, multipeer::Destination(arguments)));
    return PluginInterface::Load(id, instanceId, arguments);
}

bool MultiPeer::Unload(UNIQUID id)
{
    // take() removes the entry first, so the map never holds a deleted pointer.
    if (MultiPeerSpur *spur = m_instances.take(id)) {
        MultiPeerSpur::LogLine(QStringLiteral("unloading plugin instance <%1>").arg(spur->getInstanceName()));
        delete spur;
    }
    return PluginInterface::Unload(id);
}

void MultiPeer::UserNewPublication(UNIQUID, QString name, PLUGINID pluginId, JORVID entryId,
                                   UserDataProperty property, bool valid)
{
    // The id is ignored: a publication concerns each connection point, whichever instance was
    // notified.
    for (MultiPeerSpur *spur : qAsConst(m_instances))
        spur->UserNewPublication(name, pluginId, entryId, property, valid);
}

} // namespace jvl
