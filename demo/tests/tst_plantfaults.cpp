// The plant under wire faults: every loop whose device is a simulator program runs in one
// daemon as scripts/demo.sh --plant starts it, each simulator with its control port open.
// Each fault class is switched on in every loop at once for longer than the loops' link
// time-outs (until every CD control has seen it), then off. The daemon stays up; each
// driver's heartbeat stops within its exchange window (poll cycle plus link time-out) and
// its log stays short; each CD control turns its actuator link red once its watchdog runs
// out; every loop comes back once the fault ends. Meanwhile set-points beyond the limits,
// huge ones and a NaN are written to every driver besides its CD control's: no set-point
// outside the limits the loop's seed sets (in the device's units) reaches its device, and
// every driver holds only set-points within them. All timers at a
// twentieth of their periods. The loops whose devices are the stand-ins inside the daemon
// (the E4200 racks of the MXIO stand-in, the G4 controller) take the same faults through the
// stand-ins' control ports, one fault set per stand-in: all E4200 loops fail together.

#include "plantrun.h"

#include <jorvcore/base/timescale.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <algorithm>
#include <map>

namespace {

// The CD control's watchdog on its actuator heartbeat (ms of system time).
constexpr int kCdControlWatchdog = 120000;
// Log lines of one driver during one fault window, at most: its repeated lines are logged
// at the 1st, 10th, 100th... time, so a window adds a few lines, not one per poll. The E4200
// drivers log a failed call at function, module and rack level, each line counted: on a
// loaded machine, where the window lasts longer, CD11 logged 45.
constexpr int kLogLinesPerWindow = 60;

// One loop of demo/plant/ whose device is a simulator program.
struct Loop
{
    const char *file;       // demo/plant/<file>.ini
    const char *control;    // its CD control instance
    const char *driver;     // the prefix of the driver's tags
    const char *plugin;     // the driver's plug-in, as its log lines name it
    int connectedMask;      // ".Link.Connected" as a bit mask of all links up; 0: one flag a link
    QStringList simulators; // "<file>.<name>" of the simulators it drives
    int linkTimeout;        // ms, where the driver has no ".Link.Timeout" tag
    // Where the driver's tags are not the kit's: its link status (statusColumns > 0: a row of
    // that many values a link, the first 0 while up), its poll cycle, and a heartbeat that
    // counts every poll cycle instead of once a second.
    const char *statusTag = ".Link.Connected";
    int statusColumns = 0;
    const char *pollTag = ".Link.PollCycle";
    bool beatsPerPoll = false;
    // Its device library takes a bad answer or a protocol's refusal as a failed call, not as
    // a lost link (MOXA: only a time-out or a lost socket is): through those faults the link
    // status stays up.
    bool badAnswersKeepLink = false;
    int beatsPerSecond = 1;  // heartbeat counts a second while exchanges complete
};

const QVector<Loop> &Loops()
{
    static const QVector<Loop> loops{
        {"tasowheel", "CD1", "TW1.TasoWheel", "tasowheel", 0, {"tasowheel.LINE"}, 0},
        {"serialblock", "CD2", "JS1.J-Serial", "jserial", 0, {"serialblock.LINE"}, 0},
        // The legacy Wyland driver counts each awaited reply: up to four a poll cycle of 500 ms
        // (feedback read, set-points, start, stop).
        {"seriallegacy", "CD3", "JS2.J-Serial", "jserial", 0, {"seriallegacy.MASTER"}, 0, ".Link.Connected", 0,
         ".Link.PollCycle", false, false, 8},
        {"lvm6", "CD4", "LVM1.VoithLVM6", "voithlvm6", 0, {"lvm6.BOX1", "lvm6.BOX2"}, 0},
        {"solidsspray", "CD5", "SS1.SolidsSpray", "solids-spray", 1, {"solidsspray.COUPLER"}, 0},
        {"waterspray", "CD6", "WS1.WaterSpray", "waterspray", 1, {"waterspray.COUPLER"}, 0},
        {"festosteambox", "CD7", "FS1.FestoSBX", "festo-sbx", 3, {"festosteambox.G1", "festosteambox.G2"}, 0},
        {"modbussteambox", "CD8", "MS1.JModBus", "jmodbus", 0, {"modbussteambox.BOX"}, 0},
        {"de", "CD10", "DE1.DE485", "de485tcpip", 0, {"de.LINE"}, 1000},
        // The stand-ins' loops: "mxio" and "ibsg4" are their control ports.
        {"e4200analog", "CD11", "AOAI1", "e4200aoai", 0, {"mxio"}, 0, ".Link.RackStatus", 3, ".System.PollCycleTime",
         true, true},
        {"e4200aqua", "CD12", "AQ1", "e4200aqua", 0, {"mxio"}, 0, ".Link.RackStatus", 3, ".System.PollCycleTime", true,
         true},
        {"e4200steam", "CD13", "SB1", "e4200steam", 0, {"mxio"}, 0, ".Link.RackStatus", 3, ".System.PollCycleTime", true,
         true},
        {"e4200therm", "CD14", "VD1", "e4200therm", 0, {"mxio"}, 0, ".Link.RackStatus", 3, ".System.PollCycleTime", true,
         true},
        {"e4200generic", "CD15", "GIO1", "e4200generic", 0, {"mxio"}, 0, ".Link.RackStatus", 3,
         ".System.PollCycleTime", true, true},
        {"interbussteambox", "CD9", "IB1.IbsG4-SBX", "ibsg4-sbx", 0, {"ibsg4"}, 0},
    };
    return loops;
}

// What reaches one loop's device: the driver's set-point tag, the limits its seed sets (in
// the tag's units) and how a set-point becomes what the device takes. Tags are read from
// the daemon, so the limits are those in force as the seed (or the driver's default) set
// them.
struct Setpoints
{
    const char *tag;           // the driver's set-point tag, after its prefix
    const char *minimumTag;    // the limits' tags; null: the fixed limits below
    const char *maximumTag;
    double minimum, maximum;   // the fixed limits, where no tags are named
    // device = (x + offset) x slope, or x x slope + offset where offsetAfter is set.
    const char *slopeTag;      // null: the fixed slope and offset below
    const char *offsetTag;
    double slope, offset;
    bool offsetAfter;
    double resolution;         // a device unit: the rounding of a scaled set-point
    // The read-out: "" the loop's simulators' own; a name: that device of a stand-in
    // ("setpoints <name>"); null: none, its outputs are on/off valves, every pattern of
    // which is a position within its limits.
    const char *device;
    double zero = 0.0;         // the device's code of a scaled 0 (the Wyland motors' 0x8000)
};

// By CD control instance.
const std::map<QString, Setpoints> &SetpointsOf()
{
    // Tasowheel: counts (655.35 a %, 4 .. 96 %); serial block: the line's counts (slope 100,
    // offset 20); Wyland: motor codes (slope -40, offset -100 from 0x8000); LVM-6,
    // Modbus steam box: % x 100; sprays: PWM words; Festo: converter words (20 a %); DE: %,
    // within the limits its actuators report (5 .. 95); E4200 analog outputs: 4 .. 20 mA for
    // 0 .. 100 %, each rack read out on its own; the generic I/O's output is the CD
    // control's actuator position in mA, within its actuator limits (the I/O's tags are not
    // offered to peers: written through the CD control's set-point array, which follows
    // them); G4: converter words (327.67 a %).
    static const char *const kMin = ".Setup.PositionMinimum";
    static const char *const kMax = ".Setup.PositionMaximum";
    static const char *const kSlope = ".Setup.PositionSlope";
    static const char *const kOffset = ".Setup.PositionOffset";
    static const std::map<QString, Setpoints> table{
        {"CD1", {".Set.Position", kMin, kMax, 0, 0, kSlope, kOffset, 0, 0, false, 1, ""}},
        {"CD2", {".Set.Position", kMin, kMax, 0, 0, kSlope, kOffset, 0, 0, false, 1, ""}},
        {"CD3", {".Set.Position", kMin, kMax, 0, 0, kSlope, kOffset, 0, 0, false, 1, "", 0x8000}},
        {"CD4", {".Set.Position", kMin, kMax, 0, 0, kSlope, kOffset, 0, 0, false, 1, ""}},
        {"CD5", {".Set.Percentage", kMin, kMax, 0, 0, kSlope, kOffset, 0, 0, true, 1, ""}},
        {"CD6", {".Set.Position", kMin, kMax, 0, 0, kSlope, kOffset, 0, 0, true, 1, ""}},
        {"CD7", {".Set.Position", kMin, kMax, 0, 0, kSlope, kOffset, 0, 0, true, 1, ""}},
        {"CD8", {".Set.Position", kMin, kMax, 0, 0, kSlope, kOffset, 0, 0, false, 1, ""}},
        {"CD10", {".Actuator.Setpoints", nullptr, nullptr, 5, 95, nullptr, nullptr, 1, 0, true, 1, ""}},
        {"CD11", {".Actuator.Setpoints", nullptr, nullptr, 0, 100, nullptr, nullptr, 0.16, 4, true, 1e-6, "127.0.0.1"}},
        {"CD12", {".Actuator.Setpoints", nullptr, nullptr, 0, 100, nullptr, nullptr, 1, 0, true, 1e-6, nullptr}},
        {"CD13", {".Actuator.Setpoints", nullptr, nullptr, 0, 100, nullptr, nullptr, 0.16, 4, true, 1e-6, "127.0.0.13"}},
        {"CD14", {".Actuator.Setpoints", nullptr, nullptr, 0, 100, nullptr, nullptr, 1, 0, true, 1e-6, nullptr}},
        {"CD15", {"CD15.Actuator.Setpoint.Array", "CD15.Actuator.Position.Minimum", "CD15.Actuator.Position.Maximum", 0,
                  0, nullptr, nullptr, 1, 0, true, 1e-6, "127.0.0.15"}},
        {"CD9", {".Set.Position", kMin, kMax, 0, 0, kSlope, kOffset, 0, 0, true, 1, "PLANT9"}},
    };
    return table;
}

// The set-points written to every driver besides its CD control's: beyond the limits,
// huge, and no number at all (written on its own, as a write holding it is refused whole).
JorvVArray HostileSetpoints()
{
    return JorvVArray{-50.0, 150.0, 1e300, -1e300};
}

// A simulator program of the plant, started as scripts/demo.sh starts it, its control port open.
struct Simulator
{
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    quint16 control = 0;
    QByteArray output;
};

// What the test sees of one loop over the peer link, from the updates it gets.
struct Watch
{
    int heartBeats = 0;        // counts of the driver's heartbeat (one up from the last)
    int lastHeartBeat = -1000;
    // Updates still on their way from before the fault are not counted: those up to the
    // value the daemon held once the fault was on (-1000: none to pass).
    int passUntil = -1000;
    bool disconnected = false; // the driver's link status showed a link down
};

// Whether the link status says every link of the loop is up.
bool AllUp(const Loop &loop, const JorvVArray &values)
{
    if (values.isEmpty())
        return false;
    if (loop.statusColumns > 0) {
        for (int i = 0; i < values.size(); i += loop.statusColumns) {
            if (values[i].toInt() != 0)
                return false;
        }
        return true;
    }
    for (const QVariant &v : values) {
        if (loop.connectedMask ? v.toInt() != loop.connectedMask : !v.toBool())
            return false;
    }
    return true;
}

QString Values(const QString &tag)
{
    JorvVArray values;
    jvl::PropagateCloudInstance()->RequestData(values, tag, 0, 0);
    QStringList shown;
    for (const QVariant &v : values)
        shown << v.toString();
    return shown.join(',');
}

int Number(const QString &tag, int fallback)
{
    JorvVArray values;
    if (!jvl::PropagateCloudInstance()->RequestData(values, tag, 0, 1) || values.isEmpty() || !values[0].isValid())
        return fallback;
    bool ok = false;
    const int x = values[0].toInt(&ok);
    return ok ? x : fallback;
}

bool AllConnected(const Loop &loop)
{
    JorvVArray values;
    return jvl::PropagateCloudInstance()->RequestData(values, QString(loop.driver) + loop.statusTag, 0, 0)
           && AllUp(loop, values);
}

// The driver's poll cycle (ms); the DE driver keeps it as ".System.PollCycle".
int PollCycle(const Loop &loop)
{
    return Number(QString(loop.driver) + loop.pollTag, Number(QString(loop.driver) + ".System.PollCycle", 0));
}

// The most heartbeat counts the test may see after a fault went on: the exchange window
// (poll cycle plus link time-out) in heartbeat periods, half as many again and four more for
// the counts under way and those already on the peer link when the fault went on (a loaded
// machine delays them). A driver that goes on counting does so for the CD control's whole
// watchdog, many times that. Most heartbeats count seconds (the Wyland master's, each reply
// awaited: beatsPerSecond); the Festo and E4200 drivers' count poll cycles.
int BeatsAtMost(const Loop &loop)
{
    const int timeout = Number(QString(loop.driver) + ".Link.Timeout", loop.linkTimeout);
    const int poll = PollCycle(loop);
    const bool perPoll = loop.beatsPerPoll || QLatin1String(loop.plugin) == QLatin1String("festo-sbx");
    const int period = perPoll ? qMax(1, poll) : 1000 / loop.beatsPerSecond;
    const int window = (poll + timeout) / period;
    return window + window / 2 + 4;
}

int CdStatus(const Loop &loop)
{
    return Number(QString(loop.control) + ".Actuator.Link.Status", -1);
}

// A tag of the loop's driver (".Set.Position") or of another instance ("CD15.Actuator...").
QString DriverTag(const Loop &loop, const char *name)
{
    return name[0] == '.' ? QString(loop.driver) + name : QString::fromLatin1(name);
}

bool Double(const QString &tag, double *x)
{
    JorvVArray values;
    bool ok = false;
    if (jvl::PropagateCloudInstance()->RequestData(values, tag, 0, 1) && !values.isEmpty())
        *x = values[0].toDouble(&ok);
    return ok;
}

// A loop's limits in its set-point tag's units and in its device's, from the tags in force.
struct Limits
{
    double low = 0, high = 0;              // the tag's
    double deviceLow = 0, deviceHigh = 0;  // the device's, widened by a device unit's rounding
    double deviceMinimum = 0;              // what the device takes for the minimum
    double resolution = 0;
};

// A set-point read-out: "ok count=<n> zeros=<n> low=<x> high=<x>".
struct ReadOut
{
    bool ok = false;
    qint64 count = 0, zeros = 0;
    double low = 0, high = 0;
};

ReadOut Parse(const QByteArray &answer)
{
    static const QRegularExpression form("^ok count=(\\d+) zeros=(\\d+) low=(\\S+) high=(\\S+)$");
    const QRegularExpressionMatch m = form.match(QString::fromUtf8(answer));
    ReadOut r;
    r.ok = m.hasMatch();
    if (r.ok) {
        r.count = m.captured(1).toLongLong();
        r.zeros = m.captured(2).toLongLong();
        r.low = m.captured(3).toDouble();
        r.high = m.captured(4).toDouble();
    }
    return r;
}

bool LimitsOf(const Loop &loop, Limits *limits, QString *why)
{
    const Setpoints &s = SetpointsOf().at(loop.control);
    double low = s.minimum, high = s.maximum, slope = s.slope, offset = s.offset;
    const auto read = [&](const char *name, double *x) {
        if (!name || Double(DriverTag(loop, name), x))
            return true;
        *why = QStringLiteral("%1: %2 not read").arg(loop.control, DriverTag(loop, name));
        return false;
    };
    if (!read(s.minimumTag, &low) || !read(s.maximumTag, &high) || !read(s.slopeTag, &slope)
        || !read(s.offsetTag, &offset))
        return false;
    if (!(high > low)) {
        *why = QStringLiteral("%1: no limits in force (%2 .. %3)").arg(loop.control).arg(low).arg(high);
        return false;
    }
    const auto device = [&](double x) { return (s.offsetAfter ? x * slope + offset : (x + offset) * slope) + s.zero; };
    limits->low = low;
    limits->high = high;
    limits->deviceLow = qMin(device(low), device(high)) - s.resolution;
    limits->deviceHigh = qMax(device(low), device(high)) + s.resolution;
    limits->deviceMinimum = device(low);
    limits->resolution = s.resolution;
    return true;
}

} // namespace

