/*
 * Checks how tag values outlive their publication: the store writes arrays to an ini file by tag
 * name, and a PersistentPublication reads them at construction and writes its updates back. The
 * store has to be set as the cloud instance's warm storage before such a publication is created.
 * Each test starts without a file and with a new store. The same executable also plays a second
 * process: an environment variable makes it write values and end, and the parent then restores
 * them.
 */
#include <QtTest/QtTest>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/cloud/persistencesettingretention.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/persistentpublication.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

using namespace jvl;

namespace {

UserDataProperty tagProperty()
{
    UserDataProperty p;
    return p;
}

// Builds an array in one expression; the C++ type of each value matters, because reading back
// converts to the types already in the array.
JorvVArray array(std::initializer_list<QVariant> values)
{
    JorvVArray a;
    for (const QVariant &v : values)
        a.append(v);
    return a;
}

// Gives QCOMPARE a list of plain variants to compare.
QVariantList toList(const JorvVArray &a)
{
    return Retain::ConvertToQVariantList(a);
}

JorvVArray current(Publication &p)
{
    // Index 0 with count 0 asks for the whole stored array.
    JorvVArray values;
    p.RequestData(values, 0, 0);
    return values;
}

// The child's half of the restart test: publishes, updates and ends.
int writeChild()
{
    // The parent passes its folder in the environment. It is set before the store is used, so that
    // both processes meet in the same ini file.
    SetConfigurePath(qEnvironmentVariable("JORV_RETAIN_DIR"));
    PersistenceSettingRetention store("test", QString());
    PropagateCloudInstance()->SetWarmStorage(&store);
    // The last two arguments are store-initial and persist. With false and true the initial values
    // count only when nothing is stored, and later updates are written.
    PersistentPublication gains(nullptr, "Line1.Setup.Gains", tagProperty(), array({1.0, 2.0, 3.0}), false, true);
    JorvVArray changed = array({1.5, -2.25, 1e-9, 7.0});
    // Four values replace three, so the stored length has to grow too. The process ends right
    // after this, so the values must reach the file without further help.
    gains.Update(changed, 0, QVariant("test"));
    return 0;
}

} // namespace

