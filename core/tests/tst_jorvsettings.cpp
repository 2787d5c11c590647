/*
 * Checks where settings and storage end up on disk and which lock files the clean-up removes. HOME
 * and the current directory are pointed at temporary folders first, and the paths are then derived
 * from the storage root, the application name and an optional configuration path. These are
 * process-wide settings, so init() clears the configuration path before each test, and a slot that
 * changes another one puts it back. The first storage test needs a HOME in which nothing has been
 * created yet, so it has to stay ahead of the others.
 */
#include <QtTest/QtTest>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLockFile>
#include <QtCore/QSettings>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryDir>

#include <sys/file.h>

// Storage paths, settings files and lock clean-up, all under a temporary HOME.
class tst_JorvSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QTemporaryDir m_sandbox;   // current directory, for relative configuration paths

    // The first "jorv3" is the storage root and the second the application name; initTestCase()
    // sets both to the same word.
    QString homeStorage() const { return m_home.path() + QStringLiteral("/jorv3/jorv3"); }

    // Creates an empty file, or empties an existing one. A failed check in here leaves only this
    // helper, and the calling test runs on.
    static void touch(const QString &path)
    {
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_sandbox.isValid());
        // Set before the first path is asked for, so that home-based storage is worked out below
        // the temporary folder and not in the real home.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toLocal8Bit());
        // Relative configuration paths such as "plant/" are created below the current directory,
        // so they land in the sandbox.
        QVERIFY(QDir::setCurrent(m_sandbox.path()));
        jvl::SetConfigureApp(QStringLiteral("jorv3"));
        jvl::SetStorageRoot(QStringLiteral("jorv3"));
    }

    // Qt Test calls this before each test function and each data row. An empty path selects the
    // home-based storage again, so a path set by one row does not reach the next.
    void init()
    {
        jvl::SetConfigurePath(QString());
    }

    void homeBasedStorageIsCreatedOnFirstUse()
    {
        QVERIFY(!QDir(homeStorage()).exists());
        // Asking for the path is what creates the folder, both levels at once, as it did not exist
        // a line earlier.
        QCOMPARE(jvl::JorvSettings::pathOfStorage(), homeStorage());
        QVERIFY(QDir(homeStorage()).exists());
        QCOMPARE(jvl::GetConfigurePath(), homeStorage());
        QCOMPARE(jvl::GetConfigureAppIni(), homeStorage() + "/jorv3.ini");
        QCOMPARE(jvl::GetConfigureApp(), QStringLiteral("jorv3"));
    }

    void applicationNameNamesTheLastLevel()
    {
        jvl::SetConfigureApp(QStringLiteral("seeward"));
        const QString expected = m_home.path() + "/jorv3/seeward";
        QCOMPARE(jvl::GetConfigurePath(), expected);
        QCOMPARE(jvl::GetConfigureAppIni(), expected + "/seeward.ini");
        // init() resets only the configuration path, so the application name has to be put back
        // here.
        jvl::SetConfigureApp(QStringLiteral("jorv3"));
    }

    void configurationPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("storage");   // "HOME" for the home-based fallback
        QTest::newRow("trailing slash dropped") << "plant/" << "plant";
        QTest::newRow("no trailing slash") << "plant2" << "plant2";
        // On this platform a backslash is an ordinary character in file names, so the whole text
        // names one folder in the sandbox. Only the last backslash is cut, as a trailing slash
        // would be.
        QTest::newRow("trailing backslash dropped") << "C:\\plant\\cfg\\" << "C:\\plant\\cfg";
        QTest::newRow("backslash path kept") << "C:\\plant\\cfg" << "C:\\plant\\cfg";
        QTest::newRow("bare name kept") << "config" << "config";
        // Only the last level of a configuration path is created. "missing" does not exist, so
        // "missing/plant" cannot be made and the home-based storage is used.
        QTest::newRow("parent missing: home fallback") << "missing/plant" << "HOME";
    }
    void configurationPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, storage);
        jvl::SetConfigurePath(path);
        const QString expected = storage == "HOME" ? homeStorage() : storage;
        QCOMPARE(jvl::GetConfigurePath(), expected);
        // Reading the path has already created the folder, so it must exist for the given path and
        // for the fallback alike.
        QVERIFY(QDir(expected).exists());
        QCOMPARE(jvl::GetConfigureAppIni(), expected + "/jorv3.ini");
    }

    void absoluteConfigurationPath()
    {
        const QString plant = m_sandbox.path() + "/abs";
        jvl::SetConfigurePath(plant + "/");
        QCOMPARE(jvl::GetConfigurePath(), plant);
        QVERIFY(QDir(plant).exists());
    }

    void cloudLocationFallsBackToStorage_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("NULL") << "NULL" << true;
        // Text that merely begins with "null", in either case, counts as no location.
        QTest::newRow("null with more") << "nullified" << true;
        // Any other text comes back unchanged, even though the test makes no such folder.
        QTest::newRow("a folder") << "/plant/data" << false;
    }
    void cloudLocationFallsBackToStorage()
    {
        QFETCH(QString, location);
        QFETCH(bool, fallback);
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance(nullptr);
        cloud->SetStorageLocation(location);
        QCOMPARE(cloud->GetStorageLocation(), fallback ? homeStorage() : location);
        // Leaves the cloud with an empty location, which means the storage fallback, for whatever
        // runs next.
        cloud->SetStorageLocation(QString());
    }

    void settingsFilesLieInStorage()
    {
        {
            // The inner block ends the life of props before the same file is opened for checking.
            // The dots in the name are kept and ".ini" is appended, giving "a.b.prop.ini".
            jvl::JorvSettings props(QStringLiteral("a.b.prop"));
            props.scfg()->setValue("k", 7);
        }
        QSettings check(homeStorage() + "/a.b.prop.ini", QSettings::IniFormat);
        QCOMPARE(check.value("k").toInt(), 7);

        {
            // An empty name selects the application's main ini file. The braces matter: with round
            // brackets this line would declare a function instead of an object.
            jvl::JorvSettings host{QString()};
            QCOMPARE(host.scfg()->fileName(), jvl::GetConfigureAppIni());
            QCOMPARE(host.scfg()->format(), QSettings::IniFormat);
            host.scfg()->setValue("Host/x", "y");
        }
        QCOMPARE(QSettings(jvl::GetConfigureAppIni(), QSettings::IniFormat).value("Host/x").toString(),
                 QStringLiteral("y"));
    }

    void unsafeSettingsNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent directory") << "../escaped";
        QTest::newRow("slash") << "sub/name";
        QTest::newRow("backslash") << "sub\\name";
        QTest::newRow("control character") << QStringLiteral("bad\x01name");
    }
    void unsafeSettingsNamesAreRefused()
    {
        QFETCH(QString, name);
        // This also demands the warning: Qt Test fails the row if the expected message does not
        // appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("JorvSettings: \\*\\*\\* refused settings name"));
        // Taken one level above the storage folder, because that is where a name with "../" would
        // put its file.
        const QStringList before = QDir(m_home.path() + "/jorv3").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        {
            jvl::JorvSettings settings(name);
            // A refused name must still give a usable settings object, so that a caller can set
            // values without checking first. The value just must not reach a file under that name.
            settings.scfg()->setValue("k", 1);
        }
        QCOMPARE(QDir(m_home.path() + "/jorv3").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // For "../escaped" this path resolves to the same file as the next check,
        // jorv3/escaped.ini below the home folder. For "sub/name" it would be a file in a
        // subfolder of the storage.
        QVERIFY(!QFile::exists(homeStorage() + "/" + name + ".ini"));
        QVERIFY(!QFile::exists(m_home.path() + "/jorv3/escaped.ini"));
    }

    void safeFileNameParts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("prefix") << "PM1.CD" << true;
        QTest::newRow("prop file") << "PM1.cdoperationgui.prop" << true;
        // Empty is not a safe name part here, although JorvSettings accepts an empty name as the
        // main ini file.
        QTest::newRow("empty") << "" << false;
        // Single dots are allowed, as in "PM1.CD", but two in a row are refused even in the middle
        // of a name.
        QTest::newRow("dot dot") << "a..b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("newline") << "a\nb" << false;
    }
    void safeFileNameParts()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(jvl::IsSafeFileNamePart(name), safe);
    }

    // Every settings lock ("<name>.ini.lock") that no process of this host holds goes, empty
    // and unreadable ones too; a held one stays, and every other file stays byte for byte.
    // holder: "QLockFile" takes the lock as a settings writer does; "flock" holds the file's
    // native lock on an empty file, as a writer does before its text is written.
    // age: seconds since the file was last modified (negative: dated ahead). One younger than
    // 5 s may be another host's, created and not yet locked or written: it stays.
    void cleanIniLocksRemovesStaleLocks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<int>("age");
        // QLockFile's text: process id, program, host.
        const auto lock = [](qint64 pid, const QString &program, const QString &host) {
            // The program and host go in with one arg() call, so a percent sign in the program
            // name cannot be taken for a place marker. A dead process gives "4194321", "jorv3" and
            // the host name, one to a line.
            return QStringLiteral("%1\n%2\n%3\n").arg(pid).arg(program, host).toUtf8();
        };
        // Above the kernel's largest process id: no such process runs.
        const qint64 gone = 4194304 + 17;
        const qint64 running = QCoreApplication::applicationPid();
        // The file name of this test program. Together with the running process id it makes a lock
        // text that matches a live process.
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QString host = QSysInfo::machineHostName();
        QTest::newRow("settings file") << "jorv3.ini" << QByteArray("[General]\n") << "" << false << 60;
        QTest::newRow("lock of a dead process") << "jorv3.ini.lock" << lock(gone, "jorv3", host) << "" << true << 60;
        // Nobody holds the native lock here. The text alone, naming a live process, its program
        // and this host, keeps the file.
        QTest::newRow("lock of a running process") << "jorv3.ini.lock" << lock(running, self, host) << "" << false << 60;
        QTest::newRow("lock held by a live process") << "jorv3.ini.lock" << QByteArray() << "QLockFile" << false << 60;
        QTest::newRow("held while its text is not written")
            << "plant.ini.lock" << QByteArray() << "flock" << false << 60;
        // The process id is in use, but by this test and not by "jorv3", so the writer is gone and
        // its number was given out again.
        QTest::newRow("process id taken by another program")
            << "jorv3.ini.lock" << lock(running, "jorv3", host) << "" << true << 60;
        QTest::newRow("lock of another program") << "jorv3.ini.lock" << lock(gone, "seeward", host) << "" << true << 60;
        // Process id and program match, but the host name has an extra "x". No process of this
        // host holds the lock, and at 60 s it is past the age limit, so it goes.
        QTest::newRow("lock of another host") << "jorv3.ini.lock" << lock(running, self, host + "x") << "" << true << 60;
        QTest::newRow("empty lock") << "jorv3.ini.lock" << QByteArray() << "" << true << 60;
        QTest::newRow("garbage lock") << "jorv3.ini.lock" << QByteArray("my notes\n\x01\xff") << "" << true << 60;
        // Names that do not end in ".ini.lock" stay, whatever their suffix looks like. A
        // six-letter ending may be a temporary from a save or a user's own backup, and the name
        // cannot tell them apart.
        QTest::newRow("save temporary") << "jorv3.ini.aBcDeF" << QByteArray("[General]\n") << "" << false << 60;
        QTest::newRow("user's backup, six letters") << "jorv3.ini.BAKold" << QByteArray("[StandardPlugins]\n") << "" << false << 60;
        QTest::newRow("capitalised word") << "jorv3.ini.Backup" << QByteArray("x") << "" << false << 60;
        QTest::newRow("short suffix") << "jorv3.ini.bak" << QByteArray("x") << "" << false << 60;
        QTest::newRow("other name's lock") << "jorv3x.ini.lock" << lock(gone, "jorv3", host) << "" << true << 60;
        QTest::newRow("dotted list lock") << "jorv3.1.ini.lock" << lock(gone, "jorv3", host) << "" << true << 60;
        QTest::newRow("other settings lock") << "plant.ini.lock" << QByteArray("x") << "" << true << 60;
        QTest::newRow("user's backup") << "my.ini.Backup" << QByteArray("x") << "" << false << 60;
        QTest::newRow("double ini") << "x.ini.ini" << QByteArray("x") << "" << false << 60;
        // There is no settings name before ".ini.lock", so this is not a settings lock and stays
        // even though its process is dead.
        QTest::newRow("bare lock, hidden") << ".ini.lock" << lock(gone, "jorv3", host) << "" << false << 60;
        QTest::newRow("other file") << "readme.txt" << QByteArray("x") << "" << false << 60;
        // These rows pin the age limit. At 0 s and 2 s a lock stays, even one whose text names a
        // dead process, while at 10 s it goes.
        QTest::newRow("empty lock, just created") << "jorv3.ini.lock" << QByteArray() << "" << false << 0;
        QTest::newRow("lock of a dead process, 2 s old") << "jorv3.ini.lock" << lock(gone, "jorv3", host) << "" << false << 2;
        QTest::newRow("empty lock, 10 s old") << "jorv3.ini.lock" << QByteArray() << "" << true << 10;
        // The limit works in both directions: 3 s ahead still counts as just created, as small
        // clock differences would give, but an hour ahead does not protect a lock.
        QTest::newRow("empty lock dated 3 s ahead") << "jorv3.ini.lock" << QByteArray() << "" << false << -3;
        QTest::newRow("empty lock dated an hour ahead") << "jorv3.ini.lock" << QByteArray() << "" << true << -3600;
    }
    void cleanIniLocksRemovesStaleLocks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, holder);
        QFETCH(bool, removed);
        QFETCH(int, age);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString p = dir.path();
        const QString path = p + "/" + name;
        // Constructing either object does not touch the disk. Each row then uses just one of them
        // to make the file, and both live to the end of the function, so a lock taken here is
        // still held during the clean-up.
        QLockFile writer(path);
        QFile held(path);
        if (holder == "QLockFile") {
            QVERIFY(writer.tryLock(0));
            // Succeeds only if the lock file's text can be read back, so the text is known to be
            // written before it is copied.
            QVERIFY(writer.getLockInfo(nullptr, nullptr, nullptr));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The row's content is empty here. It is replaced by what QLockFile wrote, so that the
            // comparison at the end checks the real bytes.
            content = f.readAll();
        } else {
            QVERIFY(held.open(QIODevice::WriteOnly));
            held.write(content);
            held.flush();
            // The native lock belongs to this open file, so held stays open in this case. Closing
            // it would release the lock and turn the row into a plain empty lock, which is
            // removed.
            if (holder == "flock")
                QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
            else
                held.close();
        }
        {
            // Dated last, because writing the content would set the time back to now. Opening
            // read-only keeps the content. An age of 60 gives a minute ago, and -3 gives three
            // seconds ahead.
            QFile dated(path);
            QVERIFY(dated.open(QIODevice::ReadOnly));
            QVERIFY(dated.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
        }
        touch(p + "/keep.ini");
        // A folder whose name ends like a settings lock, to show that the name alone is not enough
        // for removal.
        QVERIFY(QDir(p).mkdir("jorv3.ini.lock.d.ini.lock"));

        jvl::CleanIniLocks(p);

        // removed is the expected outcome, so the file must be missing exactly when it is true. A
        // file that stays is then compared byte for byte.
        QCOMPARE(!QFile::exists(path), removed);
        if (!removed) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content);
        }
        QVERIFY(QFile::exists(p + "/keep.ini"));
        QVERIFY(QDir(p + "/jorv3.ini.lock.d.ini.lock").exists());   // folders are left alone

        jvl::CleanIniLocks(p + "/does-not-exist");   // nothing to do, no failure
    }

    void projectStrings()
    {
        // Both strings are null until first set, so this has to run before anything in the process
        // sets them.
        QVERIFY(jvl::GetProjectName() == nullptr);
        QVERIFY(jvl::GetProjectDirectory() == nullptr);
        char name[] = "PM3";
        jvl::SetProjectName(name);
        const char *first = jvl::GetProjectName();
        QCOMPARE(QByteArray(first), QByteArray("PM3"));
        name[2] = '4';   // the kept copy does not follow the caller's buffer
        QCOMPARE(QByteArray(jvl::GetProjectName()), QByteArray("PM3"));
        // Setting a new name must neither free nor overwrite the earlier copy, since callers may
        // still hold its pointer, as first does here.
        jvl::SetProjectName(name);
        QCOMPARE(QByteArray(jvl::GetProjectName()), QByteArray("PM4"));
        QCOMPARE(QByteArray(first), QByteArray("PM3"));   // an earlier copy stays valid
        char dir[] = "/plant/pm3";
        jvl::SetProjectDirectory(dir);
        QCOMPARE(QByteArray(jvl::GetProjectDirectory()), QByteArray("/plant/pm3"));
    }
};

// Runs the tests with a QCoreApplication and no GUI, which also supplies the process id and
// program path used in the lock rows.
QTEST_GUILESS_MAIN(tst_JorvSettings)
#include "tst_jorvsettings.moc"