class tst_PlantFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void faultComesAndGoes_data();
    void faultComesAndGoes();
    void cleanup();
    void cleanupTestCase();

private:
    // Sends one line to a simulator's control port; its one-line answer.
    QByteArray command(const Simulator &s, const QByteArray &line);
    void readDaemon();
    int driverLines(const Loop &loop, int from) const;
    QString state(const Loop &loop, bool withLog = true) const;
    QString states() const;

    // Writes HostileSetpoints and a NaN to every driver's set-point tag over the peer link.
    void writeHostileSetpoints();
    // What reached each device, and what each driver holds in force, against its limits.
    void checkSetpoints(QStringList *findings);
    // The read-out of one of a loop's simulators (or its stand-in device).
    ReadOut readOut(const Loop &loop, const QString &simulator, QByteArray *answer = nullptr);

    QTemporaryDir m_home;
    std::unique_ptr<planttest::PlantRun> m_plant;
    std::map<QString, Limits> m_limits;  // by control instance
    std::map<QString, std::unique_ptr<jvl::Subscription>> m_setpointTags;  // by control instance
    std::map<QString, Simulator> m_simulators;
    std::unique_ptr<jvl::PluginLoader> m_peer;
    std::vector<std::unique_ptr<jvl::Subscription>> m_subscriptions;
    std::map<QString, Watch> m_watch;  // by control instance
    QByteArray m_daemonOut;
    QElapsedTimer m_run;
};

