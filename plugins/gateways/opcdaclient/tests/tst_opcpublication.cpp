// The tag of one OPC item or array: values from the server scaled, grown and published where
// they changed; arrays published whole; subscribers' writes published and written, one
// asynchronous write per item at a time, later requests coalesced into one.
#include "opcinstancefixture.h"

#include <opcgroup.h>
#include <opcpublication.h>

#include <jorvlib/conversions.h>

using opcdaclient::COPCItem;
using opcdaclient::VOpcPublication;
using opctest::Instance;
using opctest::kSim;

namespace {

const QString kLevel = QStringLiteral("Tank1.Level");
const QString kName = opctest::kInstance + QStringLiteral(".Tag");

struct Variant
{
    Variant() { VariantInit(&v); }
    ~Variant() { VariantClear(&v); }
    VARIANT v;
};

// The server's value as the item's VARIANT: one value a scalar, more an array.
void toVariant(const JorvVArray &values, VARTYPE type, Variant &out)
{
    jvl::Conversions::JorvVArray2Variant(values, &out.v, type);
}

JorvVArray numbers(int count, double first = 1.0)
{
    JorvVArray values;
    for (int i = 0; i < count; ++i)
        values << first + i;
    return values;
}

double itemValue(const QString &itemId)
{
    Variant value;
    opcfake::itemValue(kSim, itemId, &value.v);
    return value.v.dblVal;
}

// An instance connected to the server with its group; items and publications made as the
// item publisher makes them.
class Connected
{
public:
    explicit Connected(bool subscribe = true) : subscribed(subscribe)
    {
        instance.connect(QString(), kSim, 3);
        group = std::make_unique<opcdaclient::VOpcGroup>(nullptr, instance.database.get(),
                                                         instance.server.get(), 1);
        if (subscribe) {
            // The subscription delivers the completions of asynchronous writes.
            item(kLevel);
            group->StartRefresh(nullptr);
        }
    }
    ~Connected()
    {
        publication.reset();
        for (COPCItem *i : qAsConst(items))
            delete i;
        if (subscribed)
            group->StopRefresh();
        group.reset();
    }

    COPCItem *item(const QString &itemId, int element = -1, bool active = true)
    {
        COPCItem *i = group->ComGroup()->AddItem(itemId, active);
        i->arrayIndex = element;
        items << i;
        return i;
    }

    VOpcPublication *publish(COPCItem *first, JorvVArray values, int access = 3, int maximumSize = 0,
                             double offset = 0.0, double slope = 1.0, bool ignoreRefresh = false)
    {
        UserDataProperty property(QStringLiteral("tag"), values.size(), 1, 0, true);
        publication = std::make_unique<VOpcPublication>(
            nullptr, instance.database.get(), instance.server.get(), kName, property, values, first,
            opcfake::QualityGood, &group->Delivery(), ignoreRefresh, maximumSize, access, offset, slope);
        return publication.get();
    }

    bool subscribed;
    Instance instance;
    std::unique_ptr<opcdaclient::VOpcGroup> group;
    QList<COPCItem *> items;
    std::unique_ptr<VOpcPublication> publication;
};

JorvVArray tagValues()
{
    JorvVArray values;
    jvl::PropagateCloudInstance(nullptr)->RequestData(values, kName, 0, 0);
    return values;
}

} // namespace

class tst_OpcPublication : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void growsToNewSize_data();
    void growsToNewSize();
    void scales_data();
    void scales();
    void arrayPublishedOnceWhenComplete();
    void arrayPublishedAfterSilence();
    void writesDuringPendingWriteAreCoalesced();
    void readAfterWriteIgnored();
    void writesRefused_data();
    void writesRefused();
    void failedWriteDropsQuality();
};

void tst_OpcPublication::init()
{
    opcfake::reset();
    opcfake::addServer(kSim);
    opctest::setItem(kLevel, 1.0);
}

void tst_OpcPublication::growsToNewSize_data()
{
    QTest::addColumn<int>("maximumSize");
    QTest::addColumn<int>("columns");
    QTest::newRow("no limit: 12 columns") << 0 << 12;
    QTest::newRow("maximum 10: cut, shape kept") << 10 << 10;
}

void tst_OpcPublication::growsToNewSize()
{
    QFETCH(int, maximumSize);
    QFETCH(int, columns);
    Connected c(false);
    COPCItem *item = c.item(kLevel);
    VOpcPublication *tag = c.publish(item, numbers(10), 3, maximumSize);
    opctest::Watch watch(kName);
    const int before = watch.updates.size();

    Variant twelve;
    toVariant(numbers(12, 100.0), VT_R8, twelve);
    tag->OpcUpdate(&twelve.v, kSim, opcfake::QualityGood, item);
    QCOMPARE(tag->getDataProperty().columns, columns);
    QCOMPARE(tagValues(), numbers(columns, 100.0));
    QVERIFY(watch.updates.size() > before);
    if (columns > 10) {
        // Republished: subscribers take the new shape and fetch the values anew.
        QCOMPARE(watch.lastUserData().toString(), QStringLiteral("Publication Down"));
        QCOMPARE(watch.subscription.getDataProperty().columns, columns);
    } else {
        QCOMPARE(watch.lastValues(), numbers(columns, 100.0));
    }
}

