#ifndef JVL_JSERIAL_ECHOCAPTURE_H
#define JVL_JSERIAL_ECHOCAPTURE_H

// An echo service on a free loopback port, which the block protocol simulates against: it
// sends back what it receives and keeps the frames it received.

#include "jserialframe.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace jvl {
namespace test {

// One frame as the capture received it: bus address, command character, parameter.
struct CapturedFrame
{
    int address = 0;
    unsigned char character = 0;
    QByteArray parameter;
};

class EchoCapture : public QTcpServer
{
public:
    // rack: the frames are those of a rack system.
    explicit EchoCapture(bool rack = false) : m_rack(rack)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray bytes = s->readAll();
                    for (char b : bytes) {
                        if (m_assembler.push(b, JSerialCheck::Crc8) == JSerialFrameAssembler::Result::Frame)
                            keep(m_assembler.frame());
                    }
                    s->write(bytes);
                });
            }
        });
    }
    QList<CapturedFrame> frames;
    // Bytes to the instance, as if an actuator spoke.
    void speak(const QByteArray &bytes)
    {
        for (QTcpSocket *s : findChildren<QTcpSocket *>())
            s->write(bytes);
    }

private:
    void keep(const QByteArray &frame)
    {
        JSerialReplyHead head;
        if (!JSerialParseHead(frame, m_rack, head))
            return;
        frames.append(CapturedFrame{head.address, head.character,
                                    frame.mid(head.dataStart, frame.size() - head.dataStart - 3).trimmed()});
    }
    bool m_rack;
    JSerialFrameAssembler m_assembler;
};

} // namespace test
} // namespace jvl

#endif // JVL_JSERIAL_ECHOCAPTURE_H
