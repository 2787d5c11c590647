/*
 * Base state of a serial actuator instance: it sizes and resets the per-zone arrays, maps zones to
 * bus addresses, records failures and runs the event queue. SetSystem fixes the rack size, and
 * SetZoneCount then uses it for the rack count, the presence list and the default speed, so the
 * system should be set first. A silent line goes through MarkZoneFailed or MarkAllZonesFailed, and
 * RestartSequencer sends the sequencer back to configuration. Derived classes hook in through
 * ResizeZoneArrays, ProcessEvent and EventLog.
 */
#include "jserialcommon.h"

#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {

namespace {

const char *const kEventNames[] = {
    "invalid event",     "link connected",   "link disconnected",
    "poll triggered",    "reply received",   "receive timeout",
    "response timeout",  "commands received", "setpoints received",
};
// EventName indexes the table by event code, so an enumerator added without a name stops the build
// instead of shifting the names or reading past the end.
static_assert(sizeof(kEventNames) / sizeof(kEventNames[0]) == int(JSerialEvent::Count),
              "one name per event");

constexpr int kStatusOk = int(ActuatorStatus::Ok);
constexpr int kStatusNoResponse = int(ActuatorStatus::NoResponse);
// Presence entries: one per bus address a single system can use, 500 in rack systems.
constexpr int kPresenceEntries = 252;
constexpr int kRackPresenceEntries = 500;
constexpr double kDefaultDifferenceMax = 1.0;
constexpr double kDefaultTemperatureLimit = 55.0;

} // namespace

JSerialCommon::JSerialCommon()
{
    // Sized by the alarm layout, not by the zone count, which is why it is filled here and
    // SetZoneCount leaves it alone.
    ResetArray(alarmData, ActuatorAlarmLayout.size, 0);
}

JSerialCommon::~JSerialCommon() = default;

const char *JSerialCommon::EventName(JSerialEvent event)
{
    const int code = int(event);
    // A code outside the enumeration, negative ones included, gets the name of entry 0.
    return code >= 0 && code < int(JSerialEvent::Count) ? kEventNames[code] : kEventNames[0];
}

void JSerialCommon::SetSystem(int system)
{
    actuatorSystem = system;
    cardsPerRack = IsGroupedSystem() ? 4 : 1;
    // A card serves 8 zones, so a grouped system has 4 x 8 = 32 zones per rack and the others have
    // 8.
    zonesPerRack = 8 * cardsPerRack;
    // Rounds up so that a partly filled rack counts: 10 zones at 8 per rack give (10 + 7) / 8 = 2
    // racks.
    nbrRacks = (nbrZones + zonesPerRack - 1) / zonesPerRack;
}

