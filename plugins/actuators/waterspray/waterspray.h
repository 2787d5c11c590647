#ifndef JVL_WATERSPRAY_H
#define JVL_WATERSPRAY_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3waterspray: one WaterSprayInstance per loaded instance, on the kit's
// plug-in root.
class WaterSpray : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.WaterSpray/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    WaterSpray();

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instance, QStringList arguments) override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_WATERSPRAY_H
