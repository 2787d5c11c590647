// A plug-in instance loaded through the real loader keeps its tags in its instance
// database: restored at the next start, records edited in the file take effect, bridges
// between two instances follow and write back, and a corrupt file still gives defaults.
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

#include <memory>

using jvl::PluginLoader;

namespace {

// Paired with the middle part of the file name in fileOf(): the two strings must change together.
const char kPlugin[] = "jorv3tstdbtags";

// An unpublished tag and an index without a value both give an invalid QVariant, so a QTRY_COMPARE
// can poll a tag that does not exist yet.
QVariant valueOf(const QString &name, int index)
{
    JorvVArray values;
    if (!jvl::PropagateCloudInstance()->RequestData(values, name, index, 1) || values.isEmpty())
        return QVariant();
    return values[0];
}

// A count of 0 asks for no elements, so only the return value of the request matters.
bool published(const QString &name)
{
    JorvVArray values;
    return jvl::PropagateCloudInstance()->RequestData(values, name, 0, 0);
}

// A form's way of writing one element of a tag. The form stays open until the value is
// there, as a real form does: a write request still on its way when the form closes may
// be dropped with it.
void write(const QString &name, int index, const QVariant &value)
{
    jvl::Subscription form(nullptr, name);
    form.Subscribe(QStringLiteral("form"));
    // The wait ends once the value reads back. A timeout after 10 seconds is ignored, so callers
    // check the outcome themselves.
    form.RequestUpdate(value, index);
    (void)QTest::qWaitFor([&] { return valueOf(name, index) == value; }, 10000);
}

} // namespace

// Qt Test runs initTestCase() first. The tests share one storage directory, so each uses instance
// names of its own (A, E, A2 and B2, C) and finds no records left by another.
class tst_DbPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restartRestoresTrackedOnly();
    void recordEditsTakeEffect();
    void bridgeBetweenInstances();
    void corruptFilePublishesDefaults();

private:
    // Tags may still be appearing when this returns. Callers wait for the instance's Link.Input,
    // the last one published, before they rely on the others.
    std::unique_ptr<PluginLoader> load(const QString &instance)
    {
        auto loader = std::make_unique<PluginLoader>(instance, QString::fromLatin1(kPlugin), QStringList());
        loader->LoadRun();
        return loader;
    }
    // Resets the caller's pointer too, so the same variable can take the next load.
    void unload(std::unique_ptr<PluginLoader> &loader)
    {
        loader->Unload();
        loader.reset();
    }
    QString fileOf(const QString &instance) const
    {
        return m_store.filePath(instance + QStringLiteral(".tstdbtags.db"));
    }
    // Edits one record from outside, while the instance is unloaded. The values in bound fill the
    // placeholders of assignments in order, and key fills the last one: three assigned columns
    // make four placeholders.
    bool editRecord(const QString &instance, const QString &key, const QString &assignments,
                    const QVariantList &bound)
    {
        bool ok = false;
        {
            // The inner scope destroys the query and the database handle before removeDatabase(),
            // which otherwise warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
            db.setDatabaseName(fileOf(instance));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("UPDATE JorvPublications SET %1 WHERE rkey = ?").arg(assignments));
                for (const QVariant &v : bound)
                    q.addBindValue(v);
                q.addBindValue(key);
                // An UPDATE that matches no row still succeeds in SQL, so the row count is what
                // catches a wrong key.
                ok = q.exec() && q.numRowsAffected() == 1;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("edit"));
        return ok;
    }

    QTemporaryDir m_home;
    QTemporaryDir m_store;
};

void tst_DbPlugin::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_store.isValid());
    // Lookups through these variables now end in the temporary home instead of the user's own
    // directories.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
    QCoreApplication::addLibraryPath(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    // Must come before the first load, because fileOf() expects the databases in this directory.
    jvl::PropagateCloudInstance()->SetStorageLocation(m_store.path());
}

