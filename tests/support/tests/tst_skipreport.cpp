// The expression that turns a QtTest run into a skip for CTest (jorv_add_test), matched
// against what QtTest itself prints: runs whose cases all skipped match, a run with one
// real pass or one failure does not.

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

namespace {

// A sample run, started as a child of the test with its shape as the first argument.
class SampleRun : public QObject
{
    Q_OBJECT
public:
    explicit SampleRun(QString shape) : m_shape(std::move(shape)) {}

private slots:
    void initTestCase()
    {
        if (m_shape == QLatin1String("no-service"))
            QSKIP("no service");
    }
    void first()
    {
        if (m_shape == QLatin1String("fails"))
            QFAIL("fails");
        if (m_shape != QLatin1String("one-pass"))
            QSKIP("skipped");
    }
    void rows_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("a") << 1;
        QTest::newRow("b") << 2;
    }
    void rows() { QSKIP("skipped"); }

private:
    QString m_shape;
};

} // namespace

class tst_SkipReport : public QObject
{
    Q_OBJECT

private slots:
    void allSkippedIsASkip_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("skip");
        QTest::newRow("initTestCase skips") << "no-service" << true;
        QTest::newRow("every case skips") << "all-skip" << true;
        QTest::newRow("one case passes") << "one-pass" << false;
        QTest::newRow("one case fails") << "fails" << false;
    }
    void allSkippedIsASkip()
    {
        QFETCH(QString, shape);
        QProcess run;
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sample"), shape});
        QVERIFY(run.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
        QVERIFY2(out.contains(QLatin1String("Totals: ")), qPrintable(out));
        QTEST(out.contains(QRegularExpression(QStringLiteral(JORV_QTEST_ALL_SKIPPED))), "skip");
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--sample") == 0) {
        SampleRun sample(QString::fromLocal8Bit(argv[2]));
        char *sampleArgv[] = {argv[0]};
        return QTest::qExec(&sample, 1, sampleArgv);
    }
    tst_SkipReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_skipreport.moc"
