// The SQL worker: an initialise whose caller gave up, unknown actions, the transactions it
// groups stores into (and what they write), failing stores, and a process killed in the
// middle of a burst of stores.
//
// The abandoned initialise runs in a child process of this test with a time scale of 0.2,
// so that the 10 s wait for an initialise becomes 2 s; the rest runs at full time.
#include <jorvlib/blocksql.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/jorvdbthread3.h>
#include <jorvlib/vmath.h>

#include <jorvcore/base/timescale.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

#include <cstdio>
#include <memory>

using jvl::algo::vmath;
using jvl::vtype3::BlockSQL;
using jvl::vtype3::BlockTag;
using jvl::vtype3::DBS_Exchange;
using jvl::vtype3::JorvDBThread3;

namespace {

const char kProfile[] = ".Setup.Profile";
constexpr int kProfileSize = 256;

// Holds every initialise until the test opens the gate.
class GatedWorker : public BlockSQL
{
public:
    QSemaphore gate;
    QAtomicInt abandonedSeen{-1};

    void ProcessSqlData(BlockTag *tag) override
    {
        if (tag && tag->action == BlockTag::Initialise) {
            gate.acquire();
            QMutexLocker lock(&tag->mutex);
            abandonedSeen = tag->abandoned ? 1 : 0;
        }
        BlockSQL::ProcessSqlData(tag);
    }
};

// Holds the worker on the close of the tag "gate" until the test opens the gate, so that
// what is queued meanwhile arrives as one batch.
class HeldWorker : public BlockSQL
{
public:
    QSemaphore held;
    QSemaphore gate;

    void ProcessSqlData(BlockTag *tag) override
    {
        if (tag && tag->action == BlockTag::Close && tag->record.name == QLatin1String("gate")) {
            held.release();
            gate.acquire();
        }
        BlockSQL::ProcessSqlData(tag);
    }
};

JorvDBThread3 *openProfile(const QString &file, JorvVArray &values)
{
    auto *db = new JorvDBThread3(file, QString(), QString(), QString(), QStringLiteral("QSQLITE"));
    int autotrack = 1;
    UserDataProperty property(QStringLiteral("profile"), kProfileSize, 1, QMetaType::Double, false);
    values.resize(kProfileSize);
    vmath::Fill(values, 0.0, 0, 0);
    QString subscriber = QStringLiteral("null");
    int subIndex = 0;
    int subCount = 0;
    db->DefaultDatabaseRecord(QString::fromLatin1(kProfile), autotrack, property, values, subscriber,
                              subIndex, subCount, DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep);
    return db;
}

// Child mode: an autotracked tag restores the profile, then is updated with
// [i, i, ..., i] for i = restored + 1, ... as fast as the worker takes the stores, printing
// i now and then, until killed.
int crashChild(const QString &file)
{
    auto db = std::make_unique<JorvDBThread3>(file, QString(), QString(), QString(),
                                              QStringLiteral("QSQLITE"));
    if (!db->getWorker())
        return 2;
    JorvVArray values(kProfileSize);
    vmath::Fill(values, 0.0, 0, 0);
    jvl::BridgePublication tag(nullptr, db.get(), QString::fromLatin1(kProfile),
                               UserDataProperty(QStringLiteral("profile"), kProfileSize, 1,
                                                QMetaType::Double, false),
                               values, true, true, QStringLiteral("K1"), DBS_Exchange::PropertyKeep,
                               DBS_Exchange::ValueKeep);
    qint64 i = qint64(values[0].toDouble());
    std::printf("ready %lld\n", i);
    std::fflush(stdout);
    for (;;) {
        ++i;
        vmath::Fill(values, double(i), 0, 0);
        tag.Update(values, 0, QStringLiteral("burst"));
        while (db->getWorker()->Backlog() > 500)
            QThread::usleep(200);
        if (i % 250 == 0) {
            std::printf("%lld\n", i);
            std::fflush(stdout);
        }
    }
}

// A fresh SQLite database named after its connection in `dir`, open.
QSqlDatabase OpenSqlite(const QTemporaryDir &dir, const QString &connection)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(dir.filePath(connection + QStringLiteral(".db")));
    db.open();
    return db;
}

