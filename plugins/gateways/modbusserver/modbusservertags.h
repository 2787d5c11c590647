#ifndef JVL_MODBUSSERVERTAGS_H
#define JVL_MODBUSSERVERTAGS_H

#include <jorvlib/driverinstance.h>
#include <jorvlib/linksupervisor.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

namespace jvl {

// "jorv.plugin.modbus-server": every log line of the plug-in.
Q_DECLARE_LOGGING_CATEGORY(lcModbusServer)

// The tags of one Modbus server window: verbose level, link settings, poll cycle and
// link timeout (stored in <storage>/<instance>.modbus-server.db), the setup listing, the
// link status and the heartbeat, all named <instance>.ModbusServer.<suffix>. The link
// status follows the window's Modbus device (SetLinkConnected): 1 while it listens or
// holds its serial port; the heartbeat counts the seconds while it does.
//
// Lives in the host's main thread with its window, which owns it.
class ModbusServerTags : public DriverInstance
{
    Q_OBJECT

public:
    ModbusServerTags(PluginInterface *plugin, const QString &instance, QObject *parent);
    ~ModbusServerTags() override;

    // False when the instance database could not be opened (the name was refused).
    bool IsValid() const { return DatabaseThread() != nullptr; }
    // ".Link.Settings" as stored at start: where a TCP server listens unless told otherwise.
    QString LinkSettings() const { return m_linkSettings; }
    int PollCycle() const { return m_pollCycle; }
    int LinkTimeout() const { return m_linkTimeout; }
    bool LinkConnected() const { return m_linkConnected != 0; }

    void SetLinkConnected(bool connected);
    // A master's request was served.
    void RequestServed();

    struct TagSet;
    friend struct TagSet;

    enum Unit { ListedTags = 1 };

private slots:
    // Logs which link the settings name while the device is not connected; the window
    // sets the device up.
    void LinkReconnectTriggered();
    void LinkHeartBeatTriggered();

private:
    int TagUnitCount(int unit) const override;
    const char *TranslationContext() const override;
    void RestartReconnectTimer();
    void SetExchangeWindow();

    QString m_linkSettings;
    int m_pollCycle = 10000;    // ms; kept for the setup, nothing runs on it
    int m_linkTimeout = 10000;  // ms; the reconnect timer's period
    int m_linkConnected = 0;
    int m_heartBeat = -1;
    QTimer m_reconnectTimer;
    QTimer m_heartBeatTimer;
    // Only its exchange clock: the heartbeat counts while a master's request was served
    // within the poll cycle plus the link time-out.
    LinkSupervisor m_exchanges;
};

} // namespace jvl

#endif // JVL_MODBUSSERVERTAGS_H
