// tst_plantwindow starts an X server of its own (Xvfb) before QTest reads its command line.
// Whichever way that test ends, its X server ends with it; here the ways QTest ends the
// process itself, from within qExec: --help, -functions, an option it does not know.

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// True while the process runs; a zombie (ended, not yet reaped by its new parent) has ended.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int afterName = line.lastIndexOf(')');
    return afterName < 0 || line.mid(afterName + 2, 1) != "Z";
}

} // namespace

class tst_PlantWindowHelp : public QObject
{
    Q_OBJECT

private slots:
    void xServerEndsWithTheTest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage:");
        QTest::newRow("-functions") << QStringList{"-functions"} << 0 << QByteArray("tablesRecoverOverThePeerLink()");
        QTest::newRow("unknown option") << QStringList{"-nosuchoption"} << 1 << QByteArray("-nosuchoption");
    }
    void xServerEndsWithTheTest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Xvfb as the test finds it on PATH, behind a wrapper that notes the server's process id.
        const QString pidFile = dir.filePath("xvfb.pids");
        {
            QFile wrapper(dir.filePath("Xvfb"));
            QVERIFY(wrapper.open(QIODevice::WriteOnly));
            wrapper.write("#!/bin/sh\necho $$ >>\"$JORV_XVFB_PIDS\"\nPATH=${PATH#*:} exec Xvfb \"$@\"\n");
            wrapper.close();
            QVERIFY(wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        QList<qint64> servers;
        const auto stopLeftovers = qScopeGuard([&servers] {
            for (qint64 pid : servers)
                ::kill(pid_t(pid), SIGKILL);
        });

        QProcess test;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", dir.path() + ":" + env.value("PATH"));
        env.insert("JORV_XVFB_PIDS", pidFile);
        test.setProcessEnvironment(env);
        test.setProcessChannelMode(QProcess::MergedChannels);
        test.start(qEnvironmentVariable("JORV_BUILD_DIR") + "/bin/tst_plantwindow", arguments);
        QVERIFY(test.waitForFinished(120000));
        const QByteArray out = test.readAll();
        QCOMPARE(test.exitStatus(), QProcess::NormalExit);
        QCOMPARE(test.exitCode(), exitCode);
        QVERIFY2(out.contains(output), out.constData());

        QFile pids(pidFile);
        if (pids.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : pids.readAll().split('\n'))
                if (!line.isEmpty())
                    servers << line.toLongLong();
        }
        // An X server that was never started cannot be left behind either.
        for (qint64 pid : servers)
            QTRY_VERIFY2_WITH_TIMEOUT(!running(pid), qPrintable(QStringLiteral("Xvfb %1 still runs").arg(pid)), 30000);
    }
};

QTEST_GUILESS_MAIN(tst_PlantWindowHelp)
#include "tst_plantwindowhelp.moc"
