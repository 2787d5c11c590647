// The reply-block worker: order across threads, delayed blocks, and stopping.
#include <jorvcore/base/timescale.h>
#include <jorvlib/replyblock.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtTest/QtTest>

#include <thread>
#include <vector>

namespace {

using Block = QVarLengthArray<QVariant, 1>;

Block block(const QVariant &value)
{
    Block b;
    b.append(value);
    return b;
}

// Records every block it is handed; the block "hold" waits for the gate first.
class RecordingBlock : public jvl::ReplyBlock
{
public:
    RecordingBlock() : jvl::ReplyBlock(QThread::NormalPriority) {}

    void UserProcess(Block &b) override
    {
        const QVariant value = b.value(0);
        if (value == QLatin1String("hold")) {
            entered.release();
            gate.acquire();
        }
        QMutexLocker locker(&lock);
        seen.append(value);
        threads.append(QThread::currentThread());
    }

    void timerEvent(QTimerEvent *event) override
    {
        jvl::ReplyBlock::timerEvent(event);
        timerEvents.ref();
    }

    QVariantList processed()
    {
        QMutexLocker locker(&lock);
        return seen;
    }
    int count()
    {
        QMutexLocker locker(&lock);
        return seen.size();
    }

    QAtomicInt timerEvents;
    QSemaphore entered;
    QSemaphore gate;
    QMutex lock;
    QVariantList seen;
    QList<QThread *> threads;
};

} // namespace

class tst_ReplyBlock : public QObject
{
    Q_OBJECT

private slots:
    void blocksOfSeveralThreadsKeepTheirOrder();
    void delayedBlockComesOnceAfterTheImmediateOnes();
    void stopDropsQueuedBlocks();
    void blockAfterStopIsNeverProcessed();
};

void tst_ReplyBlock::blocksOfSeveralThreadsKeepTheirOrder()
{
    RecordingBlock worker;
    // The first block holds the worker, so that the others pile up in the queue.
    Block hold = block(QStringLiteral("hold"));
    worker.ProcessThis(hold, 0);
    QVERIFY(worker.entered.tryAcquire(1, 10000));

    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&worker, t] {
            for (int i = 0; i < kPerThread; ++i) {
                Block b = block(t * 1000 + i);
                worker.ProcessThis(b, 0);
            }
        });
    }
    for (auto &sender : senders)
        sender.join();
    worker.gate.release();
    QTRY_COMPARE_WITH_TIMEOUT(worker.count(), 1 + kThreads * kPerThread, 10000);

    // Each sender's blocks come in the order it sent them, all on the worker thread.
    QVector<int> next(kThreads, 0);
    const QVariantList seen = worker.processed();
    for (int i = 1; i < seen.size(); ++i) {
        const int value = seen.at(i).toInt();
        const int t = value / 1000;
        QCOMPARE(value % 1000, next[t]);
        ++next[t];
    }
    for (QThread *thread : qAsConst(worker.threads))
        QCOMPARE(thread, static_cast<QThread *>(&worker));
    QVERIFY(worker.cleanExit(10000));
}

void tst_ReplyBlock::delayedBlockComesOnceAfterTheImmediateOnes()
{
    RecordingBlock worker;
    QElapsedTimer clock;
    clock.start();
    Block delayed = block(QStringLiteral("delayed"));
    worker.ProcessThis(delayed, 500);
    Block first = block(1);
    Block second = block(2);
    worker.ProcessThis(first, 0);
    worker.ProcessThis(second, 0);
    // A later, longer delay shows that the first delayed block did not come again meanwhile.
    Block last = block(QStringLiteral("last"));
    worker.ProcessThis(last, 1000);

    QTRY_COMPARE_WITH_TIMEOUT(worker.count(), 4, 20000);
    const QVariantList expected{1, 2, QStringLiteral("delayed"), QStringLiteral("last")};
    QCOMPARE(worker.processed(), expected);
    // Coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= jvl::ScaledInterval(1000) * 9 / 10, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(worker.cleanExit(10000));
}

void tst_ReplyBlock::stopDropsQueuedBlocks()
{
    RecordingBlock worker;
    Block hold = block(QStringLiteral("hold"));
    worker.ProcessThis(hold, 0);
    QVERIFY(worker.entered.tryAcquire(1, 10000));
    for (int i = 0; i < 5; ++i) {
        Block b = block(i);
        worker.ProcessThis(b, 0);
    }

    // The held block ends only once the stop has begun.
    std::thread opener([&worker] {
        while (worker.ContinueToRun())
            QThread::yieldCurrentThread();
        worker.gate.release();
    });
    QVERIFY(worker.cleanExit(10000));
    opener.join();
    QVERIFY(worker.isFinished());
    QCOMPARE(worker.processed(), QVariantList{QStringLiteral("hold")});
}

void tst_ReplyBlock::blockAfterStopIsNeverProcessed()
{
    RecordingBlock worker;
    QVERIFY(worker.cleanExit(10000));
    Block late = block(QStringLiteral("late"));
    worker.ProcessThis(late, 0);
    Block delayed = block(QStringLiteral("delayed"));
    worker.ProcessThis(delayed, 1);
    // The delayed block reaches the queue when its timer fires, and stays there.
    QTRY_COMPARE_WITH_TIMEOUT(worker.timerEvents.loadAcquire(), 1, 10000);
    QVERIFY(worker.isFinished());
    QCOMPARE(worker.count(), 0);
}

QTEST_MAIN(tst_ReplyBlock)
#include "tst_replyblock.moc"
