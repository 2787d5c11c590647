#ifndef JVL_MEASUREX_H
#define JVL_MEASUREX_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3di-rezi, the Honeywell/Measurex SPCL/SCL link: one MeasurexLink per
// loaded instance, on the kit's plug-in root. Load completes the argument words with their
// defaults first; "threaded=yes" gives the instance a thread of its own.
class Measurex : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.DI-REZI/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    Measurex();

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instance, QStringList arguments) override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_MEASUREX_H
