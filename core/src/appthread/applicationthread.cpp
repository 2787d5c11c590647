#include "applicationthread_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QWaitCondition>

namespace jvl {

namespace {

// What the caller's thread and the application thread share.
struct AppShared
{
    QMutex mutex;
    QWaitCondition changed;
    ApplicationFunction function = nullptr;
    void *data = nullptr;
    QCoreApplication *application = nullptr;
    bool started = false;  // the function has run with Created
    // The application keeps references to both for its whole life.
    int argc = 1;
    char name[14] = "sharedlib.app";
    char *argv[2] = {name, nullptr};
};

Q_GLOBAL_STATIC(AppShared, shared)

// Never deleted: a process may end while the application thread still runs.
ThreadInstance *threadInstance()
{
    static ThreadInstance *instance = new ThreadInstance;
    return instance;
}

VQThread *applicationThread()
{
    static VQThread *thread = new VQThread;
    return thread;
}

} // namespace

void PopulateCloud(ApplicationFunction function, void *data)
{
    threadInstance()->OpenApp(function, data);
}

void CloseCloud()
{
    threadInstance()->CloseApp();
}

void ThreadInstance::OpenApp(ApplicationFunction function, void *data)
{
    AppShared &s = *shared();
    QMutexLocker locker(&s.mutex);
    // One application at a time: a second call would wait for a start that never comes.
    if (s.application)
        return;
    s.function = function;
    s.data = data;
    s.started = false;
    applicationThread()->start(QThread::InheritPriority);
    while (!s.started)
        s.changed.wait(&s.mutex);
}

void ThreadInstance::CloseApp()
{
    AppShared &s = *shared();
    QMutexLocker locker(&s.mutex);
    // Nothing to end: waiting would never end either.
    if (!s.application)
        return;
    // Queued rather than exit() at once: an exit asked for before the loop has started
    // would be forgotten when it starts, and this call would wait for ever.
    QMetaObject::invokeMethod(s.application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    while (s.application)
        s.changed.wait(&s.mutex);
    locker.unlock();
    applicationThread()->wait();
}

void VQThread::run()
{
    AppShared &s = *shared();
    QMutexLocker locker(&s.mutex);
    s.application = new QCoreApplication(s.argc, s.argv);
    connect(s.application, &QCoreApplication::aboutToQuit, this, &VQThread::aboutToQuit,
            Qt::DirectConnection);
    if (s.function)
        s.function(s.data, USER_APP::Created);
    s.started = true;
    s.changed.wakeAll();
    locker.unlock();

    s.application->exec();

    locker.relock();
    delete s.application;
    s.application = nullptr;
    s.changed.wakeAll();
}

void VQThread::aboutToQuit()
{
    AppShared &s = *shared();
    if (s.function)
        s.function(s.data, USER_APP::Quitting);
}

} // namespace jvl
