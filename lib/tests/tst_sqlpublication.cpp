// Database-backed publications: the name they publish under, what they restore at start
// and what they store, with records edited in the file between runs.
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvlib/jorvdbthread3.h>
#include <jorvlib/sqlpublication3.h>
#include <jorvlib/vmath.h>

#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

#include <memory>

using jvl::algo::vmath;
using jvl::vtype3::DBS_Exchange;
using jvl::vtype3::JorvDBThread3;
using jvl::vtype3::SQLPublication3;

namespace {

// A tag name that starts with a dot is joined to this prefix: P1 and .Setup.Gain publish as
// P1.Setup.Gain. In the database the same tag is found as _Setup_Gain, without the prefix and with
// underscores for dots.
const QString kPrefix = QStringLiteral("P1");
const QString kTag = QStringLiteral(".Setup.Gain");

// Runs one statement on the file through a connection of its own.
bool editFile(const QString &file, const QString &sql, const QVariantList &bound = {},
              QVariant *result = nullptr)
{
    // The inner block makes the query and the connection object go out of scope before
    // removeDatabase, since Qt complains about removing a connection that is still in use.
    bool ok = false;
    {
        // The connection name is fixed, so calls must not overlap.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant &v : bound)
                q.addBindValue(v);
            ok = q.exec();
            // When the statement yields no row, the caller's result stays as it was and the return
            // value is still true.
            if (ok && result && q.next())
                *result = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    return ok;
}

// Asks the cloud for the value as any reader would. An unknown name or an empty array gives an
// invalid QVariant, which fails a comparison with a real value.
QVariant published(const QString &name)
{
    JorvVArray values;
    if (!jvl::PropagateCloudInstance()->RequestData(values, name, 0, 0) || values.isEmpty())
        return QVariant();
    return values[0];
}

// One run of an instance: its database thread and the tag.
struct Run
{
    std::unique_ptr<JorvDBThread3> db;
    std::unique_ptr<SQLPublication3> tag;
    // Goes into the tag as the default and comes out holding the start values: 1.0 on a new file,
    // or the stored value if one was restored.
    JorvVArray start;

    // Building a second Run on the same file stands for a restart of the instance.
    Run(const QString &file, bool autoTrack = true,
        DBS_Exchange::PropertyAction pa = DBS_Exchange::PropertyKeep,
        DBS_Exchange::ValueAction va = DBS_Exchange::ValueKeep)
    {
        // The tag is given a raw pointer to this object, so it must be created first and outlive
        // the tag.
        db = std::make_unique<JorvDBThread3>(file, QString(), QString(), QString(),
                                             QStringLiteral("QSQLITE"));
        start = JorvVArray{QVariant(1.0)};
        tag = std::make_unique<SQLPublication3>(
            nullptr, db.get(), kTag, UserDataProperty(QStringLiteral("gain [1]"), 1, 1, QMetaType::Double, true),
            start, true, autoTrack, kPrefix, pa, va);
    }
    ~Run()
    {
        tag.reset();  // tags first, then the database
        db.reset();
    }
};

} // namespace

class tst_SqlPublication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restartRestoresTrackedOnly();
    void recordEdits_data();
    void recordEdits();
    void noDatabaseThread();
    void unopenedDatabasePublishesDefaults();

private:
    QTemporaryDir m_home;
};

void tst_SqlPublication::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before any test runs, so that files kept under the home, configuration or data folders
    // land in the temporary one.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
}

void tst_SqlPublication::restartRestoresTrackedOnly()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("P1.test.db"));
    // Sets the values back to the default 5 on each call, as a fresh start would. The tag is made
    // with tracking off and its stored values discarded, the opposite of the gain tag in Run.
    const auto statusTag = [](JorvDBThread3 *db, JorvVArray &values) {
        values = JorvVArray{QVariant(5)};
        return std::make_unique<SQLPublication3>(
            nullptr, db, QStringLiteral(".Status.Count"),
            UserDataProperty(QStringLiteral("count"), 1, 1, QMetaType::Int, false), values, true, false,
            kPrefix, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueDiscard);
    };
    {
        Run run(file);
        JorvVArray statusValues;
        // Declared after run, so it is destroyed before the database it points to.
        auto status = statusTag(run.db.get(), statusValues);
        QCOMPARE(run.tag->getName(), QStringLiteral("P1.Setup.Gain"));
        QCOMPARE(published(QStringLiteral("P1.Setup.Gain")), QVariant(1.0));
        // A write through the cloud, as a form would make it, and an update of the owner.
        JorvVArray write{QVariant(2.5)};
        // The result 1 means the update was accepted.
        QCOMPARE(run.tag->RequestUpdate(write, 0, QStringLiteral("form")), 1);
        status->Update(QVariant(9), 0, QStringLiteral("driver"));
        QCOMPARE(published(QStringLiteral("P1.Status.Count")), QVariant(9));
    }
    // The block above has ended, so the first run is completely closed before the file is opened
    // again.
    Run run(file);
    JorvVArray statusValues;
    auto status = statusTag(run.db.get(), statusValues);
    QCOMPARE(run.start, JorvVArray{QVariant(2.5)});
    QCOMPARE(published(QStringLiteral("P1.Setup.Gain")), QVariant(2.5));
    // The 9 from the first run was not restored, so the tag is back at its default.
    QCOMPARE(published(QStringLiteral("P1.Status.Count")), QVariant(5));
    QCOMPARE(status->getAutoTrack(), 0);
}

