#ifndef JVL_IBSG4SBX_H
#define JVL_IBSG4SBX_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3ibsg4-sbx: one IbsG4SbxInstance per loaded instance, on the kit's
// plug-in root (instance map, checked names, an instance reloaded under its id unloaded
// first).
class IbsG4Sbx : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.IbsG4Sbx/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    IbsG4Sbx();

    const QString RequestLocalPluginDesc() override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_IBSG4SBX_H
