/*
 * Keeps one outgoing router connection alive from a single repeating timer. Each tick either
 * starts a connection attempt or checks how long the link has been silent; the codex's connected,
 * disconnected and heartbeat signals feed that choice through m_connected and m_signOfLife. A lost
 * link is not reopened by the slot that hears of it: the next tick does that.
 */
#include <jorvlib/qnxclient.h>

#include <jorvlib/gds_codex.h>
#include <jorvlib/liblogging.h>
#include <jorvlib/qnxspur.h>

#include <jorvcore/base/timescale.h>

#include <QtCore/QTimer>

namespace jvl {
namespace QXX {

QnxClient::QnxClient(QnxSpur &owner, QString prefix, int linkId, QString host, QString port, QObject *parent)
    : QObject(parent), m_owner(&owner), m_linkId(linkId), m_port(port), m_host(host)
{
    m_owner->Alarm(QStringLiteral("qnxtalk qclient %1:%2").arg(host, port));
    m_codex = new gds_codex(owner, prefix, linkId, QStringLiteral("QNX-Client.%1:%2").arg(host, port), this);
    connect(m_codex, &QAbstractSocket::connected, this, &QnxClient::slot_connected);
    connect(m_codex, &QAbstractSocket::disconnected, this, &QnxClient::slot_disconnected);
    connect(m_codex, &gds_codex::sigRouterVersionHeartBeat, this, &QnxClient::slot_heartBeats);
    m_timer = new QTimer(this);
    m_timer->setInterval(ScaledInterval(ReconnectPeriodMs));
    connect(m_timer, &QTimer::timeout, this, &QnxClient::slot_timeout);
    m_timer->start();
    m_signOfLife.start();
    // Makes the first attempt now instead of one period later, so the signal connections above
    // have to come first.
    slot_timeout();
}

QnxClient::~QnxClient()
{
    delete m_timer;
    delete m_codex;
}

void QnxClient::slot_timeout()
{
    if (!m_connected) {
        bool ok = false;
        const quint16 port = m_port.toUShort(&ok);
        // A port text that is not a number from 0 to 65535 leaves ok false, and no tick ever
        // connects. A socket still busy with an earlier attempt is left to finish it.
        if (ok && m_codex->state() == QAbstractSocket::UnconnectedState)
            m_codex->connectToHost(m_host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        return;
    }
    // Checked only at ticks: with unscaled times, a heartbeat 58 s old passes, and the tick 5 s
    // later, at 63 s, closes the link.
    if (m_signOfLife.elapsed() > ScaledInterval(SilenceLimitMs)) {
        // m_connected stays true until the socket reports the disconnect, so without the restart
        // the following ticks would call close again.
        m_signOfLife.restart();
        m_codex->close();
    }
}

void QnxClient::slot_connected()
{
    qCDebug(lcQnx).noquote() << "qnxtalk QnxClient::slot_connected()";
    m_owner->Alarm(QStringLiteral("Connected To Client %1:%2").arg(m_host, m_port));
    m_connected = true;
    // Silence counts from here; otherwise time spent disconnected could make the next tick close
    // the new link.
    m_signOfLife.restart();
}

void QnxClient::slot_disconnected()
{
    qCDebug(lcQnx).noquote() << "qnxtalk QnxClient::slot_disconnected()";
    m_signOfLife.restart();
    m_owner->Alarm(QStringLiteral("Disconnected From Client %1:%2").arg(m_host, m_port));
    m_connected = false;
}

void QnxClient::slot_heartBeats(QString beat)
{
    Q_UNUSED(beat);
    m_signOfLife.restart();
}

} // namespace QXX
} // namespace jvl
