#ifndef JVL_SIMULATORCLIENT_H
#define JVL_SIMULATORCLIENT_H

// A test's client of a simulator on either transport: a socket to its loopback port, or the
// terminal a pty's path names. Header-only, for the simulators' tests.

#include <simulatortransport.h>

#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace jvl {
namespace sim {

class TestClient
{
public:
    ~TestClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool open(const Transport &transport)
    {
        return transport.path().empty() ? connectTo(transport.port())
                                         : openTerminal(QString::fromStdString(transport.path()));
    }
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(5000);
    }
    bool openTerminal(const QString &path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        struct termios tios;
        if (m_fd < 0 || tcgetattr(m_fd, &tios) != 0)
            return false;
        cfmakeraw(&tios);
        return tcsetattr(m_fd, TCSANOW, &tios) == 0;
    }
    void write(const QByteArray &bytes)
    {
        if (m_fd >= 0) {
            QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        } else {
            m_socket.write(bytes);
            m_socket.flush();
        }
    }
    // Everything received so far and not yet dropped.
    QByteArray received()
    {
        if (m_fd < 0) {
            m_socket.waitForReadyRead(20);
            m_received += m_socket.readAll();
        } else {
            char chunk[512];
            for (ssize_t n; (n = ::read(m_fd, chunk, sizeof chunk)) > 0;)
                m_received.append(chunk, int(n));
        }
        return m_received;
    }
    // Forgets the first bytes received.
    void drop(int bytes) { m_received.remove(0, bytes); }
    bool disconnected() const { return m_fd < 0 && m_socket.state() == QAbstractSocket::UnconnectedState; }

private:
    QTcpSocket m_socket;
    int m_fd = -1;
    QByteArray m_received;
};

} // namespace sim
} // namespace jvl

#endif // JVL_SIMULATORCLIENT_H
