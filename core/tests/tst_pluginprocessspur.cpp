/*
 * Starts small system programs through PluginProcessSpur and checks which signals come back, how
 * often and with what arguments. Output, errors and exit arrive through the event loop, so each
 * test creates its signal spies before the run and then waits on one of them. Line and error
 * signals carry the caller's user data, so a receiver can match a result to its request. One
 * runner can be used for several runs in turn, each started after the exit of the one before.
 */
#include <QtTest/QtTest>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginprocessspur.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QTemporaryDir>

using jvl::PluginProcessSpur;

// The runner against real programs: its output, error and exit signals.
class tst_PluginProcessSpur : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Some tests start these programs directly, so a shell builtin of the same name would not
        // do. A failure here makes QtTest skip all the tests.
        QVERIFY(!QStandardPaths::findExecutable("printf").isEmpty());
        QVERIFY(!QStandardPaths::findExecutable("cat").isEmpty());
    }

    void burstOfLinesIsOneSignal()
    {
        // The id, the name and the user value come back unchanged as the first three arguments of
        // the line signal.
        PluginProcessSpur spur(7, "arp", QVariant(42));
        QSignalSpy lines(&spur, &PluginProcessSpur::SignalLineInput);
        QSignalSpy errors(&spur, &PluginProcessSpur::SignalFinishedError);
        QSignalSpy exits(&spur, &PluginProcessSpur::SignalExit);
        // The doubled backslash hands printf the two characters of the escape; printf itself turns
        // them into line ends.
        spur.RunProcess("printf", {"one\\ntwo\\nthree"});
        // The limit is in milliseconds; wait returns false if no exit is reported within it.
        QVERIFY(exits.wait(20000));
        QCOMPARE(lines.count(), 1);
        const QList<QVariant> args = lines.at(0);
        QCOMPARE(args.at(0).toInt(), 7);
        QCOMPARE(args.at(1).toString(), QString("arp"));
        QCOMPARE(args.at(2).toInt(), 42);
        // the last piece has no line end and is a line of its own
        QCOMPARE(args.at(3).toStringList(), QStringList({"one", "two", "three"}));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(exits.at(0).at(0).toInt(), 0);
    }

    void outputInTwoPiecesIsTwoSignals()
    {
        PluginProcessSpur spur(1, "p", QVariant());
        QSignalSpy lines(&spur, &PluginProcessSpur::SignalLineInput);
        QSignalSpy exits(&spur, &PluginProcessSpur::SignalExit);
        // the second piece is written only after the first has been delivered
        spur.RunProcess("sh", {"-c", "printf 'a\\nhal'; read x; printf 'f\\nb\\n'"});
        QVERIFY(lines.wait(20000));
        // The word half is cut by the pause: hal is delivered at once as a line and not kept back
        // until its remaining f arrives.
        QCOMPARE(lines.at(0).at(3).toStringList(), QStringList({"a", "hal"}));
        // The line end is needed here: the shell's read returns only after a whole line.
        spur.WriteLine("go\n");
        QVERIFY(exits.wait(20000));
        QCOMPARE(lines.count(), 2);
        QCOMPARE(lines.at(1).at(3).toStringList(), QStringList({"f", "b"}));
    }

    void errorOutputArrivesAtTheEnd()
    {
        PluginProcessSpur spur(3, "err", QVariant("u"));
        QSignalSpy lines(&spur, &PluginProcessSpur::SignalLineInput);
        QSignalSpy errors(&spur, &PluginProcessSpur::SignalFinishedError);
        QSignalSpy exits(&spur, &PluginProcessSpur::SignalExit);
        QStringList order;
        // Two separate spies cannot show which signal came first, so both handlers append to one
        // list.
        connect(&spur, &PluginProcessSpur::SignalFinishedError, this, [&] { order << "error"; });
        connect(&spur, &PluginProcessSpur::SignalExit, this, [&] { order << "exit"; });
        spur.RunProcess("sh", {"-c", "echo bad >&2; echo worse >&2; exit 3"});
        QVERIFY(exits.wait(20000));
        // Text on the error channel alone must not appear as normal output.
        QCOMPARE(lines.count(), 0);
        QCOMPARE(errors.count(), 1);
        // The first argument of this signal is the exit code, while in the line signal it is the
        // id given to the constructor.
        QCOMPARE(errors.at(0).at(0).toInt(), 3);
        QCOMPARE(errors.at(0).at(2).toString(), QString("u"));
        QCOMPARE(errors.at(0).at(3).toStringList(), QStringList({"bad", "worse"}));
        QCOMPARE(exits.at(0).at(0).toInt(), 3);
        QCOMPARE(order, QStringList({"error", "exit"}));
    }

    void writeLineAddsNoLineEnd()
    {
        PluginProcessSpur spur(1, "p", QVariant());
        QSignalSpy lines(&spur, &PluginProcessSpur::SignalLineInput);
        QSignalSpy exits(&spur, &PluginProcessSpur::SignalExit);
        // head prints exactly the bytes it was given: four, with no line end
        spur.RunProcess("sh", {"-c", "head -c 4 | od -An -tx1 | tr -s ' '"});
        // head ends after four bytes, so the pipeline finishes although its input is never closed.
        spur.WriteLine("quit");
        QVERIFY(exits.wait(20000));
        QCOMPARE(lines.count(), 1);
        // The letters q, u, i and t are 71, 75, 69 and 74 in hex. The leading space comes from od;
        // tr squeezes runs of spaces into one.
        QCOMPARE(lines.at(0).at(3).toStringList(), QStringList({" 71 75 69 74"}));
        // the text goes out as Latin-1 bytes
        spur.RunProcess("sh", {"-c", "head -c 2 | od -An -tx1 | tr -s ' '"});
        // The accented letter is the single byte e9 in Latin-1. In UTF-8 it would be c3 a9, and
        // head would have passed on those two bytes instead.
        spur.WriteLine(QString::fromLatin1("\xe9!"));
        QVERIFY(exits.wait(20000));
        // The spy still holds the entry of the first run, so this run's output is at index 1.
        QCOMPARE(lines.at(1).at(3).toStringList(), QStringList({" e9 21"}));
    }

    void catEchoesWhatIsWritten()
    {
        PluginProcessSpur spur(1, "cat", QVariant());
        QSignalSpy lines(&spur, &PluginProcessSpur::SignalLineInput);
        QSignalSpy exits(&spur, &PluginProcessSpur::SignalExit);
        spur.RunProcess("cat", {});
        spur.WriteLine("hello\n");
        // cat goes on waiting for input, so the wait is for its output; an exit would not come.
        QVERIFY(lines.wait(20000));
        QCOMPARE(lines.at(0).at(3).toStringList(), QStringList("hello"));
        // deleting the runner ends the program that still runs; no exit is reported
        QCOMPARE(exits.count(), 0);
    }

    void workingDirectoryStaysForLaterRuns()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PluginProcessSpur spur(1, "pwd", QVariant());
        QSignalSpy lines(&spur, &PluginProcessSpur::SignalLineInput);
        QSignalSpy exits(&spur, &PluginProcessSpur::SignalExit);
        // No folder has been set so far, so the empty name leaves the program in the test's own
        // working folder.
        spur.RunProcess("pwd", {}, QString());
        QVERIFY(exits.wait(20000));
        // takeFirst empties the spy again, so every run finds its output at the front.
        QCOMPARE(lines.takeFirst().at(3).toStringList(), QStringList(QDir::currentPath()));
        spur.RunProcess("pwd", {}, dir.path());
        QVERIFY(exits.wait(20000));
        // pwd prints the resolved folder, while the temporary path may lead through a symbolic
        // link.
        const QString canonical = QFileInfo(dir.path()).canonicalFilePath();
        QCOMPARE(lines.takeFirst().at(3).toStringList(), QStringList(canonical));
        // No folder is passed, and the one from the run before still applies.
        spur.RunProcess("pwd", {});
        QVERIFY(exits.wait(20000));
        QCOMPARE(lines.takeFirst().at(3).toStringList(), QStringList(canonical));
    }

    void missingProgramGivesNoSignals()
    {
        // the alarm goes to the alarm history; here a forwarding subscription stands in
        jvl::Subscription alarms(nullptr, "Alarms");
        jvl::PropagateCloudInstance()->SetAlarms(&alarms);
        QSignalSpy alarmed(&alarms, &jvl::SubscriberAbstract::NotifyRequestUpdatePluginsSignal);
        PluginProcessSpur spur(1, "none", QVariant());
        QSignalSpy lines(&spur, &PluginProcessSpur::SignalLineInput);
        QSignalSpy errors(&spur, &PluginProcessSpur::SignalFinishedError);
        QSignalSpy exits(&spur, &PluginProcessSpur::SignalExit);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^Process Not Started /nonexistent/jorv-no-such-program$"));
        spur.RunProcess("/nonexistent/jorv-no-such-program", {"x"});
        // Checked without waiting: the alarm has been raised by the time RunProcess returns.
        QCOMPARE(alarmed.count(), 1);
        const JorvVArray entry = alarmed.at(0).at(0).value<JorvVArray>();
        QCOMPARE(entry.value(0).toString(), QString("PluginProcessSpur::PRSlotRunCmd: Process Not Started"));
        // The subscription is a local object and must be taken out of the cloud instance before it
        // is destroyed.
        jvl::PropagateCloudInstance()->SetAlarms(static_cast<jvl::Subscription *>(nullptr));
        // Anything the failed start could still report would arrive before a later run ends.
        spur.RunProcess("true", {});
        QVERIFY(exits.wait(20000));
        // The sum of one is the exit of the second program; the failed start adds no line, error
        // or exit signal.
        QCOMPARE(lines.count() + errors.count() + exits.count(), 1);
        QCOMPARE(exits.at(0).at(0).toInt(), 0);
    }

    void crashReportsTheExitCode()
    {
        PluginProcessSpur spur(1, "crash", QVariant());
        QSignalSpy exits(&spur, &PluginProcessSpur::SignalExit);
        // The shell kills itself by its own process id. It then has no regular exit code, so what
        // counts is that the exit is still reported, and only once.
        spur.RunProcess("sh", {"-c", "kill -9 $$"});
        QVERIFY(exits.wait(20000));
        QCOMPARE(exits.count(), 1);
    }

    void writeBeforeAnyRunIsDropped()
    {
        PluginProcessSpur spur(1, "idle", QVariant());
        spur.WriteLine("nothing\n"); // no process yet: must not crash
        // True although no program was started, so this does not tell whether a child process
        // exists.
        QVERIFY(spur.isRunning());
    }
};

QTEST_GUILESS_MAIN(tst_PluginProcessSpur)
#include "tst_pluginprocessspur.moc"
