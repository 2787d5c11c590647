// The MySQL trend logger against the MariaDB server that scripts/services.sh starts (the
// JORV_MYSQL_* variables); skipped without it. Every test begins on a scratched schema.
#include <jorvlib/mysqldatalogger.h>
#include <jorvlib/vmath.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlIndex>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtTest/QtTest>

#include <memory>

using jvl::MySQLDatalogger;
using jvl::algo::vmath;

namespace {

// The port is text like the other fields, the form in which the logger takes it.
struct Server
{
    QString host, port, database, user, password;
};

// An unset variable gives an empty string. initTestCase takes an empty port as the sign that no
// server was started.
Server server()
{
    return {qEnvironmentVariable("JORV_MYSQL_HOST"), qEnvironmentVariable("JORV_MYSQL_PORT"),
            qEnvironmentVariable("JORV_MYSQL_DATABASE"), qEnvironmentVariable("JORV_MYSQL_USER"),
            qEnvironmentVariable("JORV_MYSQL_PASSWORD")};
}

// Each call builds a separate logger, which the caller owns. The tests with two loggers depend on
// that.
std::unique_ptr<MySQLDatalogger> openLogger()
{
    const Server s = server();
    return std::make_unique<MySQLDatalogger>(s.host, s.port, s.database, s.user, s.password);
}

JorvVArray values(const QVariantList &list)
{
    return vmath::ConvertToJorvVArray(list, list.size());
}

JorvVArray doubles(int n, double v)
{
    JorvVArray a(n);
    for (QVariant &x : a)
        x = v;
    return a;
}

// Returns the first column of the first row, so it reads stored numbers as well as COUNT(*). A
// failed statement or an empty result gives -1, which cannot be mistaken for a count of 0.
int count(MySQLDatalogger &logger, const QString &statement)
{
    QSqlQuery q(logger.getDB());
    return q.exec(statement) && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

// The tests share one schema on the server. Because init() clears it before every test and data
// row, numbering starts again, and the tests can name datatable1 and datatable2 outright.
class tst_MySqlDatalogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void openReportsTheDriversErrorWithoutThePassword();
    void enrolmentCreatesTheDataTableAndKey();
    void enrollingTwiceChangesNothing();
    void samplesRoundTrip();
    void samplesOfOneMillisecondAreAllKept();
    void twoLoggersKeepTheirOwnConnections();
    void slotStoresOnlyForEnrolledTags();
    void scratchSubscriberRemovesRowAndTable();
    void scratchSubscriberWithoutDataTableLogsTheFailedDrop();
    void badTableNamesAreRefused_data();
    void badTableNamesAreRefused();
    void namesBeyondTheColumnAreRefused_data();
    void namesBeyondTheColumnAreRefused();
    void arraysBeyondTheBlobAreRefused_data();
    void arraysBeyondTheBlobAreRefused();
    void loggersEnrollingAtOnceLoseNothing();
};

void tst_MySqlDatalogger::initTestCase()
{
    // A skip in initTestCase skips all tests of the class. A missing driver, checked next, is a
    // failure instead, because by then a server is known to be configured.
    if (server().port.isEmpty())
        QSKIP("no MariaDB server: run through scripts/test.sh, which starts one (scripts/services.sh)");
    QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL")), "the QMYSQL driver is missing");
}

void tst_MySqlDatalogger::init()
{
    auto logger = openLogger();
    QCOMPARE(logger->OpenDatabase(), QStringLiteral("Database Open"));
    // ScratchSql reports trouble by throwing. Caught here, it fails this one test with the
    // exception's text instead of leaving the slot as an unhandled exception.
    try {
        logger->ScratchSql();
    } catch (const MySQLDatalogger::ScratchError &e) {
        QFAIL(qPrintable(e.text()));
    }
}

void tst_MySqlDatalogger::openReportsTheDriversErrorWithoutThePassword()
{
    const Server s = server();
    MySQLDatalogger logger;
    // The prefix makes this differ from the real password whatever that is, even if it is empty.
    const QString wrong = QStringLiteral("not-the-password-%1").arg(s.password);
    const QString answer = logger.OpenDatabase(s.host, s.port, s.database, s.user, wrong);
    QVERIFY2(answer.startsWith(QLatin1String("Error ")), qPrintable(answer));
    QVERIFY(!answer.contains(wrong));
    QVERIFY(!logger.open());
    // Every operation tries to open first and answers empty when it cannot.
    QCOMPARE(logger.TrendThis(QStringLiteral("A.Tag")), QString());
    // The same object must recover: a refused login does not prevent a later one with the right
    // password.
    QCOMPARE(logger.OpenDatabase(s.host, s.port, s.database, s.user, s.password), QStringLiteral("Database Open"));
}

void tst_MySqlDatalogger::enrolmentCreatesTheDataTableAndKey()
{
    auto logger = openLogger();
    QCOMPARE(logger->TrendThis(QStringLiteral("A.Tag")), QStringLiteral("datatable1"));
    // trendkey holds the number for the next data table. It starts at 1, so it reads 2 after the
    // first enrolment and 3 after the second.
    QCOMPARE(count(*logger, QStringLiteral("SELECT id_trendkey FROM trendkey")), 2);
    // The number is changed in place: there is one row however many tags are enrolled.
    QCOMPARE(count(*logger, QStringLiteral("SELECT COUNT(*) FROM trendkey")), 1);
    QCOMPARE(logger->TrendThis(QStringLiteral("B.Tag")), QStringLiteral("datatable2"));
    QCOMPARE(count(*logger, QStringLiteral("SELECT id_trendkey FROM trendkey")), 3);

    // The data table as the logger's readers expect it: a BIGINT key and a BLOB.
    QSqlQuery q(logger->getDB());
    QVERIFY(q.exec(QStringLiteral("SELECT COLUMN_NAME, COLUMN_TYPE, COLUMN_KEY, IS_NULLABLE FROM "
                                  "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                                  "TABLE_NAME = 'datatable1' ORDER BY ORDINAL_POSITION")));
    QStringList columns;
    // The four properties are joined by single blanks. id_data has an empty COLUMN_KEY, which is
    // why two blanks stand between "blob" and "YES" in the expected text.
    while (q.next())
        columns << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()}.join(QLatin1Char(' '));
    QCOMPARE(columns, (QStringList{QStringLiteral("id_datetime bigint(20) PRI NO"),
                                   QStringLiteral("id_data blob  YES")}));

    // The lookup works in both directions, and an unknown tag gives an empty string rather than an
    // error.
    QCOMPARE(logger->getTableFromSub(QStringLiteral("B.Tag")), QStringLiteral("datatable2"));
    QCOMPARE(logger->getSubFromTable(QStringLiteral("datatable1")), QStringLiteral("A.Tag"));
    QCOMPARE(logger->getTableFromSub(QStringLiteral("C.Tag")), QString());
    const QList<MySQLDatalogger::SqlRow> rows = logger->getAllRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).subscriber, QStringLiteral("A.Tag"));
    QCOMPARE(rows.at(0).table, QStringLiteral("datatable1"));
}

// The second enrolment answers with an empty string, not with the existing table's name. A caller
// that needs the name of a tag enrolled earlier has to ask getTableFromSub.
void tst_MySqlDatalogger::enrollingTwiceChangesNothing()
{
    auto logger = openLogger();
    QCOMPARE(logger->TrendThis(QStringLiteral("A.Tag")), QStringLiteral("datatable1"));
    QCOMPARE(logger->TrendThis(QStringLiteral("A.Tag")), QString());
    QCOMPARE(count(*logger, QStringLiteral("SELECT id_trendkey FROM trendkey")), 2);
    QCOMPARE(count(*logger, QStringLiteral("SELECT COUNT(*) FROM trendtable")), 1);
}

void tst_MySqlDatalogger::samplesRoundTrip()
{
    auto logger = openLogger();
    const QString table = logger->TrendThis(QStringLiteral("A.Profile"));
    QSignalSpy added(logger.get(), &MySQLDatalogger::SignalValuesAdded);
    // One second of margin on either side keeps both samples inside the range that is read back.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    JorvVArray first = values({1.5, -2.25, 3.0});
    // Text, integer and bool in one array: the blob has to keep the type of each element, not only
    // numbers.
    JorvVArray second = values({QStringLiteral("text"), 42, true});
    QVERIFY(logger->AddData(table, first));
    QVERIFY(logger->AddData(table, second));
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(0).at(0).toString(), table);

