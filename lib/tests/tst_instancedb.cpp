// The instance database file: its tables, record rows and value blobs, the record and
// value actions, restore and store through the database thread, and bad files.
#include <jorvcore/base/stoptogether.h>
#include <jorvlib/blocksql.h>
#include <jorvlib/jorvdbthread3.h>
#include <jorvlib/vmath.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtTest/QtTest>

#include <ctime>
#include <memory>

using jvl::algo::vmath;
using jvl::vtype3::DBS_Exchange;
using jvl::vtype3::JorvDBThread3;

namespace {

// Drives the instance database through its public calls and then looks at the SQLite file from
// outside. A TagCall hands a tag's defaults to DefaultDatabaseRecord and holds what comes back,
// ProcessSqlDataUpdate queues later values, and deleting the JorvDBThread3 object stops its worker
// and closes the file. Tests that need an earlier state write it first with seed() or a FileView.
// Where a test inspects the file, it deletes the database object before opening the view, so that
// queued stores have been written. Each test row works in a temporary directory of its own.
const char kRecordTableSql[] =
    "CREATE TABLE \"JorvPublications\" (rkey TEXT PRIMARY KEY, alias TEXT, desc TEXT, columns INT,"
    " rows INT, global INT, autotrack INT, subscriber TEXT, subindex INT, subcount INT)";

JorvVArray doubles(std::initializer_list<double> xs)
{
    JorvVArray a;
    for (double x : xs)
        a.append(x);
    return a;
}

// What a tag creation hands in and gets back.
struct TagCall
{
    QString name;
    // Goes in as the caller's wish and comes back as the record has it: storedAutotrackWins hands
    // in 1 and gets 0.
    int autotrack = 1;
    UserDataProperty property;
    // Goes in as the tag's defaults and comes back as the restored values. A copied TagCall
    // therefore carries the restored values, and a test that reuses one sets them again.
    JorvVArray values;
    // The text null, not an SQL NULL, is what a record without a followed tag holds.
    QString subscriber = QStringLiteral("null");
    int subIndex = 0;
    int subCount = 0;
    DBS_Exchange::PropertyAction propertyAction = DBS_Exchange::PropertyKeep;
    DBS_Exchange::ValueAction valueAction = DBS_Exchange::ValueKeep;
    QString alias;

    // Returns the object itself, so that restore() can run the call and return a copy in one
    // statement.
    TagCall &run(JorvDBThread3 &db)
    {
        alias = db.DefaultDatabaseRecord(name, autotrack, property, values, subscriber, subIndex,
                                         subCount, propertyAction, valueAction);
        return *this;
    }
};

// A second, plain connection to look at the file as sqlite3 would.
class FileView
{
public:
    // Qt finds connections by name, and adding one under a name in use replaces the older one. The
    // counter gives each view its own name, view-1 for the first.
    explicit FileView(const QString &path)
        : m_name(QStringLiteral("view-%1").arg(++s_counter))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // A connection may be removed only when no QSqlDatabase handle to it is left. The handle that
    // closes it is a temporary and is gone before removeDatabase runs; the class itself keeps just
    // the name.
    ~FileView()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // The false argument returns the connection as it is, without trying to open it again.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Gives the first row with its columns in order, or an empty list when the statement fails or
    // finds nothing. Values are bound to the question marks in order, so quotes in them never
    // become part of the SQL.
    QVariantList row(const QString &sql, const QVariantList &bound = {}) const
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &v : bound)
            q.addBindValue(v);
        QVariantList out;
        if (q.exec() && q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                out << q.value(i);
        }
        return out;
    }
    QVariant value(const QString &sql, const QVariantList &bound = {}) const
    {
        // Taking element 0 of an empty list gives an invalid QVariant. A missing row therefore
        // reads as 0, an empty text or null, depending on how the test converts it.
        return row(sql, bound).value(0);
    }
    bool exec(const QString &sql, const QVariantList &bound = {}) const
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &v : bound)
            q.addBindValue(v);
        return q.exec();
    }
    QVariantList record(const QString &key) const
    {
        // The columns follow the CREATE statement: 0 key, 1 alias, 2 description, 3 columns, 4
        // rows, 5 global, 6 autotrack, 7 subscriber, 8 subindex, 9 subcount. The tests address
        // them by these numbers.
        return row(QStringLiteral("SELECT * FROM JorvPublications WHERE rkey = ?"), {key});
    }
    bool hasTable(const QString &table) const
    {
        return value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"),
                     {table}).toInt() == 1;
    }

private:
    // Counts up and never back, so a name is not used twice even after its view has gone.
    static int s_counter;
    QString m_name;
};
int FileView::s_counter = 0;

} // namespace

class tst_InstanceDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init and cleanup around each data row, not just each function, so rows do not
    // see each other's files.
    void init();
    void cleanup();

    void fileLayout();
    void restoreAndStore();
    void stopWritesQueuedStores();
    void closedWhenTheirStopEnds_data();
    void closedWhenTheirStopEnds();
    void createdAgainReadsTheStores();
    void timeOfDayIsLocalTime_data();
    void timeOfDayIsLocalTime();
    void storedAutotrackWins();
    void editedRecord_data();
    void editedRecord();
    void shape_data();
    void shape();
    void shortStoredArrayKeepsDefaults_data();
    void shortStoredArrayKeepsDefaults();
    void renewValues();
    void valueActions_data();
    void valueActions();
    void tablesFollowCreateAndDrop();
    void askew();
    void quotesKeptIntact();
    void unreadableBlobKeepsDefaults_data();
    void unreadableBlobKeepsDefaults();
    void badFile_data();
    void badFile();
    void instanceFileName_data();
    void instanceFileName();

