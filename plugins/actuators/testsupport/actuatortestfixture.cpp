/*
 * Gives driver tests a throwaway environment: temporary home and storage folders, plug-in
 * instances run in them, a serial line pair and a record of the log. A test builds the fixture
 * first, seeds an instance's database next and loads the instance last. Reads and writes of tags
 * then go through the process-wide cloud instance, which is why those helpers need no fixture
 * object. The pty pair and the log capture work independently of the fixture.
 */
#include "actuatortestfixture.h"

#include <jorvcore/cloudinstance.h>
#include <jorvcore/sper.h>
#include <jorvcore/subscription.h>
#include <jorvlib/instanceseed.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>

namespace jvl {
namespace test {

ActuatorTestFixture::ActuatorTestFixture(const QString &pluginFolder)
{
    // Set for the whole process, so these come before any plug-in is loaded that might read them.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
    QCoreApplication::addLibraryPath(pluginFolder);
    // Must be the folder databaseFile() builds on, or an instance would not find its seeded
    // values.
    PropagateCloudInstance()->SetStorageLocation(m_store.path());
}

bool ActuatorTestFixture::isValid() const
{
    return m_home.isValid() && m_store.isValid();
}

QString ActuatorTestFixture::storagePath() const
{
    return m_store.path();
}

QString ActuatorTestFixture::databaseFile(const QString &instance, const QString &pluginName) const
{
    // Instance "A" with plug-in "waterspray" gives "A.waterspray.db" in the storage folder.
    return m_store.filePath(instance + QLatin1Char('.') + pluginName + QStringLiteral(".db"));
}

bool ActuatorTestFixture::seedTag(const QString &instance, const QString &pluginName, const QString &suffix,
                                  const JorvVArray &values)
{
    return vtype3::SeedTagValues(databaseFile(instance, pluginName), suffix, values);
}

std::unique_ptr<PluginLoader> ActuatorTestFixture::load(const QString &instance, const QString &pluginFile,
                                                        const QStringList &arguments)
{
    auto loader = std::make_unique<PluginLoader>(instance, pluginFile, arguments);
    loader->LoadRun();
    return loader;
}

// Leaves the caller's pointer null, so a second call does nothing.
void ActuatorTestFixture::unload(std::unique_ptr<PluginLoader> &loader)
{
    if (loader)
        loader->Unload();
    loader.reset();
}

bool ActuatorTestFixture::published(const QString &name)
{
    JorvVArray values;
    // A count of 0 asks for the whole tag, as in values().
    return PropagateCloudInstance()->RequestData(values, name, 0, 0);
}

JorvVArray ActuatorTestFixture::values(const QString &name)
{
    JorvVArray values;
    PropagateCloudInstance()->RequestData(values, name, 0, 0);
    return values;
}

QVariant ActuatorTestFixture::value(const QString &name, int index)
{
    JorvVArray values;
    // Asks for one element from index, so it arrives at position 0; a failed or empty answer gives
    // an invalid QVariant.
    if (!PropagateCloudInstance()->RequestData(values, name, index, 1) || values.isEmpty())
        return QVariant();
    return values.at(0);
}

QVariantList ActuatorTestFixture::list(const QString &name)
{
    QVariantList out;
    for (const QVariant &v : values(name))
        out << v;
    return out;
}

// An unknown name gives a default-constructed property, with no other sign that the lookup failed.
UserDataProperty ActuatorTestFixture::property(const QString &name)
{
    QList<Sper> names;
    PropagateCloudInstance()->getAllPublicationNameInfo(names);
    for (const Sper &sper : names) {
        if (sper.name == name)
            return sper.property;
    }
    return UserDataProperty();
}

void ActuatorTestFixture::write(const QString &name, int index, const JorvVArray &values)
{
    Subscription client(nullptr, name);
    client.Subscribe(QStringLiteral("test client"));
    JorvVArray copy = values;
    client.RequestUpdate(copy, index);
}

void ActuatorTestFixture::write(const QString &name, int index, const QVariant &value)
{
    write(name, index, JorvVArray{value});
}

quint16 ActuatorTestFixture::freePort()
{
    QTcpServer server;
    // Port 0 lets the system choose. The server closes on return, so nothing of this process
    // listens there afterwards.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::start()
{
    if (!m_dir.isValid())
        return false;
    m_first = m_dir.filePath(QStringLiteral("a"));
    m_second = m_dir.filePath(QStringLiteral("b"));
    m_socat.start(QStringLiteral("socat"), {QStringLiteral("PTY,link=%1,raw,echo=0").arg(m_first),
                                            QStringLiteral("PTY,link=%1,raw,echo=0").arg(m_second)});
    QElapsedTimer timer;
    timer.start();
    // The links appear some time after socat starts, so both are polled every 20 ms for up to 10
    // s.
    while (timer.elapsed() < 10000) {
        if (QFileInfo::exists(m_first) && QFileInfo::exists(m_second))
            return true;
        if (m_socat.state() == QProcess::NotRunning && !m_socat.waitForStarted(10))
            return false;
        QThread::msleep(20);
    }
    return false;
}

void PtyPair::stop()
{
    // A polite request first, a kill after 3 s. From the destructor this runs before m_dir is
    // removed.
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000)) {
            m_socat.kill();
            m_socat.waitForFinished(3000);
        }
    }
}

LogCapture *LogCapture::s_current = nullptr;

LogCapture::LogCapture()
{
    // Qt's handler is a plain function without a context argument, hence the static pointer, set
    // before the handler can be called. Keep one capture alive at a time.
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    // The old handler returns first; with the pointer cleared earlier, messages in between would
    // be dropped.
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *capture = s_current;
    if (!capture)
        return;
    {
        // Held only for the append, so the previous handler runs unlocked.
        QMutexLocker lock(&capture->m_mutex);
        capture->m_lines << message;
    }
    if (capture->m_previous)
        capture->m_previous(type, context, message);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

int LogCapture::count(const QRegularExpression &pattern) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const QString &line : m_lines) {
        // Counts lines, not matches: "a" adds 1 for "banana".
        if (pattern.match(line).hasMatch())
            ++n;
    }
    return n;
}

bool LogCapture::contains(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    for (const QString &line : m_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace test
} // namespace jvl
