#include "faultcontrol.h"

#include <QtNetwork/QTcpServer>

namespace jvl {
namespace test {

FaultControl::FaultControl(const char *portVariable)
{
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, 0))
        m_port = probe.serverPort();
    probe.close();
    qputenv(portVariable, QByteArray::number(m_port));
}

QByteArray FaultControl::command(const QByteArray &line)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!m_socket.waitForConnected(10000))
            return QByteArray();
    }
    m_socket.write(line + "\n");
    QByteArray answer;
    // The last line is the answer ("help" sends its list before it).
    for (int i = 0; i < 500 && !answer.endsWith('\n'); ++i) {
        // 500 rounds of at most 20 ms bound the wait at about 10 s.
        m_socket.waitForReadyRead(20);
        answer += m_socket.readAll();
    }
    // Splitting an empty answer still yields one empty element, so last() is valid.
    const QList<QByteArray> lines = answer.trimmed().split('\n');
    return lines.last().trimmed();
}

} // namespace test
} // namespace jvl
