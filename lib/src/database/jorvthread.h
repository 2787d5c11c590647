#ifndef JORV_JORVTHREAD_H
#define JORV_JORVTHREAD_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QMutex>
#include <QtCore/QThread>

namespace jvl {

// A thread with a keep-running flag and a clean stop. Subclasses run a loop that asks
// ContinueToRun() and override WakeMeUp() to end any wait of that loop.
class JORV3LIB_EXPORT JorvThread : public QThread
{
    Q_OBJECT

public:
    explicit JorvThread(QObject *parent = nullptr);

    // Thread-safe.
    bool ContinueToRun();
    // Clears the flag, wakes the loop and waits up to ms for the thread to end; a thread
    // still running then is stopped by StopThread (asked to exit and, after another
    // second, terminated). True when it ended within ms.
    bool cleanExit(unsigned ms);
    // Clears the flag and wakes the loop without waiting: cleanExit then only waits.
    void requestExit();

public slots:
    virtual void WakeMeUp();

protected:
    QMutex mutex;  // guards keepRunning
    bool keepRunning = true;
};

} // namespace jvl

#endif // JORV_JORVTHREAD_H
