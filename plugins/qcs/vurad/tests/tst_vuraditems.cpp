// The item file, the lists it builds, look-up and registration with the jorv3odx stand-in,
// and data through the item callbacks.

#include "vuraditems.h"

#include <odxstandin.h>

#include <QtTest>
#include <QTemporaryDir>
#include <cstring>

using vurad::VuRadItemStore;

// Each test builds its own store, connects it with setUp, feeds it an item file through read() and
// then inspects the nodes. Tests that need data go on in a fixed order: LookupList, RegisterList,
// update, shutdown, FreeLists. The flags, the context and the storage directory belong to the test
// object and are shared by the stores. init() resets the first two, but files in the directory
// stay from one test to the next.
class TestVuRadItems : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    unsigned short flags = 0;
    OdxContext context{};

    // Ties store and context to each other by address, so the store must stay in place while it is
    // used. A second call with another store redirects the context to that one. Publications are
    // plain QStrings holding the tag name, which lets a test see what was published. A failed
    // QVERIFY here leaves this helper but does not stop the calling test.
    void setUp(VuRadItemStore& store)
    {
        store.flags = &flags;
        store.context = &context;
        context.instance = &store;
        store.instanceId = QStringLiteral("Q1");
        store.storageDirectory = dir.path();
        store.createPublication = [](const VuRadItemStore::TagItem& t) { return static_cast<void*>(new QString(t.name)); };
        store.destroyPublication = [](void* p) { delete static_cast<QString*>(p); };
        QVERIFY(store.AllocatePools());
    }
    // Opening for writing empties an existing file, so each call replaces the previous text. The
    // file is closed when f goes out of scope, before a store reads it.
    void write(const QString& name, const QByteArray& text)
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    bool read(VuRadItemStore& store, const QByteArray& text)
    {
        write(QStringLiteral("items.cfg"), text);
        return store.ReadInputFile(QStringLiteral("items.cfg"));
    }

