#ifndef JORV_OPCDACLIENT_OPCSERVER_H
#define JORV_OPCDACLIENT_OPCSERVER_H

// The server entry of one instance, made on every connect: lists the OPC DA 2.0 servers of
// the host, chooses the first whose ProgID matches the server pattern (or the class id the
// pattern names when the host lists nothing), connects it and publishes the list, the choice
// and the server's status. The status is polled every second; a state other than running or
// a failed poll latches the failure flag, which the connection answers by connecting anew.
// The heartbeat advances only while the server's clock moves.

#include "opcstrings.h"
#include "opcwrappers.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace opcdaclient {

class VOpcServer : public QObject, public VOpcHost
{
    Q_OBJECT

public:
    // The server pattern: a wildcard name pattern (case sensitive, whole ProgID), optionally
    // followed by " {" and a class id with its closing brace.
    VOpcServer(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
               const QString &instanceName, jvl::BridgePublication *hostName,
               jvl::BridgePublication *serverPattern, int verboseLevel, QObject *parent = nullptr);
    ~VOpcServer() override;

    // Null when no server was chosen or it could not be connected.
    COPCServer *Server() const { return m_server; }
    QString SelectedServerName() const { return m_selected; }
    bool Failed() const { return m_failed; }

    // Polls the status (publishing it with the flag); the state, or 2 once failed.
    int RefreshServerState(bool publish);
    QDateTime ServerCurrentTime() const;

public slots:
    void ServerStateTriggered();

private:
    COPCServer *m_server = nullptr;   // owned
    QString m_selected;
    OPCServerStatus m_status;
    QDateTime m_lastServerTime;
    jvl::BridgePublication *m_serverList = nullptr;
    jvl::BridgePublication *m_serverSelected = nullptr;
    jvl::BridgePublication *m_serverState = nullptr;
    QTimer m_stateTimer;
    jvl::BridgePublication *m_heartBeat = nullptr;
    int m_heartBeatCount = 0;
    bool m_failed = false;
};

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCSERVER_H