    const QList<MySQLDatalogger::JorvMYSqlRecord> records =
        logger->GetDataRecordsFromTrendTable(table, before, QDateTime::currentDateTime().addSecs(1));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).values, vmath::ConvertToQVariantList(first));
    QCOMPARE(records.at(1).values, vmath::ConvertToQVariantList(second));
    // The signal carries the very stamp under which the row was stored, so a receiver can find the
    // sample again by its time.
    QCOMPARE(records.at(0).time, added.at(0).at(1).toDateTime());
    QCOMPARE(records.at(1).time, added.at(1).at(1).toDateTime());
    QCOMPARE(records.at(0).time.timeSpec(), Qt::LocalTime);

    // The range is inclusive at both ends and excludes the rest.
    const QDateTime t0 = records.at(0).time;
    // A range of a single instant returns exactly one record. That also shows that the two
    // samples, although written back to back, have different stamps.
    QCOMPARE(logger->GetDataRecordsFromTrendTable(table, t0, t0).size(), 1);
    QCOMPARE(logger->GetDataRecordsFromTrendTable(table, before.addSecs(-60), before).size(), 0);
}

// The stamp in milliseconds is the primary key of a data table, so two samples within one
// millisecond would collide unless one of them moves on.
void tst_MySqlDatalogger::samplesOfOneMillisecondAreAllKept()
{
    auto logger = openLogger();
    const QString table = logger->TrendThis(QStringLiteral("A.Fast"));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    // A burst: every sample is kept, in order, each with a time of its own.
    constexpr int kSamples = 50;
    for (int i = 0; i < kSamples; ++i) {
        JorvVArray v = values({i});
        QVERIFY(logger->AddData(table, v));
    }
    // Stamps another writer has taken from now on: the next sample moves past them.
    QSqlQuery q(logger->getDB());
    QVERIFY(q.exec(QStringLiteral("SELECT MAX(id_datetime) FROM %1").arg(table)) && q.next());
    // The later of the last stored stamp and the clock, plus 10 ms, so that the block starts ahead
    // of both. With a last stamp of 1000 and a clock at 998 it covers 1010 to 1109, and the late
    // sample must get 1110 or more.
    const qint64 now = qMax(q.value(0).toLongLong(), MySQLDatalogger::GetCurrentGMT()) + 10;
    constexpr int kTaken = 100;
    // A table name cannot be a bound value in SQL, so it is put into the text; only the stamp is
    // bound, anew for each row.
    q.prepare(QStringLiteral("INSERT INTO %1 (id_datetime, id_data) VALUES (?, NULL)").arg(table));
    for (int i = 0; i < kTaken; ++i) {
        q.bindValue(0, now + i);
        QVERIFY(q.exec());
    }
    // Until the clock reaches the block, a new sample would get a free stamp in front of it and
    // the collision would not be tested.
    QVERIFY(QTest::qWaitFor([now] { return MySQLDatalogger::GetCurrentGMT() >= now; }, 1000));
    QSignalSpy added(logger.get(), &MySQLDatalogger::SignalValuesAdded);
    JorvVArray late = values({QStringLiteral("late")});
    QVERIFY(logger->AddData(table, late));
    QCOMPARE(added.count(), 1);
    QVERIFY(added.at(0).at(1).toDateTime().toMSecsSinceEpoch() >= now + kTaken);

    // The late sample's stamp may lie ahead of the clock, as it has moved past the whole block;
    // hence 2 seconds of margin at the upper end.
    const auto records = logger->GetDataRecordsFromTrendTable(table, before, QDateTime::currentDateTime().addSecs(2));
    // 50 samples, 100 rows from the other writer and the late one make 151. Records come oldest
    // first, so the burst is at the front and the late sample at the end.
    QCOMPARE(records.size(), kSamples + kTaken + 1);
    for (int i = 0; i < kSamples; ++i) {
        QCOMPARE(records.at(i).values, QVariantList{i});
        // The comparison is strict: equal times would mean that two samples share a stamp.
        if (i > 0)
            QVERIFY(records.at(i).time > records.at(i - 1).time);
    }
    QCOMPARE(records.last().values, QVariantList{QStringLiteral("late")});
    QCOMPARE(records.last().time, added.at(0).at(1).toDateTime());
}