// Registers the tracked double tag `name` with the worker, as a subscriber without a row of
// its own; the autotrack the worker leaves.
template <typename Worker>
int InitTrackedTag(Worker &worker, DBS_Exchange *exchange, const QString &name)
{
    int autotrack = 1;
    JorvVArray values{QVariant(0.0)};
    QString subscriber = QStringLiteral("null");
    int subIndex = 0;
    int subCount = 0;
    worker.ProcessSqlDataInit(exchange, name, autotrack,
                              UserDataProperty(QStringLiteral("a"), 1, 1, QMetaType::Double, false), values,
                              subscriber, subIndex, subCount, DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep);
    return autotrack;
}

} // namespace

class tst_SqlWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void abandonedInitialise();
    void unknownAction();
    void storeTransactions_data();
    void storeTransactions();
    void failingStores();
    void killedDuringStores();

private:
    QTemporaryDir m_home;
};

void tst_SqlWorker::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
}

void tst_SqlWorker::abandonedInitialise()
{
    if (qEnvironmentVariableIsEmpty("JORV_SQLWORKER_SCALED")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // 10 s become 2 s: short enough for the first caller to give up quickly, long
        // enough for the second to get its answer on a loaded two-core machine.
        env.insert(QStringLiteral("JORV_TIME_SCALE"), QStringLiteral("0.2"));
        env.insert(QStringLiteral("JORV_SQLWORKER_SCALED"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("abandonedInitialise")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : tst_SqlWorker::abandonedInitialise()"), output.constData());
        return;
    }
    QCOMPARE(jvl::ScaledInterval(10000), 2000);
    QTemporaryDir dir;
    QSqlDatabase db = OpenSqlite(dir, QStringLiteral("gated"));
    QVERIFY(db.isOpen());
    {
        DBS_Exchange exchange(db);
        exchange.CreatePublicationTable(QStringLiteral("JorvPublications"));
        auto worker = std::make_unique<GatedWorker>();

        int autotrack = 1;
        JorvVArray values{QVariant(1.5)};
        QString subscriber = QStringLiteral("null");
        int subIndex = 0;
        int subCount = 0;
        QTest::ignoreMessage(QtDebugMsg, "SQLPROXY: ProcessSqlDataInit(): FAILED to wait for '.A' client wakeup!");
        const QString alias = worker->ProcessSqlDataInit(
            &exchange, QStringLiteral(".A"), autotrack,
            UserDataProperty(QStringLiteral("a"), 1, 1, QMetaType::Double, false), values, subscriber,
            subIndex, subCount, DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep);
        // The caller carries on with its own defaults.
        QCOMPARE(alias, QStringLiteral(".A"));
        QCOMPARE(values, JorvVArray{QVariant(1.5)});
        QCOMPARE(subscriber, QStringLiteral("null"));

        // Now the worker reaches the abandoned action: it sees the mark and leaves it alone.
        worker->gate.release();
        QTRY_COMPARE(worker->abandonedSeen.loadAcquire(), 1);

        // The worker goes on with the next caller, who gets a proper answer.
        worker->gate.release();
        values = JorvVArray{QVariant(2.5)};
        const QString second = worker->ProcessSqlDataInit(
            &exchange, QStringLiteral(".B"), autotrack,
            UserDataProperty(QStringLiteral("b"), 1, 1, QMetaType::Double, false), values, subscriber,
            subIndex, subCount, DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep);
        QCOMPARE(second, QStringLiteral(".B"));
        QCOMPARE(worker->abandonedSeen.loadAcquire(), 0);
        QTRY_COMPARE(worker->Backlog(), 0);  // counted down just after the answer
        QVERIFY(worker->cleanExit(10000));
        QVERIFY(!exchange.HasTable(QStringLiteral("_A")));  // the abandoned action did nothing
        QVERIFY(exchange.HasTable(QStringLiteral("_B")));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("gated"));
}

void tst_SqlWorker::unknownAction()
{
    BlockSQL worker;
    DBS_Exchange exchange;
    BlockTag tag;
    tag.action = 7;
    tag.exchange = &exchange;
    QTest::ignoreMessage(QtDebugMsg, "SQLPROXY: unknown SQL action: 7");
    worker.ProcessSqlData(&tag);
    QTest::ignoreMessage(QtDebugMsg, "SQLPROXY: SQL data or database doesn't exist!!!");
    worker.ProcessSqlData(nullptr);
    QVERIFY(worker.cleanExit(10000));
}

void tst_SqlWorker::storeTransactions_data()
{
    // One batch of actions: S a store of the autotracked tag, T one of a second autotracked
    // tag, U a store of a tag without a value table, C the close of another tag. Expected:
    // stores per transaction -> count.
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lone store") << "S" << "1:1";
    QTest::newRow("one transaction") << "SSSS" << "4:1";
    QTest::newRow("a close splits it") << "SSCSS" << "2:2";
    QTest::newRow("lone stores around a close") << "SCS" << "1:2";
    QTest::newRow("untracked stores are not counted") << "SSUS" << "3:1";
    QTest::newRow("nothing stored") << "UC" << "";
    QTest::newRow("two tags in turn") << "STSTTS" << "6:1";
    QTest::newRow("two tags around untracked and a close") << "TSUTCST" << "3:1,2:1";
}

void tst_SqlWorker::storeTransactions()
{
    QFETCH(QString, batch);
    QFETCH(QString, expected);
    QMap<int, qint64> want;
    for (const QString &pair : expected.split(QLatin1Char(','), Qt::SkipEmptyParts))
        want.insert(pair.section(QLatin1Char(':'), 0, 0).toInt(), pair.section(QLatin1Char(':'), 1).toLongLong());

    QTemporaryDir dir;
    const QString connection = QStringLiteral("held");
    QSqlDatabase db = OpenSqlite(dir, connection);
    QVERIFY(db.isOpen());
    {
        DBS_Exchange exchange(db);
        exchange.CreatePublicationTable(QStringLiteral("JorvPublications"));
        HeldWorker worker;
        for (const QString &name : {QStringLiteral(".A"), QStringLiteral(".B")})
            QCOMPARE(InitTrackedTag(worker, &exchange, name), 1);

        worker.ProcessSqlDataClose(&exchange, QStringLiteral("gate"));
        QVERIFY(worker.held.tryAcquire(1, 10000));
        // Each tag's stores carry values of their own, so a store written into the other
        // tag's table, or out of order, leaves a wrong last value.
        double last = 0.0;
        double lastB = 0.0;
        int storesB = 0;
        for (const QChar action : batch) {
            if (action == QLatin1Char('S')) {
                JorvVArray next{QVariant(++last)};
                worker.ProcessSqlDataUpdate(&exchange, QStringLiteral(".A"), next, 0);
            } else if (action == QLatin1Char('T')) {
                lastB = 1000.0 + ++storesB;
                JorvVArray next{QVariant(lastB)};
                worker.ProcessSqlDataUpdate(&exchange, QStringLiteral(".B"), next, 0);
            } else if (action == QLatin1Char('U')) {
                JorvVArray other{QVariant(-1.0)};
                worker.ProcessSqlDataUpdate(&exchange, QStringLiteral(".Untracked"), other, 0);
            } else {
                worker.ProcessSqlDataClose(&exchange, QStringLiteral(".Other"));
            }
        }
        worker.gate.release();
        // An empty backlog means every store is committed and counted.
        QTRY_COMPARE(worker.Backlog(), 0);
        QCOMPARE(worker.StoreTransactions(), want);
        QVERIFY(worker.cleanExit(10000));

        QSqlQuery q(db);
        // The row holds what the file always held: the time as text, the values' blob byte
        // for byte.
        QVERIFY(q.exec(QStringLiteral("SELECT typeof(datetime), typeof(datablob), datetime, datablob FROM \"_A\"")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("text"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("blob"));
        QVERIFY2(QTime::fromString(q.value(2).toString(), Qt::TextDate).isValid(),
                 qPrintable(q.value(2).toString()));
        QCOMPARE(q.value(3).toByteArray(), vmath::ConvertToStream(JorvVArray{QVariant(last)}));
        QVERIFY(q.exec(QStringLiteral("SELECT datablob FROM \"_A\"")));
        QVERIFY(q.next());
        QCOMPARE(vmath::ConvertToJorvVArray(q.value(0).toByteArray(), 1).value(0).toDouble(), last);
        QVERIFY(q.exec(QStringLiteral("SELECT datablob FROM \"_B\"")));
        QVERIFY(q.next());
        QCOMPARE(vmath::ConvertToJorvVArray(q.value(0).toByteArray(), 1).value(0).toDouble(), lastB);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

namespace {
QAtomicInt failedStoreLines;
QtMessageHandler previousHandler = nullptr;
void countFailedStores(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("SQL query FAILED: UPDATE")))
        failedStoreLines.ref();
    previousHandler(type, context, text);
}
} // namespace

void tst_SqlWorker::failingStores()
{
    QTemporaryDir dir;
    const QString connection = QStringLiteral("failing");
    QSqlDatabase db = OpenSqlite(dir, connection);
    QVERIFY(db.isOpen());
    {
        DBS_Exchange exchange(db);
        exchange.CreatePublicationTable(QStringLiteral("JorvPublications"));
        BlockSQL worker;
        QCOMPARE(InitTrackedTag(worker, &exchange, QStringLiteral(".A")), 1);
        QTRY_COMPARE(worker.Backlog(), 0);

        // The value table goes away under the prepared store: the stores fail, one line says
        // so, and the worker goes on.
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("DROP TABLE \"_A\"")));
        failedStoreLines.storeRelaxed(0);
        previousHandler = qInstallMessageHandler(countFailedStores);
        for (int i = 1; i <= 5; ++i) {
            JorvVArray next{QVariant(double(i))};
            worker.ProcessSqlDataUpdate(&exchange, QStringLiteral(".A"), next, 0);
        }
        QTRY_COMPARE(worker.Backlog(), 0);
        qInstallMessageHandler(previousHandler);
        QCOMPARE(failedStoreLines.loadRelaxed(), 1);

        // Back again, the table takes the next store.
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE \"_A\" (datetime TEXT, datatype TEXT, dataTypeTable TEXT, datablob BLOB)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO \"_A\" VALUES ('00:00:00', 'double', 'Not used', NULL)")));
        JorvVArray next{QVariant(6.0)};
        worker.ProcessSqlDataUpdate(&exchange, QStringLiteral(".A"), next, 0);
        QTRY_COMPARE(worker.Backlog(), 0);
        QVERIFY(worker.cleanExit(10000));
        QVERIFY(q.exec(QStringLiteral("SELECT datablob FROM \"_A\"")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toByteArray(), vmath::ConvertToStream(next));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

void tst_SqlWorker::killedDuringStores()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("K1.crash.db"));
    qint64 lastRestored = 0;
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-child"), file});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));

        // Let it store a few thousand times, then kill it with SIGKILL at a random moment.
        const qint64 target = lastRestored + 2000 + QRandomGenerator::global()->bounded(3000);
        qint64 issued = -1;
        QElapsedTimer timer;
        timer.start();
        while (issued < target && timer.elapsed() < 30000) {
            if (!child.canReadLine() && !child.waitForReadyRead(1000)) {
                QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
                continue;
            }
            while (child.canReadLine()) {
                QByteArray line = child.readLine().trimmed();
                if (line.startsWith("ready ")) {
                    QCOMPARE(line.mid(6).toLongLong(), lastRestored);
                    continue;
                }
                issued = line.toLongLong();
            }
        }
        QVERIFY2(issued >= target, "the child did not store in time");
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            check.setDatabaseName(file);
            QVERIFY(check.open());
            QSqlQuery q(check);
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            q.finish();
            q = QSqlQuery();
            check.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));

        // The restored profile is one the child wrote: one whole store, not a mix, and a
        // recent one (the child never ran more than a few hundred stores ahead).
        JorvVArray values;
        std::unique_ptr<JorvDBThread3> db(openProfile(file, values));
        QVERIFY(db->getWorker());
        QCOMPARE(values.size(), kProfileSize);
        const double v = values[0].toDouble();
        QCOMPARE(v, std::floor(v));
        QVERIFY2(v > lastRestored,
                 qPrintable(QStringLiteral("restored %1, issued %2").arg(v).arg(issued)));
        for (const QVariant &x : values)
            QCOMPARE(x.toDouble(), v);
        lastRestored = qint64(v);
    }
}

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], "--crash-child") == 0) {
        QCoreApplication app(argc, argv);
        return crashChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    tst_SqlWorker test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sqlworker.moc"
