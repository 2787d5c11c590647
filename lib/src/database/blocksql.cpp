#include <jorvlib/blocksql.h>

#include <jorvlib/sqlproxy_p.h>
#include <jorvlib/vmath.h>

#include <jorvcore/base/timescale.h>

#include <QtCore/QDeadlineTimer>
#include <QtSql/QSqlDriver>

#include <sqlite3.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <iterator>

namespace jvl {
namespace vtype3 {

using Internal::LogProxy;

namespace {

// Every lock and wait of the action hand-over gives up after this long.
constexpr int kLockTimeoutMs = 10000;
// A bound against a stuck worker, not a period of the system: a time scale may shorten it
// (tests do), but never below what a loaded two-core machine needs for one action.
constexpr int kLeastLockTimeoutMs = 2000;

int LockTimeout()
{
    return qMax(ScaledInterval(kLockTimeoutMs), kLeastLockTimeoutMs);
}
// Written blobs kept for reuse, none larger than kSpareBlobBytes, by every worker of the
// process together: while stores keep coming, every written blob up to kSpareBytes in all
// (trimmed to what each batch wrote, the stream of a busy tag mixes lone stores with runs of
// thousands, and the blobs freed at a lone store were allocated again at the next run: half
// of the updating thread's time, most of it first touching fresh pages); once a worker has
// had no store for kQuietMs, kSpareBlobs. Shared, a database opened again (or another
// instance's) takes up the blobs of one that ended instead of allocating its own.
constexpr std::size_t kSpareBlobs = 16;
constexpr int kSpareBlobBytes = 64 * 1024;
constexpr qint64 kSpareBytes = 16 * 1024 * 1024;
constexpr unsigned long kQuietMs = 1000;
constexpr std::size_t kRecycleEvery = 64;
// How long the worker looks for more work before it sleeps: a few updates of a busy tag.
constexpr std::chrono::microseconds kLookForMore{50};
// How many stores ahead of its own the worker asks for a queued blob.
constexpr std::size_t kBlobsAhead = 2;

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// A queued blob was written on the updating thread's core, mostly long before the worker
// reaches it. Read on demand, from inside the statement's copy, its lines come in a few at
// a time and stall the worker far longer than the statement's own work; asked for ahead,
// they arrive while the store before it runs.
// The same holds the other way for a spare blob about to be written over on the updating
// thread: the worker read it last.
void prefetchHeader(QByteArray &blob)
{
    __builtin_prefetch(blob.data_ptr(), 1);  // for writing: binding it takes a reference
}

enum class Use { Reading, Writing };

void prefetchBlob(const QByteArray &blob, Use use)
{
    const char *p = blob.constData();
    const int n = blob.size();
    if (use == Use::Writing) {
        for (int off = 0; off < n; off += 64)
            __builtin_prefetch(p + off, 1);
    } else {
        for (int off = 0; off < n; off += 64)
            __builtin_prefetch(p + off, 0);
    }
}

// The SQLite handle of a connection, or null for another driver.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

struct SpareBlobs
{
    QMutex mutex;  // guards the rest
    std::vector<QByteArray> blobs;
    qint64 bytes = 0;  // their capacity in all
};

SpareBlobs &spareBlobs()
{
    // Never destroyed: a worker may still hand blobs back while the process exits.
    static SpareBlobs *const spares = new SpareBlobs;
    return *spares;
}

} // namespace

// On SQLite a store binds and steps the statement through SQLite itself: the same statement
// and values as through QSqlQuery (which binds a QString as UTF-16 text that SQLite stores
// as the file's text, and a QByteArray as a blob), without the query's per-bind names,
// variants and result bookkeeping, which cost as much as the statement's own work. The
// values are bound without a copy: each is kept until the statement has run.
struct BlockSQL::StoreStatement
{
    QString text;
    QSqlQuery query;               // another driver
    sqlite3_stmt *stmt = nullptr;  // SQLite
    sqlite3 *db = nullptr;

