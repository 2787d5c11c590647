#ifndef VURADINSTANCE_H
#define VURADINSTANCE_H

#include "vuradclient.h"

#include <jorvlib/driverinstance.h>
#include <jorvlib/linksupervisor.h>

#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <atomic>
#include <memory>

namespace jvl {

class Publication;

// "jorv.plugin.vu-rad": every log line of the ODX link.
Q_DECLARE_LOGGING_CATEGORY(lcVuRad)

struct VuRadTags;

// One ODX client link to a Honeywell/Measurex QCS. Its tags are "<id>.<prefix word><suffix>"
// (prefix word from "<id>.VuRad.Prefix", else VuRad); its database, item file
// (<name>.vu-rad.cfg, else vu-rad.cfg) and ODX log (<name>.vu-rad.NNN.log) live in the
// storage location. The client loop runs on a thread of its own, so the tag slots and the
// heartbeat are served while it runs; its state is published in the instance's thread.
// Every tag item of the item file is a publication of the instance while its item is
// looked up: read items show the QCS data, write items and new-data triggers take writes
// (values the item's host data cannot hold are refused with a log line).
class VuRadInstance : public DriverInstance
{
    Q_OBJECT

public:
    VuRadInstance(PluginInterface *plugin, const QString &id, const QStringList &arguments);
    ~VuRadInstance() override;

    vurad::VuRadClient *Client() const { return m_client.get(); }
    int Zones() const { return m_zones; }
    int Databoxes() const { return m_databoxes; }

private slots:
    void PublishState();
    void LinkHeartBeatTriggered();
    void LinkPollCycleTriggered();
    void TakeItemEvents();

private:
    friend struct VuRadTags;

    QStringList m_arguments;  // during construction only
    QString m_id;
    QString m_linkSettings;
    std::unique_ptr<vurad::VuRadClient> m_client;
    bool AcceptItemWrite(const QString &name, const JorvVArray &values, int index, const QVariant &writer,
                         Publication *tag);

    QHash<QString, Publication *> m_itemTags;   // owned
    std::atomic<bool> m_statePending{false};
    std::atomic<bool> m_itemEventsPending{false};
    QTimer m_heartBeatTimer;
    QTimer m_pollTimer;
    bool m_simulation = false;
    bool m_enable = true;
    bool m_force = false;
    bool m_connected = false;
    int m_heartBeat = 0;
    // Only its exchange clock: the heartbeat counts while data came from the QCS within the
    // poll cycle plus the link time-out (a link that delivers nothing shows no life).
    LinkSupervisor m_exchanges;
    int m_readCount = 0;
    int m_pollCycle = 10000;
    int m_linkTimeout = 20000;
    int m_debugLevel = 1;
    int m_logLevel = 1;
    int m_logDisplayLevel = 1;
    int m_zones = 10;
    int m_databoxes = 100;
};

} // namespace jvl

#endif // VURADINSTANCE_H
