// Every program the build puts in bin/ (the list the build writes), run as a user would:
// -h and --help print a help that says what the program is and names the options, and end
// with exit code 0; a benchmark given a count that is not a number refuses it with exit
// code 2 before it measures anything.

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

const QStringList &programs()
{
    static const QStringList names = [] {
        QFile file(QStringLiteral(JORV_PROGRAM_LIST));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QStringList();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }();
    return names;
}

// A line of prose: not an option line, at least five words.
bool saysWhatItIs(const QByteArray &help)
{
    for (const QByteArray &line : help.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1String("usage"), Qt::CaseInsensitive))
            continue;
        if (text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size() >= 5)
            return true;
    }
    return false;
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program of build/bin with a home of its own, so no settings of the user are read.
Run run(const QString &program, const QStringList &arguments)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(qEnvironmentVariable("JORV_BUILD_DIR") + QStringLiteral("/bin/") + program, arguments);
    Run r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class tst_ProgramHelp : public QObject
{
    Q_OBJECT

private slots:
    void programList()
    {
        // The build's list, with the programs every user meets among them.
        for (const char *program : {"jorv3", "seeward", "jorv3config", "jorv3demo", "tasowheelsim", "bench_tag_store"})
            QVERIFY2(programs().contains(QLatin1String(program)), qPrintable(programs().join(' ')));
        for (const QString &program : programs())
            QVERIFY2(!program.startsWith(QLatin1String("tst_")), qPrintable(program));
    }

    void help_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");
        for (const QString &program : programs()) {
            for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")})
                QTest::newRow(qPrintable(program + QLatin1Char(' ') + option)) << program << option;
        }
    }
    void help()
    {
        QFETCH(QString, program);
        QFETCH(QString, option);
        const Run r = run(program, {option});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // More than a usage line: the options, the help option among them.
        QVERIFY2(r.out.count('\n') >= 3, r.out.constData());
        QVERIFY2(r.out.contains("-h"), r.out.constData());
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        // It names itself and says in a sentence what it is.
        QVERIFY2(r.out.contains(program.toUtf8()), r.out.constData());
        QVERIFY2(saysWhatItIs(r.out), r.out.constData());
    }

    void benchmarkRefusesANonNumber_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("tag throughput") << "bench_tag_throughput" << QStringList{"many"};
        QTest::newRow("tag throughput, second count") << "bench_tag_throughput" << QStringList{"10", "1e3"};
        QTest::newRow("tag store") << "bench_tag_store" << QStringList{"lots"};
        QTest::newRow("peer throughput") << "bench_peer_throughput" << QStringList{"--rounds", "x"};
        QTest::newRow("cd matrix takes no argument") << "bench_cd_matrix" << QStringList{"5"};
        QTest::newRow("cd loop smoothing") << "bench_cd_loop" << QStringList{"--smoothing", "rough"};
        QTest::newRow("cd engine zones") << "bench_cd_engine" << QStringList{"wide"};
        QTest::newRow("cd rebuild changes") << "bench_cd_rebuild" << QStringList{"some"};
        QTest::newRow("cd instances") << "bench_cd_instances" << QStringList{"fifty"};
        QTest::newRow("plant memory minutes") << "bench_plant_memory" << QStringList{"long"};
        QTest::newRow("plant memory warm-up") << "bench_plant_memory" << QStringList{"240", "soon"};
    }
    void benchmarkRefusesANonNumber()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        if (!programs().contains(program))
            QSKIP("benchmark not built in this configuration");
        const Run r = run(program, arguments);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        QVERIFY2(r.err.contains(arguments.last().toLatin1()), r.err.constData());
    }
};

QTEST_GUILESS_MAIN(tst_ProgramHelp)
#include "tst_programhelp.moc"
