// Updates per second of 1000 global scalar tags sent from one process to another over the
// peer link on loopback, next to the same frames sent over a raw QTcpSocket with
// QDataStream and, when the broker is installed, the same values through mosquitto at QoS 0
// on 1000 topics; and the latency of one update on each of the three.
//
//   bench_peer_throughput [--rounds R] [--repeat K] [--samples N] [--no-broker] [--cpu]
//
// The program starts a copy of itself as the serving host ("--serve PEERPORT RAWPORT"),
// which publishes the tags and, on a command from stdin, updates each of them R times
// ("peer R"), writes the same updates to the raw socket ("raw R"), publishes them to the
// broker ("mqtt R PORT"), or sends one value with its send time N times, 1 ms apart, over
// the peer link ("latency N"), the raw socket ("rawlatency N") or the broker
// ("mqttlatency N"). The broker runs as the peer link does: a publisher's thread hands the
// value to its network thread, the broker passes it on, the subscriber's network thread
// receives it; Nagle is off on every socket of both. After one run of each side that is
// not counted, the runs alternate K times and the medians are compared, since the machine
// may be shared. Times come from the monotonic clock, which both processes share.
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>

#include <benchcommandline.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QSocketNotifier>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#ifdef JORV_BENCH_MQTT
#include <mosquitto.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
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

QByteArray topicName(int i)
{
    return QByteArrayLiteral("bench/tag/") + QByteArray::number(i).rightJustified(4, '0');
}

void prepare(QDataStream &s)
{
    s.setVersion(17);
    s.setByteOrder(QDataStream::LittleEndian);
}

// The value as the peer link and the raw socket carry it: a QVariant in the stream form.
QByteArray encodedValue(double value)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    prepare(s);
    s << QVariant(value);
    return bytes;
}

double decodedValue(const char *data, int size)
{
    QDataStream s(QByteArray::fromRawData(data, size));
    prepare(s);
    QVariant v;
    s >> v;
    return v.toDouble();
}

void say(const char *line)
{
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}

double median(QVector<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const int i = qBound(0, int(p * (v.size() - 1) + 0.5), v.size() - 1);
    return v[i];
}

// Waits in the event loop as a host does, asleep until something arrives: a loop that
// polls would keep a core busy and the receiving thread awake, which no host does. The
// tick wakes it for counters that other threads raise without an event (the broker's).
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(1);
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A free loopback port not handed out before in this run: the system may offer a port again
// as soon as its probe has closed it.
quint16 freePort()
{
    static QSet<quint16> handed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = probe.serverPort();
        if (!handed.contains(port)) {
            handed.insert(port);
            return port;
        }
    }
    return 0;
}

// ---- mosquitto ----------------------------------------------------------------------

#ifdef JORV_BENCH_MQTT

// The broker on a free loopback port, for the length of the run.
class Broker
{
public:
    ~Broker() { stop(); }

    bool start()
    {
        // Debian installs the broker outside a user's search path.
        QString program = QStandardPaths::findExecutable(
            QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
        if (program.isEmpty() || !m_dir.isValid())
            return false;
        port = freePort();
        QFile conf(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        // Nagle off, as on the peer link's sockets: the broker at its best for latency.
        conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                  "max_queued_messages 0\nlog_dest none\nset_tcp_nodelay true\n")
                       .arg(port).toUtf8());
        conf.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {QStringLiteral("-c"), conf.fileName()});
        if (!m_process.waitForStarted(10000))
            return false;
        // Up once it accepts connections.
        return waitUntil([this] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        }, 10000);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    quint16 port = 0;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// One client with its network thread; connected, then subscribed to every topic when asked.
class MqttClient
{
public:
    std::atomic<qint64> received{0};
    std::atomic<bool> subscribed{false};
    std::atomic<bool> connected{false};
    // While set, the callback notes how long each message took from its send time.
    std::atomic<bool> measureLatency{false};

