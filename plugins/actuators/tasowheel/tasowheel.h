#ifndef JVL_TASOWHEEL_H
#define JVL_TASOWHEEL_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3tasowheel: one TasoWheelInstance per loaded instance, on the kit's
// plug-in root (instance map, checked names, an instance reloaded under its id unloaded
// first).
class TasoWheel : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.TasoWheel/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    TasoWheel();

    const QString RequestLocalPluginDesc() override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_TASOWHEEL_H
