#ifndef JORV_DBS_EXCHANGE_H
#define JORV_DBS_EXCHANGE_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/jorvglobalsql.h>

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtSql/QSqlRecord>

#include <memory>

QT_BEGIN_NAMESPACE
class QSqlQuery;
QT_END_NAMESPACE

namespace jvl {
namespace vtype3 {

// The tag records and value tables of one instance database.
//
// Table "JorvPublications" holds one record per tag ever created (rkey, alias, desc,
// columns, rows, global, autotrack, subscriber, subindex, subcount); each tag has a value
// table named like its key (datetime, datatype, dataTypeTable, datablob) whose blob is the
// value blob of vmath. Values are always bound, identifiers quoted with AddQuotes.
//
// Threading: CreatePublicationTable runs once when the database is opened; every later call
// runs on the instance's SQL worker, one at a time. The class has no lock of its own.
class JORV3LIB_EXPORT DBS_Exchange
{
public:
    // Both take any int from a caller or a stored record: a fixed underlying type makes
    // every such value a valid one, and the values not named behave as documented.
    enum PropertyAction : int {
        PropertyOverwrite = 0,        // rewrite the record from the caller (any value but 1, 2)
        PropertyKeep = 1,             // the stored record wins; rewritten only on a new shape
        PropertyKeepRenewValues = 2,  // as 1; a rewritten record also takes the caller's values
    };
    enum ValueAction : int {
        ValueReset = 0,    // drop the value table and create it from the caller's values
        ValueKeep = 1,     // restore the stored values, or store the caller's (any value but 0, 3)
        ValueDiscard = 3,  // drop the value table; the tag keeps none
    };

    DBS_Exchange() = default;
    explicit DBS_Exchange(const QSqlDatabase &database);
    DBS_Exchange(const DBS_Exchange &) = default;
    DBS_Exchange(DBS_Exchange &&) = default;
    DBS_Exchange &operator=(const DBS_Exchange &) = default;
    DBS_Exchange &operator=(DBS_Exchange &&) = default;

    // Why an opened file cannot serve as an instance database, read without writing: it is
    // no database, its schema does not parse, or its record table lacks the columns above.
    // Empty when it can.
    static QString SchemaFault(const QSqlDatabase &database, const QString &recordTable);
    // Makes sure the record table exists and caches its rows (once per open database).
    bool CreatePublicationTable(QString name);

    // Fetches, creates or updates the record and value table of the tag `name` (a dotted
    // suffix such as ".Setup.NbrZones") and returns the name to publish under. The in-out
    // arguments carry the caller's defaults in and what the database decided out. Restored
    // values fill the shape; where a stored array is shorter, the caller's defaults stand.
    QString DefaultDatabaseRecord(QString name, int &autotrack, UserDataProperty &property,
                                  JorvVArray &values, QString &subscriber, int &subIndex,
                                  int &subCount, PropertyAction propertyAction,
                                  ValueAction valueAction);

    const JorvGlobalSql &connection() const { return m_database; }
    QString tableName() const { return m_tableName; }

    // The tag key: the tag name with every "." replaced by "_".
    static QString KeyOf(const QString &name);
    // Current local time of day as the value tables store it ("hh:mm:ss").
    static QString TimeOfDay();
    // Whether an ordinary table of exactly this name exists. The database's tables are
    // listed once; the ones this class creates or drops later are kept in the set (no
    // one else creates or drops tables in an instance database).
    bool HasTable(const QString &table) const;

private:
    QSqlRecord getKey(const QString &key) const;
    bool execTable(const QString &statement, const QString &table, bool created);

    JorvGlobalSql m_database;
    QString m_tableName;
    QMap<QString, QSqlRecord> m_records;  // rkey -> record, as the file was at opening
    mutable QSet<QString> m_tables;       // the database's tables, once listed
    mutable bool m_tablesListed = false;
    // The record of a tag, inserted or replaced: prepared at its first use.
    std::shared_ptr<QSqlQuery> m_writeRecord;
};

} // namespace vtype3
} // namespace jvl

#endif // JORV_DBS_EXCHANGE_H
