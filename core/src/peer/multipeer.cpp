/*
 * Keeps one MultiPeerSpur per instance id and passes the host's calls on to it. Load reduces the
 * parameter list to one peer argument and starts a manager with it, Unload deletes that manager,
 * and the map owns whatever is left at destruction.
 */
#include <jorvcore/peer/multipeer.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeerspur.h>

namespace jvl {
namespace UCON {

MultiPeer::MultiPeer() : PluginInterface(true, nullptr)
{
    AllowLocalNames(true);
    AllowRemoteNames(true);
}

MultiPeer::~MultiPeer()
{
    qDeleteAll(m_instances);
    m_instances.clear();
}

void MultiPeer::InstallAsPeerPlugin(CloudInstance *cloud)
{
    cloud->SetPeerPluginFactory([] { return static_cast<PluginInterface *>(new MultiPeer()); });
}

QString MultiPeer::PeerArgument(const QStringList &parameters)
{
    QString argument = QStringLiteral("NULL");
    for (const QString &p : parameters) {
        const QString upper = p.toUpper();
        const int dest = upper.indexOf(QLatin1String("DEST="));
        // The search runs on the upper-case copy, but the text is cut from the original, so
        // "dest=Host:5000" gives "Host:5000".
        if (dest >= 0)
            argument = p.mid(dest + 5);
        else if (upper.contains(QLatin1String("NULL:")))
            argument = p;
    }
    return argument;
}

const QString MultiPeer::RequestLocalPluginDesc()
{
    return tr("Peer Daemon/Client");
}

bool MultiPeer::Load(UNIQUID id, QString prefix, QStringList parameters)
{
    getJorvCloud()->DirectMessage(QVariant(QStringLiteral("Multipeer Main Thread %1").arg(id)));
    auto *manager = new MultiPeerSpur(*this);
    manager->Load(id, prefix, PeerArgument(parameters));
    delete m_instances.value(id);
    m_instances.insert(id, manager);
    return true;
}

bool MultiPeer::Unload(UNIQUID id)
{
    // An unknown id yields null, so unloading twice does nothing and still returns true.
    delete m_instances.take(id);
    return true;
}

void MultiPeer::UserNewPublication(UNIQUID, QString name, PLUGINID pluginId, JORVID entryId,
                                   UserDataProperty property, bool status)
{
    // The id is ignored: every manager hears of the publication.
    for (MultiPeerSpur *manager : qAsConst(m_instances))
        manager->UserNewPublication(name, pluginId, entryId, property, status);
}

void MultiPeer::EndAll()
{
    // Copied, so that entries may leave the map during the loop.
    const QList<UNIQUID> ids = m_instances.keys();
    for (UNIQUID id : ids)
        End(id);
}

} // namespace UCON
} // namespace jvl