    explicit MqttClient(const char *id)
    {
        mosquitto_lib_init();
        m_mosq = mosquitto_new(id, true, this);
        mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_connect_callback_set(m_mosq, [](mosquitto *, void *self, int rc) {
            static_cast<MqttClient *>(self)->connected = rc == 0;
        });
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto *, void *self, int, int, const int *) {
            static_cast<MqttClient *>(self)->subscribed = true;
        });
        mosquitto_message_callback_set(m_mosq, [](mosquitto *, void *self, const mosquitto_message *m) {
            // The same work as the other receivers: the value read back from its stream form.
            auto *client = static_cast<MqttClient *>(self);
            const double value = decodedValue(static_cast<const char *>(m->payload), m->payloadlen);
            if (client->measureLatency) {
                const double latency = nowNs() - value;
                QMutexLocker locker(&client->m_latencyLock);
                client->m_latencies.append(latency);
            }
            ++client->received;
        });
    }

    int latencyCount()
    {
        QMutexLocker locker(&m_latencyLock);
        return m_latencies.size();
    }
    QVector<double> takeLatencies()
    {
        QMutexLocker locker(&m_latencyLock);
        QVector<double> taken;
        taken.swap(m_latencies);
        return taken;
    }
    ~MqttClient()
    {
        if (m_started) {
            mosquitto_disconnect(m_mosq);
            mosquitto_loop_stop(m_mosq, false);
        }
        mosquitto_destroy(m_mosq);
        mosquitto_lib_cleanup();
    }

    bool connect(quint16 port)
    {
        if (mosquitto_connect(m_mosq, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS)
            return false;
        m_started = mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
        return m_started && waitUntil([this] { return connected.load(); }, 10000);
    }

    bool subscribeAll()
    {
        QList<QByteArray> topics;
        QVector<char *> pointers;
        for (int i = 0; i < kTags; ++i)
            topics.append(topicName(i));
        for (QByteArray &t : topics)
            pointers.append(t.data());
        if (mosquitto_subscribe_multiple(m_mosq, nullptr, pointers.size(), pointers.data(), 0, 0, nullptr)
            != MOSQ_ERR_SUCCESS)
            return false;
        return waitUntil([this] { return subscribed.load(); }, 10000);
    }

    void publish(const QByteArray &topic, const QByteArray &payload)
    {
        mosquitto_publish(m_mosq, nullptr, topic.constData(), payload.size(), payload.constData(), 0, false);
    }

private:
    mosquitto *m_mosq = nullptr;
    bool m_started = false;
    QMutex m_latencyLock;
    QVector<double> m_latencies;
};

#endif

// ---- serving host -------------------------------------------------------------------

int serve(QCoreApplication &app, quint16 peerPort, quint16 rawPort)
{
    CloudInstance *cloud = PropagateCloudInstance(&app);
    UCON::MultiPeer::InstallAsPeerPlugin(cloud);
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
#ifdef JORV_BENCH_MQTT
    std::unique_ptr<MqttClient> mqtt;
    QList<QByteArray> topics;
    for (int i = 0; i < kTags; ++i)
        topics.append(topicName(i));
#endif

    // The raw reference: one message per update, the same bytes as the peer link's update
    // (its length, command 4, handle, index, user data, count, the value), built with
    // QDataStream as a plain Qt program would.
    const QVariant rawWho(QStringLiteral("bench"));
    const auto writeRaw = [&rawWho](QDataStream &out, qint32 tag, double value) {
        QByteArray message;
        QDataStream m(&message, QIODevice::WriteOnly);
        prepare(m);
        m << qint32(0) << qint32(4) << tag << qint32(0) << rawWho << qint32(1) << QVariant(value);
        m.device()->seek(0);
        m << qint32(message.size() - 4);
        out << message;
    };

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
            const QVariant who(QStringLiteral("bench"));
            if (w[0] == "peer") {
                for (int r = 0; r < count; ++r)
                    for (int i = 0; i < kTags; ++i)
                        tags[i]->Update(QVariant(double(r + 1)), 0, who);
            } else if (w[0] == "raw" && rawClient) {
                QDataStream out(rawClient);
                prepare(out);
                for (int r = 0; r < count; ++r)
                    for (int i = 0; i < kTags; ++i)
                        writeRaw(out, i, double(r + 1));
            } else if (w[0] == "latency" || (w[0] == "rawlatency" && rawClient)) {
                const bool peer = w[0] == "latency";
                QDataStream out(rawClient);
                prepare(out);
                for (int k = 0; k < count; ++k) {
                    if (peer)
                        tags[0]->Update(QVariant(nowNs()), 0, who);
                    else
                        writeRaw(out, 0, nowNs());
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                    QThread::usleep(1000);
                }
#ifdef JORV_BENCH_MQTT
            } else if (w[0] == "mqtt") {
                if (!mqtt) {
                    mqtt.reset(new MqttClient("bench-publisher"));
                    if (!mqtt->connect(quint16(w.value(2).toUInt())))
                        std::fprintf(stderr, "publisher could not connect to the broker\n");
                }
                for (int r = 0; r < count; ++r) {
                    const QByteArray payload = encodedValue(double(r + 1));
                    for (int i = 0; i < kTags; ++i)
                        mqtt->publish(topics[i], payload);
                }
            } else if (w[0] == "mqttlatency" && mqtt) {
                // Paced as the peer link's samples are.
                for (int k = 0; k < count; ++k) {
                    mqtt->publish(topics[0], encodedValue(nowNs()));
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                    QThread::usleep(1000);
                }
#endif
            }
        }
    });
    say("READY");
    const int rc = app.exec();
    cloud->DisablePeerPossibilities();
    qDeleteAll(tags);
    return rc;
}

