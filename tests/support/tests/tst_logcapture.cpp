// Log captures: lines from any thread, overlapping captures each with the lines of their own
// lifetime, the handler installed before them in place again once they are gone.

#include <jorvtestsupport/logcapture.h>

#include <QtCore/QThread>
#include <QtTest/QtTest>

using jvl::test::LogCapture;

namespace {

QStringList g_seenBefore;

void previousHandler(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_seenBefore << text;
}

} // namespace

class tst_LogCapture : public QObject
{
    Q_OBJECT

private slots:
    void overlappingCaptures();
};

void tst_LogCapture::overlappingCaptures()
{
    const QtMessageHandler original = qInstallMessageHandler(previousHandler);
    {
        LogCapture outer;
        qInfo("first");
        {
            LogCapture inner;
            QThread *thread = QThread::create([] { qWarning("from a thread"); });
            thread->start();
            QVERIFY(thread->wait(5000));
            delete thread;
            QCOMPARE(inner.lines(), QStringList{"from a thread"});
        }
        qInfo("last");
        QCOMPARE(outer.lines(), (QStringList{"first", "from a thread", "last"}));
        QCOMPARE(outer.lines(1), (QStringList{"from a thread", "last"}));
        QCOMPARE(outer.count(QRegularExpression("^f")), 2);
        QCOMPARE(outer.matching("a thread"), QStringList{"from a thread"});
        outer.clear();
        QVERIFY(!outer.contains("first"));
    }
    qInfo("after");
    QCOMPARE(g_seenBefore, (QStringList{"first", "from a thread", "last", "after"}));
    qInstallMessageHandler(original);
}

QTEST_GUILESS_MAIN(tst_LogCapture)
#include "tst_logcapture.moc"