void JSerialCommon::SetZoneCount(int zones)
{
    nbrZones = zones;
    // Must precede the per-rack master arrays below, which take their size from it.
    nbrRacks = (zones + zonesPerRack - 1) / zonesPerRack;
    ResetArray(positionSetpoints, zones, 0.0);
    ResetArray(writePositions, zones, 0.0);
    ResetArray(writeParameters, zones, QString());
    ResetArray(commands, zones, 0);
    ResetArray(actuatorDisable, zones, false);
    ResetArray(positions, zones, 0.0);
    ResetArray(temperatures, zones, 0.0);
    ResetArray(rawPositions, zones, 0.0);
    ResetArray(retries, zones, 0);
    ResetArray(statuses, zones, simulation ? kStatusOk : kStatusNoResponse);

    // One address per zone, zone n at address n, as the address table's tag starts.
    setupAddressTable.resize(zones);
    setupReverseAddressTable.resize(zones);
    for (int i = 0; i < zones; ++i) {
        setupAddressTable[i] = i + 1;
        setupReverseAddressTable[i] = i + 1;
    }
    ResetArray(appliedActuatorDisable, zones, false);
    // The same array holds power cycles on the ModuleTherm IR racks, hence the other default
    // there: 250 at 50 Hz, but 200 elsewhere.
    ResetArray(setSpeed, zones, IsThermIrRack() ? DefaultPowerCycles() : 200);
    // The three phases in groups of four zones, as the trigger delay's tag starts.
    setTriggerDelay.resize(zones);
    for (int i = 0; i < zones; ++i)
        setTriggerDelay[i] = (i / 4) % 3;
    ResetArray(setInitSpeed, zones, 200);
    ResetArray(setLaggingMax, zones, 0.1);
    ResetArray(setUseEncoder, zones, true);
    ResetArray(setMotorCurrent, zones, 100.0);
    ResetArray(setTemperatureLimit, zones, kDefaultTemperatureLimit);
    ResetArray(setLvdtModeEnable, zones, true);
    ResetArray(setDifferenceMax, zones, kDefaultDifferenceMax);
    ResetArray(setRotationRange, zones, 0);
    ResetArray(calibrationSelectZones, zones, false);

    const QString noVersion = QStringLiteral("?.??");
    ResetArray(actInitStatus, zones, 0);
    ResetArray(actStatusBits, zones, 0);
    ResetArray(actSpeed, zones, 0);
    ResetArray(actLaggingMax, zones, 0.0);
    ResetArray(actEncoderUsed, zones, true);
    ResetArray(actCurrentPhase1, zones, 0.0);
    ResetArray(actCurrentPhase2, zones, 0.0);
    ResetArray(actVoltage, zones, 0.0);
    ResetArray(actTemperatureLimit, zones, 0.0);
    ResetArray(actVersionROM, zones, noVersion);
    ResetArray(actVersionRAM, zones, noVersion);
    ResetArray(actSerialNumber, zones, 0);
    // 0 means that no serial number is kept. While the whole list is 0, PlanMoves finds no home
    // for an actuator and moves none.
    ResetArray(setSerialNumber, zones, 0);
    ResetArray(actTriggerDelay, zones, 0);
    ResetArray(actWaveRatio, zones, 0.0);
    ResetArray(actSupplyFrequency, zones, 0);
    ResetArray(actMasterStatus, nbrRacks, 0);
    ResetArray(actMasterVersion, nbrRacks, noVersion);
    ResetArray(actMasterSerialNbr, nbrRacks, 0);
    // The rack types the masters reported stay; racks added get an empty text.
    actMasterRackType.resize(nbrRacks);
    ResetArray(actActuatorNumber, zones, 0);
    ResetArray(actProductionCode, zones, QStringLiteral("????????"));
    ResetArray(actPositionOffsLow, zones, 0.0);
    ResetArray(actPositionOffsHigh, zones, 0.0);
    ResetArray(actPositionOffsBlock, zones, 0.0);
    ResetArray(actADConverterSlope, zones, 0.0);
    ResetArray(actADConverterOffset, zones, 0.0);
    ResetArray(actLvdtPosition, zones, 0.0);
    ResetArray(actLvdtRawPosition, zones, 0.0);
    ResetArray(actLvdtSlope, zones, 0.0);
    ResetArray(actLvdtOffset, zones, 0.0);
    ResetArray(actLvdtSetup, zones, 0.0);
    ResetArray(actRotationRange, zones, 0);

    ResetArray(communicating, zones, false);
    ResetArray(configurationRead, zones, false);
    ResetArray(rebooted, zones, false);
    ResetArray(positioningState, zones, 0);
    ResetArray(noCurrentCount, zones, 0);
    ResetArray(lastPositionSetpoint, zones, 0.0);
    ResetArray(sentSetpoint, zones, 0.0);
    ResetArray(initRequired, zones, false);
    ResetArray(lastUseEncoder, zones, true);
    ResetArray(lastMotorCurrent, zones, 0.0);
    ResetArray(lvdtSetupWritten, zones, false);
    ResetArray(downloadVerified, zones, false);
    // Sized by the system type and not by the zones, because addresses beyond the zones have
    // entries too.
    ResetArray(present, IsRackSystem() ? kRackPresenceEntries : kPresenceEntries, false);
    assignedPresentCount = 0;
    totalPresentCount = 0;
    // Called last, so that an override finds the new zone count, rack count and common arrays in
    // place.
    ResizeZoneArrays();
}

int JSerialCommon::DefaultPowerCycles() const
{
    // The frequency is 50 or 60 once its handler ran; anything else counts as 50.
    const int frequency = setupSupplyFrequency > 0 ? setupSupplyFrequency : 50;
    // The integer division drops the incomplete period: 50 gives 5 x 50 = 250 and 60 gives 4 x 60
    // = 240.
    return (255 / frequency) * frequency;
}

