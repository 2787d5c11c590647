// Updates per second of 1000 global scalar tags sent from one process to another over the
// peer link on loopback, next to the same frames sent over a raw QTcpSocket with
// QDataStream and, when the broker is installed, the same values through mosquitto at QoS 0
// on 1000 topics; and the latency of one update on each of the three.
//
//   bench_peer_throughput [--rounds R] [--repeat K] [--samples N] [--tags T] [--values V]
//                         [--clients C] [--no-broker] [--cpu]
//
// The program starts a copy of itself as the serving host ("--serve PEERPORT RAWPORT"),
// which publishes the tags and, on a command from stdin, updates each of them R times
// ("peer R"), writes the same updates to the raw socket ("raw R"), publishes them to the
// broker ("mqtt R PORT"), or sends one value with its send time N times over each of the
// peer link, the raw socket and the broker, the three in turn, 1 ms apart ("latency N").
// The broker runs as the peer link does: a publisher's thread hands the
// value to its network thread, the broker passes it on, the subscriber's network thread
// receives it; Nagle is off on every socket of both. After one run of each side that is
// not counted, the runs alternate K times and the medians are compared, since the machine
// may be shared. Times come from the monotonic clock, which both processes share.
//
// The default run is 200,000 updates a side: shorter ones put the ratio at the mercy of a
// few slow scheduling slices. --values V makes every tag an array of V values (each side
// carries and decodes all of them; e.g. --tags 100 --values 256 --rounds 50); --clients C
// starts C - 1 more connecting hosts ("--join"), and a run ends when every client has all
// of its updates, on each side.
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
#include <QtCore/QtEndian>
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

// Tags and values per tag; the array case takes fewer tags of many values.
int g_tags = 1000;
int g_values = 1;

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

// The values of one update as the peer link and the raw socket carry them: QVariants in
// the stream form, as many as a tag holds.
QByteArray encodedValue(double value)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    prepare(s);
    for (int k = 0; k < g_values; ++k)
        s << QVariant(value);
    return bytes;
}

// Every value read back; the first is returned.
double decodedValue(const char *data, int size)
{
    QDataStream s(QByteArray::fromRawData(data, size));
    prepare(s);
    double first = 0;
    for (int k = 0; k < g_values; ++k) {
        QVariant v;
        s >> v;
        if (k == 0)
            first = v.toDouble();
    }
    return first;
}

JorvVArray valuesOf(double value)
{
    JorvVArray values;
    for (int k = 0; k < g_values; ++k)
        values.append(QVariant(value));
    return values;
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
        for (int i = 0; i < g_tags; ++i)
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

// Commands on stdin, one a line, each handed on split into words; the end of the input
// ends the program.
class CommandInput
{
public:
    CommandInput(QCoreApplication &app, std::function<void(const QList<QByteArray> &)> handle)
        : m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this, &app, handle] {
            char buf[256];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                m_notifier.setEnabled(false);
                app.quit();
                return;
            }
            m_pending.append(buf, int(n));
            int nl;
            while ((nl = m_pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> words = m_pending.left(nl).split(' ');
                m_pending.remove(0, nl + 1);
                handle(words);
            }
        });
    }

private:
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

// ---- serving host -------------------------------------------------------------------

int serve(QCoreApplication &app, quint16 peerPort, quint16 rawPort)
{
    CloudInstance *cloud = PropagateCloudInstance(&app);
    UCON::MultiPeer::InstallAsPeerPlugin(cloud);
    QList<Publication *> tags;
    for (int i = 0; i < g_tags; ++i) {
        auto *p = new Publication(nullptr, tagName(i),
                                  UserDataProperty(QStringLiteral("bench"), g_values, 1, QVariant::Double, true));
        JorvVArray start = valuesOf(0.0);
        p->Update(start, 0, QVariant(QStringLiteral("bench")));
        tags.append(p);
    }
    QTcpServer raw;
    // One raw connection per connecting host; each update goes to every one, as the peer
    // link sends it on every link attached.
    QList<QTcpSocket *> rawClients;
    QObject::connect(&raw, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *client = raw.nextPendingConnection()) {
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            rawClients.append(client);
        }
    });
    raw.listen(QHostAddress::LocalHost, rawPort);
    cloud->AddPeerConnectionPoint(QStringLiteral("DEST=NULL:%1").arg(peerPort));
