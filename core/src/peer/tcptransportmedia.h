#ifndef JORV_TCPTRANSPORTMEDIA_H
#define JORV_TCPTRANSPORTMEDIA_H

#include <jorvcore/jorv3core_global.h>
#include <jorvcore/peer/peerframecutter.h>

#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <memory>

namespace jvl {

namespace Internal {
class LinkGroup;
}

// The TCP socket of one peer link: writes each outgoing message as one frame and cuts
// the incoming stream back into bodies. Lives in the thread of the link that owns it;
// its slots run there.
class JORV3CORE_EXPORT TcpTransportMedia : public QTcpSocket
{
    Q_OBJECT
public:
    explicit TcpTransportMedia(QObject *parent = nullptr);
    ~TcpTransportMedia() override;

    // True while the socket is open.
    virtual bool canProcessOutStream();

    // Frames sent but not yet handed to the system count as unsent.
    qint64 bytesToWrite() const override;
    // The frames sent so far go out before the socket closes or is waited on; abort()
    // drops them with the rest of what is unsent.
    void disconnectFromHost() override;
    void close() override;
    bool waitForBytesWritten(int msecs = 30000) override;

    // Length of the frame being awaited; 0 at a frame boundary.
    qint32 pendingLength() const { return m_cutter.pendingLength(); }
    // Bytes held of the frame that has begun to arrive.
    qint64 receivedBytes() const { return m_cutter.buffered(); }

    // Bytes the link may hold unsent before the peer counts as not reading and is
    // disconnected; 0 leaves it unbounded. One message is always sent on an empty queue.
    void setMaxUnsentBytes(qint64 bytes) { m_maxUnsent = bytes; }
    // The links of one peer manager, whose unsent bytes and bytes of begun frames in all
    // are bounded too; a link holding more than its share of the latter while all pass
    // their bound is closed. None by default.
    void setLinkGroup(std::shared_ptr<Internal::LinkGroup> group);

    // Why a link ends, for the line that notes it.
    enum EndReason { BadFrame, BegunFrame, NotReading, BadMessage, WrongKey, HoldsTooMuch };
    // Whether the line noting this link's end is written. Of the group's links that end
    // for one reason the 1st, 10th, 100th... are, from the 10th on with *note saying how
    // many ended so; without a group every one is.
    bool logEnd(EndReason why, QString *note);
    // Time a frame that has begun may take to arrive whole, before the time scale;
    // 0 waits for ever. Time between frames is never bounded.
    void setFrameTimeout(int milliseconds);

    // Sends small frames at once, without waiting for more to fill a segment; for a socket
    // that was adopted connected (an accepted one), which slot_connected() never sees.
    // Notes the peer's address too.
    void setLowDelay();
    // "address:port" of the peer as it was when the link connected: a socket that lost its
    // connection has forgotten it, while lines about the link may still come.
    QString peerText() const;

    // Takes every body in place of signal_ReceiveStream, called from the read: the body
    // lies in the link's receive buffer, uncopied, and is valid only during the call (a
    // receiver copies what it keeps). It may close or delete the link.
    using BodyReceiver = std::function<void(const QByteArray &body)>;
    void setBodyReceiver(BodyReceiver receiver) { m_bodyReceiver = std::move(receiver); }
    // Sees the head of each frame's body before the frame is kept, and may refuse it: the
    // rest of a refused frame is dropped unread as it arrives (PeerFrameCutter::Judge).
    void setFrameJudge(PeerFrameCutter::Judge judge) { m_cutter.setJudge(std::move(judge)); }
    // Bytes of refused frames dropped unread since the transport was made.
    quint64 skippedBytes() const { return m_cutter.skippedBytes(); }

signals:
    // One message body (the message without its length field), when no body receiver is set.
    void signal_ReceiveStream(QByteArray rcv);

public slots:
    void slot_connected();
    void slot_disconnected();
    void slot_readyRead();
    // Writes the message as one frame; a socket that is not open drops it silently.
    // The frames sent in one pass of the event loop reach the system together, in the
    // order they were sent: in one write, or in writes of some tens of kilobytes for a
    // burst.
    void slot_Send(const QByteArray &txStream);

protected:
    bool event(QEvent *e) override;

private:
    // Cuts and hands on the complete bodies buffered; false when the link was closed or
    // deleted meanwhile, or a bad frame closed it. completed: set when a body was cut.
    bool cutBodies(bool *completed);
    // Hands the queued frames to the socket; push: and on to the system at once.
    void writeQueued(bool push);
    // Forgets the queued frames unsent.
    void dropQueued();
    void frameTimedOut();
    // Closes the link when it holds more than its share of what all links may hold of
    // begun frames; false then.
    bool withinReceiveShare();
    // The bound that holding `frame` bytes more would pass, for the log line; empty when
    // none would be.
    QString boundPassed(qint64 frame) const;

    PeerFrameCutter m_cutter;
    BodyReceiver m_bodyReceiver;
    // Frames sent in this pass of the event loop, kept for the next link's use.
    QByteArray m_queued;
    bool m_writePosted = false;
    qint64 m_maxUnsent = 0;
    int m_frameTimeoutMs = 0;
    QTimer *m_frameTimer = nullptr;
    std::shared_ptr<Internal::LinkGroup> m_group;
    // Most bytes held unsent since the link connected.
    qint64 m_peakUnsent = 0;
    QString m_peerText;
};

} // namespace jvl

#endif // JORV_TCPTRANSPORTMEDIA_H
