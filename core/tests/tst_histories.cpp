/*
 * Checks how alarm and message histories are kept, published and fed, from the plain HistoryPoint
 * container up to the cloud's "Alarms" and "Messages" publications. As holder, the cloud files
 * entries and publishes the whole array after an interval; as forwarder, it sends each message as
 * a write request to whoever publishes that name. Recorder objects on a reader thread collect the
 * deliveries. The slots share one cloud and its histories, and Qt Test runs them in declaration
 * order, so entries filed by one slot are still there for the next.
 */
#include <QtTest/QtTest>

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/historicpublication.h>
#include <jorvcore/tags/historypoint.h>

#include "tagtestutil.h"

#include <thread>

using jvl::HistoricPublication;
using jvl::HistoryPoint;
using tagtest::Recorder;
using tagtest::Worker;

namespace {

// Stands in for the holder's "Messages" publication on the far side of a peer link.
class Holder : public jvl::Publication
{
public:
    explicit Holder(const QString &name)
        : jvl::Publication(false, nullptr, name, UserDataProperty(), nullptr)
    {
    }
};

} // namespace

class tst_Histories : public QObject
{
    Q_OBJECT
private:
    // Both workers are made in initTestCase() and serve all slots; cloudless tests simply leave
    // them idle.
    Worker *holderThread = nullptr;
    Worker *readerThread = nullptr;
    jvl::CloudInstance *cloud = nullptr;

    // Switches the cloud between holder (true) and forwarder (false) on the holder's thread. The
    // slots check the role straight afterwards, so they rely on run() returning only once the call
    // is done.
    void becomeHolder(bool holder)
    {
        holderThread->run([holder] { jvl::SetCloudMessageAsPublisher(holder, nullptr); });
    }

private slots:
    void initTestCase()
    {
        jvl::RegisterJorvMetaTypes();
        cloud = jvl::PropagateCloudInstance();
        holderThread = new Worker("holder");
        readerThread = new Worker("reader");
    }
    void cleanupTestCase()
    {
        delete readerThread;
        delete holderThread;
    }

    void sameMillisecondKeepsBoth()
    {
        HistoryPoint h;
        h.Insert(1000, QVariant("first"));
        h.Insert(1000, QVariant("second"));
        h.Insert(999, QVariant("earlier"));
        // Points() is flat, with a value and its time for each entry, so three entries give six
        // elements: values at 0, 2 and 4, times at 1, 3 and 5. Equal times keep their insertion
        // order, and the late insert at 999 still sorts to the front.
        const QList<QVariant> points = h.Points();
        QCOMPARE(points.size(), 6);
        QCOMPARE(points.at(0).toString(), QStringLiteral("earlier"));
        QCOMPARE(points.at(2).toString(), QStringLiteral("first"));
        QCOMPARE(points.at(4).toString(), QStringLiteral("second"));
        QCOMPARE(points.at(3).toDateTime().toMSecsSinceEpoch(), qint64(1000));
        QCOMPARE(points.at(3).toDateTime().timeSpec(), Qt::LocalTime);
        // A burst filed as fast as possible keeps every entry, in order.
        HistoryPoint burst;
        for (int i = 0; i < 200; ++i)
            burst << QVariant(i);
        QCOMPARE(burst.Size(), 200);
        const QList<QVariant> all = burst.Points();
        for (int i = 0; i < 200; ++i)
            QCOMPARE(all.at(2 * i).toInt(), i);
        HistoryPoint copy = burst; // implicitly shared, detaches on change
        // Shrinking drops the oldest entries: of 0 to 199 the copy keeps 197, 198 and 199, while
        // burst still has all 200.
        copy.Resize(3);
        QCOMPARE(copy.Size(), 3);
        QCOMPARE(copy.Points().at(0).toInt(), 197);
        QCOMPARE(burst.Size(), 200);
    }

