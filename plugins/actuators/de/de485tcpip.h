#ifndef JVL_DE485TCPIP_H
#define JVL_DE485TCPIP_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3de485tcpip: one de485::DE485TcpIpInstance per loaded instance, on
// the kit's plug-in root (instance map, checked names, an instance reloaded under its id
// unloaded first). Instances live in the plug-in's thread.
class DE485TcpIp : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.DE485TcpIp/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    DE485TcpIp();
    ~DE485TcpIp() override;

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instance, QStringList arguments) override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_DE485TCPIP_H
