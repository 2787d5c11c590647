#ifndef JORV_OPCDACLIENT_OPCCONNECTION_H
#define JORV_OPCDACLIENT_OPCCONNECTION_H

// One loaded instance of the OPC DA client: its database and nine setting tags, and the
// connection to one OPC DA server. Connecting makes the server entry; after the connect
// delay the group, the item maps and the item tags are built and delivery starts. A check
// every reconnect period connects again when the link is down, and tears down a link whose
// server failed or whose clock stood still for a whole period. Writing false to
// .OpcEnableConnection tears the link down at once, true connects at once.

#include <jorvlib/driverinstance.h>

#include <QtCore/QDateTime>
#include <QtCore/QTimer>

namespace opcdaclient {

class VOpcGroup;
class VOpcItemMaps;
class VOpcPublishItems;
class VOpcServer;

class VOpcConnection : public jvl::DriverInstance
{
    Q_OBJECT

public:
    VOpcConnection(jvl::PluginInterface *plugin, const QString &instanceId, QObject *parent = nullptr);
    ~VOpcConnection() override;

    void OpcConnect();
    void OpcDisconnect();

    // The parts of the link in force; null while not built.
    VOpcServer *Server() const { return m_server; }
    VOpcGroup *Group() const { return m_group; }
    VOpcItemMaps *ItemMaps() const { return m_maps; }
    VOpcPublishItems *PublishItems() const { return m_items; }
    // Delivery of item values has started.
    bool Running() const { return m_running; }
    int ConnectCounter() const { return m_connectCounter; }

public slots:
    void ConnectTimerTriggered();
    void LinkReconnectTriggered();

protected:
    int TagUnitCount(int unit) const override;

private:
    struct Tags;
    // A delay setting read at use: clamped to its range and written back when it was out
    // of it; the held value stays when the tag's value is not a number.
    int ReadDelay(const char *suffix, int maximum, int held);
    void Fail(const QString &text);
    // A log line naming the instance, so that the lines of several instances tell apart.
    void Say(int level, const QString &text) const;

    QString m_instancePrefix;

    bool m_patternMatching = true;
    int m_patternCount = 20;
    bool m_enabled = true;
    VOpcServer *m_server = nullptr;       // owned
    VOpcItemMaps *m_maps = nullptr;       // owned
    VOpcGroup *m_group = nullptr;         // owned
    VOpcPublishItems *m_items = nullptr;  // owned
    QTimer m_connectTimer;
    int m_connectDelay = 3000;
    QTimer m_reconnectTimer;
    int m_reconnectDelay = 0;
    int m_connectCounter = 0;
    QDateTime m_lastServerTime;
    bool m_running = false;
};

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCCONNECTION_H