private slots:
    void init()
    {
        flags = 0;
        context = OdxContext{};
        jorv::odx::Reset();
    }

    void sampleFileGivesNamesNodeAndPublication()
    {
        VuRadItemStore store;
        setUp(store);
        QVERIFY(read(store, "[ODX_Server]\nqcs1 x\n[ODX_Client]\nnode1 x\n[Read_Rate 1000]\nPROFILE .Profile\n"));
        QCOMPARE(store.ServerName(), QStringLiteral("qcs1"));
        QCOMPARE(store.ClientName(), QStringLiteral("node1"));
        QCOMPARE(store.Nodes(VuRadItemStore::ReadRate).size(), size_t(1));
        const auto& node = *store.Nodes(VuRadItemStore::ReadRate).front();
        QCOMPARE(node.rate, 1000);
        QCOMPARE(node.count, 1);
        // The look-up comes before the publication is examined, and returns 0 on success.
        QCOMPARE(store.LookupList(VuRadItemStore::ReadRate, 3, &flags), 0);
        auto* publication = static_cast<QString*>(store.SymbolOf(node.first)->publication);
        QVERIFY(publication);
        // The tag's name is the instance id followed by the name in the file, whose leading dot
        // joins the two: Q1 and .Profile.
        QCOMPARE(*publication, QStringLiteral("Q1.Profile"));
        store.FreeLists(3);
    }

    void validatesLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        // An entry needs something after its first word. A lone comma is enough, as the next row
        // shows.
        QTest::newRow("single word entry") << QByteArray("[ODX_Server]\nqcs1\n") << false;
        QTest::newRow("word and comma") << QByteArray("[ODX_Server]\nqcs1,\n") << true;
        QTest::newRow("ordinal") << QByteArray("[Read_Ordinal SYM T]\n") << true;
        QTest::newRow("ordinal without kind") << QByteArray("[Read_Ordinal SYM]\n") << false;
        QTest::newRow("ordinal bad kind") << QByteArray("[Read_Ordinal SYM X]\n") << false;
        QTest::newRow("unknown section") << QByteArray("[Sometimes]\n") << false;
        QTest::newRow("entry before section") << QByteArray("SYM .Tag\n") << false;
        // The third word of an entry is checked against known ones: Both is accepted, Any refuses
        // the file. In the same way a conversion keyword that is not in the table already fails at
        // reading, not at the first transfer.
        QTest::newRow("both") << QByteArray("[Read_Rate 5]\nSYM .Tag Both\n") << true;
        QTest::newRow("any") << QByteArray("[Read_Rate 5]\nSYM .Tag Any\n") << false;
        QTest::newRow("unknown conversion") << QByteArray("[Read_Rate 5]\nSYM .Tag Both 4 to_money\n") << false;
        QTest::newRow("write needs host") << QByteArray("[Write_Rate 5]\nSYM\n") << false;
        // A rate or size that is a number no 16-bit unsigned holds is no rate, never 0 or cut.
        QTest::newRow("largest rate") << QByteArray("[Read_Rate 65535]\nSYM .Tag Both 65535\n") << true;
        QTest::newRow("rate beyond 16 bits") << QByteArray("[Read_Rate 65536]\n") << false;
        QTest::newRow("negative rate") << QByteArray("[Write_Rate -1]\n") << false;
        QTest::newRow("size beyond 16 bits") << QByteArray("[Read_Rate 5]\nSYM .Tag Both 70000\n") << false;
        QTest::newRow("size a fraction") << QByteArray("[Read_Rate 5]\nSYM .Tag Both 1.5\n") << false;
        // Text that is no number at all is accepted, unlike a number out of range. The two cases
        // have to be told apart when the rate is parsed.
        QTest::newRow("rate no number") << QByteArray("[Read_Rate fast]\n") << true;
        QTest::newRow("comments, blanks, indentation")
            << QByteArray("# comment\n\n   [Read_Rate 5]\n\tSYM   .Tag\n") << true;
    }
    void validatesLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        VuRadItemStore store;
        setUp(store);
        QCOMPARE(read(store, text), valid);
    }

    // The section header alone creates both nodes, one for the trigger list and one for the
    // values, with no entry below it.
    void ordinalHeaderCreatesValueNode()
    {
        VuRadItemStore store;
        setUp(store);
        QVERIFY(read(store, "[Read_Ordinal SYM T]\n"));
        QCOMPARE(store.Nodes(VuRadItemStore::ReadOrdinal).size(), size_t(1));
        QCOMPARE(store.Nodes(VuRadItemStore::OrdinalValues).size(), size_t(1));
    }

    void writeRulesFollowEnableAndForce_data()
    {
        QTest::addColumn<int>("enable");
        QTest::addColumn<int>("force");
        QTest::addColumn<QStringList>("taken");
        // The file offers one tag and one internal symbol. With both settings 0 just the heartbeat
        // is kept, with enable just the tag, and force keeps both in file order.
        QTest::newRow("disabled") << 0 << 0 << QStringList{QStringLiteral("lJorvHeartBeat")};
        QTest::newRow("enabled") << 1 << 0 << QStringList{QStringLiteral(".Tag")};
        QTest::newRow("forced") << 0 << 1 << QStringList{QStringLiteral(".Tag"), QStringLiteral("lJorvHeartBeat")};
    }
    void writeRulesFollowEnableAndForce()
    {
        QFETCH(int, enable);
        QFETCH(int, force);
        QFETCH(QStringList, taken);
        VuRadItemStore store;
        setUp(store);
        // Set before reading, because lines are accepted or dropped while the file is read: the
        // node's count is already final afterwards, without a look-up.
        store.enableFlag = enable;
        store.forceFlag = force;
        QVERIFY(read(store, "[Write_Rate 5]\nA .Tag\nB lJorvHeartBeat\n"));
        const auto& node = *store.Nodes(VuRadItemStore::WriteRate).front();
        QStringList names;
        // A node's items lie next to each other, so first and count describe the whole list.
        for (int i = 0; i < node.count; ++i)
            names << QString::fromLatin1(store.SymbolOf(node.first + i)->name);
        QCOMPARE(names, taken);
    }

    void item201Fails()
    {
        VuRadItemStore store;
        setUp(store);
        QByteArray text("[Read_Rate 5]\n");
        for (int i = 0; i < 200; ++i)
            text += "S" + QByteArray::number(i) + " .T" + QByteArray::number(i) + "\n";
        QVERIFY(read(store, text));
        text += "S200 .T200\n";
        VuRadItemStore second;
        setUp(second);
        QVERIFY(!read(second, text));
    }

    void internalSymbolGetsItsSize()
    {
        VuRadItemStore store;
        setUp(store);
        QVERIFY(read(store, "[Read_Rate 5]\nWD lMxWatchDog\n"));
        QCOMPARE(store.LookupList(VuRadItemStore::ReadRate, 3, &flags), 0);
        const OdxItem* item = store.Nodes(VuRadItemStore::ReadRate).front()->first;
        // The file gives no size for the internal symbol. The 2 bytes come from the store, and no
        // publication is created, since the value lives inside the store and not in a tag.
        QCOMPARE(item->hostDataSize, 2);
        QVERIFY(!store.SymbolOf(item)->publication);
    }

    void pathsOutsideStorageAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../items.cfg";
        QTest::newRow("absolute") << "/etc/hosts";
        // This one starts inside the storage directory and leaves it by the second "..", so the
        // path has to be resolved before it is judged.
        QTest::newRow("inner parent") << "a/../../items.cfg";
    }
    void pathsOutsideStorageAreRefused()
    {
        QFETCH(QString, name);
        VuRadItemStore store;
        setUp(store);
        QVERIFY(store.ResolveInStorage(name).isEmpty());
        QVERIFY(!store.ReadInputFile(name));
        // A plain file name must still resolve, or a function that refused everything would pass
        // the checks above.
        QVERIFY(store.ResolveInStorage(QStringLiteral("Q1.VuRad.vu-rad.cfg")).startsWith(dir.path()));
    }

    void logFileNumbersInStorage()
    {
        VuRadItemStore store;
        setUp(store);
        store.logLevel = 1;
        store.OpenLogFile(QStringLiteral("Q1.VuRad.vu-rad"));
        // The number is the first one not yet taken in the directory. Opening again under the same
        // name therefore gives 002 and keeps 001.
        QCOMPARE(store.LogFileName(), dir.filePath(QStringLiteral("Q1.VuRad.vu-rad.001.log")));
        store.OdxLog(QStringLiteral("hello"), 1);
        // At log level 1 a line of level 2 is dropped.
        store.OdxLog(QStringLiteral("hidden"), 2);
        QFile f(store.LogFileName());
        // The file is read while the store still has it as its log, so a line must reach the disk
        // when it is logged.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.endsWith("  hello\n"));
        QVERIFY(!text.contains("hidden"));
        store.OpenLogFile(QStringLiteral("Q1.VuRad.vu-rad"));
        QCOMPARE(store.LogFileName(), dir.filePath(QStringLiteral("Q1.VuRad.vu-rad.002.log")));
        store.OpenLogFile(QStringLiteral("../escape"));
        // A name that leads out of the storage directory leaves no log file at all, not even the
        // one used before.
        QVERIFY(store.LogFileName().isEmpty());
    }

    void dataMovesThroughCallbacksWithinTheQcsSize()
    {
        VuRadItemStore store;
        setUp(store);
        int reads = 0, writes = 0;
        store.countRead = [&reads] { ++reads; };
        store.countWrite = [&writes] { ++writes; };
        // The write item's size field (16) exceeds the QCS data size (2).
        jorv::odx::SetSymbol(QStringLiteral("IN"), 4, QByteArray("\x2a\0\0\0", 4));
        jorv::odx::SetSymbol(QStringLiteral("OUT"), 2);
        jorv::odx::SetWait([](int) {});
        // IN and OUT share the internal value lMxJorvControl, so what is read from one symbol can
        // be seen leaving through the other. IN2 gets no symbol data here and still counts as a
        // read.
        QVERIFY(read(store, "[Read_Rate 5]\nIN lMxJorvControl\nIN2 lMxWatchDog\n[Write_Rate 5]\nOUT lMxJorvControl Both 16\n"));
        for (int id : {VuRadItemStore::ReadRate, VuRadItemStore::WriteRate})
            QCOMPARE(store.LookupList(id, 3, &flags), 0);
        QCOMPARE(store.RegisterList(VuRadItemStore::ReadRate, &flags, VuRadItemStore::ReadRateRequest), 0);
        QCOMPARE(store.RegisterList(VuRadItemStore::WriteRate, &flags, VuRadItemStore::WriteRateRequest), 0);
        // One update does both directions, and the read must come first: 0x2a arrives from IN, is
        // 42 as the internal value, and goes out to OUT in the same call. OUT receives 2 bytes,
        // its QCS size, not the 16 of the file.
        QCOMPARE(odx_update_odx_client(&context, 1000, 50, 50, &flags), 0);
        QCOMPARE(store.InternalValue(QStringLiteral("lMxJorvControl")), 42);
        QCOMPARE(jorv::odx::Written(QStringLiteral("OUT")), QByteArray("\x2a\0", 2));
        // Two items came from the QCS, one went to it.
        QCOMPARE(reads, 2);
        QCOMPARE(writes, 1);
        // The link is shut down before the lists registered with it are freed.
        odx_shutdown_odx(&context, &flags);
        store.FreeLists(3);
    }

    // A tag item's host data holds the conversion's host elements for its transfer.
    void hostDataFollowsTheConversion_data()
    {
        QTest::addColumn<QByteArray>("conversion");
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("qcsSize");
        QTest::addColumn<int>("hostSize");
        // Sizes follow from the element types: 8 bytes of int are two elements and need two
        // floats, 8 bytes. In the next row 4 ordinals of one byte need four floats, 16 bytes.
        QTest::newRow("ints to floats") << QByteArray("int_to_float") << false << 8 << 8;
        QTest::newRow("ordinals to floats") << QByteArray("ordinal_to_float") << false << 4 << 16;
        QTest::newRow("floats to doubles") << QByteArray("float_to_double") << false << 8 << 16;
        // Two host elements belong to one result, so the direction matters: 16 bytes read become 8
        // at the host, but writing 8 bytes to the QCS takes 16 from the host.
        QTest::newRow("minis read in pairs") << QByteArray("convert_minis") << false << 16 << 8;
        QTest::newRow("minis written in pairs") << QByteArray("convert_minis") << true << 8 << 16;
        // Each value becomes ten: two ints read fill twenty, 80 bytes. When writing, the ten ints
        // of the QCS come from a single one at the host, 4 bytes.
        QTest::newRow("targets expanded") << QByteArray("expand_target") << false << 8 << 80;
        QTest::newRow("targets to expand") << QByteArray("expand_target") << true << 40 << 4;
        QTest::newRow("control status") << QByteArray("mx_control_status") << false << 2 << 2;
        QTest::newRow("maintenance") << QByteArray("jorv_maintenance") << false << 4 << 1;
    }
    void hostDataFollowsTheConversion()
    {
        QFETCH(QByteArray, conversion);
        QFETCH(bool, write);
        QFETCH(int, qcsSize);
        QFETCH(int, hostSize);
        VuRadItemStore store;
        setUp(store);
        int tagSize = -1;
        // Replaces the function from setUp, so it has to follow that call. It still returns a
        // QString, because setUp's destroyPublication deletes one. A tagSize left at -1 would mean
        // it was never called.
        store.createPublication = [&tagSize](const VuRadItemStore::TagItem& t) {
            tagSize = t.hostSize;
            return static_cast<void*>(new QString(t.name));
        };
        jorv::odx::SetSymbol(QStringLiteral("SYM"), static_cast<unsigned short>(qcsSize));
        // The size field is 0, so the host size has to come from the symbol's QCS size and the
        // conversion.
        QVERIFY(read(store, (write ? "[Write_Rate 5]\n" : "[Read_Rate 5]\n") + QByteArray("SYM .Tag Both 0 ") + conversion
                                + '\n'));
        const int list = write ? VuRadItemStore::WriteRate : VuRadItemStore::ReadRate;
        QCOMPARE(store.LookupList(list, 3, &flags), 0);
        QCOMPARE(int(store.Nodes(list).front()->first->hostDataSize), hostSize);
        QCOMPARE(tagSize, hostSize);
        store.FreeLists(3);
    }

    void callbacksIgnoreNullInstance()
    {
        OdxItem item{};
        char buffer[4] = {};
        // No store exists here: the callbacks must test the instance before using it and report 0
        // bytes moved.
        QCOMPARE(VuRadItemStore::ReadCallback(nullptr, &item, buffer, nullptr), 0);
        QCOMPARE(VuRadItemStore::WriteCallback(nullptr, &item, buffer, nullptr), 0);
        QCOMPARE(VuRadItemStore::TriggerCallback(nullptr, &item, buffer, nullptr), 0);
    }
};

QTEST_GUILESS_MAIN(TestVuRadItems)
#include "tst_vuraditems.moc"
