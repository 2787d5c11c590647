#ifndef MODBUSTESTPEERS_H
#define MODBUSTESTPEERS_H

// Independent Modbus peers for the client tests, all on loopback or pseudo-terminals:
// libmodbus's TCP slave in a thread, libmodbus's RTU slave (modbusrtuserver) on a pty,
// bridged to TCP by socat for RTU over TCP, and pymodbus's ASCII slave on a socat pty
// pair. Every peer serves slave 1 with the same register map:
// holding register i = i, input register i = 1000 + i, discrete input i = (i % 3 == 0),
// coils off, 300 entries each.

#include <jorvlib/jvmodbus.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>

#include <atomic>
#include <cstring>
#include <functional>
#include <cerrno>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace modbustest {

const int kSlave = 1;
const int kMapSize = 300;

inline quint16 FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

inline QString Python()
{
    // Debian's interpreter: the one that sees python3-pymodbus.
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                 : QStringLiteral("python3");
}

// Waits for `needle` in a process's merged output.
inline bool WaitForOutput(QProcess &process, const QByteArray &needle, int ms,
                          QByteArray *seen = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray all;
    while (timer.elapsed() < ms) {
        process.waitForReadyRead(100);
        all += process.readAll();
        if (all.contains(needle))
            break;
        if (process.state() == QProcess::NotRunning)
            break;
    }
    all += process.readAll();
    if (seen)
        *seen = all;
    return all.contains(needle);
}

inline bool WaitForFile(const QString &path, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path) && timer.elapsed() < ms)
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

inline void Stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
}

// libmodbus's TCP slave, serving one connection at a time in a thread of its own.
class LibmodbusTcpSlave
{
public:
    ~LibmodbusTcpSlave() { stop(); }

    bool start()
    {
        m_ctx = modbus_new_tcp("127.0.0.1", 0);
        m_map = modbus_mapping_new(kMapSize, kMapSize, kMapSize, kMapSize);
        for (int i = 0; i < kMapSize; ++i) {
            m_map->tab_registers[i] = uint16_t(i);
            m_map->tab_input_registers[i] = uint16_t(1000 + i);
            m_map->tab_input_bits[i] = (i % 3 == 0);
        }
        m_listen = modbus_tcp_listen(m_ctx, 1);
        if (m_listen < 0)
            return false;
        sockaddr_in addr;
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        if (m_listen >= 0) {
            m_stop = true;
            ::shutdown(m_listen, SHUT_RDWR);
            const int client = m_client.exchange(-1);
            if (client >= 0)
                ::shutdown(client, SHUT_RDWR);
            if (m_thread.joinable())
                m_thread.join();
            ::close(m_listen);
            m_listen = -1;
        }
        if (m_map)
            modbus_mapping_free(m_map);
        m_map = nullptr;
        if (m_ctx)
            modbus_free(m_ctx);
        m_ctx = nullptr;
    }

    int port() const { return m_port; }

private:
    void run()
    {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!m_stop) {
            int listen = m_listen;
            const int client = modbus_tcp_accept(m_ctx, &listen);
            if (client < 0)
                return;
            m_client = client;
            for (;;) {
                const int rc = modbus_receive(m_ctx, query);
                if (rc > 0)
                    modbus_reply(m_ctx, query, rc, m_map);
                else if (rc == -1)
                    break;
            }
            const int c = m_client.exchange(-1);
            if (c >= 0)
                ::close(c);
        }
    }

    modbus_t *m_ctx = nullptr;
    modbus_mapping_t *m_map = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A started peer and the client context that reaches it.
class Peer
{
public:
    enum Kind { Tcp, Rtu, RtuOverTcp, Ascii };

    ~Peer()
    {
        if (m_client)
            jvmodbus_free(m_client);
        Stop(m_server);
        Stop(m_socat);
    }

