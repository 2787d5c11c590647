/*
 * Starts the built jorv3 binary as a child process and judges it by its exit code, its output and
 * the files it leaves. A typical test writes an ini file into a temporary folder, builds the
 * process with host(), waits for a line that marks the end of start-up, and ends it with stop(),
 * which yields the exit code. The text gathered on the way is then searched. initTestCase has to
 * find the binary first, and all tests share m_home as the default working directory, so a test
 * that leaves files in the working directory needs a start folder of its own.
 */
#include <QtTest/QtTest>

#include "hostprocess.h"

#include <hostoptions.h>

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// The real host program, run from the build with QProcess: its command line, its lock,
// its log lines and its stop on SIGTERM.
class tst_HostProgram : public QObject
{
    Q_OBJECT
private:
    // Set once in initTestCase from JORV_BUILD_DIR; host() depends on it.
    QString m_program;
    // Passed to the environment of the hosts and used as their working directory unless a test
    // names another. It is removed with the test object.
    QTemporaryDir m_home;

    // A configured host process, not started yet.
    QProcess *host(const QStringList &arguments, const QString &workingDir = QString())
    {
        // The test object owns the process. When a check fails, the test function returns at once
        // without stop(), and the host is then killed by the QProcess destructor when the test
        // object goes.
        auto *p = new QProcess(this);
        p->setProgram(m_program);
        p->setArguments(arguments);
        p->setProcessEnvironment(hosttest::hostEnvironment(m_home.path()));
        p->setWorkingDirectory(workingDir.isEmpty() ? m_home.path() : workingDir);
        // Standard output and standard error stay apart, because some tests expect the same event
        // in a different form on each.
        p->setProcessChannelMode(QProcess::SeparateChannels);
        return p;
    }

    // Runs a program that ends by itself; returns its exit code.
    int runToEnd(QProcess *p, QByteArray *out, QByteArray *err = nullptr) { return hosttest::runToEnd(p, out, err); }

    // The text read is gathered in out across calls: after stop() the tests still look there for
    // start-up lines, so one buffer must be passed along for the whole life of a process.
    bool waitForOutput(QProcess *p, const QByteArray &text, QByteArray *out, int timeoutMs = 60000)
    {
        return hosttest::waitForOutput(p, text, out, timeoutMs);
    }

    // Ends a running host with the given signal and returns its exit code, which the tests expect
    // to be 0. Output written during the shutdown is added to out, so the unloading can be checked
    // afterwards.
    int stop(QProcess *p, QByteArray *out, int signalNumber = SIGTERM)
    {
        return hosttest::stopHost(p, out, signalNumber);
    }

