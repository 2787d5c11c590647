#ifndef JORV_HOSTTESTPLUGIN_H
#define JORV_HOSTTESTPLUGIN_H

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QPointer>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// A small plug-in for the host's tests and the demo. It logs "hosttest: load <prefix>
// <arguments>" and the cloud's storage location in Load, and "hosttest: unload <prefix>"
// in Unload, both in the plug-in thread. Arguments of the form key=value add:
//   tab=<title>     a page docked in the host window's "tabWidgetJorv" (GUI hosts only)
//   publish=<name>  a global double tag <name> with the value 1.5
//   follow=<name>   a subscription to <name>; every update is logged as
//                   "hosttest: <prefix> sees <name> <first value>"
class HostTestPlugin : public jvl::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.HostTestPlugin/3.1")
    Q_INTERFACES(jvl::PluginInterface)
public:
    HostTestPlugin();
    ~HostTestPlugin() override;

    const QString RequestLocalPluginDesc() override;
    bool MainThreadLoad(UNIQUID id, QString prefix, QStringList parameters) override;
    bool MainThreadUnload(UNIQUID id) override;
    bool Load(UNIQUID id, QString prefix, QStringList parameters) override;
    bool Unload(UNIQUID id) override;

private:
    QMutex m_mutex;
    QHash<UNIQUID, QString> m_prefixes; // instance id -> prefix, under m_mutex
    QHash<UNIQUID, QPointer<QWidget>> m_pages; // host thread only
};

#endif // JORV_HOSTTESTPLUGIN_H
