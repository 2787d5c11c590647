#ifndef JORV_PLANTRUN_H
#define JORV_PLANTRUN_H

// Loops of the plant in simulation as `scripts/demo.sh --plant` runs them, for the
// end-to-end tests: the test brings the simulators up itself (most in its own process, so
// that it reads their state directly) and names their ports; the configuration is put
// together by jorv3demo plant from demo/plant/, the databases seeded, the daemon started
// and the figures' watcher joined over the peer link on loopback.

#include "demofigures.h"
#include "disturbrounds.h"  // setpointsOffLimits
#include "hostprocess.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/setupconfiguration.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QPair>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <QtCore/QRegularExpression>

#include <memory>
#include <vector>

namespace planttest {

inline QString plantFolder()
{
    return QStringLiteral(JORV_DEMO_SOURCE_DIR "/plant");
}

// The devices of the stand-ins inside the daemon (the E4200 racks, the G4 controller), as
// demo.sh --plant gives them: from the plant's standins.env into this process's environment,
// which the daemon inherits; a variable set already is kept. False if the file is unreadable.
inline bool setStandIns()
{
    QFile file(plantFolder() + QStringLiteral("/standins.env"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        const int equals = line.indexOf('=');
        if (line.isEmpty() || line.startsWith('#') || equals <= 0)
            continue;
        const QByteArray name = line.left(equals);
        if (qEnvironmentVariableIsEmpty(name.constData()))
            qputenv(name.constData(), line.mid(equals + 1));
    }
    return true;
}

// The range of a loop's zone values as its simulator holds them, to compare with the ranges
// the figures' watcher prints.
struct Range
{
    double low = 1e9;
    double high = -1e9;

    // Whether both ends lie within the tolerance of otherLow and otherHigh.
    bool near(double otherLow, double otherHigh, double tolerance) const
    {
        return qAbs(low - otherLow) < tolerance && qAbs(high - otherHigh) < tolerance;
    }
    QString shown() const { return QStringLiteral("%1..%2").arg(low).arg(high); }
};

// The range of value(0) .. value(count - 1).
template <typename Value>
Range zoneRange(int count, Value value)
{
    Range r;
    for (int i = 0; i < count; ++i) {
        const double x = value(i);
        r.low = qMin(r.low, x);
        r.high = qMax(r.high, x);
    }
    return r;
}

// How far the zone farthest from its start has moved: the largest |value(z) - start(z)|.
template <typename Value, typename Start>
double farthestMove(int count, Value value, Start start)
{
    double farthest = 0.0;
    for (int z = 0; z < count; ++z)
        farthest = qMax(farthest, qAbs(value(z) - start(z)));
    return farthest;
}

// The plant's simulators as programs, as demo.sh --plant starts them: the ones jorv3demo
// simulators lists for the loops, each on a free loopback port in a host environment under
// home. What they write after their first line is read and dropped as it comes (the event
// loop runs it): a full pipe would stop a simulator that runs for hours. Ended with this.
class PlantSimulators
{
public:
    explicit PlantSimulators(const QString &home) : m_home(home) {}

    ~PlantSimulators()
    {
        for (auto &p : m_processes) {
            p->terminate();
            p->waitForFinished(10000);
        }
    }

    // Starts the simulators of the loops ("all", "tasowheel,lvm6"); their ports, "<loop>.<name>"
    // = port, for PlantRun::configure. False with what went wrong in *why.
    bool start(const QString &loops, QString *why)
    {
        auto lister = hosttest::hostProcess(QStringLiteral("jorv3demo"),
                                            {QStringLiteral("simulators"), plantFolder(), loops}, m_home);
        QByteArray listed, err;
        if (hosttest::runToEnd(lister.get(), &listed, &err) != 0) {
            *why = QStringLiteral("jorv3demo simulators: %1").arg(QString::fromLocal8Bit(err));
            return false;
        }
        for (const QByteArray &line : listed.split('\n')) {
            const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
            if (fields.size() < 2)
                continue;
            // Owned before it starts: a failure below ends it with the others.
            m_processes.push_back(hosttest::hostProcess(fields[1], fields.mid(2), m_home));
            QProcess *p = m_processes.back().get();
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start();
            // "LISTENING <port>" is its first line on stdout; what it logs may come before.
            QByteArray output;
            QRegularExpressionMatch listening;
            const QRegularExpression announced(QStringLiteral("(^|\\n)LISTENING (\\d+)"));
            QElapsedTimer waited;
            waited.start();
            while (!(listening = announced.match(QString::fromUtf8(output))).hasMatch()) {
                if (waited.elapsed() > 30000 || p->state() == QProcess::NotRunning) {
                    *why = QStringLiteral("simulator %1 did not start: %2")
                               .arg(fields[0], QString::fromLocal8Bit(output.right(1000)));
                    return false;
                }
                p->waitForReadyRead(100);
                output += p->readAllStandardOutput();
            }
            m_names << fields[0];
            m_ports.insert(fields[0], quint16(listening.captured(2).toUInt()));
            QObject::connect(p, &QProcess::readyReadStandardOutput, p, [p] { p->readAllStandardOutput(); });
        }
        return true;
    }

    const QHash<QString, quint16> &ports() const { return m_ports; }
    // The running simulators' process ids by name.
    QHash<QString, qint64> processIds() const
    {
        QHash<QString, qint64> ids;
        for (int k = 0; k < m_names.size(); ++k)
            ids.insert(m_names[k], m_processes[size_t(k)]->processId());
        return ids;
    }

private:
    QString m_home;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QStringList m_names;  // of the started ones, in m_processes' order
    QHash<QString, quint16> m_ports;
};

class PlantRun
{
public:
    // home: the hosts' home folder (hosttest::hostEnvironment).
    explicit PlantRun(const QString &home)
        : m_home(home), m_peerPort(hosttest::freePort())
    {
    }

    ~PlantRun()
    {
        unloadHere();
        if (m_watch && m_watch->state() != QProcess::NotRunning)
            hosttest::stopHost(m_watch.get(), &m_watched);
        if (m_daemon && m_daemon->state() != QProcess::NotRunning)
            hosttest::stopHost(m_daemon.get(), &m_daemonOut);
    }

    QString configuration() const { return m_config.path(); }
    QString destination() const { return QStringLiteral("127.0.0.1:%1").arg(m_peerPort); }
    QProcess *daemon() const { return m_daemon.get(); }

    // Writes the configuration of the loops ("tasowheel", "lvm6,serialblock") with the ports
    // of their simulators ("<loop>.<name>" = port) and builds the instance databases;
    // false with what went wrong in *why.
    bool configure(const QString &loops, const QHash<QString, quint16> &ports, QString *why)
    {
        QStringList arguments{QStringLiteral("plant"), m_config.path(), plantFolder(),
                              QString::number(m_peerPort), loops};
        for (auto it = ports.begin(); it != ports.end(); ++it)
            arguments << it.key() + QLatin1Char('=') + QString::number(it.value());
        if (!run(arguments, why))
            return false;
        return run({QStringLiteral("seed"), m_config.path(), QStringLiteral("PlantPlugins"),
                    QDir(m_config.path()).filePath(QStringLiteral("plant.seed"))},
                   why);
    }

    // Starts the daemon on the plant's list, then the watcher of the control instances
    // ("CD1" or "CD1,CD2"), printing every period (seconds, through the time scale).
    void start(const QString &controls, double period = 2.0)
    {
        startDaemon();
        startWatch(controls, period);
    }

    // The daemon on the plant's list alone, for a test that joins it over the peer link itself.
    void startDaemon()
    {
        m_daemon = hosttest::hostProcess(QStringLiteral("jorv3"),
                                         {QStringLiteral("-c"), m_config.path(), QStringLiteral("-dPlantPlugins")},
                                         m_home);
        m_daemon->start();
    }

    // As start, but the plant's list runs in this process instead of a daemon: for a loop
    // whose device is a stand-in inside the host's process, which the test then scripts and
    // reads directly. Once per process (the configuration path is process-wide).
    void startHere(const QString &controls, double period = 2.0)
    {
        loadHere();
        startWatch(controls, period);
    }

    // The plant's list loaded in this process, without the watcher: every instance is built
    // and has taken its seeded settings when this returns. Once per process, as startHere.
    void loadHere()
    {
        m_here = true;
        QCoreApplication::setOrganizationName(QStringLiteral("jorv3"));
        QCoreApplication::setApplicationName(QStringLiteral("jorv3.1"));
        jvl::SetConfigurePath(m_config.path());
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        cloud->setGuiType(jvl::CloudInstance::NoGui);
        jvl::UCON::MultiPeer::InstallAsPeerPlugin(cloud);
        // The databases jorv3demo seed built under the hosts' home.
        const QRegularExpressionMatch seeded =
            QRegularExpression(QStringLiteral("instance databases seeded in (\\S+)")).match(QString::fromUtf8(m_seedOut));
        if (seeded.hasMatch())
            cloud->SetStorageLocation(seeded.captured(1));
        for (const jvl::PluginA &entry : jvl::SetupConfiguration(QStringLiteral("PlantPlugins")).pluginList()) {
            m_loaders.push_back(std::make_unique<jvl::PluginLoader>(entry.instance, entry.name, entry.arguments));
            m_loaders.back()->LoadRun();
        }
    }

    // Starts again what stop() stopped, as it ran before: the daemon, or the plant's list in
    // this process (its stand-ins keep what the devices hold), and the watcher.
    void restart(const QString &controls, double period = 2.0)
    {
        if (m_here) {
            loadHere();
            startWatch(controls, period);
        } else {
            start(controls, period);
        }
    }

    // Reads what the daemon and the watcher wrote; the latest figures of one instance
    // (empty: the watcher watches one instance only).
    bool figures(demotest::Figures *f, const QString &instance = QString())
    {
        if (m_daemon)
            m_daemonOut += m_daemon->readAllStandardOutput();
        if (m_watch)
            m_watched += m_watch->readAllStandardOutput();
        return demotest::lastFigures(m_watched, f, instance);
    }

    // Lines of figures the watcher has printed so far, over every start (reads its output).
    int figuresPrinted(const QString &instance = QString())
    {
        if (m_watch)
            m_watched += m_watch->readAllStandardOutput();
        int lines = 0;
        for (auto it = demotest::figuresLine(instance).globalMatch(QString::fromUtf8(m_watched)); it.hasNext(); it.next())
            ++lines;
        return lines;
    }

    // The end of what the watcher printed (all of it with a large enough count).
    QByteArray watched(int last = 3000) const { return m_watched.right(last); }
    // The highest 2-sigma the watcher has printed for the instance so far.
    double peak2Sigma(const QString &instance = QString()) const { return demotest::peak2Sigma(m_watched, instance); }
    QByteArray daemonOutput() const { return m_daemonOut.right(3000); }

    // Lets the loop the watcher watches alone rest restScans scans; over them (with
    // sinceFirstScan over all lines from the loop's first scan) its setpoints must not run to
    // the limits low and high of its control range (demotest::setpointsOffLimits): a loop
    // that drifts to a limit while its profile is flat is a fault.
    bool restsOffLimits(int restScans, double low, double high, QString *why, bool sinceFirstScan = false)
    {
        demotest::Figures f;
        figures(&f);
        const int rested = f.scans;
        const int from = sinceFirstScan ? 0 : m_watched.size();
        if (!QTest::qWaitFor([&] { return figures(&f) && f.scans >= rested + restScans; }, 300000)) {
            *why = QStringLiteral("no %1 scans at rest:\n%2").arg(restScans).arg(QString::fromUtf8(watched()));
            return false;
        }
        return demotest::setpointsOffLimits(m_watched.mid(from), QString(), low, high, why);
    }

    // Disturbs the control instances rounds times as demo.sh does, each time after restScans
    // scans of the watched loop at rest (demo.sh disturbs every two minutes): every
    // disturbance must rise and be taken out as the demo promises (demotest::disturbRounds,
    // innerScans for bumps on inner zones); false with why otherwise.
    bool fallsAfterDisturbances(const QStringList &instances, int rounds, int restScans, QString *why,
                                int innerScans = demotest::kBackWithinScans)
    {
        demotest::Figures f;
        for (int round = 1; round <= rounds; ++round) {
            figures(&f);
            const int from = f.scans;
            if (!QTest::qWaitFor([&] { return figures(&f) && f.scans >= from + restScans; }, 300000)) {
                *why = QStringLiteral("no %1 scans at rest:\n%2").arg(restScans).arg(QString::fromUtf8(watched()));
                return false;
            }
            QByteArray output;
            const bool ok = demotest::disturbRounds(m_home, QDir(m_config.path()).filePath(QStringLiteral("disturb")),
                                                    destination(), instances, 1, [&] { figures(&f); }, &output, why,
                                                    innerScans);
            if (!ok) {
                *why += QStringLiteral("\nwatched:\n") + QString::fromUtf8(watched());
                return false;
            }
            qInfo().noquote() << output.trimmed();
        }
        return true;
    }

    // Stops watcher and daemon as Ctrl-C does; the daemon's exit code (0 once the plug-ins of
    // startHere are unloaded).
    int stop()
    {
        if (m_watch)
            hosttest::stopHost(m_watch.get(), &m_watched, SIGINT);
        if (!m_loaders.empty()) {
            unloadHere();
            return 0;
        }
        return m_daemon ? hosttest::stopHost(m_daemon.get(), &m_daemonOut, SIGINT) : -1000;
    }

private:
    void startWatch(const QString &controls, double period)
    {
        QDir(m_config.path()).mkpath(QStringLiteral("watch"));
        m_watch = hosttest::hostProcess(QStringLiteral("jorv3demo"),
                                        {QStringLiteral("watch"), QDir(m_config.path()).filePath(QStringLiteral("watch")),
                                         destination(), controls, QString::number(period)},
                                        m_home);
        m_watch->start();
    }

    // The plug-ins of startHere, newest first.
    void unloadHere()
    {
        while (!m_loaders.empty()) {
            m_loaders.back()->Unload();
            m_loaders.pop_back();
        }
    }

    bool run(const QStringList &arguments, QString *why)
    {
        auto p = hosttest::hostProcess(QStringLiteral("jorv3demo"), arguments, m_home);
        QByteArray out, err;
        // Seeding every loop's databases takes long on a loaded machine.
        const int code = hosttest::runToEnd(p.get(), &out, &err, 300000);
        if (arguments.first() == QLatin1String("seed"))
            m_seedOut = out;
        if (code == 0)
            return true;
        *why = QStringLiteral("jorv3demo %1: exit %2: %3%4")
                   .arg(arguments.first())
                   .arg(code)
                   .arg(QString::fromUtf8(out.right(1500)), QString::fromUtf8(err.right(1500)));
        return false;
    }

    QString m_home;
    QTemporaryDir m_config;
    quint16 m_peerPort;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_watch;
    QByteArray m_daemonOut;
    QByteArray m_watched;
    QByteArray m_seedOut;
    std::vector<std::unique_ptr<jvl::PluginLoader>> m_loaders;
    bool m_here = false;
};

} // namespace planttest

#endif // JORV_PLANTRUN_H
