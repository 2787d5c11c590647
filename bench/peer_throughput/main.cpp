// Updates per second of 1000 global scalar tags sent from one process to another over the
// peer link on loopback, next to the same values sent over a raw QTcpSocket with
// QDataStream in the same run, and the latency of one update through the peer link.
//
//   bench_peer_throughput [--rounds R] [--samples N]
//
// The program starts a copy of itself as the serving host ("--serve PEERPORT RAWPORT"),
// which publishes the tags and, on a command from stdin, updates each of them R times
// ("peer R"), writes the same updates to the raw socket ("raw R") or updates one tag with
// its send time N times, 1 ms apart ("latency N"). Times come from the monotonic clock,
// which both processes share.
#include <jorvcore/cloudinstance.h>
#include <jorvcore/publication.h>
#include <jorvcore/subscription.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace jvl;

namespace {

constexpr int kTags = 1000;

double nowNs()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count());
}

QString tagName(int i)
{
    return QStringLiteral("Bench.Tag.%1").arg(i, 4, 10, QLatin1Char('0'));
}

void prepare(QDataStream &s)
{
    s.setVersion(17);
    s.setByteOrder(QDataStream::LittleEndian);
}

void say(const char *line)
{
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}

// ---- serving host -------------------------------------------------------------------

int serve(QCoreApplication &app, quint16 peerPort, quint16 rawPort)
{
    CloudInstance *cloud = PropagateCloudInstance(&app);
    QList<Publication *> tags;
    for (int i = 0; i < kTags; ++i) {
        auto *p = new Publication(nullptr, tagName(i),
                                  UserDataProperty(QStringLiteral("bench"), 1, 1, QVariant::Double, true));
        p->Update(QVariant(0.0), 0, QVariant(QStringLiteral("bench")));
        tags.append(p);
    }
    QTcpServer raw;
    QTcpSocket *rawClient = nullptr;
    QObject::connect(&raw, &QTcpServer::newConnection, [&] { rawClient = raw.nextPendingConnection(); });
    raw.listen(QHostAddress::LocalHost, rawPort);
    cloud->AddPeerConnectionPoint(QStringLiteral("DEST=NULL:%1").arg(peerPort));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buf, int(n));
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> w = pending.left(nl).split(' ');
            pending.remove(0, nl + 1);
            const int count = w.value(1).toInt();
            if (w[0] == "peer") {
                const QVariant who(QStringLiteral("bench"));
                for (int r = 0; r < count; ++r)
                    for (int i = 0; i < kTags; ++i)
                        tags[i]->Update(QVariant(double(r + 1)), 0, who);
            } else if (w[0] == "raw" && rawClient) {
                QDataStream out(rawClient);
                prepare(out);
                for (int r = 0; r < count; ++r) {
                    for (int i = 0; i < kTags; ++i) {
                        QByteArray message;
                        QDataStream m(&message, QIODevice::WriteOnly);
                        prepare(m);
                        m << qint32(i) << qint32(0) << QVariant(double(r + 1));
                        out << message;
                    }
                }
            } else if (w[0] == "latency") {
                for (int k = 0; k < count; ++k) {
                    tags[0]->Update(QVariant(nowNs()), 0, QVariant(QStringLiteral("bench")));
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                    QThread::usleep(1000);
                }
            }
        }
    });
    say("READY");
    const int rc = app.exec();
    cloud->DisablePeerPossibilities();
    qDeleteAll(tags);
    return rc;
}

// ---- connecting host ----------------------------------------------------------------

qint64 g_received = 0;
QVector<double> g_latencies;
bool g_measureLatency = false;

class Counter : public Subscription
{
public:
    explicit Counter(const QString &name) : Subscription(nullptr, name, 0, 0, nullptr) {}
    void UserNotification(PLUGINID, JORVID, const JorvVArray &values, int, QVariant) override
    {
        if (values.isEmpty())
            return;
        ++g_received;
        if (g_measureLatency)
            g_latencies.append(nowNs() - values[0].toDouble());
    }
};

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const int i = qBound(0, int(p * (v.size() - 1) + 0.5), v.size() - 1);
    return v[i];
}

