/*
 * Checks that a lock on a plug-in list's name excludes a second holder, ends with its object and
 * lives in a private file. Each test uses its own temporary folder, so locks of different tests
 * cannot meet. TryLock gives the result, and heldByAnother then separates a real conflict from a
 * file that could not be opened.
 */
#include <QtTest/QtTest>

#include <hostlock.h>

#include <QtCore/QTemporaryDir>

using jvl::HostInstanceLock;

// The per-user single-instance lock, in process (flock locks are per open file, so two
// objects of one process exclude each other like two processes do).
class tst_HostLock : public QObject
{
    Q_OBJECT
private slots:
    void sameListIsHeldOtherListRuns()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        HostInstanceLock first("DaemonPlugins");
        QVERIFY2(first.TryLock(dir.path()), qPrintable(first.errorText()));
        QCOMPARE(first.name(), QString("Global\\Jorv3_DaemonPlugins"));

        HostInstanceLock second("DaemonPlugins");
        QVERIFY(!second.TryLock(dir.path()));
        QVERIFY(second.heldByAnother());
        QCOMPARE(second.errorText(), QString("held by another process"));

        // Another list name leads to another file, so it can be locked while the first is still
        // held.
        HostInstanceLock other("Line2");
        QVERIFY(other.TryLock(dir.path()));
    }

    void releasedWithTheOwner()
    {
        QTemporaryDir dir;
        {
            HostInstanceLock first("A");
            QVERIFY(first.TryLock(dir.path()));
        }
        // Leaving the block destroyed the first lock; no explicit unlock is needed before the name
        // can be taken again.
        HostInstanceLock again("A");
        QVERIFY(again.TryLock(dir.path()));
    }

    void ownerOnlyFile()
    {
        QTemporaryDir dir;
        HostInstanceLock lock("A");
        QVERIFY(lock.TryLock(dir.path()));
        const QFile::Permissions p = QFileInfo(HostInstanceLock::LockFilePath(dir.path(), "A")).permissions();
        QCOMPARE(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "DaemonPlugins" << "Jorv3_DaemonPlugins.lock";
        QTest::newRow("empty") << "" << "Jorv3_.lock";
        QTest::newRow("separator") << "../a/b" << "Jorv3_%2E%2E%2Fa%2Fb.lock";
        QTest::newRow("no .ini inside") << "x.ini" << "Jorv3_x%2Eini.lock";
        // The percent sign is escaped too. Otherwise a list called "a%2F" would share its file
        // with one called "a/", which becomes "a%2F".
        QTest::newRow("percent kept apart") << "a%2F" << "Jorv3_a%252F.lock";
    }
    void fileNames()
    {
        QFETCH(QString, list);
        QFETCH(QString, file);
        QCOMPARE(HostInstanceLock::LockFilePath("/d", list), "/d/" + file);
    }

    void linkIsNotFollowed()
    {
        QTemporaryDir dir;
        QFile target(dir.filePath("elsewhere"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.close();
        // The link's target exists and can be written, so the refusal must come from the link
        // itself. It counts as an open failure, not as a lock held by someone else.
        QVERIFY(QFile::link(target.fileName(), HostInstanceLock::LockFilePath(dir.path(), "L")));
        HostInstanceLock lock("L");
        QVERIFY(!lock.TryLock(dir.path()));
        QVERIFY(lock.errorText().contains("cannot be opened"));
        QVERIFY(!lock.heldByAnother());
    }
};

QTEST_GUILESS_MAIN(tst_HostLock)
#include "tst_hostlock.moc"
