/*
 * Polls a simulated controller on a Qt timer and turns what it reads into change callbacks, while
 * output images, lists and bus commands go straight into the controller under the simulation's
 * lock. A poll first meets the wire faults; if it gets through, takeAnswer() copies the
 * controller's state and compares it with what was last delivered. Each answer restarts the
 * time-out timer, and when that runs out the bus is reported in error. Images and commands need a
 * started driver, whereas lists set earlier are kept and handed over at the start.
 */
#include <ibsg4/ibsg4driver.h>

#include "ibsg4simulation_p.h"

#include <jorvcore/base/timescale.h>

#include <setpointwatch.h>

#include <QtCore/QTimer>

namespace ibsg4 {

using sim::Internal::Controller;
using sim::Internal::WithController;
using jvl::sim::WireFaults;

namespace {

// The source type is deduced and only the target is named at the call. Order is kept, and an empty
// source gives an empty array.
template <typename Array, typename Vector>
Array ToArray(const Vector &v)
{
    Array a;
    for (const auto &x : v)
        a.append(x);
    return a;
}

template <typename Vector, typename Array>
Vector ToVector(const Array &a)
{
    Vector v;
    v.reserve(a.size());
    for (const auto &x : a)
        v.append(x);
    return v;
}

// Sizes are compared first, so the index stays within both arrays. Order counts: {1, 2} and {2, 1}
// differ and would be delivered as a change.
template <typename Array>
bool Same(const Array &a, const Array &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}

// What one poll reads of the controller.
struct Reading
{
    bool responding = false;
    int status = 0;
    int command = 0;
    IbsG4Words diagnostics;
    IbsG4Ints actual;
    IbsG4Words inputs;
    IbsG4Words analogInputs;
};

} // namespace

IbsG4IbDdiWnt::~IbsG4IbDdiWnt() = default;

IbsG4Driver::IbsG4Driver() = default;

// Stopping clears the controller's running flag, which would otherwise outlive the driver in the
// process-wide table. Answers still delayed are dropped by Qt, because their single-shot timers
// have this object as context.
IbsG4Driver::~IbsG4Driver()
{
    if (m_running)
        stopIbsG4Driver();
}

void IbsG4Driver::startIbsG4Driver(int pollCycle, int timeout, const QString &settings)
{
    // The old run is stopped before m_settings changes, so the running flag is cleared on the
    // controller that was actually started.
    if (m_running)
        stopIbsG4Driver();
    // Delayed answers carry the session they were asked in, so one left over from before a restart
    // can be told apart.
    ++m_session;
    m_settings = settings;
    m_timeout = timeout;
    // A fresh controller has status 1 and command 0, so -1 makes the first answer report both,
    // even a command of 0.
    m_status = -1;
    m_command = -1;
    m_delivered = false;
    // A delayed answer of an earlier session returns without clearing this flag. If it stayed set
    // here, pollTriggered() would skip every poll of the new run.
    m_answerPending = false;
    WithController(m_settings, [&](Controller &c) {
        c.running = true;
        ++c.starts;
        c.pollCycle = pollCycle;
        c.timeout = timeout;
        c.moduleList = ToVector<QVector<int>>(m_moduleList);
        c.moduleNames = ToVector<QStringList>(m_moduleNames);
        c.busConfigRef = ToVector<QVector<int>>(m_configRef);
    });
    // The timers are made once and reused, so a restart does not connect the slot again and poll
    // twice per tick.
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        connect(m_pollTimer, &QTimer::timeout, this, &IbsG4Driver::pollTriggered);
    }
    if (!m_timeoutTimer) {
        m_timeoutTimer = new QTimer(this);
        m_timeoutTimer->setSingleShot(true);
        connect(m_timeoutTimer, &QTimer::timeout, this, &IbsG4Driver::timeoutTriggered);
    }
    m_running = true;
    // A cycle of 0 or less leaves the timer created but idle, and a time-out of 0 or less means
    // that silence is not reported.
    if (pollCycle > 0)
        m_pollTimer->start(jvl::ScaledInterval(pollCycle));
    if (timeout > 0)
        m_timeoutTimer->start(jvl::ScaledInterval(timeout));
}

// May be called when already stopped. The settings and lists stay, so a later start hands the same
// lists over again.
void IbsG4Driver::stopIbsG4Driver()
{
    if (m_pollTimer)
        m_pollTimer->stop();
    if (m_timeoutTimer)
        m_timeoutTimer->stop();
    if (m_running)
        WithController(m_settings, [](Controller &c) { c.running = false; });
    m_running = false;
}