// The retained-value store on its ini file and the persistent publication.
class tst_Retain : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Owned by the test: created in init and deleted in cleanup, around every test function and
    // data row.
    PersistenceSettingRetention *m_store = nullptr;

    // Opens the ini file directly, past the store. QSettings cannot be copied, so returning it by
    // value depends on the object being built in place, as C++17 guarantees.
    QSettings file() const
    {
        return QSettings(m_dir.filePath("PersistenceSettingRetention.ini"), QSettings::IniFormat);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("HOME", m_dir.path().toLocal8Bit());
        SetConfigurePath(m_dir.path());
        QCOMPARE(PersistenceSettingRetention::FilePath(), m_dir.filePath("PersistenceSettingRetention.ini"));
    }

    void init()
    {
        // Removed before the store is created, so values of an earlier row cannot be read by the
        // next.
        QFile::remove(PersistenceSettingRetention::FilePath());
        // The folder given here does not decide where the file lies; it stays under the configure
        // path.
        m_store = new PersistenceSettingRetention("test", "/elsewhere");
    }
    void cleanup()
    {
        // Taken out of the cloud instance first, which would otherwise keep a pointer to a deleted
        // store.
        PropagateCloudInstance()->SetWarmStorage(nullptr);
        delete m_store;
        m_store = nullptr;
    }

    void mangledKeysMeet()
    {
        QCOMPARE(m_store->MangledKey("Line1.Setup.Gain"), QString("Line1_Setup_Gain"));
        QCOMPARE(m_store->MangledKey("Line1/Setup_Gain"), QString("Line1_Setup_Gain"));
        m_store->WriteValues("Line1.Setup.Gain", array({1}));
        // Dots and slashes both become underscores, so this name has the same key as the one
        // before and its value 2 replaces the 1.
        m_store->WriteValues("Line1/Setup_Gain", array({2}));
        JorvVArray read = array({0});
        QVERIFY(m_store->ReadValues("Line1.Setup.Gain", read));
        QCOMPARE(read.at(0).toInt(), 2);
        QVERIFY(file().contains("Line1_Setup_Gain"));
    }

    // Arrays come back element by element, with the length stored and the types of the
    // values they replace.
    void roundTrip_data()
    {
        QTest::addColumn<QVariantList>("stored");
        QTest::addColumn<QVariantList>("initial");
        QTest::newRow("one double") << QVariantList{2.5} << QVariantList{0.0};
        QTest::newRow("doubles") << QVariantList{1.5, -2.25, 1e-9} << QVariantList{0.0, 0.0, 0.0};
        // The length comes from the file: two initial values grow to four, and only the first two
        // have a type to follow.
        QTest::newRow("longer than initial") << QVariantList{1, 2, 3, 4} << QVariantList{0, 0};
        QTest::newRow("shorter than initial") << QVariantList{true} << QVariantList{false, false, false};
        // Comma, semicolon and a leading @ have a meaning of their own in QSettings ini files and
        // must come back as plain text.
        QTest::newRow("texts with commas") << QVariantList{"a, b", "c;d", "@x"} << QVariantList{"", "", ""};
        // An unprotected comma would make the ini reader split this one text into two.
        QTest::newRow("one text with a comma") << QVariantList{"x, y"} << QVariantList{""};
        QTest::newRow("mixed") << QVariantList{7, "seven", 7.5, false} << QVariantList{0, "", 0.0, true};
    }
    void roundTrip()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QVariantList, initial);
        m_store->WriteValues("T.Values", Retain::ConvertToJorvVAarray(stored));
        JorvVArray read = Retain::ConvertToJorvVAarray(initial);
        QVERIFY(m_store->ReadValues("T.Values", read));
        QCOMPARE(read.size(), stored.size());
        for (int i = 0; i < stored.size(); ++i) {
            // Elements past the initial array have no type to keep, so they are compared only by
            // their text.
            if (i < initial.size())
                QCOMPARE(read.at(i).userType(), initial.at(i).userType());
            QCOMPARE(read.at(i).toString(), stored.at(i).toString());
        }
    }

    void nothingStored()
    {
        JorvVArray read = array({1, 2});
        QVERIFY(!m_store->ReadValues("Missing.Tag", read)); // no file yet
        m_store->WriteValues("Other", array({1}));
        QVERIFY(!m_store->ReadValues("Missing.Tag", read)); // no key
        // An empty array counts as nothing stored, even after it was written.
        m_store->WriteValues("Empty", JorvVArray());
        QVERIFY(!m_store->ReadValues("Empty", read));
        // Three unsuccessful reads have left the caller's array as it was, so defaults put there
        // beforehand stay usable.
        QCOMPARE(toList(read), QVariantList({1, 2}));
    }

    // The stored array is written back element by element, not as one list at index 0.
    void readIntoSubscriptionWritesTheArray()
    {
        // The first argument lets the publication apply requested writes by itself; otherwise the
        // store's write would be refused.
        Publication target(true, nullptr, "Retained.Target", tagProperty());
        JorvVArray initial = array({0.0, 0.0, 0.0});
        target.Update(initial, 0);
        m_store->WriteValues("Retained.Target", array({1.25, 2.5, 3.75}));

        Subscription writer(nullptr, "Retained.Target");
        writer.Subscribe(QVariant("NULL"));
        QSignalSpy completed(&target, &Publication::RequestedUpdateCompleted);
        QVERIFY(m_store->ReadValues(&writer));
        // The write is a request handled later in the event loop. A single completion for three
        // values shows that they travel as one array.
        QTRY_COMPARE(completed.count(), 1);
        const JorvVArray values = current(target);
        QCOMPARE(values.size(), 3);
        // The publication held doubles before, and the values from the file must arrive as doubles
        // again.
        QCOMPARE(values.at(0).userType(), int(QMetaType::Double));
        QCOMPARE(values.at(0).toDouble(), 1.25);
        QCOMPARE(values.at(2).toDouble(), 3.75);

        Subscription none(nullptr, "Retained.Nothing");
        QVERIFY(!m_store->ReadValues(&none));
    }

    void writeFromSubscription()
    {
        Publication source(nullptr, "Retained.Source", tagProperty());
        JorvVArray values = array({4, 5});
        source.Update(values, 0);
        Subscription reader(nullptr, "Retained.Source");
        m_store->WriteValues(&reader);
        JorvVArray read;
        QVERIFY(m_store->ReadValues("Retained.Source", read));
        // The array passed to the read was empty and offered no types, so the numbers are compared
        // as texts.
        QCOMPARE(toList(read), QVariantList({"4", "5"}));

        // a name without a publication keeps what is stored
        Subscription gone(nullptr, "Retained.Gone");
        m_store->WriteValues("Retained.Gone", array({9}));
        // There is nothing to fetch for this name, and the 9 stored before must not be replaced by
        // an empty array.
        m_store->WriteValues(&gone);
        QVERIFY(m_store->ReadValues("Retained.Gone", read));
        QCOMPARE(read.size(), 1);
    }

    void tracking()
    {
        Publication tag(nullptr, "Retained.Tracked", tagProperty());
        JorvVArray first = array({1});
        tag.Update(first, 0);
        Subscription a(nullptr, "Retained.Tracked");
        Subscription b(nullptr, "Retained.Tracked");
        QVERIFY(m_store->TrackValues(&a));
        // A name is tracked once; a second subscription to the same tag is turned down.
        QVERIFY(!m_store->TrackValues(&b));
        JorvVArray next = array({10, 20, 30});
        tag.Update(next, 0);
        JorvVArray read;
        // The change reaches the store through the event loop, so the read is repeated until all
        // three values are there.
        QTRY_VERIFY(m_store->ReadValues("Retained.Tracked", read) && read.size() == 3);
        // Tracking goes by tag name and not by object: b ends what a began, and a then finds
        // nothing left to remove.
        QVERIFY(m_store->RemoveTracking(&b));
        QVERIFY(!m_store->RemoveTracking(&a));
        QVERIFY(m_store->TrackValues(&b));
        QVERIFY(m_store->RemoveTracking(&a));
        QVERIFY(!m_store->TrackValues(nullptr));
    }

    void persistentWithoutStore()
    {
        PersistentPublication p(nullptr, "Retained.NoStore", tagProperty(), array({1, 2}), false, true);
        QCOMPARE(toList(current(p)), QVariantList({1, 2}));
        // Persist is on, but without a warm storage no file may appear.
        QVERIFY(!QFileInfo::exists(PersistenceSettingRetention::FilePath()));
    }

    void persistentLifecycle()
    {
        PropagateCloudInstance()->SetWarmStorage(m_store);
        {
            PersistentPublication p(nullptr, "Retained.Life", tagProperty(), array({1.0, 2.0}), false, true);
            QCOMPARE(toList(current(p)), QVariantList({1.0, 2.0}));
            JorvVArray read;
            QVERIFY(m_store->ReadValues("Retained.Life", read)); // stored at construction
            JorvVArray changed = array({3.5});
            // Changes index 1 only, so the array goes from 1.0, 2.0 to 1.0, 3.5, and the store
            // must keep both elements.
            p.Update(changed, 1);
        }
        {
            // created again: the stored values win over the initial ones
            PersistentPublication p(nullptr, "Retained.Life", tagProperty(), array({0.0, 0.0}), false, true);
            const JorvVArray values = current(p);
            QCOMPARE(values.size(), 2);
            QCOMPARE(values.at(0).toDouble(), 1.0);
            QCOMPARE(values.at(1).toDouble(), 3.5);
            QCOMPARE(values.at(1).userType(), int(QMetaType::Double));
        }
        {
            // store-initial: the initial values overwrite what is stored
            PersistentPublication p(nullptr, "Retained.Life", tagProperty(), array({8.0}), true, false);
            // Store-initial replaces the stored pair as a whole, length included.
            QCOMPARE(toList(current(p)), QVariantList({8.0}));
            JorvVArray changed = array({9.0});
            p.Update(changed, 0); // persist off: not stored
        }
        JorvVArray read = array({0.0});
        QVERIFY(m_store->ReadValues("Retained.Life", read));
        // The 8.0 was written at construction; the later 9.0 never reached the file.
        QCOMPARE(toList(read), QVariantList({8.0}));
    }

    // A second process restores what the first stored.
    void survivesARestart()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in the child's environment only; main looks for it and then writes values and runs
        // no tests.
        env.insert("JORV_RETAIN_CHILD", "write");
        env.insert("JORV_RETAIN_DIR", m_dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        // The child must have ended before the publication below is created, because that is when
        // the stored values are read.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);

        // This store was created before the child wrote, so it must notice what another process
        // put into the file.
        PropagateCloudInstance()->SetWarmStorage(m_store);
        PersistentPublication gains(nullptr, "Line1.Setup.Gains", tagProperty(), array({0.0, 0.0, 0.0}), false, true);
        const JorvVArray values = current(gains);
        QCOMPARE(values.size(), 4);
        QCOMPARE(values.at(0).toDouble(), 1.5);
        QCOMPARE(values.at(1).toDouble(), -2.25);
        // So small a value would come back as zero if the text form kept only a few decimals.
        QCOMPARE(values.at(2).toDouble(), 1e-9);
        QCOMPARE(values.at(3).toDouble(), 7.0);
        QCOMPARE(values.at(1).userType(), int(QMetaType::Double));
    }
};

// Written out in place of a QtTest main macro, because the child's role has to be chosen before
// any test runs.
int main(int argc, char *argv[])
{
    // Created ahead of the choice, so the child has an application object as well.
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("JORV_RETAIN_CHILD") == QLatin1String("write"))
        return writeChild();
    tst_Retain test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_retain.moc"