private:
    QString path(const QString &name = QStringLiteral("I1.test.db")) const
    {
        return m_dir->filePath(name);
    }
    // An empty name means the default file in the current test directory. The caller owns the
    // result, and letting go of it is what stops the worker and closes the file.
    std::unique_ptr<JorvDBThread3> open(const QString &file = QString())
    {
        return std::make_unique<JorvDBThread3>(file.isEmpty() ? path() : file, QStringLiteral("pw"),
                                               QStringLiteral("localhost"), QStringLiteral("root"),
                                               QStringLiteral("QSQLITE"));
    }
    // Seeds a record (and, with a blob, its value table) as a user or an older run left it.
    void seed(const QString &key, const QVariantList &record, const JorvVArray *values = nullptr)
    {
        { auto db = open(); }  // creates the record table
        FileView view(path());
        // The record must bring nine values, which with the key fill the ten columns. REPLACE
        // takes over a row that already has this key.
        QVERIFY(view.exec(QStringLiteral("INSERT OR REPLACE INTO JorvPublications VALUES (?,?,?,?,?,?,?,?,?,?)"),
                          QVariantList{key} + record));
        // Without values no table is made, which leaves a record whose tag has no value table yet.
        if (values) {
            // The key is quoted as an identifier but not escaped, so it must not contain a double
            // quote itself.
            const QString q = QStringLiteral("\"%1\"").arg(key);
            QVERIFY(view.exec(QStringLiteral("CREATE TABLE %1 (datetime TEXT, datatype TEXT, dataTypeTable TEXT, datablob BLOB)").arg(q)));
            // The blob is made with the library's own stream function, the counterpart of
            // ConvertToJorvVArray with which the tests read it back.
            QVERIFY(view.exec(QStringLiteral("INSERT INTO %1 VALUES ('01:02:03', 'double', 'Not used', ?)").arg(q),
                              {vmath::ConvertToStream(*values)}));
        }
    }

    // Seeds the tag `name` as a record of `shape` x 1 whose value table holds `stored`, then
    // creates the tag as a caller with its own columns and values would.
    TagCall restore(const QString &name, int shape, const JorvVArray &stored, int callerColumns,
                    const JorvVArray &callerValues)
    {
        // Just the first character is replaced: .Z becomes _Z. A name with a second dot would need
        // that one replaced too, so pass names of a single part.
        const QString key = QLatin1Char('_') + name.mid(1);
        seed(key, {name, QStringLiteral("t"), shape, 1, 0, 1, QStringLiteral("null"), 0, 0}, &stored);
        auto db = open();
        TagCall call;
        call.name = name;
        call.property = UserDataProperty(QStringLiteral("t"), callerColumns, 1, QMetaType::Double, false);
        call.values = callerValues;
        // The result is copied out before db is destroyed, and db is destroyed before the caller
        // goes on, so a FileView opened afterwards finds the file closed.
        return call.run(*db);
    }

    // Lives as long as the test object, because the environment points into it for the whole run;
    // m_dir is replaced for each row.
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_InstanceDb::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Settings and data looked up through the home directory land in the temporary one and leave
    // the user's own alone. The XDG variables are set as well, since they take precedence over
    // HOME where they are used.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
}

void tst_InstanceDb::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_InstanceDb::cleanup()
{
    // Deleting the QTemporaryDir removes the directory and its files. The databases and views are
    // locals of the test functions and are closed by then.
    m_dir.reset();
}

