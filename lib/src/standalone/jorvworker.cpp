/*
 * Runs a stand-alone loader on its own Qt thread and shares one worker pointer between threads.
 * StartJorvThread takes the handshake flag, starts the thread through newThread and waits until
 * JorvStarted clears the flag or the time runs out. A registry under its own mutex maps ids to
 * threads.
 */
#include "jorvworker.h"

#include "standloader.h"

#include <jorvcore/base/timescale.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>

namespace {

constexpr int kStartWaitMs = 30000;

// The worker and its lock.
JorvInterface *JorvWorkerInterface = nullptr;
Q_GLOBAL_STATIC(QRecursiveMutex, JorvWorkerLock)

// The start handshake, a lock that StartJorvThread takes and JorvStarted releases from
// another thread: a flag under a mutex, so that no thread unlocks what another one holds.
struct StartHandshake
{
    QMutex mutex;
    QWaitCondition released;
    bool held = false;
};
Q_GLOBAL_STATIC(StartHandshake, StartJorvLock)

// Started threads by id, so that a thread can be found by its id.
struct ThreadRegistry
{
    QMutex mutex;
    QHash<quint32, QThread *> threads;
    quint32 lastId = 0;
};
Q_GLOBAL_STATIC(ThreadRegistry, startedThreads)

QThread::Priority qtPriority(int priority)
{
    // The tests run from the outer levels inwards, so their order matters: -7 fails the first,
    // passes the second and becomes lowest, while 7 becomes highest.
    if (priority <= -15)
        return QThread::IdlePriority;
    if (priority <= -2)
        return QThread::LowestPriority;
    if (priority < 0)
        return QThread::LowPriority;
    if (priority >= 15)
        return QThread::TimeCriticalPriority;
    if (priority >= 2)
        return QThread::HighestPriority;
    if (priority > 0)
        return QThread::HighPriority;
    return QThread::InheritPriority;
}

bool threadExists(quint32 id)
{
    QMutexLocker locker(&startedThreads()->mutex);
    return startedThreads()->threads.contains(id);
}

} // namespace

void RegisterJorvWorker(JorvInterface *worker)
{
    QMutexLocker locker(JorvWorkerLock());
    JorvWorkerInterface = worker;
}

JorvInterface *RequestJorvWorker()
{
    QMutexLocker locker(JorvWorkerLock());
    return JorvWorkerInterface;
}

void UnRegisterJorvWorker()
{
    QMutexLocker locker(JorvWorkerLock());
    JorvWorkerInterface = nullptr;
}

JorvThreadHandle newThread(JorvThreadFunction function, void *parameter, int priority, quint32 *threadId)
{
    // The function's exit code is dropped, as the lambda returns nothing.
    QThread *thread = QThread::create([function, parameter] { function(parameter); });
    quint32 id;
    {
        // Filed before the start, so the id is known by the time the thread runs. Counting up
        // first makes 1 the first id.
        QMutexLocker locker(&startedThreads()->mutex);
        id = ++startedThreads()->lastId;
        startedThreads()->threads.insert(id, thread);
    }
    if (threadId)
        *threadId = id;
    thread->start(priority != 0 ? qtPriority(priority) : QThread::InheritPriority);
    return thread;
}

quint32 threadStart(void *parameter)
{
    // The constructor runs the whole event loop, so this line ends only when the loader is
    // finished.
    jvl::StandLoader loader(0, nullptr, static_cast<char *>(parameter), QStringLiteral("SpecialPlugins"));
    return 0;
}

bool StartJorvThread(const char *text)
{
    StartHandshake &handshake = *StartJorvLock();
    {
        QMutexLocker locker(&handshake.mutex);
        if (handshake.held)
            return false;
        handshake.held = true;
    }
    quint32 id = 0;
    newThread(threadStart, const_cast<char *>(text), 0, &id);
    {
        QMutexLocker locker(&handshake.mutex);
        QDeadlineTimer deadline(jvl::ScaledInterval(kStartWaitMs));
        // Waiting frees the mutex, which lets JorvStarted in. The flag is tested again after each
        // wake-up, and a time-out makes wait return false and ends the loop.
        while (handshake.held && handshake.released.wait(&handshake.mutex, deadline)) {
        }
        // Taken again: released by JorvStarted meanwhile, or still held after the time-out.
        handshake.held = true;
    }
    // The answer comes from the registry, not from the handshake: after a time-out the thread is
    // still registered.
    return threadExists(id);
}

void JorvStarted()
{
    StartHandshake &handshake = *StartJorvLock();
    QMutexLocker locker(&handshake.mutex);
    if (handshake.held) {
        handshake.held = false;
        handshake.released.wakeAll();
    } else {
        // No start was waiting, so the flag is taken and the next StartJorvThread returns false
        // until another call clears it.
        handshake.held = true;
    }
}
