// The CD control plug-in loaded through the real loader: its instance database and
// records, the setup items, range-checked writes, sizing values replaced at start, the
// alarm history across restarts, the link status log entries and an instance with a
// thread of its own.
#include "cdpluginharness.h"

#include <QtCore/QRegularExpression>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

namespace {

// The names of the base tags in the order the start routine creates them.
QStringList baseSetupItems(const QString &instance)
{
    // The order matters: setupItemsInOrder() compares these twelve names with the first twelve
    // entries of the listing index by index, so a base tag created elsewhere in the sequence fails
    // there even if it exists.
    QStringList names;
    for (const char *suffix : {".VerboseLevel", ".CdControl.ActuatorType", ".NbrControls", ".NbrZones",
                               ".NbrDataboxes", ".NbrGradeEntries", ".CdControl.ControlMode",
                               ".CdControl.ControlReady", ".CdControl.ControlIndex",
                               ".CdControl.ControlTimeout", ".ProductName", ".CustomerName"})
        names << instance + QLatin1String(suffix);
    return names;
}

// One record of the tag table: columns, rows, global, autotrack and description.
struct Record
{
    // Stays false in the default Record that QMap::value() returns for an unknown key, which is
    // how the tests tell a missing row from one full of zeros.
    bool found = false;
    int columns = 0;
    int rows = 0;
    bool global = false;
    // Starts at -1 because 0 and 1 are both real settings; a record that was never read matches
    // neither.
    int autotrack = -1;
    QString description;
};

// Reads the tag table straight from the SQLite file, without going through the plug-in, and keys
// the rows by their rkey column. If the file can't be opened the map comes back empty, and the
// caller notices through Record::found.
QMap<QString, Record> readRecords(const QString &file)
{
    QMap<QString, Record> records;
    {
        // The inner block makes the connection handle and the query go out of scope before
        // removeDatabase() below. Qt warns that the connection is still in use if either of them
        // is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        // Connect options take effect only when set before open(). Read-only mode also keeps
        // SQLite from creating an empty file where the plug-in left none.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            // Declared inside the branch so that the query is destroyed before db.close() runs.
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT rkey, columns, rows, global, autotrack, desc FROM JorvPublications"));
            while (q.next()) {
                // The initialisers are positional: they must follow the order of the fields in
                // Record, with found set to true first.
                Record r{true, q.value(1).toInt(), q.value(2).toInt(), q.value(3).toBool(),
                         q.value(4).toInt(), q.value(5).toString()};
                records.insert(q.value(0).toString(), r);
            }
        }
        db.close();
    }
    // Frees the connection name, so the function can be called again with the same fixed name.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return records;
}