void tst_SqlPublication::recordEdits_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("storedAfterChange");
    // In each row the first run stores 2.0, the record is edited, and the second run starts and
    // then sets 3.0. Here the second run restores 2.0 and stores 3.0.
    QTest::newRow("unedited") << "" << QVariant() << "P1.Setup.Gain" << 2.0 << 3.0;
    // An alias with a leading dot gets the prefix like an ordinary tag name; the next row has no
    // dot, and its alias is used as it stands.
    QTest::newRow("alias under prefix") << "alias" << QVariant(".Other.Name") << "P1.Other.Name" << 2.0 << 3.0;
    QTest::newRow("absolute alias") << "alias" << QVariant("Abs.Name") << "Abs.Name" << 2.0 << 3.0;
    // The quotes must come through the database and the publication unchanged.
    QTest::newRow("alias with quotes") << "alias" << QVariant("Q.\"x\"") << "Q.\"x\"" << 2.0 << 3.0;
    // The record overrules the true passed by Run: the start value is the default 1.0, not the
    // stored 2.0, and the later 3.0 is not written, so 2.0 remains.
    QTest::newRow("autotrack off") << "autotrack" << QVariant(0) << "P1.Setup.Gain" << 1.0 << 2.0;
}

void tst_SqlPublication::recordEdits()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, name);
    QFETCH(double, start);
    QFETCH(double, storedAfterChange);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("P1.test.db"));
    {
        Run run(file);
        // Makes sure the record and its value exist in the file before the edit.
        run.tag->Update(QVariant(2.0), 0, QStringLiteral("driver"));
    }
    if (!column.isEmpty()) {
        // SQL can't bind a column name, so it is put into the text, while the value is bound,
        // which also keeps the quotes in the alias row intact.
        QVERIFY(editFile(file, QStringLiteral("UPDATE JorvPublications SET %1 = ? WHERE rkey = '_Setup_Gain'").arg(column),
                         {value}));
    }
    {
        Run run(file);
        QCOMPARE(run.tag->getName(), name);
        QCOMPARE(published(name), QVariant(start));
        QCOMPARE(run.start, JorvVArray{QVariant(start)});
        // The initial update and an update without values store nothing.
        JorvVArray none;
        run.tag->Update(none, 0, QStringLiteral("driver"));
        run.tag->Update(QVariant(3.0), 0, QStringLiteral("driver"));
    }
    QVariant blob;
    // Read after the run's block has closed, when its tag and database thread are gone.
    QVERIFY(editFile(file, QStringLiteral("SELECT datablob FROM _Setup_Gain"), {}, &blob));
    // The column holds the whole value array in binary form, so it is decoded before the
    // comparison.
    QCOMPARE(vmath::ConvertToJorvVArray(blob.toByteArray(), 0), JorvVArray{QVariant(storedAfterChange)});
}

void tst_SqlPublication::noDatabaseThread()
{
    JorvVArray values{QVariant(4.0)};
    SQLPublication3 tag(nullptr, nullptr, kTag, UserDataProperty(), values, true, true, kPrefix,
                        DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep);
    QVERIFY(!tag.isPublished());
    // Looks up the name the tag would have had, to show that the cloud doesn't know it.
    QVERIFY(!jvl::PropagateCloudInstance()->RequestData(values, QStringLiteral("P1.Setup.Gain"), 0, 0));
}

void tst_SqlPublication::unopenedDatabasePublishesDefaults()
{
    QTemporaryDir dir;
    // Registered before Run is built, because its constructor already tries to open the file.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^SQLPROXY: JorvDBThread3 FAILED to open")));
    // SQLite can create a missing file but not a missing folder, so opening fails.
    Run run(dir.filePath(QStringLiteral("missing/P1.test.db")));
    // A database thread without a worker is how the failed open shows, though the object itself
    // exists.
    QVERIFY(!run.db->getWorker());
    QCOMPARE(run.tag->getName(), QStringLiteral("P1.Setup.Gain"));
    QCOMPARE(published(QStringLiteral("P1.Setup.Gain")), QVariant(1.0));
    run.tag->Update(QVariant(7.0), 0, QStringLiteral("driver"));  // nothing to store into
    // Publishing works without the database: the new value is visible to readers and only the
    // storing is left out.
    QCOMPARE(published(QStringLiteral("P1.Setup.Gain")), QVariant(7.0));
}

QTEST_GUILESS_MAIN(tst_SqlPublication)
#include "tst_sqlpublication.moc"
