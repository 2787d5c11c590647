/*
 * Turns each accepted router connection into a gds_codex and files it in m_codecs under its socket
 * descriptor. A connection passes two gates, admit on the bare descriptor and admitLink on the
 * codex, before its loss signal is connected and it is filed. That signal later takes the link out
 * again by the same descriptor, so the map must hold the current owner of each number.
 */
#include <jorvlib/qnxdaemon.h>

#include <jorvlib/gds_codex.h>
#include <jorvlib/liblogging.h>
#include <jorvlib/qnxclient.h>
#include <jorvlib/qnxspur.h>

#include <jorvcore/base/logtext.h>

#include <unistd.h>

namespace jvl {
namespace QXX {

QnxDaemon::QnxDaemon(QnxSpur &owner, QString prefix, int linkId, QString port, QObject *parent)
    : JorvQTcpServer(parent, QStringLiteral("qnxtalk"), lcQnx), m_owner(&owner), m_linkId(linkId), m_prefix(prefix)
{
    bool ok = false;
    const quint16 number = port.toUShort(&ok);
    if (ok)
        listenWith(owner.settings(), number);
}

QnxDaemon::~QnxDaemon()
{
    // Emptying the map and cutting the signals before close keeps a loss signal from reaching
    // SlotLostRemoteDescriptor, which would schedule a second deletion of the same codex.
    const QHash<int, gds_codex *> codecs = m_codecs;
    m_codecs.clear();
    for (gds_codex *codex : codecs) {
        disconnect(codex, nullptr, this, nullptr);
        codex->close();
        delete codex;
    }
    close();
}

void QnxDaemon::incomingConnection(qintptr socketDescriptor)
{
    if (!admit(socketDescriptor))
        return;
    auto *codex = new gds_codex(*m_owner, m_prefix, m_linkId, QStringLiteral("QNX Daemon"), this);
    if (!codex->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        qCWarning(lcQnx).noquote() << "qnxtalk: cannot take over an accepted router connection:"
                                   << codex->errorString();
        // On this path the descriptor is closed by hand; the leading :: picks the POSIX call over
        // the server's own close().
        delete codex;
        ::close(int(socketDescriptor));
        return;
    }
    // A link whose loss is still being handled may have left its descriptor behind.
    if (gds_codex *stale = m_codecs.take(int(socketDescriptor))) {
        // The system reuses descriptor numbers. If a dropped link had 12 and the new router gets
        // 12 too, a late loss signal carrying 12 from the old codex would take the new link out of
        // the map.
        disconnect(stale, nullptr, this, nullptr);
        stale->deleteLater();
    }
    if (!admitLink(*codex)) {
        delete codex; // closes the socket
        return;
    }
    // Connected only after admission, so a refused codex is deleted without calling back here.
    connect(codex, &gds_codex::SignalLostRemoteDescriptor, this, &QnxDaemon::SlotLostRemoteDescriptor);
    codex->setTimeouts(m_owner->settings().frameTimeoutMs, QnxClient::SilenceLimitMs);
    m_codecs.insert(int(socketDescriptor), codex);
    // A socket taken over in connected state never reports connected(); without this the
    // link would never send (no heartbeat answers, no subscriptions).
    codex->slot_connected();
}

bool QnxDaemon::admitLink(const gds_codex &codex)
{
    QList<QHostAddress> serving;
    // The codex in question is not filed yet, so the list holds only the other links. An address
    // with two links appears twice, which lets links per address be counted.
    for (const gds_codex *other : qAsConst(m_codecs))
        serving.append(other->peerAddress());
    const QnxSettings &bounds = m_owner->settings();
    return JorvQTcpServer::admitLink(codex, serving, bounds.maxConnections, bounds.maxConnectionsPerPeer);
}

void QnxDaemon::SlotLostRemoteDescriptor(int socketDescriptor)
{
    // A descriptor not in the map gives null and nothing happens. Deletion is deferred because the
    // codex may still be in the middle of emitting this signal.
    if (gds_codex *codex = m_codecs.take(socketDescriptor))
        codex->deleteLater();
}

} // namespace QXX
} // namespace jvl
