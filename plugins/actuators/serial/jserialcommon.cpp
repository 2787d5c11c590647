#include "jserialcommon.h"

#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {

namespace {

const char *const kEventNames[] = {
    "invalid event",     "link connected",   "link disconnected",
    "poll triggered",    "reply received",   "receive timeout",
    "response timeout",  "commands received", "setpoints received",
};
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
    ResetZones(alarmData, ActuatorAlarmLayout.size, 0);
}

JSerialCommon::~JSerialCommon() = default;

const char *JSerialCommon::EventName(JSerialEvent event)
{
    const int code = int(event);
    return code >= 0 && code < int(JSerialEvent::Count) ? kEventNames[code] : kEventNames[0];
}

void JSerialCommon::SetSystem(int system)
{
    actuatorSystem = system;
    cardsPerRack = IsGroupedSystem() ? 4 : 1;
    zonesPerRack = 8 * cardsPerRack;
}

void JSerialCommon::SetZoneCount(int zones)
{
    nbrZones = zones;
    nbrRacks = zonesPerRack > 0 ? (zones + zonesPerRack - 1) / zonesPerRack : 0;
    ResetZones(positionSetpoints, zones, 0.0);
    ResetZones(writePositions, zones, 0.0);
    ResetZones(writeParameters, zones, QString());
    ResetZones(commands, zones, 0);
    ResetZones(actuatorDisable, zones, false);
    ResetZones(positions, zones, 0.0);
    ResetZones(temperatures, zones, 0.0);
    ResetZones(rawPositions, zones, 0.0);
    ResetZones(retries, zones, 0);
    ResetZones(statuses, zones, simulation ? kStatusOk : kStatusNoResponse);

    // One address per zone, zone n at address n, as the address table's tag starts.
    setupAddressTable.resize(zones);
    setupReverseAddressTable.resize(zones);
    for (int i = 0; i < zones; ++i) {
        setupAddressTable[i] = i + 1;
        setupReverseAddressTable[i] = i + 1;
    }
    ResetZones(appliedActuatorDisable, zones, false);
    ResetZones(setSpeed, zones, IsThermIrRack() ? DefaultPowerCycles() : 200);
    // The three phases in groups of four zones, as the trigger delay's tag starts.
    setTriggerDelay.resize(zones);
    for (int i = 0; i < zones; ++i)
        setTriggerDelay[i] = (i / 4) % 3;
    ResetZones(setInitSpeed, zones, 200);
    ResetZones(setLaggingMax, zones, 0.1);
    ResetZones(setUseEncoder, zones, true);
    ResetZones(setMotorCurrent, zones, 100.0);
    ResetZones(setTemperatureLimit, zones, kDefaultTemperatureLimit);
    ResetZones(setLvdtModeEnable, zones, true);
    ResetZones(setDifferenceMax, zones, kDefaultDifferenceMax);
    ResetZones(setRotationRange, zones, 0);
    ResetZones(calibrationSelectZones, zones, false);
    ResetZones(targetPositions, zones, 0.0);
    ResetZones(lastRequestedSetpoints, zones, 0.0);

    const QString noVersion = QStringLiteral("?.??");
    ResetZones(actInitStatus, zones, 0);
    ResetZones(actStatusBits, zones, 0);
    ResetZones(actSpeed, zones, 0);
    ResetZones(actLaggingMax, zones, 0.0);
    ResetZones(actEncoderUsed, zones, true);
    ResetZones(actCurrentPhase1, zones, 0.0);
    ResetZones(actCurrentPhase2, zones, 0.0);
    ResetZones(actVoltage, zones, 0.0);
    ResetZones(actTemperatureLimit, zones, 0.0);
    ResetZones(actVersionROM, zones, noVersion);
    ResetZones(actVersionRAM, zones, noVersion);
    ResetZones(actSerialNumber, zones, 0);
    ResetZones(actTriggerDelay, zones, 0);
    ResetZones(actWaveRatio, zones, 0.0);
    ResetZones(actSupplyFrequency, zones, 0);
    ResetZones(actMasterStatus, nbrRacks, 0);
    ResetZones(actMasterVersion, nbrRacks, noVersion);
    ResetZones(actMasterSerialNbr, nbrRacks, 0);
    ResetZones(actMasterRackType, nbrRacks, QStringLiteral("??"));
    ResetZones(actActuatorNumber, zones, 0);
    ResetZones(actProductionCode, zones, QStringLiteral("????????"));
    ResetZones(actPositionOffsLow, zones, 0.0);
    ResetZones(actPositionOffsHigh, zones, 0.0);
    ResetZones(actPositionOffsBlock, zones, 0.0);
    ResetZones(actADConverterSlope, zones, 0.0);
    ResetZones(actADConverterOffset, zones, 0.0);
    ResetZones(actLvdtPosition, zones, 0.0);
    ResetZones(actLvdtRawPosition, zones, 0.0);
    ResetZones(actLvdtSlope, zones, 0.0);
    ResetZones(actLvdtOffset, zones, 0.0);
    ResetZones(actLvdtSetup, zones, 0.0);
    ResetZones(actRotationRange, zones, 0);

    ResetZones(communicating, zones, false);
    ResetZones(configurationRead, zones, false);
    ResetZones(rebooted, zones, false);
    ResetZones(positioningState, zones, 0);
    ResetZones(noCurrentCount, zones, 0);
    ResetZones(lastPositionSetpoint, zones, 0.0);
    ResetZones(sentSetpoint, zones, 0.0);
    ResetZones(downloadVerified, zones, false);
    ResetZones(present, IsRackSystem() ? kRackPresenceEntries : kPresenceEntries, false);
    assignedPresentCount = 0;
    totalPresentCount = 0;
    ResizeZoneArrays();
}