void tst_MySqlDatalogger::twoLoggersKeepTheirOwnConnections()
{
    auto first = openLogger();
    const QString table = first->TrendThis(QStringLiteral("A.Shared"));
    auto second = openLogger();
    QCOMPARE(second->OpenDatabase(), QStringLiteral("Database Open"));
    QVERIFY(first->open());
    // Qt identifies connections by name, and adding one under a name already in use replaces the
    // old one. Distinct names keep the second logger from cutting off the first.
    QVERIFY(first->getDB().connectionName() != second->getDB().connectionName());

    // Both write the same table in turns: a stamp the other took moves on, nothing is lost.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Alternating writes make it likely that both loggers want the same millisecond. Each round
    // adds two rows, so 20 rounds give the 40 counted below.
    for (int i = 0; i < 20; ++i) {
        JorvVArray a = values({i});
        JorvVArray b = values({100 + i});
        QVERIFY(first->AddData(table, a));
        QVERIFY(second->AddData(table, b));
    }
    QCOMPARE(first->GetDataRecordsFromTrendTable(table, before, QDateTime::currentDateTime().addSecs(2)).size(), 40);

    // Enrolment through the second logger takes the next number although the first one
    // loaded the key before.
    QCOMPARE(second->TrendThis(QStringLiteral("B.Shared")), QStringLiteral("datatable2"));
    // The first logger must now get 3, because the second one took 2 in the meantime. A number
    // remembered from its own last enrolment would clash with datatable2.
    QCOMPARE(first->TrendThis(QStringLiteral("C.Shared")), QStringLiteral("datatable3"));
    QCOMPARE(count(*first, QStringLiteral("SELECT COUNT(*) FROM trendkey")), 1);
}

