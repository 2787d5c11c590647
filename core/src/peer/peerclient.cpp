#include <jorvcore/peer/peerclient.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/logtext.h>
#include <jorvcore/peer/jorvqtcpserver.h>
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/multipeerspur.h>

#include <QtCore/QDebug>
#include <QtNetwork/QHostAddress>

namespace jvl {
namespace UCON {

PeerClient::PeerClient(MultiPeerSpur *manager, int socketDescriptor, QObject *parent)
    : QObject(parent), m_socketDescriptor(socketDescriptor), m_manager(manager)
{
    // Text mode is off on a new socket: the stream is binary.
    // Each body straight from the read, where it lies: no copy and no signal per update.
    m_transport.setBodyReceiver([this](const QByteArray &body) { receiveBody(body); });
    m_transport.setFrameJudge([this](const char *head, int size, int whole) { return judgeFrame(head, size, whole); });
    if (!connect(&m_transport, &QAbstractSocket::connected, this, &PeerClient::connected))
        qCWarning(lcPeer) << "peer could not connect slot";
    // Queued: a send can find the socket broken and close it, and the loss must not be
    // handled inside the sender's loop over its links.
    if (!connect(&m_transport, &QAbstractSocket::disconnected, this, &PeerClient::disconnected,
                 Qt::QueuedConnection))
        qCWarning(lcPeer) << "peer could not disconnect slot";
    if (!manager || !connect(this, &PeerClient::signal_DeadConnection, manager, &MultiPeerSpur::slot_DeadConnection))
        qCWarning(lcPeer) << "peer could not connect signal_DeadConnection(int)";
    if (manager) {
        m_transport.setMaxUnsentBytes(manager->settings().maxUnsentBytes);
        m_transport.setLinkGroup(manager->linkGroup());
        m_transport.setFrameTimeout(manager->settings().frameTimeoutMs);
    }
    if (socketDescriptor != -1) {
        m_transport.setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
        m_transport.setLowDelay();
    }
    const int number = manager ? manager->newInterfaceInstance() : 0;
    m_interfaceId = QVariant(QStringLiteral("%1:%2:%3")
                                 .arg(socketDescriptor != -1 ? JorvQTcpServer::plainAddress(m_transport.peerAddress()).toString() : QString())
                                 .arg(socketDescriptor != -1 ? m_transport.peerPort() : 0)
                                 .arg(number));
}

PeerClient::~PeerClient()
{
    // Quietly: the link's owner is going, nobody is left to react to the loss.
    m_transport.setBodyReceiver(nullptr);
    m_transport.disconnect(this);
    m_transport.close();
}

void PeerClient::newPublisher(remotePublisher *)
{
}

void PeerClient::ReceiveStream(QByteArray &body)
{
    switch (MessageCodex::DecodeCMD(body)) {
    case MessageCodex::CmdProcedureError: {
        const ProcedureError e = MessageCodex::DecodeProcedureError(body);
        qCWarning(lcPeer).noquote() << tr("PeerD Remote Error ") << LogSafeText(e.error.toString());
        break;
    }
    case MessageCodex::CmdUpdate:
    case MessageCodex::CmdUpdateRequest: {
        // Not acted on here, but a malformed one still ends the link.
        UpdateEvent ignored;
        decodeUpdate(body, &ignored);
        break;
    }
    default:
        break;
    }
}

void PeerClient::connectionLost()
{
    if (m_manager)
        m_manager->RemoveRemote(this);
    m_transport.disconnectFromHost();
    deleteLater();
}

void PeerClient::UserRequestAutoUpdate(int, JorvVArray, int, QVariant)
{
}

void PeerClient::NameAdded(QString)
{
}

void PeerClient::PeerDown()
{
}

void PeerClient::Send(const QByteArray &message)
{
    if (m_manager && m_manager->isScramEnabled())
        m_transport.slot_Send(MessageCodex::WrapInEnvelope(m_manager->getScramKey(), message));
    else
        m_transport.slot_Send(message);
}

void PeerClient::Kill()
{
    if (m_manager)
        m_manager->RemoveRemote(this);
    m_transport.disconnectFromHost();
}

void PeerClient::connected()
{
    m_wrongKeyFrames = 0;
    if (m_manager)
        m_manager->stopTimer();
}

void PeerClient::disconnected()
{
    if (m_manager) {
        m_manager->stopTimer();
        m_manager->RemoveRemote(this);
    }
    m_transport.disconnectFromHost();
    PeerDown();
    emit signal_DeadConnection(m_socketDescriptor);
    if (m_manager)
        m_manager->startTimer();
}

void PeerClient::socketError(int)
{
    m_transport.disconnectFromHost();
    if (m_manager)
        m_manager->RemoveRemote(this);
    emit signal_DeadConnection(m_socketDescriptor);
}

QString PeerClient::peerText() const
{
    return m_transport.peerText();
}

void PeerClient::dropMalformed(const QString &why)
{
    QString note;
    if (m_transport.logEnd(TcpTransportMedia::BadMessage, &note))
        qCWarning(lcPeer).noquote() << "Peer link: bad message from" << peerText() << "-" << why
                                    << "- closing the connection" + note;
    m_transport.abort();
}

void PeerClient::slot_ReceiveStream(QByteArray rcv)
{
    receiveBody(rcv);
}

void PeerClient::receiveBody(const QByteArray &rcv)
{
    QByteArray body;
    if (m_manager && m_manager->isScramEnabled()) {
        switch (MessageCodex::UnwrapEnvelope(rcv, m_manager->getScramKey(), &body)) {
        case MessageCodex::EnvelopeOk:
            break;
        case MessageCodex::EnvelopeWrongKey:
            // One line for the first; a peer that keeps sending them is not one that
            // lost a frame, and it is closed out after a few. Of many links doing so,
            // the lines of a few tell.
            if (++m_wrongKeyFrames == 1) {
                m_logWrongKey = m_transport.logEnd(TcpTransportMedia::WrongKey, &m_wrongKeyNote);
                if (m_logWrongKey)
                    qCWarning(lcPeer).noquote() << "Invader Alert: frame from" << peerText()
                                                << "carries a wrong scramble key; dropped";
            }
            if (m_wrongKeyFrames >= MaxWrongKeyFrames) {
                if (m_logWrongKey)
                    qCWarning(lcPeer).noquote() << "Invader Alert:" << m_wrongKeyFrames << "frames from"
                                                << peerText()
                                                << "carried a wrong scramble key - closing the connection"
                                                       + m_wrongKeyNote;
                m_transport.abort();
            }
            return;
        case MessageCodex::EnvelopeMalformed:
            dropMalformed(QStringLiteral("malformed scramble envelope"));
            return;
        }
    } else {
        body = rcv;
    }
    // Updates are most of the traffic: they are checked where they are decoded, once.
    const int command = MessageCodex::DecodeCMD(body);
    if (command != MessageCodex::CmdUpdate && command != MessageCodex::CmdUpdateRequest) {
        QString why;
        if (!MessageCodex::CheckBody(body, &why)) {
            dropMalformed(why);
            return;
        }
    }
    ReceiveStream(body);
}

PeerFrameCutter::Verdict PeerClient::judgeFrame(const char *head, int size, int whole)
{
    if (!m_manager || !m_manager->isScramEnabled())
        return judgeHead(head, size, whole);
    const int offset = MessageCodex::EnvelopeBodyOffset(head, size, m_manager->getScramKey());
    if (offset == -1 && size < whole)
        return PeerFrameCutter::Undecided;
    // Another key, or no envelope: the whole frame goes the usual way, to be counted or dropped.
    if (offset < 0 || offset > whole)
        return PeerFrameCutter::Take;
    return judgeHead(head + offset, size - offset, whole - offset);
}

PeerFrameCutter::Verdict PeerClient::judgeHead(const char *, int, int)
{
    return PeerFrameCutter::Take;
}

bool PeerClient::decodeUpdate(const QByteArray &body, UpdateEvent *update)
{
    bool ok = false;
    *update = MessageCodex::DecodeUpdate(body, &ok);
    if (ok)
        return true;
    QString why;
    if (MessageCodex::CheckBody(body, &why))
        why = QStringLiteral("message does not decode");
    dropMalformed(why);
    return false;
}

void PeerClient::slot_SetSocketDescriptor(int socketDescriptor)
{
    m_transport.setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    m_transport.setLowDelay();
}

void PeerClient::SlotUserRequestAutoUpdate(int HND, JorvVArray i1, int index, QVariant UserData)
{
    UserRequestAutoUpdate(HND, i1, index, UserData);
}

void PeerClient::Slot_NameAdded(QString name)
{
    NameAdded(name);
}

} // namespace UCON
} // namespace jvl
