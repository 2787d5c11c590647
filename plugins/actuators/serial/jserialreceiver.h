#ifndef JVL_JSERIALRECEIVER_H
#define JVL_JSERIALRECEIVER_H

#include "jserialframe.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace jvl {

class JSerialCommon;

// What the receiver needs of its owner beyond the common data.
class JSerialReceiverHost
{
public:
    virtual ~JSerialReceiverHost();
    // A frame whose block check passed. Sets the common's replyActuator and
    // replyCommandChar; true when its data passed the parser's checks.
    virtual bool ParseReply(const QByteArray &frame) = 0;
    // A receive time-out changed the zone statuses, the presence and the alarm data.
    virtual void PublishReceiveTimeout() = 0;
    // A byte of the legacy line systems (15 and 16), which speak no block protocol.
    virtual void ReceiveLegacyByte(char byte);
    // The receive time-out ran out: whether something was sent since the last byte came.
    virtual bool AskedSinceLastByte() const { return false; }
    // Closes the link and opens it again after the retry interval.
    virtual void DropLink() {}
};

// The receiving half of the block protocol and the clock of its sequencer: assembles
// replies byte by byte (bounded, see JSerialFrameAssembler), hands each frame whose check
// passes to the parser, ends the armed reply wait when a valid reply of the awaited actuator
// and character arrives, and owns the two timers:
// - the receive time-out: restarted by every byte, 500 ms inside a frame, else
//   ".Link.Timeout"; when it runs out the sequencer starts over, every zone is marked as
//   not responding and alarm bits 0x10 (and 0x20 when a partial frame was dropped) are set;
//   it repeats while the line stays silent; when the line was asked and stayed silent for
//   two time-outs in a row the link is dropped and opened again: frames carry no request
//   numbers, so a reply that came after its time-out would be taken for the answer to a
//   later request;
// - the reply wait of WaitForReply.
// The sequencer runs only while WaitFinished(). The legacy line systems get their bytes
// through the host, whose line reader keeps their receive time-out. Every period passes the time
// scale.
// Lives in the instance's thread; the parser may arm a new wait from within ReceiveByte.
class JSerialReceiver : public QObject
{
    Q_OBJECT

public:
    static constexpr int FrameGap = 500;  // ms between the bytes of one frame

    JSerialReceiver(JSerialCommon &common, JSerialReceiverHost &host, QObject *parent = nullptr);
    ~JSerialReceiver() override;

    // Starts the receive timer with ".Link.Timeout"; not for the legacy line systems.
    void Start();
    void Stop();

    void ReceiveBytes(const QByteArray &bytes);
    void ReceiveByte(char byte);

    // Arms the wait for a reply with the character (0 any) from the actuator (a zone or
    // raw address, -1 any) for the time; a time of 0 ends any wait at once.
    void WaitForReply(int milliseconds, unsigned char character, int actuator);

    bool WaitFinished() const { return m_waitFinished; }
    // Cleared only by a wait that timed out.
    bool ReplyPending() const { return m_replyPending; }
    bool FrameStarted() const { return m_assembler.started(); }
    // Whether the line's silence is being timed.
    bool ReceiveTimerActive() const { return m_receiveTimer.isActive(); }
    int WaitActuator() const { return m_waitActuator; }
    unsigned char WaitCommandChar() const { return m_waitCommandChar; }

private:
    void log(int level, const QString &text) const;
    void frameReceived();
    void restartReceiveTimer();
    void responseWaitTriggered();
    void receiveTimeoutTriggered();

    JSerialCommon &m_common;
    JSerialReceiverHost &m_host;
    JSerialFrameAssembler m_assembler;
    QTimer m_receiveTimer;
    QTimer m_responseWaitTimer;
    int m_waitActuator = -1;
    unsigned char m_waitCommandChar = 0;
    bool m_waitFinished = true;
    bool m_replyPending = true;
    int m_silentTimeouts = 0;  // receive time-outs in a row while the line was asked
};

} // namespace jvl

#endif // JVL_JSERIALRECEIVER_H
