#include <QtTest/QtTest>

#include <jorvcore/base/logtext.h>

// Lines a fault repeats: per kind the 1st, 10th, 100th... with the count, each kind on its
// own, and afresh after the kind ended.
class tst_LogRepeats : public QObject
{
    Q_OBJECT
private slots:
    void writesPowersOfTenWithCount()
    {
        jvl::RepeatedLines lines;
        QStringList written;
        for (int i = 0; i < 1000; ++i) {
            const QString line = lines.take(QStringLiteral("dropped"), QStringLiteral("reply dropped"));
            if (!line.isNull())
                written << line;
        }
        QCOMPARE(written, (QStringList{QStringLiteral("reply dropped"), QStringLiteral("reply dropped (10 so far)"),
                                       QStringLiteral("reply dropped (100 so far)"),
                                       QStringLiteral("reply dropped (1000 so far)")}));
        QCOMPARE(lines.count(QStringLiteral("dropped")), quint64(1000));
    }

    void kindsCountAlone()
    {
        jvl::RepeatedLines lines;
        for (int i = 0; i < 5; ++i)
            lines.take(QStringLiteral("a"), QStringLiteral("a"));
        QCOMPARE(lines.take(QStringLiteral("b"), QStringLiteral("b")), QStringLiteral("b"));
        QVERIFY(lines.take(QStringLiteral("a"), QStringLiteral("a")).isNull());
        QCOMPARE(lines.end(QStringLiteral("a")), quint64(6));
        QCOMPARE(lines.take(QStringLiteral("a"), QStringLiteral("a")), QStringLiteral("a"));
        lines.endAll();
        QCOMPARE(lines.count(QStringLiteral("b")), quint64(0));
    }

    // A fault back every few exchanges stays one run; a kind ends once the given number of
    // exchanges went by without it, and is written from its start after that.
    void quietKindsEndAfterQuietExchanges()
    {
        jvl::RepeatedLines lines;
        const QString flap = QStringLiteral("flap"), timeout = QStringLiteral("timeout");
        lines.take(timeout, timeout);
        QStringList written;
        for (int exchange = 0; exchange < 100; ++exchange) {
            if (exchange % 3 == 0)
                written << lines.take(flap, flap);
            lines.endQuiet(5);
        }
        QCOMPARE(lines.count(flap), quint64(34));
        QCOMPARE(lines.count(timeout), quint64(0));
        written.removeAll(QString());
        QCOMPARE(written, (QStringList{flap, flap + QStringLiteral(" (10 so far)")}));
        for (int exchange = 0; exchange < 4; ++exchange)
            lines.endQuiet(5);
        QCOMPARE(lines.count(flap), quint64(34));
        lines.endQuiet(5);
        QCOMPARE(lines.count(flap), quint64(0));
        QCOMPARE(lines.take(flap, flap), flap);
    }
};

QTEST_GUILESS_MAIN(tst_LogRepeats)
#include "tst_logrepeats.moc"