    // Three alarms within one interval: one update, about one interval after the first
    // call, holding the three entries oldest first, padded to 2000 elements.
    void alarmsPublishedOncePerInterval()
    {
        becomeHolder(true);
        QVERIFY(cloud->amiMsgAlarmHolder());
        QVERIFY(cloud->GetMasterAlarmsMessages());
        Recorder *reader = readerThread->make<Recorder>(QStringLiteral("Alarms"), 0, 0);
        readerThread->run([&] { reader->Subscribe(QVariant()); });
        // Subscribing alone brings one delivery, the current state, so the first published change
        // is number two.
        QCOMPARE(reader->count(), 1);
        QCOMPARE(reader->announcedProperty().description, QStringLiteral("History Array"));
        QCOMPARE(reader->announcedProperty().columns, 2);
        QCOMPARE(reader->announcedProperty().rows, 1000);
        QVERIFY(reader->announcedProperty().global);

        QElapsedTimer clock;
        // Started before the first alarm, so the elapsed time cannot come out shorter than the
        // wait that this alarm begins.
        clock.start();
        cloud->DirectAlarm(QVariant("a1"));
        cloud->DirectAlarm(QVariant("a2"));
        // An alarm may come from any thread. Joining before going on fixes the order as a1, a2,
        // a3.
        std::thread([this] { cloud->DirectAlarm(QVariant("a3")); }).join();
        QTRY_COMPARE_WITH_TIMEOUT(reader->count(), 2, 20000);
        QVERIFY(clock.elapsed() >= jvl::ScaledInterval(1000) - 2);
        const tagtest::Delivery d = reader->at(1);
        QCOMPARE(d.thread, readerThread->thread());
        // 1000 rows of two columns make 2000 elements whatever the fill. The three alarms take 0
        // to 5, so element 6 is the first invalid one. Finding a1 at 0 needs an alarm history that
        // was empty before this slot.
        QCOMPARE(d.values.size(), 2000);
        QCOMPARE(d.index, 0);
        QCOMPARE(d.source.toString(), QStringLiteral("publisher"));
        QCOMPARE(d.values.at(0).toString(), QStringLiteral("a1"));
        QCOMPARE(d.values.at(2).toString(), QStringLiteral("a2"));
        QCOMPARE(d.values.at(4).toString(), QStringLiteral("a3"));
        QVERIFY(d.values.at(1).toDateTime().isValid());
        QVERIFY(d.values.at(1).toDateTime() <= d.values.at(3).toDateTime());
        QVERIFY(!d.values.at(6).isValid());
        QVERIFY(!d.values.at(1999).isValid());
        // No publish without a change: the next one that arrives carries the next entry.
        cloud->DirectAlarm(QVariant("a4"));
        QTRY_VERIFY_WITH_TIMEOUT(reader->count() > 2, 20000);
        // Row 3 starts at element 6, right behind a1, a2 and a3: an update carries the whole
        // history again, not just the new entry.
        QCOMPARE(reader->at(2).values.at(6).toString(), QStringLiteral("a4"));
        readerThread->destroy(reader);
    }

    void depthKeepsNewest()
    {
        becomeHolder(true);
        Recorder *reader = readerThread->make<Recorder>(QStringLiteral("Messages"), 0, 0);
        readerThread->run([&] { reader->Subscribe(QVariant()); });
        // Counted after subscribing, so the initial delivery is left out and the burst must add
        // exactly one update.
        const int before = reader->count();
        for (int i = 0; i < 1001; ++i)
            cloud->DirectMessage(QVariant(i));
        QTRY_COMPARE_WITH_TIMEOUT(reader->count(), before + 1, 20000);
        const JorvVArray values = reader->last().values;
        QCOMPARE(values.size(), 2000);
        // 1001 messages go into 1000 rows, so values 1 to 1000 remain: 1 at element 0 and 1000 in
        // the last row, at element 1998. Messages filed earlier would be pushed out too, so this
        // holds for any starting state.
        QCOMPARE(values.at(0).toInt(), 1); // entry 0 is gone
        QCOMPARE(values.at(1998).toInt(), 1000);
        readerThread->destroy(reader);
    }

