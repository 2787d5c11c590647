#include <jorvcore/peer/tcptransportmedia.h>

#include "linkgroup_p.h"

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/delivery/threadmailbox_p.h>
#include <jorvcore/peer/jorvqtcpserver.h>
#include <jorvcore/peer/messagecodex.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QtEndian>
#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>

namespace jvl {

namespace {

// Asks the transport to write what was sent in this pass of the event loop.
const QEvent::Type kWriteQueued = QEvent::Type(QEvent::registerEventType());

// What a link keeps for its frames between writes; more is released after a write.
constexpr int kKeptQueueBytes = 64 * 1024;

// Largest piece read from the socket at once, and so the most its read buffer holds. The
// frames of one piece are cut while its bytes are still in the cache.
constexpr qint64 kReadChunk = 64 * 1024;

// Frames queued beyond this go to the system at once rather than at the end of the pass of
// the event loop: a burst streams out while it is being built, in pieces the cache holds.
constexpr int kWriteChunk = 32 * 1024;

// A link that held this many bytes unsent hands the freed memory back when it ends.
constexpr qint64 kReturnMemoryAfter = 1024 * 1024;

} // namespace

TcpTransportMedia::TcpTransportMedia(QObject *parent) : QTcpSocket(parent)
{
    m_queued.reserve(4096);
    // What the system has received stays there until the link takes it in pieces: Qt
    // would otherwise copy a whole burst into a buffer of its own first, out of the cache
    // by the time the link reads it.
    setReadBufferSize(kReadChunk);
    connect(this, &QAbstractSocket::connected, this, &TcpTransportMedia::slot_connected);
    connect(this, &QAbstractSocket::disconnected, this, &TcpTransportMedia::slot_disconnected);
    connect(this, &QIODevice::readyRead, this, &TcpTransportMedia::slot_readyRead);
}

TcpTransportMedia::~TcpTransportMedia()
{
    // QAbstractSocket's destructor aborts a connected socket and emits disconnected()
    // when only the base is left: this object's own slots must not run then, and other
    // receivers should see the whole transport. So close here, while it is still whole.
    disconnect(this, &QAbstractSocket::connected, this, &TcpTransportMedia::slot_connected);
    disconnect(this, &QAbstractSocket::disconnected, this, &TcpTransportMedia::slot_disconnected);
    disconnect(this, &QIODevice::readyRead, this, &TcpTransportMedia::slot_readyRead);
    if (m_group)
        m_group->leave(this);
    if (state() != UnconnectedState)
        abort();
}

void TcpTransportMedia::setLinkGroup(std::shared_ptr<Internal::LinkGroup> group)
{
    if (m_group)
        m_group->leave(this);
    m_group = std::move(group);
    if (m_group)
        m_group->join(this);
}

bool TcpTransportMedia::logEnd(EndReason why, QString *note)
{
    note->clear();
    if (!m_group)
        return true;
    const quint64 occurrence = m_group->countEnd(why);
    if (!LogThisRepeat(occurrence))
        return false;
    if (occurrence > 1)
        *note = QStringLiteral(" (%1 such links so far)").arg(occurrence);
    return true;
}

bool TcpTransportMedia::canProcessOutStream()
{
    return isOpen();
}

void TcpTransportMedia::setFrameTimeout(int milliseconds)
{
    m_frameTimeoutMs = milliseconds;
    if (milliseconds <= 0) {
        delete m_frameTimer;
        m_frameTimer = nullptr;
        return;
    }
    if (!m_frameTimer) {
        m_frameTimer = new QTimer(this);
        m_frameTimer->setSingleShot(true);
        connect(m_frameTimer, &QTimer::timeout, this, &TcpTransportMedia::frameTimedOut);
    }
    m_frameTimer->setInterval(ScaledInterval(milliseconds));
}

qint64 TcpTransportMedia::bytesToWrite() const
{
    return QTcpSocket::bytesToWrite() + m_queued.size();
}

void TcpTransportMedia::disconnectFromHost()
{
    writeQueued(false);
    QTcpSocket::disconnectFromHost();
}

void TcpTransportMedia::close()
{
    // An orderly close sends what is queued first; abort() comes here after dropping the
    // socket's write channel, and what is queued goes unsent with the rest.
    writeQueued(false);
    QTcpSocket::close();
}

bool TcpTransportMedia::waitForBytesWritten(int msecs)
{
    writeQueued(false);
    return QTcpSocket::waitForBytesWritten(msecs);
}

bool TcpTransportMedia::event(QEvent *e)
{
    if (e->type() != kWriteQueued)
        return QTcpSocket::event(e);
    m_writePosted = false;
    writeQueued(true);
    return true;
}

void TcpTransportMedia::writeQueued(bool push)
{
    if (m_queued.isEmpty())
        return;
    // A socket without a write channel (one being aborted) has no buffer to take them.
    if (isOpen() && writeChannelCount() > 0) {
        write(m_queued.constData(), m_queued.size());
        if (push && state() == ConnectedState)
            flush();
    }
    dropQueued();
}

void TcpTransportMedia::dropQueued()
{
    if (m_queued.capacity() > kKeptQueueBytes) {
        m_queued = QByteArray();
        m_queued.reserve(4096);
    } else {
        m_queued.resize(0);
    }
}

void TcpTransportMedia::slot_connected()
{
    m_cutter.clear();
    m_peakUnsent = 0;
    setLowDelay();
}

QString TcpTransportMedia::peerText() const
{
    return m_peerText.isEmpty() ? JorvQTcpServer::peerText(*this) : m_peerText;
}

void TcpTransportMedia::setLowDelay()
{
    m_peerText = JorvQTcpServer::peerText(*this);
    // The link writes what one pass of the event loop sent in one piece: waiting for
    // more (Nagle) only delays an update that travels alone.
    setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void TcpTransportMedia::slot_disconnected()
{
    // A link that is down keeps no room for frames.
    m_cutter.clear();
    m_queued = QByteArray();
    if (m_frameTimer)
        m_frameTimer->stop();
    if (m_peakUnsent >= kReturnMemoryAfter)
        Internal::ReturnFreedMemorySoon(this);
    m_peakUnsent = 0;
}

void TcpTransportMedia::frameTimedOut()
{
    if (state() != ConnectedState || (m_cutter.buffered() == 0 && m_cutter.pendingLength() == 0))
        return;
    QString note;
    if (logEnd(BegunFrame, &note))
        qCWarning(lcPeer).noquote() << "Peer link: frame from" << peerText()
                                    << "not complete within" << m_frameTimeoutMs
                                    << "ms - closing the connection" + note;
    m_cutter.clear();
    abort();
}

bool TcpTransportMedia::withinReceiveShare()
{
    const qint64 held = m_cutter.buffered();
    if (!m_group || !m_group->overReceiveShare(held))
        return true;
    QString note;
    if (logEnd(HoldsTooMuch, &note))
        qCWarning(lcPeer).noquote() << "Peer link:" << peerText() << "holds" << held
                                    << "bytes of a begun frame, more than its share while all links hold"
                                    << m_group->receivedBytes() << "- bound in all" << m_group->maxReceiveBytes()
                                    << "- closing the connection" + note;
    m_cutter.clear();
    if (held >= kReturnMemoryAfter)
        Internal::ReturnFreedMemorySoon(this);
    abort();
    return false;
}

void TcpTransportMedia::slot_readyRead()
{
    if (!canProcessOutStream()) {
        m_cutter.clear();
        return;
    }
    // A receiver may close or delete this socket while handling a body.
    QPointer<TcpTransportMedia> self(this);
    bool completed = false;
    // A piece at a time, read straight into the cutter's buffer: the bodies of a piece are
    // cut while it is fresh, and nothing copies it on the way.
    for (;;) {
        const qint64 available = qMin<qint64>(bytesAvailable(), kReadChunk);
        if (available <= 0)
            break;
        char *room = m_cutter.reserve(available);
        if (!room)
            break;
        const qint64 got = read(room, available);
        m_cutter.commit(got);
        if (got <= 0)
            break;
        if (!cutBodies(&completed) || !self || !canProcessOutStream() || !withinReceiveShare())
            return;
    }
    // The clock runs from the first byte of a frame to its last.
    if (m_frameTimer) {
        if (m_cutter.buffered() == 0 && m_cutter.pendingLength() == 0)
            m_frameTimer->stop();
        else if (completed || !m_frameTimer->isActive())
            m_frameTimer->start();
    }
}

bool TcpTransportMedia::cutBodies(bool *completed)
{
    // Updates the receiver held back for local subscribers go out when this piece is done.
    struct ReleaseHeld
    {
        ~ReleaseHeld() { Internal::HeldParcels::Release(); }
    } releaseHeld;
    QPointer<TcpTransportMedia> self(this);
    const char *data = nullptr;
    int size = 0;
    QString error;
    for (;;) {
        const quint64 refused = m_cutter.skippedFrames();
        const PeerFrameCutter::Result r = m_cutter.next(&data, &size, &error);
        // A refused frame that ended counts as one that arrived whole.
        if (m_cutter.skippedFrames() != refused)
            *completed = true;
        if (r == PeerFrameCutter::NeedMore)
            return true;
        if (r == PeerFrameCutter::Bad) {
            QString note;
            if (logEnd(BadFrame, &note))
                qCWarning(lcPeer).noquote() << "Peer link: bad frame from" << peerText()
                                            << "-" << error << "- closing the connection" + note;
            m_cutter.clear();
            abort();
            return false;
        }
        *completed = true;
        if (m_bodyReceiver) {
            // The receiver reads the body where it lies. Closing the link clears the
            // cutter: this holds the bytes until the receiver is done.
            const QByteArray held = m_cutter.heldBytes();
            m_bodyReceiver(QByteArray::fromRawData(data, size));
        } else {
            emit signal_ReceiveStream(QByteArray(data, size));
        }
        if (!self || !canProcessOutStream())
            return false;
    }
}

QString TcpTransportMedia::boundPassed(qint64 frame) const
{
    // One message always goes on an empty queue.
    const qint64 held = bytesToWrite();
    if (held == 0)
        return QString();
    if (m_maxUnsent > 0 && held + frame > m_maxUnsent)
        return QStringLiteral("bound %1").arg(m_maxUnsent);
    if (m_group && m_group->overShare(held, frame))
        return QStringLiteral("more than its share while all links hold %1, bound in all %2")
            .arg(m_group->unsentBytes()).arg(m_group->maxUnsentBytes());
    return QString();
}

void TcpTransportMedia::slot_Send(const QByteArray &txStream)
{
    if (!canProcessOutStream())
        return;
    const qint64 frame = 4 + qint64(txStream.size());
    if (!boundPassed(frame).isEmpty()) {
        // Qt hands its buffer to the system only from the event loop: first give the
        // system what it takes now, so that only what the peer has not read counts.
        writeQueued(true);
        if (!canProcessOutStream())
            return;
        const QString passed = boundPassed(frame);
        if (!passed.isEmpty()) {
            QString note;
            if (logEnd(NotReading, &note))
                qCWarning(lcPeer).noquote() << "Peer link:" << peerText()
                                            << "does not read:" << bytesToWrite() << "bytes unsent," << passed
                                            << "- closing the connection" + note;
            // At once, so that what it holds is free for the other links. The loss
            // reaches the link's owner from the event loop, not inside a caller's
            // loop over its links.
            abort();
            return;
        }
    }
    // The frame is the message as a QDataStream byte array: uint32 length, the bytes.
    char length[4];
    qToLittleEndian(quint32(txStream.size()), length);
    m_queued.append(length, 4);
    m_queued.append(txStream);
    m_peakUnsent = qMax(m_peakUnsent, bytesToWrite());
    if (m_queued.size() >= kWriteChunk) {
        writeQueued(true);
        return;
    }
    if (!m_writePosted) {
        m_writePosted = true;
        QCoreApplication::postEvent(this, new QEvent(kWriteQueued));
    }
}

} // namespace jvl
