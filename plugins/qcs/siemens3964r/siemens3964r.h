#ifndef JVL_SIEMENS3964R_H
#define JVL_SIEMENS3964R_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3z5-3964I, the QCS link over the Siemens 3964R line procedure with
// RK512 telegrams: one Siemens3964RInstance per loaded instance, on the kit's plug-in root.
// "<name>.Link.Settings=" names the link: a serial port with its settings
// ("/dev/ttyS0,9600,E,8,1"), else a converter's "host[:port]" (port 4001 when absent);
// without it no instance is made. "<name>.Link.Threaded=true" gives the instance a thread of
// its own.
class Siemens3964R : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.Z5-3964I/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    Siemens3964R();

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instance, QStringList arguments) override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_SIEMENS3964R_H
