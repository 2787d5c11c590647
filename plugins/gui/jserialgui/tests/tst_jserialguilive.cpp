// The serial actuator form bound to a real serial actuator instance in simulation, both
// loaded by the real loader into one host; the instance's database seeded with a loopback
// echo port before it first connects, so no device address is ever contacted. The General
// page fills from what the instance publishes, a poll cycle the driver refuses comes back as
// the value it keeps, and the zone pages show the instance's zones. An LVM-6 instance, its
// controller boxes on free loopback ports, shows its boxes and switches instead of the legacy
// setting.
#include "jserialfixture.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>

#include <functional>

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
        // The zone pages fill from the same instance: a row per zone, the statuses of a link
        // that answers, the setup data and what the actuators report. The poll reads one
        // zone's information per cycle, so the last zone's production code is either still
        // unread or read by now: the page shows whatever the instance holds.
        auto fixed = [](const char *text) { return [text] { return QString::fromLatin1(text); }; };
        auto lastZoneOf = [&prefix](const char *suffix) {
            return [&prefix, suffix] { return Fixture::list(prefix + QLatin1String(suffix)).value(9).toString(); };
        };
        const QList<QPair<const char *, std::function<QString()>>> zoneTables{
            {"jorvTableActuatorStatus", fixed("2: OK")},
            {"jorvTableActuatorSetSpeed", fixed("200")},
            {"jorvTableActuatorSetTemperatureLimit", fixed("55")},
            {"jorvTableActuatorAddressMapping", fixed("10")},
            {"jorvTableActuatorProductionCode", lastZoneOf(".Act.ProductionCode")}};
        for (const auto &zoneTable : zoneTables) {
            auto *table = qobject_cast<JorvTableWidget *>(find(zoneTable.first));
            QTRY_VERIFY2(table->rowCount() == 10 && table->item(9, 0), zoneTable.first);
            QTRY_COMPARE(table->item(9, 0)->text(), zoneTable.second());
        }
        gui.unload();
        Fixture::unload(driver);
    }

    // An LVM-6 instance (actuator system 6) shows its controller boxes and switches and
    // hides the legacy setting; its links point at free loopback ports.
    void generalPageOfAnLvm6Instance()
    {
        Fixture fixture{QStringLiteral(JORV_TEST_PLUGIN_DIR)};
        QVERIFY(fixture.isValid());
        const QString prefix = QStringLiteral("PM2.VoithLVM6");
        int boxes = 0;
        {
            // The boxes' records exist once the instance has started: its first start uses
            // the loopback default, then the links move to ports nobody listens on.
            auto first = fixture.load(QStringLiteral("PM2"), QStringLiteral("jorv3voithlvm6"), {});
            QVERIFY(first);
            QTRY_VERIFY(Fixture::published(prefix + QStringLiteral(".AlarmData")));
            boxes = Fixture::list(prefix + QStringLiteral(".Link.Settings")).size();
        }
        QVERIFY(boxes >= 1);
        JorvVArray links;
        for (int box = 0; box < boxes; ++box)
            links.append(QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort()));
        QVERIFY(fixture.seedTag(prefix, QStringLiteral("voithlvm6"), QStringLiteral(".Link.Settings"), links));
        auto driver = fixture.load(QStringLiteral("PM2"), QStringLiteral("jorv3voithlvm6"), {});
        QVERIFY(driver);
        QTRY_VERIFY(Fixture::published(prefix + QStringLiteral(".AlarmData")));

        guitest::GuiPluginInstance gui(QStringLiteral("jorv3jserialgui"), prefix);
        QVERIFY2(gui.widget(), qPrintable(gui.errorString()));
        auto find = [&gui](const char *name) { return gui.widget()->findChild<QWidget *>(QLatin1String(name)); };
        QTRY_COMPARE(qobject_cast<JorvComboBoxWidget *>(find("jorvComboBoxActuatorSystem"))->currentIndex(), 6);
        QTRY_VERIFY(find("jorvGroupBoxLegacySettings")->isHidden());
        for (const char *shown : {"jorvGroupBoxLinkMACAddr", "jorvGroupBoxSwitchSettings", "jorvGroupBoxSNMPSettings"})
            QVERIFY2(!find(shown)->isHidden(), shown);
        auto *settings = qobject_cast<JorvTableWidget *>(find("jorvTableLinkSettings"));
        QTRY_COMPARE(settings->rowCount(), boxes);
        for (int box = 0; box < boxes; ++box) {
            QTRY_VERIFY(settings->item(box, 0));
            QCOMPARE(settings->item(box, 0)->text(), links.at(box).toString());
        }
        auto *status = qobject_cast<JorvTableWidget *>(find("jorvTableLinkStatus"));
        QTRY_VERIFY(status->item(0, 0) && status->item(0, 0)->text() == QLatin1String("disconnected"));
        auto *mac = qobject_cast<JorvTableWidget *>(find("jorvTableLinkMACAddr"));
        QTRY_VERIFY(mac->item(0, 0) && mac->item(0, 0)->text() == QLatin1String("00-00-00-00-00-00"));
        auto *switches = qobject_cast<JorvTableWidget *>(find("jorvTableSwitchIPAddr"));
        QTRY_VERIFY(switches->item(0, 0) && !switches->item(0, 0)->text().isEmpty());
        gui.unload();
        Fixture::unload(driver);
    }
};

QTEST_MAIN(tst_JSerialGuiLive)
#include "tst_jserialguilive.moc"