void tst_DbPlugin::restartRestoresTrackedOnly()
{
    auto a = load(QStringLiteral("A"));
    QTRY_COMPARE(valueOf(QStringLiteral("A.Setup.Gain"), 0), QVariant(1.0));
    // Load publishes the tags one after the other: write once the last one is there.
    QTRY_VERIFY(published(QStringLiteral("A.Link.Input")));
    write(QStringLiteral("A.Setup.Gain"), 0, 2.5);
    write(QStringLiteral("A.Setup.Profile"), 3, 33.0);
    write(QStringLiteral("A.Status.Count"), 0, 9);
    QTRY_COMPARE(valueOf(QStringLiteral("A.Setup.Gain"), 0), QVariant(2.5));
    QTRY_COMPARE(valueOf(QStringLiteral("A.Setup.Profile"), 3), QVariant(33.0));
    QTRY_COMPARE(valueOf(QStringLiteral("A.Status.Count"), 0), QVariant(9));
    unload(a);
    // Checked without waiting: the tag has to be gone when unload() returns.
    QVERIFY(!published(QStringLiteral("A.Setup.Gain")));

    a = load(QStringLiteral("A"));
    QTRY_VERIFY(published(QStringLiteral("A.Link.Input")));
    // Plain compares from here on: restored values must be in place by the time the last tag is
    // published.
    QCOMPARE(valueOf(QStringLiteral("A.Setup.Gain"), 0), QVariant(2.5));
    QCOMPARE(valueOf(QStringLiteral("A.Setup.Profile"), 3), QVariant(33.0));
    // Element 4 was never written and keeps its default 4.0, so restoring element 3 left its
    // neighbour alone.
    QCOMPARE(valueOf(QStringLiteral("A.Setup.Profile"), 4), QVariant(4.0));
    // The 9 written before the restart is not kept for this tag, which starts again at 0.
    QCOMPARE(valueOf(QStringLiteral("A.Status.Count"), 0), QVariant(0));
    unload(a);
}

void tst_DbPlugin::recordEditsTakeEffect()
{
    auto e = load(QStringLiteral("E"));
    QTRY_VERIFY(published(QStringLiteral("E.Link.Input")));
    write(QStringLiteral("E.Setup.Gain"), 0, 4.5);
    QTRY_COMPARE(valueOf(QStringLiteral("E.Setup.Gain"), 0), QVariant(4.5));
    unload(e);

    // The installer renames a tag and wires an input to another tag's window.
    QVERIFY(editRecord(QStringLiteral("E"), QStringLiteral("_Setup_Gain"), QStringLiteral("alias = ?"),
                       {QStringLiteral(".Gain.Renamed")}));
    QVERIFY(editRecord(QStringLiteral("E"), QStringLiteral("_Link_Input"),
                       QStringLiteral("subscriber = ?, subindex = ?, subcount = ?"),
                       {QStringLiteral("Feed.Values"), 1, 2}));
    JorvVArray feed{10.0, 11.0, 12.0, 13.0, 14.0};
    // Published before the instance loads, and alive until the test ends, so the bridge has a
    // source throughout.
    jvl::Publication source(nullptr, QStringLiteral("Feed.Values"), UserDataProperty());
    source.Update(feed, 0, QStringLiteral("feed"));

    e = load(QStringLiteral("E"));
    QTRY_VERIFY(published(QStringLiteral("E.Link.Input")));
    QVERIFY(!published(QStringLiteral("E.Setup.Gain")));
    // The record keeps its key and only the alias changed, so the 4.5 saved under the old name
    // shows up under the new one.
    QCOMPARE(valueOf(QStringLiteral("E.Gain.Renamed"), 0), QVariant(4.5));
    // The window starts at element 1 and holds two, so input elements 0 and 1 show feed elements 1
    // and 2: 11.0 and 12.0.
    QTRY_COMPARE(valueOf(QStringLiteral("E.Link.Input"), 0), QVariant(11.0));
    QCOMPARE(valueOf(QStringLiteral("E.Link.Input"), 1), QVariant(12.0));

    source.Update(QVariant(22.0), 2, QStringLiteral("feed"));
    QTRY_COMPARE(valueOf(QStringLiteral("E.Link.Input"), 1), QVariant(22.0));
    // Writing back adds the window start: input element 0 lands in feed element 0 + 1 = 1.
    write(QStringLiteral("E.Link.Input"), 0, 77.0);
    QTRY_COMPARE(valueOf(QStringLiteral("Feed.Values"), 1), QVariant(77.0));
    unload(e);
}

