// Set-ups an installer gets wrong, on the plug-ins as a host loads them: an instance whose
// database does not open is not started (one line naming the file and the reason) and its
// file stays byte for byte; an argument word that is not understood or out of range gets
// one line naming the word, the value and what is used instead, and an instance without a
// sound value for a word is not started.

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>

#include <jorvlib/driverplugin.h>
#include <jorvlib/instanceseed.h>

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

using jvl::test::ActuatorTestFixture;
using jvl::test::LoadedPlugin;

namespace {

// Waits until the plug-in's thread has run the instance's Load; the instance then, or null
// when it was not started.
jvl::DriverInstance *loadedInstance(const LoadedPlugin &loader)
{
    // Null here means the plug-in offers no interface; the tests check that separately first, so a
    // null result can be read as "not started".
    jvl::PluginInterface *root = loader->pluginInterface();
    if (!root)
        return nullptr;
    // Events for one thread are handled in the order they were posted, so when this empty call
    // returns, a Load queued before it has run. The thread check is needed because a blocking
    // queued call to the current thread would deadlock.
    if (root->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(root, [] {}, Qt::BlockingQueuedConnection);
    auto *driver = qobject_cast<jvl::DriverPlugin *>(root);
    return driver ? driver->Instance(loader->GetUniqueID()) : nullptr;
}

QByteArray contentOf(const QString &path)
{
    // A missing file and an empty one both give an empty array, so callers that must tell them
    // apart check for existence as well.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs statements on a new SQLite file, as a damaged or foreign database would hold them.
bool makeDatabase(const QString &path, const QStringList &statements)
{
    bool ok = true;
    {
        // The inner block ends the lives of the query and the database handle before
        // removeDatabase(), which needs a connection nobody uses any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        // After a failed open or a failed statement, ok stays false and the remaining statements
        // are skipped.
        for (const QString &statement : statements)
            ok = ok && q.exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    return ok;
}

} // namespace

// Both tests follow one pattern: note the log position, load the plug-in, wait in loadedInstance()
// until Load has run, then compare the new log lines with the patterns of the row. That wait has
// to come before the log is read, or lines could still be missing.
class tst_BadSetups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void unopenableDatabase_data();
    void unopenableDatabase();
    void argumentWords_data();
    void argumentWords();

private:
    // One fixture serves all rows, so each row uses an instance name of its own; with a repeated
    // name it would meet the database of an earlier row.
    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_BadSetups::initTestCase()
{
    // Capturing starts before the fixture exists, so the log is already recorded when the first
    // plug-in loads.
    logcapture::install();
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_BadSetups::cleanup()
{
    // Runs after every data row and delivers the events still queued for objects of this thread,
    // so that they are not handled in the middle of the next row.
    QCoreApplication::sendPostedEvents();
}

void tst_BadSetups::unopenableDatabase_data()
{
    QTest::addColumn<QString>("pluginFile");
    QTest::addColumn<QString>("pluginName");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("database");  // the part of the file name before the plug-in's
    QTest::addColumn<QStringList>("arguments");
    // Selects how the test prepares the file: "garbage", "columns" or "schema"; "none" matches no
    // branch and leaves the file uncreated.
    QTest::addColumn<QString>("damage");
    // A regular expression that is appended to the expected line as it is, so literal parentheses
    // must be escaped in the row.
    QTest::addColumn<QString>("reason");

    const QString tw = QStringLiteral("jorv3tasowheel");
    const QString link = QStringLiteral("LINK1=127.0.0.1:%1").arg(ActuatorTestFixture::freePort());
    QTest::newRow("tasowheel, no database at all")
        << tw << "tasowheel" << "TWG" << "TWG" << QStringList{link} << "garbage" << "file is not a database";
    QTest::newRow("tasowheel, record table of other columns")
        << tw << "tasowheel" << "TWC" << "TWC" << QStringList{link} << "columns"
        << "table JorvPublications has the columns \\(rkey, value\\)";
    QTest::newRow("tasowheel, damaged schema")
        << tw << "tasowheel" << "TWM" << "TWM" << QStringList{link} << "schema" << "malformed database schema";
    // The name alone takes 300 bytes, already past the limit of 255 before the plug-in name and
    // ending are added.
    const QString longName(300, QLatin1Char('T'));
    QTest::newRow("tasowheel, 300-character name")
        << tw << "tasowheel" << longName << longName << QStringList{link} << "none"
        << "the file name is longer than 255 bytes";
    QTest::newRow("cd control, no database at all")
        << "jorv3cdcontrol" << "cdcontrol" << "CDG" << "CDG" << QStringList() << "garbage" << "file is not a database";
    // Here the database name differs from the instance id: the file is named after "JSC.J-Serial",
    // while the instance loaded is "JSC".
    QTest::newRow("serial driver, record table of other columns")
        << "jorv3jserial" << "jserial" << "JSC" << "JSC.J-Serial"
        << QStringList{QStringLiteral("JSC.J-Serial.Link.Settings=127.0.0.1:%1").arg(ActuatorTestFixture::freePort())}
        << "columns" << "table JorvPublications has the columns";
    QTest::newRow("DE, damaged schema")
        << "jorv3de485tcpip" << "de485tcpip" << "DEM" << "DEM" << QStringList{"DEM.DE485.System.Type=1"} << "schema"
        << "malformed database schema";
}

void tst_BadSetups::unopenableDatabase()
{
    QFETCH(QString, pluginFile);
    QFETCH(QString, pluginName);
    QFETCH(QString, instance);
    QFETCH(QString, database);
    QFETCH(QStringList, arguments);
    QFETCH(QString, damage);
    QFETCH(QString, reason);

    const QString file = m_fixture->databaseFile(database, pluginName);
    if (damage == QLatin1String("garbage")) {
        // Writes 256 lines of 39 bytes, 9984 bytes without an SQLite header. An empty file would
        // not do, since SQLite takes that for a new database. The file closes at the end of this
        // block, so its content is complete when it is read below.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 256; ++i)
            f.write("not a database, an installer's mistake\n");
    } else if (damage == QLatin1String("columns")) {
        // This file is sound SQLite and opens; only the columns of the table are wrong. The
        // inserted row gives it content that must survive.
        QVERIFY(makeDatabase(file, {"CREATE TABLE JorvPublications (rkey TEXT, value TEXT)",
                                    "INSERT INTO JorvPublications VALUES ('x', 'y')"}));
    } else if (damage == QLatin1String("schema")) {
        // writable_schema allows the update of sqlite_master. The stored statement loses its
        // closing parenthesis, which SQLite notices when it next reads the schema, so the
        // statements here still succeed and the plug-in meets the error.
        QVERIFY(makeDatabase(file, {"CREATE TABLE t (a INT)", "PRAGMA writable_schema = ON",
                                    "UPDATE sqlite_master SET sql = 'CREATE TABLE t (a INT' WHERE name = 't'"}));
    }
    const QByteArray before = contentOf(file);
    const bool existed = QFile::exists(file);

    // Taken before the load, so that lines logged by earlier rows are left out.
    const int first = logcapture::count();
    LoadedPlugin loader = m_fixture->load(instance, pluginFile, arguments);
    QVERIFY(loader->pluginInterface());
    QVERIFY2(!loadedInstance(loader), "an instance without its database was started");

    // The path is escaped because its dots would otherwise match any character; the reason is not,
    // being a pattern itself.
    const QRegularExpression line(QStringLiteral("\\*\\*\\* plugin instance <.*> not started: cannot open database '")
                                  + QRegularExpression::escape(file) + QStringLiteral("': .*") + reason);
    const QStringList lines = logcapture::lines(first);
    QCOMPARE(lines.filter(line).size(), 1);
    QVERIFY2(lines.filter(QStringLiteral("opened SQL database")).isEmpty(), qPrintable(lines.join('\n')));
    m_fixture->unload(loader);

    // Compared after the unload, so a write made while closing would show too. For the
    // 300-character name, existed is false and both contents are empty, so the existence check is
    // what proves that no file was created.
    QCOMPARE(QFile::exists(file), existed);
    QVERIFY(contentOf(file) == before);
    QVERIFY(!QFile::exists(file + "-wal"));
}

void tst_BadSetups::argumentWords_data()
{
    QTest::addColumn<QString>("pluginFile");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QStringList>("arguments");
    // Patterns, each of which must match exactly one logged line; other lines may appear beside
    // them.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("started");

    const QString tw = QStringLiteral("jorv3tasowheel");
    const QString link = QStringLiteral("LINK1=127.0.0.1:%1").arg(ActuatorTestFixture::freePort());
    QTest::newRow("tasowheel, zones not a number")
        << tw << "TWA" << QStringList{link, "ZONES=abc"}
        << QStringList{"argument word 'ZONES=abc': 'abc' is not a whole number, 1 used instead"} << true;
    QTest::newRow("tasowheel, too many zones")
        << tw << "TWB" << QStringList{link, "ZONES=99999"}
        << QStringList{"argument word 'ZONES=99999': 99999 lies outside 1 to 240, 1 used instead"} << true;
    QTest::newRow("tasowheel, negative zones")
        << tw << "TWD" << QStringList{link, "ZONES=-3"}
        << QStringList{"argument word 'ZONES=-3': -3 lies outside 1 to 240, 1 used instead"} << true;
    // Two wrong words in one row: each gets its own line, and neither keeps the instance from
    // starting.
    QTest::newRow("tasowheel, misspelt word")
        << tw << "TWE" << QStringList{link, "ZONS=4", "SENSORS=11"}
        << QStringList{"argument word 'ZONS=4' not understood, ignored",
                       "argument word 'SENSORS=11': 11 lies outside 0 to 10, 0 used instead"}
        << true;
    // The only row that expects no start: 77 lies outside 0 to 3 and there is no type to fall back
    // on, where the other rows go on with a replacement or without the word.
    QTest::newRow("DE, unknown system type")
        << "jorv3de485tcpip" << "DET" << QStringList{"DET.DE485.System.Type=77"}
        << QStringList{"\\*\\*\\* plugin instance <.*> not started: argument word 'DET.DE485.System.Type=77': 77 lies "
                       "outside 0 to 3, no system type to use instead"}
        << false;
    QTest::newRow("DE, too many zones")
        << "jorv3de485tcpip" << "DEZ" << QStringList{"DEZ.DE485.System.Type=1", "DEZ.DE485.NbrZones=100000"}
        << QStringList{"argument word 'DEZ.DE485.NbrZones=100000': 100000 lies outside 1 to 255, 10 used instead"}
        << true;
    // The port in the replacement is not fixed, so the pattern accepts any digits.
    QTest::newRow("serial driver, empty link settings")
        << "jorv3jserial" << "JSE" << QStringList{"JSE.J-Serial.Link.Settings="}
        << QStringList{"argument word 'JSE.J-Serial.Link.Settings=': empty value, '127\\.0\\.0\\.1:\\d+' used instead"}
        << true;
    QTest::newRow("serial driver, junk words")
        << "jorv3jserial" << "JSJ" << QStringList{"JSJ.J-Serial.Link.Setings=127.0.0.1:1", "bogus"}
        << QStringList{"argument word 'JSJ.J-Serial.Link.Setings=127.0.0.1:1' not understood, ignored",
                       "argument word 'bogus' not understood, ignored"}
        << true;
}

void tst_BadSetups::argumentWords()
{
    QFETCH(QString, pluginFile);
    QFETCH(QString, instance);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    QFETCH(bool, started);

    // Links on loopback ports nobody serves, stored before the first start.
    const JorvVArray silent{QStringLiteral("127.0.0.1:%1").arg(ActuatorTestFixture::freePort())};
    // Writes the link setting straight into the database file, so it must run before the load
    // below. The tasowheel rows need no seed, as they pass their link as an argument.
    const auto seed = [&](const QString &database, const QString &pluginName) {
        return jvl::vtype3::SeedTagValues(m_fixture->databaseFile(database, pluginName),
                                          QStringLiteral(".Link.Settings"), silent, true);
    };
    if (pluginFile == QLatin1String("jorv3de485tcpip"))
        QVERIFY(seed(instance, "de485tcpip"));
    // The serial driver's file carries the ".J-Serial" part in its name; seeding under the bare
    // instance id would fill a different file.
    if (pluginFile == QLatin1String("jorv3jserial"))
        QVERIFY(seed(instance + ".J-Serial", "jserial"));

    const int first = logcapture::count();
    LoadedPlugin loader = m_fixture->load(instance, pluginFile, arguments);
    QVERIFY(loader->pluginInterface());
    // This call also waits for Load, so the log read on the next line holds what Load reported.
    QCOMPARE(loadedInstance(loader) != nullptr, started);
    const QStringList logged = logcapture::lines(first);
    for (const QString &expected : lines) {
        // Exactly one match is required, so a message that is repeated fails the row just as a
        // missing one does.
        QVERIFY2(logged.filter(QRegularExpression(expected)).size() == 1,
                 qPrintable(expected + "\nin\n" + logged.join('\n')));
    }
    m_fixture->unload(loader);
}

// Supplies a main() with a QCoreApplication and no GUI, which the event delivery in cleanup()
// relies on.
QTEST_GUILESS_MAIN(tst_BadSetups)
#include "tst_badsetups.moc"
