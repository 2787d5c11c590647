#ifndef JORV_BLOCKSQL_H
#define JORV_BLOCKSQL_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/dbs_exchange.h>
#include <jorvlib/jorvthread.h>

#include <QtCore/QAtomicInt>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QSharedPointer>
#include <QtCore/QWaitCondition>
#include <QtSql/QSqlQuery>

#include <functional>
#include <memory>
#include <vector>

namespace jvl {
namespace vtype3 {

class JorvDBThread3;

// What an action knows of its tag. An initialise hands it to the worker and gets it back
// as DBS_Exchange::DefaultDatabaseRecord filled it in; a store carries name and values, a
// close the name.
struct JORV3LIB_EXPORT TagRecord
{
    QString name;
    int autotrack = 0;
    UserDataProperty property;
    JorvVArray values;
    QString subscriber;
    int subIndex = 0;
    int subCount = 0;
    int propertyAction = 0;
    int valueAction = 0;
};

// One queued SQL action. Shared between the queueing thread and the worker, so an
// initialise whose caller gave up stays valid until the worker is done with it.
struct JORV3LIB_EXPORT BlockTag
{
    // Write: what a tag's creation decided ahead, without waiting (DBS_Exchange::DecideRecord).
    enum Action { Initialise = 0, Store = 1, Close = 2, Write = 3 };

    int action = Initialise;
    DBS_Exchange *exchange = nullptr;  // not owned
    QString result;                    // initialise: the alias
    QMutex mutex;                      // initialise: guards the fields below and the hand-shake
    QWaitCondition condition;
    TagRecord record;
    int index = 0;    // store: where the values go
    QByteArray blob;  // store: the values already encoded, when not null
    DBS_Exchange::Writes writes;  // write: in order; record.autotrack: prepare its store

    // Hand-shake of a waiting caller, under mutex: the worker sets done after writing the
    // answer; a caller that gives up sets abandoned, after which the worker neither reads
    // nor writes the tag.
    bool done = false;
    bool abandoned = false;
    std::function<void()> task;  // work run on the worker thread itself (opening the file)
};

// The SQL worker of one instance database: runs every SQL action of the instance, one
// after the other, on its own thread. The instance's thread queues actions; stores and
// closes do not wait. An initialise is answered on the caller's thread from what the
// database held at opening, its writes queued (consecutive writes and stores share a
// transaction); one that has to read the file (a tag created again) waits at most 10 s for
// the worker's answer.
//
// Stopping drains the queue: every store queued before cleanExit() is written.
class JORV3LIB_EXPORT BlockSQL : public JorvThread
{
    Q_OBJECT

public:
    explicit BlockSQL(QThread::Priority priority = QThread::LowPriority, QObject *parent = nullptr);
    ~BlockSQL() override;

    QString ProcessSqlDataInit(DBS_Exchange *exchange, QString name, int &autotrack,
                               UserDataProperty property, JorvVArray &values, QString &subscriber,
                               int &subIndex, int &subCount,
                               DBS_Exchange::PropertyAction propertyAction,
                               DBS_Exchange::ValueAction valueAction);
    // Queues a copy of values, encoded as a value blob.
    void ProcessSqlDataUpdate(DBS_Exchange *exchange, QString name, JorvVArray &values, int index);
    void ProcessSqlDataClose(DBS_Exchange *exchange, QString name);
    // Queues a store of values already encoded as a value blob.
    void QueueStoreBlob(DBS_Exchange *exchange, const QString &name, int index, QByteArray blob);

    // Actions queued or being carried out, a store until its transaction is committed;
    // thread-safe.
    int Backlog() const { return m_pending.loadAcquire(); }
    // The store transactions committed so far: how many had each number of stores in them
    // (a store written outside a transaction counts as one of its own); thread-safe.
    QMap<int, qint64> StoreTransactions() const;

public slots:
    // Carries out one action; worker thread only.
    virtual void ProcessSqlData(jvl::vtype3::BlockTag *tag);
    void WakeMeUp() override;

protected:
    void run() override;

private:
    friend class JorvDBThread3;

    // One queued action: a store of an encoded blob and the writes of a tag decided ahead
    // carry their fields here, without a tag of their own; every other action is a tag.
    struct Queued
    {
        QSharedPointer<BlockTag> tag;
        DBS_Exchange *exchange = nullptr;
        QString name;
        QByteArray blob;
        int index = 0;
        DBS_Exchange::Writes writes;
        bool decided = false;  // carries writes, not a blob
        bool tracked = false;  // decided: the tag's stores follow

        bool isStore() const { return tag ? tag->action == BlockTag::Store : !decided; }
        bool writesFile() const { return !tag || tag->action == BlockTag::Store; }
    };

    // A tag's prepared store statement (defined in the source).
    struct StoreStatement;

    bool enqueue(Queued &&action, const char *who);
    bool enqueue(const QSharedPointer<BlockTag> &tag, const char *who);
    // Runs task on the worker thread and waits for it (no time limit: used for opening).
    void RunOnWorker(std::function<void()> task);
    // Called on the worker thread after the queue has been drained, before the thread ends.
    void SetFinisher(std::function<void()> finisher) { m_finisher = std::move(finisher); }
    void lookForMore();
    void processBatch(std::vector<Queued> &batch);
    void initialise(BlockTag *tag);
    void write(BlockTag *tag);
    void prepareStore(DBS_Exchange *exchange, const QString &name);
    void store(BlockTag *tag);
    // The prepared store statement of a tag, or null; worker thread only.
    StoreStatement *storeQuery(const QString &name);
    void forgetStoreQuery();
    void countStoreTransaction(int stores);
    // Hands the batch's written blobs back for reuse; worker thread only.
    void recycleBlobs();
    // Keeps a few spare blobs only, once this worker's stores have paused; worker thread only.
    void trimSpareBlobs();

    // What the queueing threads touch at every store sits on cache lines of its own, apart
    // from what the worker touches at every store: the worker takes these once a batch.
    alignas(64) QMutex listMutex;  // guards queue
    QWaitCondition wakeCondition;
    std::vector<Queued> queue;  // its storage is handed back and forth with the worker's batch
    bool m_workerWaits = false;  // guarded by listMutex: the worker sleeps on wakeCondition
    QAtomicInt m_pending;
    // Blobs of written stores go back to spares that every worker shares (see the source)
    // for encoding the next ones: a store then costs no allocation on either thread.

    // Worker thread only from here to the counts.
    alignas(64) BlockTag m_storeTag;  // carries each blob store to ProcessSqlData
    // The prepared store statement of each autotracked tag, by tag name.
    QHash<QString, std::shared_ptr<StoreStatement>> storeQueries;
    QString m_lastStoreName;  // the tag of m_lastStoreQuery
    StoreStatement *m_lastStoreQuery = nullptr;
    QHash<QString, bool> storeFailing;  // a failure was logged
    QString m_batchTime;                // time of day of the current batch
    QByteArray m_batchTimeUtf8;         // the same, as SQLite takes it
    qint64 m_storesRun = 0;             // store statements executed
    std::vector<QByteArray> m_spentBlobs;  // this batch's written blobs
    bool m_sparesToTrim = false;           // more than a few spares were handed back

    alignas(64) mutable QMutex m_countMutex;  // guards m_storeTransactions
    QMap<int, qint64> m_storeTransactions;
    std::function<void()> m_finisher;
    // One record decision at a time on an exchange, wherever it runs.
    QMutex m_recordMutex;
};

} // namespace vtype3
} // namespace jvl

#endif // JORV_BLOCKSQL_H
