#ifndef JORV_OPCDACLIENT_OPCGROUP_H
#define JORV_OPCDACLIENT_OPCGROUP_H

// The OPC group of one connected instance and its four settings (group name, refresh rate,
// asynchronous operation, ignoring the read after a write), read only while the group is
// built: a value written later takes effect at the next connect. Values reach the item
// publications through the subscription's data-change callbacks, or, when asynchronous
// operation is off or the subscription cannot be set up, through timed reads of every item
// at the refresh rate. After such a fallback the publications write synchronously too.

#include "opcitempolicy.h"
#include "opcstrings.h"
#include "opcwrappers.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace opcdaclient {

class VOpcServer;

// Reads every published item once (false at the first failed read): what the refresh timer
// drives in synchronous operation.
class IOpcSyncRefresh
{
public:
    virtual ~IOpcSyncRefresh() = default;
    virtual bool SyncRefresh() = 0;
};

// Completion of the group's asynchronous refresh: only logged. The values it carries stay
// in the transaction; items are published from data changes, timed reads and first reads.
class VOpcTransaction : public ITransactionComplete
{
public:
    void TransactionComplete(COPCTransaction *transaction) override;

    QString text = QStringLiteral("******* asynch operation is completed");
    int verboseLevel = 0;
};

class VOpcGroup : public QObject, public IAsyncDataCallback
{
    Q_OBJECT

public:
    // Makes the settings and asks the server for the group "<group name>_<connectCounter>".
    // No COM group when the refresh rate is not an unsigned number (check ComGroup()).
    VOpcGroup(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
              VOpcServer *server, int connectCounter, QObject *parent = nullptr);
    ~VOpcGroup() override;

    COPCGroup *ComGroup() const { return m_group; }
    unsigned int RefreshRate() const { return m_refreshRate; }
    bool IgnoreRefresh() const { return m_ignoreRefresh; }
    // How values and writes travel; asynchronous until a subscription attempt fails.
    const OpcDelivery &Delivery() const { return m_delivery; }
    bool RefreshTimerActive() const { return m_timer.isActive(); }

    // Starts delivery once the items are published: the subscription and an asynchronous
    // refresh from the device, or the refresh timer over `items`. False when the
    // asynchronous refresh cannot be started.
    bool StartRefresh(IOpcSyncRefresh *items);
    // Ends the subscription (cancelling a running refresh) or stops the timer.
    bool StopRefresh();

    void AsyncDataChanged(COPCGroup *group, OPCItemDataMap *data) override;

public slots:
    void OpcRefreshTriggered();

private:
    void Log(int level, const QString &text) const;

    VOpcServer *m_server = nullptr;         // not owned
    IOpcSyncRefresh *m_items = nullptr;     // not owned; set when the timer starts
    COPCGroup *m_group = nullptr;           // owned
    unsigned int m_refreshRate = 1000;
    OpcDelivery m_delivery{true};
    bool m_ignoreRefresh = false;
    QTimer m_timer;
    jvl::BridgePublication *m_groupName = nullptr;
    jvl::BridgePublication *m_rate = nullptr;
    jvl::BridgePublication *m_enableAsynch = nullptr;
    jvl::BridgePublication *m_ignoreRefreshTag = nullptr;
    VOpcTransaction m_refreshCompletion;
    COPCTransaction *m_refresh = nullptr;   // owned: the running asynchronous refresh
};

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCGROUP_H
