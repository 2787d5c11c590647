/*
 * Writes values and follow settings for a tag into an SQLite file. Small record queries each run
 * on a short-lived connection of their own, while seeding values goes through JorvDBThread3 and a
 * BridgePublication, so that record and value table come from the regular publication path.
 * Seeding looks up the stored shape first, publishes next, and only then deletes a record it had
 * to create.
 */
#include <jorvlib/instanceseed.h>

#include <jorvlib/bridgepublication.h>
#include <jorvlib/dbs_exchange.h>
#include <jorvlib/jorvdbthread3.h>

#include <QtCore/QAtomicInt>
#include <QtCore/QFileInfo>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include <functional>

namespace jvl {
namespace vtype3 {

namespace {

const QString kRecordTable = QStringLiteral("JorvPublications");

// Runs work on a connection of its own to the file, closed and removed afterwards.
bool WithDatabase(const QString &file, const std::function<bool(QSqlDatabase &)> &work)
{
    // A fresh number per call keeps overlapping calls from replacing each other's connection,
    // since Qt identifies connections by name.
    static QAtomicInt counter;
    const QString connection = QStringLiteral("instance-seed#%1").arg(counter.fetchAndAddOrdered(1));
    bool done = false;
    {
        // This handle must go out of scope before removeDatabase, or Qt warns that the connection
        // is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        if (db.open())
            done = work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return done;
}

// The shape of the tag's record, if the instance has written one: columns x rows.
bool RecordShape(const QString &file, const QString &key, int *columns, int *rows)
{
    // The outputs are written only when a row is found, so the caller's defaults survive a missing
    // table or record.
    return WithDatabase(file, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT columns, rows FROM ") + kRecordTable + QStringLiteral(" WHERE rkey = ?"));
        q.addBindValue(key);
        if (!q.exec() || !q.next())
            return false;
        *columns = q.value(0).toInt();
        *rows = q.value(1).toInt();
        return true;
    });
}

bool DropRecord(const QString &file, const QString &key)
{
    return WithDatabase(file, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM ") + kRecordTable + QStringLiteral(" WHERE rkey = ?"));
        q.addBindValue(key);
        // A DELETE that matches no row still succeeds in SQL, so the row count decides.
        return q.exec() && q.numRowsAffected() == 1;
    });
}

} // namespace

bool SeedTagValues(const QString &file, const QString &suffix, const JorvVArray &values, bool keepNewRecord)
{
    const QString key = DBS_Exchange::KeyOf(suffix);
    int columns = values.size();
    int rows = 1;
    // The existence test comes first because opening a missing SQLite file would create it.
    const bool hadRecord = QFileInfo::exists(file) && RecordShape(file, key, &columns, &rows);
    // A stored shape must hold exactly the given values: 3 x 4 against 10 values falls back to 10
    // x 1. The 64-bit product cannot overflow.
    if (qint64(columns) * rows != values.size()) {
        columns = values.size();
        rows = 1;
    }
    {
        // The tag is declared after db and so is destroyed before it.
        JorvDBThread3 db(file, QString(), QString(), QString(), QStringLiteral("QSQLITE"));
        JorvVArray seeded = values;
        UserDataProperty property(QStringLiteral("seed"), columns, rows,
                                  values.isEmpty() ? 0 : values.at(0).userType(), false);
        // An existing record, shape included, stays as the instance wrote it.
        BridgePublication tag(nullptr, &db, suffix, property, seeded, true, true, QStringLiteral("__seed"),
                              hadRecord ? DBS_Exchange::PropertyKeep : DBS_Exchange::PropertyOverwrite,
                              DBS_Exchange::ValueKeep);
        // ValueKeep lets stored values win during setup, so the caller's values are sent again
        // from an untouched copy.
        JorvVArray again = values;
        tag.Update(again, 0, QStringLiteral("seed"));
    }
    // Only the record row is deleted; the value table stays for the next start to restore.
    return hadRecord || keepNewRecord || DropRecord(file, key);
}

bool SeedTagFollows(const QString &file, const QString &suffix, const QString &followed, int index, int count)
{
    if (!QFileInfo::exists(file))
        return false;
    const QString key = DBS_Exchange::KeyOf(suffix);
    return WithDatabase(file, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE ") + kRecordTable
                  + QStringLiteral(" SET subscriber = ?, subindex = ?, subcount = ? WHERE rkey = ?"));
        q.addBindValue(followed);
        q.addBindValue(index);
        q.addBindValue(count);
        q.addBindValue(key);
        return q.exec() && q.numRowsAffected() == 1;
    });
}

} // namespace vtype3
} // namespace jvl
