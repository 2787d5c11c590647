/*
 * Ends a thread's loop by clearing a mutex-guarded flag and then waking the loop.
 */
#include <jorvlib/jorvthread.h>

#include <jorvcore/base/threadstop.h>

#include <QtCore/QMutexLocker>

namespace jvl {

JorvThread::JorvThread(QObject *parent) : QThread(parent) {}

bool JorvThread::ContinueToRun()
{
    QMutexLocker lock(&mutex);
    return keepRunning;
}

void JorvThread::requestExit()
{
    {
        QMutexLocker lock(&mutex);
        keepRunning = false;
    }
    // Woken only after the mutex is released, so an override may lock it itself.
    WakeMeUp();
}

bool JorvThread::cleanExit(unsigned ms)
{
    requestExit();
    if (wait(ms))
        return true;
    StopThread(this, 1000);
    return false;
}

void JorvThread::WakeMeUp() {}

} // namespace jvl
