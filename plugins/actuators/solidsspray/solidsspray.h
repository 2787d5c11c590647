#ifndef JVL_SOLIDSSPRAY_H
#define JVL_SOLIDSSPRAY_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3solids-spray: one SolidsSprayInstance per loaded instance, on the kit's
// plug-in root (instance map, checked names, an instance reloaded under its id unloaded
// first).
class SolidsSpray : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.SolidsSpray/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    SolidsSpray();

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instance, QStringList arguments) override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_SOLIDSSPRAY_H
