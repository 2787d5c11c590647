#include <jorvcore/tcptransportmedia.h>

#include <jorvcore/corelogging.h>
#include <jorvcore/jorvqtcpserver.h>
#include <jorvcore/messagecodex.h>

#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>

namespace jvl {

TcpTransportMedia::TcpTransportMedia(QObject *parent) : QTcpSocket(parent)
{
    connect(this, &QAbstractSocket::connected, this, &TcpTransportMedia::slot_connected);
    connect(this, &QAbstractSocket::disconnected, this, &TcpTransportMedia::slot_disconnected);
    connect(this, &QIODevice::readyRead, this, &TcpTransportMedia::slot_readyRead);
}

TcpTransportMedia::~TcpTransportMedia() = default;

bool TcpTransportMedia::canProcessOutStream()
{
    return isOpen();
}

void TcpTransportMedia::slot_connected()
{
    m_cutter.clear();
}

void TcpTransportMedia::slot_disconnected()
{
    m_cutter.clear();
}

void TcpTransportMedia::slot_readyRead()
{
    if (!canProcessOutStream()) {
        m_cutter.clear();
        return;
    }
    m_cutter.append(readAll());
    // A receiver may close or delete this socket while handling a body.
    QPointer<TcpTransportMedia> self(this);
    QByteArray body;
    QString error;
    for (;;) {
        const PeerFrameCutter::Result r = m_cutter.next(&body, &error);
        if (r == PeerFrameCutter::NeedMore)
            return;
        if (r == PeerFrameCutter::Bad) {
            qCWarning(lcPeer).noquote() << "Peer link: bad frame from" << JorvQTcpServer::peerText(*this)
                                 << "-" << error << "- closing the connection";
            m_cutter.clear();
            abort();
            return;
        }
        emit signal_ReceiveStream(body);
        if (!self || !canProcessOutStream())
            return;
    }
}

void TcpTransportMedia::slot_Send(const QByteArray &txStream)
{
    if (!canProcessOutStream())
        return;
    QDataStream s(this);
    s.setVersion(MessageCodex::StreamVersion);
    s.setByteOrder(QDataStream::LittleEndian);
    s << txStream;
}

} // namespace jvl
