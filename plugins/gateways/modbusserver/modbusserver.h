#ifndef JVL_MODBUSSERVER_H
#define JVL_MODBUSSERVER_H

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QPointer>

namespace jvl {

class ModbusServerInstance;

// The root object of jorv3modbus-server. Each instance is one window holding a Modbus TCP
// server or RTU slave (ModbusServerInstance), made only in a host with a window.
//
// Arguments of an instance: "-s" or "--standalone" (whole words) show the window on its
// own; otherwise it docks as a page of the host window's "tabWidgetJorv", before the host's
// three own pages, titled by the first argument holding "-t" less its first three
// characters, or "modbus-server <<instance>>". Without that tab widget the window shows as a
// top-level window. Windows are made and deleted in the host's main thread
// (MainThreadLoad, MainThreadUnload); Load and Unload in the plug-in's thread only log.
class ModbusServer : public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.ModbusServer/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    ModbusServer();
    // Releases the map only: windows go with MainThreadUnload.
    ~ModbusServer() override;

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instance, QStringList arguments) override;
    bool Unload(UNIQUID id) override;
    bool MainThreadLoad(UNIQUID id, QString instance, QStringList arguments) override;
    bool MainThreadUnload(UNIQUID id) override;

private:
    QString LogPrefix();

    QMutex m_mutex;  // guards the map
    // Guarded: a host window that goes first takes its pages and their windows with it.
    QMap<UNIQUID, QPointer<ModbusServerInstance>> m_windows;
};

} // namespace jvl

#endif // JVL_MODBUSSERVER_H
