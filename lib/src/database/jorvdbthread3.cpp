#include <jorvlib/jorvdbthread3.h>

#include <jorvlib/blocksql.h>
#include <jorvlib/sqlproxy_p.h>

#include <jorvcore/base/stoptogether.h>
#include <jorvcore/base/threadstop.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QAtomicInt>

#include <sqlite3.h>

namespace jvl {
namespace vtype3 {

using Internal::LogProxy;

namespace {

// The worker writes what is queued before it stops; this bounds that drain. A bound, not a
// period: a small time scale never shortens it, so a loaded machine still drains.
constexpr int kStopDrainMs = 30000;

QAtomicInt connectionCounter;

// The owner under which closing databases are left to a host's StopTogether.
const char kDatabaseCloses = 0;

// SQLite counts every allocation of every connection under one process-wide mutex: the
// workers of instances that start together would take turns on it. Nothing here reads
// those counts. Set when the library is loaded, before SQLite is first used (later it is
// refused and changes nothing).
[[maybe_unused]] const int sqliteMemoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

} // namespace

JorvDBThread3::JorvDBThread3(QString databaseName, QString /*password*/, QString /*host*/,
                             QString /*user*/, QString driver, QObject *parent)
    : QObject(parent), exchange(new DBS_Exchange), m_databaseName(databaseName)
{
    // Two instances may name the same file; each gets a connection of its own.
    m_connectionName = QStringLiteral("%1#%2").arg(databaseName).arg(connectionCounter.fetchAndAddOrdered(1));
    worker = new BlockSQL(QThread::LowPriority, nullptr);

    // The connection is opened, used and closed on the worker thread only.
    struct Outcome { bool opened = false; QString error; };
    auto outcome = QSharedPointer<Outcome>::create();
    DBS_Exchange *ex = exchange;
    const QString connection = m_connectionName;
    worker->RunOnWorker([ex, outcome, connection, databaseName, driver]() {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
            db.setDatabaseName(databaseName);
            if (!db.open()) {
                outcome->error = db.lastError().text();
            } else {
                // Read before anything is written: a file that is no database, or whose schema
                // is damaged, is refused and left exactly as it is.
                outcome->error = DBS_Exchange::SchemaFault(db, QStringLiteral("JorvPublications"));
                QSqlQuery probe(db);
                const bool readable = outcome->error.isEmpty();
                if (readable && (!probe.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !probe.next())) {
                    outcome->error = probe.lastError().text();
                } else if (readable
                           && probe.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
                    LogProxy(QStringLiteral("'%1' stays in journal mode %2")
                                 .arg(databaseName, probe.value(0).toString()));
                }
                probe.finish();
                if (outcome->error.isEmpty()
                    && !probe.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
                    outcome->error = probe.lastError().text();
                if (outcome->error.isEmpty()) {
                    *ex = DBS_Exchange(db);
                    ex->CreatePublicationTable(QStringLiteral("JorvPublications"));
                    // The tags are then answered without a round trip to this thread each.
                    ex->KnowValueRows();
                    outcome->opened = true;
                } else {
                    db.close();
                }
            }
        }
        if (!outcome->opened)
            QSqlDatabase::removeDatabase(connection);
    });

    if (!outcome->opened) {
        m_openError = outcome->error.isEmpty() ? QStringLiteral("unknown error") : outcome->error;
        LogProxy(QStringLiteral("JorvDBThread3 FAILED to open '%1': %2").arg(databaseName, m_openError));
        worker->cleanExit(unsigned(StopLimit(kStopDrainMs)));
        delete worker;
        worker = nullptr;
        return;
    }
    worker->SetFinisher([ex, connection]() {
        {
            QSqlDatabase db = ex->connection();
            db.close();
        }
        *ex = DBS_Exchange();
        QSqlDatabase::removeDatabase(connection);
    });
}

JorvDBThread3::~JorvDBThread3()
{
    BlockSQL *stopping = worker;
    DBS_Exchange *closing = exchange;
    worker = nullptr;
    exchange = nullptr;
    auto finish = [stopping, closing] {
        if (stopping) {
            stopping->cleanExit(unsigned(StopLimit(kStopDrainMs)));
            delete stopping;
        }
        delete closing;
    };
    // Writing the last changes and closing the file (its checkpoint) takes a while: when
    // a host ends many instances together, their databases close side by side.
    if (stopping)
        stopping->requestExit();
    if (!stopping || !StopTogether::Defer(&kDatabaseCloses, finish))
        finish();
}

QString JorvDBThread3::DefaultDatabaseRecord(const QString &name, int &autotrack,
                                             UserDataProperty &property, JorvVArray &values,
                                             QString &subscriber, int &subIndex, int &subCount,
                                             DBS_Exchange::PropertyAction propertyAction,
                                             DBS_Exchange::ValueAction valueAction)
{
    if (!worker)
        return name;
    return worker->ProcessSqlDataInit(exchange, name, autotrack, property, values, subscriber,
                                      subIndex, subCount, propertyAction, valueAction);
}

void JorvDBThread3::ProcessSqlDataUpdate(QString name, JorvVArray &values, int index)
{
    if (worker)
        worker->ProcessSqlDataUpdate(exchange, name, values, index);
}

bool JorvDBThread3::AutoTrackPublication(Publication * /*publication*/, QString /*name*/)
{
    return true;
}

bool JorvDBThread3::IsSafeFileNamePart(const QString &part)
{
    // An empty instance id is allowed here; the rule itself is the settings' one.
    return part.isEmpty() || jvl::IsSafeFileNamePart(part);
}

QString JorvDBThread3::InstanceDatabaseFile(const QString &directory, const QString &instanceName,
                                            const QString &pluginName)
{
    if (!IsSafeFileNamePart(instanceName) || !IsSafeFileNamePart(pluginName)) {
        LogProxy(QStringLiteral("refused instance '%1' of plug-in '%2' as part of a database file name")
                     .arg(instanceName, pluginName));
        return QString();
    }
    return directory + QLatin1Char('/') + instanceName + QLatin1Char('.') + pluginName
        + QStringLiteral(".db");
}

} // namespace vtype3
} // namespace jvl
