#ifndef JORV_PEERTESTUTIL_H
#define JORV_PEERTESTUTIL_H

// Shared fixtures of the peer tests: a free loopback port, the far end of a link played
// by hand, the serving helper program (jorv_test_peerhost) and a subscription that
// records what it receives.

#include <QtCore/QProcess>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/peerframecutter.h>
#include <jorvcore/tags/staticsubscription.h>

namespace peertest {

inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The far end of a link, played by hand: frames out, bodies in.
class Wire : public QObject
{
public:
    explicit Wire(QTcpSocket *socket) : sock(socket)
    {
        connect(sock, &QIODevice::readyRead, this, [this] {
            cutter.append(sock->readAll());
            QByteArray body;
            while (cutter.next(&body) == jvl::PeerFrameCutter::Body)
                bodies.append(body);
        });
        connect(sock, &QAbstractSocket::disconnected, this, [this] { closed = true; });
    }
    void send(const QByteArray &message)
    {
        QDataStream s(sock);
        s.setVersion(17);
        s.setByteOrder(QDataStream::LittleEndian);
        s << message;
        sock->flush();
    }
    // The first body with the command, taken out of the received ones.
    QByteArray take(int command, int timeoutMs = 20000)
    {
        int found = -1;
        (void)QTest::qWaitFor([&] {
            for (int i = 0; i < bodies.size() && found < 0; ++i)
                if (jvl::MessageCodex::DecodeCMD(bodies[i]) == command)
                    found = i;
            return found >= 0;
        }, timeoutMs);
        return found >= 0 ? bodies.takeAt(found) : QByteArray();
    }
    QStringList offeredNames()
    {
        QStringList names;
        for (const QByteArray &b : bodies)
            if (jvl::MessageCodex::DecodeCMD(b) == jvl::MessageCodex::CmdNewName)
                names.append(jvl::MessageCodex::DecodeNewNames(b).name);
        return names;
    }

    QTcpSocket *sock;
    jvl::PeerFrameCutter cutter;
    QList<QByteArray> bodies;
    bool closed = false;
};

// A socket connected to the port on loopback, from the given local address if one is
// given; null when it does not connect.
inline QTcpSocket *connectTo(quint16 port, QObject *parent,
                             const QHostAddress &from = QHostAddress())
{
    auto *s = new QTcpSocket(parent);
    if (!from.isNull())
        s->bind(from);
    s->connectToHost(QHostAddress::LocalHost, port);
    if (s->waitForConnected(20000))
        return s;
    delete s;
    return nullptr;
}

// One serving host: the helper program with its own cloud and home.
class PeerHost
{
public:
    PeerHost(const QString &home, quint16 port, const QStringList &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        proc.setProcessEnvironment(env);
        proc.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/jorv_test_peerhost"));
        proc.setArguments(QStringList{QStringLiteral("--port"), QString::number(port),
                                      QStringLiteral("--config"), home + QStringLiteral("/config")}
                          + extra);
        QObject::connect(&proc, &QProcess::readyReadStandardOutput, [this] {
            while (proc.canReadLine())
                lines.append(QString::fromUtf8(proc.readLine()).trimmed());
        });
        QObject::connect(&proc, &QProcess::readyReadStandardError, [this] {
            errors += QString::fromUtf8(proc.readAllStandardError());
        });
        proc.start();
    }
    ~PeerHost()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(10000);
        }
    }
    bool waitReady() { return waitLine(QStringLiteral("READY")); }
    bool waitLine(const QString &line)
    {
        return QTest::qWaitFor([&] { return lines.contains(line); }, 20000);
    }
    bool run(const QString &cmd)
    {
        lines.removeAll(QStringLiteral("ok"));
        proc.write((cmd + QLatin1Char('\n')).toUtf8());
        return waitLine(QStringLiteral("ok"));
    }

    QProcess proc;
    QStringList lines;
    QString errors;
};

// Follows one tag in the test's cloud and records everything it receives.
class Follower : public jvl::StaticSubscription
{
public:
    explicit Follower(const QString &name, const QString &userData = QStringLiteral("peer test"))
        : jvl::StaticSubscription(nullptr, name, 0, 0, nullptr)
    {
        QObject::connect(this, &SubscriberAbstract::UserUpdateWithNameSignal,
                         [this](const QString &, const JorvVArray &v, int, int status, const QVariant &) {
                             statuses.append(status);
                             received.append(v.isEmpty() ? QVariant() : v[0]);
                         });
        Subscribe(QVariant(userData));
    }
    QVariant value(int index = 0)
    {
        JorvVArray out;
        Fetch(index, 1, out);
        return out.isEmpty() ? QVariant() : out[0];
    }
    QList<int> statuses;
    QVariantList received;
};

} // namespace peertest

#endif // JORV_PEERTESTUTIL_H