int run(QCoreApplication &app, int rounds, int samples)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const quint16 peerPort = freePort();
    const quint16 rawPort = freePort();

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(app.applicationFilePath(),
                 {QStringLiteral("--serve"), QString::number(peerPort), QString::number(rawPort)});
    if (!server.waitForReadyRead(30000)) {
        std::fprintf(stderr, "serving host did not start\n");
        return 1;
    }

    CloudInstance *cloud = PropagateCloudInstance(&app);
    QList<Counter *> counters;
    for (int i = 0; i < kTags; ++i) {
        counters.append(new Counter(tagName(i)));
        counters.last()->Subscribe(QVariant(QStringLiteral("bench")));
    }
    g_received = 0;
    cloud->AddPeerConnectionPoint(QStringLiteral("DEST=127.0.0.1:%1").arg(peerPort));
    if (!waitUntil([] { return g_received >= kTags; }, 60000)) {
        std::fprintf(stderr, "tags did not arrive (%lld of %d)\n", g_received, kTags);
        return 1;
    }

    const qint64 total = qint64(rounds) * kTags;

    // Peer link.
    g_received = 0;
    QElapsedTimer t;
    t.start();
    server.write(QStringLiteral("peer %1\n").arg(rounds).toUtf8());
    if (!waitUntil([&] { return g_received >= total; }, 300000)) {
        std::fprintf(stderr, "peer updates missing (%lld of %lld)\n", g_received, total);
        return 1;
    }
    const double peerSeconds = t.nsecsElapsed() / 1e9;
    const double peerRate = total / peerSeconds;

    // Raw socket, same values.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, rawPort);
    if (!raw.waitForConnected(10000))
        return 1;
    QThread::msleep(100);
    QCoreApplication::processEvents();
    qint64 rawReceived = 0;
    QDataStream in(&raw);
    prepare(in);
    QObject::connect(&raw, &QIODevice::readyRead, [&] {
        for (;;) {
            in.startTransaction();
            QByteArray message;
            in >> message;
            if (!in.commitTransaction())
                return;
            QDataStream m(message);
            prepare(m);
            qint32 tag, index;
            QVariant value;
            m >> tag >> index >> value;
            ++rawReceived;
        }
    });
    t.restart();
    server.write(QStringLiteral("raw %1\n").arg(rounds).toUtf8());
    if (!waitUntil([&] { return rawReceived >= total; }, 300000))
        return 1;
    const double rawSeconds = t.nsecsElapsed() / 1e9;
    const double rawRate = total / rawSeconds;

    // Latency of one update.
    g_latencies.clear();
    g_measureLatency = true;
    server.write(QStringLiteral("latency %1\n").arg(samples).toUtf8());
    waitUntil([&] { return g_latencies.size() >= samples; }, 120000);
    g_measureLatency = false;

    std::printf("peer link: %lld updates of %d global scalar tags in %.3f s: %.0f updates/s\n",
                total, kTags, peerSeconds, peerRate);
    std::printf("raw QTcpSocket + QDataStream: %lld updates in %.3f s: %.0f updates/s\n", total,
                rawSeconds, rawRate);
    std::printf("latency of one update over %d samples: median %.1f us, 99th percentile %.1f us\n",
                g_latencies.size(), percentile(g_latencies, 0.5) / 1e3, percentile(g_latencies, 0.99) / 1e3);
    std::printf("ratio: peer1000 %.3f\n", peerRate / rawRate);
    std::fflush(stdout);

    server.write("quit\n");
    server.closeWriteChannel();
    server.waitForFinished(10000);
    qDeleteAll(counters);
    cloud->DisablePeerPossibilities();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("serve"), QStringLiteral("serving host mode")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("updates per tag"), QStringLiteral("n"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("samples"), QStringLiteral("latency samples"), QStringLiteral("n"), QStringLiteral("2000")});
    parser.addPositionalArgument(QStringLiteral("ports"), QStringLiteral("peer and raw port (serve mode)"));
    parser.process(app);
    if (parser.isSet(QStringLiteral("serve"))) {
        const QStringList ports = parser.positionalArguments();
        return serve(app, quint16(ports.value(0).toUInt()), quint16(ports.value(1).toUInt()));
    }
    return run(app, parser.value(QStringLiteral("rounds")).toInt(), parser.value(QStringLiteral("samples")).toInt());
}
