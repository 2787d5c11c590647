/*
 * Logs tag values to MySQL, with one data table for each enrolled tag. The table trendtable pairs
 * tag names with data tables, and trendkey holds the next table number. TrendThis enrols a tag,
 * AddData appends its values as time-stamped blobs, and GetDataRecordsFromTrendTable reads them
 * back. Enrolment needs both bookkeeping tables, which ScratchSql creates after emptying the
 * database. Table names enter the SQL text quoted, while tag names are bound as values.
 */
#include "mysqldatalogger.h"

#include <jorvcore/base/logtext.h>
#include <jorvlib/jorvglobalsql.h>
#include <jorvlib/liblogging.h>
#include <jorvlib/vmath.h>

#include <jorvcore/base/logtext.h>

#include <QtCore/QAtomicInt>
#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtSql/QSqlTableModel>

namespace jvl {

namespace {

// Qt keeps connection names for the whole process, so loggers in different threads need different
// numbers.
QAtomicInt connectionCounter;

// A sample stamped on a taken millisecond moves on by one; this bounds the search.
constexpr int kMaxStampTries = 1000;

// MySQL's error number for a key that is already taken. It separates a collision, which AddData
// and TrendThis can handle, from a real failure.
const char *const kDuplicateKey = "1062";

// The server's text of the query's last failure.
QString errorText(const QSqlQuery &query)
{
    return query.lastError().text();
}

bool isSafeName(const QString &name)
{
    // Identifiers cannot be bound like values, so their characters are limited before they enter a
    // statement. An empty name fails, and 64 is MySQL's own limit for table names.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_$]{1,64}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

// The base class keeps the text as UTF-8 for what(), and m_text keeps the Qt string.
MySQLDatalogger::ScratchError::ScratchError(const QString &text)
    : std::runtime_error(text.toStdString()), m_text(text)
{
}

MySQLDatalogger::MySQLDatalogger(QObject *parent) : QObject(parent) {}

// Stores the parameters only. The connection is made by OpenDatabase, or by the first call that
// asks isOpen.
MySQLDatalogger::MySQLDatalogger(QString host, QString port, QString database, QString user,
                                 QString password, QObject *parent)
    : QObject(parent), host(host), port(port), database(database), user(user), password(password)
{
}

MySQLDatalogger::~MySQLDatalogger()
{
    // The models hold copies of the connection handle. They and the member handle must be gone
    // before removeDatabase, or Qt warns that the connection is still in use.
    delete trendTable;
    delete trendKey;
    trendTable = trendKey = nullptr;
    if (connectionName.isEmpty())
        return;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

QString MySQLDatalogger::OpenDatabase(QString host, QString port, QString database, QString user,
                                      QString password)
{
    this->host = host;
    this->port = port;
    this->database = database;
    this->user = user;
    this->password = password;
    return OpenDatabase();
}

QString MySQLDatalogger::OpenDatabase()
{
    // Opening again reuses the named connection. It is closed first so that the parameters set
    // below take effect.
    if (db.isOpen())
        db.close();
    if (connectionName.isEmpty()) {
        // A connection of its own: a second logger must not replace this one's.
        connectionName = QStringLiteral("jorvtrend#%1").arg(connectionCounter.fetchAndAddOrdered(1));
        db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    }
    // A port that is not a number leaves the port as it was, which on a new connection is the
    // driver's default.
    bool isNumber = false;
    const int portNumber = port.toInt(&isNumber, 10);
    if (isNumber)
        db.setPort(portNumber);
    db.setHostName(host);
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setPassword(password);
    // The outcome is returned as display text only. Code that has to decide asks isOpen
    // afterwards.
    if (!db.open())
        return QStringLiteral("Error %1").arg(db.lastError().text());
    ReloadTables();
    return QStringLiteral("Database Open");
}

bool MySQLDatalogger::isOpen()
{
    // Asking has a side effect: a closed connection is opened again, with one attempt for each
    // call. The const method open() only looks.
    if (!db.isOpen())
        OpenDatabase();
    return db.isOpen();
}

bool MySQLDatalogger::open() const
{
    return db.isOpen();
}

QSqlTableModel *MySQLDatalogger::newDbTable(QString name)
{
    if (!isOpen())
        return nullptr;
    auto *model = new QSqlTableModel(this, db);
    model->setTable(name);
    // Edits to the model stay local until they are submitted. If select fails, the caller still
    // gets a model, only without rows.
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->select();
    return model;
}

void MySQLDatalogger::ReloadTables()
{
    // Call this with the connection open, as the methods here do: newDbTable would otherwise open
    // it, and opening reloads the tables itself.
    delete trendTable;
    trendTable = newDbTable(QStringLiteral("trendtable"));
    delete trendKey;
    trendKey = newDbTable(QStringLiteral("trendkey"));
}

QString MySQLDatalogger::qualifiedName(const QString &table) const
{
    // Both parts must pass, because both become SQL text. An empty result means refusal, and
    // callers test for it before building a statement.
    for (const QString &name : {database, table}) {
        if (!isSafeName(name)) {
            qCDebug(lcDb).noquote() << "MySQLDatalogger: refused the name" << LogSafeText(name);
            return QString();
        }
    }
    return JorvGlobalSql::QuoteIdentifier(database, db) + QLatin1Char('.')
           + JorvGlobalSql::QuoteIdentifier(table, db);
}

QString MySQLDatalogger::openTable(const QString &table)
{
    // Empty stands for both cases, no connection and a refused name, so callers need a single
    // test.
    return isOpen() ? qualifiedName(table) : QString();
}

QString MySQLDatalogger::findInTrendTable(const QString &column, const QString &value, int answerColumn)
{
    const QString bookkeeping = openTable(QStringLiteral("trendtable"));
    if (bookkeeping.isEmpty())
        return QString();
    // The column name goes into the text unbound, so it must be a fixed name from this class, as
    // both callers pass. The answer is picked by position: in the table that ScratchSql creates,
    // column 0 is the tag and column 1 its data table.
    const QString find = QStringLiteral("SELECT * FROM  %1 where %2 = ?").arg(bookkeeping, column);
    QSqlQuery query(db);
    query.prepare(find);
    query.addBindValue(value);
    if (!query.exec()) {
        qCDebug(lcDb).noquote() << tr("Database find %1").arg(find);
        return QString();
    }
    return query.next() ? query.value(answerColumn).toString() : QString();
}

QString MySQLDatalogger::TrendThis(QString subscriber)
{
    if (!isOpen())
        return QString();
    // Refused before a table number is taken: the row could not hold the name.
    const int length = subscriber.toUcs4().size();
    if (length > MaxNameLength) {
        qCWarning(lcDb).noquote() << QStringLiteral("MySQLDatalogger: the tag name '%1' has %2 characters, more than "
                                                    "the %3 that trendtable holds - not enrolled")
                                         .arg(LogSafeText(subscriber))
                                         .arg(length)
                                         .arg(MaxNameLength);
        return QString();
    }
    if (!trendTable || !trendKey)
        ReloadTables();
    if (!trendTable || !trendKey)
        return QString();
    const QString bookkeeping = qualifiedName(QStringLiteral("trendtable"));
    const QString keys = qualifiedName(QStringLiteral("trendkey"));
    if (bookkeeping.isEmpty() || keys.isEmpty())
        return QString();

    const QString find =
        QStringLiteral("SELECT * FROM  %1 where id_subscriber = ?").arg(bookkeeping);
    QSqlQuery query(db);
    query.prepare(find);
    query.addBindValue(subscriber);
    if (!query.exec()) {
        qCDebug(lcDb).noquote() << tr("Database find %1").arg(find);
        return QString();
    }
    // A tag that is already enrolled gives an empty answer, just as a failure does. Its table name
    // comes from getTableFromSub.
    if (query.next())
        return QString();

    // The number is taken and counted on in one statement, so that loggers enrolling at
    // once never get the same one (a number lost to a failure below stays unused).
    const QString take =
        QStringLiteral("UPDATE %1 SET id_trendkey = LAST_INSERT_ID(id_trendkey + 1)").arg(keys);
    const bool taken = query.exec(take);
    const int numbers = taken ? query.numRowsAffected() : 0;
    // The update has no condition and touches each row of trendkey, so the affected count shows
    // whether exactly one number is there.
    if (taken && numbers != 1) {
        qCWarning(lcDb).noquote() << QStringLiteral("MySQLDatalogger: trendkey holds %1 numbers where one belongs - "
                                                    "'%2' not enrolled")
                                         .arg(numbers)
                                         .arg(LogSafeText(subscriber));
        return QString();
    }
    // The tests run in this order and stop at the first failure, so the error text logged below
    // belongs to the statement that failed. The server keeps LAST_INSERT_ID per connection, so
    // another logger's number cannot appear here.
    if (!taken || !query.exec(QStringLiteral("SELECT LAST_INSERT_ID()")) || !query.next()) {
        qCWarning(lcDb).noquote() << QStringLiteral("MySQLDatalogger: cannot take a table number for '%1': %2")
                                         .arg(LogSafeText(subscriber), errorText(query));
        return QString();
    }
    // The statement returned the raised number, and the one taken lies just below it. With 1 in
    // trendkey, the row becomes 2 and the table is datatable1.
    const QString table = QStringLiteral("datatable%1").arg(query.value(0).toLongLong() - 1);

    const QString create =
        QStringLiteral("CREATE TABLE %1 (`id_datetime` BIGINT NOT NULL ,`id_data` BLOB NULL ,"
                       "PRIMARY KEY (`id_datetime`) )")
            .arg(qualifiedName(table));
    if (!query.exec(create)) {
        qCWarning(lcDb).noquote() << QStringLiteral("MySQLDatalogger: cannot create the data table of '%1': %2")
                                         .arg(LogSafeText(subscriber), errorText(query));
        return tr("Database create %1").arg(create);
    }
    // The subscriber is the row's key: of two loggers enrolling one tag at once, one wins
    // and the other takes its table back.
    const QString enrol =
        QStringLiteral("INSERT INTO %1 (id_subscriber, id_trendtable) VALUES (?, ?)").arg(bookkeeping);
    query.prepare(enrol);
    query.addBindValue(subscriber);
    query.addBindValue(table);
    if (!query.exec()) {
        // Read before the drop below, which replaces the query's last error. A duplicate means
        // that another logger enrolled the tag after the look-up above, and that is not worth a
        // warning.
        const bool enrolled = query.lastError().nativeErrorCode() == QLatin1String(kDuplicateKey);
        if (!enrolled)
            qCWarning(lcDb).noquote() << QStringLiteral("MySQLDatalogger: cannot enrol '%1': %2")
                                             .arg(LogSafeText(subscriber), errorText(query));
        const QString drop = QStringLiteral("DROP TABLE %1").arg(qualifiedName(table));
        if (!query.exec(drop))
            qCWarning(lcDb).noquote() << tr("Database Error  %1").arg(drop) << "-" << errorText(query);
        return QString();
    }
    // Refreshes the cached rows, so that getAllRows lists the new tag.
    trendTable->select();
    return table;
}

bool MySQLDatalogger::AddData(QString table, JorvVArray &values)
{
    const QString target = openTable(table);
    if (target.isEmpty())
        return false;
    const QString insert =
        QStringLiteral("insert into %1(id_datetime,id_data) values (:id_datetime, :id_data)").arg(target);
    const QByteArray blob = algo::vmath::ConvertToStream(values);
    // The server would cut it or refuse it, and a cut blob does not decode.
    if (blob.size() > MaxBlobBytes) {
        qCWarning(lcDb).noquote() << QStringLiteral("MySQLDatalogger: %1 values for %2 make %3 bytes, more than the "
                                                    "%4 that a data row holds - not stored")
                                         .arg(values.size())
                                         .arg(table)
                                         .arg(blob.size())
                                         .arg(MaxBlobBytes);
        return false;
    }

    // The time stamp is the key: a second sample within a millisecond, or one that meets a
    // stamp another writer took, moves on to the next free millisecond instead of being lost.
    qint64 stamp = GetCurrentGMT();
    // With a last stamp of 5000, a clock reading of 5000 or 4998 gives 5001. Stamps of one table
    // therefore keep rising here even when the clock is set back.
    const auto last = lastStamp.constFind(table);
    if (last != lastStamp.constEnd() && stamp <= last.value())
        stamp = last.value() + 1;
    QSqlQuery query(db);
    // Prepared once and bound anew for each attempt. The positions 0 and 1 follow the order of the
    // placeholders.
    query.prepare(insert);
    for (int attempt = 0; attempt < kMaxStampTries; ++attempt, ++stamp) {
        query.bindValue(0, stamp);
        query.bindValue(1, blob);
        if (query.exec()) {
            // Remembered only after the insert succeeded. The signal carries the stamp actually
            // stored, which can be later than the clock.
            lastStamp.insert(table, stamp);
            emit SignalValuesAdded(table, QDateTime::fromMSecsSinceEpoch(stamp));
            return true;
        }
        // Only a taken stamp is worth another try with the next millisecond. Other errors end the
        // search at once.
        if (query.lastError().nativeErrorCode() != QLatin1String(kDuplicateKey))
            break;
    }
    qCWarning(lcDb).noquote() << QStringLiteral("MySQLDatalogger: %1 values for %2 not stored: %3")
                                     .arg(values.size())
                                     .arg(table, errorText(query));
    return false;
}

void MySQLDatalogger::SlotAddDataBySubscriptionName(QString name, JorvVArray data)
{
    // Looks the table up with a query for each call. Data of a tag that is not enrolled is dropped
    // without a message.
    const QString table = getTableFromSub(name);
    if (!table.isEmpty())
        AddData(table, data);
}

QString MySQLDatalogger::getTableFromSub(QString subscriber)
{
    return findInTrendTable(QStringLiteral("id_subscriber"), subscriber, 1);
}

QString MySQLDatalogger::getSubFromTable(QString table)
{
    return findInTrendTable(QStringLiteral("id_trendtable"), table, 0);
}

QList<MySQLDatalogger::JorvMYSqlRecord>
MySQLDatalogger::GetDataRecordsFromTrendTable(QString table, QDateTime from, QDateTime to)
{
    QList<JorvMYSqlRecord> records;
    const QString source = openTable(table);
    if (source.isEmpty())
        return records;
    const QString select =
        QStringLiteral("SELECT * FROM  %1 where id_datetime >= ? and id_datetime <= ?").arg(source);
    QSqlQuery query(db);
    // Rows are read once from first to last, so the driver need not keep them for going back.
    query.setForwardOnly(true);
    query.prepare(select);
    // Both limits are included and are converted to the millisecond scale of the stored stamps. A
    // start later than the end finds nothing.
    query.addBindValue(GetGMTFromLocal(from));
    query.addBindValue(GetGMTFromLocal(to));
    if (!query.exec()) {
        qCDebug(lcDb).noquote() << tr("Database find %1").arg(select);
        return records;
    }
    while (query.next()) {
        JorvMYSqlRecord record;
        record.time = QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong());
        record.values = algo::vmath::ConvertToQVariantList(query.value(1).toByteArray());
        records.append(record);
    }
    return records;
}

QList<MySQLDatalogger::SqlRow> MySQLDatalogger::getAllRows()
{
    QList<SqlRow> rows;
    // Answers from the cached model without a new query, so tags that other loggers enrolled show
    // up only after the model is selected again or reloaded.
    if (!isOpen() || !trendTable)
        return rows;
    for (int i = 0; i < trendTable->rowCount(); ++i) {
        const QSqlRecord record = trendTable->record(i);
        rows.append({record.value(0).toString(), record.value(1).toString()});
    }
    return rows;
}

void MySQLDatalogger::ScratchSubscriber(QString subscriber)
{
    if (subscriber.isEmpty() || !isOpen())
        return;
    // Must come before the delete, because the row is the only link from the tag to its data
    // table.
    const QString table = getTableFromSub(subscriber);
    const QString bookkeeping = qualifiedName(QStringLiteral("trendtable"));
    if (bookkeeping.isEmpty())
        return;
    const QString remove = QStringLiteral("DELETE FROM  %1 where id_subscriber = ?").arg(bookkeeping);
    QSqlQuery query(db);
    query.prepare(remove);
    query.addBindValue(subscriber);
    // The row goes first. If this fails, the data table is left alone and the tag stays enrolled.
    if (!query.exec()) {
        qCDebug(lcDb).noquote() << tr("Database Error  %1").arg(remove);
        return;
    }
    const QString target = qualifiedName(table);
    const QString drop = QStringLiteral("DROP TABLE %1").arg(target);
    // A tag without a data table has no name to drop: that drop fails like a refused one.
    if (target.isEmpty() || !query.exec(drop))
        qCDebug(lcDb).noquote() << tr("Database Error  %1").arg(drop);
    // Forgets the stamp together with the table, and the reload takes the row out of the cached
    // model.
    lastStamp.remove(table);
    ReloadTables();
}

void MySQLDatalogger::ScratchDataTable(QString table)
{
    // A table that no tag owns gives an empty name, and ScratchSubscriber then returns at once.
    ScratchSubscriber(getSubFromTable(table));
}

void MySQLDatalogger::ScratchSql()
{
    if (!isOpen())
        return;
    if (!isSafeName(database))
        throw ScratchError(tr("Database Error droping %1").arg(database));
    const QString schema = JorvGlobalSql::QuoteIdentifier(database, db);
    QSqlQuery query(db);
    // Lists the tables of the whole database, so those that the logger did not create are dropped
    // too. MySQL commits each drop by itself: after an exception the earlier ones stay dropped.
    const QStringList tables = db.tables(QSql::Tables);
    for (const QString &table : tables) {
        const QString drop =
            QStringLiteral("drop table %1.%2").arg(schema, JorvGlobalSql::QuoteIdentifier(table, db));
        if (!query.exec(drop))
            throw ScratchError(tr("Database Error droping %1").arg(drop));
    }
    // Numbering starts again below, so names such as datatable1 return and must not inherit old
    // stamps.
    lastStamp.clear();
    const QStringList creates = {
        QStringLiteral("CREATE  TABLE %1.`trendkey` (`id_trendkey` INT NULL )").arg(schema),
        QStringLiteral("CREATE  TABLE %1.`trendtable` (`id_subscriber` VARCHAR(45) NOT NULL ,"
                       "`id_trendtable` VARCHAR(45) NULL ,PRIMARY KEY (`id_subscriber`) )")
            .arg(schema),
    };
    for (const QString &create : creates) {
        if (!query.exec(create))
            throw ScratchError(tr("Database Error Creating %1").arg(create));
    }
    // This is the single row that TrendThis counts on. Without it no table number could be taken.
    const QString first = QStringLiteral("INSERT INTO %1.`trendkey` (id_trendkey) VALUES (1)").arg(schema);
    if (!query.exec(first))
        throw ScratchError(tr("Database Error Creating %1").arg(first));
    ReloadTables();
}

qint64 MySQLDatalogger::GetCurrentGMT()
{
    // Milliseconds in UTC, so stamps do not jump when the local clock changes to or from summer
    // time.
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 MySQLDatalogger::GetGMTFromLocal(QDateTime time)
{
    // The time carries its own zone, so a local time lands on the same UTC scale as the stamps.
    return time.toMSecsSinceEpoch();
}

} // namespace jvl
