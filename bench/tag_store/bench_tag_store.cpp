// Stores per second of an autotracked 256-element double tag, updated as fast as the SQL
// worker takes it, beside a raw prepared UPDATE of the same blob on a file in the same
// journal mode; then the worker's backlog while the tag is updated at 100 Hz for 10 s.
//
// Usage: bench_tag_store [stores per round, default 20000]
#include <jorvlib/blocksql.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/jorvdbthread3.h>
#include <jorvlib/vmath.h>

#include <jorvcore/timescale.h>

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

double rawStoresPerSecond(const QString &file, int stores)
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
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < stores; ++i) {
            update.bindValue(0, time);
            update.bindValue(1, blob);
            if (!update.exec())
                qFatal("update: %s", qPrintable(update.lastError().text()));
            update.finish();
        }
        rate = stores * 1e9 / double(timer.nsecsElapsed());
        update = QSqlQuery();
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rate;
}

std::unique_ptr<jvl::BridgePublication> makeTag(JorvDBThread3 *db, JorvVArray &values)
{
    values = profile(0.0);
    return std::make_unique<jvl::BridgePublication>(
        nullptr, db, QStringLiteral(".Bench.Profile"),
        UserDataProperty(QStringLiteral("profile"), kValues, 1, QMetaType::Double, false), values,
        true, true, QStringLiteral("B1"), DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep);
}

double tagStoresPerSecond(const QString &file, int stores)
{
    JorvDBThread3 db(file, QString(), QString(), QString(), QStringLiteral("QSQLITE"));
    if (!db.getWorker())
        qFatal("cannot open %s", qPrintable(file));
    JorvVArray values;
    auto tag = makeTag(&db, values);
    jvl::vtype3::BlockSQL *worker = db.getWorker();
    const QVariant source(QStringLiteral("bench"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < stores; ++i) {
        values[i % kValues] = double(i);
        tag->Update(values, 0, source);
        while (worker->Backlog() > kMaxQueued)
            QThread::yieldCurrentThread();
    }
    while (worker->Backlog() > 0)
        QThread::usleep(50);
    const double rate = stores * 1e9 / double(timer.nsecsElapsed());
    tag.reset();
    return rate;
}

double median(QVector<double> xs)
{
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int stores = argc > 1 ? qMax(100, QByteArray(argv[1]).toInt()) : 20000;
    QTemporaryDir dir;

    // Raw and tag runs alternate, so a busy machine slows both alike; the ratio is the median
    // of the rounds' own ratios.
    QVector<double> raw;
    QVector<double> tag;
    QVector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        raw << rawStoresPerSecond(dir.filePath(QStringLiteral("raw%1.db").arg(round)), stores);
        tag << tagStoresPerSecond(dir.filePath(QStringLiteral("B1.bench%1.db").arg(round)), stores);
        ratios << tag.last() / raw.last();
        std::printf("round %d: raw %.0f stores/s, tag %.0f stores/s\n", round + 1, raw.last(), tag.last());
    }
    const double rawRate = median(raw);
    const double tagRate = median(tag);
    std::printf("store256 raw: %.0f stores/s (prepared UPDATE, WAL, synchronous=NORMAL)\n", rawRate);
    std::printf("store256 tag: %.0f stores/s (autotracked bridge publication, %d values)\n", tagRate, kValues);
    std::printf("ratio: store256 %.2f\n", median(ratios));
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
