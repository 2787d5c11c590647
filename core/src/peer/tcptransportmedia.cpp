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
    m_closing = false;
}

void TcpTransportMedia::slot_disconnected()
{
    m_cutter.clear();
}

void TcpTransportMedia::closeLater()
{
    if (m_closing)
        return;
    m_closing = true;
    QMetaObject::invokeMethod(this, &QAbstractSocket::abort, Qt::QueuedConnection);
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
    if (!canProcessOutStream() || m_closing)
        return;
    const qint64 frame = 4 + qint64(txStream.size());
    const auto overBound = [&] {
        return m_maxUnsent > 0 && bytesToWrite() > 0 && bytesToWrite() + frame > m_maxUnsent;
    };
    if (overBound()) {
        // Qt hands its buffer to the system only from the event loop: first give the
        // system what it takes now, so that only what the peer has not read counts.
        flush();
        if (!canProcessOutStream())
            return;
        if (overBound()) {
            qCWarning(lcPeer).noquote() << "Peer link:" << JorvQTcpServer::peerText(*this)
                                        << "does not read:" << bytesToWrite()
                                        << "bytes unsent, bound" << m_maxUnsent
                                        << "- closing the connection";
            closeLater();
            return;
        }
    }
    QDataStream s(this);
    s.setVersion(MessageCodex::StreamVersion);
    s.setByteOrder(QDataStream::LittleEndian);
    s << txStream;
}

} // namespace jvl