void tst_InstanceDb::fileLayout()
{
    TagCall call;
    call.name = QStringLiteral(".Setup.NbrZones");
    call.property = UserDataProperty(QStringLiteral("Number of zones [10]"), 1, 1, QMetaType::Double, true);
    call.values = doubles({10.0});
    {
        auto db = open();
        // A worker exists only after a successful open; badFile checks the opposite case.
        QVERIFY(db->getWorker());
        call.run(*db);
    }
    QCOMPARE(call.alias, QStringLiteral(".Setup.NbrZones"));
    QCOMPARE(call.autotrack, 1);

    FileView view(path());
    // SQLite keeps the text of the CREATE statement, so this comparison notices a changed column
    // order, type or even spacing.
    QCOMPARE(view.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='JorvPublications'")).toString(),
             QString::fromLatin1(kRecordTableSql));
    // The value table is named after the record key, in which the dots of .Setup.NbrZones have
    // become underscores.
    QCOMPARE(view.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='_Setup_NbrZones'")).toString(),
             QStringLiteral("CREATE TABLE \"_Setup_NbrZones\" (datetime TEXT, datatype TEXT,"
                            " dataTypeTable TEXT, datablob BLOB)"));
    // A new record takes the tag's own name as alias.
    QCOMPARE(view.record(QStringLiteral("_Setup_NbrZones")),
             (QVariantList{QStringLiteral("_Setup_NbrZones"), QStringLiteral(".Setup.NbrZones"),
                           QStringLiteral("Number of zones [10]"), 1, 1, 1, 1, QStringLiteral("null"), 0, 0}));
    QCOMPARE(view.value(QStringLiteral("SELECT count(*) FROM _Setup_NbrZones")).toInt(), 1);
    const QVariantList row = view.row(QStringLiteral("SELECT * FROM _Setup_NbrZones"));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(row.value(0).toString()).hasMatch(),
             qPrintable(row.value(0).toString()));
    QCOMPARE(row.value(1).toString(), QStringLiteral("double"));
    QCOMPARE(row.value(2).toString(), QStringLiteral("Not used"));
    // Compared byte for byte: reading back with the same library would not notice a changed stream
    // format, but files written earlier would no longer be readable.
    QCOMPARE(row.value(3).toByteArray().toHex(), QByteArray("01000000" "0600000000" "0000000000002440"));
    // Write-ahead logging is recorded in the database file, so this separate connection sees the
    // mode that the library set.
    QCOMPARE(view.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

void tst_InstanceDb::restoreAndStore()
{
    {
        auto db = open();
        TagCall tracked;
        tracked.name = QStringLiteral(".Setup.Gain");
        tracked.property = UserDataProperty(QStringLiteral("gain"), 3, 1, QMetaType::Double, false);
        tracked.values = doubles({1, 2, 3});
        tracked.run(*db);
        TagCall status;
        status.name = QStringLiteral(".Status.Count");
        status.autotrack = 0;
        status.property = UserDataProperty(QStringLiteral("count"), 1, 1, QMetaType::Int, false);
        status.values = JorvVArray{QVariant(5)};
        status.propertyAction = DBS_Exchange::PropertyKeepRenewValues;
        status.valueAction = DBS_Exchange::ValueDiscard;
        status.run(*db);
        // Differs from the defaults 1, 2, 3 in each element, so the second session can tell stored
        // values from its own defaults.
        JorvVArray changed = doubles({4, 5, 6});
        db->ProcessSqlDataUpdate(QStringLiteral(".Setup.Gain"), changed, 0);
        JorvVArray ignored{QVariant(99)};
        // The tag was created with autotrack 0 and its values discarded, so this store must leave
        // no trace in the file.
        db->ProcessSqlDataUpdate(QStringLiteral(".Status.Count"), ignored, 0);
    }
    // A second session on the same file, with the same creation calls as a restarted program would
    // make.
    auto db = open();
    TagCall tracked;
    tracked.name = QStringLiteral(".Setup.Gain");
    tracked.property = UserDataProperty(QStringLiteral("gain"), 3, 1, QMetaType::Double, false);
    tracked.values = doubles({1, 2, 3});
    tracked.run(*db);
    QCOMPARE(tracked.values, doubles({4, 5, 6}));
    TagCall status;
    status.name = QStringLiteral(".Status.Count");
    status.autotrack = 0;
    status.property = UserDataProperty(QStringLiteral("count"), 1, 1, QMetaType::Int, false);
    status.values = JorvVArray{QVariant(5)};
    status.propertyAction = DBS_Exchange::PropertyKeepRenewValues;
    status.valueAction = DBS_Exchange::ValueDiscard;
    status.run(*db);
    // The caller's 5 stays; a 99 here would mean the ignored store had reached the file.
    QCOMPARE(status.values, JorvVArray{QVariant(5)});
    db.reset();
    FileView view(path());
    // Discarding values leaves the record in place but no value table.
    QVERIFY(!view.hasTable(QStringLiteral("_Status_Count")));
    QCOMPARE(view.record(QStringLiteral("_Status_Count")).value(6).toInt(), 0);
}

void tst_InstanceDb::stopWritesQueuedStores()
{
    // So many stores are queued in a tight loop that the worker is likely to be still busy when
    // the object is deleted.
    const int kStores = 3000;
    {
        auto db = open();
        TagCall call;
        call.name = QStringLiteral(".Setup.Profile");
        call.property = UserDataProperty(QStringLiteral("profile"), 256, 1, QMetaType::Double, false);
        // The defaults are invalid QVariants, so any number read back in the second session must
        // come from the file.
        call.values.resize(256);
        call.run(*db);
        JorvVArray values(256);
        for (int i = 1; i <= kStores; ++i) {
            vmath::Fill(values, double(i), 0, 0);
            db->ProcessSqlDataUpdate(call.name, values, 0);
        }
        // Deleting at once: the worker must still write everything queued.
    }
    auto db = open();
    TagCall call;
    call.name = QStringLiteral(".Setup.Profile");
    call.property = UserDataProperty(QStringLiteral("profile"), 256, 1, QMetaType::Double, false);
    call.values.resize(256);
    call.run(*db);
    QCOMPARE(call.values.size(), 256);
    // Just the last store is checked, at the first and the last element: 3000 in both. A worker
    // that merges waiting stores into the newest one would pass too.
    QCOMPARE(call.values[0].toDouble(), double(kStores));
    QCOMPARE(call.values[255].toDouble(), double(kStores));
}

void tst_InstanceDb::closedWhenTheirStopEnds_data()
{
    QTest::addColumn<bool>("together");
    QTest::newRow("one after another") << false;
    QTest::newRow("side by side in a host's scope") << true;
}

void tst_InstanceDb::closedWhenTheirStopEnds()
{
    // Closing writes the last stores and removes the write-ahead log: once the deletion
    // (one after another) or the scope (side by side) has ended, every file is closed.
    QFETCH(bool, together);
    const int kFiles = 4;
    const int kStores = 500;
    // Declared outside the stopping scope, so that the objects can be let go one by one inside it.
    std::vector<std::unique_ptr<JorvDBThread3>> dbs;
    for (int f = 0; f < kFiles; ++f) {
        dbs.push_back(open(path(QStringLiteral("F%1.test.db").arg(f))));
        TagCall call;
        call.name = QStringLiteral(".Setup.Profile");
        call.property = UserDataProperty(QStringLiteral("profile"), 64, 1, QMetaType::Double, false);
        call.values.resize(64);
        call.run(*dbs.back());
        JorvVArray values(64);
        for (int i = 1; i <= kStores; ++i) {
            // Each file gets its own range of numbers: file 2 ends at 20500. As i stays below
            // 10000, values that land in the wrong file are noticed.
            vmath::Fill(values, double(f * 10000 + i), 0, 0);
            dbs.back()->ProcessSqlDataUpdate(call.name, values, 0);
        }
    }
    // SQLite deletes the -wal file when the last connection closes properly, so its absence shows
    // that the close is complete.
    auto closed = [this](int f) {
        return !QFile::exists(path(QStringLiteral("F%1.test.db-wal").arg(f)));
    };
    {
        // Stays null in the row that stops them one after another. Otherwise it is destroyed at
        // the closing brace, and from there on all files must be closed.
        std::unique_ptr<jvl::StopTogether> scope(together ? new jvl::StopTogether : nullptr);
        for (int f = 0; f < kFiles; ++f) {
            dbs[f].reset();
            // Side by side, a file may still be closing after its reset, so an immediate check is
            // made only without the scope.
            if (!together)
                QVERIFY(closed(f));
        }
    }
    for (int f = 0; f < kFiles; ++f) {
        // Must come before the view is opened, as a connection reading a database in this mode can
        // create a -wal file itself.
        QVERIFY(closed(f));
        FileView view(path(QStringLiteral("F%1.test.db").arg(f)));
        const JorvVArray stored =
            vmath::ConvertToJorvVArray(view.value(QStringLiteral("SELECT datablob FROM _Setup_Profile")).toByteArray(), 0);
        QCOMPARE(stored.size(), 64);
        QCOMPARE(stored.value(63).toDouble(), double(f * 10000 + kStores));
    }
}

void tst_InstanceDb::createdAgainReadsTheStores()
{
    // A tag is answered from the file as it was at opening only once: created again in the
    // same session it gets what was stored since, and a value table dropped and made anew
    // in between starts from the caller's values.
    seed(QStringLiteral("_G"), {QStringLiteral(".G"), QStringLiteral("g"), 2, 1, 0, 1, QStringLiteral("null"), 0, 0});
    {
        // The inner scope closes this view before the library opens the file and reads it.
        FileView view(path());
        QVERIFY(view.exec(QStringLiteral("CREATE TABLE _G (datetime TEXT, datatype TEXT, dataTypeTable TEXT, datablob BLOB)")));
        QVERIFY(view.exec(QStringLiteral("INSERT INTO _G VALUES ('01:02:03', 'double', 'Not used', ?)"),
                          {vmath::ConvertToStream(doubles({7, 8}))}));
    }
    auto db = open();
    TagCall first;
    first.name = QStringLiteral(".G");
    first.property = UserDataProperty(QStringLiteral("g"), 2, 1, QMetaType::Double, false);
    first.values = doubles({0, 0});
    first.run(*db);
    // The first creation is answered with the values found at opening.
    QCOMPARE(first.values, doubles({7, 8}));
    JorvVArray changed = doubles({9, 10});
    db->ProcessSqlDataUpdate(QStringLiteral(".G"), changed, 0);
    TagCall again = first;
    again.values = doubles({0, 0});
    // The store of 9, 10 was queued just before, so the answer must reflect it whether or not it
    // has reached the file. An answer from the opening state would be 7, 8.
    again.run(*db);
    QCOMPARE(again.values, doubles({9, 10}));

    TagCall reset = first;
    // Reset drops the value table and makes it anew from the caller's 1, 2.
    reset.valueAction = DBS_Exchange::ValueReset;
    reset.values = doubles({1, 2});
    reset.run(*db);
    TagCall third = first;
    third.values = doubles({0, 0});
    third.run(*db);
    // Neither 7, 8 from the opening nor 9, 10 from the store may return once the table has been
    // replaced.
    QCOMPARE(third.values, doubles({1, 2}));
}

void tst_InstanceDb::timeOfDayIsLocalTime_data()
{
    // Zones east and west of UTC, one with a half hour, one in summer time now or soon.
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("Helsinki") << QByteArray("Europe/Helsinki");
    QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata");
    QTest::newRow("Santiago") << QByteArray("America/Santiago");
}

void tst_InstanceDb::timeOfDayIsLocalTime()
{
    // The stored time of day is the local one, as the zone's offset makes it, although the
    // zone is not looked up at every store. Each row runs in a thread of its own: the zone
    // is read there anew.
    QFETCH(QByteArray, zone);
    // A null byte array means that TZ was not set, which is not the same as set but empty. The
    // difference decides below between unsetting and restoring it.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", zone);
    // Makes the C library read TZ again; changing the variable alone does not guarantee that.
    tzset();
    QString before, stored, after;
    // The library's time is taken between two readings of Qt's, which gives the limits for the
    // check below. The lambda writes to locals of this function, so the thread must have ended
    // before they are read.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        before = QTime::currentTime().toString(Qt::TextDate);
        stored = DBS_Exchange::TimeOfDay();
        after = QTime::currentTime().toString(Qt::TextDate);
    }));
    thread->start();
    QVERIFY(thread->wait(60000));
    // The zone is put back before the texts are checked, because a failing check returns from the
    // function at once.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
    // Two digits in each part let the texts be compared as times below: 09:59:59 sorts before
    // 10:00:00.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(stored).hasMatch(), qPrintable(stored));
    // Within the second it was asked in (across midnight the texts wrap).
    QVERIFY2(stored == before || stored == after || (before < stored && stored < after),
             qPrintable(before + QLatin1Char(' ') + stored + QLatin1Char(' ') + after));
}

