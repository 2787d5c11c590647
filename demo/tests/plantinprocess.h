#ifndef JORV_PLANTINPROCESS_H
#define JORV_PLANTINPROCESS_H

// A loop of the plant whose daemon runs in the test's own process, for drivers whose device
// stand-in lives in the host's process (the MXIO racks): configured and seeded as PlantRun
// does, then the plant's plug-in list loaded here as the daemon loads it, and the figures'
// watcher joined over the peer link on loopback.

#include "plantrun.h"

#include <daemonloader.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QCoreApplication>

namespace planttest {

class PlantInProcess
{
public:
    explicit PlantInProcess(const QString &home) : m_home(home), m_run(home) {}

    ~PlantInProcess()
    {
        if (m_watch && m_watch->state() != QProcess::NotRunning)
            hosttest::stopHost(m_watch.get(), &m_watched);
    }

    bool configure(const QString &loops, QString *why) { return m_run.configure(loops, {}, why); }

    // Loads the plant's list as the daemon does (its ini is named after jorv3.1, list entries
    // resolve beside the programs), then starts the watcher of the control instances.
    void start(const QString &controls, double period = 2.0)
    {
        QCoreApplication::setApplicationName(QStringLiteral("jorv3.1"));
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        jvl::SetConfigurePath(m_run.configuration());
        m_daemon = std::make_unique<jvl::DaemonLoader>(QStringLiteral("PlantPlugins"));
        QDir(m_run.configuration()).mkpath(QStringLiteral("watch"));
        m_watch = hosttest::hostProcess(QStringLiteral("jorv3demo"),
                                        {QStringLiteral("watch"), QDir(m_run.configuration()).filePath(QStringLiteral("watch")),
                                         m_run.destination(), controls, QString::number(period)},
                                        m_home);
        m_watch->start();
    }

    bool figures(demotest::Figures *f, const QString &instance = QString())
    {
        if (m_watch)
            m_watched += m_watch->readAllStandardOutput();
        return demotest::lastFigures(m_watched, f, instance);
    }

    QByteArray watched() const { return m_watched.right(3000); }

    // Stops the watcher, then unloads the plug-ins newest first.
    void stop()
    {
        if (m_watch)
            hosttest::stopHost(m_watch.get(), &m_watched, SIGINT);
        m_daemon.reset();
    }

private:
    QString m_home;
    PlantRun m_run;
    std::unique_ptr<jvl::DaemonLoader> m_daemon;
    std::unique_ptr<QProcess> m_watch;
    QByteArray m_watched;
};

} // namespace planttest

#endif // JORV_PLANTINPROCESS_H