// CPU time (user and system) of each thread of a process so far, in clock ticks, by thread id.
QMap<QString, qint64> threadTicks(qint64 pid, QMap<QString, QString> *names = nullptr)
{
    QMap<QString, qint64> ticks;
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> f = line.mid(close + 2).split(' ');
        // After the name: state is field 0, utime 11, stime 12.
        ticks.insert(tid, f.value(11).toLongLong() + f.value(12).toLongLong());
        if (names) {
            QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly))
                names->insert(tid, QString::fromUtf8(comm.readAll().trimmed()));
        }
    }
    return ticks;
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

struct Figures
{
    QVector<double> peer, raw, mqtt;
    QVector<double> peerLatency, rawLatency, mqttLatency;
};

int run(QCoreApplication &app, int rounds, int repeat, int samples, bool withBroker, bool showCpu)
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
    const auto command = [&](const QString &line) { server.write((line + QLatin1Char('\n')).toUtf8()); };

    CloudInstance *cloud = PropagateCloudInstance(&app);
    UCON::MultiPeer::InstallAsPeerPlugin(cloud);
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

    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, rawPort);
    if (!raw.waitForConnected(10000))
        return 1;
    qint64 rawReceived = 0;
    bool rawLatency = false;
    QVector<double> rawLatencies;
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
            qint32 length, command, tag, index, count;
            QVariant who, value;
            m >> length >> command >> tag >> index >> who >> count >> value;
            ++rawReceived;
            if (rawLatency)
                rawLatencies.append(nowNs() - value.toDouble());
        }
    });
    // The serving host has taken the connection once a first message comes back.
    command(QStringLiteral("raw 1"));
    if (!waitUntil([&] { return rawReceived >= kTags; }, 30000))
        return 1;

#ifdef JORV_BENCH_MQTT
    Broker broker;
    std::unique_ptr<MqttClient> mqtt;
    if (!withBroker) {
        std::fprintf(stderr, "--no-broker: MQTT run left out\n");
    } else if (broker.start()) {
        mqtt.reset(new MqttClient("bench-subscriber"));
        // The serving host connects its publisher with the first command.
        if (!mqtt->connect(broker.port) || !mqtt->subscribeAll()) {
            std::fprintf(stderr, "could not subscribe at the broker: MQTT run left out\n");
            mqtt.reset();
        } else {
            command(QStringLiteral("mqtt 1 %1").arg(broker.port));
            if (!waitUntil([&] { return mqtt->received >= kTags; }, 30000)) {
                std::fprintf(stderr, "nothing came through the broker: MQTT run left out\n");
                mqtt.reset();
            }
        }
    } else {
        std::fprintf(stderr, "mosquitto not found or did not start: MQTT run left out\n");
    }
#else
    std::fprintf(stderr, "built without libmosquitto: MQTT run left out\n");
