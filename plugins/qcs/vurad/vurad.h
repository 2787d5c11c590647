#ifndef JVL_VURAD_H
#define JVL_VURAD_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// jorv3vu-rad: the ODX client link to a Honeywell/Measurex QCS (see VuRadInstance).
class VuRad : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.Vu-Rad/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    VuRad();

    const QString RequestLocalPluginDesc() override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_VURAD_H
