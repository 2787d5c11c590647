// The tag browser lists the names a second host offers over the peer link: the real jorv3
// program as a daemon publishing a global tag, joined by this process through the core's
// peer link. A click on the remote name shows the other host's value.
#include <tooltest.h>

#include <e2edaemon.h>
#include <e2ewatcher.h>
#include <jorvguitest/boundform.h>

#include <QtTest/QtTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>

#include <memory>

using namespace tooltest;

namespace {

const char *const Plugin = "jorv3frontend";

QWidget *browser(const guitest::GuiPluginInstance &gui)
{
    return toolWindow(gui, "FrontEndWidget");
}

} // namespace

class tst_FrontEndRemote : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void remoteNamesOfASecondHost()
    {
        e2e::DaemonHost daemon;
        daemon.addPlugin(QStringLiteral("jorv3hosttest"), QStringLiteral("Far"),
                         {QStringLiteral("publish=Far.Host.Value")});
        QVERIFY2(daemon.start(), daemon.output().constData());
        QVERIFY2(daemon.waitForOutput("hosttest: load Far"), daemon.output().constData());

        guitest::GuiPluginInstance gui(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        QWidget *window = browser(gui);
        QVERIFY(window);
        host().tabs()->setCurrentWidget(window->parentWidget());
        auto *remote = control<QListWidget>(window, "listWidgetRemotePublicationList");
        {
            e2e::PeerWatcher link(daemon.peerPort());
            QTRY_VERIFY_WITH_TIMEOUT(itemNamed(remote, "Far.Host.Value"), 60000);

            click(remote, itemNamed(remote, "Far.Host.Value"));
            QVERIFY2(control<QLineEdit>(window, "lineEditRemotePublicationSelected")
                         ->text().contains(QString::number(daemon.peerPort())),
                     qPrintable(control<QLineEdit>(window, "lineEditRemotePublicationSelected")->text()));
            auto *text = control<QTextEdit>(window, "textEditValues");
            QTRY_VERIFY2_WITH_TIMEOUT(text->toPlainText().startsWith("Far.Host.Value [0..0] <")
                                          && text->toPlainText().endsWith("= 1.5"),
                                      qPrintable(text->toPlainText()), 30000);
            QTest::mouseClick(window->findChild<QWidget *>(QStringLiteral("pushButtonUnSubscribe")), Qt::LeftButton);
        }
        // the link gone, the other host's names go
        QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(remote, "Far.Host.Value"), 30000);
        QCOMPARE(daemon.stop(), 0);
    }
};

QTEST_MAIN(tst_FrontEndRemote)
#include "tst_frontendremote.moc"
