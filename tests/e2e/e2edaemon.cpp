/*
 * Runs the host program as a child process of the test, with one temporary folder as its home and
 * working directory and another for its plug-in list and the instance databases. Seeds, plug-ins
 * and environment variables are gathered first; start() turns them into the list file and the
 * process, and stop() ends it and returns the exit code. What is added after start() does not
 * reach the process already running.
 */
#include "e2edaemon.h"

#include "hostprocess.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvlib/instanceseed.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

namespace e2e {

namespace {

const char kListName[] = "E2E";

QString pluginPath(const QString &build, const QString &plugin)
{
    return build + QStringLiteral("/plugins/") + plugin + QStringLiteral(".so");
}

} // namespace

// The members initialise in the order the class declares them: m_home stands before m_environment,
// so its path exists when the environment is built.
DaemonHost::DaemonHost()
    : m_build(qEnvironmentVariable("JORV_BUILD_DIR")),
      m_port(hosttest::freePort()),
      m_environment(hosttest::hostEnvironment(m_home.path()))
{
    // The seeding runs in the test's own cloud; keep its files out of the user's home.
    jvl::PropagateCloudInstance()->SetStorageLocation(m_config.path());
}

DaemonHost::~DaemonHost()
{
    if (running())
        stop();
}

QString DaemonHost::storage() const
{
    return m_config.path();
}

QString DaemonHost::databaseFile(const QString &instance, const QString &pluginName) const
{
    return m_config.filePath(instance + QLatin1Char('.') + pluginName + QStringLiteral(".db"));
}

bool DaemonHost::seedTag(const QString &instance, const QString &pluginName, const QString &suffix,
                         const JorvVArray &values)
{
    return jvl::vtype3::SeedTagValues(databaseFile(instance, pluginName), suffix, values);
}

void DaemonHost::addPlugin(const QString &plugin, const QString &instance, const QStringList &arguments)
{
    m_plugins.append(QStringList{pluginPath(m_build, plugin), instance} + arguments);
}

void DaemonHost::setEnvironment(const QString &name, const QString &value)
{
    m_environment.insert(name, value);
}

bool DaemonHost::start()
{
    // m_process stays set until stop(), so a second start() is refused even when the daemon has
    // ended by itself.
    if (m_build.isEmpty() || !m_home.isValid() || !m_config.isValid() || m_process)
        return false;
    QList<QStringList> list{{pluginPath(m_build, QStringLiteral("jorv3multipeer")), QStringLiteral("Serve"),
                             QStringLiteral("DEST=NULL:%1").arg(m_port)}};
    list += m_plugins;
    hosttest::writePluginList(m_config.filePath(QStringLiteral("jorv3.1.ini")), QLatin1String(kListName), list);

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_build + QStringLiteral("/bin/jorv3"));
    m_process->setArguments({QStringLiteral("-c"), m_config.path(), QStringLiteral("-d") + QLatin1String(kListName)});
    m_process->setProcessEnvironment(m_environment);
    m_process->setWorkingDirectory(m_home.path());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start();
    // This proves only that the program was launched, not that its plug-ins are ready;
    // waitForOutput() can wait for a line that shows it.
    return m_process->waitForStarted(30000);
}

bool DaemonHost::waitForOutput(const QByteArray &text, int timeoutMs)
{
    return m_process && hosttest::waitForOutput(m_process.get(), text, &m_output, timeoutMs);
}

int DaemonHost::stop()
{
    // -3000 means there was no process to stop.
    if (!m_process)
        return -3000;
    const int code = hosttest::stopHost(m_process.get(), &m_output);
    m_process.reset();
    return code;
}

bool DaemonHost::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

} // namespace e2e