void tst_MySqlDatalogger::slotStoresOnlyForEnrolledTags()
{
    auto logger = openLogger();
    const QString table = logger->TrendThis(QStringLiteral("A.Tag"));
    QSignalSpy added(logger.get(), &MySQLDatalogger::SignalValuesAdded);
    // For an unknown tag the slot does nothing visible: it neither enrols the tag nor emits the
    // signal.
    logger->SlotAddDataBySubscriptionName(QStringLiteral("Not.Enrolled"), values({1}));
    QCOMPARE(added.count(), 0);
    logger->SlotAddDataBySubscriptionName(QStringLiteral("A.Tag"), values({2}));
    QCOMPARE(added.count(), 1);
    // The signal names the data table, not the tag under which the values came in.
    QCOMPARE(added.at(0).at(0).toString(), table);
}

void tst_MySqlDatalogger::scratchSubscriberRemovesRowAndTable()
{
    auto logger = openLogger();
    logger->TrendThis(QStringLiteral("A.Tag"));
    logger->TrendThis(QStringLiteral("B.Tag"));
    // The argument is a data table, yet the subscriber's row goes with it. The other tag keeps
    // both its row and its table.
    logger->ScratchDataTable(QStringLiteral("datatable1"));
    QCOMPARE(logger->getTableFromSub(QStringLiteral("A.Tag")), QString());
    QVERIFY(!logger->getDB().tables().contains(QStringLiteral("datatable1")));
    QVERIFY(logger->getDB().tables().contains(QStringLiteral("datatable2")));
    QCOMPARE(logger->getAllRows().size(), 1);
}

void tst_MySqlDatalogger::scratchSubscriberWithoutDataTableLogsTheFailedDrop()
{
    auto logger = openLogger();
    QVERIFY(logger->isOpen());
    QSqlQuery q(logger->getDB());
    // A subscriber without a data table, written past the logger, which enrols a tag together with
    // its table.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO trendtable (id_subscriber, id_trendtable) VALUES ('Lonely', NULL)")));
    // Qt Test fails the test if an announced message does not appear, so both lines are required:
    // the empty name is refused, and then the drop fails. The subscriber's row must go all the
    // same.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^MySQLDatalogger: refused the name")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Database Error  DROP TABLE")));
    logger->ScratchSubscriber(QStringLiteral("Lonely"));
    QCOMPARE(count(*logger, QStringLiteral("SELECT COUNT(*) FROM trendtable")), 0);
}

// The table name becomes part of the SQL text, so a name that could alter the statement or point
// into another schema has to be refused, as has an empty one.
void tst_MySqlDatalogger::badTableNamesAreRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("injection") << QStringLiteral("datatable1 where 1=1; drop table trendkey; --");
    QTest::newRow("backquote") << QStringLiteral("datatable1`; drop table `trendkey");
    QTest::newRow("other schema") << QStringLiteral("mysql.user");
    QTest::newRow("empty") << QString();
}