#endif

    const qint64 total = qint64(rounds) * kTags;
    // Time from the command to the last update received; false when updates are missing.
    const auto timed = [&](const QString &line, const std::function<qint64()> &count, double *rate,
                           int timeoutMs = 300000) {
        const qint64 start = count();
        const QMap<QString, qint64> clientBefore = threadTicks(QCoreApplication::applicationPid());
        const QMap<QString, qint64> serverBefore = threadTicks(server.processId());
        QElapsedTimer t;
        t.start();
        command(line);
        if (!waitUntil([&] { return count() - start >= total; }, timeoutMs)) {
            std::fprintf(stderr, "%s: %lld of %lld updates arrived\n", qPrintable(line), count() - start, total);
            return false;
        }
        *rate = total / (t.nsecsElapsed() / 1e9);
        if (showCpu) {
            QString text;
            const double nsPerTick = 1e9 / sysconf(_SC_CLK_TCK);
            const auto add = [&](const char *side, qint64 pid, const QMap<QString, qint64> &before) {
                QMap<QString, QString> names;
                const QMap<QString, qint64> after = threadTicks(pid, &names);
                for (auto it = after.cbegin(); it != after.cend(); ++it) {
                    const qint64 d = it.value() - before.value(it.key(), it.value());
                    if (d > 0)
                        text += QStringLiteral(" %1 %2 %3 ns;").arg(QLatin1String(side), names.value(it.key()))
                                    .arg(d * nsPerTick / total, 0, 'f', 0);
                }
            };
            add("client", QCoreApplication::applicationPid(), clientBefore);
            add("server", server.processId(), serverBefore);
            std::fprintf(stderr, "%s: %.0f/s, CPU per update:%s\n", qPrintable(line), *rate, qPrintable(text));
        }
        return true;
    };

    // One run of each side first, not counted: the connections, the buffers and the
    // allocators of both processes settle before anything is measured.
    {
        double ignored = 0;
        if (!timed(QStringLiteral("peer %1").arg(rounds), [] { return g_received; }, &ignored)
            || !timed(QStringLiteral("raw %1").arg(rounds), [&] { return rawReceived; }, &ignored))
            return 1;
#ifdef JORV_BENCH_MQTT
        if (mqtt && !timed(QStringLiteral("mqtt %1 %2").arg(rounds).arg(broker.port),
                           [&] { return mqtt->received.load(); }, &ignored, 30000))
            mqtt.reset();
#endif
    }

    Figures f;
    const int latencySamples = qMax(1, samples / repeat);
    for (int k = 0; k < repeat; ++k) {
        double rate = 0;
        if (!timed(QStringLiteral("peer %1").arg(rounds), [] { return g_received; }, &rate))
            return 1;
        f.peer.append(rate);
        if (!timed(QStringLiteral("raw %1").arg(rounds), [&] { return rawReceived; }, &rate))
            return 1;
        f.raw.append(rate);
#ifdef JORV_BENCH_MQTT
        if (mqtt) {
            if (timed(QStringLiteral("mqtt %1 %2").arg(rounds).arg(broker.port),
                      [&] { return mqtt->received.load(); }, &rate, 30000))
                f.mqtt.append(rate);
            else
                mqtt.reset();  // lost messages: no figure rather than a wrong one
        }
#endif
        // Latency of one update at a time, 1 ms apart, taken the same way on each side: the
        // peer link, the raw socket, the broker.
        g_latencies.clear();
        g_measureLatency = true;
        command(QStringLiteral("latency %1").arg(latencySamples));
        waitUntil([&] { return g_latencies.size() >= latencySamples; }, 120000);
        g_measureLatency = false;
        f.peerLatency += g_latencies;
        rawLatencies.clear();
        rawLatency = true;
        command(QStringLiteral("rawlatency %1").arg(latencySamples));
        waitUntil([&] { return rawLatencies.size() >= latencySamples; }, 120000);
        rawLatency = false;
        f.rawLatency += rawLatencies;
#ifdef JORV_BENCH_MQTT
        if (mqtt) {
            mqtt->takeLatencies();
            mqtt->measureLatency = true;
            command(QStringLiteral("mqttlatency %1").arg(latencySamples));
            waitUntil([&] { return mqtt->latencyCount() >= latencySamples; }, 120000);
            mqtt->measureLatency = false;
            f.mqttLatency += mqtt->takeLatencies();
        }
#endif
    }

    const double peerRate = median(f.peer), rawRate = median(f.raw);
    std::printf("%d alternating runs of %lld updates of %d global scalar tags, after one of each side "
                "not counted (medians):\n", repeat, total, kTags);
    std::printf("peer link: %.0f updates/s\n", peerRate);
    std::printf("raw QTcpSocket + QDataStream: %.0f updates/s\n", rawRate);
    if (!f.mqtt.isEmpty())
        std::printf("mosquitto QoS 0, %d topics: %.0f updates/s\n", kTags, median(f.mqtt));
    const auto latencyLine = [](const char *side, const QVector<double> &samples) {
        std::printf("latency of one update, %s over %d samples: median %.1f us, 99th percentile %.1f us\n", side,
                    samples.size(), percentile(samples, 0.5) / 1e3, percentile(samples, 0.99) / 1e3);
    };
    latencyLine("peer link", f.peerLatency);
    if (!f.mqttLatency.isEmpty())
        latencyLine("mosquitto QoS 0", f.mqttLatency);
    latencyLine("raw socket (informational, no goal)", f.rawLatency);
    std::printf("ratio: peer1000 %.3f\n", peerRate / rawRate);
    const double peerP99 = percentile(f.peerLatency, 0.99);
    if (!f.mqttLatency.isEmpty()) {
        std::printf("ratio: peer1000_vs_mqtt %.3f\n", peerRate / median(f.mqtt));
        const double brokerP99 = percentile(f.mqttLatency, 0.99);
        if (brokerP99 > 0)
            std::printf("ratio: p99_vs_broker %.3f\n", peerP99 / brokerP99);
    } else {
        std::printf("p99_vs_broker: no broker figure in this run\n");
    }
    // The peer link carries an update through three threads, the raw socket through one on
    // each side: this one is a figure to watch, not a goal.
    const double rawP99 = percentile(f.rawLatency, 0.99);
    if (rawP99 > 0)
        std::printf("informational: p99 peer link / raw socket %.3f\n", peerP99 / rawP99);
    std::fflush(stdout);

    command(QStringLiteral("quit"));
    server.closeWriteChannel();
    server.waitForFinished(10000);
    qDeleteAll(counters);
    cloud->DisablePeerPossibilities();
    return 0;
}