void tst_DbPlugin::bridgeBetweenInstances()
{
    // Two instances of one plug-in: B's input follows A's profile from element 2 on, and
    // A's input follows B's input.
    auto a = load(QStringLiteral("A2"));
    // This first run only creates the records, since editRecord() can update rows but not add
    // them.
    auto b = load(QStringLiteral("B2"));
    QTRY_VERIFY(published(QStringLiteral("A2.Link.Input")) && published(QStringLiteral("B2.Link.Input")));
    unload(b);
    unload(a);
    QVERIFY(editRecord(QStringLiteral("B2"), QStringLiteral("_Link_Input"),
                       QStringLiteral("subscriber = ?, subindex = ?, subcount = ?"),
                       {QStringLiteral("A2.Setup.Profile"), 2, 3}));
    QVERIFY(editRecord(QStringLiteral("A2"), QStringLiteral("_Link_Input"),
                       QStringLiteral("subscriber = ?, subindex = ?, subcount = ?"),
                       {QStringLiteral("B2.Link.Input"), 0, 0}));
    // A2 starts while the tag its input follows does not exist yet, so that bridge has to connect
    // once B2 publishes it.
    a = load(QStringLiteral("A2"));
    b = load(QStringLiteral("B2"));
    QTRY_VERIFY(published(QStringLiteral("A2.Link.Input")) && published(QStringLiteral("B2.Link.Input")));
    QTRY_COMPARE(valueOf(QStringLiteral("B2.Link.Input"), 0), QVariant(2.0));

    jvl::Subscription watch(nullptr, QStringLiteral("A2.Setup.Profile"));
    QSignalSpy profileUpdates(&watch, &jvl::SubscriberAbstract::UserAllUpdatesSignal);
    watch.Subscribe(QStringLiteral("watch"));
    // Drops whatever subscribing itself signalled, so that the counts below cover the writes
    // alone.
    profileUpdates.clear();

    // A change of A's profile reaches B's input and, through B's bridge, A's input.
    write(QStringLiteral("A2.Setup.Profile"), 2, 5.0);
    QTRY_COMPARE(valueOf(QStringLiteral("B2.Link.Input"), 0), QVariant(5.0));
    QTRY_COMPARE(valueOf(QStringLiteral("A2.Link.Input"), 0), QVariant(5.0));

    // A write into A's input goes back through B's input into A's profile, once.
    QTRY_COMPARE(profileUpdates.count(), 1);
    // The count of 1 was awaited first, so a late signal from the 5.0 write cannot be taken for
    // one of the next write.
    profileUpdates.clear();
    // Element 1 of A2's input maps to element 1 of B2's input, and from there to profile element 1
    // + 2 = 3.
    write(QStringLiteral("A2.Link.Input"), 1, 7.0);
    QTRY_COMPARE(valueOf(QStringLiteral("B2.Link.Input"), 1), QVariant(7.0));
    QTRY_COMPARE(valueOf(QStringLiteral("A2.Setup.Profile"), 3), QVariant(7.0));
    QTRY_COMPARE(profileUpdates.count(), 1);
    // wait() returns true as soon as another signal arrives, so a passing run spends the full 300
    // ms here.
    QVERIFY(!profileUpdates.wait(300));  // no echo follows
    QCOMPARE(valueOf(QStringLiteral("A2.Link.Input"), 1), QVariant(7.0));
    unload(b);
    unload(a);
}

void tst_DbPlugin::corruptFilePublishesDefaults()
{
    {
        // The block closes the file, and so flushes it, before the loader opens it. These bytes
        // lack the SQLite header.
        QFile f(fileOf(QStringLiteral("C")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, '\x5a'));
    }
    // Must be set before the load. Qt Test also fails the test if the message never comes, so this
    // checks that the failure is reported, down to the thread name in the text.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^SQLPROXY: JorvDBThread3 FAILED to open '.*C\\.tstdbtags\\.db'")));
    auto c = load(QStringLiteral("C"));
    QTRY_VERIFY(published(QStringLiteral("C.Link.Input")));
    QCOMPARE(valueOf(QStringLiteral("C.Setup.Gain"), 0), QVariant(1.0));
    QCOMPARE(valueOf(QStringLiteral("C.Setup.Profile"), 7), QVariant(7.0));
    // Writing still has to work for the running instance without a usable database.
    write(QStringLiteral("C.Setup.Gain"), 0, 3.0);
    QTRY_COMPARE(valueOf(QStringLiteral("C.Setup.Gain"), 0), QVariant(3.0));
    unload(c);
    QFile f(fileOf(QStringLiteral("C")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The unreadable file must stay byte for byte as it was, neither replaced by a new database
    // nor touched by the 3.0 written above.
    QCOMPARE(f.readAll(), QByteArray(8192, '\x5a'));
}

// The tests need an event loop but no GUI. The moc file is included because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(tst_DbPlugin)
#include "tst_dbplugin.moc"