void tst_MySqlDatalogger::badTableNamesAreRefused()
{
    QFETCH(QString, table);
    auto logger = openLogger();
    logger->TrendThis(QStringLiteral("A.Tag"));
    const QDateTime now = QDateTime::currentDateTime();
    JorvVArray v = values({1});
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^MySQLDatalogger: refused the name")));
    QVERIFY(!logger->AddData(table, v));
    // Each ignoreMessage covers one message, so the read needs its own after the write has used up
    // the first.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^MySQLDatalogger: refused the name")));
    QVERIFY(logger->GetDataRecordsFromTrendTable(table, now.addSecs(-10), now).isEmpty());
    QVERIFY(logger->getDB().tables().contains(QStringLiteral("trendkey")));
    // The value 2 comes from enrolling A.Tag alone; the refused names have not touched the key.
    QCOMPARE(count(*logger, QStringLiteral("SELECT id_trendkey FROM trendkey")), 2);
}

void tst_MySqlDatalogger::namesBeyondTheColumnAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enrolled");
    QTest::newRow("45 letters") << QString(45, QLatin1Char('n')) << true;
    // The limit counts characters, not bytes: these 45 letters take 90 bytes in UTF-8 and are
    // still accepted.
    QTest::newRow("45 accented letters") << QString(45, QChar(0xe4)) << true;
    QTest::newRow("46 letters") << QString(46, QLatin1Char('n')) << false;
    // The dot counts like any other character, which makes 46.
    QTest::newRow("45 letters and a dot") << QString(45, QLatin1Char('n')) + QLatin1Char('.') << false;
}

void tst_MySqlDatalogger::namesBeyondTheColumnAreRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, enrolled);
    auto logger = openLogger();
    // The pattern 'n+\.?' matches both refused names, 46 letters as well as 45 letters and a dot.
    // No warning is announced for names that fit.
    if (!enrolled)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^MySQLDatalogger: the tag name 'n+\\.?' has 46 characters, "
                                                               "more than the 45 that trendtable holds - not enrolled$")));
    QCOMPARE(logger->TrendThis(name), enrolled ? QStringLiteral("datatable1") : QString());
    // A refused name takes no number and leaves no table behind.
    QCOMPARE(count(*logger, QStringLiteral("SELECT id_trendkey FROM trendkey")), enrolled ? 2 : 1);
    QCOMPARE(logger->getDB().tables().contains(QStringLiteral("datatable1")), enrolled);
    QCOMPARE(logger->getTableFromSub(name), enrolled ? QStringLiteral("datatable1") : QString());
}

void tst_MySqlDatalogger::arraysBeyondTheBlobAreRefused_data()
{
    // The most doubles whose blob fits a data row.
    int fits = 1;
    // The size is found by trying rather than written down, so the rows stay at the limit if the
    // stream format changes. The loop stops at the last size for which one more double would
    // exceed MaxBlobBytes.
    while (vmath::ConvertToStream(doubles(fits + 1, 0.5)).size() <= MySQLDatalogger::MaxBlobBytes)
        ++fits;
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("stored");
    QTest::newRow("largest that fits") << fits << true;
    QTest::newRow("one more") << fits + 1 << false;
    QTest::newRow("far beyond") << 100000 << false;
}

void tst_MySqlDatalogger::arraysBeyondTheBlobAreRefused()
{
    QFETCH(int, size);
    QFETCH(bool, stored);
    auto logger = openLogger();
    const QString table = logger->TrendThis(QStringLiteral("A.Profile"));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    JorvVArray array = doubles(size, 0.5);
    // A different last element makes a lost or damaged end of the array show up when the values
    // are compared.
    array[size - 1] = -1.25;
    // The row's size and table name are filled into the expected text. The byte count is left open
    // as \d+, since it depends on the stream format.
    if (!stored)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^MySQLDatalogger: %1 values for %2 make \\d+ bytes, more "
                                                               "than the 65535 that a data row holds - not stored$")
                                                    .arg(size)
                                                    .arg(table)));
    QCOMPARE(logger->AddData(table, array), stored);
    const auto records =
        logger->GetDataRecordsFromTrendTable(table, before, QDateTime::currentDateTime().addSecs(1));
    // A refused array leaves no row at all, not even a shortened one.
    QCOMPARE(records.size(), stored ? 1 : 0);
    if (stored)
        QCOMPARE(records.first().values, vmath::ConvertToQVariantList(array));
}

