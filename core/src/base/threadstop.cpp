/*
 * Ends a thread in two stages, a polite quit and then a terminate, each followed by a bounded
 * wait.
 */
#include <jorvcore/base/threadstop.h>

#include <jorvcore/base/timescale.h>

#include <QtCore/QThread>

#include <algorithm>

namespace jvl {

int StopLimit(int milliseconds)
{
    // For 1000 ms, a scale of 0.1 still gives 1000, a scale of 3 gives 3000.
    return std::max(milliseconds, ScaledInterval(milliseconds));
}

bool StopThread(QThread *thread, int graceMs, const std::function<void()> &beforeTerminate)
{
    if (!thread || !thread->isRunning())
        return true;
    thread->quit();
    if (thread->wait(unsigned(StopLimit(graceMs))))
        return true;
    if (beforeTerminate)
        beforeTerminate();
    thread->terminate();
    thread->wait(unsigned(StopLimit(10000)));
    return false;
}

} // namespace jvl