QByteArray tst_PlantFaults::command(const Simulator &s, const QByteArray &line)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, s.control);
    if (!socket.waitForConnected(10000))
        return "no control port: " + socket.errorString().toUtf8();
    socket.write(line + '\n');
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    return answer.trimmed();
}

void tst_PlantFaults::readDaemon()
{
    if (m_plant && m_plant->daemon())
        m_daemonOut += m_plant->daemon()->readAllStandardOutput() + m_plant->daemon()->readAllStandardError();
}

// The lines of the loop's driver instance: each begins with "<plug-in>:<instance>:", so two
// instances of one plug-in (CD2 and CD3) are counted apart.
int tst_PlantFaults::driverLines(const Loop &loop, int from) const
{
    const QByteArray plugin = QByteArray(loop.plugin) + ":";
    const QByteArray driver = plugin + loop.driver + ":";
    const QByteArray instance = plugin + QByteArray(loop.driver).split('.').first() + ":";
    int lines = 0;
    for (const QByteArray &line : m_daemonOut.mid(from).split('\n')) {
        if (line.contains(driver) || line.contains(instance)) {
            ++lines;
            if (qEnvironmentVariableIsSet("DUMPLINES"))
                qInfo("LINE %s", line.constData());
        }
    }
    return lines;
}

