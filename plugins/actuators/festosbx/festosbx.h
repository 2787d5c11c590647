#ifndef JVL_FESTOSBX_H
#define JVL_FESTOSBX_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3festo-sbx: one FestoSbxInstance per loaded instance, on the kit's
// plug-in root (instance map, checked names, an instance reloaded under its id unloaded
// first).
class FestoSbx : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.FestoSbx/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    FestoSbx();

    const QString RequestLocalPluginDesc() override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_FESTOSBX_H
