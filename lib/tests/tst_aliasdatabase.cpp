// The alias database on a temporary SQLite file.
#include <jorvlib/aliasdatabase.h>

#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

#include <memory>

namespace {

// One row of a list as a single value: the fields defaultAlias takes and answers through. It stays
// an aggregate, so other() can fill it in the order of its members; a change of that order has to
// be made there as well. The defaults are what the tests use as the row stored first.
struct Row
{
    bool enabled = true;
    QString alias = QStringLiteral("Alias");
    QString publishOrSubscriber = QStringLiteral("publish");
    QString userString = QStringLiteral("user");
    int userInt = 7;

    // Compares the five fields one by one, so a single value that is not stored or not answered
    // fails the test.
    bool operator==(const Row &o) const
    {
        return enabled == o.enabled && alias == o.alias && publishOrSubscriber == o.publishOrSubscriber
               && userString == o.userString && userInt == o.userInt;
    }
};

// The row comes in by value: defaultAlias writes its answer into this copy, and the row the caller
// holds stays as it was for the comparison afterwards.
Row ask(jvl::AliasDataBase &db, const QString &table, const QString &name, Row row)
{
    db.defaultAlias(table, name, row.enabled, row.alias, row.publishOrSubscriber, row.userString, row.userInt);
    return row;
}

// Differs from a default Row in every field but enabled, so an answer read from the file cannot be
// confused with the defaults passed in. Tests that store enabled = false make that field differ
// too.
Row other()
{
    return Row{true, QStringLiteral("Other"), QStringLiteral("subscribe"), QStringLiteral("else"), 99};
}

std::unique_ptr<jvl::AliasDataBase> openFile(const QString &file)
{
    return std::make_unique<jvl::AliasDataBase>(file, QString(), QString(), QString(), QStringLiteral("QSQLITE"));
}

// Counts through a connection of its own, beside the database object under test. The result is -1
// if the file does not open or the table does not exist, so 0 means a table that is there and
// empty.
int rowsIn(const QString &file, const QString &table)
{
    int n = -1;
    {
        // The inner block ends the life of the query and the handle before removeDatabase; Qt
        // warns and leaves queries unusable if a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            // Inside a quoted SQL name a double quote is written twice: x" (a) is asked for as
            // "x"" (a)".
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QString(table).replace('"', "\"\"")))
                && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return n;
}

} // namespace

class tst_AliasDatabase : public QObject
{
    Q_OBJECT

private slots:
    // The folder lives as long as the test object, so the file is deleted before each test
    // function and each data row; otherwise rows of an earlier test would answer.
    void init() { QVERIFY(dir.isValid()); file = dir.filePath(QStringLiteral("alias.db")); QFile::remove(file); }

    void firstQueryStoresTheCallersRowLaterQueriesAnswerIt_data();
    void firstQueryStoresTheCallersRowLaterQueriesAnswerIt();
    void storedRowsComeBackAfterReopening();
    void bareHandleDoesNotSeeExistingLists();
    void listNameIsQuoted();
    void failedOpenIsLoggedAndAnswersTheCallersValues();

private:
    QTemporaryDir dir;
    QString file;
};

void tst_AliasDatabase::firstQueryStoresTheCallersRowLaterQueriesAnswerIt_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("userInt");
    QTest::newRow("enabled") << true << 7;
    QTest::newRow("disabled") << false << -3;
}

void tst_AliasDatabase::firstQueryStoresTheCallersRowLaterQueriesAnswerIt()
{
    QFETCH(bool, enabled);
    QFETCH(int, userInt);
    auto db = openFile(file);
    Row mine;
    mine.enabled = enabled;
    mine.userInt = userInt;

    QVERIFY(ask(*db, QStringLiteral("Peers"), QStringLiteral("A.Setup.Speed"), mine) == mine);
    QCOMPARE(rowsIn(file, QStringLiteral("Peers")), 1);
    // Other defaults do not change what is stored; a stored 0 stays false.
    QVERIFY(ask(*db, QStringLiteral("Peers"), QStringLiteral("A.Setup.Speed"), other()) == mine);
    QCOMPARE(rowsIn(file, QStringLiteral("Peers")), 1);
    // Another name of the same list gets a row of its own.
    QVERIFY(ask(*db, QStringLiteral("Peers"), QStringLiteral("B"), other()) == other());
    QCOMPARE(rowsIn(file, QStringLiteral("Peers")), 2);
}