void tst_InstanceDb::storedAutotrackWins()
{
    // The record says autotrack 0 and there is no value table, while the caller keeps TagCall's
    // default of 1.
    seed(QStringLiteral("_Setup_X"), {QStringLiteral(".Setup.X"), QStringLiteral("x"), 1, 1, 0, 0,
                                      QStringLiteral("null"), 0, 0});
    {
        auto db = open();
        TagCall call;
        call.name = QStringLiteral(".Setup.X");
        call.property = UserDataProperty(QStringLiteral("x"), 1, 1, QMetaType::Double, false);
        call.values = doubles({7});
        call.run(*db);
        // The record's setting replaces the caller's.
        QCOMPARE(call.autotrack, 0);
        JorvVArray changed = doubles({8});
        db->ProcessSqlDataUpdate(call.name, changed, 0);
    }
    FileView view(path());
    // Created without autotrack: a row with no blob, and the store found nothing to write.
    QCOMPARE(view.value(QStringLiteral("SELECT count(*) FROM _Setup_X")).toInt(), 1);
    // A missing row would read as null here too; the row count just above rules that out.
    QVERIFY(view.value(QStringLiteral("SELECT datablob FROM _Setup_X")).isNull());
}

void tst_InstanceDb::editedRecord_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("desc");
    // Both keep actions give the caller the alias from the record and leave the edited description
    // in the file.
    QTest::newRow("keep") << int(DBS_Exchange::PropertyKeep) << ".Other.Name" << "edited by hand";
    QTest::newRow("keep renew") << int(DBS_Exchange::PropertyKeepRenewValues) << ".Other.Name"
                                << "edited by hand";
    QTest::newRow("overwrite") << int(DBS_Exchange::PropertyOverwrite) << ".Setup.Y" << "caller";
    // Numbers outside the enum, on either side, are treated as overwrite.
    QTest::newRow("unknown action overwrites") << 7 << ".Setup.Y" << "caller";
    QTest::newRow("negative action overwrites") << -1 << ".Setup.Y" << "caller";
}

