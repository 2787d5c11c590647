#ifndef JORV_THREADSTOP_H
#define JORV_THREADSTOP_H

#include <jorvcore/jorv3core_global.h>

#include <functional>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace jvl {

// Stops a thread the system's one way: its event loop is asked to quit and the thread
// gets graceMs to end; one still running then is terminated and gets up to 10 s more.
// beforeTerminate runs just before the terminate (to log it). The waits end as soon as
// the thread finishes, so the time scale may lengthen them (slow machines) but never
// shortens them: a shorter wait would only terminate threads needlessly.
// True when the thread ended by itself or was not running. Not from the thread itself.
JORV3CORE_EXPORT bool StopThread(QThread *thread, int graceMs = 1000,
                                 const std::function<void()> &beforeTerminate = {});

// A limit in milliseconds under the rule above: the scaled one, but never less.
JORV3CORE_EXPORT int StopLimit(int milliseconds);

} // namespace jvl

#endif // JORV_THREADSTOP_H
