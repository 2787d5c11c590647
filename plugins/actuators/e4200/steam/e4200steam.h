#ifndef JVL_E4200STEAM_H
#define JVL_E4200STEAM_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3e4200steam: one E4200SteamInstance per loaded instance, on the kit's
// plug-in root.
class E4200Steam : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.E4200Steam/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    E4200Steam();

    const QString RequestLocalPluginDesc() override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_E4200STEAM_H
