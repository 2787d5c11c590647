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

bool JorvThread::cleanExit(unsigned ms)
{
    {
        QMutexLocker lock(&mutex);
        keepRunning = false;
    }
    WakeMeUp();
    if (wait(ms))
        return true;
    StopThread(this, 1000);
    return false;
}

void JorvThread::WakeMeUp() {}

} // namespace jvl