    // Takes the plain text of a message and gives it as the host prints it, quoted and escaped.
    // Callers write a single backslash, as in Global\Jorv3_Win, although the output shows two.
    static QByteArray hostLine(const QString &text) { return hosttest::hostLine(text); }

private slots:
    // Qt Test runs this before the other tests and skips them all if it fails, so they can rely on
    // m_program naming an executable.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        const QString build = qEnvironmentVariable("JORV_BUILD_DIR");
        QVERIFY2(!build.isEmpty(), "JORV_BUILD_DIR is set by CTest");
        m_program = build + "/bin/jorv3";
        QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    }

    void usageText_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-h") << QStringList{"-h"};
        QTest::newRow("--help") << QStringList{"--help"};
        // The options before -h must not take effect: no daemon starts, and -l does not divert the
        // text from standard output. The -c at the end, which lacks its path, is not reached.
        QTest::newRow("after other options") << QStringList{"-dX", "-l", "-h", "-c"};
    }
    void usageText()
    {
        QFETCH(QStringList, arguments);
        QByteArray out;
        QCOMPARE(runToEnd(host(arguments), &out), 0);
        // The whole output is compared, so a single log line before or after the help would fail
        // the test.
        QCOMPARE(QString::fromLocal8Bit(out), jvl::HostUsageText() + jvl::HostDescriptionText());
    }

    // A relative -c folder is a folder of the one the host was started in, although the
    // host works in the program's folder afterwards: its list is found there, and nothing
    // is made beside the program.
    void relativeConfigurationPath()
    {
        QTemporaryDir start;
        QVERIFY(QDir(start.path()).mkdir("t1"));
        // An empty list is enough: the section exists, so the host does not warn that the list is
        // missing.
        hosttest::writePluginList(start.filePath("t1/jorv3.1.ini"), "L", {});
        QProcess *p = host({"-dL", "-c", "t1"}, start.path());
        p->start();
        QByteArray out;
        QVERIFY2(waitForOutput(p, hostLine("available database drivers:"), &out), out.constData());
        // The path is printed in full although "t1" was given, which shows that it was resolved
        // before the host changed its working directory.
        QVERIFY2(out.contains(hostLine(QString("plugin configuration path: %1").arg(start.filePath("t1")))),
                 out.constData());
        // "is not in" belongs to the warning for a list that the ini file lacks; it would appear
        // if the host had looked for t1 in another folder.
        QVERIFY2(!out.contains("is not in"), out.constData());
        QCOMPARE(stop(p, &out), 0);
        QVERIFY(QFileInfo::exists(start.filePath("t1/jorv3.1.ini")));
        QVERIFY(!QFileInfo::exists(QFileInfo(m_program).dir().filePath("t1")));
    }

    // Without -d the host opens its window: the lines logged while the list loads go to
    // the start-up log file; SIGTERM closes the window, which unloads the plug-ins.
    void windowModeRunsAndCloses()
    {
        QTemporaryDir config;
        const QString plugin = qEnvironmentVariable("JORV_BUILD_DIR") + "/plugins/jorv3hosttest.so";
        {
            // The inner block matters: QSettings writes its file at the latest in its destructor,
            // so the ini file is complete before the host starts.
            QSettings ini(config.filePath("jorv3.1.ini"), QSettings::IniFormat);
            // These keys spell out the array layout of QSettings, with elements counted from 1.
            // Written by hand like this, the size must agree with the entries below.
            ini.setValue("Win/plugins/size", 1);
            ini.setValue("Win/plugins/1/name", plugin);
            ini.setValue("Win/plugins/1/instance", "W");
        }
        // With -p in place of -d the host stays in window mode and still reads the section [Win],
        // which also names its lock.
        QProcess *p = host({"-c", config.path(), "-pWin"});
        p->start();
        QByteArray out;
        QVERIFY2(waitForOutput(p, hostLine("global semaphore 'Global\\Jorv3_Win' system registration success!"), &out),
                 out.constData());
        // This line comes from the test plug-in itself, so it is searched without the quoting of
        // hostLine. Waiting for it makes sure there is something to unload when the signal
        // arrives.
        QVERIFY2(waitForOutput(p, "hosttest: load W", &out), out.constData());
        QVERIFY(out.contains(hostLine("GUI application dir path: " + QFileInfo(m_program).absolutePath())));
        QCOMPARE(stop(p, &out), 0);
        QVERIFY2(out.contains(hostLine("closing down and unloading all jorv3 plugins")), out.constData());
        QVERIFY(out.contains("hosttest: unload W"));
        QVERIFY(out.contains("shutting down, total up time: "));
        // The host announces the shutdown before the first plug-in is unloaded; indexOf compares
        // the places of the two lines in the output.
        QVERIFY(out.indexOf("closing down and unloading") < out.indexOf("hosttest: unload W"));

        // The start-up log lies in the configuration folder and is named after the list, here
        // Win.log.
        QFile log(config.filePath("Win.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray startup = log.readAll();
        QVERIFY2(startup.contains(hostLine("plugins to be loaded from jorv3.1.ini at section: [Win]")), startup.constData());
        // The closing line was found on standard output above, so its absence here shows that the
        // log had ended before the shutdown.
        QVERIFY(!startup.contains("closing down"));
    }

    // The option table against the running daemon: the list it loads and the lock it takes.
    void daemonOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("lock");
        QTest::newRow("-d alone") << QStringList{"-d"} << "DaemonPlugins" << "Global\\Jorv3_DaemonPlugins";
        QTest::newRow("-d with name") << QStringList{"-dLine1"} << "Line1" << "Global\\Jorv3_Line1";
        QTest::newRow("-d then -p") << QStringList{"-d", "-pLine2"} << "Line2" << "Global\\Jorv3_Line2";
        QTest::newRow("-p then -d") << QStringList{"-pLine2", "-d"} << "DaemonPlugins" << "Global\\Jorv3_DaemonPlugins";
        // An empty name is carried through as it is: the section is printed as [] and the lock
        // name ends at the underscore.
        QTest::newRow("-p empty") << QStringList{"-d", "-p"} << "" << "Global\\Jorv3_";
        // The daemon accepts the window options without acting on them: the name W from -dW stays
        // in force, and PEER=none.so does not keep it from starting.
        QTest::newRow("window options ignored")
            << QStringList{"-dW", "-M", "-i", "dest=127.0.0.1:4801", "PEER=none.so", "-f", "--fullscreen", "--log"}
            << "W" << "Global\\Jorv3_W";
    }
    void daemonOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, section);
        QFETCH(QString, lock);
        QTemporaryDir config;
        QProcess *p = host(QStringList{"-c", config.path()} + arguments);
        p->start();
        QByteArray out;
        // The drivers line comes after the lock, path and list lines in the start-up order (see
        // hostLinesAreQuoted). Once it is there, the lines checked below can be searched without
        // further waiting.
        QVERIFY2(waitForOutput(p, hostLine("available database drivers:"), &out), out.constData());
        QVERIFY(out.contains(hostLine(QString("plugins to be loaded from jorv3.1.ini at section: [%1]").arg(section))));
        QVERIFY(out.contains(hostLine(QString("global semaphore '%1' system registration success!").arg(lock))));
        QVERIFY(out.contains(hostLine(QString("plugin configuration path: %1").arg(config.path()))));
        QCOMPARE(stop(p, &out), 0);
        // The host works in the program's folder while it runs and goes back on stopping. The path
        // is m_home because host() was given no other folder. The check for a logging folder after
        // this covers the earlier tests too, since m_home is shared: a host started there with a
        // working -l would make it fail.
        QVERIFY(out.contains(hostLine(QString("restored current path: %1").arg(m_home.path()))));
        // no debug file without -l / --logfile
        QVERIFY(!QFileInfo::exists(m_home.filePath("logging")));
    }

    void secondHostWithTheSameList()
    {
        QTemporaryDir config;
        QProcess *first = host({"-c", config.path(), "-dShared"});
        first->start();
        QByteArray firstOut;
        // The first host must hold its lock before the second one starts, otherwise either of them
        // could win.
        QVERIFY(waitForOutput(first, hostLine("available database drivers:"), &firstOut));

        QByteArray out, err;
        QCOMPARE(runToEnd(host({"-c", config.path(), "-dShared"}), &out, &err), 1);
        // Standard output carries the message through the debug stream, which doubles the
        // backslash; standard error has it plain, with a single one. That is why the next check
        // does not use hostLine.
        QVERIFY2(out.contains(hostLine("global semaphore 'Global\\Jorv3_Shared' already registered, exiting!")), out.constData());
        QVERIFY(err.contains("Global\\Jorv3_Shared: Jorv3 already running, global semaphore was registered before, exiting!"));
        // The second host gives up before it reads the list, so no plug-in of it is loaded twice.
        QVERIFY(!out.contains("plugins to be loaded"));

        // The lock belongs to the list name: a host with another list runs beside the first one,
        // even with the same configuration folder.
        QProcess *other = host({"-c", config.path(), "-dOther"});
        other->start();
        QByteArray otherOut;
        QVERIFY(waitForOutput(other, hostLine("available database drivers:"), &otherOut));
        QCOMPARE(stop(other, &otherOut), 0);
        QCOMPARE(stop(first, &firstOut), 0);

        // the lock goes with its process: the list can be started again
        QProcess *again = host({"-c", config.path(), "-dShared"});
        again->start();
        QByteArray againOut;
        QVERIFY(waitForOutput(again, hostLine("global semaphore 'Global\\Jorv3_Shared' system registration success!"), &againOut));
        QCOMPARE(stop(again, &againOut), 0);
    }

    void crashedHostDoesNotBlock()
    {
        QTemporaryDir config;
        QProcess *first = host({"-c", config.path(), "-dCrash"});
        first->start();
        QByteArray out;
        QVERIFY(waitForOutput(first, hostLine("available database drivers:"), &out));
        // On Unix kill() sends SIGKILL, which a process cannot handle, so the host has no chance
        // to release its lock itself.
        first->kill();
        // The next host may start only when the first is really gone; before that it would rightly
        // be refused.
        QVERIFY(first->waitForFinished(20000));
        QProcess *next = host({"-c", config.path(), "-dCrash"});
        next->start();
        QByteArray nextOut;
        QVERIFY(waitForOutput(next, hostLine("global semaphore 'Global\\Jorv3_Crash' system registration success!"), &nextOut));
        QCOMPARE(stop(next, &nextOut), 0);
    }

    void stdoutLineForms()
    {
        QTemporaryDir config;
        QProcess *p = host({"-c", config.path(), "-dForms"});
        p->start();
        QByteArray out;
        QVERIFY(waitForOutput(p, hostLine("available database drivers:"), &out));
        // Stopping first completes the output, so no half-written line is held against the pattern
        // below.
        QCOMPARE(stop(p, &out), 0);
        const QList<QByteArray> lines = out.split('\n');
        // debug lines of a release build carry no source location: date, blank, the marker
        // and the text quoted (a list may follow, as after "available database drivers:")
        const QRegularExpression debugLine(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} jorv3: \"([^\"\\\\]|\\\\.)*\"( \\(.*\\))?$");
        int banner = 0;
        for (const QByteArray &line : lines) {
            if (line.isEmpty())
                continue;
            // Warnings have a level before the marker and lines of other origin have no marker, so
            // both are left out. In the pattern a backslash counts only together with the
            // character after it: the two backslashes in 'Global\\Jorv3_Forms' match as one pair,
            // while a bare quote inside the text would not match.
            if (line.contains("jorv3: ") && !line.contains(" WARNING: "))
                QVERIFY2(debugLine.match(QString::fromLocal8Bit(line)).hasMatch(), line.constData());
            // The version, the libraries and the builds stand on three separate lines, which gives
            // the count of 3 below. A new release number has to be entered here and in
            // hostLinesAreQuoted.
            if (line.contains("Jorv3 version 3.1.2-4068-1818, built with Qt ")
                || line.contains("Libraries: openssl-1.0.2n, jorv3core-3.4.0")
                || line.contains("SVN builds: jorv3, build 4068 of Mon, 15 Oct 2018 + jorv3core, build 1818 of Sun, 14 Oct 2018"))
                ++banner;
        }
        QCOMPARE(banner, 3);
        // Builds "64 bit)" on a 64-bit system. The number is that of the test program, so host and
        // test must be built for the same word size.
        QVERIFY(out.contains(QString(" bit)").prepend(QString::number(QSysInfo::WordSize)).toLatin1()));
    }

    // The host's own lines, whole, in start-up order: date, blank, the marker, a blank and
    // the text in double quotes, quotes, backslashes and control characters escaped as the
    // debug stream escapes them; the lock's line comes before the paths' lines.
    void hostLinesAreQuoted()
    {
        QTemporaryDir config;
        // The name holds a double quote, a backslash and a line feed, one of each kind that needs
        // escaping. QProcess passes it as one argument without a shell, so it reaches the host
        // unchanged.
        const QString list = QStringLiteral("L\"1\\2\n3");
        // The same name as it must appear in the output. The line feed becomes a backslash and an
        // n, so the message remains one line and survives the split below.
        const QByteArray escaped = "L\\\"1\\\\2\\n3";
        QProcess *p = host({"-c", config.path(), "-d" + list});
        p->start();
        QByteArray out;
        QVERIFY2(waitForOutput(p, hostLine("available database drivers:"), &out), out.constData());
        QCOMPARE(stop(p, &out, SIGTERM), 0);

        const QByteArray bin = QFileInfo(m_program).absolutePath().toLocal8Bit();
        const QByteArray home = m_home.path().toLocal8Bit();
        const QByteArray configPath = config.path().toLocal8Bit();
        QByteArray drivers = "(";
        // Rebuilds the list as the debug stream prints it, such as ("A", "B"). The size is 1 while
        // there is just the opening bracket, so the first name gets no comma. The names come from
        // the test's own Qt, which must therefore find the same drivers as the host's.
        for (const QString &driver : QSqlDatabase::drivers())
            drivers += (drivers.size() > 1 ? ", \"" : "\"") + driver.toLocal8Bit() + "\"";
        drivers += ")";
        const QList<QByteArray> expected = {
            "jorv3: \"Libraries: openssl-1.0.2n, jorv3core-3.4.0, jorv3lib-3.1.2, jorv3qwt-6.2.0, jorv3widgets-3.1.2\"",
            "jorv3: \"SVN builds: jorv3, build 4068 of Mon, 15 Oct 2018 + jorv3core, build 1818 of Sun, 14 Oct 2018\"",
            // the core's own line, its two texts quoted by the stream (no application name yet)
            "jvl::SetConfigurePath jorv config settings path: \"" + configPath + "\" \"\"",
            "jorv3: \"global semaphore 'Global\\\\Jorv3_" + escaped + "' system registration success!\"",
            "jorv3: \"daemon application dir path: " + bin + "\"",
            "jorv3: \"existing current path: " + home + "\"",
            "jorv3: \"setting new current path: " + bin + "\"",
            "jorv3: \"plugin configuration path: " + configPath + "\"",
            "jorv3: \"plugins to be loaded from jorv3.1.ini at section: [" + escaped + "]\"",
            "WARNING: jorv3: \"plug-in list [" + escaped + "] is not in '" + configPath
                + "/jorv3.1.ini'; no plug-in of a list is loaded\"",
            "jorv3: \"available database drivers:\" " + drivers,
            "jorv3: \"signal 15 received, stopping\"",
            "jorv3: \"restored current path: " + home + "\"",
        };
        // each line without its date and the blank after it
        QList<QByteArray> lines;
        // Cuts through the first blank, so a date followed by jorv3: "x" leaves jorv3: "x". In a
        // line without a blank indexOf gives -1, and mid(0) keeps it whole.
        for (const QByteArray &line : out.split('\n'))
            lines << line.mid(line.indexOf(' ') + 1);
        // Starts below the first index, so that an expected line at position 0 counts as in order.
        int previous = -1;
        for (const QByteArray &line : expected) {
            // Lines are compared whole, but other lines may stand between the expected ones; only
            // their order is fixed.
            const int at = lines.indexOf(line);
            QVERIFY2(at >= 0, ("missing: " + line + "\nin:\n" + out).constData());
            QVERIFY2(at > previous, ("out of order: " + line).constData());
            previous = at;
        }
    }

    // A configuration folder the host cannot write: the host says why it has no lock and ends
    // with exit code 1, and claims no other host. Both set-ups stop root as well.
    void lockFileCannotBeMade_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("folder nobody may write") << "sysfs";
        QTest::newRow("lock file's name taken by a folder") << "folder";
    }
    void lockFileCannotBeMade()
    {
        QFETCH(QString, setup);
        QTemporaryDir config;
        QString path = config.path();
        if (setup == "sysfs") {
            // sysfs takes no new files from any user.
            path = QStringLiteral("/sys");
            if (!QFileInfo(path).isDir())
                QSKIP("no /sys here");
        } else {
            // A folder takes the name that the lock file for -dLocked would have, so opening that
            // file fails even for root.
            QVERIFY(QDir(path).mkdir("Jorv3_Locked.lock"));
        }
        QByteArray out, err;
        // The exit code is the same as for a list that is already running, so the text has to tell
        // the two cases apart.
        QCOMPARE(runToEnd(host({"-c", path, "-dLocked"}), &out, &err), 1);
        // Ends at the colon because the reason that follows depends on the set-up. For the same
        // reason the check on standard output has no closing quote.
        const QByteArray text = "single-instance lock not obtained: lock file '" + path.toLocal8Bit()
                                + "/Jorv3_Locked.lock' cannot be opened: ";
        QVERIFY2(out.contains("jorv3: \"" + text), out.constData());
        QVERIFY2(err.contains("Global\\Jorv3_Locked: " + text), err.constData());
        QVERIFY2(!out.contains("already registered") && !err.contains("already running"), out.constData());
        QVERIFY(!out.contains("plugins to be loaded"));
    }

    // QT_LOGGING_RULES reaches the host's handler: a category switched off leaves no line,
    // the others keep theirs.
    void loggingRulesFilterCategories_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("settingsLine");
        QTest::newRow("no rules") << QString() << true;
        QTest::newRow("settings off") << "jorv.core.settings.debug=false" << false;
        QTest::newRow("other category off") << "jorv.core.peer.debug=false" << true;
    }
    void loggingRulesFilterCategories()
    {
        QFETCH(QString, rules);
        QFETCH(bool, settingsLine);
        QTemporaryDir config;
        QProcess *p = host({"-c", config.path(), "-dRules"});
        QProcessEnvironment env = p->processEnvironment();
        // A value inherited from the shell that runs the tests could switch categories off and
        // spoil the "no rules" row.
        env.remove("QT_LOGGING_RULES");
        if (!rules.isEmpty())
            env.insert("QT_LOGGING_RULES", rules);
        // processEnvironment() returned a copy, so the change has to be set again, and before
        // start() to have an effect.
        p->setProcessEnvironment(env);
        p->start();
        QByteArray out;
        QVERIFY2(waitForOutput(p, hostLine("available database drivers:"), &out), out.constData());
        QCOMPARE(stop(p, &out), 0);
        // Compares in both directions: the line must be there in the rows that leave its category
        // on and absent in the row that switches it off.
        QCOMPARE(out.contains("jorv config settings path:"), settingsLine);
    }

    // Entries load in the order of their keys (instance id, ".", file name), whatever
    // their order in the ini file; a repeated key loads once; SIGTERM or SIGINT unloads
    // them newest first and ends the host with exit code 0.
    void pluginsLoadInOrderAndUnloadInReverse_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void pluginsLoadInOrderAndUnloadInReverse()
    {
        QFETCH(int, signalNumber);
        QTemporaryDir config;
        {
            QSettings ini(config.filePath("jorv3.1.ini"), QSettings::IniFormat);
            ini.beginGroup("Order");
            // No size is given, so QSettings works it out from the elements written and stores it
            // at endArray(). setArrayIndex counts from 0, while the keys in the file count from 1.
            ini.beginWriteArray("plugins");
            const QList<QStringList> entries = {
                {"jorv3hosttest", "C", "third"},
                {"jorv3hosttest", "A", "first-old"},
                {"jorv3hosttest", "B", "second"},
                {"jorv3hosttest", "A", "first"}, // same instance again: warned, the first entry loads
            };
            for (int i = 0; i < entries.size(); ++i) {
                ini.setArrayIndex(i);
                ini.setValue("name", entries[i][0]);
                ini.setValue("instance", entries[i][1]);
                ini.setValue("arguments", QStringList{entries[i][2], "x=1"});
            }
            ini.endArray();
            ini.endGroup();
        }
        QProcess *p = host({"-c", config.path(), "-dOrder"});
        p->start();
        QByteArray out;
        // C has the last key, so its load line means that A and B are loaded as well.
        QVERIFY2(waitForOutput(p, "hosttest: load C", &out), out.constData());
        QCOMPARE(stop(p, &out, signalNumber), 0);
        QStringList lifecycle;
        for (const QByteArray &line : out.split('\n')) {
            // "hosttest: " has 10 characters, so the cut leaves for example "load B second x=1".
            // The plug-in's storage lines are left out because they are not part of the load and
            // unload order.
            const int at = line.indexOf("hosttest: ");
            if (at >= 0 && !line.contains("storage of"))
                lifecycle << QString::fromLocal8Bit(line.mid(at + 10));
        }
        // The file lists C, A, B, A; sorted by key this gives A, B, C, and "first-old" shows that
        // the earlier of the two A entries was used.
        QCOMPARE(lifecycle, QStringList({"load A first-old x=1", "load B second x=1", "load C third x=1",
                                          "unload C", "unload B", "unload A"}));
        QVERIFY2(out.contains("repeats instance <A>"), out.constData());
        // the stop comes before the unloading
        const QByteArray stopLine = QString("signal %1 received, stopping").arg(signalNumber).toLatin1();
        QVERIFY(out.contains(stopLine));
        QVERIFY(out.indexOf(stopLine) < out.indexOf("unload C"));
    }

    // "storagepath" of the host's ini file sets the storage location of the instances;
    // empty or beginning with "null" in any case keeps the configuration directory.
    void storagePathFromTheIni_data()
    {
        QTest::addColumn<QString>("storagepath");
        QTest::addColumn<bool>("applied");
        QTest::newRow("missing") << QString() << false;
        // This string is empty but not null, which sets it apart from the row above: here the key
        // is written with an empty value, there it is not written at all.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("NULL with more") << "NULL-dir" << false;
        QTest::newRow("a directory") << "/var/tmp/jorv-host-test-storage" << true;
    }
    void storagePathFromTheIni()
    {
        QFETCH(QString, storagepath);
        QFETCH(bool, applied);
        QTemporaryDir config;
        {
            QSettings ini(config.filePath("jorv3.1.ini"), QSettings::IniFormat);
            if (!storagepath.isNull())
                ini.setValue("storagepath", storagepath);
            ini.setValue("Storage/plugins/size", 1);
            ini.setValue("Storage/plugins/1/name", "jorv3hosttest");
            ini.setValue("Storage/plugins/1/instance", "S");
        }
        QProcess *p = host({"-c", config.path(), "-dStorage"});
        p->start();
        QByteArray out;
        QVERIFY2(waitForOutput(p, "hosttest: storage of S: ", &out), out.constData());
        QCOMPARE(stop(p, &out), 0);
        const QString expected = applied ? storagepath : config.path();
        // The line feed at the end makes the path match in full; without it a longer path that
        // begins with the expected one would pass.
        QVERIFY2(out.contains("hosttest: storage of S: " + expected.toLocal8Bit() + "\n"), out.constData());
    }

    void missingPluginIsReportedAndSkipped()
    {
        QTemporaryDir config;
        {
            QSettings ini(config.filePath("jorv3.1.ini"), QSettings::IniFormat);
            ini.setValue("Missing/plugins/size", 2);
            // Instance A sorts before B, so the plug-in that cannot be found is tried first. The
            // load line of B then proves that the failure did not end the loading.
            ini.setValue("Missing/plugins/1/name", "jorv3nosuchplugin");
            ini.setValue("Missing/plugins/1/instance", "A");
            ini.setValue("Missing/plugins/2/name", "jorv3hosttest");
            ini.setValue("Missing/plugins/2/instance", "B");
        }
        QProcess *p = host({"-c", config.path(), "-dMissing"});
        p->start();
        QByteArray out;
        QVERIFY2(waitForOutput(p, "hosttest: load B", &out), out.constData());
        QVERIFY(out.contains("WARNING: jorv3: \"plug-in 'jorv3nosuchplugin' of instance 'A' not loaded: "));
        QCOMPARE(stop(p, &out), 0);
        QVERIFY(out.contains("hosttest: unload B"));
    }

    // Configuration the host cannot use: one warning line names what is wrong and what the
    // host does instead, and the host runs on with its fall-back.
    void configurationFailuresAreNamed_data()
    {
        QTest::addColumn<QString>("setup");
        // Holds a regular expression, as the temporary folder differs from run to run: [^']*
        // stands for the changing part of a path. Brackets and dots of the message itself are
        // escaped.
        QTest::addColumn<QString>("warning");
        QTest::newRow("-c names a file") << "file"
            << "configuration path '[^']*/afile' is not usable \\(it is a file\\); using '[^']+' instead";
        QTest::newRow("-c below a missing folder") << "missing parent"
            << "configuration path '[^']*/gone/config' is not usable \\(its parent folder does not exist\\); "
               "using '[^']+' instead";
        QTest::newRow("ini is a directory") << "ini directory"
            << "ini file '[^']*/jorv3\\.1\\.ini' is not usable \\(it is a directory\\); running with default "
               "settings and no plug-in list";
        QTest::newRow("ini is binary") << "ini binary"
            << "ini file '[^']*/jorv3\\.1\\.ini' is not usable \\(it is not a text file\\); running with default "
               "settings and no plug-in list";
        QTest::newRow("ini is unreadable") << "ini unreadable"
            << "ini file '[^']*/jorv3\\.1\\.ini' is not usable \\(it cannot be read [^)]*\\); running with default "
               "settings and no plug-in list";
        QTest::newRow("list not in the ini") << "no list"
            << "plug-in list \\[Absent\\] is not in '[^']*/jorv3\\.1\\.ini'; no plug-in of a list is loaded";
    }
    void configurationFailuresAreNamed()
    {
        QFETCH(QString, setup);
        QFETCH(QString, warning);
        QTemporaryDir config;
        QString path = config.path();
        const QString ini = config.filePath("jorv3.1.ini");
        if (setup == "file") {
            path = config.filePath("afile");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (setup == "missing parent") {
            // The folder "gone" is deliberately not made, so the parent of the configuration path
            // is missing.
            path = config.filePath("gone/config");
        } else if (setup == "ini directory") {
            QVERIFY(QDir(config.path()).mkdir("jorv3.1.ini"));
        } else if (setup == "ini binary") {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The length is given because the data holds zero bytes, at which a plain C string
            // would end: 4 + 3 + 4 + 8 + 1 = 20. The literal is split after \x7f since the E that
            // follows is a hex digit and would be read as part of the escape.
            f.write(QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0[Absent]\n", 20));
        } else if (setup == "ini unreadable") {
            // File permissions do not stop root from reading, so this case cannot be set up for
            // that user.
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            hosttest::writePluginList(ini, "Absent", {});
            QVERIFY(QFile::setPermissions(ini, QFileDevice::WriteOwner));
        } else {
            hosttest::writePluginList(ini, "Other", {});
        }
        QProcess *p = host({"-c", path, "-dAbsent"});
        p->start();
        QByteArray out;
        QVERIFY2(waitForOutput(p, hostLine("available database drivers:"), &out), out.constData());
        QCOMPARE(stop(p, &out), 0);
        const QRegularExpression re("WARNING: jorv3: \"" + warning + "\"\n");
        QCOMPARE(re.globalMatch(QString::fromLocal8Bit(out)).hasNext(), true);
        int lines = 0;
        // Counts the matches, because a warning that is repeated is as wrong as one that is
        // missing.
        for (auto it = re.globalMatch(QString::fromLocal8Bit(out)); it.hasNext(); it.next())
            ++lines;
        QVERIFY2(lines == 1, out.constData());
        // Nothing else is wrong with a missing ini (a first start): no warning about it.
        QVERIFY2(!out.contains("jorv3: \"ini file") || setup.startsWith("ini"), out.constData());
    }

    // A damaged element count is read only up to a bound, so the host is soon up and
    // stops on SIGTERM.
    void hugeListIsBounded()
    {
        QTemporaryDir config;
        {
            QSettings ini(config.filePath("jorv3.1.ini"), QSettings::IniFormat);
            // Writes just the size and no element, as a damaged file might have it: the host must
            // cope with both the number and the absent entries.
            ini.setValue("Huge/plugins/size", 100000000);
        }
        QProcess *p = host({"-c", config.path(), "-dHuge"});
        p->start();
        QByteArray out;
        QVERIFY2(waitForOutput(p, "plug-in list [Huge] of ", &out), out.constData());
        // The host names its bound of 10000 here, not the 100000000 of the file, so the reading
        // has ended by the time the stop is tested.
        QVERIFY2(waitForOutput(p, "10000 elements of plug-in list [Huge] of ", &out), out.constData());
        QVERIFY(out.contains("claims 100000000 entries; only the first 10000 are read"));
        QVERIFY(out.contains("element 1 of plug-in list [Huge] of "));
        QVERIFY(!out.contains("plug-in 'null'"));   // missing elements name nothing to load
        QCOMPARE(stop(p, &out), 0);
    }

    void debugFileLineForms_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("-l") << "-l";
        QTest::newRow("--logfile") << "--logfile";
    }
    void debugFileLineForms()
    {
        QFETCH(QString, option);
        // The host gets its own start folder because the logging folder is made there; in m_home
        // it would break the check in daemonOptions.
        QTemporaryDir start, config;
        QProcess *p = host({"-c", config.path(), "-dDebugFile", option}, start.path());
        p->start();
        // Standard output stays silent in this mode, so waitForOutput cannot be used; the test
        // watches the process and then the file.
        QVERIFY(p->waitForStarted(20000));
        const QString logging = start.filePath("logging");
        QString file;
        // The macro evaluates the expression again and again, and each round assigns to file: it
        // stays empty until the log exists and then holds its full path for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT(!(file = [&] {
            const QStringList files = QDir(logging).entryList({"*_debug.log"}, QDir::Files);
            return files.isEmpty() ? QString() : QDir(logging).filePath(files.first());
        }()).isEmpty(), 30000);
        QVERIFY(QFileInfo(file).fileName().contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d_debug\\.log$")));
        // Opens the file anew on each call, so the polling below sees what the host has added
        // since.
        auto contents = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); };
        QTRY_VERIFY_WITH_TIMEOUT(contents().contains("available database drivers:"), 30000);
        QByteArray out;
        QCOMPARE(stop(p, &out), 0);
        // nothing goes to standard output while the debug file is on
        QVERIFY2(!out.contains("jorv3:"), out.constData());
        // Read after the stop, so that the lines of the shutdown are included.
        const QByteArray all = contents();
        // every line, also after the host changed its working directory, is in this file
        QVERIFY(all.contains(hostLine("restored current path: " + start.path())));
        // In the file each line names its level, DEBUG included, whereas on standard output debug
        // lines carry none.
        const QRegularExpression fileLine("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (DEBUG|INFO|WARNING|CRITICAL): .*$");
        for (const QByteArray &line : all.split('\n'))
            if (!line.isEmpty())
                QVERIFY2(fileLine.match(QString::fromLocal8Bit(line)).hasMatch(), line.constData());
        QVERIFY(all.contains("DEBUG: " + hostLine("writing debug messages to file path: '" + file + "'")));
    }
};

QTEST_GUILESS_MAIN(tst_HostProgram)
#include "tst_hostprogram.moc"
