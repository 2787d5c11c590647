#ifndef JORV_E2EDAEMON_H
#define JORV_E2EDAEMON_H

// End-to-end tests: the real jorv3 program (build/bin/jorv3) as a daemon with a plug-in list
// of the test's, its configuration and storage in a temporary directory, its instance
// databases seeded before it starts, serving its global tags to peers on a free loopback
// port (through jorv3multipeer, "DEST=NULL:<port>"). Join it with e2e::PeerWatcher.
//
//     e2e::DaemonHost daemon;
//     daemon.seedTag("CD1", "cdcontrol", ".NbrZones", {12});
//     daemon.addPlugin("jorv3cdcontrol", "CD1");
//     QVERIFY2(daemon.start(), daemon.output());
//     e2e::PeerWatcher watcher(daemon.peerPort());
//
// Used from the test's main thread. The build folder comes from JORV_BUILD_DIR, which every
// test registered with jorv_add_test has.

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace e2e {

class DaemonHost
{
public:
    DaemonHost();
    // Stops the daemon if it still runs.
    ~DaemonHost();

    DaemonHost(const DaemonHost &) = delete;
    DaemonHost &operator=(const DaemonHost &) = delete;

    // The configuration folder, which is also where the instances keep their databases.
    QString storage() const;
    // <storage>/<instance>.<plugin name>.db, the plugin name without "jorv3" ("cdcontrol").
    QString databaseFile(const QString &instance, const QString &pluginName) const;
    // Stores values for a tag (its suffix, ".Simulation.ScannerCycleTime") in an instance's
    // database before the daemon starts; the instance restores them at its first start.
    bool seedTag(const QString &instance, const QString &pluginName, const QString &suffix,
                 const JorvVArray &values);

    // Appends a plug-in instance to the daemon's list: the plug-in file's base name in
    // build/plugins ("jorv3cdcontrol"), the instance id and its arguments.
    void addPlugin(const QString &plugin, const QString &instance,
                   const QStringList &arguments = QStringList());
    // An environment variable of the daemon (JORV_TIME_SCALE is passed on from the test's
    // own environment unless set here).
    void setEnvironment(const QString &name, const QString &value);

    // Writes the list and starts the daemon; true once it runs. The peer plug-in comes
    // first in the list, so peers can join while the other instances start.
    bool start();
    // Waits until the daemon's standard output (everything it logs) holds the text.
    bool waitForOutput(const QByteArray &text, int timeoutMs = 60000);
    // SIGTERM, then waits for the end; the exit code, negative when it crashed or hung.
    int stop();
    bool running() const;

    quint16 peerPort() const { return m_port; }
    QByteArray output() const { return m_output; }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_config;
    QString m_build;
    quint16 m_port = 0;
    QList<QStringList> m_plugins;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

} // namespace e2e

#endif // JORV_E2EDAEMON_H
