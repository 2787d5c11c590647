#include <jorvcore/multipeer.h>

#include <jorvcore/cloudinstance.h>
#include <jorvcore/multipeerspur.h>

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

QString MultiPeer::PeerArgument(const QStringList &parameters)
{
    QString argument = QStringLiteral("NULL");
    for (const QString &p : parameters) {
        const QString upper = p.toUpper();
        const int dest = upper.indexOf(QLatin1String("DEST="));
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
    delete m_instances.take(id);
    return true;
}

void MultiPeer::UserNewPublication(UNIQUID, QString name, PLUGINID pluginId, JORVID entryId,
                                   UserDataProperty property, bool status)
{
    for (MultiPeerSpur *manager : qAsConst(m_instances))
        manager->UserNewPublication(name, pluginId, entryId, property, status);
}

void MultiPeer::EndAll()
{
    const QList<UNIQUID> ids = m_instances.keys();
    for (UNIQUID id : ids)
        End(id);
}

namespace {

// Lets the cloud drive this plug-in without depending on it.
const bool kHooksInstalled = [] {
    MultiPeerHooks hooks;
    hooks.create = []() -> MultiPeer * { return new MultiPeer(); };
    hooks.begin = [](MultiPeer *peer, UNIQUID id, const QString &name, const QStringList &parameters) {
        peer->Begin(id, name, parameters);
    };
    hooks.end = [](MultiPeer *peer, UNIQUID id) { peer->End(id); };
    hooks.endAll = [](MultiPeer *peer) { peer->EndAll(); };
    hooks.thread = [](MultiPeer *peer) -> QThread * { return peer; };
    CloudInstance::SetMultiPeerHooks(hooks);
    return true;
}();

} // namespace

} // namespace UCON
} // namespace jvl
