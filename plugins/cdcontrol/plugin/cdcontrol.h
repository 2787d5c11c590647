#ifndef CDCONTROL_CDCONTROL_H
#define CDCONTROL_CDCONTROL_H

#include <jorvlib/driverplugin.h>

namespace cdcontrol {

// The CD control plug-in: one root object per loaded file, serving every CD control
// instance the host loads from it, on the driver kit's root (checked names, "--mt" for an
// instance thread of its own, a reused id unloaded first).
class CdControl : public jvl::DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.CdControl/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    CdControl();

    const QString RequestLocalPluginDesc() override;

protected:
    jvl::DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace cdcontrol

#endif // CDCONTROL_CDCONTROL_H
