// The driving half of the legacy line protocol: events into work, the command filter, the
// sequencer that sends one command at a time, the calibration run and the motion simulation.
#include "jseriallegacy.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QStringList>

#include <algorithm>

namespace jvl {

namespace {

using S = ActuatorStatus;
using R = LegacyReply;
using St = LegacyState;
using E = JSerialEvent;

// Turns an event into its place in the flag word: event number 3 gives 8.
constexpr unsigned Bit(E e)
{
    return 1u << int(e);
}

// The heartbeat runs from 0 to 99 and then starts again at 0.
constexpr int kHeartBeatWrap = 99;

// Indexed by m_slaveIndex: 0 is the master and slave digits start at 1, so index 1 is '0' and
// index 11 is 'A'.
const char kAddressCharacters[] = "M0123456789ABCDEF";

} // namespace

// Starts the wait for a reply and notes the step that follows it. While a wait is running, m_state
// therefore names the next step, not the one in progress.
void JSerialLegacy::Arm(int timeoutMs, LegacyReply a, LegacyReply b, LegacyState next)
{
    WaitForReply(timeoutMs, a, b);
    m_state = int(next);
}

// The caller sends the command while building the arguments, so sent is its outcome. A command
// that could not be sent ends the sequence, and the state returns to rest.
void JSerialLegacy::Then(bool sent, int timeoutMs, LegacyReply a, LegacyReply b, LegacyState next)
{
    if (sent)
        Arm(timeoutMs, a, b, next);
    else
        m_state = 0;
}

// Drops the exchange and all that was asked for: pending polls, setpoint events and commands are
// cleared and have to be requested again.
void JSerialLegacy::Reset()
{
    c.ClearEventFlags(~0u);
    for (int &command : c.commands)
        command = 0;
    m_port.Publish(".Set.Command", c.commands);
    m_state = 0;
    // The exchange is over: a reply still on its way completes nothing.
    WaitForReply(0, R::Count, R::Count);
    m_takenReplies = 0;
    // A reply of the poll was lost: it counts nothing.
    m_pollTaken = 0;
    m_pollSpoiled = false;
    // HandleEvent compares these with AnyLine; -1 keeps a later timeout from being taken for a
    // timed delay.
    m_expectedA = -1;
    m_expectedB = -1;
}

// Turns one event into progress: failures reset first, replies are counted, a stop request may
// take over the state, and the loop then runs steps until a wait is armed or nothing is left to
// do.
void JSerialLegacy::HandleEvent(JSerialEvent event)
{
    const int any = int(R::AnyLine);
    // CalibrationPresetWait awaits AnyLine twice to get a plain pause. The timeout is then the
    // normal end of the pause, so it must not reset the run.
    const bool timedDelay = m_expectedA == any && m_expectedB == any;
    if (event == E::LinkConnected || event == E::LinkDisconnected || event == E::ReceiveTimeout
        || (event == E::ResponseTimeout && !timedDelay))
        Reset();
    // A line begun on the old connection is no beginning for the new one.
    if (event == E::LinkConnected || event == E::LinkDisconnected) {
        m_line.clear();
        m_discarding = false;
        m_unanswered = false;
    }

    // The heartbeat counts the awaited replies that were taken, not every line that ended a
    // wait, and only when their poll is over (EndPoll).
    if (event == E::ReplyReceived && m_takenReplies > 0) {
        --m_takenReplies;
        ++m_pollTaken;
    }

    bool skipCommands = false;
    // These states are held while the motors run, up to 100000 ms. Each event restarts the receive
    // timer with the link timeout.
    if (m_state == int(St::MotorsStopped) || m_state == int(St::CalibrationRunStopped)) {
        m_port.StartReceiveTimer(c.linkTimeout);
        // In simulation a poll during a run moves the actuators instead of reading them.
        if (c.simulation && event == E::PollTriggered) {
            SimulateFeedbacks();
            skipCommands = true;
        }
    }
    // A stop request replaces whatever step was planned and, further down, is sent even when the
    // link is not idle. Other commands stay in c.commands for a later turn.
    if (!skipCommands && event == E::CommandsReceived
        && FilterCommands(int(ActuatorCommand::StopPositioning)) == int(St::StopPositioning))
        m_state = int(St::StopPositioning);

    // Each pending poll is served at most once here: a feedback read that cannot be sent
    // drops the poll instead of repeating it without end.
    bool pollServed = false;
    for (;;) {
        bool fromPoll = false;
        if (m_state == 0) {
            // At rest the poll that ran is over (its last reply may be this event's); what
            // comes from here on belongs to the next.
            if (m_linkIdle)
                EndPoll();
            // Read anew on each turn, since the steps change the flags. Commands go before
            // setpoints and setpoints before polls.
            const unsigned flags = c.EventFlags();
            if (flags & Bit(E::CommandsReceived)) {
                // One command code is taken per turn. The event flag stays set until
                // FilterCommands finds nothing more, so different commands run one after another.
                m_state = FilterCommands(0);
            } else if (flags & Bit(E::SetpointsReceived)) {
                c.ClearEventFlags(Bit(E::SetpointsReceived));
                m_state = int(St::WriteSetpoints);
            } else if ((flags & Bit(E::PollTriggered)) && !pollServed) {
                pollServed = fromPoll = true;
                // When the countdown runs out, the poll becomes a full read that starts at the
                // slave count and ends with the feedbacks; other polls read the feedbacks only.
                if (--m_pollCountdown <= 0) {
                    m_pollCountdown = kFullReadEvery;
                    m_state = int(St::ReadNbrSlaves);
                } else {
                    m_state = int(St::ReadFeedbacks);
                }
            }
        }
        if (c.linkConnected && (m_linkIdle || m_state == int(St::StopPositioning))) {
            // The reply or timeout that ended the wait is used up here, before the step sends its
            // own command.
            c.ClearEventFlags(Bit(E::ReplyReceived) | Bit(E::ResponseTimeout));
            StepSequencer();
        }
        if (fromPoll && m_state == 0 && (c.EventFlags() & Bit(E::PollTriggered))) {
            c.ClearEventFlags(Bit(E::PollTriggered));
            LogRepeated(1, QStringLiteral("poll not served"),
                        QStringLiteral("*** poll not served, waiting for the next one ***"));
        }
        if (Verbose(4))
            Log(4, QStringLiteral("event flags: '%1' at end of event loop..")
                       .arg(c.EventFlags(), 9, 2, QLatin1Char('0')));
        // A poll already served is masked out, otherwise a flag that is still set would keep the
        // loop turning.
        const unsigned pending = c.EventFlags()
                                 & (Bit(E::CommandsReceived) | Bit(E::SetpointsReceived)
                                    | (pollServed ? 0u : Bit(E::PollTriggered)));
        // Another turn is taken only at rest with work pending, for example when a command could
        // not be sent and a setpoint event is still waiting.
        if (m_state != 0 || !pending)
            break;
        // Without a link nothing can be sent: the requests wait for it.
        if (!c.linkConnected)
            break;
    }
    if (m_state == 0 && m_linkIdle)
        EndPoll();
}

// Settles the replies collected since the last rest: they all count, or none does if the poll was
// spoiled. Both fields are then cleared for the next poll.
void JSerialLegacy::EndPoll()
{
    if (!m_pollSpoiled) {
        // One count per reply, each published, as the replies came.
        for (; m_pollTaken > 0; --m_pollTaken) {
            // Three replies with the heartbeat at 98 publish 99, 0 and 1.
            c.heartBeat = c.heartBeat >= kHeartBeatWrap ? 0 : c.heartBeat + 1;
            m_port.PublishValue(".Link.HeartBeat", c.heartBeat);
        }
    } else if (m_pollTaken > 0) {
        LogRepeated(2, QStringLiteral("poll not whole"),
                    QStringLiteral("poll with a line not taken: its %1 replies do not count").arg(m_pollTaken));
    }
    m_pollTaken = 0;
    m_pollSpoiled = false;
}

// Picks the first matching command and returns the state that starts it, or 0 if there is none. An
// onlyCommand of 0 accepts any code. Zones that hold the same code are served together: with codes
// 0, A, B, A, zones 1 and 3 are taken and B waits for the next call.
int JSerialLegacy::FilterCommands(int onlyCommand)
{
    if (onlyCommand != 0)
        Log(2, QStringLiteral("checking for command filter only:%1").arg(onlyCommand));
    else
        Log(2, QStringLiteral("checking for any valid commands.."));
    using C = ActuatorCommand;
    int found = 0;
    int result = 0;
    for (int z = 0; z < c.nbrZones && found == 0; ++z) {
        const int code = c.commands[z];
        if ((onlyCommand != 0 && code != onlyCommand) || (onlyCommand == 0 && code == 0))
            continue;
        switch (C(code)) {
        case C::GoToPosition:
            result = int(St::WriteSetpoints);
            break;
        case C::ReadCardStatus:
            result = int(St::ReadNbrSlaves);
            break;
        case C::CalibrateActuator:
        case C::BlockCalibrationPlus:
        case C::BlockCalibrationMinus:
            // Actuator system 15 drives a calibration run; for the other systems the calibration
            // commands lead to a plain clear.
            result = c.actuatorSystem == 15 ? int(St::CalibrationRunCheck) : int(St::ClearAll);
            break;
        case C::ResetConsistency:
            result = int(St::ClearAll);
            break;
        case C::ReadActuatorPosition:
            result = int(St::ReadFeedbacks);
            break;
        case C::WriteActuatorPosition:
            result = int(St::PresetFeedbacks);
            break;
        case C::StopPositioning:
            result = int(St::StopPositioning);
            break;
        default:
            Log(1, QStringLiteral("unsupported command requested:%1").arg(code));
            // Removed from the zone so that the same code is not found again, and the search goes
            // on with the next zone.
            c.commands[z] = 0;
            continue;
        }
        found = code;
    }
    // activeCommands describes only the pick of this call. CheckCalibration reads it later to know
    // which zones take part.
    for (int &active : activeCommands)
        active = 0;
    if (found != 0) {
        for (int z = 0; z < c.nbrZones; ++z) {
            if (c.commands[z] == found) {
                activeCommands[z] = found;
                c.commands[z] = 0;
            }
        }
    }
    m_port.Publish(".Set.Command", c.commands);
    // Only a search for any command that found none may end the event; a search for a stop says
    // nothing about the others.
    if (onlyCommand == 0 && found == 0)
        c.ClearEventFlags(Bit(E::CommandsReceived));
    return found != 0 ? result : 0;
}

bool JSerialLegacy::Dump(QChar address, const char *first, const QString &last)
{
    MemoryDumpRequest request;
    request.address = address;
    request.first = QLatin1String(first);
    request.last = last;
    return SendMemoryDump(request);
}

// Runs the step named by m_state: most send one command and arm the wait for its reply together
// with the following state. HandleEvent calls this again once that wait is over.
void JSerialLegacy::StepSequencer()
{
    Log(2, QStringLiteral("state machine actual state: %1").arg(QLatin1String(StateName(m_state))));
    // The address is fixed before a case advances m_slaveIndex; an index out of range falls back
    // to the master.
    const QChar slave = m_slaveIndex >= 0 && m_slaveIndex <= kMaxSlaves
                            ? QLatin1Char(kAddressCharacters[m_slaveIndex])
                            : QLatin1Char('M');
    switch (St(m_state)) {
    case St::WaitForReply:
        m_state = 0;
        break;
    case St::ClearAll:
        Then(SendClear(), 10000, R::Acknowledge, R::AnyLine, St::WaitForReply);
        break;
    case St::ReadNbrSlaves:
        // Starts the following DIP switch reads at the master, which has index 0.
        m_slaveIndex = 0;
        Then(Dump(QLatin1Char('M'), "FF02", QStringLiteral("FF02")), 3000, R::SlaveCount, R::AnyLine,
             St::ReadDipSwitches);
        break;
    case St::ReadDipSwitches: {
        // The master and every slave in turn.
        const bool sent = Dump(slave, "F000", QStringLiteral("F000"));
        // The index is advanced before the comparison: with two slaves, M, 0 and 1 are read, and
        // index 3 then leads on to the bus timeouts.
        ++m_slaveIndex;
        Then(sent, 3000, R::DipSwitches, R::AnyLine,
             m_slaveIndex > m_slaveCount ? St::ReadBusTimeouts : St::ReadDipSwitches);
        break;
    }
    case St::ReadBusTimeouts: {
        // One byte per slave is asked for, so four slaves read C080 to C083 and sixteen end at
        // C08F.
        const QString last = QStringLiteral("C08%1").arg(m_slaveCount - 1, 1, 16).toUpper();
        const bool sent = Dump(QLatin1Char('M'), "C080", last);
        // Temperatures are read from the slaves only, so the index starts behind the master.
        m_slaveIndex = 1;
        Then(sent, 3000, R::BusTimeouts, R::AnyLine, St::ReadTemperature);
        break;
    }
    case St::ReadTemperature: {
        // Every slave in turn.
        const bool sent = Dump(slave, "C0F1", QStringLiteral("C0F1"));
        ++m_slaveIndex;
        Then(sent, 3000, R::Temperature, R::AnyLine,
             m_slaveIndex > m_slaveCount ? St::ReadFeedbacks : St::ReadTemperature);
        break;
    }
    case St::ReadFeedbacks:
        // Once the feedbacks are in, the setpoints are the next step, so a poll can lead on to
        // positioning.
        Then(SendReadFeedbacks(), 6000, R::FeedbackChecksum, R::AnyLine, St::WriteSetpoints);
        break;
    case St::PresetFeedbacks:
        Then(SendPresetFeedbacks(int(ActuatorCommand::WriteActuatorPosition)), 20000, R::FeedbackChecksum,
             R::AnyLine, St::WaitForReply);
        break;
    case St::WriteSetpoints:
        // The retry count belongs to one writing of setpoints; restarts after an overload do not
        // pass here and keep counting.
        m_positioningRetries = 0;
        Then(SendSetpoints(), 20000, R::SetpointChecksum, R::AnyLine, St::StartPositioning);
        break;
    case St::StartPositioning:
        Then(SendStartPositioning(), 12000, R::MotorsOn, R::AnyLine, St::MotorsStarted);
        break;
    case St::MotorsStarted:
        // Nothing is sent here. The motors run on their own until the master reports them off or
        // overloaded.
        Arm(100000, R::MotorsOff, R::MotorOverload, St::MotorsStopped);
        break;
    case St::MotorsStopped:
        StepMotorsStopped();
        break;
    case St::StopPositioning:
        Then(SendStopPositioning(), 10000, R::Halted, R::AnyLine, St::WaitForReply);
        break;
    case St::CalibrationRunCheck:
        StepCalibrationCheck();
        break;
    case St::CalibrationRunStart:
        Then(SendStartPositioning(), 12000, R::MotorsOn, R::AnyLine, St::CalibrationRunStarted);
        break;
    case St::CalibrationRunStarted:
        Arm(100000, R::MotorsOff, R::MotorOverload, St::CalibrationRunStopped);
        break;
    case St::CalibrationRunStopped:
    // Shares the step with CalibrationRunStopped, which is a state of its own because HandleEvent
    // treats it as a run in progress.
    case St::CalibrationFeedbacks:
        Then(SendReadFeedbacks(), 6000, R::FeedbackChecksum, R::AnyLine, St::CalibrationRunCheck);
        break;
    case St::CalibrationPresetWait:
        // A pause of one poll cycle before the feedbacks are read, made by waiting for AnyLine
        // twice.
        Arm(c.pollCycle, R::AnyLine, R::AnyLine, St::CalibrationFeedbacks);
        break;
    default:
        m_slaveIndex = 0;
        m_state = 0;
        break;
    }
}

// Restarts the motors after an overload until the limit is reached, otherwise reads the feedbacks
// and goes to rest.
void JSerialLegacy::StepMotorsStopped()
{
    ++m_positioningRetries;
    // A setting below 1 means 5. The count is raised before the comparison, so a limit of 5 allows
    // four restarts.
    const int limit = c.setupPositionNbrRetries < 1 ? 5 : c.setupPositionNbrRetries;
    // The order matters: the start command is sent only when the limit and the last reply allow
    // it. If sending fails, the feedbacks are read instead.
    if (m_positioningRetries < limit && m_lastReply == R::MotorOverload && SendStartPositioning()) {
        Arm(12000, R::MotorsOn, R::AnyLine, St::MotorsStarted);
        return;
    }
    if (SendReadFeedbacks())
        WaitForReply(6000, R::FeedbackChecksum, R::AnyLine);
    // Ending at rest keeps this read from leading on to another writing of setpoints, as
    // ReadFeedbacks would.
    m_state = 0;
}

// Sends what CheckCalibration decides on. The states armed here lead back to the check, directly
// or through a run or a pause, until it asks for nothing more to send.
void JSerialLegacy::StepCalibrationCheck()
{
    const int r = CheckCalibration();
    bool sent = false;
    switch (St(r)) {
    case St::ClearAll:
        if ((sent = SendClear()))
            Arm(10000, R::Acknowledge, R::AnyLine, St::CalibrationRunCheck);
        break;
    case St::WriteSetpoints:
        if ((sent = SendSetpoints()))
            Arm(20000, R::SetpointChecksum, R::AnyLine, St::CalibrationRunStart);
        break;
    case St::CalibrationClearAll:
        if ((sent = SendClear()))
            Arm(10000, R::Acknowledge, R::AnyLine, St::CalibrationPresetWait);
        break;
    case St::CalibrationPresetAtOpen:
        if ((sent = SendPresetFeedbacks(int(ActuatorCommand::CalibrateActuator))))
            Arm(20000, R::FeedbackChecksum, R::AnyLine, St::CalibrationPresetWait);
        break;
    // Also reached for CalibrationPresetWait: nothing is sent, so the state goes to rest below and
    // the run is over.
    default:
        m_slaveIndex = 0;
        break;
    }
    if (!sent)
        m_state = 0;
    // After a preset or a final clear the zones are no longer active, so the next check does not
    // mark them as Calibrating again.
    if (r == int(St::CalibrationClearAll) || r == int(St::CalibrationPresetAtOpen)) {
        for (int &active : activeCommands)
            active = 0;
    }
}

// Decides the next calibration step from alarms, statuses and activeCommands. A return of 0 ends
// the run.
int JSerialLegacy::CheckCalibration()
{
    const int calibrate = int(ActuatorCommand::CalibrateActuator);
    if (c.alarmData[0] & LegacyAlarm::MemoryLost)
        return int(St::ClearAll);
    // Checked before any zone is marked: one disabled zone that was to be calibrated raises the
    // alarm and stops the whole run. Zones already Calibrating or Calibrated are exempt, as an
    // overload may have disabled them.
    for (int z = 0; z < c.nbrZones; ++z) {
        if (activeCommands[z] == calibrate && c.actuatorDisable[z] && c.statuses[z] != int(S::Calibrating)
            && c.statuses[z] != int(S::Calibrated)) {
            c.alarmData[0] |= LegacyAlarm::Calibration;
            m_port.PublishAlarmHead(c.alarmData);
            return 0;
        }
    }
    // Zones that are already Calibrated are left out, so a new pass starts only those still
    // missing.
    for (int z = 0; z < c.nbrZones; ++z) {
        if (!c.actuatorDisable[z] && activeCommands[z] == calibrate && c.statuses[z] != int(S::Calibrated)) {
            c.statuses[z] = int(S::Calibrating);
            c.retries[z] = 0;
        }
    }
    const int positioning = int(std::count(c.statuses.begin(), c.statuses.end(), int(S::Calibrating)));
    const int calibrated = int(std::count(c.statuses.begin(), c.statuses.end(), int(S::Calibrated)));
    Log(2, QStringLiteral("checking calibration, positioning:%1, calibrated:%2").arg(positioning).arg(calibrated));
    m_port.Publish(".Act.Status", c.statuses);
    m_port.Publish(".Act.NbrRetries", c.retries);
    // Finished zones go first: with two Calibrated and three still Calibrating, the preset is sent
    // before the motors run again.
    if (calibrated > 0)
        return int(St::CalibrationPresetAtOpen);
    if (positioning > 0)
        return int(St::WriteSetpoints);
    return positioning == c.nbrZones && c.actuatorSystem == 16 ? int(St::CalibrationClearAll)
                                                                : int(St::CalibrationPresetWait);
}

// Moves the simulated actuators by one poll cycle and, when they stop or hit their end, sends the
// line the master would report.
void JSerialLegacy::SimulateFeedbacks()
{
    const double deadBand = c.setupPositionDeadBand;
    // A poll cycle of 500 ms gives a step of 1.0.
    const double step = c.pollCycle * 2.0 / 1000.0;  // 2 % per second of poll cycle
    int stopped = 0;
    QString overloads;
    for (int z = 0; z < Zones(); ++z) {
        int &status = c.statuses[z];
        // Disabled zones and those neither Running nor Calibrating do not move, but count as
        // stopped so that the run can end.
        if (c.actuatorDisable[z] || (status != int(S::Running) && status != int(S::Calibrating))) {
            ++stopped;
            continue;
        }
        const double target = simulationTargets[z];
        double &f = c.positions[z];
        bool reached = false;
        // A step is cut off at the target: from 49 towards 50 with a step of 2, the position
        // becomes 50, not 51.
        if (f <= target - deadBand) {
            f += step;
            if (f >= target) {
                f = target;
                reached = true;
            }
        } else if (f >= target + deadBand) {
            f -= step;
            if (f <= target) {
                f = target;
                reached = true;
            }
        } else {
            reached = true;
        }
        if (reached) {
            ++stopped;
            if (status == int(S::Running)) {
                status = int(S::Ok);
                f = target + (m_random.next() % 61 - 30) * deadBand / 10.0;  // settling error
            }
        }
        // A calibrating zone at its end position reports an overload, which OverloadLine turns
        // into Calibrated. Zone 10 is written as "*12".
        if (status == int(S::Calibrating) && f >= simulatedEndPositions[z]) {
            overloads += QStringLiteral("*%1%2").arg(z / 8, 1, 16).arg(z % 8, 1, 16).toUpper();
            // A zone that reached its target in this step was already counted above.
            if (!reached)
                ++stopped;
        }
    }
    Log(2, QStringLiteral("calculated simulation feedbacks, number of actuators running: %1")
               .arg(Zones() - stopped));
    // Overloads go before the motors off line, so the zones at their end are reported even when
    // all the others have stopped too.
    if (!overloads.isEmpty())
        SendCommand(QLatin1String(Keyword(R::MotorOverload)) + overloads + QStringLiteral("\r\n"));
    else if (stopped >= Zones())
        SendCommand(QLatin1String(Keyword(R::MotorsOff)) + QStringLiteral("\r\n"));
}

} // namespace jvl
