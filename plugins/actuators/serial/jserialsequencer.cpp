// The block protocol's sequencer: one step per tick of the 10 ms fast poll, run only while
// connected and no reply is awaited. The start-up branch (quiet line, configuration,
// firmware, time-out reset) runs after start and after every receive time-out; then the
// poll cycle repeats: presence, configurations, alarms, commands, positioning, setup
// changes, actual information of one zone, publication. Every command goes out through
// SendCommand, and every command sent on its own is followed by its reply wait.
#include "jserialinstance.h"

#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {

namespace {

using C = ActuatorCommand;

constexpr int kQuietLineWait = 1000;  // ms

// Codes a present zone that does not communicate is still sent: reads and resets that
// bring it back, the address assignment and the firmware verification.
bool SentWithoutCommunication(int code)
{
    switch (C(code)) {
    case C::ReadActuatorPosition:
    case C::WriteActuatorPosition:
    case C::CountAllActuators:
    case C::SetNumberOfBytes:
    case C::ReadActuatorStatus:
    case C::ResetActuatorStatus:
    case C::ResetActuatorTimeout:
    case C::ResetActuatorIdToZero:
    case C::VerifyDownLoad:
    case C::ReadSerialNumber:
    case C::ReadLvdtOffset:
    case C::ReadLvdtSlope:
    case C::ReadLvdtSetup:
    case C::ReadSerialNbrLowWord:
    case C::ReadSerialNbrHighWord:
    case C::ReadMasterSerialNbrLowWord:
    case C::ReadMasterSerialNbrHighWord:
        return true;
    default:
        return false;
    }
}

} // namespace

int JSerialInstance::Broadcast() const
{
    return JSerialBroadcastAddress(IsRackSystem());
}

void JSerialInstance::Await(int milliseconds, int code, int actuator)
{
    const unsigned char character = code < 0 ? 0 : ActuatorCommandInfo(code).reply;
    m_receiver.WaitForReply(milliseconds, character, actuator);
}

int JSerialInstance::NextPresentZone(int &cursor) const
{
    do {
        ++cursor;
    } while (cursor <= nbrZones && !present.value(cursor - 1));
    return cursor;
}

bool JSerialInstance::SendCommand(int code, int target, bool *refused)
{
    QMutexLocker lock(&commandMutex);
    if (IsZone(target)) {
        const int i = target - 1;
        if (!present.value(i) || (!communicating.value(i) && !SentWithoutCommunication(code))) {
            EventLogRepeated(1, QStringLiteral("additional query"),
                             QStringLiteral("inserting additional query command to all actuators for command %1 to actuator #%2")
                       .arg(code)
                       .arg(target));
            SendActuatorCommand(int(C::QueryActuatorsPresent), Broadcast());
            Await(linkTimeout, int(C::QueryActuatorsPresent), -1);
            return false;
        }
        // Currents are measured only while the actuator stands.
        if ((code == int(C::MeasureMotorCurrents) || code == int(C::ReadMotorCurrents)) && positioningState[i] != 0)
            return false;
    }
    bool unfit = false;
    SendActuatorCommand(code, target, &unfit);
    if (refused)
        *refused = unfit;
    return !unfit;
}

void JSerialInstance::IssueCommand(int code, int target)
{
    // The reply parser's answers wait for the sequencer, which sends them one at a time
    // with their reply waits; a command already waiting is not queued twice.
    QMutexLocker lock(&commandMutex);
    const JSerialQueuedCommand entry{code, target};
    if (!actuatorCommandQueue.contains(entry))
        actuatorCommandQueue.append(entry);
}

bool JSerialInstance::SendQueuedCommand()
{
    JSerialQueuedCommand next;
    {
        QMutexLocker lock(&commandMutex);
        if (actuatorCommandQueue.isEmpty())
            return false;
        next = actuatorCommandQueue.takeFirst();
    }
    if (SendCommand(next.command, next.actuator))
        Await(linkTimeout, next.command, IsZone(next.actuator) ? next.actuator : -1);
    return true;
}

int JSerialInstance::SendQueries(const QVector<int> &codes, int zone)
{
    // A command held back (the currents of a positioning zone) gets no answer: waiting for
    // it would hold the line silent until the receive time-out restarts the sequencer.
    int last = -1;
    for (int code : codes) {
        if (SendCommand(code, zone))
            last = code;
    }
    return last;
}

int JSerialInstance::QueryConfiguration(int zone)
{
    if (!IsZone(zone))
        return -1;
    const int i = zone - 1;
    if (communicating[i] == configurationRead[i])
        return -1;
    configurationRead[i] = communicating[i];
    if (!communicating[i] || !present[i])
        return -1;
    Log(2, QStringLiteral("reading configuration information from actuator #%1..").arg(zone));
    return SendQueries(m_statusQueryCommands, zone);
}

int JSerialInstance::QueryActualInformation(int zone)
{
    if (!IsZone(zone) || !present[zone - 1])
        return -1;
    Log(2, QStringLiteral("reading actual information from actuator #%1, step #13..").arg(zone));
    return SendQueries(m_actualQueryCommands, zone);
}

