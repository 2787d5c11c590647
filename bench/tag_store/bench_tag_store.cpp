// Stores per second of an autotracked 256-element double tag beside the worker's prepared
// UPDATE of the same blob run directly on a file in the same journal mode: the tag updated
// as fast as the SQL worker takes it against the raw statement in transactions of the sizes
// the worker committed, then the tag updated once its last store is committed (each store
// committed on its own) against the raw statement committing every store; then the
// worker's backlog while the tag is updated at 100 Hz for 10 s.
//
// Usage: bench_tag_store [batched stores per round, default 100000; the unbatched pair
// makes a fifth of them]
#include <jorvlib/blocksql.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/jorvdbthread3.h>
#include <jorvlib/vmath.h>

#include <jorvcore/base/timescale.h>

#include <benchcommandline.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <memory>

using jvl::algo::vmath;
using jvl::vtype3::DBS_Exchange;
using jvl::vtype3::JorvDBThread3;

namespace {

constexpr int kValues = 256;
constexpr int kRounds = 5;
// The producer waits while this many stores are queued, so memory stays bounded.
constexpr int kMaxQueued = 4096;

JorvVArray profile(double base)
{
    JorvVArray values(kValues);
    for (int i = 0; i < kValues; ++i)
        values[i] = base + i * 0.001;
    return values;
}

// What the worker committed: how many transactions held each number of stores.
using Batches = QMap<int, qint64>;

// Runs the worker's store statement on a fresh file in the worker's journal mode, as
// transactions of the given sizes (a size of 1 without a transaction: committed on its own);
// returns stores per second.
double rawStoresPerSecond(const QString &file, const Batches &batches)
{
    double rate = 0.0;
    const QString name = QStringLiteral("raw");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        q.exec(QStringLiteral("CREATE TABLE \"_Raw\" (datetime TEXT, datatype TEXT, dataTypeTable TEXT, datablob BLOB)"));
        q.exec(QStringLiteral("INSERT INTO \"_Raw\" VALUES ('00:00:00', 'double', 'Not used', NULL)"));
        const QByteArray blob = vmath::ConvertToStream(profile(1.0));
        QSqlQuery update(db);
        if (!update.prepare(QStringLiteral("UPDATE \"_Raw\" SET datetime = ?, datablob = ? WHERE rowid = (SELECT min(rowid) FROM \"_Raw\")")))
            qFatal("prepare: %s", qPrintable(update.lastError().text()));
        const QString time = QStringLiteral("12:00:00");
        qint64 stores = 0;
        QElapsedTimer timer;
        timer.start();
        for (auto it = batches.constBegin(); it != batches.constEnd(); ++it) {
            const int size = it.key();
            for (qint64 t = 0; t < it.value(); ++t) {
                if (size > 1)
                    db.transaction();
                for (int i = 0; i < size; ++i) {
                    update.bindValue(0, time);
                    update.bindValue(1, blob);
                    if (!update.exec())
                        qFatal("update: %s", qPrintable(update.lastError().text()));
                    update.finish();
                }
                if (size > 1)
                    db.commit();
                stores += size;
            }
        }
        rate = stores * 1e9 / double(timer.nsecsElapsed());
        update = QSqlQuery();
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rate;
}

qint64 storesIn(const Batches &batches)
{
    qint64 stores = 0;
    for (auto it = batches.constBegin(); it != batches.constEnd(); ++it)
        stores += it.key() * it.value();
    return stores;
}

// "transactions T, stores per transaction: mean M, 1: n, 2-3: n, 4-7: n, ..."
QByteArray describe(const Batches &batches)
{
    qint64 transactions = 0;
    QMap<int, qint64> byPower;  // lowest size of the power-of-two class -> transactions
    for (auto it = batches.constBegin(); it != batches.constEnd(); ++it) {
        transactions += it.value();
        int low = 1;
        while (low * 2 <= it.key())
            low *= 2;
        byPower[low] += it.value();
    }
    QByteArray text = QByteArray("transactions ") + QByteArray::number(transactions)
        + ", stores per transaction: mean "
        + QByteArray::number(transactions ? double(storesIn(batches)) / transactions : 0.0, 'f', 1);
    for (auto it = byPower.constBegin(); it != byPower.constEnd(); ++it) {
        text += ", " + QByteArray::number(it.key());
        if (it.key() > 1)
            text += "-" + QByteArray::number(it.key() * 2 - 1);
        text += ": " + QByteArray::number(it.value());
    }
    return text;
}

std::unique_ptr<jvl::BridgePublication> makeTag(JorvDBThread3 *db, JorvVArray &values)
{
    values = profile(0.0);
    return std::make_unique<jvl::BridgePublication>(
        nullptr, db, QStringLiteral(".Bench.Profile"),
        UserDataProperty(QStringLiteral("profile"), kValues, 1, QMetaType::Double, false), values,
        true, true, QStringLiteral("B1"), DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep);
}

// Stores per second of the tag. One at a time, each update waits until the store before it
// is committed, so that the worker commits every store on its own.
double tagStoresPerSecond(const QString &file, int stores, bool oneAtATime, Batches &batches)
{
    JorvDBThread3 db(file, QString(), QString(), QString(), QStringLiteral("QSQLITE"));
    if (!db.getWorker())
        qFatal("cannot open %s", qPrintable(file));
    JorvVArray values;
    auto tag = makeTag(&db, values);
    jvl::vtype3::BlockSQL *worker = db.getWorker();
    // The tag's record and its prepared store are written by the worker after the tag is
    // made; the raw side makes its table and statement before its clock starts too.
    while (worker->Backlog() > 0)
        QThread::usleep(50);
    const QVariant source(QStringLiteral("bench"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < stores; ++i) {
        values[i % kValues] = double(i);
        tag->Update(values, 0, source);
        while (worker->Backlog() > (oneAtATime ? 0 : kMaxQueued))
            QThread::yieldCurrentThread();
    }
    while (worker->Backlog() > 0)
        QThread::usleep(50);
    const double rate = stores * 1e9 / double(timer.nsecsElapsed());
    batches = worker->StoreTransactions();
    if (storesIn(batches) != stores)
        qFatal("the worker wrote %lld stores of %d", storesIn(batches), stores);
    if (oneAtATime && batches.value(1) != stores)
        qFatal("the worker committed stores together: %s", describe(batches).constData());
    tag.reset();
    return rate;
}

double median(QVector<double> xs)
{
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

} // namespace

// What --help says.
const char kDescription[] =
    "Stores per second of an autotracked 256-element tag beside a raw prepared UPDATE\n"
    "of the same blob: the tag as fast as the SQL worker takes it against the raw UPDATE\n"
    "in the worker's transactions, and the tag one store at a time against the raw UPDATE\n"
    "with one commit each; then the SQL worker's backlog while the tag is updated at 100 Hz\n"
    "for 10 s. Prints \"ratio: store256\" and \"ratio: store256_unbatched\" (tag / raw).";

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("stores"),
                                 QStringLiteral("batched stores of the tag per round, at least 100 (default 100000; "
                                                "the unbatched pair makes a fifth of them, at least 100)"),
                                 QStringLiteral("[stores]"));
    benchcommandline::parse(parser, QString::fromLatin1(kDescription), 1);
    // Fewer stores than 100 are too few to time: they are raised to 100.
    const QStringList counts = parser.positionalArguments();
    // A round of the tag begins with the allocation (and first touch) of the blobs its queue
    // holds, a few thousand: rounds of 20000 stores were a quarter start-up on a machine whose
    // page faults are slow, so the batched pair runs long enough to show the steady rate.
    const int stores =
        counts.isEmpty() ? 100000 : qMax(100, benchcommandline::count(counts[0], QStringLiteral("stores"), 1));
    // One commit each is some ten times slower: a fifth of the stores are as many seconds.
    const int singleStores = qMax(100, stores / 5);
    QTemporaryDir dir;

