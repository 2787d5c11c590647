#ifndef JORV_HOSTTESTPLUGIN_H
#define JORV_HOSTTESTPLUGIN_H

#include <jorvcore/plugininterface.h>

#include <QtCore/QHash>
#include <QtCore/QMutex>

// Logs "hosttest: load <prefix> <arguments>" and the cloud's storage location in Load, and
// "hosttest: unload <prefix>" in Unload, both in the plug-in thread.
class HostTestPlugin : public jvl::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.HostTestPlugin/3.1")
    Q_INTERFACES(jvl::PluginInterface)
public:
    HostTestPlugin();
    ~HostTestPlugin() override;

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString prefix, QStringList parameters) override;
    bool Unload(UNIQUID id) override;

private:
    QMutex m_mutex;
    QHash<UNIQUID, QString> m_prefixes; // instance id -> prefix, under m_mutex
};

#endif // JORV_HOSTTESTPLUGIN_H
