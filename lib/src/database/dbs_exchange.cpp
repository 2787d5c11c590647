/*
 * Keeps each tag's record and values in the instance database: one row per tag in a shared record
 * table, and a value table per tag named by its key. CreatePublicationTable reads the records,
 * KnowValueRows then reads the last value rows, and decide merges what is stored with what the
 * caller passes and lists the writes that follow from it. DefaultDatabaseRecord carries those
 * writes out at once, while DecideRecord works from memory and leaves them to a later ApplyWrites.
 * The cached table names, records and value rows have no lock here, so calls on one exchange must
 * not overlap.
 */
#include <jorvlib/dbs_exchange.h>

#include <jorvlib/liblogging.h>
#include <jorvlib/sqlproxy_p.h>
#include <jorvlib/vmath.h>

#include <QtCore/QDateTime>
#include <QtCore/QTime>
#include <QtSql/QSqlField>

#include <limits>

namespace jvl {
namespace vtype3 {

using Internal::ExecBound;
using Internal::LogProxy;
using Internal::LogQueryFailed;

namespace {

// A record whose columns x rows ask for more values than this is treated as damaged:
// restoring it would allocate that many values.
constexpr qint64 kMaxShapeValues = 1 << 24;

// Leaves out untouched when v does not convert, so an unreadable number in a record keeps the
// value the caller came with.
bool toInt(const QVariant &v, int &out)
{
    bool ok = false;
    const int x = v.toInt(&ok);
    if (ok)
        out = x;
    return ok;
}

bool isPropertyKeep(DBS_Exchange::PropertyAction action)
{
    return action == DBS_Exchange::PropertyKeep || action == DBS_Exchange::PropertyKeepRenewValues;
}

// The first value decides the name; type counts only for an empty array. Qt gives null for a type
// it does not know, which becomes "Invalid".
QString typeNameOf(const JorvVArray &values, int type)
{
    const char *name = values.isEmpty() ? QMetaType::typeName(type) : values[0].typeName();
    return name ? QString::fromLatin1(name) : QStringLiteral("Invalid");
}

} // namespace

DBS_Exchange::DBS_Exchange(const QSqlDatabase &database) : m_database(database) {}

// The key names both the record row and the value table. Names that differ only in dots and
// underscores share a key: pump.speed and pump_speed both give pump_speed.
QString DBS_Exchange::KeyOf(const QString &name)
{
    QString key = name;
    key.replace(QLatin1Char('.'), QLatin1Char('_'));
    return key;
}

QString DBS_Exchange::TimeOfDay()
{
    // Local time from the zone's offset to UTC, looked up only when a new minute has begun
    // (zones change their offsets on whole minutes): looking up local time re-reads the zone
    // file, and a busy worker asks many times a second. The text is made once a second.
    struct Cache
    {
        // No real time equals the minimum, so the first call on a thread fills in both the offset
        // and the text.
        qint64 minute = std::numeric_limits<qint64>::min();
        qint64 second = std::numeric_limits<qint64>::min();
        int offset = 0;
        QString text;
    };
    thread_local Cache cache;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Rounds down before 1970 too, where plain division would round towards zero: -1 gives (-1 -
    // 59) / 60 = -1, not 0.
    const qint64 minute = now >= 0 ? now / 60 : (now - 59) / 60;
    if (minute != cache.minute) {
        cache.minute = minute;
        cache.offset = QDateTime::fromSecsSinceEpoch(now, Qt::LocalTime).offsetFromUtc();
        cache.second = std::numeric_limits<qint64>::min();
    }
    if (now != cache.second) {
        cache.second = now;
        const qint64 local = now + cache.offset;
        // A negative remainder stays negative in C++, so a day is added and the remainder taken
        // again: a local time of -1 gives 86399, the last second of the day.
        const int ofDay = int(((local % 86400) + 86400) % 86400);
        cache.text = QTime::fromMSecsSinceStartOfDay(ofDay * 1000).toString(Qt::TextDate);
    }
    return cache.text;
}

// Answers from m_tables after the first listing. The database is not asked again, so code that
// creates or drops a table must keep the set in step, as execTable and decide do.
bool DBS_Exchange::HasTable(const QString &table) const
{
    // Listing every table per tag made opening an instance quadratic in its tags.
    if (!m_tablesListed) {
        const QStringList tables = m_database.tables(QSql::Tables);
        m_tables = QSet<QString>(tables.begin(), tables.end());
        // A closed database lists no tables, so the list counts as read only when the database is
        // open; otherwise the next call asks again.
        m_tablesListed = m_database.isOpen();
    }
    return m_tables.contains(table);
}

// The cached set changes only after the statement has succeeded, so a failed CREATE does not make
// HasTable report the table.
bool DBS_Exchange::execTable(const QString &statement, const QString &table, bool created)
{
    if (!ExecBound(m_database, statement))
        return false;
    if (created)
        m_tables.insert(table);
    else
        m_tables.remove(table);
    return true;
}

// An unknown key gives an empty record, which decide takes to mean that the tag has none.
QSqlRecord DBS_Exchange::getKey(const QString &key) const
{
    return m_records.value(key);
}

// Returns the fault as text, or an empty string when there is none. A missing record table is no
// fault, since CreatePublicationTable creates it.
QString DBS_Exchange::SchemaFault(const QSqlDatabase &database, const QString &recordTable)
{
    // Reading the schema parses every entry of it: a garbage file or a damaged entry fails here.
    QSqlQuery schema(database);
    schema.setForwardOnly(true);
    if (!schema.exec(QStringLiteral("SELECT name, sql FROM sqlite_master")))
        return schema.lastError().text();
    bool hasRecordTable = false;
    // Runs to the end even once the table is found: an error at a later entry ends the loop and
    // shows only in lastError().
    while (schema.next())
        hasRecordTable = hasRecordTable || schema.value(0).toString() == recordTable;
    if (schema.lastError().isValid())
        return schema.lastError().text();
    if (!hasRecordTable)
        return QString();

    static const QStringList expected{
        QStringLiteral("rkey"),      QStringLiteral("alias"),     QStringLiteral("desc"),
        QStringLiteral("columns"),   QStringLiteral("rows"),      QStringLiteral("global"),
        QStringLiteral("autotrack"), QStringLiteral("subscriber"), QStringLiteral("subindex"),
        QStringLiteral("subcount")};
    QSqlQuery columns(database);
    columns.setForwardOnly(true);
    if (!columns.exec(QStringLiteral("PRAGMA table_info(") + JorvGlobalSql::AddQuotes(recordTable)
                      + QLatin1Char(')')))
        return columns.lastError().text();
    // table_info gives one row per column in table order, with the name in field 1. Only the first
    // ten names are compared, so further columns after them are accepted.
    QStringList found;
    while (columns.next())
        found.append(columns.value(1).toString());
    // The records are read by position: the columns must be these, in this order.
    if (found.mid(0, expected.size()) != expected) {
        return QStringLiteral("table %1 has the columns (%2), not (%3)")
            .arg(recordTable, found.join(QStringLiteral(", ")), expected.join(QStringLiteral(", ")));
    }
    return QString();
}

bool DBS_Exchange::CreatePublicationTable(QString name)
{
    m_tableName = name;
    // The prepared statement has the table name in its text, so it cannot serve another table.
    m_writeRecord.reset();
    const QString quoted = JorvGlobalSql::AddQuotes(name);
    if (!HasTable(name)) {
        execTable(QStringLiteral("CREATE TABLE ") + quoted
                      + QStringLiteral(" (rkey TEXT PRIMARY KEY, alias TEXT, desc TEXT, columns INT,"
                                       " rows INT, global INT, autotrack INT, subscriber TEXT,"
                                       " subindex INT, subcount INT)"),
                  name, true);
        return true;
    }
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    const QString statement = QStringLiteral("SELECT * FROM ") + quoted;
    if (!query.exec(statement)) {
        qCDebug(lcDb).noquote() << "SQLPROXY:" << "SQL model last error:" << query.lastError().text();
        return true;
    }
    // Cleared only after the query has succeeded: a failed one leaves the earlier records in
    // place.
    m_records.clear();
    while (query.next()) {
        const QSqlRecord record = query.record();
        m_records.insert(record.value(0).toString(), record);
    }
    return true;
}

// Reads ahead what DecideRecord needs, so it must follow CreatePublicationTable, which fills
// m_records. A table without rows is remembered as an empty row, which is still an answer; a table
// that cannot be read gets no entry, and DecideRecord then declines that tag.
void DBS_Exchange::KnowValueRows()
{
    if (!m_database.isOpen())
        return;
    HasTable(m_tableName);  // lists the tables
    // One read transaction for all: each table read on its own would take the lock anew.
    const bool inTransaction = m_database.transaction();
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        QSqlRecord last;
        if (m_tables.contains(it.key()) && lastRow(JorvGlobalSql::AddQuotes(it.key()), last))
            m_valueRows.insert(it.key(), last);
    }
    if (inTransaction)
        m_database.commit();
    m_valueRowsKnown = m_tablesListed;
}

// Steps through the whole table and keeps the final row the query yields. True with an empty last
// means a table without rows; false means the query failed and last is unchanged.
bool DBS_Exchange::lastRow(const QString &quotedTable, QSqlRecord &last) const
{
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM ") + quotedTable)) {
        qCDebug(lcDb).noquote() << "SQLPROXY:" << "SQL model last error:" << query.lastError().text();
        return false;
    }
    last = QSqlRecord();
    while (query.next())
        last = query.record();
    return true;
}

// bound must hold the ten values in the statement's column order, as decide builds them. rkey is
// the primary key, so REPLACE swaps a tag's existing row for the new one instead of failing.
bool DBS_Exchange::writeRecord(const QVariantList &bound)
{
    const QString statement = QStringLiteral("INSERT OR REPLACE INTO ") + JorvGlobalSql::AddQuotes(m_tableName)
        + QStringLiteral(" (rkey,alias,desc,columns,rows,global,autotrack,subscriber,"
                         "subindex,subcount) VALUES (?,?,?,?,?,?,?,?,?,?)");
    if (!m_writeRecord) {
        auto query = std::make_shared<QSqlQuery>(m_database);
        if (!query->prepare(statement)) {
            LogQueryFailed(statement, query->lastError());
            return false;
        }
        // Kept only after a successful prepare, so a failed one is tried again at the next call.
        m_writeRecord = query;
    }
    for (int i = 0; i < bound.size(); ++i)
        m_writeRecord->bindValue(i, bound.at(i));
    const bool ok = m_writeRecord->exec();
    if (!ok)
        LogQueryFailed(statement, m_writeRecord->lastError());
    // Lets go of locks and cursors between runs while the statement stays prepared.
    m_writeRecord->finish();
    return ok;
}

// The order matters: a value table is dropped, created, then filled. DROP and CREATE end the list
// when they fail, since an INSERT after a failed CREATE would have no table to go into.
void DBS_Exchange::ApplyWrites(const Writes &writes)
{
    for (const Write &write : writes) {
        const bool ok = write.record ? writeRecord(write.bound)
                                     : ExecBound(m_database, write.statement, write.bound);
        if (!ok && write.stopsOnFailure)
            return;
    }
}

QString DBS_Exchange::DefaultDatabaseRecord(QString name, int &autotrack, UserDataProperty &property,
                                            JorvVArray &values, QString &subscriber, int &subIndex,
                                            int &subCount, PropertyAction propertyAction,
                                            ValueAction valueAction)
{
    QString alias;
    Writes writes;
    // With readNow set, decide has no path that returns false, so the result needs no check.
    decide(name, autotrack, property, values, subscriber, subIndex, subCount, propertyAction,
           valueAction, true, alias, writes);
    ApplyWrites(writes);
    return alias;
}

// False means the answer needs the file; the caller's arguments are then still untouched, so the
// same request can go to DefaultDatabaseRecord. After true the writes must still be applied in
// order, because the cached table names already count them as done.
bool DBS_Exchange::DecideRecord(const QString &name, int &autotrack, UserDataProperty &property,
                                JorvVArray &values, QString &subscriber, int &subIndex,
                                int &subCount, PropertyAction propertyAction,
                                ValueAction valueAction, QString &alias, Writes &writes)
{
    if (!m_valueRowsKnown)
        return false;
    return decide(name, autotrack, property, values, subscriber, subIndex, subCount,
                  propertyAction, valueAction, false, alias, writes);
}

// The record phase settles alias, shape, subscription and tracking; the value phase then drops,
// creates, renews or reads the value table by that shape. The reference arguments come in as the
// caller's defaults and go out as what the tag is to use. Every return of false comes before the
// first of them is changed.
bool DBS_Exchange::decide(const QString &name, int &autotrack, UserDataProperty &property,
                          JorvVArray &values, QString &subscriber, int &subIndex, int &subCount,
                          PropertyAction propertyAction, ValueAction valueAction, bool readNow,
                          QString &alias, Writes &writes)
{
    const QString key = KeyOf(name);
    const QString quotedKey = JorvGlobalSql::AddQuotes(key);
    bool exists = HasTable(key);
    const bool keepsValues = valueAction != ValueReset && valueAction != ValueDiscard;

    // The value table's last row, wanted when its values are kept. A row known from the
    // opening answers once: the tag's stores change the file after that.
    QSqlRecord last;
    bool readFailed = false;
    if (keepsValues && exists) {
        const auto known = m_valueRows.find(key);
        if (!readNow && known == m_valueRows.end())
            return false;
        if (known != m_valueRows.end()) {
            last = known.value();
            m_valueRows.erase(known);
        }
        if (readNow)
            readFailed = !lastRow(quotedKey, last);
    }

    // Record phase.
    alias = name;
    const QSqlRecord record = getKey(key);
    const bool hasRecord = !record.isEmpty();
    bool dirty = true;

    // The subscription is taken from the record under every property action, so a record rewritten
    // with the caller's properties still names the same followed tag.
    if (hasRecord) {
        subscriber = record.value(7).toString();
        toInt(record.value(8), subIndex);
        toInt(record.value(9), subCount);
    }
    if (hasRecord && isPropertyKeep(propertyAction)) {
        dirty = false;
        alias = record.value(1).toString();
        property.description = record.value(2).toString();
        // A caller whose shape fits its values wins: 2 x 3 with 6 values against a stored 2 x 2
        // keeps 2 x 3 and marks the record for rewriting. Otherwise the stored shape is adopted: 2
        // x 3 with a single value takes the stored 2 x 2. The product is 64-bit so that large
        // factors do not overflow.
        if (qint64(property.columns) * property.rows == values.size()) {
            int stored = 0;
            if (toInt(record.value(3), stored) && stored != property.columns)
                dirty = true;
            if (toInt(record.value(4), stored) && stored != property.rows)
                dirty = true;
        } else {
            toInt(record.value(3), property.columns);
            toInt(record.value(4), property.rows);
        }
        property.global = record.value(5).toBool();
        toInt(record.value(6), autotrack);
    }
    // Comes after the merge, so the row written mixes stored fields with the caller's. It is left
    // out when the stored record already agrees.
    if (dirty) {
        Write write;
        write.record = true;
        write.bound = QVariantList{key, alias, property.description, property.columns, property.rows,
                                   property.global ? 1 : 0, autotrack, subscriber, subIndex, subCount};
        writes.append(write);
    }

    // Value phase.
    if (!keepsValues && exists) {
        // Clearing exists sends a reset on to the branch that creates the table anew, while a
        // discard returns just below with no value table at all.
        writes.append(Write{QStringLiteral("DROP TABLE ") + quotedKey, {}, false, true});
        m_tables.remove(key);
        exists = false;
    }
    if (valueAction == ValueDiscard)
        return true;

    // 4096 x 4096 = 16777216 is just accepted; 5000 x 5000 = 25000000 is refused. A refused shape
    // counts as 0, so the length comes from the caller's values or, without any, from the stored
    // ones.
    qint64 shape = qint64(property.columns) * property.rows;
    if (shape < 0 || shape > kMaxShapeValues) {
        LogProxy(QStringLiteral("record shape of '%1' (%2 x %3) refused, the tag keeps its own")
                     .arg(key).arg(property.columns).arg(property.rows));
        shape = 0;
    }
    int n = int(shape);
    if (!values.isEmpty()) {
        property.type = values[0].userType();
        n = qMax(n, values.size());
    }

    if (n >= 1 && !exists) {
        writes.append(Write{QStringLiteral("CREATE TABLE ") + quotedKey
                                + QStringLiteral(" (datetime TEXT, datatype TEXT,"
                                                 " dataTypeTable TEXT, datablob BLOB)"),
                            {}, false, true});
        m_tables.insert(key);
        // An untracked tag gets a row with a null blob. A later opening that keeps values finds
        // the blob empty and leaves the caller's defaults standing.
        const QVariant blob = autotrack != 0 ? QVariant(algo::vmath::ConvertToStream(values))
                                             : QVariant(QVariant::ByteArray);
        writes.append(Write{QStringLiteral("INSERT INTO ") + quotedKey
                                + QStringLiteral(" (datetime, datatype, dataTypeTable, datablob)"
                                                 " VALUES (?,?,?,?)"),
                            {TimeOfDay(), typeNameOf(values, property.type), QStringLiteral("Not used"), blob},
                            false, false});
        return true;
    }
    // Reached when the shape is 0 and the caller has no values either, so there is nothing to
    // create a table for.
    if (!exists) {
        LogProxy(QStringLiteral("ERROR database askew '%1' does not exist!!!").arg(key));
        return true;
    }
    if (readFailed || last.isEmpty())
        return true;  // a value table without rows is never filled again

    // dirty here means that the shape changed or no record existed. The caller's values then
    // replace the stored ones and are not overwritten by a restore; with an unchanged record the
    // code goes on to restore as usual.
    if (propertyAction == PropertyKeepRenewValues && dirty) {
        // Write the last row, renewed, over the first one.
        QStringList assignments;
        QVariantList bound;
        // Columns other than the time and the blob are bound to their own old values, so the
        // statement works for whatever columns the table has.
        for (int i = 0; i < last.count(); ++i) {
            const QString field = last.fieldName(i);
            assignments << JorvGlobalSql::AddQuotes(field) + QStringLiteral(" = ?");
            if (field == QLatin1String("datetime"))
                bound << TimeOfDay();
            else if (field == QLatin1String("datablob") && last.count() >= 4)
                bound << algo::vmath::ConvertToStream(values);
            else
                bound << last.value(i);
        }
        writes.append(Write{QStringLiteral("UPDATE ") + quotedKey + QStringLiteral(" SET ")
                                + assignments.join(QStringLiteral(", "))
                                + QStringLiteral(" WHERE rowid = (SELECT min(rowid) FROM ") + quotedKey
                                + QStringLiteral(")"),
                            bound, false, false});
        return true;
    }

    // Turns the name written by typeNameOf back into a type id; a name Qt does not know gives
    // UnknownType. This replaces the type taken from the caller's first value, even when the
    // defaults are kept below.
    property.type = QMetaType::type(last.value(QStringLiteral("datatype")).toString().toLatin1());
    const QByteArray blob = last.value(QStringLiteral("datablob")).toByteArray();
    if (blob.isEmpty())
        return true;  // nothing was ever stored: the caller's defaults stand
    const QList<QVariant> stored = algo::vmath::ConvertToQVariantList(blob);
    // An empty list can come from a stored empty array or from bytes that do not decode. Comparing
    // with the encoding of an empty array tells them apart, and only the second case is refused.
    if (stored.isEmpty() && blob != algo::vmath::ConvertToStream(JorvVArray())) {
        LogProxy(QStringLiteral("stored values of '%1' are unreadable; the defaults are kept").arg(key));
        return true;
    }
    // Neither the shape nor the caller gave a length, so the stored array sets it.
    if (n < 1)
        n = stored.size();
    // A stored array shorter than the shape (one kept under an older, smaller shape) leaves
    // the caller's defaults where it ends; past the caller's values, its last one.
    JorvVArray restored(n);
    // With n = 5, stored 1, 2 and caller values 6, 7, 8, 9, the result is 1, 2, 8, 9, 9. Stored
    // values beyond n are dropped.
    for (int i = 0; i < n; ++i) {
        if (i < stored.size())
            restored[i] = stored.at(i);
        else if (!values.isEmpty())
            restored[i] = values.at(qMin(i, values.size() - 1));
    }
    values = restored;
    return true;
}

} // namespace vtype3
} // namespace jvl
