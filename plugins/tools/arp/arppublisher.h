#ifndef JORV_ARPPUBLISHER_H
#define JORV_ARPPUBLISHER_H

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QHash>

namespace jvl {

class voithsnmpSpur;

// The ARP-table publisher: each instance lists the operating system's ARP table once
// ("arp -a") and publishes its pairs under a prefix: "<prefix>ArpAddress" (one
// "mac:ip" string per host) and the event flag "<prefix>ARP.Network.Members" (the
// table as a map of IP to MAC); the prefix as arp::Prefix gives it.
//
// Threaded: the workers live in the plug-in's thread.
class voithsnmp : public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterfaceProcess.voithsnmp/3.1")
    Q_INTERFACES(jvl::PluginInterface)
public:
    voithsnmp();
    ~voithsnmp() override;

    const QString RequestLocalPluginDesc() override;
    bool PreLoad(UNIQUID id, QString instanceId, QStringList arguments) override;
    bool Load(UNIQUID id, QString instanceId, QStringList arguments) override;
    bool Unload(UNIQUID id) override;

private:
    QHash<UNIQUID, voithsnmpSpur *> m_instances;
};

} // namespace jvl

#endif // JORV_ARPPUBLISHER_H
