/*
 * Checks how log messages are formatted for the window, the file and standard output, and where
 * the message handler sends them. The formatting tests pass a fixed date and compare whole lines.
 * The routing tests share the handler's process-wide state (mode, window, queue of pending lines
 * and debug file), so their order matters; Qt Test runs them as declared. Tests that attach a view
 * detach it again before it is destroyed.
 */
#include <QtTest/QtTest>

#include <hostlog.h>

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>

// The host's log line forms and the routing of its message handler. The handler is called
// directly here; tst_hostprogram checks the lines of the real program.
class LogView : public QObject
{
    Q_OBJECT
signals:
    // This signal is what sets the class apart from the plain QObject that SetLogWindow refuses
    // below.
    void appendLogMessage(QString logMsg);
};

class tst_HostLog : public QObject
{
    Q_OBJECT
private:
    // The same moment that levelNames builds from numbers; its 42 milliseconds must be padded to
    // ".042".
    const QString date = QStringLiteral("2026-12-14T09:30:01.042");

private slots:
    void levelNames()
    {
        QCOMPARE(jvl::LogLevelName(QtDebugMsg), QString("DEBUG"));
        QCOMPARE(jvl::LogLevelName(QtInfoMsg), QString("INFO"));
        QCOMPARE(jvl::LogLevelName(QtWarningMsg), QString("WARNING"));
        QCOMPARE(jvl::LogLevelName(QtCriticalMsg), QString("CRITICAL"));
        QCOMPARE(jvl::LogLevelName(QtFatalMsg), QString("FATAL"));
        QCOMPARE(jvl::LogDate(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 1, 42))), date);
    }

    void functionNames_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("name");
        QTest::newRow("msvc") << "void __cdecl jvl::DaemonLoader::load(int)" << "jvl::DaemonLoader::load";
        QTest::newRow("msvc no args") << "int __thiscall Foo::bar(void)" << "Foo::bar";
        QTest::newRow("gcc member") << "void jvl::DaemonLoader::load(int)" << "jvl::DaemonLoader::load";
        // A constructor has no return type to strip, and the space inside its argument list must
        // not be taken for the end of one.
        QTest::newRow("gcc constructor") << "jvl::DaemonLoader::DaemonLoader(const QString&)" << "jvl::DaemonLoader::DaemonLoader";
        QTest::newRow("empty") << "" << "";
    }
    void functionNames()
    {
        QFETCH(QString, signature);
        QFETCH(QString, name);
        const QByteArray sig = signature.toLatin1();
        QCOMPARE(jvl::LogFunctionName(sig.constData()), name);
    }

    void windowLines()
    {
        QCOMPARE(jvl::LogWindowLine(date, QtWarningMsg, "text"), date + " WARNING: text");
        QCOMPARE(jvl::LogWindowLine(date, QtCriticalMsg, "x"), date + " CRITICAL: x");
        // Debug lines carry no level name in the window, while other levels do.
        QCOMPARE(jvl::LogWindowLine(date, QtDebugMsg, "plain"), date + " plain");
    }

    void fileLines()
    {
        const QMessageLogContext none;
        QCOMPARE(jvl::LogFileLine(date, QtDebugMsg, none, "text"), date + " DEBUG: text");
        const QMessageLogContext located("/src/core/cloud.cpp", 12, "void f()", "default");
        // The file form appends the full source path but not the line number, unlike the standard
        // output form.
        QCOMPARE(jvl::LogFileLine(date, QtWarningMsg, located, "w"), date + " WARNING: w (/src/core/cloud.cpp)");
    }

    void stdoutLines()
    {
        const QMessageLogContext none;
        QCOMPARE(jvl::LogStdoutLine(date, QtDebugMsg, none, "text"), (date + " text\n").toLocal8Bit());
        QCOMPARE(jvl::LogStdoutLine(date, QtInfoMsg, none, "i"), (date + " INFO: i\n").toLocal8Bit());
        const QMessageLogContext located("/src/core/cloud.cpp", 12, "void __cdecl jvl::Cloud::f(int)", "default");
        // With a location, even a debug line names its level. The function loses its return type,
        // calling convention and arguments, and the path shrinks to "cloud.cpp" followed by the
        // line, 12.
        QCOMPARE(jvl::LogStdoutLine(date, QtDebugMsg, located, "t"),
                 (date + " DEBUG: (jvl::Cloud::f cloud.cpp:12) t\n").toLocal8Bit());
    }

    // Runs first of the routing tests: in daemon mode nothing is held.
    void daemonModeHoldsNothing()
    {
        jvl::SetLogWindowMode(false);
        jvl::messageHandler(QtWarningMsg, QMessageLogContext(), "daemon line");
        QVERIFY(jvl::PendingLogLines().isEmpty());
    }

    // Window mode, before the window exists.
    void windowModeQueuesUntilTheWindowExists()
    {
        // Window mode stays on for the remaining tests; none of them switches back.
        jvl::SetLogWindowMode(true);
        const QMessageLogContext none;
        jvl::messageHandler(QtDebugMsg, none, "first");
        jvl::messageHandler(QtWarningMsg, none, "second");
        QStringList pending = jvl::PendingLogLines();
        QCOMPARE(pending.size(), 2);
        QVERIFY(pending.at(0).endsWith(" first"));
        QVERIFY(pending.at(1).endsWith(" WARNING: second"));

        QObject notAView;
        // A refused object must leave the queue working: the next message raises the count from 2
        // to 3.
        QVERIFY(!jvl::SetLogWindow(&notAView));
        jvl::messageHandler(QtDebugMsg, none, "still queued");
        QCOMPARE(jvl::PendingLogLines().size(), 3);
        jvl::DrainPendingLog(nullptr);
        QVERIFY(jvl::PendingLogLines().isEmpty()); // no window: drained lines are dropped

        jvl::messageHandler(QtDebugMsg, none, "first");
        jvl::messageHandler(QtWarningMsg, none, "second");
        LogView view;
        QSignalSpy shown(&view, &LogView::appendLogMessage);
        QVERIFY(jvl::SetLogWindow(&view));
        // a line logged between setting the window and the drain goes straight to the view
        jvl::messageHandler(QtDebugMsg, none, "direct");
        QBuffer startupLog;
        QVERIFY(startupLog.open(QIODevice::WriteOnly | QIODevice::Text));
        jvl::DrainPendingLog(&startupLog);
        // The direct line comes first although it was logged last, because the two older lines
        // reach the view only with the drain. Code that needs strict time order has to go by the
        // date in each line.
        QCOMPARE(shown.count(), 3);
        QVERIFY(shown.at(0).at(0).toString().endsWith(" direct"));
        QVERIFY(shown.at(1).at(0).toString().endsWith(" first"));
        QVERIFY(shown.at(2).at(0).toString().endsWith(" WARNING: second"));
        const QList<QByteArray> written = startupLog.data().split('\n');
        // Two lines, each ending in a newline, split into three parts with the last one empty.
        // "direct" is absent, since the drain writes just the queued lines.
        QCOMPARE(written.size(), 3);
        QVERIFY(written.at(0).endsWith(" first"));
        QVERIFY(written.at(1).endsWith(" WARNING: second"));
        QVERIFY(jvl::PendingLogLines().isEmpty());

        // once the window is gone, lines are no longer held
        jvl::SetLogWindow(nullptr);
        // The mode is still window mode, but a window has been set and removed, so the line is not
        // queued as it was before the first window.
        jvl::messageHandler(QtDebugMsg, none, "late");
        QVERIFY(jvl::PendingLogLines().isEmpty());
        QCOMPARE(shown.count(), 3);
    }

    void linesOfOtherThreadsReachTheViewQueued()
    {
        LogView view;
        QSignalSpy shown(&view, &LogView::appendLogMessage);
        QStringList received;
        connect(&view, &LogView::appendLogMessage, this, [&](const QString &l) {
            // A failing QCOMPARE returns from the lambda only. The line is then not added, so the
            // size check below fails as well.
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            received << l;
        });
        jvl::SetLogWindow(&view);
        QThread *worker = QThread::create([] { jvl::messageHandler(QtWarningMsg, QMessageLogContext(), "from worker"); });
        worker->start();
        // The wait blocks this thread's event loop, so the queued line can arrive only while
        // QTRY_COMPARE processes events.
        QVERIFY(worker->wait(10000));
        delete worker;
        QTRY_COMPARE(received.size(), 1);
        QVERIFY(received.at(0).endsWith(" WARNING: from worker"));
        // The view is a local object, so the handler must let go of it before it is destroyed.
        jvl::SetLogWindow(nullptr);
    }

    // Last: the debug file cannot be switched off again.
    void debugFileLines()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = dir.filePath("debug.log");
        jvl::SetLogDebugFile(name);
        jvl::messageHandler(QtDebugMsg, QMessageLogContext(), "plain debug");
        jvl::messageHandler(QtWarningMsg, QMessageLogContext("/a/b/host.cpp", 7, "void f()", "default"), "located");
        // The file is read while the handler still uses it, so each line must have been written
        // out by the time the handler returns.
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n');
        // Two lines and the empty text after the last newline.
        QCOMPARE(lines.size(), 3);
        // The pattern is anchored at the start and ends in a space; the checks below append the
        // rest of the line and "$", so nothing extra can slip in.
        const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
        QVERIFY2(lines.at(0).contains(QRegularExpression(stamp.pattern() + "DEBUG: plain debug$")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(QRegularExpression(stamp.pattern() + "WARNING: located \\(/a/b/host\\.cpp\\)$")), qPrintable(lines.at(1)));
        QCOMPARE(lines.at(2), QString());
    }
};

QTEST_GUILESS_MAIN(tst_HostLog)
#include "tst_hostlog.moc"
