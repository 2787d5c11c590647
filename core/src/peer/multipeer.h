#ifndef JORV_MULTIPEER_H
#define JORV_MULTIPEER_H

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QMap>

namespace jvl {

class CloudInstance;

namespace UCON {

class MultiPeerSpur;

// The core's built-in peer plug-in. A host that offers the cloud's peer connection points
// installs it (InstallAsPeerPlugin); the cloud then creates it on demand and starts one
// instance per peer connection point; each instance is a peer manager (MultiPeerSpur) in
// daemon or client role. Threaded: everything it does runs in its own thread.
class JORV3CORE_EXPORT MultiPeer : public PluginInterface
{
    Q_OBJECT
public:
    MultiPeer();
    ~MultiPeer() override;

    // Makes the cloud create this plug-in for its peer connection points.
    static void InstallAsPeerPlugin(CloudInstance *cloud);

    // The peer argument of a parameter list: the text after "DEST=" (any case), or a
    // whole parameter containing "NULL:"; the last match wins; "NULL" when none matches.
    // The one reading of "DEST="; MultiPeerSpur::ParsePeerArgument splits the result.
    static QString PeerArgument(const QStringList &parameters);

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString prefix, QStringList parameters) override;
    bool Unload(UNIQUID id) override;
    void UserNewPublication(UNIQUID id, QString name, PLUGINID pluginId, JORVID entryId,
                            UserDataProperty property, bool status) override;

    // Ends every running instance; call from outside the plug-in thread.
    void EndAll();

    // For tests and the viewer: the manager of an instance, or null. Plug-in thread only.
    MultiPeerSpur *manager(UNIQUID id) const { return m_instances.value(id); }
    QList<UNIQUID> instanceIds() const { return m_instances.keys(); }

private:
    QMap<UNIQUID, MultiPeerSpur *> m_instances;
};

} // namespace UCON
} // namespace jvl

#endif // JORV_MULTIPEER_H