// Two loggers, each in a thread of its own, enrol tags of their own and tags that both
// enrol, all at once: every tag gets one data table, and every answer is a table or empty.
void tst_MySqlDatalogger::loggersEnrollingAtOnceLoseNothing()
{
    constexpr int kOwn = 40;
    constexpr int kShared = 20;
    // Two gates: ready collects both threads once their loggers are built, and go then starts them
    // together. Without them, the first thread could be finished before the second had connected.
    QSemaphore ready;
    QSemaphore go;
    // One map per thread, so no lock is needed; the main thread reads them only after both threads
    // have ended.
    QMap<QString, QString> answers[2];
    const auto enrol = [&](int which) {
        // A Qt database connection may be used only in the thread that created it, so each logger
        // is built inside its own thread.
        auto logger = openLogger();
        const bool open = logger->isOpen();
        // Released even when the logger did not open, because the main thread would otherwise wait
        // for it forever. Such a thread leaves its map empty, and the size check further down
        // reports it.
        ready.release();
        go.acquire();
        if (!open)
            return;
        // Each thread enrols 40 tags of its own and then the same 20 as the other thread, 60
        // answers in all. The shared ones come last and in the same order, so the two meet on
        // them.
        for (int i = 0; i < kOwn + kShared; ++i) {
            const QString name = i < kOwn ? QStringLiteral("L%1.Tag%2").arg(which).arg(i)
                                          : QStringLiteral("Both.Tag%1").arg(i - kOwn);
            answers[which].insert(name, logger->TrendThis(name));
        }
    };
    std::unique_ptr<QThread> threads[] = {std::unique_ptr<QThread>(QThread::create(enrol, 0)),
                                         std::unique_ptr<QThread>(QThread::create(enrol, 1))};
    for (auto &t : threads)
        t->start();
    ready.acquire(2);
    go.release(2);
    for (auto &t : threads)
        QVERIFY(t->wait(60000));

    const QRegularExpression tableName(QStringLiteral("^datatable\\d+$"));
    QSet<QString> tables;
    auto logger = openLogger();
    for (int which = 0; which < 2; ++which) {
        QCOMPARE(answers[which].size(), kOwn + kShared);
        for (auto it = answers[which].cbegin(); it != answers[which].cend(); ++it) {
            const bool shared = it.key().startsWith(QLatin1String("Both."));
            // The other thread's answer for the same tag. It is empty for a tag that only one
            // thread enrols, so the check that other is empty holds there by itself.
            const QString other = shared ? answers[1 - which].value(it.key()) : QString();
            // A shared tag is enrolled by exactly one of the two.
            if (shared && it.value().isEmpty()) {
                // This thread lost the race for the tag, so the other must hold a real table name.
                // If both answers were empty, the tag would have been lost, and this check fails.
                QVERIFY2(tableName.match(other).hasMatch(), qPrintable(it.key() + QLatin1String(": ") + other));
                continue;
            }
            QVERIFY2(tableName.match(it.value()).hasMatch(), qPrintable(it.key() + QLatin1String(": ") + it.value()));
            QVERIFY(other.isEmpty());
            QCOMPARE(logger->getTableFromSub(it.key()), it.value());
            // No table may serve two tags, which would happen if both threads took the same
            // number.
            QVERIFY(!tables.contains(it.value()));
            tables.insert(it.value());
        }
    }
    // 40 tags from each thread and 20 shared ones, each counted once, make 100.
    QCOMPARE(tables.size(), 2 * kOwn + kShared);
    QCOMPARE(count(*logger, QStringLiteral("SELECT COUNT(*) FROM trendtable")), 2 * kOwn + kShared);
    QCOMPARE(count(*logger, QStringLiteral("SELECT COUNT(*) FROM trendkey")), 1);
    // Every data table there is belongs to a tag: a lost race takes its table back.
    QStringList dataTables = logger->getDB().tables().filter(tableName);
    QCOMPARE(dataTables.size(), tables.size());
    // With equal sizes, finding each answered table on the server proves that the two sets are the
    // same.
    for (const QString &table : qAsConst(tables))
        QVERIFY2(dataTables.contains(table), qPrintable(table));
}

QTEST_GUILESS_MAIN(tst_MySqlDatalogger)
#include "tst_mysqldatalogger.moc"
