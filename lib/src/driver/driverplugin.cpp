#include <jorvlib/driverplugin.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QThread>

namespace jvl {

namespace {

// Runs work in the thread and waits for it; the thread must be running.
template <typename Work>
void RunInThread(QThread *thread, Work work)
{
    auto *context = new QObject;
    context->moveToThread(thread);
    QMetaObject::invokeMethod(context, std::move(work), Qt::BlockingQueuedConnection);
    context->deleteLater();
}

} // namespace

DriverPlugin::DriverPlugin(const char *logPrefix, LogCategory category)
    : PluginInterface(true), m_logPrefix(logPrefix), m_category(category)
{
    qCDebug(m_category).noquote() << m_logPrefix << "constructing plugin..";
}

DriverPlugin::~DriverPlugin()
{
    qCDebug(m_category).noquote() << m_logPrefix << "destructing plugin..";
}

bool DriverPlugin::Load(UNIQUID id, QString instance, QStringList arguments)
{
    qCDebug(m_category).noquote() << m_logPrefix << QStringLiteral("loading plugin instance <%1>").arg(LogSafeText(instance));
    QMutexLocker locker(&m_instanceMutex);
    // The instance name names the instance database: refuse one that could reach outside
    // the storage directory.
    if (!IsSafeFileNamePart(instance)) {
        qCWarning(m_category).noquote()
            << m_logPrefix
            << QStringLiteral("*** refused plugin instance <%1>: its name is not a valid file name ***").arg(LogSafeText(instance));
        return false;
    }
    // A second Load with the same id would leave the earlier instance running with nobody
    // to unload it: it goes first, so that its tags and links are free for the new one.
    UnloadLocked(id);

    bool ownThread = false;
    for (const QString &argument : qAsConst(arguments))
        ownThread = ownThread || argument.contains(QLatin1String("--mt"));
    Loaded loaded;
    if (ownThread) {
        loaded.thread = new QThread;
        loaded.thread->start(QThread::InheritPriority);
        RunInThread(loaded.thread, [&loaded, this, &instance, &arguments] {
            loaded.instance = CreateInstance(instance, arguments);
        });
    } else {
        loaded.instance = CreateInstance(instance, arguments);
    }
    m_instances.insert(id, loaded);
    return PluginInterface::Load(id, instance, arguments);
}

bool DriverPlugin::Unload(UNIQUID id)
{
    QMutexLocker locker(&m_instanceMutex);
    UnloadLocked(id);
    return true;
}

DriverInstance *DriverPlugin::Instance(UNIQUID id)
{
    QMutexLocker locker(&m_instanceMutex);
    return m_instances.value(id).instance;
}

void DriverPlugin::UnloadLocked(UNIQUID id)
{
    const Loaded loaded = m_instances.take(id);
    if (!loaded.instance && !loaded.thread)
        return;
    if (loaded.instance) {
        qCDebug(m_category).noquote()
            << m_logPrefix << QStringLiteral("unloading plugin instance <%1>").arg(LogSafeText(loaded.instance->InstanceName()));
    }
    if (loaded.thread) {
        // The instance's tags, timers and subscriptions belong to its thread: they are
        // stopped and freed there before the thread ends.
        DriverInstance *instance = loaded.instance;
        RunInThread(loaded.thread, [instance] { delete instance; });
        QThread::msleep(100);
        loaded.thread->quit();
        loaded.thread->wait();
        delete loaded.thread;
    } else {
        delete loaded.instance;
    }
}

} // namespace jvl
