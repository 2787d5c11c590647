// The simulated G4 controller behind the driver: scripted bus status, inputs and
// diagnostics reach the callbacks once per change, output images and bus commands are
// captured, a silent controller times out into a bus error, and so does an answer later than
// the time-out, which is dropped; inputs can come from a text and from the environment.
#include <ibsg4/ibsg4driver.h>
#include <ibsg4/ibsg4simulation.h>

#include <jorvcore/base/timescale.h>
#include <jorvtestsupport/faultcontrol.h>

#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <memory>

using namespace ibsg4;

namespace {

// Keeps statuses and commands as full histories, so a test sees repeats and order, but only the
// latest diagnostics and inputs.
class RecordingDriver : public IbsG4Driver
{
public:
    void updateChangesIbsG4BusStatus(int &status) override { statuses << status; }
    void updateChangesIbsG4BusCommand(int &command) override { commands << command; }
    void updateChangesIbsG4BusDiagnostics(IbsG4Words &words) override { diagnostics = words.value(0); }
    void updateChangesIbsG4DigitalInputs(IbsG4Words &words) override
    {
        // Counts deliveries rather than changes of value, so an unneeded repeat of the same words
        // shows up, and so does an empty first delivery.
        ++inputDeliveries;
        inputs = words.value(0);
        inputWords = QVector<unsigned short>(words.cbegin(), words.cend());
    }
    void ibsG4PollAnswered() override { ++answered; }

    QVector<int> statuses;
    QVector<int> commands;
    unsigned short diagnostics = 0;
    unsigned short inputs = 0;
    QVector<unsigned short> inputWords;
    int inputDeliveries = 0;
    int answered = 0;
};

} // namespace

class tst_IbsG4Driver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this before each test function and data row, but after initTestCase(), which
    // therefore still finds the environment's inputs.
    void init() { sim::ResetAll(); }
    void inputsFromText_data();
    void inputsFromText();
    void scriptedStateReachesCallbacks();
    void outputsAndCommandsCaptured();
    void capturesKeepTheLatest();
    void silentControllerTimesOut();
    void delayedAnswer_data();
    void delayedAnswer();
    void timersAbsentUntilStarted();

private:
    // Lives as long as the test object, because delayedAnswer() switches faults through it later.
    std::unique_ptr<jvl::test::FaultControl> m_control;
};

namespace {

// The words a driver on the controller receives at its first poll.
QVector<unsigned short> FirstInputs(const QString &settings)
{
    RecordingDriver d;
    d.startIbsG4Driver(20, 10000, settings);
    // The first answer delivers inputs even when there are none, so waiting for a delivery also
    // works for an unscripted controller.
    if (!QTest::qWaitFor([&d] { return d.inputDeliveries > 0; }, 10000))
        return {0xDEAD};
    return d.inputWords;
}

} // namespace

// Runs before anything touches the simulation: the environment's inputs are there at its
// first use.
void tst_IbsG4Driver::initTestCase()
{
    // Made before the first driver starts, because the simulation opens its control port at first
    // use.
    m_control.reset(new jvl::test::FaultControl("JORV_IBSG4_CONTROL_PORT"));
    qputenv("JORV_IBSG4_INPUTS", "ENV1=0x8001;ENV2=3,0x10");
    QCOMPARE(FirstInputs(QStringLiteral("ENV1")), QVector<unsigned short>{0x8001});
    QCOMPARE(FirstInputs(QStringLiteral("ENV2")), (QVector<unsigned short>{3, 0x10}));
    // The table is already built, so removing the variable changes nothing here.
    qunsetenv("JORV_IBSG4_INPUTS");
    QCOMPARE(m_control->command("status"), QByteArray("ok off"));
}

void tst_IbsG4Driver::inputsFromText_data()
{
    using Words = QVector<unsigned short>;
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Words>("a");  // the inputs of controllers A and B
    QTest::addColumn<Words>("b");

    // 0x8001 is 32769, so this row and the next expect the same word for A from hex and from
    // decimal.
    QTest::newRow("one controller") << "A=0x8001" << true << Words{0x8001} << Words{};
    QTest::newRow("two, decimal, blanks") << " A = 32769 ; B=1, 0xFFFF;" << true << Words{0x8001}
                                          << Words{1, 0xFFFF};
    QTest::newRow("no settings") << "=0x8001" << false << Words{} << Words{};
    QTest::newRow("no equals") << "A" << false << Words{} << Words{};
    // A is well formed but B is not, and both must stay empty.
    QTest::newRow("bad word") << "A=0x8001;B=on" << false << Words{} << Words{};
    // 0x10000 is 65536, one more than a 16-bit word holds.
    QTest::newRow("word too wide") << "A=0x10000" << false << Words{} << Words{};
}