// Strips the time stamp and the LOG prefix, which differ from run to run or carry no information
// for the tests. An empty result means either an empty slot or an entry of another form, so tests
// that expect an empty slot compare the raw string instead.
QString entryText(const QVariant &entry)
{
    // "yyyy-MM-ddThh:mm:ss  LOG:    <text>"
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d  LOG:    (.*)$"));
    const QRegularExpressionMatch m = form.match(entry.toString());
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// Each test works on an instance name of its own, which also names its database, so stored values
// and history don't leak from one test to another. Tests that run several data rows on one name
// remove the database at the end of each row.
class tst_CdPlugin : public CdPluginTestCase
{
    Q_OBJECT

private slots:
    void databaseAndRecords();
    void setupItemsInOrder();
    void writes_data();
    void writes();
    void sizingReplacedAtStart_data();
    void sizingReplacedAtStart();
    void alarmHistoryAcrossRestart();
    void controlIndexBeyondControls_data();
    void controlIndexBeyondControls();
    void linkStatusBitsLogged_data();
    void linkStatusBitsLogged();
    void linkStatusFollowsBits();
    void ownThread();
    void unsafeInstanceRefused();

private:
    // Two distinct heartbeats from a link, as its driver sends them.
    void beatLinks(const QString &instance, const QString &suffix)
    {
        // The two values have to differ, because a link counts distinct heartbeats. Nothing is
        // awaited here; callers poll the link status afterwards.
        m_harness->write(instance + suffix, 0, 1000);
        m_harness->write(instance + suffix, 0, 1001);
    }
};

// Checks what an instance leaves behind on disk: it is loaded once so that its tags create their
// records, unloaded, and only then is the file read.
void tst_CdPlugin::databaseAndRecords()
{
    QVERIFY(m_harness->load(QStringLiteral("DB1")));
    QVERIFY(m_harness->published(QStringLiteral("DB1.Scanner.Link.Status")));
    // The unload comes before the read, so the records are looked at after the instance has
    // finished with its database.
    m_harness->unload(QStringLiteral("DB1"));

    const QString file = m_harness->databaseFile(QStringLiteral("DB1"));
    QVERIFY(QFileInfo::exists(file));
    const QMap<QString, Record> records = readRecords(file);

    // A record's key is the tag name without the instance and with dots turned into underscores:
    // DB1.VerboseLevel is stored as _VerboseLevel.
    const Record verbose = records.value(QStringLiteral("_VerboseLevel"));
    QVERIFY(verbose.found);
    QCOMPARE(verbose.columns, 1);
    QCOMPARE(verbose.rows, 1);
    QVERIFY(verbose.global);
    QCOMPARE(verbose.autotrack, 1);
    QCOMPARE(verbose.description,
             QStringLiteral("CD control setup data: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, 3 extensive"));

    // Stored tags are tracked, volatile ones not; shapes follow the counts.
    const struct
    {
        // Also serves as the failure message in the loop below, so a failing check names the
        // record it was about.
        const char *key;
        int columns;
        int autotrack;
    } expected[] = {
        {"_NbrZones", 1, 1},           {"_CdControl_ControlReady", 1, 0},
        {"_CdControl_ControlTimeout", 1, 1}, {"_CustomerName", 1, 1},
        {"_Alarms_Actual", 480, 0},    {"_Alarms_History", 480, 1},
        {"_SetupItems", 12, 0},        {"_CdControl_HeartBeat", 1, 0},
        {"_Actuator_Link_StatusBits", 1, 0}, {"_Scanner_Link_Status", 1, 0},
    };
    // Ten records are checked for existence, the global flag and tracking. The column count is
    // compared for all of them but _SetupItems: 480 for the two alarm lists and 1 for the others.
    for (const auto &e : expected) {
        const Record r = records.value(QLatin1String(e.key));
        QVERIFY2(r.found, e.key);
        QVERIFY2(r.global, e.key);
        QCOMPARE(r.autotrack, e.autotrack);
        if (QLatin1String(e.key) != QLatin1String("_SetupItems"))
            QCOMPARE(r.columns, e.columns);
    }
}

// Pins both ends of the listing, its length and its uniqueness, but not the order of the names in
// between. A new setup tag changes the expected count here, and one added at the end also shifts
// the last five.
void tst_CdPlugin::setupItemsInOrder()
{
    QVERIFY(m_harness->load(QStringLiteral("SI1")));
    const JorvVArray items = m_harness->values(QStringLiteral("SI1.SetupItems"));
    const QStringList base = baseSetupItems(QStringLiteral("SI1"));
    QCOMPARE(items.size(), 126);
    for (int i = 0; i < base.size(); ++i)
        QCOMPARE(items.at(i).toString(), base.at(i));
    // The machine group's setup data is created among the actual data and listed last.
    QStringList last;
    // With 126 entries this covers indexes 121 to 125.
    for (int i = items.size() - 5; i < items.size(); ++i)
        last << items.at(i).toString();
    QCOMPARE(last, (QStringList{"SI1.Machine.WebLength", "SI1.Machine.FlowRatio.CalcMode",
                                "SI1.Machine.FlowRatio.Reference", "SI1.Machine.Edges.TrimOffset",
                                "SI1.Machine.Display.TrimMode"}));
    // Each tag once.
    QSet<QString> distinct;
    // A set drops duplicates, so its size equals that of the list only if no name occurs twice.
    for (const QVariant &name : items)
        distinct.insert(name.toString());
    QCOMPARE(distinct.size(), items.size());
    // Every listed tag exists; the alarm tags are not setup data.
    for (const QVariant &name : items)
        QVERIFY2(m_harness->published(name.toString()), qPrintable(name.toString()));
    for (const QVariant &name : items)
        QVERIFY(!name.toString().startsWith(QLatin1String("SI1.Alarms.")));
    // The listing takes no writes.
    m_harness->write(QStringLiteral("SI1.SetupItems"), 0, QStringLiteral("SI1.Other"));
    // The tag stores the foreign name first and gets its own value back afterwards, so the read
    // has to wait until the instance has dealt with the write.
    m_harness->settle(QStringLiteral("SI1"));
    QCOMPARE(m_harness->value(QStringLiteral("SI1.SetupItems"), 0).toString(), base.at(0));
    m_harness->unload(QStringLiteral("SI1"));
}

// Each inner brace is one update with all its values, and "seen" lists the updates of the tag in
// order, the test's own writes included. In the first row the text "2" is taken without an answer;
// 4 is then refused and 2 comes back, now as a number. In the rounding row 2.6 is taken as 3 and
// published as such, and the refused -1 brings 3 back again.
void tst_CdPlugin::writes_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<UpdateList>("writes");
    QTest::addColumn<UpdateList>("seen");

    // Every write is stored by the tag first; a refused one is then undone by the
    // instance publishing the value it kept.
    QTest::newRow("verbose text taken") << ".VerboseLevel" << UpdateList{{"2"}, {4}}
                                        << UpdateList{{"2"}, {4}, {2}};
    // The levels run from 0 to 3, so 4 is refused. Nothing was written before it, and the value
    // that returns is the starting level 1.
    QTest::newRow("verbose out of range") << ".VerboseLevel" << UpdateList{{4}} << UpdateList{{4}, {1}};
    // The tag then shows the value the instance holds.
    QTest::newRow("verbose double rounds") << ".VerboseLevel" << UpdateList{{2.6}, {-1}}
                                           << UpdateList{{2.6}, {3}, {-1}, {3}};
    // The bound itself is accepted: 3600.0 stands without an answer, while -3600.5 lies half a
    // second beyond the lower end and is replaced by the kept 3600.0.
    QTest::newRow("timeout bounds") << ".CdControl.ControlTimeout" << UpdateList{{3600.0}, {-3600.5}}
                                    << UpdateList{{3600.0}, {-3600.5}, {3600.0}};
    // Text that converts to a number in range is taken and left as text in the tag. The later
    // refusal of "abc" publishes the kept value as a number, so -30.5 returns without its quotes.
    QTest::newRow("timeout text") << ".CdControl.ControlTimeout" << UpdateList{{"-30.5"}, {"abc"}}
                                  << UpdateList{{"-30.5"}, {"abc"}, {-30.5}};
    // The second write shows what the first one did to the instance: had 1.0 been taken from the
    // pair, the refused 9999.0 would bring back 1.0. It brings back 0.0, the value held from the
    // start.
    QTest::newRow("two values neither taken nor undone")
        << ".CdControl.ControlTimeout" << UpdateList{{1.0, 2.0}, {9999.0}}
        << UpdateList{{1.0, 2.0}, {9999.0}, {0.0}};
}

