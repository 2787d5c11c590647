// The serial actuator form bound to a real serial actuator instance in simulation, both
// loaded by the real loader into one host; the instance's database seeded with a loopback
// echo port before it first connects, so no device address is ever contacted. The General
// page fills from what the instance publishes, and a poll cycle the driver refuses comes
// back as the value it keeps.
#include "jserialfixture.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>

using Fixture = jvl::test::ActuatorTestFixture;

namespace {

// Sends back what it receives, on a free loopback port: the simulated actuators' replies.
class EchoServer : public QTcpServer
{
public:
    EchoServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
        });
    }
};

} // namespace

class tst_JSerialGuiLive : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void generalPageFollowsARunningInstance()
    {
        Fixture fixture{QStringLiteral(JORV_TEST_PLUGIN_DIR)};
        QVERIFY(fixture.isValid());
        EchoServer echo;
        QVERIFY(echo.listen(QHostAddress::LocalHost, 0));
        const QString prefix = QStringLiteral("PM1.J-Serial");
        const QString link = QStringLiteral("127.0.0.1:%1").arg(echo.serverPort());
        QVERIFY(fixture.seedTag(prefix, QStringLiteral("jserial"), QStringLiteral(".Link.Settings"), JorvVArray{link}));
        auto driver = fixture.load(QStringLiteral("PM1"), QStringLiteral("jorv3jserial"), {});
        QVERIFY(driver);
        QTRY_VERIFY(Fixture::value(prefix + QStringLiteral(".Link.Connected")).toBool());

        guitest::GuiPluginInstance gui(QStringLiteral("jorv3jserialgui"), prefix);
        QVERIFY2(gui.widget(), qPrintable(gui.errorString()));
        auto find = [&gui](const char *name) { return gui.widget()->findChild<QWidget *>(QLatin1String(name)); };
        auto *table = qobject_cast<JorvTableWidget *>(find("jorvTableLinkSettings"));
        QTRY_VERIFY(table->item(0, 0));
        QCOMPARE(table->item(0, 0)->text(), link);
        auto *status = qobject_cast<JorvTableWidget *>(find("jorvTableLinkStatus"));
        QTRY_VERIFY(status->item(0, 0) && status->item(0, 0)->text() == QLatin1String("connected"));
        QTRY_COMPARE(qobject_cast<JorvComboBoxWidget *>(find("jorvComboBoxActuatorSystem"))->currentIndex(), 3);
        QCOMPARE(qobject_cast<QLabel *>(find("jorvLabelNbrZones"))->text(), QStringLiteral("10"));
        auto *poll = qobject_cast<JorvLineEditWidget *>(find("jorvLineEditActuatorPollCycle"));
        QCOMPARE(poll->text(), QStringLiteral("5000"));

        guitest::typeAndLeave(poll, QStringLiteral("600"));
        QTRY_COMPARE(Fixture::value(prefix + QStringLiteral(".Link.PollCycle")).toInt(), 600);
        guitest::typeAndLeave(poll, QStringLiteral("100"));
        QTRY_COMPARE(poll->text(), QStringLiteral("5000"));
        QCOMPARE(Fixture::value(prefix + QStringLiteral(".Link.PollCycle")).toInt(), 5000);
        gui.unload();
        Fixture::unload(driver);
    }
};

QTEST_MAIN(tst_JSerialGuiLive)
#include "tst_jserialguilive.moc"
