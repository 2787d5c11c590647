#ifndef JORV_MYSQLDATALOGGER_H
#define JORV_MYSQLDATALOGGER_H

#include <jorvcore/base/jorvvarray.h>
#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>

#include <stdexcept>

QT_BEGIN_NAMESPACE
class QSqlTableModel;
QT_END_NAMESPACE

namespace jvl {

// The history of tags in a MySQL (or MariaDB) schema. A tag, named by its subscriber name,
// is enrolled once with TrendThis, which gives it a data table "datatable<N>" of its own;
// AddData appends the tag's whole value array with a time stamp; a time range is read back
// with GetDataRecordsFromTrendTable. Two bookkeeping tables: `trendtable` maps subscriber
// names to data tables, `trendkey` holds the number of the next data table.
//
// Data table: id_datetime BIGINT primary key (UTC milliseconds since 1970), id_data BLOB
// (the value blob of vmath). Each stored array gets a time stamp of its own: a sample
// within the same millisecond as the table's last one is stamped one millisecond later.
//
// Every operation opens the connection first when it is closed. Values are bound; the
// schema and table names are checked against [A-Za-z0-9_$]{1,64} and quoted, and a name
// that fails is refused with a log line. Each logger has a connection of its own. The
// credentials are never logged.
//
// Nothing is lost without a word: a tag name longer than the MaxNameLength characters of
// `trendtable` is not enrolled, an array whose blob exceeds the MaxBlobBytes of a data row
// is not stored, and a statement that fails is logged with the server's error text.
// Loggers may enrol at once, on one schema: each table number is taken once, and a tag is
// enrolled once (the others answer as for a tag enrolled already).
//
// Lives in one thread; other threads reach it through SlotAddDataBySubscriptionName with
// a queued connection.
class JORV3LIB_EXPORT MySQLDatalogger : public QObject
{
    Q_OBJECT

public:
    // One stored array.
    struct JorvMYSqlRecord
    {
        QDateTime time;  // local time
        QList<QVariant> values;
    };
    // One row of `trendtable`.
    struct SqlRow
    {
        QString subscriber;
        QString table;
    };
    // What ScratchSql raises when the reset fails: the translated message with the statement.
    class JORV3LIB_EXPORT ScratchError : public std::runtime_error
    {
    public:
        explicit ScratchError(const QString &text);
        QString text() const { return m_text; }

    private:
        QString m_text;
    };

    // Widths of the columns: characters of `trendtable`.`id_subscriber` (VARCHAR(45)),
    // bytes of a data table's `id_data` (BLOB).
    static constexpr int MaxNameLength = 45;
    static constexpr int MaxBlobBytes = 65535;

    explicit MySQLDatalogger(QObject *parent = nullptr);
    // Stores the texts; does not connect. port is decimal text.
    MySQLDatalogger(QString host, QString port, QString database, QString user, QString password,
                    QObject *parent = nullptr);
    ~MySQLDatalogger() override;

    // Stores the texts and (re)opens: "Database Open" or "Error <the driver's error text>".
    QString OpenDatabase(QString host, QString port, QString database, QString user, QString password);
    QString OpenDatabase();
    // Opens if closed, then tells whether open.
    bool isOpen();
    // Whether open, without trying.
    bool open() const;
    QSqlDatabase &getDB() { return db; }
    // A model (child of the logger, manual submission, selected) on a table of the schema,
    // or null when the connection cannot be opened.
    QSqlTableModel *newDbTable(QString name);

    // Enrols the tag: the new data table's name; empty when it is enrolled already or on
    // failure (logged); "Database create <statement>" when its data table cannot be created.
    QString TrendThis(QString subscriber);
    // Appends the array to the data table with the current time; true on success, false
    // (logged) when it is not stored.
    bool AddData(QString table, JorvVArray &values);
    QString getTableFromSub(QString subscriber);
    QString getSubFromTable(QString table);
    // The rows whose time lies in [from, to], in the order in which the server returns them.
    QList<JorvMYSqlRecord> GetDataRecordsFromTrendTable(QString table, QDateTime from, QDateTime to);
    // The rows of `trendtable` as last loaded (not read again).
    QList<SqlRow> getAllRows();

    // Drops every table of the schema and creates the bookkeeping tables anew, the next data
    // table being number 1. Throws ScratchError when a statement fails.
    void ScratchSql();
    // Removes the tag's row and drops its data table.
    void ScratchSubscriber(QString subscriber);
    void ScratchDataTable(QString table);

    static qint64 GetCurrentGMT();
    static qint64 GetGMTFromLocal(QDateTime time);

public slots:
    // AddData into the tag's data table, if it is enrolled.
    void SlotAddDataBySubscriptionName(QString name, JorvVArray data);

signals:
    void SignalValuesAdded(QString Table, QDateTime time);

private:
    void ReloadTables();
    // `schema`.`table`, or an empty text (logged) when either name fails the pattern.
    QString qualifiedName(const QString &table) const;
    // Opens the connection if needed: the qualified name, or an empty text when the
    // connection cannot be opened or a name is refused.
    QString openTable(const QString &table);
    // Column answerColumn of the `trendtable` row whose `column` holds value; empty when none.
    QString findInTrendTable(const QString &column, const QString &value, int answerColumn);

    QString host;
    QString port;
    QString database;
    QString user;
    QString password;
    QSqlDatabase db;
    QSqlTableModel *trendTable = nullptr;
    QSqlTableModel *trendKey = nullptr;
    QString connectionName;
    QHash<QString, qint64> lastStamp;  // per data table: the last time stamp written
};

} // namespace jvl

#endif // JORV_MYSQLDATALOGGER_H
