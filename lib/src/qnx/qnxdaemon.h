#ifndef JORV_QNXDAEMON_H
#define JORV_QNXDAEMON_H

#include <jorvlib/jorv3lib_global.h>

#include <jorvcore/peer/jorvqtcpserver.h>

#include <QtCore/QHash>
#include <QtCore/QString>

namespace jvl {
namespace QXX {

class QnxSpur;
class gds_codex;

// Listens for routers and makes one link per accepted router, on the address and for the
// routers that the bridge's settings allow (any address, loopback routers by default).
// A link whose connection drops is deleted. Lives in the thread of the plug-in that
// makes it.
//
// Bounded as the peer link's serving end is: at most MaxConnectionsPerPeer links from one
// address and MaxConnections in all (a connection beyond is closed at once, and the
// refusals are logged in summary); a link whose begun message does not arrive whole within
// FrameTimeoutMs, or that brings no message for as long as a client waits for a heartbeat,
// is closed with a log line.
class JORV3LIB_EXPORT QnxDaemon : public JorvQTcpServer
{
    Q_OBJECT
public:
    QnxDaemon(QnxSpur &owner, QString prefix, int linkId, QString port, QObject *parent = nullptr);
    ~QnxDaemon() override;

    int GetUniqueID() const { return m_linkId; }
    QList<gds_codex *> codecs() const { return m_codecs.values(); }

public slots:
    void SlotLostRemoteDescriptor(int socketDescriptor);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // Whether one more link from the codex's address fits the bounds; a refusal is logged.
    bool admitLink(const gds_codex &codex);

    QnxSpur *m_owner;
    int m_linkId;
    QHash<int, gds_codex *> m_codecs;
    QString m_prefix;
};

} // namespace QXX
} // namespace jvl

#endif // JORV_QNXDAEMON_H
