#include "replyblock.h"

#include <jorvcore/base/timescale.h>

#include <QtCore/QMutexLocker>
#include <QtCore/QTimerEvent>

namespace jvl {

ReplyBlock::ReplyBlock(QThread::Priority priority, QObject *parent) : JorvThread(parent)
{
    start(priority);
}

ReplyBlock::~ReplyBlock() = default;

void ReplyBlock::ProcessThis(QVarLengthArray<QVariant, 1> &block, int delayMs)
{
    if (delayMs > 0) {
        QMutexLocker timers(&timerMutex);
        const int id = startTimer(ScaledInterval(delayMs), Qt::CoarseTimer);
        if (id != 0)
            delayed.insert(id, block);
        return;
    }
    {
        QMutexLocker locker(&queueMutex);
        queue.append(block);
    }
    wakeCondition.wakeAll();
}

void ReplyBlock::UserProcess(QVarLengthArray<QVariant, 1> &) {}

void ReplyBlock::WakeMeUp()
{
    QMutexLocker locker(&queueMutex);
    queue.clear();
    wakeCondition.wakeAll();
}

void ReplyBlock::timerEvent(QTimerEvent *event)
{
    QMutexLocker timers(&timerMutex);
    const auto found = delayed.find(event->timerId());
    if (found != delayed.end()) {
        {
            QMutexLocker locker(&queueMutex);
            queue.append(found.value());
            wakeCondition.wakeAll();
        }
        delayed.erase(found);
    }
    // One shot: each delayed block is queued exactly once.
    killTimer(event->timerId());
}

void ReplyBlock::run()
{
    while (ContinueToRun()) {
        {
            QMutexLocker locker(&queueMutex);
            // The flag is asked again under the queue's lock: a stop that came just before
            // this wait has already sent its wake-up, and waiting now would never end.
            while (queue.isEmpty() && ContinueToRun())
                wakeCondition.wait(&queueMutex);
            if (!ContinueToRun())
                return;
            batch.swap(queue);
        }
        for (QVarLengthArray<QVariant, 1> &block : batch)
            UserProcess(block);
        batch.clear();
    }
}

} // namespace jvl
