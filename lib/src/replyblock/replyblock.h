#ifndef JORV_REPLYBLOCK_H
#define JORV_REPLYBLOCK_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/jorvthread.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QVariant>
#include <QtCore/QVarLengthArray>
#include <QtCore/QVector>
#include <QtCore/QWaitCondition>

namespace jvl {

// A worker thread that takes small blocks of values from any thread, at once or after a
// delay, and hands each block, in the order in which it entered the queue, to UserProcess
// on the worker thread. A subclass puts its work (typically answering a request) there.
//
// The thread starts in the constructor. The owner stops it with cleanExit before deleting
// the object; blocks still queued or delayed then are dropped, and a stopped worker
// processes nothing more.
//
// Delayed blocks wait on timers of this object, which lives in the thread that created it:
// ProcessThis with a delay is called in that thread, and that thread's event loop queues
// the block when its time has come. A delay of 0 or less may be used from any thread.
class JORV3LIB_EXPORT ReplyBlock : public JorvThread
{
    Q_OBJECT

public:
    ReplyBlock(QThread::Priority priority, QObject *parent = nullptr);
    ~ReplyBlock() override;

    // Queues a copy of the block: at once when delayMs <= 0, else after delayMs (scaled by
    // the time scale).
    void ProcessThis(QVarLengthArray<QVariant, 1> &block, int delayMs);

public slots:
    // The work for one block, on the worker thread, outside every lock of this class, so
    // new blocks can be queued meanwhile. Does nothing here.
    virtual void UserProcess(QVarLengthArray<QVariant, 1> &block);
    // Discards the queued blocks and wakes the worker; cleanExit calls it.
    void WakeMeUp() override;

protected:
    // Moves a delayed block to the queue.
    void timerEvent(QTimerEvent *event) override;
    void run() override;

private:
    QMutex queueMutex;
    QWaitCondition wakeCondition;
    QVector<QVarLengthArray<QVariant, 1>> batch;
    QVector<QVarLengthArray<QVariant, 1>> queue;
    // Taken before queueMutex where both are held, never the other way round.
    QMutex timerMutex;
    QMap<int, QVarLengthArray<QVariant, 1>> delayed;
};

} // namespace jvl

#endif // JORV_REPLYBLOCK_H
