// The tag of one OPC item or array: values from the server scaled, grown and published where
// they changed; arrays published whole; subscribers' writes published and written, one
// asynchronous write per item at a time, later requests coalesced into one.
#include "opcinstancefixture.h"

#include <opcgroup.h>
#include <opcpublication.h>

#include <jorvlib/conversions.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <limits>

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

// An item of the server holding the value as a VARIANT of the type, which becomes its
// canonical type.
void setTypedItem(const QString &itemId, const QVariant &value, VARTYPE type)
{
    Variant v;
    jvl::Conversions::QVariant2Variant(value, &v.v, type);
    opcfake::setItem(kSim, itemId, v.v);
}

// Every value of the item, one for a scalar.
JorvVArray serverValues(const QString &itemId)
{
    Variant value;
    opcfake::itemValue(kSim, itemId, &value.v);
    JorvVArray read;
    int lower = 0;
    jvl::Conversions::Variant2JorvVArray(&value.v, read, lower);
    return read;
}

// The words of the line of an element that is no number (elementconversions.h, NoNumberLine).
QString NoNumberWords()
{
    return QStringLiteral("is no number: its element left as it is");
}

QVariant serverValue(const QString &itemId)
{
    Variant value;
    opcfake::itemValue(kSim, itemId, &value.v);
    QVariant read;
    int lower = 0;
    jvl::Conversions::Variant2QVariant(&value.v, read, lower);
    return read;
}

// A whole number read from an item compares as a number, whichever integer type it came as.
bool SameValue(const QVariant &read, const QVariant &expected)
{
    if (expected.userType() == QMetaType::LongLong)
        return read.toLongLong() == expected.toLongLong() && read.toString() == expected.toString();
    return read == expected;
}

void AddIntegerRows(const char *label, VARTYPE type, const jvl::elements::WireField &field)
{
    for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(field))
        QTest::newRow(QByteArray(label) + ": " + c.name)
            << int(type) << c.written << c.sent << (c.sent ? QVariant(qlonglong(c.onWire)) : QVariant());
}

