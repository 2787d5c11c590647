/*
 * Loads the publisher plug-in into a test process and checks what it publishes, in its tag test
 * mode and as the OPC tester, and checks the type text parser directly. Settings are seeded into
 * an instance's database file before the plug-in starts, and recorders or subscriptions then
 * observe its tags. The plug-in works asynchronously, so the checks poll with the QTRY macros.
 */
#include <QtTest/QtTest>

#include "adstypetext.h"

#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/plugininstance.h>
#include <jorvtestsupport/tagrecorder.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/staticsubscription.h>
#include <jorvlib/instanceseed.h>

#include <QtCore/QTemporaryDir>

using jvl::test::PluginInstance;
using jvl::test::TagRecorder;

namespace {

const char *const Plugin = "jorv3global";

JorvVArray ints(std::initializer_list<int> list)
{
    JorvVArray values;
    for (int v : list)
        values.append(v);
    return values;
}

// The values of each update as ints, oldest first.
QList<QList<int>> history(const TagRecorder &recorder)
{
    // toInt turns a value that is no number into 0, so this suits integer tags only.
    QList<QList<int>> all;
    for (const TagRecorder::Update &update : recorder.updates()) {
        QList<int> values;
        for (const QVariant &v : update.values)
            values << v.toInt();
        all << values;
    }
    return all;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and all share one storage directory. What
// a case stores for instance T is still there for the next case that loads T, so
// opcTesterWriteArrays, which makes T an OPC tester, has to stay behind the two cases that need
// the tag test mode.
class tst_GlobalPublisher : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_storage;

    // Must match the file name the plug-in builds from its instance id, otherwise the seeds land
    // in a file it never opens.
    QString databaseFile(const QString &instance) const { return m_storage.filePath(instance + ".global.db"); }
    // The OPC tester's settings, stored before the instance's first start.
    void seedOpcTester(const QString &instance, const QVariant &cycleTime)
    {
        QVERIFY(jvl::vtype3::SeedTagValues(databaseFile(instance), instance + ".OpcTestOn", JorvVArray{true}));
        // The size sets both dimensions: with 3 there are three write arrays of three values each,
        // as opcTesterWriteArrays checks.
        QVERIFY(jvl::vtype3::SeedTagValues(databaseFile(instance), instance + ".Opc.ArraySize", ints({3})));
        QVERIFY(jvl::vtype3::SeedTagValues(databaseFile(instance), instance + ".Opc.CycleTime", JorvVArray{cycleTime}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_storage.isValid());
        logcapture::install();
        // Set before any instance loads, because the plug-in asks for the storage location while
        // loading. The comparison below proves that the databases will land in the temporary
        // directory.
        jvl::SetConfigurePath(m_storage.path());
        QCOMPARE(jvl::PropagateCloudInstance()->GetStorageLocation(), m_storage.path());
    }

    // On an empty database the tag test mode runs; the fat horses count every tick.
    void tagTestMode()
    {
        // The recorders exist before the instance, so the very first update is caught and index 0
        // is the starting value.
        TagRecorder horse(QStringLiteral("T.Fat.Horse.3"));
        TagRecorder rows(QStringLiteral("T.Pub480Test"));
        PluginInstance instance(QString::fromLatin1(Plugin), QStringLiteral("T"));
        QVERIFY2(instance.isLoaded(), qPrintable(instance.errorString()));
        QTRY_VERIFY(history(horse).size() >= 2);
        QCOMPARE(history(horse).at(0), (QList<int>{31, 32, 33}));
        // One tick adds 100 to each value: 31 becomes 131.
        QCOMPARE(history(horse).at(1), (QList<int>{131, 132, 133}));
        QTRY_VERIFY(!rows.updates().isEmpty());
        QCOMPARE(rows.updates().first().values.size(), 480);
        QVERIFY(QFileInfo::exists(databaseFile("T")));
        JorvVArray none;
        // No write array may exist here, which shows that the OPC tester did not start.
        QVERIFY(!jvl::PropagateCloudInstance()->RequestData(none, "OpcWriteArray.0001", 0, 0));
    }

    // A write to the typed test tag is logged with its writer and applied.
    void typedTagTakesWrites()
    {
        PluginInstance instance(QString::fromLatin1(Plugin), QStringLiteral("T"));
        jvl::StaticSubscription typed(nullptr, QStringLiteral("T.AdsClientPublication"));
        typed.Subscribe(QStringLiteral("tester"));
        // The write is sent only once the subscription is armed, that is, connected to the
        // published tag.
        QTRY_VERIFY(typed.isArmed());
        typed.RequestUpdate(QVariant(QStringLiteral("written")), 0);
        QTRY_COMPARE(typed.Count(), 1);
        // The name in brackets is the one given to Subscribe, which reaches the publication as the
        // user data of the request.
        QTRY_VERIFY(!logcapture::lines().filter("Update request from 'T.AdsClientPublication' (tester)").isEmpty());
        JorvVArray held;
        QTRY_VERIFY(typed.Fetch(0, 1, held) == 1 && held.at(0).toString() == QStringLiteral("written"));
    }

    // OpcTestOn stored true turns the next start of the same instance into the OPC tester;
    // with three write arrays the third holds 9, 10, 11 at the start (first generation) and
    // 18, 19, 20 after the first tick.
    void opcTesterWriteArrays()
    {
        seedOpcTester(QStringLiteral("T"), 1000);
        TagRecorder third(QStringLiteral("OpcWriteArray.0003"));
        PluginInstance instance(QString::fromLatin1(Plugin), QStringLiteral("T"));
        QTRY_VERIFY(history(third).size() >= 2);
        QCOMPARE(history(third).at(0), (QList<int>{9, 10, 11}));
        // Each value grows by 9 from one generation to the next: 9 to 18, 10 to 19, 11 to 20.
        QCOMPARE(history(third).at(1), (QList<int>{18, 19, 20}));
        JorvVArray none;
        QVERIFY(!jvl::PropagateCloudInstance()->RequestData(none, "OpcWriteArray.0004", 0, 0));
        // A missing horse shows that the tester replaces the tag test mode and does not run beside
        // it.
        QVERIFY(!jvl::PropagateCloudInstance()->RequestData(none, "T.Fat.Horse.1", 0, 0));
    }

    // The tester's ticks: the heartbeat counts, its echo reaches the watchdog, the control
    // status word carries bit 13 or nothing, and feedbacks move by at most 5 within 0..100.
    void opcTesterTicks()
    {
        seedOpcTester(QStringLiteral("P"), 100);
        // The test publishes the four tags the tester works with, and does so before the instance
        // starts, so they already hold values when it looks for them.
        jvl::Publication heartbeat(nullptr, QStringLiteral("P.Heartbeat"), UserDataProperty("in", 1, 1, QVariant::Int, false));
        jvl::Publication watchdog(nullptr, QStringLiteral("P.Watchdog"), UserDataProperty("out", 1, 1, QVariant::Int, false));
        jvl::Publication control(nullptr, QStringLiteral("P.ControlStatus"), UserDataProperty("cs", 3, 1, QVariant::Int, false));
        jvl::Publication feedbacks(nullptr, QStringLiteral("P.Feedbacks"), UserDataProperty("fb", 2, 1, QVariant::Int, false));
        // a tag takes writes within the values it holds
        watchdog.Update(QVariant(0), 0);
        // Ones match neither status word accepted below, so this starting value cannot pass for
        // one written by the tester.
        JorvVArray zeros = ints({1, 1, 1});
        control.Update(zeros, 0);
        // The two ends of the range: in one tick the first value can only stay or rise, to 5 at
        // most, and the second only stay or fall, to 95 at least.
        JorvVArray start = ints({0, 100});
        feedbacks.Update(start, 0);
        TagRecorder counted(QStringLiteral("P.OPC.Heartbeat"));
        TagRecorder status(QStringLiteral("P.ControlStatus"));
        TagRecorder moved(QStringLiteral("P.Feedbacks"));
        PluginInstance instance(QString::fromLatin1(Plugin), QStringLiteral("P"));

        // once the tester runs, each heartbeat is echoed
        QTRY_VERIFY(!counted.updates().isEmpty());
        heartbeat.Update(QVariant(42), 0);
        QTRY_VERIFY([&] { QVariant v; return watchdog.RequestData(v, 0) == 1 && v.toInt() == 42; }());
        QTRY_VERIFY(history(counted).size() >= 3);
        QCOMPARE(history(counted).at(1).value(0), history(counted).at(0).value(0) + 1);
        QTRY_VERIFY(history(status).size() >= 2);
        // 8192 is 2 to the power 13, so only bit 13 is set. Entry 0 is the starting value of ones
        // and is skipped.
        for (const QList<int> &word : history(status).mid(1))
            QVERIFY2(word == (QList<int>{0, 0, 0}) || word == (QList<int>{8192, 0, 0}), qPrintable(QString::number(word.value(0))));
        QTRY_VERIFY(history(moved).size() >= 2);
        // Entry 0 is the starting pair 0 and 100, entry 1 the pair after one move.
        const QList<int> after = history(moved).at(1);
        QVERIFY(after.value(0) >= 0 && after.value(0) <= 5);
        QVERIFY(after.value(1) >= 95 && after.value(1) <= 100);
    }

    // A stored cycle time that is no positive number gives the default period, with a line;
    // the ticks still come at that period.
    void cycleTimeFallsBack_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QVariant>("stored");
        // Each row has an instance of its own, so it starts from a fresh database file with only
        // its own seed.
        QTest::newRow("text") << "C1" << QVariant("abc");
        QTest::newRow("zero") << "C2" << QVariant(0);
        QTest::newRow("negative") << "C3" << QVariant(-5);
    }
    void cycleTimeFallsBack()
    {
        QFETCH(QString, instance);
        QFETCH(QVariant, stored);
        seedOpcTester(instance, stored);
        // Taken before the load, so that the search below sees only lines logged from here on.
        const int first = logcapture::count();
        TagRecorder third(QStringLiteral("OpcWriteArray.0003"));
        PluginInstance loaded(QString::fromLatin1(Plugin), instance);
        // For the first row the line reads "C1.Opc.CycleTime 'abc' is no period in ms, using
        // 5000".
        QTRY_VERIFY(!logcapture::lines(first)
                         .filter(QStringLiteral("%1.Opc.CycleTime '%2' is no period in ms, using 5000")
                                     .arg(instance, stored.toString()))
                         .isEmpty());
        QTRY_VERIFY(history(third).size() >= 2);
        QCOMPARE(history(third).at(1), (QList<int>{18, 19, 20}));
    }

    void typeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("valueType");
        QTest::addColumn<int>("elementSize");
        QTest::addColumn<int>("values");
        QTest::newRow("array of INT") << "ARRAY [0..9] OF INT" << 20 << 2 << int(QVariant::Int) << 2 << 10;
        // 80 characters plus one make 81 bytes, and 324 / 81 = 4.
        QTest::newRow("array of STRING(80)") << "ARRAY [1..4] OF STRING(80)" << 324 << 10 << int(QVariant::String) << 81 << 4;
        QTest::newRow("STRING") << "STRING" << 1 << 10 << int(QVariant::String) << 1 << 1;
        QTest::newRow("WORD") << "WORD" << 2 << 0 << 0 << 1 << 1;
        // An unknown type keeps the element size of 1, so the count equals the byte size, 8, and
        // not the four elements of the bounds.
        QTest::newRow("array of WORD") << "ARRAY [0..3] OF WORD" << 8 << 0 << 0 << 1 << 8;
        QTest::newRow("LREAL") << "LREAL" << 8 << 8 << int(QVariant::Double) << 8 << 1;
        QTest::newRow("BOOL") << "BOOL" << 1 << 9 << int(QVariant::Bool) << 1 << 1;
        QTest::newRow("UDINT") << "UDINT" << 4 << 6 << int(QVariant::UInt) << 4 << 1;
        // Empty parts are skipped when the text is split, so no word is left and the defaults come
        // back.
        QTest::newRow("blanks only") << "   " << 4 << 0 << 0 << 1 << 1;
        // Type words are matched by case, so "int" is unknown although "INT" has code 2.
        QTest::newRow("lower case") << "int" << 2 << 0 << 0 << 1 << 1;
    }
    void typeTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, byteSize);
        const jvl::AdsTypeText type = jvl::AdsTypeText::Parse(text, byteSize);
        QTEST(type.code, "code");
        QTEST(type.valueType, "valueType");
        // Cast because the column holds int, and QTEST compares values of the same type.
        QTEST(int(type.elementSize), "elementSize");
        QTEST(type.values, "values");
    }
};

// Runs on a QCoreApplication, so no display is needed and no case may create a widget.
QTEST_GUILESS_MAIN(tst_GlobalPublisher)
#include "tst_globalpublisher.moc"
