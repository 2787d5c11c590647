#ifndef JORV_ALIASDATABASE_H
#define JORV_ALIASDATABASE_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/jorvglobalsql.h>

#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QReadWriteLock>
#include <QtCore/QString>
#include <QtSql/QSqlRecord>

QT_BEGIN_NAMESPACE
class QSqlTableModel;
QT_END_NAMESPACE

namespace jvl {

// Named lists of aliases in an SQL database. Each list is a table of its own:
//   real_name TEXT primary key, enabled INT, alias TEXT, publish_or_subscriber TEXT,
//   user_data_string TEXT, user_data_int INT
// defaultAlias answers the stored row of a name, or stores the caller's values as its row.
//
// Every operation holds one recursive lock, so calls from several threads are serialised.
// The object is the database handle (a JorvGlobalSql).
class JORV3LIB_EXPORT AliasDataBase : public JorvGlobalSql
{
public:
    // Takes the handle; existing lists are not loaded.
    explicit AliasDataBase(const QSqlDatabase &database);
    // Opens the database through a connection of its own and loads every list. A failure to
    // open is logged; every list then answers the caller's values.
    AliasDataBase(QString databaseName, QString password, QString host, QString user, QString driver);
    virtual ~AliasDataBase();

    AliasDataBase(const AliasDataBase &) = delete;
    AliasDataBase &operator=(const AliasDataBase &) = delete;

    // Makes sure the list `name` exists and is loaded.
    void CreateTable(const QString &name);
    // The stored row of realName in the list `table`, written into the arguments; without a
    // stored row, the arguments are stored as the row and left as they are.
    void defaultAlias(const QString &table, const QString &realName, bool &enabled, QString &alias,
                      QString &publishOrSubscriber, QString &userString, int &userInt);

private:
    void loadTable(const QString &name);

    // List name -> its table model (owned, manual submission) and its rows by real_name.
    QMap<QString, QPair<QSqlTableModel *, QMap<QString, QSqlRecord>>> tables;
    QReadWriteLock lock{QReadWriteLock::Recursive};
    QString ownConnection;  // the connection this object added, removed again at the end
};

} // namespace jvl

#endif // JORV_ALIASDATABASE_H
