#include <jorvlib/jorvthread.h>

#include <QtCore/QMutexLocker>

namespace jvl {

JorvThread::JorvThread(QObject *parent) : QThread(parent) {}

bool JorvThread::ContinueToRun()
{
    QMutexLocker lock(&mutex);
    return keepRunning;
}

bool JorvThread::cleanExit(unsigned ms)
{
    {
        QMutexLocker lock(&mutex);
        keepRunning = false;
    }
    WakeMeUp();
    if (wait(ms))
        return true;
    quit();
    // A last bound before the thread is cut off: unscaled, like the caller's.
    if (!wait(1000)) {
        terminate();
        wait();
    }
    return false;
}

void JorvThread::WakeMeUp() {}

} // namespace jvl
