#ifndef JORV_DBS_EXCHANGE_H
#define JORV_DBS_EXCHANGE_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/jorvglobalsql.h>

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVector>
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
// Threading: CreatePublicationTable and KnowValueRows run once when the database is opened;
// every later call runs on the instance's SQL worker, one at a time, but DecideRecord, which
// needs no connection and may run on any thread; the worker serialises it with the others.
// The class has no lock of its own.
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
    // Reads the last row of every recorded tag's value table, so that DecideRecord can
    // answer a tag without reading the file (once per open database, after
    // CreatePublicationTable).
    void KnowValueRows();

    // One write a record decision leaves to do.
    struct Write
    {
        QString statement;
        QVariantList bound;
        bool record = false;          // through the prepared record statement
        bool stopsOnFailure = false;  // the writes after it depend on it
    };
    using Writes = QVector<Write>;

    // Fetches, creates or updates the record and value table of the tag `name` (a dotted
    // suffix such as ".Setup.NbrZones") and returns the name to publish under. The in-out
    // arguments carry the caller's defaults in and what the database decided out. Restored
    // values fill the shape; where a stored array is shorter, the caller's defaults stand.
    QString DefaultDatabaseRecord(QString name, int &autotrack, UserDataProperty &property,
                                  JorvVArray &values, QString &subscriber, int &subIndex,
                                  int &subCount, PropertyAction propertyAction,
                                  ValueAction valueAction);

    // DefaultDatabaseRecord's answer from what is known without reading the file, the writes
    // it would make appended to writes (for ApplyWrites, in order, on the connection's
    // thread). False, with nothing changed, when the tag's value table would have to be read:
    // its row is not known ahead (KnowValueRows not run, or the tag was answered before in
    // this session, after which stores may have changed it).
    bool DecideRecord(const QString &name, int &autotrack, UserDataProperty &property,
                      JorvVArray &values, QString &subscriber, int &subIndex, int &subCount,
                      PropertyAction propertyAction, ValueAction valueAction, QString &alias,
                      Writes &writes);
    // Carries out what DecideRecord left to write; a failed write is logged.
    void ApplyWrites(const Writes &writes);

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
    // readNow: read the value table when its row is wanted (connection's thread only); else
    // give up (false) unless the row is known ahead.
    bool decide(const QString &name, int &autotrack, UserDataProperty &property, JorvVArray &values,
                QString &subscriber, int &subIndex, int &subCount, PropertyAction propertyAction,
                ValueAction valueAction, bool readNow, QString &alias, Writes &writes);
    // The last row of a value table (empty when it has none); false when it cannot be read.
    bool lastRow(const QString &quotedTable, QSqlRecord &last) const;
    bool writeRecord(const QVariantList &bound);

    JorvGlobalSql m_database;
    QString m_tableName;
    QMap<QString, QSqlRecord> m_records;  // rkey -> record, as the file was at opening
    mutable QSet<QString> m_tables;       // the database's tables, once listed
    mutable bool m_tablesListed = false;
    // Last rows of value tables as the file was at opening; each answers its tag once.
    QHash<QString, QSqlRecord> m_valueRows;
    bool m_valueRowsKnown = false;
    // The record of a tag, inserted or replaced: prepared at its first use.
    std::shared_ptr<QSqlQuery> m_writeRecord;
};

} // namespace vtype3
} // namespace jvl

#endif // JORV_DBS_EXCHANGE_H
