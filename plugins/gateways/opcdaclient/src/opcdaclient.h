#ifndef JORV_OPCDACLIENT_OPCDACLIENT_H
#define JORV_OPCDACLIENT_OPCDACLIENT_H

#include "opccomruntime.h"
#include "opcstrings.h"

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QMap>
#include <QtCore/QTimer>

namespace opcdaclient {

class VOpcConnection;

// Root object of jorv3opcdaclient: OPC DA server items as tags, one instance per server
// link. COM is initialised in the plug-in thread while any instance is loaded, and a timer
// pumps the thread's COM deliveries every 100 ms meanwhile.
class OpcDAClient : public jvl::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.OpcDAClient/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    OpcDAClient();
    ~OpcDAClient() override;

    const QString RequestLocalPluginDesc() override;
    // False only when COM cannot be initialised for the first instance.
    bool Load(UNIQUID id, QString instanceId, QStringList arguments) override;
    bool Unload(UNIQUID id) override;

public slots:
    void OpcMessageLoopTriggered();

private:
    static constexpr int PumpPeriodMs = 100;
    QMap<UNIQUID, VOpcConnection *> m_instances;   // owned
    OpcComRuntime m_com;
    QTimer m_pump;
};

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCDACLIENT_H
