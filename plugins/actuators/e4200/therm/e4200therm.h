#ifndef JVL_E4200THERM_H
#define JVL_E4200THERM_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3e4200therm: one E4200ThermInstance per loaded instance, on the kit's
// plug-in root.
class E4200Therm : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.E4200Therm/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    E4200Therm();

    const QString RequestLocalPluginDesc() override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_E4200THERM_H