// The list is remembered first, so a call before the start is not lost; on a running driver it
// also reaches the controller at once.
void IbsG4Driver::updateIbsG4ModuleList(const IbsG4Ints &list)
{
    m_moduleList = list;
    if (m_running)
        WithController(m_settings, [&](Controller &c) { c.moduleList = ToVector<QVector<int>>(list); });
}

void IbsG4Driver::updateIbsG4ModuleNames(const IbsG4Texts &names)
{
    m_moduleNames = names;
    if (m_running)
        WithController(m_settings, [&](Controller &c) { c.moduleNames = ToVector<QStringList>(names); });
}

void IbsG4Driver::updateIbsG4BusConfigRef(const IbsG4Ints &reference)
{
    m_configRef = reference;
    if (m_running)
        WithController(m_settings, [&](Controller &c) { c.busConfigRef = ToVector<QVector<int>>(reference); });
}

// An image handed over while stopped is dropped, not kept for the next start, unlike the lists.
void IbsG4Driver::updateIbsG4DigitalOutputs(const IbsG4Words &image)
{
    if (!m_running)
        return;
    sim::Capture capture{0, sim::Internal::NominalNow(), ToVector<QVector<unsigned short>>(image)};
    WithController(m_settings, [&](Controller &c) {
        // Numbered inside the lock, so numbers rise in the order the images are kept, even with
        // several drivers on one controller. The increment comes first, which makes the first
        // image number 1.
        capture.number = ++c.digitalCount;
        sim::Internal::AppendKept(c.digitalOutputs, capture);
    });
}

void IbsG4Driver::updateIbsG4AnalogOutputs(const IbsG4Words &image)
{
    if (!m_running)
        return;
    sim::Capture capture{0, sim::Internal::NominalNow(), ToVector<QVector<unsigned short>>(image)};
    WithController(m_settings, [&](Controller &c) {
        capture.number = ++c.analogCount;
        sim::Internal::AppendKept(c.analogOutputs, capture);
    });
    // The converter words the outputs took, for the control port's "setpoints" read-out,
    // of every controller and of this one ("setpoints <settings>").
    for (unsigned short word : capture.words)
        jvl::sim::SetpointWatch::process().note(m_settings.toStdString(), word);
}

bool IbsG4Driver::runIbsG4BusCommand(IbsG4BusCommandTyp command)
{
    if (!m_running)
        return false;
    // A command is confirmed only over a wire without faults (a delay only slows it).
    const WireFaults::Kind fault = sim::Internal::RunTimeFaults().kind();
    const bool confirmed = fault == WireFaults::None || fault == WireFaults::Delay;
    return WithController(m_settings, [&](Controller &c) {
        // Recorded before the checks, so a refused command still shows in BusCommands().
        sim::Internal::AppendKept(c.commands, int(command));
        if (!c.commandResult || !c.responding || !confirmed)
            return false;
        // Only an accepted command gets this far; the next answered poll reports it, along with
        // the bus status it changed. Commands other than these three leave the status as it was.
        c.lastCommand = int(command);
        // The bus follows the commands that start or stop it.
        if (command == IbsG4StopBus || command == IbsG4ResetController)
            c.busStatus = IbsG4BusStopped;
        else if (command == IbsG4StartBus)
            c.busStatus = IbsG4BusRunning;
        return true;
    });
}

void IbsG4Driver::pollTriggered()
{
    // At most one answer is outstanding: ticks that come while a delayed one is pending are
    // skipped, not queued.
    if (!m_running || m_answerPending)
        return;
    // The fault of the wire in force meets the poll (platform/README.md says how).
    WireFaults &faults = sim::Internal::RunTimeFaults();
    // The poll ends with no answer and no report, so the time-out timer keeps running towards the
    // bus error.
    if (faults.refuseConnection())
        return;
    const bool refused = faults.takeRefusal();
    int delayMs = 0;
    // A refused poll takes no exchange fault as well; it goes to the default branch and is
    // answered with the bus in error.
    switch (refused ? WireFaults::None : faults.takeExchange(&delayMs)) {
    // To the driver these five look the same: no usable answer, so the error comes only when the
    // time-out runs out.
    case WireFaults::Silence:
    case WireFaults::Corrupt:
    case WireFaults::Drop:
    case WireFaults::Truncate:
    case WireFaults::Garbage:
        return;
    // A cut is noticed at once and reported without waiting for the time-out.
    case WireFaults::Cut:
        reportBusError();
        return;
    case WireFaults::Delay: {
        // The poll waits for its answer no longer than the time-out: one later than that is
        // dropped and the bus reported in error, as when no answer comes.
        const int timeoutMs = m_timeout > 0 && m_timeoutTimer ? m_timeoutTimer->interval() : delayMs;
        const bool late = delayMs > timeoutMs;
        const int session = m_session;
        m_answerPending = true;
        // The controller is read when the delay has passed, not when the poll was sent, so the
        // answer carries the state of that later moment.
        QTimer::singleShot(late ? timeoutMs : delayMs, this, [this, late, session] {
            // An answer to a poll of an earlier start is no answer to this one.
            if (session != m_session)
                return;
            m_answerPending = false;
            if (!m_running)
                return;
            if (late)
                reportBusError();
            else
                takeAnswer(false);
        });
        return;
    }
    default:
        takeAnswer(refused);
    }
}

