#include <jorvlib/driverplugin.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/stoptogether.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMutexLocker>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>

#include <functional>

namespace jvl {
namespace Internal {

// The thread of an instance loaded with "--mt": the instance is created, runs and is
// deleted there. Creation and stop are posted and return at once; each is waited for on
// its own, so that a root can start or stop many instances at the same time.
class InstanceThread
{
public:
    InstanceThread() { m_context.moveToThread(&m_thread); }

    ~InstanceThread()
    {
        // Never left running: the instance would outlive its root.
        if (m_thread.isRunning()) {
            stop();
            wait();
        }
    }

    InstanceThread(const InstanceThread &) = delete;
    InstanceThread &operator=(const InstanceThread &) = delete;

    // False when no thread could be started (Qt logs why).
    bool start()
    {
        m_thread.start(QThread::InheritPriority);
        return m_thread.isRunning();
    }

    // Posts the creation to the started thread.
    void create(std::function<DriverInstance *()> make)
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this, make = std::move(make)] {
                DriverInstance *made = make();
                QMutexLocker locker(&m_lock);
                m_instance = made;
                m_created = true;
                m_createdCondition.wakeAll();
            },
            Qt::QueuedConnection);
    }

    // The instance once created (null when the driver made none).
    DriverInstance *instance()
    {
        QMutexLocker locker(&m_lock);
        while (!m_created)
            m_createdCondition.wait(&m_lock);
        return m_instance;
    }

    // Posts the stop, behind the creation: the instance is deleted in its thread, what its
    // deletion posted to that thread (queued calls, deferred deletes) is handled while the
    // thread still runs, then its loop ends.
    void stop()
    {
        if (m_stopping)
            return;
        m_stopping = true;
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                DriverInstance *instance = nullptr;
                {
                    QMutexLocker locker(&m_lock);
                    std::swap(instance, m_instance);
                }
                delete instance;
                QCoreApplication::sendPostedEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                m_thread.quit();
            },
            Qt::QueuedConnection);
    }

    // Waits until the thread has ended.
    void wait() { m_thread.wait(); }

private:
    QThread m_thread;
    QObject m_context;  // lives in m_thread: runs the posted steps there
    QMutex m_lock;
    QWaitCondition m_createdCondition;
    DriverInstance *m_instance = nullptr;  // owned; guarded by m_lock
    bool m_created = false;                // guarded by m_lock
    bool m_stopping = false;               // the root's side only
};

} // namespace Internal

DriverPlugin::DriverPlugin(const char *logPrefix, LogCategory category)
    : PluginInterface(true), m_logPrefix(logPrefix), m_category(category)
{
    qCDebug(m_category).noquote() << m_logPrefix << "constructing plugin..";
}

DriverPlugin::~DriverPlugin()
{
    StopTogether::Finish(this);
    qCDebug(m_category).noquote() << m_logPrefix << "destructing plugin..";
}

bool DriverPlugin::Load(UNIQUID id, QString instance, QStringList arguments)
{
    qCDebug(m_category).noquote() << m_logPrefix << QStringLiteral("loading plugin instance <%1>").arg(LogSafeText(instance));
    QMutexLocker locker(&m_instanceMutex);
    // The instance name names the instance database: refuse one that could reach outside
    // the storage directory.
    const QString fault = FileNamePartFault(instance);
    if (!fault.isEmpty()) {
        qCWarning(m_category).noquote()
            << m_logPrefix
            << QStringLiteral("*** refused plugin instance <%1>: its name is not a valid file name (%2) ***")
                   .arg(LogSafeText(instance), fault);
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
        auto *thread = new Internal::InstanceThread;
        if (thread->start()) {
            thread->create([this, instance, arguments] { return Started(CreateInstance(instance, arguments)); });
            loaded.thread = thread;
        } else {
            delete thread;
            qCWarning(m_category).noquote()
                << m_logPrefix
                << QStringLiteral("*** no thread of its own for plugin instance <%1>: it runs in the plug-in's thread ***")
                       .arg(LogSafeText(instance));
        }
    }
    if (!loaded.thread) {
        loaded.instance = Started(CreateInstance(instance, arguments));
        if (!loaded.instance)
            return false;
    }
    m_instances.insert(id, loaded);
    // The host's Begin queues Load to the plug-in's thread and does not wait for it: the
    // instance is built in its thread while the host begins the next ones. Any other
    // caller gets it built.
    if (loaded.thread && QThread::currentThread() != this && !loaded.thread->instance())
        return false;
    locker.unlock();
    return PluginInterface::Load(id, instance, arguments);
}

DriverInstance *DriverPlugin::Started(DriverInstance *instance) const
{
    if (!instance || instance->StartRefusal().isEmpty())
        return instance;
    qCWarning(m_category).noquote()
        << m_logPrefix
        << QStringLiteral("*** plugin instance <%1> not started: %2 ***")
               .arg(LogSafeText(instance->InstanceName()), LogSafeText(instance->StartRefusal()));
    delete instance;
    return nullptr;
}

bool DriverPlugin::Unload(UNIQUID id)
{
    QMutexLocker locker(&m_instanceMutex);
    UnloadLocked(id);
    // The last instance's end sweeps what is left filed under the root: every instance
    // thread has ended before.
    if (m_instances.isEmpty())
        StopTogether::Finish(this);
    return true;
}

DriverInstance *DriverPlugin::Instance(UNIQUID id)
{
    QMutexLocker locker(&m_instanceMutex);
    return Built(m_instances.value(id));
}

DriverInstance *DriverPlugin::Built(const Loaded &loaded)
{
    return loaded.thread ? loaded.thread->instance() : loaded.instance;
}

void DriverPlugin::UnloadLocked(UNIQUID id)
{
    const Loaded loaded = m_instances.take(id);
    if (DriverInstance *instance = Built(loaded)) {
        qCDebug(m_category).noquote()
            << m_logPrefix << QStringLiteral("unloading plugin instance <%1>").arg(LogSafeText(instance->InstanceName()));
    }
    if (loaded.thread) {
        // The instance's tags, timers and subscriptions belong to its thread: they are
        // stopped and freed there before the thread ends.
        // A host ending many instances together lets them stop side by side.
        Internal::InstanceThread *thread = loaded.thread;
        thread->stop();
        auto finish = [thread] {
            thread->wait();
            delete thread;
        };
        if (!StopTogether::Defer(this, finish))
            finish();
    } else {
        delete loaded.instance;
    }
}

} // namespace jvl