bool JSerialCommon::QueueActuatorCommand(int command, int actuator)
{
    QMutexLocker lock(&commandMutex);
    // Appended without a check for duplicates, so a command queued twice is held twice.
    actuatorCommandQueue.append(JSerialQueuedCommand{command, actuator});
    return true;
}

int JSerialCommon::BusAddress(int target) const
{
    // Targets that are no zone, such as the broadcast or a rack master, pass through unchanged, so
    // callers can hand over either kind.
    return IsZone(target) && target <= setupAddressTable.size() ? setupAddressTable[target - 1] : target;
}

int JSerialCommon::ReplyZone(int address) const
{
    if (IsZone(address) && address <= setupReverseAddressTable.size())
        return setupReverseAddressTable[address - 1];
    return address;
}

void JSerialCommon::MarkZoneFailed(int zone)
{
    if (!IsZone(zone) || zone > statuses.size())
        return;
    // Tested before the text is built, so that a failing line costs no string formatting at lower
    // trace levels.
    if (TraceLevel() >= 4)
        EventLog(4, QStringLiteral("*** communication failed, actuator zone #%1 disabled ***").arg(zone));
    if (zone <= communicating.size())
        communicating[zone - 1] = false;
    statuses[zone - 1] = kStatusNoResponse;
}

void JSerialCommon::MarkAllZonesFailed()
{
    // Only the log line depends on the link; the zones are marked failed in either case.
    if (linkConnected)
        EventLog(2, QStringLiteral("*** communication failed, disabling all actuators ***"));
    actualInfoCursor = 0;
    for (int zone = 1; zone <= nbrZones; ++zone)
        MarkZoneFailed(zone);
}

void JSerialCommon::RestartSequencer()
{
    configurationIndex = 0;
    zoneCursor = 1;
    pendingCommandStep = 1;
    // A download cut off by the silence is not flashed again on its own: the operator asks
    // for it anew, and the zones are initialised after the configuration.
    if (firmwareDownloadStep > 0) {
        EventLog(1, QStringLiteral("*** firmware download abandoned, request it again ***"));
        firmwareDownloadStep = 0;
        // Stays set until step 1 of ConfigureActuators consumes it and sends the run memory and
        // time-out commands, so a further restart before that does not lose it.
        downloadAbandoned = true;
    }
    configurationStep = 1;
    sequencerState = 1;
}

void JSerialCommon::ClearPresence()
{
    // The counts go to zero together with the entries: ReadSerialNumbers takes a total of 0 as no
    // actuator present and returns to step 1.
    assignedPresentCount = 0;
    totalPresentCount = 0;
    for (bool &entry : present)
        entry = false;
}

void JSerialCommon::PostEvent(JSerialEvent event)
{
    if (event == JSerialEvent::Invalid)
        return;
    // Queued before the lock is tried, so that a nested post is already in the queue when it
    // returns and the outer loop finds it.
    m_events.enqueue(event);
    // Every post comes from the instance's thread: a held mutex means a post from within
    // the processing of an earlier event, which goes on with this one next.
    if (!m_eventMutex.tryLock()) {
        EventLog(1, QStringLiteral("event mutex was already locked.."));
        return;
    }
    // The queue is tested again after each event. If processing A posts B, A is finished first and
    // B follows in the same loop.
    while (!m_events.isEmpty()) {
        const JSerialEvent next = m_events.dequeue();
        // The bit is set before ProcessEvent runs and stays set until ClearEventFlags removes it.
        m_eventFlags |= 1u << int(next);
        // Nine binary digits, one for each code from 0 to 8: ReplyReceived (4) alone shows as
        // 000010000.
        EventLog(4, QStringLiteral("event flags: '%1' received event: '%2'")
                        .arg(m_eventFlags, 9, 2, QLatin1Char('0'))
                        .arg(QLatin1String(EventName(next))));
        ProcessEvent(next);
    }
    m_eventMutex.unlock();
}

void JSerialCommon::EventLogRepeated(int level, const QString &kind, const QString &text) const
{
    const QString line = m_repeatedLines.take(kind, text);
    // A null line means that this repeat is only counted, not written.
    if (!line.isNull())
        EventLog(level, line);
}

void JSerialCommon::EndEventRepeats() const
{
    if (m_soundReply)
        m_repeatedLines.endQuiet();
    // Each sound reply is used up by one call; without a new NoteSoundReply the next call leaves
    // the counts running.
    m_soundReply = false;
}

} // namespace jvl