void tst_OpcPublication::scales_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("int, no scaling") << int(VT_I4) << 0.0 << 1.0 << QVariant(5);
    QTest::newRow("int, half: ties to even") << int(VT_I4) << 0.0 << 0.5 << QVariant(2);
    QTest::newRow("int, offset") << int(VT_I4) << 1.5 << 1.0 << QVariant(6);
    QTest::newRow("double, half") << int(VT_R8) << 0.0 << 0.5 << QVariant(2.5);
}

void tst_OpcPublication::scales()
{
    QFETCH(int, type);
    QFETCH(double, offset);
    QFETCH(double, slope);
    QFETCH(QVariant, expected);
    Connected c(false);
    COPCItem *item = c.item(kLevel);
    VOpcPublication *tag = c.publish(item, JorvVArray{QVariant(0)}, 1, 0, offset, slope);
    Variant five;
    toVariant(JorvVArray{5}, VARTYPE(type), five);
    QCOMPARE(tag->OpcUpdate(&five.v, kSim, opcfake::QualityGood, item), 1);
    QCOMPARE(tagValues().value(0), expected);
    QCOMPARE(tagValues().value(0).type(), expected.type());
}

void tst_OpcPublication::arrayPublishedOnceWhenComplete()
{
    Connected c(false);
    QVector<COPCItem *> elements;
    for (int i = 0; i < 350; ++i)
        elements << c.item(QStringLiteral("BW_Profile.%1").arg(i + 1, 3, 10, QLatin1Char('0')), i);
    VOpcPublication *tag = c.publish(elements[0], numbers(350, 0.0), 1);
    for (int i = 1; i < 350; ++i)
        tag->AddItem(elements[i]);
    opctest::Watch watch(kName);
    const int before = watch.updates.size();

    for (int i = 0; i < 349; ++i) {
        Variant value;
        toVariant(JorvVArray{1000.0 + i}, VT_R8, value);
        tag->OpcUpdate(&value.v, kSim, opcfake::QualityGood, elements[i]);
    }
    QCOMPARE(watch.updates.size(), before);
    Variant last;
    toVariant(JorvVArray{1349.0}, VT_R8, last);
    tag->OpcUpdate(&last.v, kSim, opcfake::QualityGood, elements[349]);
    QCOMPARE(watch.updates.size(), before + 1);
    QCOMPARE(watch.lastValues(), numbers(350, 1000.0));
    QCOMPARE(watch.lastUserData().toString(), kSim);

    // An element beyond the stored array is dropped.
    COPCItem *beyond = c.item(QStringLiteral("BW_Profile.351"), 350);
    tag->AddItem(beyond);
    QCOMPARE(tag->OpcUpdate(&last.v, kSim, opcfake::QualityGood, beyond), 0);
    QCOMPARE(tagValues().size(), 350);
}

// Element 17 never comes and element 5 comes twice: as many values as elements arrived,
// but one element is missing, so the array waits for the silence before it is published.
void tst_OpcPublication::arrayPublishedAfterSilence()
{
    Connected c(false);
    QVector<COPCItem *> elements;
    for (int i = 0; i < 20; ++i)
        elements << c.item(QStringLiteral("BW_Profile.%1").arg(i + 1, 3, 10, QLatin1Char('0')), i);
    VOpcPublication *tag = c.publish(elements[0], numbers(20, 0.0), 1);
    for (int i = 1; i < 20; ++i)
        tag->AddItem(elements[i]);
    opctest::Watch watch(kName);
    const int before = watch.updates.size();

    QVector<int> arrivals;
    for (int i = 0; i < 20; ++i)
        if (i != 16)
            arrivals << i;
    arrivals.insert(3, 4);   // element 5 twice
    for (int i : qAsConst(arrivals)) {
        Variant value;
        toVariant(JorvVArray{500.0 + i}, VT_R8, value);
        tag->OpcUpdate(&value.v, kSim, opcfake::QualityGood, elements[i]);
    }
    QCOMPARE(arrivals.size(), 20);
    QCOMPARE(watch.updates.size(), before);
    QTRY_COMPARE(watch.updates.size(), before + 1);
    QCOMPARE(watch.lastUserData().toString(), QStringLiteral("VOpcPublication::ArrayReceiveTimeout"));
    QCOMPARE(watch.lastValues().value(15).toDouble(), 515.0);
    QCOMPARE(watch.lastValues().value(16).toDouble(), 16.0);   // still the value it had
}