void tst_InstanceDb::editedRecord()
{
    QFETCH(int, action);
    QFETCH(QString, alias);
    QFETCH(QString, desc);
    // The alias, description, followed tag and window all differ from what the caller hands in, so
    // each expected value shows where it came from.
    seed(QStringLiteral("_Setup_Y"), {QStringLiteral(".Other.Name"), QStringLiteral("edited by hand"),
                                      1, 1, 1, 1, QStringLiteral("Other.Tag"), 4, 2});
    auto db = open();
    TagCall call;
    call.name = QStringLiteral(".Setup.Y");
    call.property = UserDataProperty(QStringLiteral("caller"), 1, 1, QMetaType::Double, false);
    call.values = doubles({1});
    call.propertyAction = DBS_Exchange::PropertyAction(action);
    call.run(*db);
    db.reset();
    QCOMPARE(call.alias, alias);
    // The followed tag and window always come from the record.
    QCOMPARE(call.subscriber, QStringLiteral("Other.Tag"));
    QCOMPARE(call.subIndex, 4);
    QCOMPARE(call.subCount, 2);
    FileView view(path());
    const QVariantList rec = view.record(QStringLiteral("_Setup_Y"));
    QCOMPARE(rec.value(1).toString(), alias);
    QCOMPARE(rec.value(2).toString(), desc);
    // Overwriting replaces the alias and the description in the file but leaves the followed tag
    // alone.
    QCOMPARE(rec.value(7).toString(), QStringLiteral("Other.Tag"));
}

void tst_InstanceDb::shape_data()
{
    QTest::addColumn<int>("callerColumns");
    QTest::addColumn<int>("callerValues");
    QTest::addColumn<int>("storedValues");
    QTest::addColumn<int>("recordColumns");  // after the call
    QTest::addColumn<int>("restored");       // number of values the caller gets back
    QTest::addColumn<int>("validRestored");
    // The record starts with 12 columns. Ten values match ten columns, so the record is rewritten
    // to 10 and the first ten of the twelve stored values come back.
    QTest::newRow("fitting new shape rewrites") << 10 << 10 << 12 << 10 << 10 << 10;
    // Five values do not match ten columns, so the caller's shape is dropped in favour of the
    // stored 12.
    QTest::newRow("mismatch takes stored shape") << 10 << 5 << 12 << 12 << 12 << 12;
    // Three stored values are filled up to twelve, and just those three are valid.
    QTest::newRow("short stored array padded") << 12 << 12 << 3 << 12 << 12 << 3;
}

