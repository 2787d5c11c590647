#include "measurexsimulator.h"

#include <measurexframe.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

namespace jvl {

using namespace measurex;

namespace {

constexpr int kSlice = 10;  // ms of one wait step

} // namespace

MeasurexSimulator::MeasurexSimulator() = default;

MeasurexSimulator::~MeasurexSimulator()
{
    if (m_link)
        m_link->abort();
}

bool MeasurexSimulator::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 MeasurexSimulator::port() const
{
    return m_server.serverPort();
}

bool MeasurexSimulator::waitForLink(int ms)
{
    // Events keep flowing meanwhile: the link may live in the caller's thread.
    QElapsedTimer timer;
    timer.start();
    while (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(kSlice)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kSlice);
        if (timer.hasExpired(ms))
            return false;
    }
    QTcpSocket *socket = m_server.nextPendingConnection();
    if (!socket)
        return false;
    socket->setParent(nullptr);
    m_link.reset(socket);
    m_log.append(QStringLiteral("link connected"));
    return true;
}

bool MeasurexSimulator::connected() const
{
    return m_link && m_link->state() == QAbstractSocket::ConnectedState;
}

void MeasurexSimulator::disconnectLink()
{
    if (!m_link)
        return;
    m_link->disconnectFromHost();
    if (m_link->state() != QAbstractSocket::UnconnectedState)
        m_link->waitForDisconnected(1000);
    m_link.reset();
    m_log.append(QStringLiteral("link dropped"));
}

QByteArray MeasurexSimulator::requestText(int function, int subFunction, int start, int end,
                                          const QVector<int> &words, int destination, int source)
{
    QByteArray text = HexText(destination, 2) + HexText(source, 2) + HexText(function, 2)
                      + HexText(subFunction, 2) + "0" + HexText(start, 2) + HexText(end, 2);
    for (const int word : words)
        text += HexText(word, 4);
    return text;
}

bool MeasurexSimulator::readByte(char *byte, int ms)
{
    if (!m_link)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (m_link->bytesAvailable() == 0 && !m_link->waitForReadyRead(kSlice)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kSlice);
        if (timer.hasExpired(ms) || m_link->state() != QAbstractSocket::ConnectedState)
            return false;
    }
    return m_link->getChar(byte);
}

MeasurexSimulator::Answer MeasurexSimulator::request(const QByteArray &text, int replyWait, Fault fault)
{
    Answer answer;
    if (!connected())
        return answer;
    if (fault != Fault::NoEnq) {
        m_link->write(&ENQ, 1);
        m_link->flush();
        readByte(&answer.enq, 5000);
    }
    QByteArray frame = Frame(text);
    if (fault == Fault::BadBcc)
        frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0xFF);
    m_link->write(frame);
    m_link->flush();
    if (readByte(&answer.control, 5000) && answer.control == ACK && replyWait > 0) {
        char byte = 0;
        bool etx = false;
        while (readByte(&byte, replyWait)) {
            if (answer.reply.isEmpty() && byte != STX)
                continue;
            answer.reply.append(byte);
            if (etx)
                break;
            etx = byte == ETX;
        }
        if (!answer.reply.isEmpty()) {
            const bool good = CheckFrame(answer.reply) == Check::Good;
            m_link->write(good ? &ACK : &NAK, 1);
            m_link->flush();
        }
    }
    m_log.append(QStringLiteral("%1 -> %2 %3")
                     .arg(QString::fromLatin1(text))
                     .arg(answer.control == ACK ? "ACK" : answer.control == NAK ? "NAK" : "-")
                     .arg(QString::fromLatin1(answer.reply.toHex())));
    return answer;
}

QByteArray MeasurexSimulator::raw(const QByteArray &bytes, int wait)
{
    QByteArray back;
    if (!connected())
        return back;
    m_link->write(bytes);
    m_link->flush();
    char byte = 0;
    while (readByte(&byte, wait))
        back.append(byte);
    return back;
}

} // namespace jvl
