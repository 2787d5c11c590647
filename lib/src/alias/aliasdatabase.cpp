/*
 * Keeps alias lists in memory and writes new rows through to their SQL tables. The connecting
 * constructor opens the database and loads each table into a model plus a map of rows by real
 * name. Lookups are answered from that map, and the model is used only to add a row the map lacks.
 * Both share one lock, taken again when a lookup first has to create its list. On destruction the
 * models go first, then the handle, then the connection.
 */
#include "aliasdatabase.h"

#include <jorvlib/liblogging.h>

#include <QtCore/QAtomicInt>
#include <QtCore/QDebug>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlTableModel>

namespace jvl {

namespace {

// Two objects on one database each get a connection of their own: Qt replaces a connection
// added again under the same name, which would cut off the earlier object.
QAtomicInt connectionCounter;

// Positions of the columns in a record. They must follow the column order of the create statement
// in CreateTable, because rows are read and written by position.
enum Column { RealName, Enabled, Alias, PublishOrSubscriber, UserString, UserInt };

} // namespace

// ownConnection stays empty here, which tells the destructor to leave the caller's connection in
// place.
AliasDataBase::AliasDataBase(const QSqlDatabase &database) : JorvGlobalSql(database) {}

AliasDataBase::AliasDataBase(QString databaseName, QString password, QString host, QString user,
                             QString driver)
{
    ownConnection = QStringLiteral("%1#alias%2").arg(databaseName).arg(connectionCounter.fetchAndAddOrdered(1));
    JorvGlobalSql::operator=(QSqlDatabase::addDatabase(driver, ownConnection));

    QWriteLocker locker(&lock);
    setDatabaseName(databaseName);
    setHostName(host);
    setUserName(user);
    setPassword(password);
    // After a failed open no table is loaded, and later calls work on lists that exist in memory
    // only.
    if (!open()) {
        qCDebug(lcDb).noquote() << "AliasDatabase failed" << databaseName;
        return;
    }
    const QStringList names = QSqlDatabase::tables(QSql::Tables);
    for (const QString &name : names)
        loadTable(name);
}

// The order matters: each model holds a copy of the database handle and this object is one itself.
// Qt expects no handle to be in use when removeDatabase runs, so the models are deleted and this
// handle is replaced by an empty one first.
AliasDataBase::~AliasDataBase()
{
    {
        QWriteLocker locker(&lock);
        for (auto &entry : tables)
            delete entry.first;
        tables.clear();
    }
    if (ownConnection.isEmpty())
        return;
    close();
    JorvGlobalSql::operator=(QSqlDatabase());
    QSqlDatabase::removeDatabase(ownConnection);
}

// Runs with the lock already held by the constructor. The model fetches rows in batches, so
// fetchMore repeats until the table is complete; otherwise rowCount would miss later rows.
void AliasDataBase::loadTable(const QString &name)
{
    auto *model = new QSqlTableModel(nullptr, *this);
    model->setTable(QuoteIdentifier(name, *this));
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->select();
    while (model->canFetchMore())
        model->fetchMore();
    QMap<QString, QSqlRecord> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QSqlRecord record = model->record(row);
        rows.insert(record.value(RealName).toString(), record);
    }
    tables.insert(name, qMakePair(model, rows));
}

void AliasDataBase::CreateTable(const QString &name)
{
    QWriteLocker locker(&lock);
    if (tables.contains(name))
        return;
    const QString quoted = QuoteIdentifier(name, *this);
    // An existing table makes the statement fail harmlessly.
    QSqlQuery query(*this);
    query.exec(QStringLiteral("create table ") + quoted
               + QStringLiteral("(real_name TEXT primary key, enabled INT, alias TEXT, "
                                "publish_or_subscriber TEXT, user_data_string TEXT, user_data_int INT)"));
    auto *model = new QSqlTableModel(nullptr, *this);
    model->setTable(quoted);
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->select();
    tables.insert(name, qMakePair(model, QMap<QString, QSqlRecord>()));
}

void AliasDataBase::defaultAlias(const QString &table, const QString &realName, bool &enabled,
                                 QString &alias, QString &publishOrSubscriber, QString &userString,
                                 int &userInt)
{
    // CreateTable locks again further down, which works because the lock is recursive.
    QWriteLocker locker(&lock);
    if (!tables.contains(table))
        CreateTable(table);
    const auto entry = tables.find(table);
    if (entry == tables.end()) {
        qCDebug(lcDb).noquote() << "AliasDatabase Corrupt";
        return;
    }
    QSqlTableModel *model = entry->first;
    QMap<QString, QSqlRecord> &rows = entry->second;

    const auto stored = rows.constFind(realName);
    if (stored == rows.constEnd()) {
        // An empty record with the table's columns; inserting at -1 appends it, and submitAll is
        // needed because the model uses manual submission.
        QSqlRecord record = model->record();
        record.setValue(RealName, realName);
        record.setValue(Enabled, enabled ? 1 : 0);
        record.setValue(Alias, alias);
        record.setValue(PublishOrSubscriber, publishOrSubscriber);
        record.setValue(UserString, userString);
        record.setValue(UserInt, userInt);
        model->insertRecord(-1, record);
        model->submitAll();
        rows.insert(realName, record);
        return;
    }
    // A row the database could not describe (it did not open) has nothing to answer with.
    if (stored->count() <= UserInt)
        return;
    enabled = stored->value(Enabled).toBool();
    alias = stored->value(Alias).toString();
    publishOrSubscriber = stored->value(PublishOrSubscriber).toString();
    userString = stored->value(UserString).toString();
    // A stored value that is no integer leaves userInt as the caller passed it.
    bool isInt = false;
    const int value = stored->value(UserInt).toInt(&isInt);
    if (isInt)
        userInt = value;
}

} // namespace jvl