void tst_IbsG4Driver::inputsFromText()
{
    QFETCH(QString, spec);
    QFETCH(bool, ok);
    QFETCH(QVector<unsigned short>, a);
    QFETCH(QVector<unsigned short>, b);
    QString error;
    QCOMPARE(sim::SetDigitalInputsFrom(spec, &error), ok);
    // The error text must be filled exactly when the call fails.
    QCOMPARE(error.isEmpty(), ok);
    // Nothing is set from a malformed text, not even its good controllers.
    QCOMPARE(FirstInputs(QStringLiteral("A")), a);
    QCOMPARE(FirstInputs(QStringLiteral("B")), b);
}

void tst_IbsG4Driver::scriptedStateReachesCallbacks()
{
    RecordingDriver d;
    // Scripted before the start, so the first answer already carries 0 and the default 1 never
    // appears in the history.
    sim::SetBusStatus(QStringLiteral("A"), 0);
    d.startIbsG4Driver(20, 10000, QStringLiteral("A"));
    QVERIFY(sim::Running(QStringLiteral("A")));
    QTRY_COMPARE(d.statuses, QVector<int>{0});
    sim::SetBusStatus(QStringLiteral("A"), 1);
    sim::SetDigitalInputs(QStringLiteral("A"), {0x8001});
    sim::SetDiagnostics(QStringLiteral("A"), {7});
    // The whole history is compared: many polls run in between, yet each status may appear only
    // once.
    QTRY_COMPARE(d.statuses, (QVector<int>{0, 1}));
    QTRY_COMPARE(d.inputs, (unsigned short)0x8001);
    QTRY_COMPARE(d.diagnostics, (unsigned short)7);
    // Unchanged inputs are not delivered again.
    const int deliveries = d.inputDeliveries;
    // At a time scale of 1 this is about five poll cycles, enough for a repeated delivery to show.
    QTest::qWait(100);
    QCOMPARE(d.inputDeliveries, deliveries);
    d.stopIbsG4Driver();
    QVERIFY(!sim::Running(QStringLiteral("A")));
}

void tst_IbsG4Driver::outputsAndCommandsCaptured()
{
    RecordingDriver d;
    // Set before the start, so this checks that the driver keeps the list and hands it over when
    // it starts.
    d.updateIbsG4ModuleList(IbsG4Ints{1, 2, 3, 4});
    d.startIbsG4Driver(20, 10000, QStringLiteral("B"));
    QCOMPARE(sim::ModuleList(QStringLiteral("B")), (QVector<int>{1, 2, 3, 4}));
    d.updateIbsG4AnalogOutputs(IbsG4Words{16384, 0});
    d.updateIbsG4DigitalOutputs(IbsG4Words{1, 4});
    QCOMPARE(sim::AnalogOutputs(QStringLiteral("B")).last().words, (QVector<unsigned short>{16384, 0}));
    QCOMPARE(sim::DigitalOutputs(QStringLiteral("B")).last().words, (QVector<unsigned short>{1, 4}));

    // No event loop has run since the start, so the first poll comes after this command and finds
    // the bus already stopped.
    QVERIFY(d.runIbsG4BusCommand(IbsG4StopBus));
    QTRY_VERIFY(d.statuses.contains(0));
    QTRY_VERIFY(d.commands.contains(1));
    sim::SetCommandResult(QStringLiteral("B"), false);
    QVERIFY(!d.runIbsG4BusCommand(IbsG4StartBus));
    // The refused start command is listed too, after the accepted stop.
    QCOMPARE(sim::BusCommands(QStringLiteral("B")), (QVector<int>{1, 2}));
}

void tst_IbsG4Driver::capturesKeepTheLatest()
{
    // A daemon hands images over for days: the controller keeps the latest, numbered on.
    RecordingDriver d;
    d.startIbsG4Driver(20, 10000, QStringLiteral("K"));
    // Seven more than are kept: 1007 images, of which numbers 1 to 7 must drop out.
    const int images = sim::kKept + 7;
    for (int i = 1; i <= images; ++i) {
        d.updateIbsG4DigitalOutputs(IbsG4Words{(unsigned short)i});
        d.updateIbsG4AnalogOutputs(IbsG4Words{(unsigned short)(2 * i)});
        // Odd rounds send the stop command (1) and even rounds the start command (2), so the last
        // entry shows which round it came from.
        d.runIbsG4BusCommand(i % 2 ? IbsG4StopBus : IbsG4StartBus);
    }
    const QVector<sim::Capture> digital = sim::DigitalOutputs(QStringLiteral("K"));
    const QVector<sim::Capture> analog = sim::AnalogOutputs(QStringLiteral("K"));
    QCOMPARE(digital.size(), sim::kKept);
    QCOMPARE(analog.size(), sim::kKept);
    QCOMPARE(sim::BusCommands(QStringLiteral("K")).size(), sim::kKept);
    for (int k = 0; k < sim::kKept; ++k) {
        // For k = 0 this is 1007 - 1000 + 1 = 8, the oldest image kept; for k = 999 it is 1007.
        // The words carry the same number, doubled for analog, so a shifted list would be noticed.
        const quint64 number = quint64(images - sim::kKept + 1 + k);
        QCOMPARE(digital[k].number, number);
        QCOMPARE(digital[k].words, QVector<unsigned short>{(unsigned short)number});
        QCOMPARE(analog[k].number, number);
        QCOMPARE(analog[k].words, QVector<unsigned short>{(unsigned short)(2 * number)});
    }
    QCOMPARE(sim::BusCommands(QStringLiteral("K")).last(), images % 2 ? 1 : 2);
    // The driver is still running and may hand images over, but the controller's count starts
    // again at 1.
    sim::Reset(QStringLiteral("K"));
    d.updateIbsG4DigitalOutputs(IbsG4Words{1});
    QCOMPARE(sim::DigitalOutputs(QStringLiteral("K")).first().number, quint64(1));
}

