// The requests a link awaits one at a time, each until its own time-out: which replies are
// late (the answer to an overdue request) and which are not, in the orders a line answers.
#include <jorvlib/awaitedreplies.h>

#include <QtTest/QtTest>

using jvl::AwaitedReplies;

class tst_AwaitedReplies : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
};

void tst_AwaitedReplies::verdicts_data()
{
    // steps: "sent <key>", "expire", "clear", "take <key>"; verdicts: one letter per take,
    // A (answer) or L (late).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("verdicts");
    QTest::newRow("in time") << QStringList{"sent D01", "take D01", "sent D02", "take D02"} << "AA";
    QTest::newRow("late, beside the next answer")
        << QStringList{"sent D01", "expire", "sent D02", "take D01", "take D02"} << "LA";
    QTest::newRow("late after the batch") << QStringList{"sent D01", "expire", "take D01"} << "L";
    QTest::newRow("a late one ends the older ones")
        << QStringList{"sent D01", "expire", "sent D02", "expire", "sent D03", "take D02", "take D01"} << "LA";
    QTest::newRow("an answer ends the older ones")
        << QStringList{"sent D01", "expire", "sent D02", "take D02", "sent D03", "take D01"} << "AA";
    QTest::newRow("the open request's key") << QStringList{"sent D01", "expire", "sent D01", "take D01"} << "A";
    QTest::newRow("none on a new connection")
        << QStringList{"sent D01", "expire", "clear", "sent D02", "take D01"} << "A";
    QTest::newRow("an empty key is never late") << QStringList{"sent ", "expire", "sent D02", "take "} << "A";
}

void tst_AwaitedReplies::verdicts()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, verdicts);
    AwaitedReplies awaited;
    QString seen;
    for (const QString &step : steps) {
        const QString key = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("sent")))
            awaited.sent(key);
        else if (step == QLatin1String("expire"))
            awaited.expire();
        else if (step == QLatin1String("clear"))
            awaited.clear();
        else
            seen += awaited.take(key) == AwaitedReplies::Late ? QLatin1Char('L') : QLatin1Char('A');
    }
    QCOMPARE(seen, verdicts);
}

QTEST_MAIN(tst_AwaitedReplies)
#include "tst_awaitedreplies.moc"
