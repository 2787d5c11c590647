#ifndef JORV_MULTIPEERPLUGIN_H
#define JORV_MULTIPEERPLUGIN_H

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QMap>

namespace jvl {

class MultiPeerSpur;

// The multi-peer plug-in: each instance is one peer connection point. An instance whose
// destination reads "null" (or "-1"), with an optional ":port", serves this host's global
// publications to the hosts that connect; any other destination joins the daemon of that
// host and files its publications as remote names. A host loads it once per "DEST=" word
// of its command line, with the instance id "CloudInstance" and that word as argument.
//
// Threaded: connection points, links and timers live in the plug-in's thread.
class MultiPeer : public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.MultiPeer/3.1")
    Q_INTERFACES(jvl::PluginInterface)
public:
    MultiPeer();
    ~MultiPeer() override;

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instanceId, QStringList arguments) override;
    bool Unload(UNIQUID id) override;
    void UserNewPublication(UNIQUID id, QString name, PLUGINID pluginId, JORVID entryId,
                            UserDataProperty property, bool valid) override;

private:
    QMap<UNIQUID, MultiPeerSpur *> m_instances;
};

} // namespace jvl

#endif // JORV_MULTIPEERPLUGIN_H
