#include <QtTest/QtTest>

#include "opcitempolicy.h"

using namespace opcdaclient;

// Group name and rate, delivery after a failed subscription, scaling, array assembly and
// write sequencing.
class tst_OpcItemPolicy : public QObject
{
    Q_OBJECT

private slots:
    void groupName_data();
    void groupName();
    void revisedRate();
    void writesFollowReadsAfterFallback();
    void scaling_data();
    void scaling();
    void arrayPublishedOnceWhenComplete();
    void arrayPublishedAfterSilence();
    void writesDuringPendingWriteCoalesce();
};

void tst_OpcItemPolicy::groupName_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("name");
    QTest::newRow("default") << "JorvGroup_PM1" << 3 << "JorvGroup_PM1_3";
    QTest::newRow("first connect") << "JorvGroup_PM1" << 1 << "JorvGroup_PM1_1";
    QTest::newRow("own name") << "Line2" << 12 << "Line2_12";
    QTest::newRow("empty setting") << "" << 2 << "_2";
}

void tst_OpcItemPolicy::groupName()
{
    QFETCH(QString, setting);
    QFETCH(int, counter);
    QTEST(OpcGroupName(setting, counter), "name");
}

void tst_OpcItemPolicy::revisedRate()
{
    QCOMPARE(OpcRevisedRate(500), 500u);
    QCOMPARE(OpcRevisedRate(0), 1000u);
}

void tst_OpcItemPolicy::writesFollowReadsAfterFallback()
{
    OpcDelivery delivery(true);
    QVERIFY(delivery.asynchronous());
    delivery.adviseFailed();
    QVERIFY(!delivery.asynchronous());
    QVERIFY(!OpcDelivery(false).asynchronous());
}

void tst_OpcItemPolicy::scaling_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QVariant>("scaled");
    QTest::newRow("real") << QVariant(2.0) << int(VT_R8) << 1.0 << 2.5 << QVariant(6.0);
    QTest::newRow("float") << QVariant(1.0) << int(VT_R4) << -0.5 << 1.0 << QVariant(0.5);
    QTest::newRow("int ties to even") << QVariant(5) << int(VT_I4) << 0.0 << 0.5 << QVariant(2);
    QTest::newRow("int rounds") << QVariant(3) << int(VT_I2) << 0.2 << 1.0 << QVariant(3);
    QTest::newRow("negative int") << QVariant(-3) << int(VT_I4) << 0.0 << 1.5 << QVariant(-4);
    QTest::newRow("unsigned") << QVariant(7u) << int(VT_UI2) << 0.0 << 0.5 << QVariant(4u);
    QTest::newRow("array element type") << QVariant(2.0) << int(VT_ARRAY | VT_R8) << 0.0 << 3.0 << QVariant(6.0);
    QTest::newRow("text stays") << QVariant("abc") << int(VT_BSTR) << 1.0 << 2.0 << QVariant("abc");
    QTest::newRow("bool stays") << QVariant(true) << int(VT_BOOL) << 1.0 << 2.0 << QVariant(true);
}

void tst_OpcItemPolicy::scaling()
{
    QFETCH(QVariant, value);
    QFETCH(int, type);
    QFETCH(double, offset);
    QFETCH(double, slope);
    QFETCH(QVariant, scaled);
    QVERIFY(OpcScalingActive(offset, slope));
    const QVariant result = OpcScaleValue(value, VARTYPE(type), offset, slope);
    QCOMPARE(result.userType(), scaled.userType());
    QCOMPARE(result, scaled);
}

void tst_OpcItemPolicy::arrayPublishedOnceWhenComplete()
{
    QVERIFY(!OpcScalingActive(0.0, 1.0));
    OpcArrayReceiver receiver(350);
    QSignalSpy timeouts(&receiver, &OpcArrayReceiver::timedOut);
    int published = 0;
    for (int i = 0; i < 349; ++i)
        published += receiver.received(i);
    // A repeated element is not a new one: the array is still incomplete.
    published += receiver.received(100);
    QCOMPARE(published, 0);
    QCOMPARE(receiver.distinctReceived(), 349);
    QVERIFY(receiver.waiting());
    QVERIFY(receiver.received(349));
    QVERIFY(!receiver.waiting());
    QCOMPARE(receiver.distinctReceived(), 0);
    QCOMPARE(timeouts.count(), 0);
}

void tst_OpcItemPolicy::arrayPublishedAfterSilence()
{
    OpcArrayReceiver receiver(350);
    QSignalSpy timeouts(&receiver, &OpcArrayReceiver::timedOut);
    for (int i = 0; i < 10; ++i)
        receiver.received(i);
    QVERIFY(receiver.waiting());
    receiver.timeout();   // what the single-shot timer does 1000 ms after the last element
    QCOMPARE(timeouts.count(), 1);
    QCOMPARE(timeouts.at(0).at(0).toInt(), 10);
    QVERIFY(!receiver.received(0));   // a new round starts from nothing
    QCOMPARE(receiver.distinctReceived(), 1);
}

void tst_OpcItemPolicy::writesDuringPendingWriteCoalesce()
{
    OpcWriteSequencer writes;
    QVERIFY(writes.request());
    writes.started(true);
    QVERIFY(!writes.request());
    QVERIFY(!writes.request());
    QCOMPARE(writes.pending(), 2);
    QVERIFY(writes.completed());   // one write follows, with the latest value
    QCOMPARE(writes.pending(), 0);
    writes.started(true);
    QVERIFY(!writes.completed());  // nothing more was asked for
    QVERIFY(writes.request());
    writes.started(false);         // a write that failed to start blocks nothing
    QVERIFY(writes.request());
}

QTEST_GUILESS_MAIN(tst_OpcItemPolicy)
#include "tst_opcitempolicy.moc"