#ifdef JORV_BENCH_MQTT
    std::unique_ptr<MqttClient> mqtt;
    QList<QByteArray> topics;
    for (int i = 0; i < g_tags; ++i)
        topics.append(topicName(i));
#endif

    // The raw reference: one message per update, the same bytes as the peer link's update
    // (its length, command 4, handle, index, user data, count, the values), built with
    // QDataStream as a plain Qt program would.
    const QVariant rawWho(QStringLiteral("bench"));
    const auto writeRaw = [&rawWho, &rawClients](qint32 tag, double value) {
        QByteArray message;
        QDataStream m(&message, QIODevice::WriteOnly);
        prepare(m);
        m << qint32(0) << qint32(4) << tag << qint32(0) << rawWho << qint32(g_values);
        for (int k = 0; k < g_values; ++k)
            m << QVariant(value);
        m.device()->seek(0);
        m << qint32(message.size() - 4);
        // As QDataStream writes a byte array: its length, then its bytes.
        char length[4];
        qToLittleEndian(quint32(message.size()), length);
        for (QTcpSocket *client : qAsConst(rawClients)) {
            client->write(length, 4);
            client->write(message);
        }
    };

    CommandInput input(app, [&](const QList<QByteArray> &w) {
        const int count = w.value(1).toInt();
        const QVariant who(QStringLiteral("bench"));
        if (w[0] == "peer") {
            for (int r = 0; r < count; ++r) {
                for (int i = 0; i < g_tags; ++i) {
                    JorvVArray values = valuesOf(double(r + 1));
                    tags[i]->Update(values, 0, who);
                }
            }
        } else if (w[0] == "raw") {
            for (int r = 0; r < count; ++r)
                for (int i = 0; i < g_tags; ++i)
                    writeRaw(i, double(r + 1));
        } else if (w[0] == "latency") {
            // One sample of each side in turn, 1 ms apart: a stall of either process or of
            // the machine (tens of milliseconds on a shared one) meets every side alike
            // instead of deciding one side's tail alone.
            const auto pause = [] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                QThread::usleep(1000);
            };
            for (int k = 0; k < count; ++k) {
                JorvVArray values = valuesOf(nowNs());
                tags[0]->Update(values, 0, who);
                pause();
                writeRaw(0, nowNs());
                pause();
#ifdef JORV_BENCH_MQTT
                if (mqtt) {
                    mqtt->publish(topics[0], encodedValue(nowNs()));
                    pause();
                }
#endif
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
                for (int i = 0; i < g_tags; ++i)
                    mqtt->publish(topics[i], payload);
            }
#endif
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

// The raw socket's receiving end: each message read whole, every value of it.
class RawReceiver
{
public:
    qint64 received = 0;
    bool measure = false;
    QVector<double> latencies;

    bool connect(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(10000))
            return false;
        m_in.setDevice(&m_socket);
        prepare(m_in);
        QObject::connect(&m_socket, &QIODevice::readyRead, [this] { read(); });
        return true;
    }

private:
    void read()
    {
        for (;;) {
            m_in.startTransaction();
            QByteArray message;
            m_in >> message;
            if (!m_in.commitTransaction())
                return;
            QDataStream m(message);
            prepare(m);
            qint32 length, command, tag, index, count;
            QVariant who, value;
            m >> length >> command >> tag >> index >> who >> count;
            // Every value read, as the peer link's receiver does.
            for (qint32 k = 0; k < count; ++k) {
                QVariant v;
                m >> v;
                if (k == 0)
                    value = v;
            }
            ++received;
            if (measure)
                latencies.append(nowNs() - value.toDouble());
        }
    }

    QTcpSocket m_socket;
    QDataStream m_in;
};

// Subscribes every tag and waits until the serving host has published each once.
bool subscribeAll(CloudInstance *cloud, quint16 peerPort, QList<Counter *> *counters)
{
    for (int i = 0; i < g_tags; ++i) {
        counters->append(new Counter(tagName(i)));
        counters->last()->Subscribe(QVariant(QStringLiteral("bench")));
    }
    g_received = 0;
    cloud->AddPeerConnectionPoint(QStringLiteral("DEST=127.0.0.1:%1").arg(peerPort));
    if (!waitUntil([] { return g_received >= g_tags; }, 60000)) {
        std::fprintf(stderr, "tags did not arrive (%lld of %d)\n", g_received, g_tags);
        return false;
    }
    return true;
}

// One more connecting host of the case with several clients (a copy of this program): it
// receives everything the first one does, over the peer link, the raw socket and the
// broker. On stdin, "mark" notes its counts (answer "MARKED"); "await <peer|raw|mqtt> N"
// answers "DONE" once N more have arrived on that side.
int join(QCoreApplication &app, quint16 peerPort, quint16 rawPort, quint16 brokerPort)
{
    CloudInstance *cloud = PropagateCloudInstance(&app);
    UCON::MultiPeer::InstallAsPeerPlugin(cloud);
    RawReceiver raw;
    if (!raw.connect(rawPort))
        return 1;
    QList<Counter *> counters;
    if (!subscribeAll(cloud, peerPort, &counters))
        return 1;
    std::function<qint64()> mqttCount = [] { return qint64(0); };
#ifdef JORV_BENCH_MQTT
    std::unique_ptr<MqttClient> mqtt;
    if (brokerPort) {
        mqtt.reset(new MqttClient(QByteArray("bench-join-" + QByteArray::number(app.applicationPid())).constData()));
        if (!mqtt->connect(brokerPort) || !mqtt->subscribeAll())
            return 1;
        mqttCount = [&mqtt] { return mqtt->received.load(); };
    }
#else
    Q_UNUSED(brokerPort)
#endif
    qint64 peerBase = 0, rawBase = 0, mqttBase = 0;
    std::function<qint64()> awaited;
    qint64 target = 0;
    QTimer check;  // the broker's counter rises without an event
    check.start(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (awaited && awaited() >= target) {
            awaited = nullptr;
            say("DONE");
        }
    });
    CommandInput input(app, [&](const QList<QByteArray> &w) {
        if (w[0] == "mark") {
            peerBase = g_received;
            rawBase = raw.received;
            mqttBase = mqttCount();
            say("MARKED");
        } else if (w[0] == "await") {
            const qint64 more = w.value(2).toLongLong();
            if (w.value(1) == "peer") {
                target = peerBase + more;
                awaited = [] { return g_received; };
            } else if (w.value(1) == "raw") {
                target = rawBase + more;
                awaited = [&raw] { return raw.received; };
            } else {
                target = mqttBase + more;
                awaited = mqttCount;
            }
        }
    });
    say("READY");
    const int rc = app.exec();
    qDeleteAll(counters);
    cloud->DisablePeerPossibilities();
    return rc;
}