void tst_InstanceDb::shape()
{
    QFETCH(int, callerColumns);
    QFETCH(int, callerValues);
    QFETCH(int, storedValues);
    QFETCH(int, recordColumns);
    QFETCH(int, restored);
    QFETCH(int, validRestored);
    JorvVArray stored;
    for (int i = 0; i < storedValues; ++i)
        stored.append(100.0 + i);
    // JorvVArray(n) holds n invalid QVariants, so counting valid elements afterwards counts the
    // stored ones.
    const TagCall call = restore(QStringLiteral(".Z"), 12, stored, callerColumns, JorvVArray(callerValues));
    QCOMPARE(call.values.size(), restored);
    int valid = 0;
    for (const QVariant &v : call.values)
        valid += v.isValid() ? 1 : 0;
    QCOMPARE(valid, validRestored);
    // The stored values count up from 100, so the first one shows that they are restored from the
    // start of the array.
    QCOMPARE(call.values[0].toDouble(), 100.0);
    FileView view(path());
    QCOMPARE(view.record(QStringLiteral("_Z")).value(3).toInt(), recordColumns);
}

// Values stored under a smaller shape come back first; the tag's defaults fill the rest.
void tst_InstanceDb::shortStoredArrayKeepsDefaults_data()
{
    QTest::addColumn<int>("callerColumns");
    QTest::addColumn<QVariantList>("defaults");
    QTest::addColumn<QVariantList>("restored");
    // The two stored values replace 1 and 2; the defaults from the third on stay in their places.
    QTest::newRow("same shape") << 6 << QVariantList{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}
                                << QVariantList{100.0, 101.0, 3.0, 4.0, 5.0, 6.0};
    QTest::newRow("new, smaller shape") << 4 << QVariantList{1.0, 2.0, 3.0, 4.0}
                                        << QVariantList{100.0, 101.0, 3.0, 4.0};
    // When the defaults run out, the last one is repeated: 3 fills positions three to six.
    QTest::newRow("fewer defaults than the shape") << 6 << QVariantList{1.0, 2.0, 3.0}
                                                   << QVariantList{100.0, 101.0, 3.0, 3.0, 3.0, 3.0};
}

void tst_InstanceDb::shortStoredArrayKeepsDefaults()
{
    QFETCH(int, callerColumns);
    QFETCH(QVariantList, defaults);
    QFETCH(QVariantList, restored);
    const TagCall call = restore(QStringLiteral(".S"), 6, doubles({100, 101}), callerColumns,
                                 JorvVArray(defaults.begin(), defaults.end()));
    // Both sides are compared as QVariantList, the type in which the rows hold the expected
    // values.
    QCOMPARE(QVariantList(call.values.begin(), call.values.end()), restored);
}

void tst_InstanceDb::renewValues()
{
    JorvVArray stored = doubles({1, 2});
    seed(QStringLiteral("_R"), {QStringLiteral(".R"), QStringLiteral("r"), 2, 1, 0, 1,
                                QStringLiteral("null"), 0, 0}, &stored);
    auto db = open();
    TagCall call;
    call.name = QStringLiteral(".R");
    call.property = UserDataProperty(QStringLiteral("r"), 3, 1, QMetaType::Double, false);
    call.values = doubles({7, 8, 9});
    // The value action stays at ValueKeep, so it is this property action alone that replaces the
    // stored 1, 2 with the caller's values.
    call.propertyAction = DBS_Exchange::PropertyKeepRenewValues;
    call.run(*db);
    db.reset();
    QCOMPARE(call.values, doubles({7, 8, 9}));
    FileView view(path());
    QCOMPARE(vmath::ConvertToJorvVArray(view.value(QStringLiteral("SELECT datablob FROM _R")).toByteArray(), 0),
             doubles({7, 8, 9}));
    // The record follows the caller's new shape as well, from 2 columns to 3.
    QCOMPARE(view.record(QStringLiteral("_R")).value(3).toInt(), 3);
}

void tst_InstanceDb::valueActions_data()
{
    QTest::addColumn<int>("valueAction");
    QTest::addColumn<bool>("tableAfter");
    QTest::addColumn<double>("valueAfter");  // what the caller holds afterwards
    // The file holds 5 and the caller 1, so the number afterwards tells which side won.
    QTest::newRow("keep restores") << int(DBS_Exchange::ValueKeep) << true << 5.0;
    QTest::newRow("reset recreates") << int(DBS_Exchange::ValueReset) << true << 1.0;
    QTest::newRow("discard drops") << int(DBS_Exchange::ValueDiscard) << false << 1.0;
    // Unknown value actions fall back to keeping, whereas unknown property actions overwrite.
    QTest::newRow("unknown keeps") << 2 << true << 5.0;
    QTest::newRow("unknown past the named ones keeps") << 7 << true << 5.0;
}

