#ifndef JVL_MEASUREXSIMULATOR_H
#define JVL_MEASUREXSIMULATOR_H

// A Measurex QCS, the master of the standard link, behind a serial device server: listens on
// 127.0.0.1 (a free port unless given) for the link, which connects as a TCP client. A
// request is one exchange:
//
//   ENQ                    -> ACK
//   STX text ETX BCC       -> ACK (or NAK)
//                          <- reply frame, for the reads    -> ACK
//
// Scripted functions build the request texts (old or new style header). Faults on demand: a
// wrong BCC, the BCC's bit 0x20 set (a lower-case letter where the sender's BCC is one),
// no ENQ before the frame. Every request and what came back is kept in the request log.
//
// On the simulator base, with a codec of its own (measurexwire.h), not the link's.
//
// Threading: the exchanges block their caller, which keeps its events flowing meanwhile
// (the link may live in the same thread); the bytes move in the transport's thread.

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include <memory>

namespace jvl {

namespace sim {
class Transport;
}

class MeasurexSimulator
{
public:
    enum class Fault { None, BadBcc, NoEnq };

    struct Answer
    {
        char enq = 0;        // answer to the ENQ (0 when none came or none was sent)
        char control = 0;    // ACK or NAK for the frame, 0 when nothing came
        QByteArray reply;    // the reply frame, STX to BCC, empty when none came
    };

    MeasurexSimulator();
    ~MeasurexSimulator();

    bool listen(quint16 port = 0);
    void stop();
    quint16 port() const;
    sim::Transport &transport();
    // Waits for the link to connect (a new connection replaces the old one).
    bool waitForLink(int ms);
    bool connected() const;
    // Drops the link's connection.
    void disconnectLink();

    // The text of a request: header (addresses only with the new style), data words.
    static QByteArray requestText(int function, int subFunction, int start, int end,
                                  const QVector<int> &words = {}, int destination = 0, int source = 1);
    // One exchange; replyWait: ms to wait for a reply frame after the ACK (0: none).
    Answer request(const QByteArray &text, int replyWait, Fault fault = Fault::None);
    // Raw bytes to the link and what comes back within the wait.
    QByteArray raw(const QByteArray &bytes, int wait);

    const QStringList &log() const { return m_log; }

private:
    void write(const QByteArray &bytes);
    bool readByte(char *byte, int ms);

    struct Private;
    std::unique_ptr<Private> d;
    QStringList m_log;
};

} // namespace jvl

#endif // JVL_MEASUREXSIMULATOR_H
