// net2sim as the plant's script starts it: it announces its port first, serves on it, and
// refuses a repeat, noise or item that is no number.
#include <QtCore/QProcess>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

class tst_Net2SimProgram : public QObject
{
    Q_OBJECT

private slots:
    void announcesItsPort()
    {
        QProcess sim;
        sim.start(QStringLiteral(NET2SIM_PROGRAM),
                  {"--port", "0", "--repeat", "1", "--noise", "1", "--item", "12001:0:2:0,40,40,0"});
        QVERIFY(sim.waitForReadyRead(10000));
        const QByteArray first = sim.readLine().trimmed();
        const QList<QByteArray> words = first.split(' ');
        QVERIFY2(words.size() == 2 && words[0] == "LISTENING" && words[1].toInt() > 0, first.constData());
        QTcpSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), quint16(words[1].toInt()));
        QVERIFY(client.waitForConnected(10000));
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
    }

    void refusesBadNumbers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("repeat") << QStringList{"--repeat", "often"};
        QTest::newRow("negative noise") << QStringList{"--repeat", "1", "--noise", "-1"};
        QTest::newRow("item type") << QStringList{"--item", "12001:0:9:1,2"};
        QTest::newRow("item value") << QStringList{"--item", "12001:0:2:1,x"};
    }

    void refusesBadNumbers()
    {
        QFETCH(QStringList, arguments);
        QProcess sim;
        sim.start(QStringLiteral(NET2SIM_PROGRAM), arguments);
        QVERIFY(sim.waitForFinished(10000));
        // Refused as every simulator refuses a command line: the usage on stderr.
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY2(sim.readAllStandardError().startsWith("usage: net2sim "), "no usage given");
    }
};

QTEST_GUILESS_MAIN(tst_Net2SimProgram)
#include "tst_net2simprogram.moc"
