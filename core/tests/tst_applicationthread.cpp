// A process without a Qt event loop of its own (this test's plain main creates no
// application) starts one through the application thread, runs the cloud there and gets
// its callbacks on that thread. "--null-function" runs the start and end without a function.
#include <jorvcore/appthread/applicationthread.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

namespace {

// What the caller's function saw, written in the application thread, read in this one.
struct Record
{
    QMutex lock;
    QList<QPair<int, QThread *>> calls;  // placement, thread
    QList<QThread *> updateThreads;
    QSemaphore updates;
    bool applicationExisted = false;

    // Made in the application thread with Created, deleted there with Quitting.
    QTimer *timer = nullptr;
    jvl::Publication *publication = nullptr;
    jvl::Subscription *subscription = nullptr;
};

void appFunction(void *data, jvl::USER_APP::Placement placement)
{
    auto *r = static_cast<Record *>(data);
    {
        QMutexLocker locker(&r->lock);
        r->calls.append(qMakePair(int(placement), QThread::currentThread()));
    }
    if (placement == jvl::USER_APP::Created) {
        r->applicationExisted = QCoreApplication::instance() != nullptr;
        jvl::PropagateCloudInstance();
        r->publication = new jvl::Publication(nullptr, QStringLiteral("AppThread.Counter"),
                                              UserDataProperty(QStringLiteral("counter"), 1, 1, 0, false));
        r->subscription = new jvl::Subscription(nullptr, QStringLiteral("AppThread.Counter"));
        QObject::connect(r->subscription, &jvl::Subscription::UserUpdateSignal, r->subscription,
                         [r](const JorvVArray &values, int, const QVariant &) {
                             if (values.isEmpty())
                                 return;
                             QMutexLocker locker(&r->lock);
                             r->updateThreads.append(QThread::currentThread());
                             r->updates.release();
                         });
        r->subscription->Subscribe(QVariant(QStringLiteral("test")));
        r->timer = new QTimer;
        QObject::connect(r->timer, &QTimer::timeout, r->timer, [r] {
            static int counter = 0;
            r->publication->Update(QVariant(++counter), 0);
        });
        r->timer->start(jvl::ScaledInterval(10));
    } else {
        delete r->timer;
        delete r->subscription;
        delete r->publication;
        delete jvl::PropagateCloudInstance();
    }
}

} // namespace

class tst_ApplicationThread : public QObject
{
    Q_OBJECT

private slots:
    void cloudRunsInTheApplicationThread();
};

void tst_ApplicationThread::cloudRunsInTheApplicationThread()
{
    QVERIFY(!QCoreApplication::instance());
    Record record;
    jvl::PopulateCloud(appFunction, &record);

    QThread *appThread = nullptr;
    {
        QMutexLocker locker(&record.lock);
        QCOMPARE(record.calls.size(), 1);
        QCOMPARE(record.calls.at(0).first, int(jvl::USER_APP::Created));
        appThread = record.calls.at(0).second;
    }
    QVERIFY(record.applicationExisted);
    QVERIFY(appThread != QThread::currentThread());
    QCOMPARE(QCoreApplication::instance()->thread(), appThread);

    // The timer ticks and the cloud delivers its updates in the application thread.
    QVERIFY(record.updates.tryAcquire(3, 10000));
    {
        QMutexLocker locker(&record.lock);
        for (QThread *thread : qAsConst(record.updateThreads))
            QCOMPARE(thread, appThread);
    }

    jvl::CloseCloud();
    QMutexLocker locker(&record.lock);
    QCOMPARE(record.calls.size(), 2);
    QCOMPARE(record.calls.at(1).first, int(jvl::USER_APP::Quitting));
    QCOMPARE(record.calls.at(1).second, appThread);
    // The application is gone and its thread has ended: nothing of it runs any more.
    QVERIFY(!QCoreApplication::instance());
    QVERIFY(appThread->isFinished());
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--null-function") == 0) {
        jvl::PopulateCloud(nullptr, nullptr);
        const bool started = QCoreApplication::instance() != nullptr;
        jvl::CloseCloud();
        const bool ended = QCoreApplication::instance() == nullptr;
        return started && ended ? 0 : 1;
    }
    tst_ApplicationThread test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationthread.moc"
