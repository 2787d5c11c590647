#ifndef JVL_JSERIAL_H
#define JVL_JSERIAL_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3jserial: one JSerialInstance per loaded instance, on the kit's
// plug-in root (instance map, checked names, an instance reloaded under its id unloaded
// first). The word "<prefix>.Link.Threaded=<true>" gives the instance a thread of its own.
class JSerial : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.JSerial/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    JSerial();

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instance, QStringList arguments) override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_JSERIAL_H