void tst_InstanceDb::valueActions()
{
    QFETCH(int, valueAction);
    QFETCH(bool, tableAfter);
    QFETCH(double, valueAfter);
    JorvVArray stored = doubles({5});
    seed(QStringLiteral("_V"), {QStringLiteral(".V"), QStringLiteral("v"), 1, 1, 0, 1,
                                QStringLiteral("null"), 0, 0}, &stored);
    auto db = open();
    TagCall call;
    call.name = QStringLiteral(".V");
    call.property = UserDataProperty(QStringLiteral("v"), 1, 1, QMetaType::Double, false);
    call.values = doubles({1});
    call.valueAction = DBS_Exchange::ValueAction(valueAction);
    call.run(*db);
    db.reset();
    QCOMPARE(call.values.value(0).toDouble(), valueAfter);
    FileView view(path());
    QCOMPARE(view.hasTable(QStringLiteral("_V")), tableAfter);
    // With the table there, its content must agree with what the caller holds; after a discard
    // there is nothing to read.
    if (tableAfter) {
        QCOMPARE(vmath::ConvertToJorvVArray(view.value(QStringLiteral("SELECT datablob FROM _V")).toByteArray(), 0)
                     .value(0).toDouble(), valueAfter);
    }
}

// The tables are listed once per open database: the ones dropped and created later in
// the same session must still be known, or a tag created again would find no table.
void tst_InstanceDb::tablesFollowCreateAndDrop()
{
    auto db = open();
    TagCall first;
    first.name = QStringLiteral(".V");
    first.property = UserDataProperty(QStringLiteral("v"), 1, 1, QMetaType::Double, false);
    first.values = doubles({1});
    first.run(*db);
    TagCall discard = first;
    discard.valueAction = DBS_Exchange::ValueDiscard;
    // Drops the value table made by the first call, all within one session.
    discard.run(*db);
    TagCall again = first;
    again.values = doubles({2});
    // The copy has the action ValueKeep again, and as its table is gone, one must be created from
    // the 2.
    again.run(*db);
    QCOMPARE(again.values.value(0).toDouble(), 2.0);  // a new table from the caller's values
    JorvVArray changed = doubles({3});
    // This store can only succeed if the recreated table is known; the 3 is looked for in the file
    // at the end.
    db->ProcessSqlDataUpdate(QStringLiteral(".V"), changed, 0);
    TagCall other = first;
    other.name = QStringLiteral(".W");
    other.values = doubles({4});
    other.run(*db);
    db.reset();

    FileView view(path());
    QVERIFY(view.hasTable(QStringLiteral("_V")));
    QVERIFY(view.hasTable(QStringLiteral("_W")));
    QCOMPARE(vmath::ConvertToJorvVArray(view.value(QStringLiteral("SELECT datablob FROM _V")).toByteArray(), 0)
                 .value(0).toDouble(), 3.0);
    // One record for each of the two tags: discarding .V and creating it again neither added nor
    // lost a row.
    QCOMPARE(view.value(QStringLiteral("SELECT count(*) FROM JorvPublications")).toInt(), 2);
    QCOMPARE(view.record(QStringLiteral("_W")).value(1).toString(), QStringLiteral(".W"));
}

void tst_InstanceDb::askew()
{
    auto db = open();
    // The message is required, not merely tolerated: the test fails if it does not come.
    QTest::ignoreMessage(QtDebugMsg, "SQLPROXY: ERROR database askew '_Empty' does not exist!!!");
    // The property is left at its default and there are no values, so the call has nothing from
    // which to make a value table.
    TagCall call;
    call.name = QStringLiteral(".Empty");
    call.run(*db);
    QCOMPARE(call.alias, QStringLiteral(".Empty"));
    QVERIFY(call.values.isEmpty());
}

void tst_InstanceDb::quotesKeptIntact()
{
    // Contains both kinds of quote and a whole statement. Pasted into SQL unescaped, it would end
    // the identifier or the string early and drop the record table.
    const QString name = QStringLiteral(".Odd\"Name'); DROP TABLE JorvPublications; --");
    const QString desc = QStringLiteral("say \"hi\" and 'bye'");
    {
        auto db = open();
        TagCall call;
        call.name = name;
        call.property = UserDataProperty(desc, 1, 1, QMetaType::QString, false);
        call.values = JorvVArray{QVariant(QStringLiteral("a \"quoted\" value"))};
        call.run(*db);
        JorvVArray changed{QVariant(QStringLiteral("it's \"new\""))};
        db->ProcessSqlDataUpdate(name, changed, 0);
    }
    {
        FileView view(path());
        // The key is asked from the library, so the test does not depend on how the odd characters
        // are mapped.
        const QString key = DBS_Exchange::KeyOf(name);
        QVERIFY(view.hasTable(QStringLiteral("JorvPublications")));
        QVERIFY(view.hasTable(key));
        const QVariantList rec = view.record(key);
        QCOMPARE(rec.value(1).toString(), name);
        QCOMPARE(rec.value(2).toString(), desc);
        // A user edits the alias to one with quotes; it is read back intact.
        QVERIFY(view.exec(QStringLiteral("UPDATE JorvPublications SET alias = ? WHERE rkey = ?"),
                          {QStringLiteral("Alias \"q\""), key}));
    }
    auto db = open();
    TagCall call;
    call.name = name;
    // A different description and an empty default, so that what the call gives back can be told
    // from what it handed in.
    call.property = UserDataProperty(QStringLiteral("other"), 1, 1, QMetaType::QString, false);
    call.values = JorvVArray{QVariant(QString())};
    call.run(*db);
    QCOMPARE(call.alias, QStringLiteral("Alias \"q\""));
    // This is the value from the later store, with its quotes, not the one from the tag's
    // creation.
    QCOMPARE(call.values, JorvVArray{QVariant(QStringLiteral("it's \"new\""))});
}