    // The four runs alternate, so a busy machine slows them alike; each ratio is the median
    // of the rounds' own ratios. The batched reference replays the transactions the worker
    // committed in the same round; the unbatched pair commits every store on its own.
    QVector<double> raw;
    QVector<double> batched;
    QVector<double> tag;
    QVector<double> tagSingly;
    QVector<double> ratios;
    QVector<double> unbatchedRatios;
    const Batches single{{1, singleStores}};
    for (int round = 0; round < kRounds; ++round) {
        const QString suffix = QString::number(round) + QStringLiteral(".db");
        const auto unbatched = [&] {
            Batches singly;
            tagSingly << tagStoresPerSecond(dir.filePath(QStringLiteral("B1.single") + suffix), singleStores, true,
                                            singly);
            raw << rawStoresPerSecond(dir.filePath(QStringLiteral("raw") + suffix), single);
        };
        // The unbatched pair goes first in every other round.
        if (round % 2 == 0)
            unbatched();
        Batches batches;
        tag << tagStoresPerSecond(dir.filePath(QStringLiteral("B1.bench") + suffix), stores, false, batches);
        batched << rawStoresPerSecond(dir.filePath(QStringLiteral("batched") + suffix), batches);
        if (round % 2 != 0)
            unbatched();
        ratios << tag.last() / batched.last();
        unbatchedRatios << tagSingly.last() / raw.last();
        std::printf("round %d: tag %.0f stores/s, raw batched %.0f stores/s; one commit each: tag %.0f stores/s, "
                    "raw %.0f stores/s\n",
                    round + 1, tag.last(), batched.last(), tagSingly.last(), raw.last());
        std::printf("round %d batches: %s\n", round + 1, describe(batches).constData());
    }
    std::printf("store256 raw batched: %.0f stores/s (prepared UPDATE in the worker's transactions, WAL, synchronous=NORMAL)\n",
                median(batched));
    std::printf("store256 tag: %.0f stores/s (autotracked bridge publication, %d values)\n", median(tag), kValues);
    std::printf("store256 raw unbatched: %.0f stores/s (prepared UPDATE, one commit each)\n", median(raw));
    std::printf("store256 tag unbatched: %.0f stores/s (each update once the one before is committed)\n",
                median(tagSingly));
    std::printf("ratio: store256 %.2f\n", median(ratios));
    std::printf("ratio: store256_unbatched %.2f\n", median(unbatchedRatios));
    std::fflush(stdout);