void tst_CdPlugin::writes()
{
    QFETCH(QString, suffix);
    QFETCH(UpdateList, writes);
    QFETCH(UpdateList, seen);
    // Runs the same instance name for each row; the expected lists assume that a row begins with
    // default values.
    checkWrites(QStringLiteral("W1"), suffix, writes, seen);
}

// "stored" is what is written before the restart and "started" what the tag shows after it. A
// value out of range is replaced by the tag's default, not by the nearest bound: 481 zones become
// 10, not 480.
void tst_CdPlugin::sizingReplacedAtStart_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("started");

    QTest::newRow("zones above range") << ".NbrZones" << QVariant(481) << QVariant(10);
    QTest::newRow("zones at range") << ".NbrZones" << QVariant(480) << QVariant(480);
    QTest::newRow("zones below range") << ".NbrZones" << QVariant(1) << QVariant(10);
    QTest::newRow("databoxes below range") << ".NbrDataboxes" << QVariant(9) << QVariant(100);
    QTest::newRow("actuator type above range") << ".CdControl.ActuatorType" << QVariant(11) << QVariant(4);
    // Text is accepted for a sizing value if it converts; the test compares both sides as
    // integers, so "3" and 3 count as equal.
    QTest::newRow("controls text") << ".NbrControls" << QVariant("3") << QVariant(3);
    // Index 0 is both a legal value and the replacement for one out of range, so this row and the
    // next end alike; index 10 in the last row shows where the range ends.
    QTest::newRow("control index 0") << ".CdControl.ControlIndex" << QVariant(0) << QVariant(0);
    QTest::newRow("control index 11") << ".CdControl.ControlIndex" << QVariant(11) << QVariant(0);
    QTest::newRow("control index 10") << ".CdControl.ControlIndex" << QVariant(10) << QVariant(10);
}