    // A write of two values asked of the holder's history files both and is refused
    // as an update.
    void requestedWriteFilesEntries()
    {
        becomeHolder(true);
        Recorder *reader = readerThread->make<Recorder>(QStringLiteral("Alarms"), 0, 0);
        readerThread->run([&] { reader->Subscribe(QVariant("panel")); });
        const int before = reader->count();
        const JorvVArray start = reader->last().values;
        // Looks for the first free row by stepping over value and time pairs. With a1 to a4
        // already filed this gives 8, so w1 is expected at 8 and w2 at 10.
        int filled = 0;
        while (filled < start.size() && start.at(filled).isValid())
            filled += 2;
        readerThread->run([&] {
            JorvVArray two;
            two << QVariant("w1") << QVariant("w2");
            // The 7 does not place the entries: they are appended at the first free rows, and the
            // update that follows reports index 0.
            reader->RequestUpdate(two, 7);
        });
        QTRY_COMPARE_WITH_TIMEOUT(reader->count(), before + 1, 20000);
        const JorvVArray values = reader->last().values;
        QCOMPARE(values.at(filled).toString(), QStringLiteral("w1"));
        QCOMPARE(values.at(filled + 2).toString(), QStringLiteral("w2"));
        QCOMPARE(reader->last().index, 0);
        readerThread->destroy(reader);
    }

    void refusedAnswer()
    {
        HistoricPublication history(nullptr, QStringLiteral("history.local"), 5);
        QSignalSpy rejected(&history, &jvl::Publication::RequestedUpdateRejected);
        QSignalSpy completed(&history, &jvl::Publication::RequestedUpdateCompleted);
        JorvVArray two;
        two << QVariant("x") << QVariant("y");
        // The refusal is only the answer to the caller: 0 is returned and one rejection signalled,
        // yet x and y are filed and show up in the publication later.
        QCOMPARE(history.RequestUpdate(two, 0, QVariant()), 0);
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(completed.count(), 0);
        // A depth of 5 makes 10 elements, a value and a time for each row. x is at 0, so y is at
        // 2.
        QTRY_COMPARE_WITH_TIMEOUT(history.getCount(), 10, 20000);
        QCOMPARE(jvl::Publication::GetValue(&history, 2).toString(), QStringLiteral("y"));
        for (int i = 0; i < 7; ++i)
            history.addPoint(QVariant(i));
        // Seven more points overflow the five rows and push out x, y, 0 and 1. The values 2 to 6
        // remain, with 2 at element 0 and 6 at element 8.
        QTRY_COMPARE_WITH_TIMEOUT(jvl::Publication::GetValue(&history, 0).toInt(), 2, 20000);
        QCOMPARE(jvl::Publication::GetValue(&history, 8).toInt(), 6);
    }

    // A forwarder sends each entry as a one-value write at index 0 through its
    // subscription to the holder, wherever that lives.
    void forwarderSendsWrites()
    {
        becomeHolder(false);
        QVERIFY(!cloud->amiMsgAlarmHolder());
        Worker farThread("far");
        Holder *far = farThread.make<Holder>(QStringLiteral("Messages"));
        // The far publication answers a write with a rejection, and that signal carries the
        // requested values, index and sender, so it shows what the forwarder sent.
        QSignalSpy requests(far, &jvl::Publication::RequestedUpdateRejected);
        cloud->DirectMessage(QVariant("hello"));
        cloud->DirectAlarm(QVariant("nobody holds alarms")); // dropped without notice
        // Exactly one request is expected: the message. The alarm must not turn up on the
        // "Messages" publication.
        QTRY_COMPARE(requests.count(), 1);
        const QList<QVariant> args = requests.at(0);
        const JorvVArray values = args.at(0).value<JorvVArray>();
        QCOMPARE(values.size(), 1);
        QCOMPARE(values.at(0).toString(), QStringLiteral("hello"));
        QCOMPARE(args.at(1).toInt(), 0);
        // The third argument identifies the requester and must not be blank.
        QVERIFY(!args.at(2).toString().isEmpty());
        becomeHolder(false); // same role again creates nothing new
        cloud->DirectMessage(QVariant("again"));
        QTRY_COMPARE(requests.count(), 2);
        // Makes the cloud a holder again before the far publication is destroyed.
        becomeHolder(true);
        QVERIFY(cloud->amiMsgAlarmHolder());
        farThread.destroy(far);
    }
};

QTEST_GUILESS_MAIN(tst_Histories)
#include "tst_histories.moc"
