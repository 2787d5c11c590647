#ifndef JVL_D2EDIDET_H
#define JVL_D2EDIDET_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3d2edid, the Voith/Impact Net2 link: one D2EdidetInstance per loaded
// instance, on the kit's plug-in root. The link and capture items are tags stored in the
// instance's database; "<name>.D2Edid.HostIP=", ".HostServicePort=" and ".PollTime=" words
// seed them at start.
class D2Edidet : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.D2Edidet/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    D2Edidet();

    const QString RequestLocalPluginDesc() override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_D2EDIDET_H
