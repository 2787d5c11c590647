// The OPC group of an instance: its settings and name, the rate the server revises, and how
// values travel: data changes to the item publications, or timed reads when asynchronous
// operation is off or the subscription cannot be set up, after which writes are synchronous.
#include "opcinstancefixture.h"

#include <opcgroup.h>
#include <opcpublication.h>

using opctest::Instance;
using opctest::kSim;

namespace {

// Takes the item publisher's place as the target of the timed reads. It reads nothing from the
// server and only counts calls, so a test can tell that the group's timer fires.
class CountingReader : public opcdaclient::IOpcSyncRefresh
{
public:
    bool SyncRefresh() override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

const QString kLevel = QStringLiteral("Tank1.Level");

// The publication the item publisher would make for one read-write item.
std::unique_ptr<opcdaclient::VOpcPublication> publish(Instance &instance, opcdaclient::VOpcGroup &group,
                                                      opcdaclient::COPCItem *item)
{
    JorvVArray values{0.0};
    UserDataProperty property(QStringLiteral("level"), 1, 1, QMetaType::Double, true);
    return std::make_unique<opcdaclient::VOpcPublication>(
        nullptr, instance.database.get(), instance.server.get(), opctest::kInstance + QStringLiteral(".Level"),
        property, values, item, opcfake::QualityGood, &group.Delivery(), group.IgnoreRefresh(), 0, 3, 0.0, 1.0);
}

} // namespace

// Each test makes its own Instance first and then the groups, which take the database and server
// as raw pointers and so have to be destroyed before it. The last constructor argument is the
// connect number, passed by hand here.
class tst_OpcGroup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void revisedRate_data();
    void revisedRate();
    void rateNotANumberMakesNoGroup();
    void nameCountsConnects();
    void dataChangesReachPublication();
    void adviseFailureFallsBackToTimedReadsAndSynchronousWrites();
    void synchronousOperationWhenSwitchedOff();
};

// Qt Test runs this before each test function and each data row, so the server and its item are
// registered anew after the reset. The start value 1.5 differs from every value the tests write
// later, so a match cannot come from it.
void tst_OpcGroup::init()
{
    opcfake::reset();
    opcfake::addServer(kSim);
    opctest::setItem(kLevel, 1.5);
}

void tst_OpcGroup::revisedRate_data()
{
    QTest::addColumn<DWORD>("revised");
    QTest::addColumn<uint>("rate");
    QTest::newRow("server revises 1000 to 500") << DWORD(500) << 500u;
    // Zero means no revision: the requested 1000 stays in force.
    QTest::newRow("server keeps 1000") << DWORD(0) << 1000u;
}

void tst_OpcGroup::revisedRate()
{
    QFETCH(DWORD, revised);
    QFETCH(uint, rate);
    opcfake::setRevisedRate(kSim, revised);
    Instance instance;
    instance.connect();
    // Subscribed before the group exists, so the update the group makes while it is being
    // constructed is recorded.
    opctest::Watch tag(opctest::kInstance + QStringLiteral(".OpcRefreshRate"));
    opcdaclient::VOpcGroup group(nullptr, instance.database.get(), instance.server.get(), 1);
    QVERIFY(group.ComGroup());
    QCOMPARE(group.RefreshRate(), rate);
    QCOMPARE(opctest::valuesOf(".OpcRefreshRate").value(0).toUInt(), rate);
    // Only a revised rate, such as 500 for 1000, makes the group correct its own tag, and that
    // update carries "publisher" as user data.
    if (rate != 1000u)
        QCOMPARE(tag.lastUserData().toString(), QStringLiteral("publisher"));
}

void tst_OpcGroup::rateNotANumberMakesNoGroup()
{
    Instance instance;
    instance.connect();
    {
        opcdaclient::VOpcGroup first(nullptr, instance.database.get(), instance.server.get(), 1);
        QVERIFY(first.ComGroup());
        // The text outlives the first group through the instance's database, which is where the
        // second group finds it.
        opctest::write(".OpcRefreshRate", QStringLiteral("fast"));
        QVERIFY(first.ComGroup());   // taken at the next connect
    }
    opcdaclient::VOpcGroup second(nullptr, instance.database.get(), instance.server.get(), 2);
    QVERIFY(!second.ComGroup());
    // Without a COM group the start is refused. The empty name list then shows both that the first
    // group has left and that the second never reached the server.
    QVERIFY(!second.StartRefresh(nullptr));
    QVERIFY(opcfake::groupNames(kSim).isEmpty());
}

