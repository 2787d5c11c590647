/*
 * Runs JorvInterface with neither a kit nor a cloud. Free functions stand in for the four kit
 * callbacks and write each call as a line of text into the global record, while RecordingTable
 * overrides the virtual operations and notes what would have gone to the cloud. The tests compare
 * both lists with exact strings, so the order of calls is checked along with their content. Each
 * test builds its own table, which is why handles start at 40001 every time.
 */
#include <QtTest/QtTest>

#include "jorvinterface.h"

#include <jorvlib/conversions.h>

// The OPC item table with recording kit callbacks: handles, the kit's view while running
// or not, property answers, read-only configuration items and what reaches the virtual
// item operations.
namespace {

// Access rights are kept out of the log lines, so only the test of configuration items depends on
// them.
struct Calls
{
    QStringList log;
    QList<DWORD> access;
    void reset()
    {
        log.clear();
        access.clear();
    }
};
Calls calls;

HRESULT createItem(DWORD handle, LPCWSTR id, DWORD access, const VARIANT *value, DWORD one, DWORD zero,
                   LONGLONG a, LONGLONG b)
{
    // The last four numbers run together: "create 40001 A.Value 5 1000" is handle 0x40001, type 5
    // (VT_R8), then 1, 0, 0 and 0. A null value would show as type -1.
    calls.log << QStringLiteral("create %1 %2 %3 %4%5%6%7")
                     .arg(handle, 0, 16)
                     .arg(jvl::Conversions::LPCWSTR2QString(id))
                     .arg(value ? value->vt : -1)
                     .arg(one)
                     .arg(zero)
                     .arg(a)
                     .arg(b);
    calls.access << access;
    return S_OK;
}

HRESULT removeItem(DWORD handle)
{
    calls.log << QStringLiteral("remove %1").arg(handle, 0, 16);
    return S_OK;
}

HRESULT defineProperty(DWORD id, BSTR name, const VARIANT *value)
{
    // Anything but a string is read as a long, which fits the properties defined here: they are
    // texts or VT_I4 counts.
    const QString text = value->vt == VT_BSTR ? jvl::Conversions::LPCWSTR2QString(value->bstrVal)
                                              : QString::number(value->lVal);
    calls.log << QStringLiteral("property %1 %2 %3").arg(id).arg(jvl::Conversions::LPCWSTR2QString(name), text);
    return S_OK;
}

// The time itself differs from run to run, so only its presence is logged. The high word of a
// FILETIME is nonzero for any present-day time.
HRESULT setItemValue(DWORD handle, const VARIANT *value, DWORD quality, FILETIME time)
{
    calls.log << QStringLiteral("value %1 %2 %3 %4")
                     .arg(handle, 0, 16)
                     .arg(value->dblVal)
                     .arg(quality)
                     .arg(time.dwHighDateTime != 0 ? "stamped" : "zero");
    return S_OK;
}

// Records what the item operations ask of the cloud side.
class RecordingTable : public JorvInterface
{
public:
    QStringList asked;
    void SubscribeTo(const QString &name, int index, int count, unsigned short varType) override
    {
        asked << QStringLiteral("subscribe %1 %2 %3 %4").arg(name).arg(index).arg(count).arg(varType);
    }
    void UnSubscribe(const QString &name) override { asked << QStringLiteral("unsubscribe %1").arg(name); }
    // Reads the double member without checking the type, so tests may write only values made by
    // r8.
    void RequestUpdate(const QString &name, VARIANT *value) override
    {
        asked << QStringLiteral("write %1 %2").arg(name).arg(value->dblVal);
    }

    // Offers a 1 by 1 double, or withdraws it when status is false. The result tells whether the
    // table changed: a repeated offer or withdrawal gives false.
    bool offer(const QString &name, bool status = true, const QString &description = QStringLiteral("d"))
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_R8;
        v.dblVal = 0;
        return JorvNewPublication(jvl::Conversions::QString2CString(name), status, VT_R8, &v, 1, 1,
                                  jvl::Conversions::QString2CString(description), "double");
    }
};