    // 100 Hz for 10 s: the backlog must stay flat.
    JorvDBThread3 db(dir.filePath(QStringLiteral("B1.bench100.db")), QString(), QString(), QString(),
                     QStringLiteral("QSQLITE"));
    JorvVArray values;
    auto tagPub = makeTag(&db, values);
    jvl::vtype3::BlockSQL *worker = db.getWorker();
    int updates = 0;
    int maxBacklog = 0;
    int lastSecondMax = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(jvl::ScaledInterval(10));
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        values[updates % kValues] = double(updates);
        tagPub->Update(values, 0, QStringLiteral("bench"));
        ++updates;
        const int backlog = worker->Backlog();
        maxBacklog = qMax(maxBacklog, backlog);
        if (clock.elapsed() >= 9000)
            lastSecondMax = qMax(lastSecondMax, backlog);
        if (clock.elapsed() >= 10000)
            app.quit();
    });
    tick.start();
    app.exec();
    tick.stop();
    const int finalBacklog = worker->Backlog();
    std::printf("backlog100Hz: %d updates in %.1f s, backlog max %d, max in last second %d, at end %d\n",
                updates, clock.elapsed() / 1000.0, maxBacklog, lastSecondMax, finalBacklog);
    tagPub.reset();
    return 0;
}