void JSerialInstance::EndPass(int next)
{
    zoneCursor = 0;
    lastActuator = 0;
    sequencerState = next;
}

void JSerialInstance::RunSequencer()
{
    // What the parser asked for goes first, one command a tick.
    if (sequencerState > 5 && SendQueuedCommand())
        return;
    const int step = sequencerState;
    const auto passStart = [this, step](const char *text) {
        if (zoneCursor == 0)
            Log(2, QString::fromLatin1(text).arg(step));
    };
    switch (step) {
    case 0:
        if (m_receiver.ReplyPending()) {
            Log(2, QStringLiteral("waiting for all pending responses to be processed before starting..."));
            m_receiver.WaitForReply(kQuietLineWait, 0, -1);
        } else {
            sequencerState = 2;
        }
        break;
    case 1:
        Log(2, QStringLiteral("receive timeout occurred, sending timeout display '8' to all actuators..."));
        SendCommand(int(C::SetActuatorTimeout), Broadcast());
        if (SendCommand(int(C::QueryActuatorsPresent), Broadcast()))
            Await(linkTimeout, int(C::QueryActuatorsPresent), -1);
        sequencerState = 0;
        break;
    case 2:
        Log(4, QStringLiteral("checking actuator configuration..."));
        actuatorsReady = false;
        if (!communicationOk && configurationStep == 0)
            configurationStep = 1;
        configurationStep = ConfigureActuators(configurationStep);
        if (configurationStep == 0)
            sequencerState = 4;
        break;
    case 4:
        Log(4, QStringLiteral("checking firmware download..."));
        if (firmwareDownloadStep != 0)
            firmwareDownloadStep = DownloadFirmware(firmwareDownloadStep);
        if (firmwareDownloadStep == 0)
            sequencerState = 5;
        break;
    case 5:
        Log(2, QStringLiteral("resetting actuator timeout, step #%1..").arg(step));
        if (SendCommand(int(C::ResetActuatorTimeout), Broadcast()))
            Await(linkTimeout, int(C::ResetActuatorTimeout), -1);
        sequencerState = 7;
        break;
    case 6:
        // A requested download runs before the next poll cycle, as in the start-up branch.
        if (firmwareDownloadStep != 0) {
            sequencerState = 4;
            break;
        }
        if (m_pollRequest) {
            m_pollRequest = false;
            Log(2, QStringLiteral("sequence start has occurred..."));
            sequencerState = 7;
        }
        break;
    case 7:
        Log(2, QStringLiteral("querying actuators present, step #%1..").arg(step));
        if (SendCommand(int(C::QueryActuatorsPresent), Broadcast()))
            Await(linkTimeout, int(C::QueryActuatorsPresent), -1);
        EndPass(8);
        break;
    case 8: {
        passStart("checking actuator timeout, step #%1..");
        const int z = NextPresentZone(zoneCursor);
        const int last = QueryConfiguration(z);
        if (last >= 0)
            Await(linkTimeout, last, z);
        if (zoneCursor >= nbrZones)
            EndPass(9);
        break;
    }
    case 9:
        passStart("checking actuator alarms, step #%1..");
        CheckZoneAlarms(NextPresentZone(zoneCursor));
        if (zoneCursor >= nbrZones)
            EndPass(10);
        break;
    case 10:
        passStart("checking command execution, step #%1..");
        while (NextPresentZone(zoneCursor) <= nbrZones)
            CheckActivities(zoneCursor);
        if (lastActuator > 0)
            Await(linkTimeout, -1, lastActuator);
        EndPass(11);
        break;
    case 11:
        passStart("checking actuator positioning, step #%1..");
        CheckPositioning(NextPresentZone(zoneCursor));
        if (zoneCursor >= nbrZones) {
            PublishChanged(".Set.Position", positionSetpoints);
            EndPass(12);
        }
        break;
    case 12:
        Log(2, QStringLiteral("checking setup data changes, step #%1..").arg(step));
        if (IsRackSystem()) {
            CheckSetupChanges(Broadcast());
        } else {
            while (NextPresentZone(zoneCursor) <= nbrZones)
                CheckSetupChanges(zoneCursor);
        }
        if (lastActuator > 0)
            Await(linkTimeout, -1, lastActuator);
        zoneCursor = 0;
        sequencerState = 13;
        break;
    case 13: {
        const int z = NextPresentZone(actualInfoCursor);
        const int last = QueryActualInformation(z);
        if (last >= 0)
            Await(linkTimeout, last, z);
        if (actualInfoCursor >= nbrZones)
            actualInfoCursor = 0;
        sequencerState = 14;
        break;
    }
    case 14:
        Log(2, QStringLiteral("checking for actual and setup data updates, step #%1..").arg(step));
        // A complete poll cycle: the actuators are ready and the heartbeat may count.
        actuatorsReady = true;
        UpdateActualData();
        ApplyActuatorModes();
        sequencerState = 6;
        break;
    default:
        // A step no branch knows (3, the pending-command sequence, is not offered) goes
        // back to the poll wait instead of stalling.
        Log(1, QStringLiteral("*** sequencer step %1 unknown, back to the poll wait ***").arg(step));
        EndPass(6);
        break;
    }
}

} // namespace jvl