// The connecting hosts beyond the first.
class Joined
{
public:
    ~Joined()
    {
        for (auto &p : m_processes) {
            p->closeWriteChannel();
            if (!p->waitForFinished(10000))
                p->kill();
        }
    }

    bool start(const QString &program, int count, const QProcessEnvironment &env, const QStringList &arguments)
    {
        for (int i = 0; i < count; ++i) {
            m_processes.push_back(std::make_unique<QProcess>());
            QProcess *p = m_processes.back().get();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(program, arguments);
        }
        m_said.assign(m_processes.size(), false);
        return waitUntil([this] { return all("READY"); }, 120000);
    }
    // Notes every one's counts before a run.
    bool mark()
    {
        tell(QStringLiteral("mark"));
        return waitUntil([this] { return all("MARKED"); }, 30000);
    }
    void await(const QString &side, qint64 count) { tell(QStringLiteral("await %1 %2").arg(side).arg(count)); }
    // Whether every one has answered line since it was last told something.
    bool all(const char *line)
    {
        for (size_t i = 0; i < m_processes.size(); ++i) {
            QProcess *p = m_processes[i].get();
            while (!m_said[i] && p->canReadLine())
                m_said[i] = p->readLine().trimmed() == line;
            if (!m_said[i])
                return false;
        }
        return true;
    }
    int size() const { return int(m_processes.size()); }

private:
    void tell(const QString &line)
    {
        m_said.assign(m_processes.size(), false);
        for (auto &p : m_processes)
            p->write((line + QLatin1Char('\n')).toUtf8());
    }

    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::vector<bool> m_said;
};

