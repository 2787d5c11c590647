#include "mysqldatalogger.h"

#include <jorvcore/base/logtext.h>
#include <jorvlib/jorvglobalsql.h>
#include <jorvlib/liblogging.h>
#include <jorvlib/vmath.h>

#include <QtCore/QAtomicInt>
#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtSql/QSqlTableModel>

namespace jvl {

namespace {

QAtomicInt connectionCounter;

// A sample stamped on a taken millisecond moves on by one; this bounds the search.
constexpr int kMaxStampTries = 1000;

const char *const kDuplicateKey = "1062";

bool isSafeName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_$]{1,64}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

MySQLDatalogger::ScratchError::ScratchError(const QString &text)
    : std::runtime_error(text.toStdString()), m_text(text)
{
}

MySQLDatalogger::MySQLDatalogger(QObject *parent) : QObject(parent) {}

MySQLDatalogger::MySQLDatalogger(QString host, QString port, QString database, QString user,
                                 QString password, QObject *parent)
    : QObject(parent), host(host), port(port), database(database), user(user), password(password)
{
}

MySQLDatalogger::~MySQLDatalogger()
{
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
    if (db.isOpen())
        db.close();
    if (connectionName.isEmpty()) {
        // A connection of its own: a second logger must not replace this one's.
        connectionName = QStringLiteral("jorvtrend#%1").arg(connectionCounter.fetchAndAddOrdered(1));
        db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    }
    bool isNumber = false;
    const int portNumber = port.toInt(&isNumber, 10);
    if (isNumber)
        db.setPort(portNumber);
    db.setHostName(host);
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setPassword(password);
    if (!db.open())
        return QStringLiteral("Error %1").arg(db.lastError().text());
    ReloadTables();
    return QStringLiteral("Database Open");
}

bool MySQLDatalogger::isOpen()
{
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
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->select();
    return model;
}

void MySQLDatalogger::ReloadTables()
{
    delete trendTable;
    trendTable = newDbTable(QStringLiteral("trendtable"));
    delete trendKey;
    trendKey = newDbTable(QStringLiteral("trendkey"));
}

QString MySQLDatalogger::qualifiedName(const QString &table) const
{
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
    return isOpen() ? qualifiedName(table) : QString();
}

QString MySQLDatalogger::findInTrendTable(const QString &column, const QString &value, int answerColumn)
{
    const QString bookkeeping = openTable(QStringLiteral("trendtable"));
    if (bookkeeping.isEmpty())
        return QString();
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
    if (!trendTable || !trendKey)
        ReloadTables();
    if (!trendTable || !trendKey)
        return QString();
    const QString bookkeeping = qualifiedName(QStringLiteral("trendtable"));
    if (bookkeeping.isEmpty())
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
    if (query.next())
        return QString();

    // Another logger on the schema may have taken a number since the model was loaded.
    trendKey->select();
    bool isNumber = false;
    const int n = trendKey->record(0).value(0).toInt(&isNumber);
    if (!isNumber)
        return QString();
    const QString table = QStringLiteral("datatable%1").arg(n);

    QSqlRecord next = trendKey->record(0);
    next.setValue(0, n + 1);
    trendKey->removeRow(0);
    trendKey->insertRecord(-1, next);
    trendKey->submitAll();

    const QString create =
        QStringLiteral("CREATE TABLE %1 (`id_datetime` BIGINT NOT NULL ,`id_data` BLOB NULL ,"
                       "PRIMARY KEY (`id_datetime`) )")
            .arg(qualifiedName(table));
    if (!query.exec(create))
        return tr("Database create %1").arg(create);
    QSqlRecord row = trendTable->record();
    row.setValue(0, subscriber);
    row.setValue(1, table);
    trendTable->insertRecord(-1, row);
    trendTable->submitAll();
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

    // The time stamp is the key: a second sample within a millisecond, or one that meets a
    // stamp another writer took, moves on to the next free millisecond instead of being lost.
    qint64 stamp = GetCurrentGMT();
    const auto last = lastStamp.constFind(table);
    if (last != lastStamp.constEnd() && stamp <= last.value())
        stamp = last.value() + 1;
    QSqlQuery query(db);
    query.prepare(insert);
    for (int attempt = 0; attempt < kMaxStampTries; ++attempt, ++stamp) {
        query.bindValue(0, stamp);
        query.bindValue(1, blob);
        if (query.exec()) {
            lastStamp.insert(table, stamp);
            emit SignalValuesAdded(table, QDateTime::fromMSecsSinceEpoch(stamp));
            return true;
        }
        if (query.lastError().nativeErrorCode() != QLatin1String(kDuplicateKey))
            break;
    }
    qCDebug(lcDb).noquote() << tr("Database find %1").arg(insert);
    return false;
}

void MySQLDatalogger::SlotAddDataBySubscriptionName(QString name, JorvVArray data)
{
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
    query.setForwardOnly(true);
    query.prepare(select);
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
    const QString table = getTableFromSub(subscriber);
    const QString bookkeeping = qualifiedName(QStringLiteral("trendtable"));
    if (bookkeeping.isEmpty())
        return;
    const QString remove = QStringLiteral("DELETE FROM  %1 where id_subscriber = ?").arg(bookkeeping);
    QSqlQuery query(db);
    query.prepare(remove);
    query.addBindValue(subscriber);
    if (!query.exec()) {
        qCDebug(lcDb).noquote() << tr("Database Error  %1").arg(remove);
        return;
    }
    const QString target = qualifiedName(table);
    const QString drop = QStringLiteral("DROP TABLE %1").arg(target);
    // A tag without a data table has no name to drop: that drop fails like a refused one.
    if (target.isEmpty() || !query.exec(drop))
        qCDebug(lcDb).noquote() << tr("Database Error  %1").arg(drop);
    lastStamp.remove(table);
    ReloadTables();
}

void MySQLDatalogger::ScratchDataTable(QString table)
{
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
    const QStringList tables = db.tables(QSql::Tables);
    for (const QString &table : tables) {
        const QString drop =
            QStringLiteral("drop table %1.%2").arg(schema, JorvGlobalSql::QuoteIdentifier(table, db));
        if (!query.exec(drop))
            throw ScratchError(tr("Database Error droping %1").arg(drop));
    }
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
    ReloadTables();
    if (!trendKey)
        return;
    QSqlRecord first = trendKey->record();
    first.setValue(0, 1);
    trendKey->insertRecord(-1, first);
    trendKey->submitAll();
}

qint64 MySQLDatalogger::GetCurrentGMT()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 MySQLDatalogger::GetGMTFromLocal(QDateTime time)
{
    return time.toMSecsSinceEpoch();
}

} // namespace jvl