int JSerialCommon::DefaultPowerCycles() const
{
    // The frequency is 50 or 60 once its handler ran; anything else counts as 50.
    const int frequency = setupSupplyFrequency > 0 ? setupSupplyFrequency : 50;
    return (255 / frequency) * frequency;
}

bool JSerialCommon::QueueActuatorCommand(int command, int actuator)
{
    QMutexLocker lock(&commandMutex);
    actuatorCommandQueue.append(JSerialQueuedCommand{command, actuator});
    return true;
}

int JSerialCommon::BusAddress(int target) const
{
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
    if (TraceLevel() >= 4)
        EventLog(4, QStringLiteral("*** communication failed, actuator zone #%1 disabled ***").arg(zone));
    if (zone <= communicating.size())
        communicating[zone - 1] = false;
    statuses[zone - 1] = kStatusNoResponse;
}

void JSerialCommon::MarkAllZonesFailed()
{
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
    // A pending firmware download starts over; none is armed here.
    if (firmwareDownloadStep > 0)
        firmwareDownloadStep = 1;
    configurationStep = 1;
    sequencerState = 1;
}

void JSerialCommon::ClearPresence()
{
    assignedPresentCount = 0;
    totalPresentCount = 0;
    for (bool &entry : present)
        entry = false;
}

void JSerialCommon::PostEvent(JSerialEvent event)
{
    if (event == JSerialEvent::Invalid)
        return;
    m_events.enqueue(event);
    // Every post comes from the instance's thread: a held mutex means a post from within
    // the processing of an earlier event, which goes on with this one next.
    if (!m_eventMutex.tryLock()) {
        EventLog(1, QStringLiteral("event mutex was already locked.."));
        return;
    }
    while (!m_events.isEmpty()) {
        const JSerialEvent next = m_events.dequeue();
        m_eventFlags |= 1u << int(next);
        EventLog(4, QStringLiteral("event flags: '%1' received event: '%2'")
                        .arg(m_eventFlags, 9, 2, QLatin1Char('0'))
                        .arg(QLatin1String(EventName(next))));
        ProcessEvent(next);
    }
    m_eventMutex.unlock();
}

} // namespace jvl
