// What scripts/demo.sh leaves behind and opens up: the logs of earlier runs are kept
// (rotated, never written over), and the daemon's peer link, configured by the demo's ini
// file, serves loopback only.

#include <jorvcore/peer/peersettings.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>
#include <QtTest/QtTest>

namespace {

const QString kSource = QStringLiteral(JORV_DEMO_SOURCE_DIR);

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class tst_DemoScript : public QObject
{
    Q_OBJECT

private slots:
    // Five runs, keeping three earlier logs: the newest three survive in order.
    void earlierLogsAreKept()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("daemon.log"));
        for (int run = 1; run <= 5; ++run) {
            QProcess bash;
            const QString script = QStringLiteral("source \"$1\"; rotate_log \"$2\" 3");
            bash.start(QStringLiteral("bash"), {QStringLiteral("-euc"), script, QStringLiteral("bash"),
                                                kSource + QStringLiteral("/../scripts/logrotate.sh"), log});
            QVERIFY(bash.waitForFinished(30000));
            QVERIFY2(bash.exitCode() == 0, bash.readAllStandardError().constData());
            QVERIFY(!QFile::exists(log));
            QVERIFY(writeFile(log, "run " + QByteArray::number(run)));
        }
        QCOMPARE(readFile(log), QByteArray("run 5"));
        QCOMPARE(readFile(log + ".1"), QByteArray("run 4"));
        QCOMPARE(readFile(log + ".2"), QByteArray("run 3"));
        QCOMPARE(readFile(log + ".3"), QByteArray("run 2"));
        QVERIFY(!QFile::exists(log + ".4"));
    }

    // The peer link settings the daemon reads from the demo's ini file, as demo.sh writes it.
    void peerLinkListensOnLoopbackOnly()
    {
        QTemporaryDir config;
        QByteArray ini = readFile(kSource + QStringLiteral("/jorv3.1.ini"));
        ini.replace("@TASOWHEEL_PORT@", "5020").replace("@PEER_PORT@", "4801");
        QVERIFY(writeFile(config.filePath(QStringLiteral("jorv3.1.ini")), ini));
        QCoreApplication::setOrganizationName(QStringLiteral("jorv3"));
        QCoreApplication::setApplicationName(QStringLiteral("jorv3.1"));
        jvl::SetConfigurePath(config.path());
        const jvl::UCON::PeerSettings settings = jvl::UCON::PeerSettings::Read();
        QCOMPARE(settings.listenAddress, QStringLiteral("127.0.0.1"));
        QVERIFY(QHostAddress(settings.listenAddress).isLoopback());
        for (const QString &peer : settings.allowedPeers)
            QVERIFY2(QHostAddress::parseSubnet(peer).first.isLoopback(), qPrintable(peer));
    }
};

QTEST_GUILESS_MAIN(tst_DemoScript)
#include "tst_demoscript.moc"