void tst_IbsG4Driver::silentControllerTimesOut()
{
    RecordingDriver d;
    sim::SetResponding(QStringLiteral("C"), false);
    d.startIbsG4Driver(20, 1000, QStringLiteral("C"));
    // No poll has been answered, so the time-out's error must be the only status.
    QTRY_COMPARE(d.statuses, QVector<int>{IbsG4BusError});
    // Polling goes on after a time-out, so the driver recovers without a restart.
    sim::SetResponding(QStringLiteral("C"), true);
    QTRY_COMPARE(d.statuses, (QVector<int>{IbsG4BusError, IbsG4BusRunning}));
}

void tst_IbsG4Driver::delayedAnswer_data()
{
    QTest::addColumn<int>("delay");    // ms of system time
    QTest::addColumn<int>("timeout");  // the driver's, ms
    QTest::addColumn<bool>("late");
    QTest::newRow("within the time-out") << 2000 << 20000 << false;
    QTest::newRow("later than the time-out") << 20000 << 2000 << true;
    // With a time-out of 0 the driver takes the delay itself as the limit, so the answer is never
    // late.
    QTest::newRow("no time-out") << 2000 << 0 << false;
}

void tst_IbsG4Driver::delayedAnswer()
{
    QFETCH(int, delay);
    QFETCH(int, timeout);
    QFETCH(bool, late);
    RecordingDriver d;
    d.startIbsG4Driver(20, timeout, QStringLiteral("L"));
    // Two undisturbed answers come first, so the running status is in the history before the fault
    // is switched on.
    QTRY_VERIFY(d.answered >= 2);
    QCOMPARE(d.statuses, QVector<int>{IbsG4BusRunning});

    QCOMPARE(m_control->command("delay:" + QByteArray::number(delay)), "ok delay:" + QByteArray::number(delay));
    if (late) {
        // Each poll waits out its time-out: the bus shows the error and no answer counts,
        // not even once the late ones would have come.
        QTRY_COMPARE_WITH_TIMEOUT(d.statuses.last(), int(IbsG4BusError), 20000);
        const int answered = d.answered;
        // Waits twice the delay, so an answer that was only postponed, not dropped, would raise
        // the count.
        QTest::qWait(jvl::ScaledInterval(2 * delay));
        QCOMPARE(d.answered, answered);
        QCOMPARE(d.statuses.last(), int(IbsG4BusError));
    } else {
        // The answers come, only slower; the bus stays running.
        const int answered = d.answered;
        // Three more answers with the history unchanged show that the time-out did not strike
        // between slow answers.
        QTRY_VERIFY_WITH_TIMEOUT(d.answered >= answered + 3, 20000);
        QCOMPARE(d.statuses, QVector<int>{IbsG4BusRunning});
    }
    // A poll already delayed still runs to its end and holds back new ones, hence the long waits
    // that follow.
    QCOMPARE(m_control->command("off"), QByteArray("ok off"));
    const int answered = d.answered;
    QTRY_VERIFY_WITH_TIMEOUT(d.answered > answered, 20000);
    QCOMPARE(d.statuses.last(), int(IbsG4BusRunning));
}

void tst_IbsG4Driver::timersAbsentUntilStarted()
{
    RecordingDriver d;
    QVERIFY(!d.pollTimer());
    // A command before the start is refused by the driver itself and never reaches a controller.
    QVERIFY(!d.runIbsG4BusCommand(IbsG4StartBus));
    // A cycle of 0 creates the timer without starting it, so it can be inspected while idle.
    d.startIbsG4Driver(0, 0, QStringLiteral("D"));
    QVERIFY(d.pollTimer() && !d.pollTimer()->isActive());
}

// Supplies the application object and runs the test functions. The .moc include below is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_IbsG4Driver)
#include "tst_ibsg4driver.moc"