void tst_AliasDatabase::storedRowsComeBackAfterReopening()
{
    Row mine;
    // other() asks with enabled = true, so the false read back can only come from the file.
    mine.enabled = false;
    {
        auto db = openFile(file);
        ask(*db, QStringLiteral("Lists"), QStringLiteral("x"), mine);
    }
    auto db = openFile(file);
    QVERIFY(ask(*db, QStringLiteral("Lists"), QStringLiteral("x"), other()) == mine);
    QCOMPARE(rowsIn(file, QStringLiteral("Lists")), 1);
}

void tst_AliasDatabase::bareHandleDoesNotSeeExistingLists()
{
    const Row mine;
    {
        auto db = openFile(file);
        ask(*db, QStringLiteral("Lists"), QStringLiteral("x"), mine);
    }
    {
        QSqlDatabase handle = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        handle.setDatabaseName(file);
        QVERIFY(handle.open());
        // Built from an open connection instead of a file name. It is declared after the handle
        // and so is destroyed before it, and both are gone when the connection name is removed.
        jvl::AliasDataBase db(handle);
        // The existing list is not loaded: the caller keeps its own values, nothing is added.
        QVERIFY(ask(db, QStringLiteral("Lists"), QStringLiteral("x"), other()) == other());
        QCOMPARE(rowsIn(file, QStringLiteral("Lists")), 1);
        handle.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    auto db = openFile(file);
    QVERIFY(ask(*db, QStringLiteral("Lists"), QStringLiteral("x"), other()) == mine);
}

void tst_AliasDatabase::listNameIsQuoted()
{
    const QString list = QStringLiteral("odd name; DROP TABLE Lists; --");
    // Qt's table model cannot describe a table whose name holds a double quote: such a list
    // answers the caller's values, and the name still reaches no statement unquoted.
    const QString quote = QStringLiteral("x\" (a); DROP TABLE Lists; --");
    const Row mine;
    {
        auto db = openFile(file);
        ask(*db, QStringLiteral("Lists"), QStringLiteral("x"), mine);
        QVERIFY(ask(*db, list, QStringLiteral("y"), mine) == mine);
        QVERIFY(ask(*db, quote, QStringLiteral("y"), mine) == mine);
    }
    // If the DROP TABLE in one of the names had run, this count would be -1.
    QCOMPARE(rowsIn(file, QStringLiteral("Lists")), 1);
    QCOMPARE(rowsIn(file, list), 1);
    // 0 and not -1: the table with the quote in its name was created, but it got no row.
    QCOMPARE(rowsIn(file, quote), 0);
    auto db = openFile(file);
    QVERIFY(ask(*db, list, QStringLiteral("y"), other()) == mine);
    QVERIFY(ask(*db, QStringLiteral("Lists"), QStringLiteral("x"), other()) == mine);
}

void tst_AliasDatabase::failedOpenIsLoggedAndAnswersTheCallersValues()
{
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/alias.db"));
    // Has to be set before the open that logs it. QtTest also fails the test if the expected
    // message never comes, so this line checks the logging as well.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("AliasDatabase failed ") + missing));
    auto db = openFile(missing);
    QVERIFY(ask(*db, QStringLiteral("Lists"), QStringLiteral("x"), other()) == other());
    // Asked again with different values, which come back too: without a file the first question
    // leaves nothing behind that could answer the second.
    QVERIFY(ask(*db, QStringLiteral("Lists"), QStringLiteral("x"), Row()) == Row());
}

QTEST_GUILESS_MAIN(tst_AliasDatabase)
#include "tst_aliasdatabase.moc"