    // Starts the peer and returns a connected client for slave 1, or null with `error`.
    jvmodbus_t *start(Kind kind, QString *error)
    {
        const QString dir = m_dir.path();
        switch (kind) {
        case Tcp:
            if (!m_tcp.start())
                return fail(error, "libmodbus TCP slave did not listen");
            m_client = jvmodbus_new_tcp("127.0.0.1", m_tcp.port());
            break;
        case Rtu: {
            if (!startPair(dir + "/server", dir + "/client", error)
                || !startRtuServer(dir + "/server", error))
                return nullptr;
            m_client = jvmodbus_new_rtu(QFile::encodeName(dir + "/client").constData(), 9600,
                                        'N', 8, 1);
            break;
        }
        case RtuOverTcp: {
            // PTY first, so the link exists before socat waits for the TCP client.
            const quint16 port = FreePort();
            m_socat.setProcessChannelMode(QProcess::MergedChannels);
            m_socat.start("socat", {"-d", "-d",
                                    QString("PTY,link=%1/server,raw,echo=0").arg(dir),
                                    QString("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port)});
            if (!WaitForOutput(m_socat, "listening on", 10000))
                return fail(error, "socat did not listen");
            if (!startRtuServer(dir + "/server", error))
                return nullptr;
            m_client = modbus_new_rtu_tcp("127.0.0.1", port);
            break;
        }
        case Ascii:
            if (!startPair(dir + "/server", dir + "/client", error))
                return nullptr;
            m_server.setProcessChannelMode(QProcess::MergedChannels);
            m_server.start(Python(), {QStringLiteral(MODBUS_TEST_SOURCE_DIR "/modbusasciiserver.py"),
                                      dir + "/server"});
            {
                QByteArray seen;
                if (!WaitForOutput(m_server, "READY", 20000, &seen))
                    return fail(error, "pymodbus ASCII slave did not start (python3-pymodbus, "
                                       "python3-serial, python3-serial-asyncio): "
                                           + QString::fromLocal8Bit(seen));
            }
            m_client = modbus_new_ascii(QFile::encodeName(dir + "/client").constData(), 9600,
                                        'N', 8, 1);
            break;
        }
        if (!m_client)
            return fail(error, "no client context");
        jvmodbus_set_slave(m_client, kSlave);
        if (jvmodbus_connect(m_client) == -1)
            return fail(error, QString("connect: ") + jvmodbus_strerror(errno));
        return m_client;
    }

    QString path(const QString &name) const { return m_dir.path() + "/" + name; }

private:
    jvmodbus_t *fail(QString *error, const QString &text)
    {
        if (error)
            *error = text;
        return nullptr;
    }

    bool startPair(const QString &a, const QString &b, QString *error)
    {
        m_socat.setProcessChannelMode(QProcess::MergedChannels);
        m_socat.start("socat", {QString("PTY,link=%1,raw,echo=0").arg(a),
                                QString("PTY,link=%1,raw,echo=0").arg(b)});
        if (!WaitForFile(a, 10000) || !WaitForFile(b, 10000)) {
            fail(error, "socat pty pair did not appear");
            return false;
        }
        return true;
    }

    bool startRtuServer(const QString &device, QString *error)
    {
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral(MODBUS_RTU_SERVER), {device, QString::number(kSlave)});
        QByteArray seen;
        if (!WaitForOutput(m_server, "READY", 10000, &seen)) {
            fail(error, "libmodbus RTU slave did not start: " + QString::fromLocal8Bit(seen));
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QProcess m_socat;
    QProcess m_server;
    LibmodbusTcpSlave m_tcp;
    jvmodbus_t *m_client = nullptr;
};

// A scripted peer on the far end of a byte stream (accepted TCP socket or pty master):
// the test reads what the client sent and writes the bytes it wants the client to see.
class RawStream
{
public:
    ~RawStream() { closeAll(); }

    // Listens on 127.0.0.1 at a free port.
    bool listen()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr;
        memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0
            || ::listen(m_listen, 1) < 0)
            return false;
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        return true;
    }
    int port() const { return m_port; }
    // Takes the connection a client has made (connect completes through the backlog).
    bool accept()
    {
        m_fd = ::accept(m_listen, nullptr, nullptr);
        return m_fd >= 0;
    }

    // Creates a pty; the client opens path().
    bool openPty()
    {
        m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0 || grantpt(m_fd) < 0 || unlockpt(m_fd) < 0)
            return false;
        m_path = QString::fromLocal8Bit(ptsname(m_fd));
        // Hold the terminal side open in raw mode so that nothing echoes before the
        // client configures it.
        m_ptySlave = ::open(ptsname(m_fd), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tios;
        tcgetattr(m_ptySlave, &tios);
        cfmakeraw(&tios);
        tcsetattr(m_ptySlave, TCSANOW, &tios);
        return m_ptySlave >= 0;
    }
    QString path() const { return m_path; }

    // Reads until `count` bytes arrived or `untilByte` was seen, within ms.
    QByteArray read(int count, int ms = 5000, int untilByte = -1)
    {
        QByteArray data;
        QElapsedTimer timer;
        timer.start();
        while (data.size() < count && timer.elapsed() < ms) {
            pollfd p = {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char c;
            if (::read(m_fd, &c, 1) != 1)
                continue;
            data.append(c);
            if (untilByte >= 0 && uchar(c) == untilByte)
                break;
        }
        return data;
    }
    bool write(const QByteArray &data)
    {
        return ::write(m_fd, data.constData(), size_t(data.size())) == data.size();
    }

    void closeAll()
    {
        for (int *fd : {&m_fd, &m_listen, &m_ptySlave}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

private:
    int m_listen = -1;
    int m_fd = -1;
    int m_ptySlave = -1;
    int m_port = 0;
    QString m_path;
};

// Runs one blocking client call in a thread of its own while the test plays the peer.
class ClientCall
{
public:
    explicit ClientCall(std::function<int()> call)
        : m_thread([this, call] {
              m_result = call();
              m_errno = errno;
          })
    {
    }
    ~ClientCall() { wait(); }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    int result() { wait(); return m_result; }
    int error() { wait(); return m_errno; }

private:
    int m_result = 0;
    int m_errno = 0;
    std::thread m_thread;
};

} // namespace modbustest

#endif // MODBUSTESTPEERS_H
