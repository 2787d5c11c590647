#ifndef JORV_JORVDBTHREAD3_H
#define JORV_JORVDBTHREAD3_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/dbs_exchange.h>

#include <QtCore/QObject>

namespace jvl {

class Publication;

namespace vtype3 {

class BlockSQL;

// The database of one plug-in instance: opens the SQLite file and runs its SQL worker.
// Created by the instance (normally in its plug-in thread) before its first tag and deleted
// after its last one. A file that cannot be opened leaves it without worker: tags are then
// published with their defaults, nothing is restored and nothing is stored.
//
// The file is opened without credentials and in WAL mode with synchronous=NORMAL: a crash
// or power loss can lose the last changes but leaves a consistent file.
class JORV3LIB_EXPORT JorvDBThread3 : public QObject
{
    Q_OBJECT

public:
    // password, host and user are accepted for the callers' sake and never used: SQLite has
    // no login, and no credential is kept.
    JorvDBThread3(QString databaseName, QString password, QString host, QString user,
                  QString driver, QObject *parent = nullptr);
    // Stops the worker after it has written every queued change, then closes the file.
    ~JorvDBThread3() override;

    DBS_Exchange *getDatabase() { return exchange; }
    // Null when the file did not open.
    BlockSQL *getWorker() const { return worker; }
    bool isOpen() const { return worker != nullptr; }
    // Why the file did not open (SQLite's text, or the schema fault found); empty when open.
    QString openError() const { return m_openError; }
    // The file path the instance passed.
    QString getDatabaseName() const { return m_databaseName; }

    // Blocks the calling thread until the worker has answered, at most 10 s; without a
    // worker returns the name and changes nothing.
    QString DefaultDatabaseRecord(const QString &name, int &autotrack, UserDataProperty &property,
                                  JorvVArray &values, QString &subscriber, int &subIndex,
                                  int &subCount, DBS_Exchange::PropertyAction propertyAction,
                                  DBS_Exchange::ValueAction valueAction);
    // Queues a store of the whole array; never waits.
    void ProcessSqlDataUpdate(QString name, JorvVArray &values, int index);
    bool AutoTrackPublication(Publication *publication, QString name);

    // The instance database file directory/instance.plugin.db, or an empty text (logged)
    // when the instance or plug-in name could reach outside the directory: a path
    // separator, "..", a control character.
    static QString InstanceDatabaseFile(const QString &directory, const QString &instanceName,
                                        const QString &pluginName);
    static bool IsSafeFileNamePart(const QString &part);

private:
    DBS_Exchange *exchange = nullptr;  // owned
    BlockSQL *worker = nullptr;        // owned
    QString m_databaseName;
    QString m_connectionName;
    QString m_openError;
};

} // namespace vtype3
} // namespace jvl

#endif // JORV_JORVDBTHREAD3_H