void tst_CdPlugin::sizingReplacedAtStart()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, started);

    const QString instance = QStringLiteral("S1");
    QVERIFY(m_harness->load(instance));
    // The sizing tags have no handler: a write is stored and reaches the engine only at
    // the next start.
    m_harness->write(instance + suffix, 0, stored);
    m_harness->settle(instance);
    // Even a value out of range stands unchanged here, which proves that the replacement below is
    // the work of the start and not of the write.
    QCOMPARE(m_harness->value(instance + suffix), stored);
    QVERIFY(m_harness->restart(instance));
    QTRY_COMPARE(m_harness->value(instance + suffix).toInt(), started.toInt());
    // The number of controls also sizes other tags: with 3 controls, ControlReady must have 3
    // values after the restart.
    if (suffix == QLatin1String(".NbrControls"))
        QTRY_COMPARE(m_harness->values(instance + QStringLiteral(".CdControl.ControlReady")).size(), 3);
    m_harness->unload(instance);
    // Otherwise the next row would start with the sizes this one stored.
    m_harness->removeDatabase(instance);
}

// Entries are pushed in at index 0 and the list keeps its 480 slots, filled or not. After one
// restart the slots read, from 0: second start, shut-down, first start, empty.
void tst_CdPlugin::alarmHistoryAcrossRestart()
{
    const QString instance = QStringLiteral("H1");
    const QString history = instance + QStringLiteral(".Alarms.History");
    QVERIFY(m_harness->load(instance));
    QCOMPARE(m_harness->values(history).size(), 480);
    QCOMPARE(entryText(m_harness->value(history, 0)), QStringLiteral("^^^ starting up alarms & logging ^^^"));
    QCOMPARE(m_harness->value(history, 1).toString(), QString());
    QCOMPARE(m_harness->values(instance + QStringLiteral(".Alarms.Actual")).size(), 480);

    QVERIFY(m_harness->restart(instance));
    // Slot 1 is the one to wait for. Slot 0 holds the same start-up text before and after the
    // restart, so polling it would succeed at once and prove nothing.
    QTRY_COMPARE(entryText(m_harness->value(history, 1)), QStringLiteral("^^^ shutting down alarms & logging ^^^"));
    QCOMPARE(entryText(m_harness->value(history, 0)), QStringLiteral("^^^ starting up alarms & logging ^^^"));
    QCOMPARE(entryText(m_harness->value(history, 2)), QStringLiteral("^^^ starting up alarms & logging ^^^"));
    QCOMPARE(m_harness->value(history, 3).toString(), QString());
    QCOMPARE(m_harness->values(history).size(), 480);
    m_harness->unload(instance);
}

void tst_CdPlugin::controlIndexBeyondControls_data()
{
    QTest::addColumn<int>("controls");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("said");

    // The message is due only when the index is greater than the count: 3 of 2 is reported, 3 of 3
    // is the last control and fine, and 0 means no control is chosen.
    QTest::newRow("above") << 2 << 3 << true;
    QTest::newRow("last") << 3 << 3 << false;
    QTest::newRow("unset") << 1 << 0 << false;
}