void tst_InstanceDb::unreadableBlobKeepsDefaults_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::newRow("huge count") << QByteArray::fromHex("ffffff7f0600");
    QTest::newRow("date-time in a time zone")
        << (QByteArray::fromHex("01000000" "10000000" "00" "8c84250000000000" "00000000" "03" "08000000")
            + QByteArray("Bad/Zone"));
}

void tst_InstanceDb::unreadableBlobKeepsDefaults()
{
    QFETCH(QByteArray, blob);
    seed(QStringLiteral("_B"), {QStringLiteral(".B"), QStringLiteral("b"), 1, 1, 0, 1,
                                QStringLiteral("null"), 0, 0});
    {
        // Written by hand, because seed() puts in only blobs that the library's own stream
        // function has made.
        FileView view(path());
        QVERIFY(view.exec(QStringLiteral("CREATE TABLE _B (datetime TEXT, datatype TEXT, dataTypeTable TEXT, datablob BLOB)")));
        QVERIFY(view.exec(QStringLiteral("INSERT INTO _B VALUES ('x', 'double', 'Not used', ?)"),
                          {blob}));
    }
    auto db = open();
    // Announced after the file was opened, so the complaint must come from here on, when the tag
    // is created.
    QTest::ignoreMessage(QtDebugMsg, "SQLPROXY: stored values of '_B' are unreadable; the defaults are kept");
    TagCall call;
    call.name = QStringLiteral(".B");
    call.property = UserDataProperty(QStringLiteral("b"), 1, 1, QMetaType::Double, false);
    call.values = doubles({3});
    call.run(*db);
    // An unreadable blob counts as no stored values at all: the caller's 3 stays.
    QCOMPARE(call.values, doubles({3}));
}

void tst_InstanceDb::badFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing directory") << "missing";
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("a directory") << "directory";
}

void tst_InstanceDb::badFile()
{
    QFETCH(QString, kind);
    QString file;
    // Far more than a few bytes, and not a database header, so SQLite cannot take the file for an
    // empty or new database.
    QByteArray garbage(4096, 'x');
    if (kind == "missing") {
        file = m_dir->filePath(QStringLiteral("no/such/dir/I1.test.db"));
    } else if (kind == "garbage") {
        file = path();
        // The QFile goes out of scope at the end of this branch, which writes out and closes it
        // before the database tries to open the file.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    } else {
        // The path exists but is a directory, so it cannot be opened as a file.
        file = m_dir->path();
    }
    // The path is escaped, since its dots and other characters would act as pattern characters.
    // The text after the file name is left open.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(
                                         QStringLiteral("^SQLPROXY: JorvDBThread3 FAILED to open '%1'")
                                             .arg(QRegularExpression::escape(file))));
    // A failed open still yields an object; the missing worker is what shows the failure.
    auto db = open(file);
    QVERIFY(!db->getWorker());
    TagCall call;
    call.name = QStringLiteral(".Setup.A");
    call.values = doubles({2});
    // Without a worker the call still answers: the tag's name as alias and the caller's values
    // untouched, so a program can run on its defaults.
    call.run(*db);
    QCOMPARE(call.alias, QStringLiteral(".Setup.A"));
    QCOMPARE(call.values, doubles({2}));
    db.reset();
    if (kind == "garbage") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);  // left for the user to rescue
    }
}

void tst_InstanceDb::instanceFileName_data()
{
    QTest::addColumn<QString>("instance");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "PM1.J-Serial" << true;
    // An empty instance is allowed and gives /data/.jserial.db.
    QTest::newRow("empty") << "" << true;
    // Names that could lead out of the data directory or contain separators or control characters
    // are refused. A single dot inside a name, as in the first row, is fine.
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("dots only") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("control") << "a\nb" << false;
}

void tst_InstanceDb::instanceFileName()
{
    QFETCH(QString, instance);
    QFETCH(bool, accepted);
    if (!accepted)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^SQLPROXY: refused instance")));
    const QString file = JorvDBThread3::InstanceDatabaseFile(QStringLiteral("/data"), instance,
                                                             QStringLiteral("jserial"));
    // The file name is the instance, the second name and db joined by dots:
    // /data/PM1.J-Serial.jserial.db for the first row. A refused instance gives an empty text, so
    // callers must check for that before opening.
    if (accepted)
        QCOMPARE(file, QStringLiteral("/data/%1.jserial.db").arg(instance));
    else
        QVERIFY(file.isEmpty());
}

// The core application made here is also what Qt needs to load the SQL driver plugin.
QTEST_GUILESS_MAIN(tst_InstanceDb)
#include "tst_instancedb.moc"
