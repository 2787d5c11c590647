// The simulated G4 controller behind the driver: scripted bus status, inputs and
// diagnostics reach the callbacks once per change, output images and bus commands are
// captured, a silent controller times out into a bus error.
#include <ibsg4/ibsg4driver.h>
#include <ibsg4/ibsg4simulation.h>

#include <QtCore/QTimer>
#include <QtTest/QtTest>

using namespace ibsg4;

namespace {

class RecordingDriver : public IbsG4Driver
{
public:
    void updateChangesIbsG4BusStatus(int &status) override { statuses << status; }
    void updateChangesIbsG4BusCommand(int &command) override { commands << command; }
    void updateChangesIbsG4BusDiagnostics(IbsG4Words &words) override { diagnostics = words.value(0); }
    void updateChangesIbsG4DigitalInputs(IbsG4Words &words) override
    {
        ++inputDeliveries;
        inputs = words.value(0);
    }

    QVector<int> statuses;
    QVector<int> commands;
    unsigned short diagnostics = 0;
    unsigned short inputs = 0;
    int inputDeliveries = 0;
};

} // namespace

class tst_IbsG4Driver : public QObject
{
    Q_OBJECT

private slots:
    void init() { sim::ResetAll(); }
    void scriptedStateReachesCallbacks();
    void outputsAndCommandsCaptured();
    void silentControllerTimesOut();
    void timersAbsentUntilStarted();
};

void tst_IbsG4Driver::scriptedStateReachesCallbacks()
{
    RecordingDriver d;
    sim::SetBusStatus(QStringLiteral("A"), 0);
    d.startIbsG4Driver(20, 10000, QStringLiteral("A"));
    QVERIFY(sim::Running(QStringLiteral("A")));
    QTRY_COMPARE(d.statuses, QVector<int>{0});
    sim::SetBusStatus(QStringLiteral("A"), 1);
    sim::SetDigitalInputs(QStringLiteral("A"), {0x8001});
    sim::SetDiagnostics(QStringLiteral("A"), {7});
    QTRY_COMPARE(d.statuses, (QVector<int>{0, 1}));
    QTRY_COMPARE(d.inputs, (unsigned short)0x8001);
    QTRY_COMPARE(d.diagnostics, (unsigned short)7);
    // Unchanged inputs are not delivered again.
    const int deliveries = d.inputDeliveries;
    QTest::qWait(100);
    QCOMPARE(d.inputDeliveries, deliveries);
    d.stopIbsG4Driver();
    QVERIFY(!sim::Running(QStringLiteral("A")));
}

void tst_IbsG4Driver::outputsAndCommandsCaptured()
{
    RecordingDriver d;
    d.updateIbsG4ModuleList(IbsG4Ints{1, 2, 3, 4});
    d.startIbsG4Driver(20, 10000, QStringLiteral("B"));
    QCOMPARE(sim::ModuleList(QStringLiteral("B")), (QVector<int>{1, 2, 3, 4}));
    d.updateIbsG4AnalogOutputs(IbsG4Words{16384, 0});
    d.updateIbsG4DigitalOutputs(IbsG4Words{1, 4});
    QCOMPARE(sim::AnalogOutputs(QStringLiteral("B")).last().words, (QVector<unsigned short>{16384, 0}));
    QCOMPARE(sim::DigitalOutputs(QStringLiteral("B")).last().words, (QVector<unsigned short>{1, 4}));

    QVERIFY(d.runIbsG4BusCommand(IbsG4StopBus));
    QTRY_VERIFY(d.statuses.contains(0));
    QTRY_VERIFY(d.commands.contains(1));
    sim::SetCommandResult(QStringLiteral("B"), false);
    QVERIFY(!d.runIbsG4BusCommand(IbsG4StartBus));
    QCOMPARE(sim::BusCommands(QStringLiteral("B")), (QVector<int>{1, 2}));
}

void tst_IbsG4Driver::silentControllerTimesOut()
{
    RecordingDriver d;
    sim::SetResponding(QStringLiteral("C"), false);
    d.startIbsG4Driver(20, 1000, QStringLiteral("C"));
    QTRY_COMPARE(d.statuses, QVector<int>{IbsG4BusError});
    sim::SetResponding(QStringLiteral("C"), true);
    QTRY_COMPARE(d.statuses, (QVector<int>{IbsG4BusError, IbsG4BusRunning}));
}

void tst_IbsG4Driver::timersAbsentUntilStarted()
{
    RecordingDriver d;
    QVERIFY(!d.pollTimer());
    QVERIFY(!d.runIbsG4BusCommand(IbsG4StartBus));
    d.startIbsG4Driver(0, 0, QStringLiteral("D"));
    QVERIFY(d.pollTimer() && !d.pollTimer()->isActive());
}

QTEST_MAIN(tst_IbsG4Driver)
#include "tst_ibsg4driver.moc"