void tst_CdPlugin::controlIndexBeyondControls()
{
    QFETCH(int, controls);
    QFETCH(int, index);
    QFETCH(bool, said);

    const QString instance = QStringLiteral("CI1");
    const QString history = instance + QStringLiteral(".Alarms.History");
    // The first load only creates the database and its tags. The count and the index written below
    // take effect at the restart, which is the start under test.
    QVERIFY(m_harness->load(instance));
    m_harness->write(instance + QStringLiteral(".NbrControls"), 0, controls);
    m_harness->write(instance + QStringLiteral(".CdControl.ControlIndex"), 0, index);
    m_harness->settle(instance);
    const QString text = QStringLiteral("*** CD control index #%1 lies above the number of CD controls (%2): "
                                        "this CD control never acts ***")
                             .arg(index)
                             .arg(controls);
    // Must be registered before the restart, since the warning is issued during it. An ignored
    // message that never arrives fails the test, so it is registered only for the row that expects
    // it. The text is escaped because its asterisks and parentheses would otherwise act as pattern
    // syntax.
    if (said)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(text)));
    QVERIFY(m_harness->restart(instance));
    // The entries of this start: those above the last shut-down entry.
    const QString shutDown = QStringLiteral("^^^ shutting down alarms & logging ^^^");
    QTRY_VERIFY(LogEntries(m_harness->values(history)).contains(shutDown));
    const QStringList entries = LogEntries(m_harness->values(history));
    // The newest entry comes first, so indexOf() finds the latest shut-down and everything before
    // it belongs to the new start. An entry further down would come from the first start and must
    // not count.
    QCOMPARE(entries.mid(0, entries.indexOf(shutDown)).contains(text), said);
    m_harness->unload(instance);
    m_harness->removeDatabase(instance);
}

// Entries arise from bits that change between one written value and the next: a bit that turns on
// logs the fault and one that turns off logs the recovery.
void tst_CdPlugin::linkStatusBitsLogged_data()
{
    QTest::addColumn<QVariantList>("bits");
    QTest::addColumn<QStringList>("entries");  // in the order they were written

    // 0x101 sets bits 0 and 8, the pair that belongs to link 1, and gives one entry for each.
    QTest::newRow("link 1 down and failing")
        << QVariantList{0x101u}
        << QStringList{"*** actuator link #1 disconnected ***", "*** actuator link #1 some unit(s) failed ***"};
    // 0x8080 sets bits 7 and 15, the pair of link 8; writing 0 then clears both and gives the two
    // recovery entries.
    QTest::newRow("links back")
        << QVariantList{0x8080u, 0u}
        << QStringList{"*** actuator link #8 disconnected ***", "*** actuator link #8 some unit(s) failed ***",
                       "*** actuator link #8 reconnected ***", "*** actuator link #8 all units OK again ***"};
    // 0x11000000 sets bits 24 and 28, under- and overpressure of sensor 1. 0x80000000 clears both
    // and sets bit 31, overpressure of sensor 4, so the second write alone yields three entries,
    // in ascending bit order.
    QTest::newRow("purge air sensors")
        << QVariantList{0x11000000u, 0x80000000u}
        << QStringList{"*** purge air pressure sensor #1 underpressure detected ***",
                       "*** purge air pressure sensor #1 overpressure detected ***",
                       "*** purge air pressure sensor #1 underpressure OK again ***",
                       "*** purge air pressure sensor #1 overpressure OK again ***",
                       "*** purge air pressure sensor #4 overpressure detected ***"};
    QTest::newRow("bits 16 to 23 and repeats ignored") << QVariantList{0xFF0000u, 0xFF0000u} << QStringList();
}

void tst_CdPlugin::linkStatusBitsLogged()
{
    QFETCH(QVariantList, bits);
    QFETCH(QStringList, entries);

    const QString instance = QStringLiteral("L1");
    const QString history = instance + QStringLiteral(".Alarms.History");
    QVERIFY(m_harness->load(instance));
    // Each value is settled before the next is written, so that the instance sees every change and
    // logs it against the value before it.
    for (const QVariant &value : bits) {
        m_harness->write(instance + QStringLiteral(".Actuator.Link.StatusBits"), 0, value);
        m_harness->settle(instance);
    }
    // Newest first; below them the start-up entry.
    QTRY_COMPARE(entryText(m_harness->value(history, entries.size())),
                 QStringLiteral("^^^ starting up alarms & logging ^^^"));
    // The expected list runs from oldest to newest and the history the other way round. With five
    // entries, entry 0 sits in slot 4, entry 4 in slot 0 and the start-up entry in slot 5.
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(entryText(m_harness->value(history, entries.size() - 1 - i)), entries.at(i));
    m_harness->unload(instance);
    m_harness->removeDatabase(instance);
}