void AddRow(const char *label, VARTYPE type, const char *name, const QVariant &written, const QVariant &onServer)
{
    QTest::newRow(QByteArray(label) + ": " + name) << int(type) << written << onServer.isValid() << onServer;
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
    void writtenValues_data();
    void writtenValues();
    void arrayWritesOnlyKnownElements();
    void windowElements_data();
    void windowElements();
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

// What a written tag value puts into the server's item, per canonical type: the largest and
// least values the type holds go out exactly; one beyond, -1 for an unsigned type, a fraction
// for a whole type, 1e300 and a non-finite number send nothing, give one line and leave the
// tag at the value in force. A text that is no number leaves a number item as it is, with a
// line of its own.
void tst_OpcPublication::writtenValues_data()
{
    using jvl::elements::WireField;
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QVariant>("onServer");   // the item's value after a write that is sent

    AddIntegerRows("VT_I1", VT_I1, WireField::Signed(8));
    AddIntegerRows("VT_I2", VT_I2, WireField::Signed(16));
    AddIntegerRows("VT_I4", VT_I4, WireField::Signed(32));
    AddIntegerRows("VT_UI1", VT_UI1, WireField::Unsigned(8));
    AddIntegerRows("VT_UI2", VT_UI2, WireField::Unsigned(16));
    AddIntegerRows("VT_UI4", VT_UI4, WireField::Unsigned(32));

    const QVariant no;
    const qlonglong i8Max = std::numeric_limits<qlonglong>::max();
    const qlonglong i8Min = std::numeric_limits<qlonglong>::min();
    AddRow("VT_I8", VT_I8, "largest that fits", QVariant(i8Max), QVariant(i8Max));
    AddRow("VT_I8", VT_I8, "least that fits", QVariant(i8Min), QVariant(i8Min));
    AddRow("VT_I8", VT_I8, "one beyond", QVariant(qulonglong(i8Max) + 1), no);
    AddRow("VT_I8", VT_I8, "one below the least", QVariant(QStringLiteral("-9223372036854775809")), no);
    AddRow("VT_I8", VT_I8, "a fraction", QVariant(2.5), no);
    AddRow("VT_I8", VT_I8, "1e300", QVariant(1e300), no);
    AddRow("VT_I8", VT_I8, "text, no number", QVariant(QStringLiteral("none")), no);

    const qulonglong ui8Max = std::numeric_limits<qulonglong>::max();
    AddRow("VT_UI8", VT_UI8, "largest that fits", QVariant(ui8Max), QVariant(ui8Max));
    AddRow("VT_UI8", VT_UI8, "least that fits", QVariant(0), QVariant(qulonglong(0)));
    AddRow("VT_UI8", VT_UI8, "one beyond", QVariant(QStringLiteral("18446744073709551616")), no);
    AddRow("VT_UI8", VT_UI8, "-1, unsigned field", QVariant(-1), no);
    AddRow("VT_UI8", VT_UI8, "a fraction", QVariant(2.5), no);
    AddRow("VT_UI8", VT_UI8, "1e300", QVariant(1e300), no);
    AddRow("VT_UI8", VT_UI8, "text, no number", QVariant(QStringLiteral("none")), no);

    const float r4Max = std::numeric_limits<float>::max();
    AddRow("VT_R4", VT_R4, "largest that fits", QVariant(double(r4Max)), QVariant(r4Max));
    AddRow("VT_R4", VT_R4, "least that fits", QVariant(-double(r4Max)), QVariant(-r4Max));
    AddRow("VT_R4", VT_R4, "a fraction", QVariant(2.5), QVariant(2.5f));
    AddRow("VT_R4", VT_R4, "beyond a float", QVariant(1e39), no);
    AddRow("VT_R4", VT_R4, "1e300", QVariant(1e300), no);
    AddRow("VT_R4", VT_R4, "not a number", QVariant(std::numeric_limits<double>::quiet_NaN()), no);
    AddRow("VT_R4", VT_R4, "text, no number", QVariant(QStringLiteral("none")), no);

    AddRow("VT_R8", VT_R8, "1e300", QVariant(1e300), QVariant(1e300));
    AddRow("VT_R8", VT_R8, "infinite", QVariant(std::numeric_limits<double>::infinity()), no);
    AddRow("VT_R8", VT_R8, "not a number", QVariant(std::numeric_limits<double>::quiet_NaN()), no);
    AddRow("VT_R8", VT_R8, "text, no number", QVariant(QStringLiteral("none")), no);

    const QDateTime date(QDate(2024, 6, 1), QTime(8, 0, 0), Qt::LocalTime);
    AddRow("VT_DATE", VT_DATE, "a date", QVariant(date), QVariant(date));
    AddRow("VT_DATE", VT_DATE, "before the year 100", QVariant(QDateTime(QDate(50, 1, 1), QTime(0, 0), Qt::LocalTime)),
           no);
    AddRow("VT_DATE", VT_DATE, "a number", QVariant(42), no);
    AddRow("VT_DATE", VT_DATE, "text, no date", QVariant(QStringLiteral("none")), no);
}

void tst_OpcPublication::writtenValues()
{
    QFETCH(int, type);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(QVariant, onServer);
    const QString field = QStringLiteral("Field.Value");
    const QVariant start = type == VT_DATE ? QVariant(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime))
                                           : QVariant(1);
    setTypedItem(field, start, VARTYPE(type));
    const QVariant inForce = serverValue(field);
    Connected c;
    COPCItem *item = c.item(field);
    QCOMPARE(int(item->canonicalType()), type);
    VOpcPublication *tag = c.publish(item, JorvVArray{inForce});

    const bool noNumber = type != VT_DATE && !jvl::elements::IsNumber(written);
    jvl::test::LogCapture log;
    JorvVArray request{written};
    tag->RequestUpdate(request, 0, QStringLiteral("writer"));
    if (sent) {
        QTRY_COMPARE(opcfake::writeCount(kSim, field), 1);
        QTRY_VERIFY2(SameValue(serverValue(field), onServer), qPrintable(serverValue(field).toString()));
        QVERIFY(!log.contains(jvl::test::UnfitLine()));
        return;
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(opcfake::writeCount(kSim, field), 0);
    QCOMPARE(serverValue(field), inForce);
    QCOMPARE(tagValues(), JorvVArray{inForce});
    const QString line = QStringLiteral("%1 [0] <%2> %3")
                             .arg(kName, written.toString(), noNumber ? NoNumberWords() : jvl::test::UnfitLine());
    QCOMPARE(log.matching(line).size(), 1);
    QCOMPARE(log.matching(jvl::test::UnfitLine()).size(), noNumber ? 0 : 1);
}

// An array of element items: a written element its item's type does not hold refuses the
// whole write; an accepted one writes every item whose element is known, and an item whose
// element was never read is left as the server has it rather than written 0.
void tst_OpcPublication::arrayWritesOnlyKnownElements()
{
    const QStringList ids{QStringLiteral("Profile.1"), QStringLiteral("Profile.2"), QStringLiteral("Profile.3")};
    for (int i = 0; i < ids.size(); ++i)
        setTypedItem(ids.at(i), 9 + i, VT_I2);
    Connected c;
    QVector<COPCItem *> elements;
    for (int i = 0; i < ids.size(); ++i)
        elements << c.item(ids.at(i), i);
    VOpcPublication *tag = c.publish(elements[0], JorvVArray{QVariant(), 10, 11});
    for (int i = 1; i < ids.size(); ++i)
        tag->AddItem(elements[i]);

    jvl::test::LogCapture log;
    JorvVArray beyond{70000};
    tag->RequestUpdate(beyond, 1, QStringLiteral("writer"));
    QCoreApplication::sendPostedEvents();
    for (const QString &id : ids)
        QCOMPARE(opcfake::writeCount(kSim, id), 0);
    QCOMPARE(tagValues(), (JorvVArray{QVariant(), 10, 11}));
    QCOMPARE(log.matching(QStringLiteral("%1 [1] <70000> %2").arg(kName, jvl::test::UnfitLine())).size(), 1);

    JorvVArray seven{7};
    tag->RequestUpdate(seven, 1, QStringLiteral("writer"));
    QTRY_COMPARE(opcfake::writeCount(kSim, ids.at(1)), 1);
    QTRY_COMPARE(opcfake::writeCount(kSim, ids.at(2)), 1);
    QCOMPARE(serverValue(ids.at(1)), QVariant(7));
    QCOMPARE(serverValue(ids.at(2)), QVariant(11));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(opcfake::writeCount(kSim, ids.at(0)), 0);
    QCOMPARE(serverValue(ids.at(0)), QVariant(9));
}

// A window of three VT_I2 elements, 9, 10 and 11 before the write, held by three element items
// or by one item holding an array: a text that is no number leaves its element as it is and
// the others are published and written (the element left goes with its value in force, as
// every element of an array does); a number its type does not hold refuses the whole window,
// texts and all.
void tst_OpcPublication::windowElements_data()
{
    QTest::addColumn<bool>("elementItems");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariantList>("after");   // the server's and the tag's values after the write
    QTest::addColumn<QStringList>("lines");    // the lines the write gives, each once

    const QString text = QStringLiteral("x");
    for (const bool elementItems : {true, false}) {
        const QByteArray held = elementItems ? "element items: " : "one array item: ";
        QTest::newRow(held + "a text between numbers")
            << elementItems << QVariantList{20, text, 40} << QVariantList{20, 10, 40}
            << QStringList{QStringLiteral("[1] <x> ") + NoNumberWords()};
        QTest::newRow(held + "a text first") << elementItems << QVariantList{text, 30} << QVariantList{9, 30, 11}
                                             << QStringList{QStringLiteral("[0] <x> ") + NoNumberWords()};
        QTest::newRow(held + "a number beyond VT_I2")
            << elementItems << QVariantList{20, 70000} << QVariantList{9, 10, 11}
            << QStringList{QStringLiteral("[1] <70000> ") + jvl::test::UnfitLine()};
        QTest::newRow(held + "a text and a fraction")
            << elementItems << QVariantList{text, 20, 2.5} << QVariantList{9, 10, 11}
            << QStringList{QStringLiteral("[2] <2.5> ") + jvl::test::UnfitLine()};
    }
}

void tst_OpcPublication::windowElements()
{
    QFETCH(bool, elementItems);
    QFETCH(QVariantList, written);
    QFETCH(QVariantList, after);
    QFETCH(QStringList, lines);
    const JorvVArray before{9, 10, 11};
    const bool sent = after != QVariantList{9, 10, 11};
    const QStringList ids = elementItems ? QStringList{QStringLiteral("Profile.1"), QStringLiteral("Profile.2"),
                                                       QStringLiteral("Profile.3")}
                                         : QStringList{QStringLiteral("Profile")};
    if (elementItems) {
        for (int i = 0; i < ids.size(); ++i)
            setTypedItem(ids.at(i), before.at(i), VT_I2);
    } else {
        Variant array;
        toVariant(before, VT_I2, array);
        opcfake::setItem(kSim, ids.first(), array.v);
    }
    Connected c;
    QVector<COPCItem *> items;
    for (int i = 0; i < ids.size(); ++i)
        items << c.item(ids.at(i), elementItems ? i : -1);
    VOpcPublication *tag = c.publish(items[0], before);
    for (int i = 1; i < items.size(); ++i)
        tag->AddItem(items[i]);

    jvl::test::LogCapture log;
    JorvVArray request;
    for (const QVariant &v : written)
        request << v;
    tag->RequestUpdate(request, 0, QStringLiteral("writer"));
    for (const QString &id : ids)
        QTRY_COMPARE(opcfake::writeCount(kSim, id), sent ? 1 : 0);
    QCoreApplication::sendPostedEvents();
    for (const QString &id : ids)
        QCOMPARE(opcfake::writeCount(kSim, id), sent ? 1 : 0);
    JorvVArray onServer;
    for (const QString &id : ids)
        for (const QVariant &v : serverValues(id))
            onServer << v;
    JorvVArray expected;
    for (const QVariant &v : after)
        expected << v;
    QCOMPARE(onServer, expected);
    QCOMPARE(tagValues(), expected);
    for (const QString &line : lines)
        QCOMPARE(log.matching(kName + QLatin1Char(' ') + line).size(), 1);
    QCOMPARE(log.matching(NoNumberWords()).size() + log.matching(jvl::test::UnfitLine()).size(), lines.size());
}

QTEST_GUILESS_MAIN(tst_OpcPublication)
#include "tst_opcpublication.moc"