void IbsG4Driver::takeAnswer(bool refused)
{
    // The state is copied under the lock and the callbacks run after its release. The mutex is not
    // recursive, so a callback that sent a bus command or output image from inside the lock would
    // deadlock.
    Reading r = WithController(m_settings, [&](Controller &c) {
        Reading reading;
        reading.responding = c.responding;
        reading.status = c.busStatus;
        reading.command = c.lastCommand;
        reading.diagnostics = ToArray<IbsG4Words>(c.diagnostics);
        reading.actual = ToArray<IbsG4Ints>(c.busConfigAct);
        reading.inputs = ToArray<IbsG4Words>(c.digitalInputs);
        reading.analogInputs = ToArray<IbsG4Words>(c.analogInputs);
        return reading;
    });
    // Returns before the time-out is restarted, so a controller that stays silent ends in the bus
    // error.
    if (!r.responding)
        return;
    // A refusal is still an answer: it restarts the time-out and delivers the other values, but
    // does not count in ibsG4PollAnswered().
    if (refused)
        r.status = IbsG4BusError;
    // The period in force: a user may have set its own since the start.
    if (m_timeoutTimer && m_timeout > 0)
        m_timeoutTimer->start();
    // Forces one delivery of each array after a start, even an empty one or one equal to the
    // previous run's.
    const bool first = !m_delivered;
    m_delivered = true;
    if (r.status != m_status) {
        m_status = r.status;
        updateChangesIbsG4BusStatus(r.status);
    }
    if (r.command != m_command) {
        m_command = r.command;
        updateChangesIbsG4BusCommand(r.command);
    }
    if (first || !Same(r.diagnostics, m_diagnostics)) {
        m_diagnostics = r.diagnostics;
        updateChangesIbsG4BusDiagnostics(r.diagnostics);
    }
    if (first) {
        // The callback takes a non-const reference, so it gets a copy and m_configRef stays what
        // the next start hands over. This is the only delivery of the reference per start.
        IbsG4Ints reference = m_configRef;
        updateChangesIbsG4BusConfigRef(reference);
    }
    if (first || !Same(r.actual, m_actual)) {
        m_actual = r.actual;
        updateChangesIbsG4BusConfigAct(r.actual);
    }
    if (first || !Same(r.inputs, m_inputs)) {
        m_inputs = r.inputs;
        updateChangesIbsG4DigitalInputs(r.inputs);
    }
    if (first || !Same(r.analogInputs, m_analogInputs)) {
        m_analogInputs = r.analogInputs;
        updateChangesIbsG4AnalogInputs(r.analogInputs);
    }
    if (!refused)
        ibsG4PollAnswered();
}

void IbsG4Driver::timeoutTriggered()
{
    reportBusError();
}

// Reports the error once, however many polls fail in a row. Since m_status now holds the error,
// the next answer with another status is seen as a change and reported.
void IbsG4Driver::reportBusError()
{
    if (!m_running || m_status == IbsG4BusError)
        return;
    m_status = IbsG4BusError;
    int status = m_status;
    updateChangesIbsG4BusStatus(status);
}

// Empty defaults, so a subclass overrides only the callbacks it needs.
void IbsG4Driver::updateChangesIbsG4BusStatus(int &) {}
void IbsG4Driver::updateChangesIbsG4BusCommand(int &) {}
void IbsG4Driver::updateChangesIbsG4BusDiagnostics(IbsG4Words &) {}
void IbsG4Driver::updateChangesIbsG4BusConfigRef(IbsG4Ints &) {}
void IbsG4Driver::updateChangesIbsG4BusConfigAct(IbsG4Ints &) {}
void IbsG4Driver::updateChangesIbsG4DigitalInputs(IbsG4Words &) {}
void IbsG4Driver::updateChangesIbsG4AnalogInputs(IbsG4Words &) {}
void IbsG4Driver::ibsG4PollAnswered() {}

} // namespace ibsg4
