#ifndef MODBUSTESTPEERS_H
#define MODBUSTESTPEERS_H

// Independent Modbus peers for the client tests, all on loopback or pseudo-terminals:
// libmodbus's TCP slave in a thread, libmodbus's RTU slave (modbusrtuserver) on a pty,
// bridged to TCP by socat for RTU over TCP, and pymodbus's ASCII slave on a socat pty
// pair. Every peer serves slave 1 with the same register map:
// holding register i = i, input register i = 1000 + i, discrete input i = (i % 3 == 0),
// coils off, 200 entries each.

#include <jvmodbus.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace modbustest {

const int kSlave = 1;
const int kMapSize = 200;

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

} // namespace modbustest

#endif // MODBUSTESTPEERS_H