struct Figures
{
    QVector<double> peer, raw, mqtt;
    QVector<double> peerLatency, rawLatency, mqttLatency;
};

int run(QCoreApplication &app, int rounds, int repeat, int samples, int clients, bool withBroker, bool showCpu)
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
    const QStringList shape{QStringLiteral("--tags"), QString::number(g_tags), QStringLiteral("--values"),
                            QString::number(g_values)};
    server.start(app.applicationFilePath(),
                 QStringList{QStringLiteral("--serve"), QString::number(peerPort), QString::number(rawPort)} + shape);
    if (!server.waitForReadyRead(30000)) {
        std::fprintf(stderr, "serving host did not start\n");
        return 1;
    }
    const auto command = [&](const QString &line) { server.write((line + QLatin1Char('\n')).toUtf8()); };

    CloudInstance *cloud = PropagateCloudInstance(&app);
    UCON::MultiPeer::InstallAsPeerPlugin(cloud);
    QList<Counter *> counters;
    if (!subscribeAll(cloud, peerPort, &counters))
        return 1;

    RawReceiver raw;
    if (!raw.connect(rawPort))
        return 1;
    // The serving host has taken the connection once a first message comes back.
    command(QStringLiteral("raw 1"));
    if (!waitUntil([&] { return raw.received >= g_tags; }, 30000))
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
            if (!waitUntil([&] { return mqtt->received >= g_tags; }, 30000)) {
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

    // The other clients, each receiving all that the first one does.
    Joined joined;
    if (clients > 1) {
        quint16 brokerPort = 0;
#ifdef JORV_BENCH_MQTT
        if (mqtt)
            brokerPort = broker.port;
#endif
        if (!joined.start(app.applicationFilePath(), clients - 1, env,
                          QStringList{QStringLiteral("--join"), QString::number(peerPort), QString::number(rawPort),
                                      QString::number(brokerPort)} + shape)) {
            std::fprintf(stderr, "the other clients did not start\n");
            return 1;
        }
    }

    const qint64 total = qint64(rounds) * g_tags;
    // Time from the command to the last update received; false when updates are missing.
    const auto timed = [&](const QString &line, const std::function<qint64()> &count, double *rate,
                           int timeoutMs = 300000) {
        if (joined.size() > 0 && !joined.mark()) {
            std::fprintf(stderr, "%s: the other clients do not answer\n", qPrintable(line));
            return false;
        }
        const qint64 start = count();
        const QMap<QString, qint64> clientBefore = threadTicks(QCoreApplication::applicationPid());
        const QMap<QString, qint64> serverBefore = threadTicks(server.processId());
        QElapsedTimer t;
        t.start();
        command(line);
        if (joined.size() > 0)
            joined.await(line.section(QLatin1Char(' '), 0, 0), total);
        if (!waitUntil([&] { return count() - start >= total && (joined.size() == 0 || joined.all("DONE")); },
                       timeoutMs)) {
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
            || !timed(QStringLiteral("raw %1").arg(rounds), [&] { return raw.received; }, &ignored))
            return 1;
#ifdef JORV_BENCH_MQTT
        if (mqtt && !timed(QStringLiteral("mqtt %1 %2").arg(rounds).arg(broker.port),
                           [&] { return mqtt->received.load(); }, &ignored))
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
        if (!timed(QStringLiteral("raw %1").arg(rounds), [&] { return raw.received; }, &rate))
            return 1;
        f.raw.append(rate);
#ifdef JORV_BENCH_MQTT
        if (mqtt) {
            if (timed(QStringLiteral("mqtt %1 %2").arg(rounds).arg(broker.port),
                      [&] { return mqtt->received.load(); }, &rate))
                f.mqtt.append(rate);
            else
                mqtt.reset();  // lost messages: no figure rather than a wrong one
        }
#endif
        // Latency of one update at a time, taken the same way on each side: the peer link,
        // the raw socket and the broker in turn, 1 ms apart.
        g_latencies.clear();
        raw.latencies.clear();
        g_measureLatency = true;
        raw.measure = true;
#ifdef JORV_BENCH_MQTT
        if (mqtt) {
            mqtt->takeLatencies();
            mqtt->measureLatency = true;
        }
#endif
        command(QStringLiteral("latency %1").arg(latencySamples));
        waitUntil([&] {
            bool done = g_latencies.size() >= latencySamples && raw.latencies.size() >= latencySamples;
#ifdef JORV_BENCH_MQTT
            done = done && (!mqtt || mqtt->latencyCount() >= latencySamples);
#endif
            return done;
        }, 120000);
        g_measureLatency = false;
        raw.measure = false;
        f.peerLatency += g_latencies;
        f.rawLatency += raw.latencies;
#ifdef JORV_BENCH_MQTT
        if (mqtt) {
            mqtt->measureLatency = false;
            f.mqttLatency += mqtt->takeLatencies();
        }
#endif
    }

    const double peerRate = median(f.peer), rawRate = median(f.raw);
    std::printf("%d alternating runs of %lld updates of %d global tags of %d value(s) to %d client(s), after one "
                "of each side not counted (medians, updates/s to each client):\n",
                repeat, total, g_tags, g_values, clients);
    // The case in the ratios' names: peer1000 for the scalar tags to one client,
    // peer100x256_c4 for 100 tags of 256 values to four.
    QString name = QStringLiteral("peer%1").arg(g_tags);
    if (g_values > 1)
        name += QStringLiteral("x%1").arg(g_values);
    if (clients > 1)
        name += QStringLiteral("_c%1").arg(clients);
    const QString suffix = name == QLatin1String("peer1000") ? QString() : QStringLiteral("_") + name;
    std::printf("peer link: %.0f updates/s\n", peerRate);
    std::printf("raw QTcpSocket + QDataStream: %.0f updates/s\n", rawRate);
    if (!f.mqtt.isEmpty())
        std::printf("mosquitto QoS 0, %d topics: %.0f updates/s\n", g_tags, median(f.mqtt));
    const auto latencyLine = [](const char *side, const QVector<double> &samples) {
        std::printf("latency of one update, %s over %d samples: median %.1f us, 99th percentile %.1f us\n", side,
                    samples.size(), percentile(samples, 0.5) / 1e3, percentile(samples, 0.99) / 1e3);
    };
    latencyLine("peer link", f.peerLatency);
    if (!f.mqttLatency.isEmpty())
        latencyLine("mosquitto QoS 0", f.mqttLatency);
    latencyLine("raw socket (informational, no goal)", f.rawLatency);
    std::printf("ratio: %s %.3f\n", qPrintable(name), peerRate / rawRate);
    const double peerP99 = percentile(f.peerLatency, 0.99);
    if (!f.mqttLatency.isEmpty()) {
        std::printf("ratio: %s_vs_mqtt %.3f\n", qPrintable(name), peerRate / median(f.mqtt));
        const double brokerP99 = percentile(f.mqttLatency, 0.99);
        if (brokerP99 > 0)
            std::printf("ratio: p99_vs_broker%s %.3f\n", qPrintable(suffix), peerP99 / brokerP99);
    } else {
        std::printf("p99_vs_broker: no broker figure in this run\n");
    }
    // The 99th percentile of a few thousand samples is set by the few stalls of one process
    // on a loaded machine; the 90th shows the path itself.
    if (!f.mqttLatency.isEmpty() && percentile(f.mqttLatency, 0.9) > 0)
        std::printf("informational: p90 peer link / broker %.3f\n",
                    percentile(f.peerLatency, 0.9) / percentile(f.mqttLatency, 0.9));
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
    "against the broker's 99th percentile latency. --values makes the tags arrays and\n"
    "--clients adds connecting hosts; the ratios then name the case (peer100x256,\n"
    "peer1000_c4, p99_vs_broker_peer1000_c4).";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("serve"), QStringLiteral("serving host mode (the copy this program starts)")});
    parser.addOption({QStringLiteral("join"), QStringLiteral("one more connecting host (the copies this program starts)")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("updates per tag in one run (default 200)"),
                      QStringLiteral("n"), QStringLiteral("200")});
    parser.addOption({QStringLiteral("tags"), QStringLiteral("tags updated (default 1000)"), QStringLiteral("n"),
                      QStringLiteral("1000")});
    parser.addOption({QStringLiteral("values"), QStringLiteral("values per tag, an array beyond 1 (default 1)"),
                      QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("clients"), QStringLiteral("connecting hosts receiving every update (default 1)"),
                      QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("alternating runs of each side (default 5)"),
                      QStringLiteral("k"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("samples"), QStringLiteral("latency samples of each side (default 2000)"),
                      QStringLiteral("n"), QStringLiteral("2000")});
    parser.addOption({QStringLiteral("cpu"), QStringLiteral("print each thread's CPU time per update of every run")});
    parser.addOption({QStringLiteral("no-broker"), QStringLiteral("leave the mosquitto reference out")});
    parser.addPositionalArgument(QStringLiteral("ports"),
                                 QStringLiteral("peer and raw port (serve mode); and the broker's (join mode)"));
    benchcommandline::parse(parser, QString::fromLatin1(kDescription), 3);
    using benchcommandline::count;
    g_tags = count(parser.value(QStringLiteral("tags")), QStringLiteral("--tags"), 1);
    g_values = count(parser.value(QStringLiteral("values")), QStringLiteral("--values"), 1);
    if (parser.isSet(QStringLiteral("join"))) {
        const QStringList ports = parser.positionalArguments();
        return join(app, quint16(ports.value(0).toUInt()), quint16(ports.value(1).toUInt()),
                    quint16(ports.value(2).toUInt()));
    }
    if (parser.isSet(QStringLiteral("serve"))) {
        const QStringList ports = parser.positionalArguments();
        return serve(app, quint16(ports.value(0).toUInt()), quint16(ports.value(1).toUInt()));
    }
    return run(app, count(parser.value(QStringLiteral("rounds")), QStringLiteral("--rounds"), 1),
               qMax(1, count(parser.value(QStringLiteral("repeat")), QStringLiteral("--repeat"), 0)),
               count(parser.value(QStringLiteral("samples")), QStringLiteral("--samples"), 1),
               count(parser.value(QStringLiteral("clients")), QStringLiteral("--clients"), 1),
               !parser.isSet(QStringLiteral("no-broker")), parser.isSet(QStringLiteral("cpu")));
}
