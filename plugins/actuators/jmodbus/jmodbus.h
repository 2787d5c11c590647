#ifndef JVL_JMODBUS_H
#define JVL_JMODBUS_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3jmodbus: one JModBusInstance per loaded instance, on the kit's
// plug-in root (instance map, checked names, an instance reloaded under its id unloaded
// first).
class JModBus : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.JModBus/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    JModBus();

    const QString RequestLocalPluginDesc() override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_JMODBUS_H