// Two requests while a write is on its way give one more write, with the latest values,
// once the first completes; nothing more follows.
void tst_OpcPublication::writesDuringPendingWriteAreCoalesced()
{
    Connected c;
    COPCItem *item = c.items.first();
    VOpcPublication *tag = c.publish(item, JorvVArray{1.0});
    opcfake::holdAsyncWrites(kSim, true);

    JorvVArray first{2.0}, second{3.0}, third{4.0};
    tag->RequestUpdate(first, 0, QStringLiteral("writer"));
    QVERIFY(item->writeTransaction);
    tag->RequestUpdate(second, 0, QStringLiteral("writer"));
    tag->RequestUpdate(third, 0, QStringLiteral("writer"));
    QCOMPARE(item->pendingWrites, 2);
    QCOMPARE(tagValues().value(0).toDouble(), 4.0);   // subscribers have the latest already
    QCOMPARE(opcfake::writeCount(kSim, kLevel), 0);

    opcfake::holdAsyncWrites(kSim, false);
    opcfake::releaseAsyncWrites(kSim);
    QTRY_COMPARE(opcfake::writeCount(kSim, kLevel), 2);
    QTRY_VERIFY(item->writeTransaction && item->writeTransaction->completed);
    QCOMPARE(itemValue(kLevel), 4.0);
    QCOMPARE(item->pendingWrites, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(opcfake::writeCount(kSim, kLevel), 2);
}

// The item is inactive, so the reads are the test's own; the writes complete as usual.
void tst_OpcPublication::readAfterWriteIgnored()
{
    Connected c;
    opctest::setItem(QStringLiteral("Tank2.Level"), 1.0);
    COPCItem *item = c.item(QStringLiteral("Tank2.Level"), -1, false);
    VOpcPublication *tag = c.publish(item, JorvVArray{1.0}, 3, 0, 0.0, 1.0, true);
    JorvVArray a{2.0}, b{3.0};
    tag->RequestUpdate(a, 0, QStringLiteral("writer"));
    QTRY_VERIFY(item->writeTransaction && item->writeTransaction->completed);
    tag->RequestUpdate(b, 0, QStringLiteral("writer"));
    QTRY_VERIFY(item->writeTransaction && item->writeTransaction->completed);
    QCOMPARE(item->ignoreRefresh, 2);

    Variant stale, fresh;
    toVariant(JorvVArray{9.0}, VT_R8, stale);
    toVariant(JorvVArray{8.0}, VT_R8, fresh);
    QCOMPARE(tag->OpcUpdate(&stale.v, kSim, opcfake::QualityGood, item), 0);   // one read answers both
    QCOMPARE(tagValues().value(0).toDouble(), 3.0);
    QCOMPARE(tag->OpcUpdate(&fresh.v, kSim, opcfake::QualityGood, item), 1);
    QCOMPARE(tagValues().value(0).toDouble(), 8.0);
}

void tst_OpcPublication::writesRefused_data()
{
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("quality");
    QTest::addColumn<double>("value");
    QTest::newRow("read only") << 1 << int(opcfake::QualityGood) << 2.0;
    QTest::newRow("read only, forced") << 5 << int(opcfake::QualityGood) << 2.0;
    QTest::newRow("bad quality") << 3 << 0 << 2.0;
    QTest::newRow("unchanged values") << 3 << int(opcfake::QualityGood) << 1.0;
}

void tst_OpcPublication::writesRefused()
{
    QFETCH(int, access);
    QFETCH(int, quality);
    QFETCH(double, value);
    Connected c;
    COPCItem *item = c.items.first();
    VOpcPublication *tag = c.publish(item, JorvVArray{1.0}, access);
    if (quality < opcfake::QualityGood) {
        Variant bad;
        toVariant(JorvVArray{5.0}, VT_R8, bad);
        tag->OpcUpdate(&bad.v, kSim, WORD(quality), item);
    }
    QSignalSpy rejected(tag, &jvl::Publication::RequestedUpdateRejected);
    JorvVArray request{value};
    tag->RequestUpdate(request, 0, QStringLiteral("writer"));
    QCOMPARE(rejected.size(), 1);
    QCOMPARE(tagValues().value(0).toDouble(), 1.0);
    QVERIFY(!item->writeTransaction);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(opcfake::writeCount(kSim, kLevel), 0);
}

// A write the server refuses takes the quality away: further requests are refused until a
// good read brings it back.
void tst_OpcPublication::failedWriteDropsQuality()
{
    Connected c;
    COPCItem *item = c.items.first();
    VOpcPublication *tag = c.publish(item, JorvVArray{1.0});
    opcfake::injectWriteError(kSim, kLevel, opcfake::OPC_E_BADRIGHTS);
    JorvVArray a{2.0}, b{3.0};
    tag->RequestUpdate(a, 0, QStringLiteral("writer"));
    QVERIFY(item->writeTransaction && item->writeTransaction->completed);   // before the request returned
    QCOMPARE(tag->Quality(), quint16(0));
    tag->RequestUpdate(b, 0, QStringLiteral("writer"));
    QCOMPARE(opcfake::writeCount(kSim, kLevel), 1);

    Variant good;
    toVariant(JorvVArray{2.0}, VT_R8, good);
    tag->OpcUpdate(&good.v, kSim, opcfake::QualityGood, item);
    tag->RequestUpdate(b, 0, QStringLiteral("writer"));
    QTRY_COMPARE(opcfake::writeCount(kSim, kLevel), 2);
    QCOMPARE(itemValue(kLevel), 3.0);
}

QTEST_GUILESS_MAIN(tst_OpcPublication)
#include "tst_opcpublication.moc"