VARIANT r8(double value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

QString text(VARIANT &v)
{
    const QString s = v.vt == VT_BSTR ? jvl::Conversions::LPCWSTR2QString(v.bstrVal) : QString::number(v.lVal);
    // Releases the string once it is copied and leaves the variant empty, so a test can pass the
    // same one to the next query.
    VariantClear(&v);
    return s;
}

} // namespace

class tst_OpcItemTable : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and each data row. The callback table and the record are
    // shared by the whole process, so both are set afresh here.
    void init()
    {
        calls.reset();
        DACallbackTable &kit = DACallbackTable::Get();
        kit.CreateItem = &createItem;
        kit.RemoveItem = &removeItem;
        kit.DefineProperty = &defineProperty;
        kit.SetItemValue = &setItemValue;
    }

    void handlesCountFromTheBaseAndAreNeverReused()
    {
        RecordingTable table;
        table.setRunning(true);
        QVERIFY(table.offer("A.Value"));
        QVERIFY(!table.offer("A.Value"));
        QVERIFY(table.offer("A.Value", false));
        QVERIFY(!table.offer("A.Value", false));
        QVERIFY(table.offer("A.Value"));
        // The two repeated calls left no line, and the item offered again got 40002 instead of its
        // old handle.
        QCOMPARE(calls.log, QStringList({"create 40001 A.Value 5 1000", "remove 40001", "create 40002 A.Value 5 1000"}));
    }

    void notRunningFillsTheTablesOnly()
    {
        RecordingTable table;
        QVERIFY(table.offer("A.Value"));
        table.JorvAddProperties();
        CString name = jvl::Conversions::QString2CString("A.Value");
        VARIANT v = r8(2.5);
        table.UserUpdateWithName(name, &v, CString(u"src"));
        QVERIFY(calls.log.isEmpty());
        // Nothing reached the kit, yet the item is in the table and answers with its type.
        QCOMPARE(table.JorvVarType(name), VARTYPE(VT_R8));

        table.setRunning(true);
        table.JorvAddProperties();
        table.UserUpdateWithName(name, &v, CString(u"src"));
        table.UserUpdateWithName(CString(u"No.Item"), &v, CString(u"src"));
        // No create line appears: setRunning does not announce items offered earlier. The update
        // for the unknown name leaves no line either, and 192 is the good quality.
        QCOMPARE(calls.log, QStringList({"property 101 Item Description *** no description available ***",
                                         "property 21271 Number Of Columns 1", "property 21272 Number Of Rows 1",
                                         "property 21273 Update Source *** no update source available ***",
                                         "property 21274 Jorv Type *** no jorv type available ***",
                                         "value 40001 2.5 192 stamped"}));
        // The update's source is kept with the item, while the property definition above carried
        // only the default text.
        VARIANT source;
        VariantInit(&source);
        QVERIFY(table.JorvGetPropertyValue(0x40001, JorvInterface::UpdateSource, &source));
        QCOMPARE(text(source), QString("src"));
    }

    void propertiesAnswerForEveryHandleGivenOut()
    {
        RecordingTable table;
        QVERIFY(table.offer("First", true, QString()));
        // Past 0x7ffff the handles lose the 0x40000 bit; they are still items.
        for (int i = 0; i < 0x40000; ++i) {
            table.offer("Passing");
            table.offer("Passing", false);
        }
        QVERIFY(table.offer("Late"));
        // "First" took 0x40001 and the passing items 0x40002 to 0x80001, so the next handle is
        // 0x80002. Its 0x40000 bit is clear, so a test of that bit alone would not find the item.
        const int late = 0x40000 + 0x40000 + 2;
        QCOMPARE(table.itemCount(), 2);

        VARIANT v;
        VariantInit(&v);
        QVERIFY(table.JorvGetPropertyValue(late, JorvInterface::NumberOfColumns, &v));
        QCOMPARE(v.vt, VARTYPE(VT_I4));
        QCOMPARE(text(v), QString("1"));
        QVERIFY(table.JorvGetPropertyValue(0x40001, JorvInterface::ItemDescription, &v));
        QCOMPARE(text(v), QString());  // no description: empty, not the default
        QVERIFY(table.JorvGetPropertyValue(late, JorvInterface::JorvType, &v));
        QCOMPARE(text(v), QString("double"));
        // In turn an id that is no property, a handle not given out yet, one whose item was
        // withdrawn and one below the base: all must fail.
        QVERIFY(!table.JorvGetPropertyValue(late, 4711, &v));
        QVERIFY(!table.JorvGetPropertyValue(late + 1, JorvInterface::NumberOfRows, &v));
        QVERIFY(!table.JorvGetPropertyValue(0x40002, JorvInterface::NumberOfRows, &v));  // withdrawn
        QVERIFY(!table.JorvGetPropertyValue(1, JorvInterface::NumberOfRows, &v));

        int count = 0;
        int *ids = nullptr;
        QVERIFY(table.JorvQueryProperties(late, &count, &ids));
        QCOMPARE(QList<int>(ids, ids + count), QList<int>({101, 21271, 21272, 21273, 21274}));
        // The id list comes from the malloc family and belongs to the caller. The pointer is then
        // reset so that the failing query can be seen to leave it null.
        std::free(ids);
        ids = nullptr;
        QVERIFY(!table.JorvQueryProperties(late + 1, &count, &ids));
        QVERIFY(!ids);
    }

    void itemOperationsReachTheCloudSideByName()
    {
        RecordingTable table;
        table.offer("A.Value");
        QVERIFY(table.JorvAddItem(0x40001));
        QVERIFY(!table.JorvAddItem(0x40002));
        QVERIFY(table.JorvRemoveItem(0x40001));
        QVERIFY(!table.JorvRequestItem(nullptr, VT_R8));
        // A request goes by name, so it reaches the cloud side for a tag that was never offered
        // and carries the wanted type, VT_I4 being 3. A plain add passes type 0.
        QVERIFY(table.JorvRequestItem(u"Not.Offered", VT_I4));
        VARIANT v = r8(3.5);
        QCOMPARE(table.JorvWriteItem(0x40001, &v), S_OK);
        QCOMPARE(table.JorvWriteItem(0x40009, &v), opckit::E_Handle);
        // The failed calls left no entry: unknown handles and the null id are stopped before the
        // virtual operations.
        QCOMPARE(table.asked, QStringList({"subscribe A.Value 0 0 0", "unsubscribe A.Value", "subscribe Not.Offered 0 0 3",
                                           "write A.Value 3.5"}));
    }

    void configurationItemsAreReadOnlyUnlessOpened_data()
    {
        QTest::addColumn<bool>("setupWritable");
        QTest::addColumn<DWORD>("setupAccess");
        QTest::newRow("default") << false << DWORD(opckit::AccessReadable);
        QTest::newRow("opened") << true << DWORD(opckit::AccessReadable | opckit::AccessWritable);
    }

    void configurationItemsAreReadOnlyUnlessOpened()
    {
        QFETCH(bool, setupWritable);
        QFETCH(DWORD, setupAccess);
        RecordingTable table;
        table.setSetupWritable(setupWritable);
        table.setRunning(true);
        // Only a whole group named "Setup" makes a tag a configuration tag. "Box.SetupCount"
        // merely begins with the word and stays writable, with access 3 for readable plus
        // writable.
        table.offer("Box.Setup.NbrZones");
        table.offer("Box.Status.Value");
        table.offer("Box.SetupCount");
        QCOMPARE(calls.access, QList<DWORD>({setupAccess, 3, 3}));
        VARIANT v = r8(1);
        // The write itself is refused too, whatever access the kit was told, and it must not get
        // as far as RequestUpdate.
        QCOMPARE(table.JorvWriteItem(0x40001, &v), setupWritable ? S_OK : opckit::OPC_E_BadRights);
        QCOMPARE(table.asked.size(), setupWritable ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(tst_OpcItemTable)
#include "tst_opcitemtable.moc"