    StoreStatement() = default;
    StoreStatement(const StoreStatement &) = delete;
    StoreStatement &operator=(const StoreStatement &) = delete;
    ~StoreStatement()
    {
        if (stmt)
            sqlite3_finalize(stmt);  // before the connection closes, which it would hold open
    }
};

BlockSQL::BlockSQL(QThread::Priority priority, QObject *parent) : JorvThread(parent)
{
    start(priority);  // running once start() returns
}

BlockSQL::~BlockSQL()
{
    if (isRunning())
        cleanExit(unsigned(ScaledInterval(100)));
}

bool BlockSQL::enqueue(Queued &&action, const char *who)
{
    if (!listMutex.tryLock(LockTimeout())) {
        LogProxy(QStringLiteral("%1(): FAILED to lock item list!").arg(QLatin1String(who)));
        return false;
    }
    // Only a sleeping worker is woken: a busy one takes the queue after its batch.
    const bool wake = m_workerWaits;
    queue.push_back(std::move(action));
    m_pending.fetchAndAddOrdered(1);
    listMutex.unlock();
    if (wake)
        wakeCondition.wakeAll();
    return true;
}

bool BlockSQL::enqueue(const QSharedPointer<BlockTag> &tag, const char *who)
{
    Queued action;
    action.tag = tag;
    return enqueue(std::move(action), who);
}

QString BlockSQL::ProcessSqlDataInit(DBS_Exchange *exchange, QString name, int &autotrack,
                                     UserDataProperty property, JorvVArray &values,
                                     QString &subscriber, int &subIndex, int &subCount,
                                     DBS_Exchange::PropertyAction propertyAction,
                                     DBS_Exchange::ValueAction valueAction)
{
    if (exchange) {
        // Answered here from what the file held at opening; the writes follow in the queue.
        QMutexLocker lock(&m_recordMutex);
        Queued action;
        int decidedAutotrack = autotrack;
        JorvVArray decided = values;
        QString alias;
        if (exchange->DecideRecord(name, decidedAutotrack, property, decided, subscriber, subIndex,
                                   subCount, propertyAction, valueAction, alias, action.writes)) {
            const QString key = DBS_Exchange::KeyOf(name);
            const bool hasTable = exchange->HasTable(key);
            lock.unlock();
            action.decided = true;
            action.exchange = exchange;
            action.name = name;
            action.tracked = decidedAutotrack != 0 && hasTable;
            if (decidedAutotrack != 0 && !hasTable)
                LogProxy(QStringLiteral("database record for '%1' doesn't exist!").arg(key));
            if (decidedAutotrack != 0)
                values = decided;
            autotrack = decidedAutotrack;
            enqueue(std::move(action), "ProcessSqlDataInit");
            return alias;
        }
    }

    QString result = name;
    auto tag = QSharedPointer<BlockTag>::create();
    tag->action = BlockTag::Initialise;
    tag->exchange = exchange;
    tag->record = TagRecord{name, autotrack, property, values, subscriber,
                            subIndex, subCount, propertyAction, valueAction};

    const int timeout = LockTimeout();
    if (!tag->mutex.tryLock(timeout)) {
        LogProxy(QStringLiteral("ProcessSqlDataInit(): FAILED to lock stream structure!"));
        return result;
    }
    if (enqueue(tag, "ProcessSqlDataInit")) {
        QDeadlineTimer deadline(timeout);
        while (!tag->done) {
            if (!tag->condition.wait(&tag->mutex, deadline))
                break;
        }
        if (tag->done) {
            const TagRecord &answer = tag->record;
            if (answer.autotrack != 0)
                values = answer.values;
            autotrack = answer.autotrack;
            subscriber = answer.subscriber;
            subCount = answer.subCount;
            subIndex = answer.subIndex;
            result = tag->result;
        } else {
            // From here on the worker leaves the tag alone; the shared pointer keeps it
            // valid until the worker has let go of it.
            tag->abandoned = true;
            LogProxy(QStringLiteral("ProcessSqlDataInit(): FAILED to wait for '%1' client wakeup!")
                         .arg(name));
        }
    }
    tag->mutex.unlock();
    return result;
}

void BlockSQL::ProcessSqlDataUpdate(DBS_Exchange *exchange, QString name, JorvVArray &values,
                                    int index)
{
    QByteArray blob;
    {
        SpareBlobs &spares = spareBlobs();
        QMutexLocker lock(&spares.mutex);
        std::vector<QByteArray> &blobs = spares.blobs;
        const std::size_t spare = blobs.size();
        if (spare > 0) {
            blob = std::move(blobs.back());
            blobs.pop_back();
            spares.bytes -= blob.capacity();
            // The next update's blob is asked for now, the header of the one after it too.
            if (spare > 1)
                prefetchBlob(blobs[spare - 2], Use::Writing);
            if (spare > 2)
                prefetchHeader(blobs[spare - 3]);
        }
    }
    // The encoded blob is the copy of the values.
    algo::vmath::ConvertToStream(values, blob);
    QueueStoreBlob(exchange, name, index, std::move(blob));
}

void BlockSQL::QueueStoreBlob(DBS_Exchange *exchange, const QString &name, int index,
                              QByteArray blob)
{
    Queued action;
    action.exchange = exchange;
    action.name = name;
    action.index = index;
    action.blob = std::move(blob);
    enqueue(std::move(action), "ProcessSqlDataUpdate");
}

void BlockSQL::ProcessSqlDataClose(DBS_Exchange *exchange, QString name)
{
    auto tag = QSharedPointer<BlockTag>::create();
    tag->action = BlockTag::Close;
    tag->exchange = exchange;
    tag->record.name = name;
    enqueue(tag, "ProcessSqlDataClose");
}

void BlockSQL::RunOnWorker(std::function<void()> task)
{
    auto tag = QSharedPointer<BlockTag>::create();
    tag->action = -1;
    tag->task = std::move(task);
    QMutexLocker lock(&tag->mutex);
    if (!enqueue(tag, "RunOnWorker"))
        return;
    while (!tag->done)
        tag->condition.wait(&tag->mutex);
}

void BlockSQL::WakeMeUp()
{
    // Wake the worker only: it drains what is queued before it ends.
    if (!listMutex.tryLock(LockTimeout())) {
        LogProxy(QStringLiteral("WakeMeUp(): FAILED to lock item list!"));
        wakeCondition.wakeAll();
        return;
    }
    listMutex.unlock();
    wakeCondition.wakeAll();
}

void BlockSQL::run()
{
    std::vector<Queued> batch;
    for (;;) {
        lookForMore();
        if (!listMutex.tryLock(LockTimeout())) {
            LogProxy(QStringLiteral("run(): FAILED to lock item wait!"));
            continue;
        }
        while (queue.empty() && ContinueToRun()) {
            m_workerWaits = true;
            // A worker with spare blobs to give back sleeps a while first: a busy tag's
            // updates pause now and then, and its blobs are needed again when they go on.
            const bool woken = m_sparesToTrim ? wakeCondition.wait(&listMutex, kQuietMs)
                                              : wakeCondition.wait(&listMutex);
            m_workerWaits = false;
            if (!woken && queue.empty()) {
                listMutex.unlock();
                trimSpareBlobs();
                listMutex.lock();
            }
        }
        // The emptied batch goes back as the queue: its storage is reused.
        batch.swap(queue);
        listMutex.unlock();
        if (batch.empty())
            break;  // stopped, and nothing left to write
        processBatch(batch);
        batch.clear();
        recycleBlobs();
    }
    forgetStoreQuery();
    storeQueries.clear();
    if (m_finisher)
        m_finisher();
}

void BlockSQL::lookForMore()
{
    // After a batch the worker looks a moment longer before it sleeps: an updating thread
    // that finds it awake queues without waking it (a system call, many times the cost of
    // the store itself), and the stores of a steady stream gather in bigger transactions.
    if (m_pending.loadAcquire() != 0)
        return;
    const auto until = std::chrono::steady_clock::now() + kLookForMore;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (m_pending.loadRelaxed() != 0)
                return;
            cpuRelax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return;
    }
}

void BlockSQL::processBatch(std::vector<Queued> &batch)
{
    // Consecutive stores share one transaction: one commit per batch instead of per store.
    QSqlDatabase transactionDb;
    bool inTransaction = false;
    int storesInTransaction = 0;
    // The stores of a transaction stay on the backlog until the commit, so that an empty
    // backlog means every store is committed and counted. Counting them down together also
    // spares the updating thread, which reads the backlog, a contended cache line a store.
    int uncommitted = 0;
    m_batchTime = QString();
    auto commit = [&]() {
        if (inTransaction) {
            transactionDb.commit();
            if (storesInTransaction > 0)
                countStoreTransaction(storesInTransaction);
        }
        inTransaction = false;
        storesInTransaction = 0;
        transactionDb = QSqlDatabase();
        if (uncommitted > 0)
            m_pending.fetchAndSubOrdered(uncommitted);
        uncommitted = 0;
    };

    const std::size_t n = batch.size();
    // Each blob's bytes are asked for kBlobsAhead stores ahead, its header one store before
    // that (reading where the bytes are needs the header).
    for (std::size_t i = 0; i < kBlobsAhead + 1 && i < n; ++i)
        prefetchHeader(batch[i].blob);
    for (std::size_t i = 0; i < kBlobsAhead && i < n; ++i)
        prefetchBlob(batch[i].blob, Use::Reading);
    for (std::size_t i = 0; i < n; ++i) {
        Queued &action = batch[i];
        if (i + kBlobsAhead + 1 < n)
            prefetchHeader(batch[i + kBlobsAhead + 1].blob);
        if (i + kBlobsAhead < n)
            prefetchBlob(batch[i + kBlobsAhead].blob, Use::Reading);
        BlockTag *tag = action.tag.data();
        if (!tag) {
            // A blob store, or a tag's writes decided ahead, travels to ProcessSqlData in
            // the worker's own tag.
            tag = &m_storeTag;
            tag->action = action.decided ? BlockTag::Write : BlockTag::Store;
            tag->exchange = action.exchange;
            tag->writes.swap(action.writes);
            tag->record.autotrack = action.tracked ? 1 : 0;
            // Swapped, not assigned: the previous name is let go of with the batch, not
            // here, where the updating thread keeps taking references to it.
            tag->record.name.swap(action.name);
            tag->index = action.index;
            tag->blob = std::move(action.blob);
        }
        if (tag->action == -1) {
            commit();
            tag->task();
            QMutexLocker lock(&tag->mutex);
            tag->done = true;
            tag->condition.wakeAll();
        } else {
            // Consecutive writes (stores, and the writes of tags decided ahead: a new
            // instance's tags) share a transaction; a lone one commits on its own, a
            // transaction around it would only add two statements.
            const bool writes = tag->action == BlockTag::Store || tag->action == BlockTag::Write;
            if (writes && tag->exchange && !inTransaction && i + 1 < n && batch[i + 1].writesFile()
                && (tag->action == BlockTag::Write || storeQueries.contains(tag->record.name))) {
                transactionDb = tag->exchange->connection();
                inTransaction = transactionDb.transaction();
            } else if (!writes) {
                commit();
            }
            const qint64 before = m_storesRun;
            ProcessSqlData(tag);
            if (tag == &m_storeTag && !action.decided && m_storeTag.blob.capacity() <= kSpareBlobBytes) {
                m_spentBlobs.push_back(std::move(m_storeTag.blob));
                // Handed back during a long batch too: the updating thread, still queueing,
                // then reuses them instead of allocating (and first touching) new ones.
                if (m_spentBlobs.size() >= kRecycleEvery)
                    recycleBlobs();
            }
            m_storeTag.blob = QByteArray();
            m_storeTag.writes.clear();
            if (m_storesRun != before) {
                if (inTransaction)
                    ++storesInTransaction;
                else
                    countStoreTransaction(1);  // committed on its own
            }
        }
        if (inTransaction)
            ++uncommitted;
        else
            m_pending.fetchAndSubOrdered(1);
    }
    commit();
}

void BlockSQL::recycleBlobs()
{
    // A blob still bound to a store statement is shared: it waits for the next batch, by
    // when the next store has let go of it (freeing it here would free it on the statement's
    // next bind, in the middle of a store).
    std::vector<QByteArray> surplus;
    std::size_t bound = 0;
    SpareBlobs &spares = spareBlobs();
    QMutexLocker lock(&spares.mutex);
    for (QByteArray &blob : m_spentBlobs) {
        if (!blob.isDetached()) {
            m_spentBlobs[bound++].swap(blob);
        } else if (spares.bytes + blob.capacity() <= kSpareBytes) {
            spares.bytes += blob.capacity();
            spares.blobs.push_back(std::move(blob));
            m_sparesToTrim = spares.blobs.size() > kSpareBlobs;
        } else {
            surplus.push_back(std::move(blob));
        }
    }
    lock.unlock();
    m_spentBlobs.resize(bound);
    // The surplus is freed here, outside the lock.
}

void BlockSQL::trimSpareBlobs()
{
    m_sparesToTrim = false;
    std::vector<QByteArray> surplus;
    SpareBlobs &spares = spareBlobs();
    QMutexLocker lock(&spares.mutex);
    if (spares.blobs.size() <= kSpareBlobs)
        return;
    std::move(spares.blobs.begin() + kSpareBlobs, spares.blobs.end(), std::back_inserter(surplus));
    spares.blobs.resize(kSpareBlobs);
    spares.bytes = 0;
    for (const QByteArray &blob : spares.blobs)
        spares.bytes += blob.capacity();
    lock.unlock();
    // The surplus is freed here, outside the lock.
}

void BlockSQL::countStoreTransaction(int stores)
{
    QMutexLocker lock(&m_countMutex);
    ++m_storeTransactions[stores];
}

QMap<int, qint64> BlockSQL::StoreTransactions() const
{
    QMutexLocker lock(&m_countMutex);
    return m_storeTransactions;
}

void BlockSQL::ProcessSqlData(BlockTag *tag)
{
    if (!tag || !tag->exchange) {
        LogProxy(QStringLiteral("SQL data or database doesn't exist!!!"));
        if (tag && tag->action == BlockTag::Initialise) {
            QMutexLocker lock(&tag->mutex);
            tag->done = true;  // the caller keeps its defaults
            tag->condition.wakeAll();
        }
        return;
    }
    switch (tag->action) {
    case BlockTag::Initialise:
        initialise(tag);
        break;
    case BlockTag::Store:
        store(tag);
        break;
    case BlockTag::Write:
        write(tag);
        break;
    case BlockTag::Close:
        forgetStoreQuery();
        storeQueries.remove(tag->record.name);
        storeFailing.remove(tag->record.name);
        break;
    default:
        LogProxy(QStringLiteral("unknown SQL action: %1").arg(tag->action));
        break;
    }
}

void BlockSQL::initialise(BlockTag *tag)
{
    // The record is copied out under the hand-shake lock and back in under it: the caller
    // may give up in between.
    TagRecord record;
    {
        if (!tag->mutex.tryLock(LockTimeout())) {
            LogProxy(QStringLiteral("ProcessSqlData(): FAILED to lock sqldata structure!"));
            return;
        }
        const bool abandoned = tag->abandoned;
        if (!abandoned)
            record = tag->record;
        tag->mutex.unlock();
        if (abandoned)
            return;
    }

    DBS_Exchange *exchange = tag->exchange;
    QString result;
    bool hasTable = false;
    {
        QMutexLocker lock(&m_recordMutex);
        result = exchange->DefaultDatabaseRecord(
            record.name, record.autotrack, record.property, record.values, record.subscriber,
            record.subIndex, record.subCount, DBS_Exchange::PropertyAction(record.propertyAction),
            DBS_Exchange::ValueAction(record.valueAction));
        hasTable = exchange->HasTable(DBS_Exchange::KeyOf(record.name));
    }

    if (record.autotrack != 0) {
        if (!hasTable)
            LogProxy(QStringLiteral("database record for '%1' doesn't exist!")
                         .arg(DBS_Exchange::KeyOf(record.name)));
        else
            prepareStore(exchange, record.name);
    }

    if (!tag->mutex.tryLock(LockTimeout())) {
        LogProxy(QStringLiteral("ProcessSqlData(): FAILED to lock sqldata structure!"));
        return;
    }
    if (!tag->abandoned) {
        tag->result = result;
        tag->record = record;
        tag->done = true;
        tag->condition.wakeAll();
    }
    tag->mutex.unlock();
}

void BlockSQL::write(BlockTag *tag)
{
    tag->exchange->ApplyWrites(tag->writes);
    if (tag->record.autotrack != 0)
        prepareStore(tag->exchange, tag->record.name);
}

void BlockSQL::prepareStore(DBS_Exchange *exchange, const QString &name)
{
    // Stores replace the first row, as the value table's single row.
    const QString quoted = JorvGlobalSql::AddQuotes(DBS_Exchange::KeyOf(name));
    auto statement = std::make_shared<StoreStatement>();
    statement->text = QStringLiteral("UPDATE ") + quoted
        + QStringLiteral(" SET datetime = ?, datablob = ? WHERE rowid = (SELECT min(rowid) FROM ")
        + quoted + QStringLiteral(")");
    const QSqlDatabase db = exchange->connection();
    if (sqlite3 *handle = sqliteHandle(db)) {
        const QByteArray utf8 = statement->text.toUtf8();
        if (sqlite3_prepare_v2(handle, utf8.constData(), utf8.size(), &statement->stmt, nullptr)
            != SQLITE_OK) {
            Internal::LogQueryFailed(statement->text,
                                     QSqlError(QStringLiteral("Unable to execute statement"),
                                               QString::fromUtf8(sqlite3_errmsg(handle)),
                                               QSqlError::StatementError));
            return;
        }
        statement->db = handle;
    } else {
        statement->query = QSqlQuery(db);
        if (!statement->query.prepare(statement->text)) {
            Internal::LogQueryFailed(statement->text, statement->query.lastError());
            return;
        }
    }
    forgetStoreQuery();
    storeQueries.insert(name, std::move(statement));
    storeFailing.remove(name);
}

BlockSQL::StoreStatement *BlockSQL::storeQuery(const QString &name)
{
    // The tag stored last is recognised by its shared text alone: reading the text of a
    // name the updating thread keeps taking references to would cost a contended cache
    // line a store. The kept copy holds that text, so no other name can share it.
    if (m_lastStoreQuery && name.isSharedWith(m_lastStoreName))
        return m_lastStoreQuery;
    auto it = storeQueries.find(name);
    if (it == storeQueries.end())
        return nullptr;
    m_lastStoreName = name;
    m_lastStoreQuery = it.value().get();
    return m_lastStoreQuery;
}

void BlockSQL::forgetStoreQuery()
{
    m_lastStoreName = QString();
    m_lastStoreQuery = nullptr;
}

void BlockSQL::store(BlockTag *tag)
{
    const QString &name = tag->record.name;
    StoreStatement *found = storeQuery(name);
    if (!found)
        return;  // not autotracked, or its value table is missing
    ++m_storesRun;
    // One clock reading per batch: the stored time has a resolution of a second anyway.
    if (m_batchTime.isNull()) {
        m_batchTime = DBS_Exchange::TimeOfDay();
        m_batchTimeUtf8 = m_batchTime.toUtf8();
    }
    const QByteArray blob =
        tag->blob.isNull() ? algo::vmath::ConvertToStream(tag->record.values) : tag->blob;
    bool ok = false;
    QSqlError error;
    if (sqlite3_stmt *stmt = found->stmt) {
        // Bound without a copy: time and blob outlive the step; every step binds afresh.
        sqlite3_bind_text(stmt, 1, m_batchTimeUtf8.constData(), m_batchTimeUtf8.size(), SQLITE_STATIC);
        sqlite3_bind_blob(stmt, 2, blob.constData(), blob.size(), SQLITE_STATIC);
        const int rc = sqlite3_step(stmt);
        ok = rc == SQLITE_DONE;
        if (!ok)
            error = QSqlError(QStringLiteral("Unable to fetch row"),
                              QString::fromUtf8(sqlite3_errmsg(found->db)),
                              QSqlError::ConnectionError, QString::number(rc));
        sqlite3_reset(stmt);
    } else {
        QSqlQuery &query = found->query;
        query.bindValue(0, m_batchTime);
        query.bindValue(1, blob);
        ok = query.exec();
        if (!ok)
            error = query.lastError();
        query.finish();
    }
    // A failing store is logged once, not at every update, until one succeeds again.
    if (!ok && !storeFailing.value(name)) {
        storeFailing.insert(name, true);
        Internal::LogQueryFailed(found->text, error);
    } else if (ok && storeFailing.contains(name)) {
        storeFailing.remove(name);
    }
}

} // namespace vtype3
} // namespace jvl
