// The control cycle of an instance: the remaining-time countdown, the ready handshake
// between the CD controls of an installation, the heartbeat, the link watchdogs, the
// scanner profile timeout and the sheet-break confirmation.
#include "cdcontrolinstance.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/profilestatistics.h>

#include <cmath>

namespace cdcontrol {

namespace {

// Period of the remaining-time countdown started below. ScaledInterval() converts it before it
// reaches the timer, as with the other intervals here.
constexpr int kHeartBeatPeriod = 1000;           // ms
constexpr int kActuatorLinkTimeout = 120000;     // ms without a new actuator heartbeat
// The limit itself is still published: after 999999999 the next beat becomes 1000000000, exceeds
// the limit and goes out as 0.
constexpr int kHeartBeatLimit = 999999999;       // the heartbeat rolls over to 0 above it

QString FlagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Without the .Machine.RemainingTime tag the countdown is not begun at all, and false tells the
// caller so. The test therefore has to stay ahead of BeginRemainingTime().
bool CdControlInstance::StartMachineRemainingTimeTimer()
{
    Log(2, QStringLiteral("starting machine remaining time timer.."));
    jvl::BridgePublication *remaining = Tag(QStringLiteral(".Machine.RemainingTime"));
    if (!remaining)
        return false;
    BeginRemainingTime();
    jvl::UpdateValue(remaining, m_machineRemainingTime, 0);
    m_machineRemainingTimeTimer.start(jvl::ScaledInterval(kHeartBeatPeriod));
    return true;
}

void CdControlInstance::MachineRemainingTimeTimerTriggered()
{
    // A flush freezes the countdown: no second is taken off and nothing is published. The timer
    // itself keeps running, so counting goes on at the first tick that finds both values back at
    // 0.
    if (m_actuatorFlushingStart != 0 || m_actuatorFlushingStepCount != 0)
        return;
    // True from RemainingTimeSecond() ends the countdown. The two publications below still follow,
    // so the final remaining time and the ready flag go out on this last tick.
    if (RemainingTimeSecond()) {
        m_machineRemainingTimeTimer.stop();
        SaveSensorReference();
    }
    jvl::UpdateValue(Tag(QStringLiteral(".Machine.RemainingTime")), m_machineRemainingTime, 0);
    UpdateChangesCdControlControlReady(OwnReady(), m_controlIndex);
}

void CdControlInstance::CheckControlIndex()
{
    // The index counts from 0 but the message from 1: with two entries in m_controlReady, index 2
    // is reported as #3.
    if (m_controlIndex < m_controlReady.size())
        return;
    const QString text = Notice("*** CD control index #%1 lies above the number of CD controls (%2): "
                                "this CD control never acts ***")
                             .arg(m_controlIndex + 1)
                             .arg(m_nbrControls);
    qCWarning(lcCdControl).noquote() << LogPrefix() << text;
    AddLogEntry(text);
}

void CdControlInstance::TakeControlReady(const JorvVArray &values, int index)
{
    // A block that runs past the table is refused as a whole. With three controls, two values from
    // index 2 would need four entries, so neither is stored.
    if (m_nbrControls <= 0 || index + values.size() > m_controlReady.size())
        return;
    for (int k = 0; k < values.size(); ++k) {
        const int position = index + k;
        // Our own entry is not taken over from the tag, so a written block cannot overwrite the
        // state this instance determines itself.
        if (position == m_controlIndex)
            continue;
        m_controlReady[position] = values.at(k).toBool();
        Log(2, QStringLiteral("CD control index #%1: setting CD control ready [%2] to %3")
                   .arg(m_controlIndex + 1)
                   .arg(position + 1)
                   .arg(FlagText(m_controlReady.at(position))));
    }
    // The step runs once, after the whole block is stored, so it does not act on a mix of old and
    // new flags.
    ExecuteControlStep(false);
}

void CdControlInstance::CdControlHeartBeatTimerTriggered()
{
    // The published count stands still while either link is down, which a reader of the tag can
    // detect. It resumes from the number it stopped at.
    if (m_actuatorLinkStatus <= 0 || m_scannerLinkStatus <= 0)
        return;
    ++m_heartBeat;
    if (m_heartBeat > kHeartBeatLimit)
        m_heartBeat = 0;
    if (jvl::BridgePublication *tag = Tag(QStringLiteral(".CdControl.HeartBeat")))
        tag->Update(QVariant(m_heartBeat), 0, QStringLiteral("publisher"));
}

// A heartbeat proves the link by changing. A repeated value returns early and does not rearm the
// watchdog, so a frozen counter times out like a silent one.
void CdControlInstance::TakeActuatorLinkHeartBeat(int value)
{
    if (value == m_lastActuatorHeartBeat)
        return;
    // -1 stands for no heartbeat seen yet. The first value is only remembered, as one number does
    // not show that the counter moves: 41 is stored, and 42 then brings the link up.
    if (m_lastActuatorHeartBeat == -1) {
        m_lastActuatorHeartBeat = value;
        return;
    }
    // Status 1 is a live link with fault bits set, 2 a live link without them, and 0 the state
    // after the watchdog has expired.
    m_actuatorLinkStatus = m_actuatorLinkStatusBits != 0 ? 1 : 2;
    if (jvl::UpdateValue(Tag(QStringLiteral(".Actuator.Link.Status")), m_actuatorLinkStatus, 0) > 0)
        CheckActuatorZoneStatusBits(m_actuatorZoneStatusBits);
    m_actuatorLinkHeartBeatTimer.start(jvl::ScaledInterval(kActuatorLinkTimeout));
    m_lastActuatorHeartBeat = value;
}

// The timer is single-shot, so one silence gives one log entry. The next changed heartbeat
// restores the status and starts the timer again.
void CdControlInstance::ActuatorLinkHeartBeatTimerTriggered()
{
    if (jvl::BridgePublication *status = Tag(QStringLiteral(".Actuator.Link.Status"))) {
        m_actuatorLinkStatus = 0;
        if (jvl::UpdateValue(status, m_actuatorLinkStatus, 0) > 0)
            CheckActuatorZoneStatusBits(m_actuatorZoneStatusBits);
    }
    AddLogEntry(QStringLiteral("*** actuator link timeout, heartbeat stopped ***"));
}

void CdControlInstance::TakeActuatorLinkStatusBits(quint32 bits)
{
    if (bits == m_actuatorLinkStatusBits)
        return;
    // Edges are taken against the previous word: going from binary 0101 to 0110 gives set 0010 and
    // cleared 0001. Unchanged bits are not reported.
    const quint32 set = bits & ~m_actuatorLinkStatusBits;
    const quint32 cleared = m_actuatorLinkStatusBits & ~bits;
    const auto report = [&](int bit, const char *setText, const char *clearedText, int n) {
        const quint32 mask = 1u << bit;
        if (set & mask)
            AddLogEntry(QString::fromLatin1(setText).arg(n));
        else if (cleared & mask)
            AddLogEntry(QString::fromLatin1(clearedText).arg(n));
    };
    // Bits 0 to 7 carry the disconnections and 8 to 15 the unit failures; the loop below uses 24
    // to 27 for underpressure and 28 to 31 for overpressure. Bits 16 to 23 are not logged, yet
    // they still count as a fault for the status.
    for (int n = 1; n <= 8; ++n) {
        report(n - 1, "*** actuator link #%1 disconnected ***", "*** actuator link #%1 reconnected ***", n);
        report(n + 7, "*** actuator link #%1 some unit(s) failed ***",
               "*** actuator link #%1 all units OK again ***", n);
    }
    for (int n = 1; n <= 4; ++n) {
        report(n + 23, "*** purge air pressure sensor #%1 underpressure detected ***",
               "*** purge air pressure sensor #%1 underpressure OK again ***", n);
        report(n + 27, "*** purge air pressure sensor #%1 overpressure detected ***",
               "*** purge air pressure sensor #%1 overpressure OK again ***", n);
    }
    m_actuatorLinkStatusBits = bits;
    // Fault bits move a live link between 1 and 2 but do not revive a dead one: status 0 stays 0
    // until a heartbeat changes.
    if (m_actuatorLinkStatus == 2 && bits != 0)
        m_actuatorLinkStatus = 1;
    else if (m_actuatorLinkStatus == 1 && bits == 0)
        m_actuatorLinkStatus = 2;
    jvl::UpdateValue(Tag(QStringLiteral(".Actuator.Link.Status")), m_actuatorLinkStatus, 0);
}

void CdControlInstance::TakeScannerLinkHeartBeat(int value)
{
    if (value == m_lastScannerHeartBeat)
        return;
    if (m_lastScannerHeartBeat == -1) {
        m_lastScannerHeartBeat = value;
        return;
    }
    m_scannerLinkStatus = 2;
    jvl::UpdateValue(Tag(QStringLiteral(".Scanner.Link.Status")), m_scannerLinkStatus, 0);
    // The watchdog of this link uses the scanner profile timeout, a setting in seconds, where the
    // actuator link has a fixed interval.
    StartTimer(m_scannerLinkHeartBeatTimer, m_scannerProfileTimeout);
    m_lastScannerHeartBeat = value;
}

void CdControlInstance::ScannerLinkHeartBeatTimerTriggered()
{
    if (jvl::BridgePublication *status = Tag(QStringLiteral(".Scanner.Link.Status"))) {
        m_scannerLinkStatus = 0;
        jvl::UpdateValue(status, m_scannerLinkStatus, 0);
    }
    AddLogEntry(QStringLiteral("*** scanner link timeout, heartbeat stopped ***"));
}

void CdControlInstance::ScannerProfileTimeoutTriggered()
{
    ApplySheetBreak();
}

void CdControlInstance::ApplySheetBreak()
{
    // Setting both flags keeps a confirmation timer that is still running from acting: it finds
    // them equal and returns.
    m_machineSheetBreak = true;
    m_machineSheetBreakPending = true;
    if (jvl::UpdateValue(Tag(QStringLiteral(".Machine.SheetBreak")), true, 0) > 0)
        AddLogEntry(QStringLiteral("*** scanner profile timeout --> sheet break ***"));
    m_scannerProfileTimeoutTimer.stop();

    m_adaptiveDepth = m_adaptiveDepthMinimum;
    // The counter restarts at the minimum depth in global mode 0 and at 0 in the other modes.
    m_cdControlCounter = m_actuatorGlobalMode == 0 ? m_adaptiveDepthMinimum : 0;
    UpdateChangesCdControlCounter(m_cdControlCounter);

    if (m_scannerProfileStatistics) {
        // With no profile counted there is no line to set apart, so the histories stay as they
        // are. The count has to be read before the statistics are initialised below.
        if (m_scannerProfileStatistics->profileCount() > 0) {
            // One blank line in each history marks the break.
            const JorvVArray blank(1);
            UpdateChangesActuatorStatusHistory(blank, 0, 0);
            UpdateChangesActuatorModeHistory(blank, 0, 0);
            UpdateChangesActuatorFeedbackHistory(blank, 0, 0);
            UpdateChangesMappedProfileHistory(blank, 0, 0);
            UpdateChangesScannerProfileHistory(blank, 0, 0);
        }
        m_scannerProfileStatistics->initialize2DStatistics(0, 0, 0);
    }
    if (m_mappedProfileStatistics)
        m_mappedProfileStatistics->initialize2DStatistics(0, 0, 0);
}

void CdControlInstance::MachineSheetBreakTimerTriggered()
{
    // The change must outlast the confirmation time. If the signal has returned to the accepted
    // state by then, both flags agree and the flicker has no effect.
    if (m_machineSheetBreakPending == m_machineSheetBreak)
        return;
    if (jvl::BridgePublication *tag = Tag(QStringLiteral(".Machine.SheetBreak"))) {
        m_machineSheetBreak = m_machineSheetBreakPending;
        jvl::UpdateValue(tag, m_machineSheetBreak, 0);
    }
    if (m_machineSheetBreakPending) {
        AddLogEntry(QStringLiteral("*** sheet break indicated by QCS/DCS ***"));
        m_scannerProfileTimeoutTimer.stop();
        ApplySheetBreak();
    } else {
        AddLogEntry(QStringLiteral("^^^ paper on reel indicated by QCS/DCS ^^^"));
        // A timeout of practically 0 switches the profile supervision off. Otherwise it starts
        // afresh here, because a sheet break has stopped it.
        if (m_scannerProfileTimeout > 1e-6)
            StartTimer(m_scannerProfileTimeoutTimer, m_scannerProfileTimeout);
    }
}

void CdControlInstance::ScannerProfileDelayTriggered()
{
    // At a mixing of 0 or 1 the profile is calculated when the delay expires. In between, at 0.5
    // for instance, expiry is logged as a failed synchronization of the raw arrays and nothing is
    // calculated.
    if (m_scannerProfileMixing <= 1e-6 || m_scannerProfileMixing >= 0.999999)
        CalculateScannerProfile();
    else
        AddLogEntry(QStringLiteral("*** scanner profile raw array synchronization failure ***"));
}

void CdControlInstance::SimulationScannerCycleTimerTriggered()
{
    // Only the tag is advanced here. m_lastScannerHeartBeat follows when
    // TakeScannerLinkHeartBeat() receives the new number.
    if (jvl::BridgePublication *tag = Tag(QStringLiteral(".Scanner.Link.HeartBeat")))
        tag->Update(QVariant(m_lastScannerHeartBeat + 1), 0, QStringLiteral("publisher"));
    CalculateScannerSimulation();
}

void CdControlInstance::ActuatorSystemCycleTimerTriggered()
{
    jvl::BridgePublication *tag = Tag(QStringLiteral(".Actuator.Link.HeartBeat"));
    // The heartbeat is made up only for actuators without real feedbacks, and then only if the tag
    // has no subscription or the simulated scanner is on. The virtual positions are calculated on
    // every tick regardless.
    if (m_actuatorNoRealFeedbacks && tag
        && (!tag->getSubscription() || m_simulationScannerCycleTime >= 1.0))
        tag->Update(QVariant(m_lastActuatorHeartBeat + 1), 0, QStringLiteral("publisher"));
    CalculateVirtualPositions();
}

} // namespace cdcontrol
