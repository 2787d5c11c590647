// A process whose application object goes while the peer plug-in serves: the cloud, a child
// of the application, ends the plug-in's instances after the application is gone, when the
// plug-in's thread no longer delivers requests. The process must end, not wait for ever.
#include <QtTest/QtTest>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>

#include <QtCore/QProcess>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <cstdio>
#include <cstring>

namespace {

const char kChild[] = "--serve-and-end";

quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The child: serves on two ports with a peer connected, then deletes its application.
int ServeAndEnd(int argc, char **argv)
{
    auto *app = new QCoreApplication(argc, argv);
    jvl::CloudInstance *cloud = jvl::PropagateCloudInstance(app);
    jvl::UCON::MultiPeer::InstallAsPeerPlugin(cloud);
    const quint16 ports[] = {FreePort(), FreePort()};
    for (quint16 port : ports)
        cloud->AddPeerConnectionPoint(QStringLiteral("DEST=NULL:%1").arg(port));
    QTcpSocket peer;
    const bool served = QTest::qWaitFor([&] {
        peer.abort();
        peer.connectToHost(QHostAddress::LocalHost, ports[0]);
        return peer.waitForConnected(500);
    }, 20000);
    std::printf("%s\n", served ? "serving" : "not serving");
    std::fflush(stdout);
    delete app;
    std::printf("ended\n");
    std::fflush(stdout);
    return served ? 0 : 1;
}

} // namespace

class tst_PeerEnding : public QObject
{
    Q_OBJECT
private slots:
    void endsWithoutItsApplication();
};

void tst_PeerEnding::endsWithoutItsApplication()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChild)});
    QVERIFY(child.waitForStarted(20000));
    const bool finished = child.waitForFinished(60000);
    const QByteArray out = child.readAll();
    if (!finished)
        child.kill();
    QVERIFY2(finished, out.constData());
    QVERIFY2(out.contains("serving\n") && out.contains("ended\n"), out.constData());
    QVERIFY2(out.contains("ends as its thread stops: the application object is gone"), out.constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kChild) == 0)
        return ServeAndEnd(argc, argv);
    QCoreApplication app(argc, argv);
    tst_PeerEnding test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_peerending.moc"