void tst_CdPlugin::linkStatusFollowsBits()
{
    // The second distinct heartbeat turns the link green, status bits make it yellow and
    // back.
    const QString instance = QStringLiteral("L2");
    const QString status = instance + QStringLiteral(".Actuator.Link.Status");
    QVERIFY(m_harness->load(instance));
    beatLinks(instance, QStringLiteral(".Actuator.Link.HeartBeat"));
    // In the status tag 2 stands for green and 1 for yellow. Green has to be reached first,
    // otherwise the yellow below could not be put down to the status bits.
    QTRY_COMPARE(m_harness->value(status).toInt(), 2);
    m_harness->write(instance + QStringLiteral(".Actuator.Link.StatusBits"), 0, 4u);
    QTRY_COMPARE(m_harness->value(status).toInt(), 1);
    m_harness->write(instance + QStringLiteral(".Actuator.Link.StatusBits"), 0, 0u);
    QTRY_COMPARE(m_harness->value(status).toInt(), 2);
    m_harness->unload(instance);
}

namespace {

// A Qt message handler is a plain function and can't carry context, so the collected texts and the
// handler to pass messages on to live at file level.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

// Hands every message on to the handler that was installed before, so normal test output goes on
// while warnings are collected.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
    g_previousHandler(type, context, text);
}

} // namespace

void tst_CdPlugin::ownThread()
{
    // With "--mt" the instance's timers and tags belong to its own thread: the cycle runs
    // and writes are answered there, and no timer is touched from another thread.
    g_warnings.clear();
    // Installed before the load, so that warnings from the start of the thread are caught as well.
    g_previousHandler = qInstallMessageHandler(collectWarnings);
    const QString instance = QStringLiteral("MT1");
    // The option appears only as part of a longer argument, beside an unrelated one.
    QVERIFY(m_harness->load(instance, {QStringLiteral("x"), QStringLiteral("a--mtb")}));
    beatLinks(instance, QStringLiteral(".Actuator.Link.HeartBeat"));
    beatLinks(instance, QStringLiteral(".Scanner.Link.HeartBeat"));
    QTRY_COMPARE(m_harness->value(instance + QStringLiteral(".Scanner.Link.Status")).toInt(), 2);
    // The control's own heartbeat counts up with its cycle; reaching 3 takes repeated timer runs,
    // not just one call at the start.
    QTRY_VERIFY(m_harness->value(instance + QStringLiteral(".CdControl.HeartBeat")).toInt() >= 3);

    // Cleared before the write, so the two updates awaited below are the write of 7 itself and the
    // answer to it, the kept level 1 at index 1.
    TagRecorder verbose(instance + QStringLiteral(".VerboseLevel"));
    verbose.clear();
    m_harness->write(instance + QStringLiteral(".VerboseLevel"), 0, 7);
    QTRY_COMPARE(verbose.updates().size(), 2);
    QCOMPARE(verbose.updates().at(1).values.at(0), QVariant(1));

    m_harness->unload(instance);
    QVERIFY(!m_harness->published(instance + QStringLiteral(".VerboseLevel")));
    // Restored only after the unload, so warnings raised while the timers are torn down are among
    // those checked below.
    qInstallMessageHandler(g_previousHandler);
    // Qt's warnings about timers started or stopped from a foreign thread begin with these words.
    // qAsConst keeps the loop from detaching the list.
    for (const QString &warning : qAsConst(g_warnings))
        QVERIFY2(!warning.contains(QLatin1String("Timers cannot")), qPrintable(warning));
}

// A name that would lead out of the storage directory is refused by the instance, not by the
// loader: load() still succeeds, but no tag appears and no file is written.
void tst_CdPlugin::unsafeInstanceRefused()
{
    const QString instance = QStringLiteral("../escape");
    QVERIFY(m_harness->load(instance));
    QVERIFY(!m_harness->published(instance + QStringLiteral(".VerboseLevel")));
    // The path resolves to the directory above the storage, where the file would land if the name
    // were used as it stands.
    QVERIFY(!QFileInfo::exists(QDir(m_harness->storage()).filePath(QStringLiteral("../escape.cdcontrol.db"))));
    m_harness->unload(instance);
}

// Runs the tests with a QCoreApplication, which gives the timers and queued calls an event loop
// without needing a display. The moc file is included below because the Q_OBJECT class is declared
// in this source file.
QTEST_GUILESS_MAIN(tst_CdPlugin)
#include "tst_cdplugin.moc"