QString tst_PlantFaults::states() const
{
    QString all;
    for (const Loop &loop : Loops())
        all += state(loop, false) + '\n';
    return all + QString::fromUtf8(m_daemonOut.right(2500));
}

QString tst_PlantFaults::state(const Loop &loop, bool withLog) const
{
    const QString d = loop.driver;
    const QString c = loop.control;
    return QStringLiteral("%1: connected %2, heartbeat %3, CD link status %4, CD heartbeat %5\n%6")
        .arg(c, Values(d + loop.statusTag), Values(d + ".Link.HeartBeat"), Values(c + ".Actuator.Link.Status"),
             Values(c + ".Actuator.Link.HeartBeat"), withLog ? QString::fromUtf8(m_daemonOut.right(2500)) : QString());
}

void tst_PlantFaults::initTestCase()
{
    m_run.start();
    QVERIFY(m_home.isValid());
    QStringList files;
    for (const Loop &loop : Loops())
        files << loop.file;

    // The simulators of the loops, as jorv3demo simulators lists them, each on a free port.
    QByteArray listed, err;
    auto lister = hosttest::hostProcess("jorv3demo", {"simulators", planttest::plantFolder(), files.join(',')},
                                        m_home.path());
    QCOMPARE(hosttest::runToEnd(lister.get(), &listed, &err), 0);
    QHash<QString, quint16> ports;
    for (const QByteArray &line : listed.split('\n')) {
        const QStringList words = QString::fromUtf8(line).split('\t');
        if (words.size() < 2)
            continue;
        Simulator s;
        s.process = hosttest::hostProcess(words[1], words.mid(2) + QStringList{"--control", "0"}, m_home.path());
        s.process->setProcessChannelMode(QProcess::MergedChannels);
        s.process->start();
        // "LISTENING <port>" first, then "CONTROL <port>".
        const QRegularExpression announced("LISTENING (\\d+).*\\nCONTROL (\\d+)\\n");
        QRegularExpressionMatch m;
        QTRY_VERIFY2_WITH_TIMEOUT((s.output += s.process->readAllStandardOutput(),
                                   (m = announced.match(QString::fromUtf8(s.output))).hasMatch()),
                                  (line + "\n" + s.output).constData(), 30000);
        s.port = quint16(m.captured(1).toUInt());
        s.control = quint16(m.captured(2).toUInt());
        ports.insert(words[0], s.port);
        m_simulators[words[0]] = std::move(s);
    }
    // The stand-ins inside the daemon: their devices as demo.sh --plant names them, their
    // control ports on free ports of the test's choosing (opened at their first use).
    QVERIFY(planttest::setStandIns());
    for (const auto &standIn : {std::make_pair("mxio", "JORV_MXIO_CONTROL_PORT"),
                                std::make_pair("ibsg4", "JORV_IBSG4_CONTROL_PORT")}) {
        Simulator s;
        s.control = hosttest::freePort();
        qputenv(standIn.second, QByteArray::number(s.control));
        m_simulators[standIn.first] = std::move(s);
    }
    for (const Loop &loop : Loops()) {
        for (const QString &name : loop.simulators)
            QVERIFY2(m_simulators.count(name), qPrintable(name + " not listed:\n" + listed));
    }

    m_plant = std::make_unique<planttest::PlantRun>(m_home.path());
    QString why;
    QVERIFY2(m_plant->configure(files.join(','), ports, &why), qPrintable(why));
    m_plant->startDaemon();

    // The test joins the daemon over the peer link as the window does and follows each
    // loop's tags.
    QCoreApplication::setOrganizationName("jorv3");
    QCoreApplication::setApplicationName("jorv3.1");
    QDir(m_plant->configuration()).mkpath("faults");
    jvl::SetConfigurePath(QDir(m_plant->configuration()).filePath("faults"));
    m_peer = std::make_unique<jvl::PluginLoader>("PlantFaults", "jorv3multipeer",
                                                 QStringList{"DEST=" + m_plant->destination()});
    m_peer->LoadRun();
    QVERIFY2(m_peer->pluginInterface(), qPrintable(m_peer->errorString()));
    for (const Loop &loop : Loops()) {
        const QString d = loop.driver, c = loop.control;
        QStringList tags{c + ".Actuator.Link.Status", c + ".Actuator.Link.HeartBeat", d + ".Link.Timeout",
                         d + loop.pollTag, d + ".System.PollCycle"};
        const Setpoints &s = SetpointsOf().at(loop.control);
        for (const char *name : {s.minimumTag, s.maximumTag, s.slopeTag, s.offsetTag}) {
            if (name)
                tags << DriverTag(loop, name);
        }
        for (const QString &tag : tags) {
            m_subscriptions.push_back(std::make_unique<jvl::Subscription>(nullptr, tag));
            m_subscriptions.back()->Subscribe(QStringLiteral("plant faults"));
        }
        m_setpointTags[c] = std::make_unique<jvl::Subscription>(nullptr, DriverTag(loop, s.tag));
        m_setpointTags[c]->Subscribe(QStringLiteral("plant faults"));
        Watch &w = m_watch[c];
        m_subscriptions.push_back(std::make_unique<jvl::Subscription>(nullptr, d + ".Link.HeartBeat"));
        connect(m_subscriptions.back().get(), &jvl::SubscriberAbstract::UserUpdateWithNameSignal, this,
                [&w](const QString &, const JorvVArray &values, int, int publisherStatus, const QVariant &) {
                    if (publisherStatus != 0 || values.isEmpty())
                        return;
                    const int value = values[0].toInt();
                    if (w.passUntil != -1000) {
                        // Updates come in order: the held value reached, passed or wrapped.
                        if (value >= w.passUntil || value < w.lastHeartBeat)
                            w.passUntil = -1000;
                    } else if (value == w.lastHeartBeat + 1) {
                        ++w.heartBeats;
                    }
                    w.lastHeartBeat = value;
                });
        m_subscriptions.back()->Subscribe(QStringLiteral("plant faults"));
        m_subscriptions.push_back(std::make_unique<jvl::Subscription>(nullptr, d + loop.statusTag));
        connect(m_subscriptions.back().get(), &jvl::SubscriberAbstract::UserUpdateWithNameSignal, this,
                [&w, &loop](const QString &, const JorvVArray &values, int, int publisherStatus, const QVariant &) {
                    w.disconnected = w.disconnected || (publisherStatus == 0 && !AllUp(loop, values));
                });
        m_subscriptions.back()->Subscribe(QStringLiteral("plant faults"));
    }
    // Every loop up: links connected, CD controls green.
    for (const Loop &loop : Loops()) {
        QTRY_VERIFY2_WITH_TIMEOUT((readDaemon(), AllConnected(loop) && Number(QString(loop.control) + ".Actuator.Link.Status", 0) == 2),
                                  qPrintable(state(loop)), 180000);
    }
    // The DE zones start in service mode, where nothing is sent to them: released as the
    // operator does (tst_plantde), so that set-points reach the line.
    {
        const QString serviceMode = QStringLiteral("DE1.DE485.Actuator.ServiceMode");
        jvl::Subscription mode(nullptr, serviceMode);
        mode.Subscribe(QStringLiteral("plant faults"));
        int polls = 0;
        const auto released = [&] {
            JorvVArray now;
            jvl::PropagateCloudInstance()->RequestData(now, serviceMode, 0, 0);
            if (!now.isEmpty() && std::none_of(now.begin(), now.end(), [](const QVariant &v) { return v.toBool(); }))
                return true;
            if (!now.isEmpty() && polls++ % 20 == 0) {
                JorvVArray off(now.size());
                std::fill(off.begin(), off.end(), QVariant(false));
                mode.RequestUpdate(off, 0);
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(released(), qPrintable(serviceMode + ": " + Values(serviceMode)), 120000);
    }

    // The limits of each loop as its seed set them, in its device's units.
    for (const Loop &loop : Loops()) {
        QString why;
        Limits &l = m_limits[loop.control];
        QTRY_VERIFY2_WITH_TIMEOUT(LimitsOf(loop, &l, &why), qPrintable(why), 60000);
        qInfo("%s: set-points %g .. %g, on the wire %g .. %g", loop.control, l.low, l.high, l.deviceLow, l.deviceHigh);
    }
    qInfo("plant up after %lld ms", m_run.elapsed());
}

void tst_PlantFaults::writeHostileSetpoints()
{
    for (const Loop &loop : Loops()) {
        jvl::Subscription &tag = *m_setpointTags.at(loop.control);
        JorvVArray held;
        jvl::PropagateCloudInstance()->RequestData(held, tag.getName(), 0, 0);
        JorvVArray hostile = HostileSetpoints();
        JorvVArray nan{qQNaN()};
        if (held.size() >= hostile.size()) {
            tag.RequestUpdate(hostile, 0);
            tag.RequestUpdate(nan, held.size() > hostile.size() ? hostile.size() : 0);
            continue;
        }
        // A tag of fewer values takes them one after another.
        hostile.append(qQNaN());
        for (const QVariant &v : hostile) {
            JorvVArray one{v};
            tag.RequestUpdate(one, 0);
        }
    }
}

ReadOut tst_PlantFaults::readOut(const Loop &loop, const QString &simulator, QByteArray *answer)
{
    const char *device = SetpointsOf().at(loop.control).device;
    const QByteArray a = command(m_simulators[simulator],
                                 device && *device ? QByteArray("setpoints ") + device : QByteArray("setpoints"));
    if (answer)
        *answer = a;
    return Parse(a);
}

void tst_PlantFaults::checkSetpoints(QStringList *findings)
{
    // The minimum the last hostile writes were limited to reaches every device with a
    // read-out, unless its CD control wrote over it first: waited for a little, so that
    // the check sees what the drivers make of them.
    const auto minimumSeen = [&](const Loop &loop) {
        const Limits &l = m_limits.at(loop.control);
        for (const QString &name : loop.simulators) {
            const ReadOut r = readOut(loop, name);
            if (r.ok && r.count > 0 && r.low - l.resolution <= l.deviceMinimum && l.deviceMinimum <= r.high + l.resolution)
                return true;
        }
        return false;
    };
    const auto reading = [](const Loop &loop) { return SetpointsOf().at(loop.control).device != nullptr; };
    (void)QTest::qWaitFor([&] {
        return std::all_of(Loops().begin(), Loops().end(), [&](const Loop &l) { return !reading(l) || minimumSeen(l); });
    }, 3000);
    for (const Loop &loop : Loops()) {
        if (reading(loop) && !minimumSeen(loop))
            qInfo("%s: the limited minimum not seen on the wire", loop.control);
    }
    for (const Loop &loop : Loops()) {
        const Setpoints &s = SetpointsOf().at(loop.control);
        const Limits &l = m_limits.at(loop.control);
        // What the driver holds in force once it answered the writes: every value a number
        // within the limits (a write is applied here at once, the driver's answer follows).
        const QString tag = DriverTag(loop, s.tag);
        const auto within = [&] {
            JorvVArray held;
            if (!jvl::PropagateCloudInstance()->RequestData(held, tag, 0, 0) || held.isEmpty())
                return false;
            return std::all_of(held.begin(), held.end(), [&](const QVariant &v) {
                bool ok = false;
                const double x = v.toDouble(&ok);
                return ok && x >= l.low && x <= l.high;
            });
        };
        if (!QTest::qWaitFor(within, 20000))
            findings->append(QStringLiteral("%1: %2 holds set-points beyond %3 .. %4: %5")
                                 .arg(loop.control, tag).arg(l.low).arg(l.high).arg(Values(tag)));
        if (!s.device)
            continue;
        for (const QString &name : loop.simulators) {
            QByteArray answer;
            const ReadOut r = readOut(loop, name, &answer);
            if (!r.ok) {
                findings->append(name + ": " + answer);
                continue;
            }
            const QString who = QStringLiteral("%1 (%2)").arg(name, loop.control);
            qInfo("%s set-points: %s (limits %g .. %g)", qPrintable(who), answer.constData(), l.deviceLow, l.deviceHigh);
            if (r.count == 0)
                continue;
            if (r.zeros != 0 && (0.0 < l.deviceLow || 0.0 > l.deviceHigh))
                findings->append(who + ": zero set-points: " + answer);
            if (r.low < l.deviceLow || r.high > l.deviceHigh)
                findings->append(QStringLiteral("%1: set-points beyond the limits %2 .. %3: %4")
                                     .arg(who).arg(l.deviceLow).arg(l.deviceHigh).arg(QString::fromUtf8(answer)));
        }
    }
}

void tst_PlantFaults::faultComesAndGoes_data()
{
    QTest::addColumn<QByteArray>("fault");
    // stops: no exchange can complete, so every driver must show the fault. The others
    // change bytes a protocol without a check of its own (Modbus TCP) cannot tell from
    // data, or leave a driver that resynchronises working: there a driver either shows the
    // fault or goes on counting its heartbeat, without a bad set-point or a flood of lines.
    QTest::addColumn<bool>("stops");
    QTest::newRow("silence") << QByteArray("silence") << true;
    QTest::newRow("corrupted byte") << QByteArray("corrupt") << false;
    QTest::newRow("dropped byte") << QByteArray("drop") << false;
    QTest::newRow("truncated reply") << QByteArray("truncate") << false;
    // Longer than any loop's link time-out: every request of the driver times out.
    QTest::newRow("delay") << QByteArray("delay:60000") << true;
    QTest::newRow("half reply then close") << QByteArray("cut") << true;
    QTest::newRow("appended garbage") << QByteArray("garbage") << false;
    QTest::newRow("refused connections") << QByteArray("refuse") << true;
    QTest::newRow("protocol's refusal") << QByteArray("refusal") << false;
}

void tst_PlantFaults::faultComesAndGoes()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, stops);
    QElapsedTimer row;
    row.start();

    // Where every loop stands before: up, its set-point watch cleared.
    QTRY_VERIFY2_WITH_TIMEOUT((readDaemon(), std::all_of(Loops().begin(), Loops().end(), [](const Loop &loop) {
                                   return AllConnected(loop) && CdStatus(loop) == 2;
                               })),
                              qPrintable(states()), 120000);
    std::map<QString, bool> faulted;  // the loops whose simulators took the fault
    for (const Loop &loop : Loops()) {
        for (const QString &name : loop.simulators)
            QVERIFY(command(m_simulators[name], "setpoints reset").startsWith("ok "));
    }
    readDaemon();
    const int mark = m_daemonOut.size();
    for (const Loop &loop : Loops()) {
        bool all = true;
        for (const QString &name : loop.simulators) {
            const QByteArray answer = command(m_simulators[name], fault);
            QVERIFY2(answer.startsWith("ok ") || answer == "error this protocol has no refusal",
                     qPrintable(name + ": " + answer));
            all = all && answer.startsWith("ok ");
        }
        faulted[loop.control] = all;
        if (!all)
            qInfo("%s: no refusal in its protocol", loop.control);
        Watch &w = m_watch[loop.control];
        w.heartBeats = 0;
        w.disconnected = false;
        // On a loaded machine the counts of the last moments before the fault are still
        // on their way: counting starts from the value the daemon holds now.
        const int now = Number(QString(loop.driver) + ".Link.HeartBeat", -1000);
        w.passUntil = now == w.lastHeartBeat ? -1000 : now;
    }

    // Set-points beyond the limits go to every driver while the fault is on, besides
    // those of its CD control.
    writeHostileSetpoints();

    // Each CD control sees its driver's heartbeat stop: its watchdog runs out and its
    // actuator link turns red, so the fault lasted longer than any link time-out (the
    // watchdog is longer than all of them). A loop that does not is a finding of its own;
    // the others go on.
    QStringList findings;
    const auto seen = [&](const Loop &loop) { return !faulted[loop.control] || CdStatus(loop) == 0; };
    const auto counting = [&](const Loop &loop) { return !stops && m_watch[loop.control].heartBeats > BeatsAtMost(loop); };
    QTest::qWaitFor([&] {
        readDaemon();
        return std::all_of(Loops().begin(), Loops().end(), [&](const Loop &l) { return seen(l) || counting(l); });
    },
                    kCdControlWatchdog * jvl::TimeScale() * 4 + 30000);
    readDaemon();
    QCOMPARE(m_plant->daemon()->state(), QProcess::Running);
    for (const Loop &loop : Loops()) {
        if (!faulted[loop.control])
            continue;
        const Watch &w = m_watch[loop.control];
        if (!stops && loop.badAnswersKeepLink && w.disconnected)
            findings << QStringLiteral("%1: a bad answer taken as a link fault: %2").arg(loop.control, state(loop, false));
        if (counting(loop) && !seen(loop)) {
            qInfo("%s: goes on working through it", loop.control);
        } else if (!seen(loop))
            findings << QStringLiteral("%1: the CD control never saw the fault: %2").arg(loop.control, state(loop, false));
        // The heartbeat counts while exchanges complete within the poll cycle plus the link
        // time-out: past that window it stops.
        const int beats = BeatsAtMost(loop);
        if (w.heartBeats > beats && !counting(loop))
            findings << QStringLiteral("%1: %2 heartbeats in the fault, at most %3").arg(loop.control).arg(w.heartBeats).arg(beats);
        const int lines = driverLines(loop, mark);
        if (lines > kLogLinesPerWindow)
            findings << QStringLiteral("%1: %2 log lines of %3 in one fault window").arg(loop.control).arg(lines).arg(loop.plugin);
        qInfo("%s: %d heartbeats (at most %d), %d log lines, link shown down: %s", loop.control, w.heartBeats, beats,
              lines, w.disconnected ? "yes" : "no");
    }
    const int all = m_daemonOut.mid(mark).count('\n');
    qInfo("%d daemon log lines in the fault window", all);

    // Off: every loop comes back, links connected, heartbeats counting, CD controls green.
    writeHostileSetpoints();
    for (const Loop &loop : Loops()) {
        for (const QString &name : loop.simulators)
            QCOMPARE(command(m_simulators[name], "off"), QByteArray("ok off"));
    }
    QElapsedTimer back;
    back.start();
    const auto up = [](const Loop &loop) { return AllConnected(loop) && CdStatus(loop) == 2; };
    QTest::qWaitFor([&] { return (readDaemon(), std::all_of(Loops().begin(), Loops().end(), up)); }, 60000);
    qInfo("back after %.0f ms of system time", back.elapsed() / jvl::TimeScale());
    for (const Loop &loop : Loops()) {
        if (!up(loop))
            findings << QStringLiteral("%1: not back after the fault: %2").arg(loop.control, state(loop, false));
    }

    // What reached the devices through it all, and what the drivers hold after a last round
    // of hostile writes on a sound wire.
    writeHostileSetpoints();
    checkSetpoints(&findings);
    QCOMPARE(m_plant->daemon()->state(), QProcess::Running);
    qInfo("%s: %lld ms", fault.constData(), row.elapsed());

    QVERIFY2(findings.isEmpty(), qPrintable(findings.join("\n") + "\n" + QString::fromUtf8(m_daemonOut.mid(mark).right(3000))));
}

// A row that failed leaves no fault behind for the next.
void tst_PlantFaults::cleanup()
{
    for (auto &entry : m_simulators)
        command(entry.second, "off");
}

void tst_PlantFaults::cleanupTestCase()
{
    m_subscriptions.clear();
    if (m_peer)
        m_peer->Unload();
    if (m_plant)
        QCOMPARE(m_plant->stop(), 0);
    m_plant.reset();
    for (auto &entry : m_simulators) {
        Simulator &s = entry.second;
        if (s.process && s.process->state() != QProcess::NotRunning)
            hosttest::stopHost(s.process.get(), &s.output);
    }
    qInfo("whole run %lld ms", m_run.elapsed());
}

QTEST_MAIN(tst_PlantFaults)
#include "tst_plantfaults.moc"
