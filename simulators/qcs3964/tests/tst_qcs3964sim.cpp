// qcs3964sim as a demo or script runs it: --help, the first line it serves with, its answers
// to the commands of its input, and raw bytes reaching a client on loopback TCP.
#include <QtCore/QProcess>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

class tst_Qcs3964Sim : public QObject
{
    Q_OBJECT

private slots:
    void help();
    void commands();
};

namespace {

QString ReadLine(QProcess &process)
{
    if (!process.canReadLine() && !QTest::qWaitFor([&] { return process.canReadLine(); }, 10000))
        return QString();
    return QString::fromUtf8(process.readLine()).trimmed();
}

} // namespace

void tst_Qcs3964Sim::help()
{
    QProcess process;
    process.start(QStringLiteral(QCS3964SIM_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY(help.contains(QStringLiteral("--pty")));
    QVERIFY(help.contains(QStringLiteral("fetch <db> <offset> <size>")));
}

void tst_Qcs3964Sim::commands()
{
    QProcess process;
    process.start(QStringLiteral(QCS3964SIM_PROGRAM), {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(process.waitForStarted(10000));
    const QString first = ReadLine(process);
    QVERIFY2(first.startsWith(QStringLiteral("LISTENING ")), qPrintable(first));
    const quint16 port = first.mid(10).toUShort();
    QVERIFY(port != 0);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(10000));

    process.write("fault bogus\nfault nak 1\n");
    QCOMPARE(ReadLine(process), QStringLiteral("ERROR fault bogus"));
    QCOMPARE(ReadLine(process), QStringLiteral("OK"));
    // Raw bytes go to the connection the simulator has taken; on a loaded machine it may take
    // the client's only after the first job, so the job is given again until bytes come.
    QByteArray received;
    for (int i = 0; i < 40 && received.isEmpty(); ++i) {
        process.write("raw 0210\n");
        QCOMPARE(ReadLine(process), QStringLiteral("SENT"));
        QTest::qWaitFor([&] {
            received += client.readAll();
            return received.size() >= 2;
        }, 500);
    }
    QCOMPARE(received.left(2).toHex(), QByteArray("0210"));

    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

QTEST_MAIN(tst_Qcs3964Sim)
#include "tst_qcs3964sim.moc"