// What --help says.
const char kDescription[] =
    "Updates per second of 1000 global scalar tags sent to a copy of this program over\n"
    "the peer link on loopback, beside a raw QTcpSocket carrying the same frames with\n"
    "QDataStream and, with libmosquitto, the mosquitto broker (QoS 0, 1000 topics, started\n"
    "on a free loopback port); then the latency of one update on each. Prints\n"
    "\"ratio: peer1000\" against the raw socket's throughput and \"ratio: p99_vs_broker\"\n"
    "against the broker's 99th percentile latency.";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("serve"), QStringLiteral("serving host mode (the copy this program starts)")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("updates per tag in one run (default 20)"),
                      QStringLiteral("n"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("alternating runs of each side (default 5)"),
                      QStringLiteral("k"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("samples"), QStringLiteral("latency samples of each side (default 2000)"),
                      QStringLiteral("n"), QStringLiteral("2000")});
    parser.addOption({QStringLiteral("cpu"), QStringLiteral("print each thread's CPU time per update of every run")});
    parser.addOption({QStringLiteral("no-broker"), QStringLiteral("leave the mosquitto reference out")});
    parser.addPositionalArgument(QStringLiteral("ports"), QStringLiteral("peer and raw port (serve mode)"));
    benchcommandline::parse(parser, QString::fromLatin1(kDescription), 2);
    if (parser.isSet(QStringLiteral("serve"))) {
        const QStringList ports = parser.positionalArguments();
        return serve(app, quint16(ports.value(0).toUInt()), quint16(ports.value(1).toUInt()));
    }
    using benchcommandline::count;
    return run(app, count(parser.value(QStringLiteral("rounds")), QStringLiteral("--rounds"), 1),
               qMax(1, count(parser.value(QStringLiteral("repeat")), QStringLiteral("--repeat"), 0)),
               count(parser.value(QStringLiteral("samples")), QStringLiteral("--samples"), 1),
               !parser.isSet(QStringLiteral("no-broker")), parser.isSet(QStringLiteral("cpu")));
}