// The name is the base from the tag, an underscore and the connect number: "Line" with 2 gives
// Line_2. A rename leaves the existing group alone and counts from the next one.
void tst_OpcGroup::nameCountsConnects()
{
    Instance instance;
    instance.connect();
    {
        opcdaclient::VOpcGroup group(nullptr, instance.database.get(), instance.server.get(), 1);
        QCOMPARE(opcfake::groupNames(kSim), QStringList{QStringLiteral("JorvGroup_PM1_1")});
        opctest::write(".OpcGroupName", QStringLiteral("Line"));
        QCOMPARE(opcfake::groupNames(kSim), QStringList{QStringLiteral("JorvGroup_PM1_1")});
    }
    QVERIFY(opcfake::groupNames(kSim).isEmpty());   // the group left the server with its wrapper
    opcdaclient::VOpcGroup group(nullptr, instance.database.get(), instance.server.get(), 2);
    QCOMPARE(opcfake::groupNames(kSim), QStringList{QStringLiteral("Line_2")});
}

void tst_OpcGroup::dataChangesReachPublication()
{
    Instance instance;
    instance.connect();
    opcdaclient::VOpcGroup group(nullptr, instance.database.get(), instance.server.get(), 1);
    std::unique_ptr<opcdaclient::COPCItem> item(group.ComGroup()->AddItem(kLevel, true));
    auto publication = publish(instance, group, item.get());
    opctest::Watch level(opctest::kInstance + QStringLiteral(".Level"));

    // No reader is needed here, because the subscription brings the values and the timer stays
    // off.
    QVERIFY(group.StartRefresh(nullptr));
    QVERIFY(!group.RefreshTimerActive());
    opctest::setItem(kLevel, 2.25);
    QTRY_COMPARE(opctest::valuesOf(".Level").value(0).toDouble(), 2.25);
    QCOMPARE(level.lastUserData().toString(), kSim);   // the server's name as user data
    QVERIFY(group.StopRefresh());
    opctest::setItem(kLevel, 3.0);
    // Without this flush a late delivery of 3.0 would still be queued, and the comparison with
    // 2.25 would prove nothing.
    QCoreApplication::sendPostedEvents();   // what the server posted after the unadvise
    QCOMPARE(opctest::valuesOf(".Level").value(0).toDouble(), 2.25);
    publication.reset();
}

// The safe form: once the subscription cannot be set up, values come from timed reads and
// writes go synchronously, not as asynchronous writes whose completions nobody delivers.
void tst_OpcGroup::adviseFailureFallsBackToTimedReadsAndSynchronousWrites()
{
    opcfake::setAdviseFails(kSim, true);
    opcfake::holdAsyncWrites(kSim, true);
    Instance instance;
    instance.connect();
    opcdaclient::VOpcGroup group(nullptr, instance.database.get(), instance.server.get(), 1);
    std::unique_ptr<opcdaclient::COPCItem> item(group.ComGroup()->AddItem(kLevel, true));
    auto publication = publish(instance, group, item.get());

    CountingReader reader;
    // The group starts out asynchronous and changes over only when StartRefresh meets the failing
    // advise. The publication was made earlier but holds a pointer to the same delivery object, so
    // its later write follows the change.
    QVERIFY(group.Delivery().asynchronous());
    QVERIFY(group.StartRefresh(&reader));
    QVERIFY(!group.Delivery().asynchronous());
    QVERIFY(group.RefreshTimerActive());
    // Two calls, not one, show that the timer repeats.
    QTRY_VERIFY(reader.calls >= 2);

    JorvVArray written{7.5};
    publication->RequestUpdate(written, 0, QStringLiteral("writer"));
    // Written before the request returns: no completion to wait for.
    QCOMPARE(opcfake::writeCount(kSim, kLevel), 1);
    VARIANT value;
    VariantInit(&value);
    QVERIFY(opcfake::itemValue(kSim, kLevel, &value));
    QCOMPARE(value.dblVal, 7.5);
    VariantClear(&value);
    QVERIFY(!item->writeTransaction);

    // The reader is declared after the group and destroyed before it, so the timer has to stop
    // while the reader still exists.
    QVERIFY(group.StopRefresh());
    QVERIFY(!group.RefreshTimerActive());
    publication.reset();
}

void tst_OpcGroup::synchronousOperationWhenSwitchedOff()
{
    opcfake::setRevisedRate(kSim, 500);
    Instance instance;
    instance.connect();
    {
        // This group is needed only to have the tag to write to; the setting takes effect in the
        // next group.
        opcdaclient::VOpcGroup first(nullptr, instance.database.get(), instance.server.get(), 1);
        opctest::write(".OpcEnableAsynch", false);
    }
    opcdaclient::VOpcGroup group(nullptr, instance.database.get(), instance.server.get(), 2);
    QVERIFY(!group.Delivery().asynchronous());
    QVERIFY(group.StartRefresh(nullptr));   // no item publisher: nothing to start
    QVERIFY(!group.RefreshTimerActive());

    CountingReader reader;
    QVERIFY(group.StartRefresh(&reader));
    QVERIFY(group.RefreshTimerActive());
    QTRY_VERIFY(reader.calls >= 2);
    QVERIFY(group.StopRefresh());
    QVERIFY(!group.RefreshTimerActive());
}

// The core application made here supplies the event loop that the timers and posted deliveries
// depend on.
QTEST_GUILESS_MAIN(tst_OpcGroup)
#include "tst_opcgroup.moc"
