#ifndef JVL_JSERIALCOMMON_H
#define JVL_JSERIALCOMMON_H

#include <jorvlib/driverarrays.h>

#include <QtCore/QMutex>
#include <QtCore/QQueue>
#include <QtCore/QString>
#include <QtCore/QVarLengthArray>

namespace jvl {

// Resizes a per-zone array to n elements, each the value.
template <typename Array, typename T>
void ResetZones(Array &array, int n, const T &value)
{
    array.resize(n);
    for (auto &element : array)
        element = value;
}

// The events of an instance. Only the legacy line systems (15 and 16) are driven by them;
// each has a bit (1 << code) in the event flag word.
enum class JSerialEvent {
    Invalid = 0,
    LinkConnected,
    LinkDisconnected,
    PollTriggered,
    ReplyReceived,
    ReceiveTimeout,
    ResponseTimeout,
    CommandsReceived,
    SetpointsReceived,
    Count
};

// What both protocols and the instance share: the actuator system, zone and rack counts,
// the link timing, the per-zone arrays every protocol fills and the event queue.
// Lives in the instance's thread.
class JSerialCommon
{
public:
    JSerialCommon();
    virtual ~JSerialCommon();

    static const char *EventName(JSerialEvent event);

    // Sets the system type and the rack size that follows from it (G).
    void SetSystem(int system);
    // Sets the zone count and the rack count, and resets every common per-zone array:
    // set-points, write positions, commands 0, statuses 2 (OK) when simulating, else 9
    // (no response); then ResizeZoneArrays.
    void SetZoneCount(int zones);
    bool IsRackSystem() const { return actuatorSystem >= 10 && actuatorSystem <= 14; }
    bool IsLegacySystem() const { return actuatorSystem == 15 || actuatorSystem == 16; }
    // Grouped systems report one presence bit for four addresses.
    bool IsGroupedSystem() const { return actuatorSystem >= 10 && actuatorSystem <= 12; }

    // Queues the event and, unless an event is being processed (a post from within
    // ProcessEvent), processes the queue in posting order. Nothing is lost: a post that
    // finds the queue busy only queues, and the running post processes it next.
    void PostEvent(JSerialEvent event);
    unsigned int EventFlags() const { return m_eventFlags; }
    void ClearEventFlags(unsigned int bits) { m_eventFlags &= ~bits; }

    int actuatorSystem = 3;
    int nbrZones = 10;
    int cardsPerRack = 1;
    int zonesPerRack = 8;
    int nbrRacks = 0;
    bool simulation = true;

    JorvDoubleArray positionSetpoints;
    JorvDoubleArray writePositions;
    QVarLengthArray<QString, 256> writeParameters;
    JorvIntArray commands;
    JorvBoolArray actuatorDisable;
    JorvDoubleArray positions;
    JorvIntArray statuses;
    JorvIntArray retries;
    JorvDoubleArray temperatures;
    JorvDoubleArray rawPositions;
    JorvIntArray alarmData;

    int pollCycle = 5000;
    int linkTimeout = 10000;
    bool linkConnected = false;
    int heartBeat = 0;
    bool actuatorsReady = false;
    bool communicationOk = false;

    // ---- Block protocol: what the reply parser and the receiver keep. Arrays named after
    // a tag hold that tag's values (".Act.StatusBits": actStatusBits); the others are the
    // protocol's own per-zone state. Sized by SetZoneCount (per zone, per rack, presence).
    using TextArray = QVarLengthArray<QString, 256>;

    // Setup values the parser reads (the setup tags keep them up to date).
    JorvIntArray setupAddressTable;  // bus address of each zone, 1 to N
    JorvIntArray addressToZone;      // zone of each bus address 1 to N (entry address - 1), 0 none
    double setupPositionSlope = 100.0;
    double setupPositionOffset = 20.0;
    double setupPositionDeadBand = 0.1;
    double setupHighTempHysteresis = 0.1;
    double setupCommonLvdtSlope = 1.56;
    bool setupAbsoluteMeasurement = false;
    bool setupEStopEnable = false;
    bool setupLrcBlockCheck = false;
    int setupOperationMode = 1;
    int setupCurrentSenseCycles = 10;
    QString setupProductionCodeList;
    JorvBoolArray setLvdtModeEnable;
    JorvDoubleArray setDifferenceMax;
    JorvDoubleArray setTemperatureLimit;
    JorvIntArray setTriggerDelay;

    // Zone states.
    JorvIntArray actStatusBits;  // ActuatorCardStatusBits words
    JorvBoolArray communicating;
    JorvBoolArray configurationRead;
    JorvBoolArray rebooted;
    JorvIntArray positioningState;  // 0 idle, 1 requested, 2 running, 3 manual, 4 error
    JorvIntArray noCurrentCount;    // status replies without motor current, up to 50
    JorvDoubleArray lastPositionSetpoint;
    JorvDoubleArray sentSetpoint;

    // Presence: entry zone - 1 for the zones, entry address - 1 beyond them.
    JorvBoolArray present;
    int assignedPresentCount = 0;
    int totalPresentCount = 0;

    // Rack masters.
    JorvIntArray actMasterStatus;
    int masterStatusCount = 0;
    int actBreakerTripped = 0;
    int actSystemRetracted = 0;
    TextArray actMasterRackType;
    TextArray actMasterVersion;
    JorvUIntArray actMasterSerialNbr;

    // Measurements and configuration read from the actuators.
    JorvDoubleArray actLaggingMax;
    JorvBoolArray actEncoderUsed;
    JorvIntArray actSpeed;
    JorvDoubleArray actVoltage;
    JorvDoubleArray actCurrentPhase1;
    JorvDoubleArray actCurrentPhase2;
    TextArray actVersionROM;
    TextArray actVersionRAM;
    JorvBoolArray downloadVerified;
    TextArray actProductionCode;
    JorvIntArray actRotationRange;
    JorvDoubleArray actWaveRatio;
    JorvIntArray actTriggerDelay;
    JorvIntArray actSupplyFrequency;
    JorvUIntArray actSerialNumber;
    JorvDoubleArray actPositionOffsHigh;
    JorvDoubleArray actPositionOffsLow;
    JorvDoubleArray actPositionOffsBlock;
    JorvIntArray actADConverterOffset;
    JorvIntArray actADConverterSlope;
    JorvDoubleArray actTemperatureLimit;
    JorvIntArray actActuatorNumber;
    JorvIntArray actLvdtOffset;
    JorvDoubleArray actLvdtSlope;
    JorvIntArray actLvdtSetup;
    JorvDoubleArray actLvdtPosition;
    JorvDoubleArray actLvdtRawPosition;
    int actHeatingUpTime = 0;
    int actOperationMode = 0;
    int actCurrentSenseCycles = 0;

    // The last parsed reply: its zone (or raw address) and character; whether its data
    // failed a check.
    int replyActuator = 0;
    unsigned char replyCommandChar = 0;
    bool dataInvalid = false;

    // Where the command sequencer stands; RestartSequencer sets the start.
    int sequencerStep = 0;
    int configurationStep = 1;
    int configurationIndex = 0;
    int zoneCursor = 1;
    int pendingCommandStep = 1;
    int downloadStep = 1;
    int actualInfoCursor = 0;

    // G: 32 in the grouped rack systems 10 to 12, else 8.
    int ActuatorsPerRack() const { return zonesPerRack; }
    bool IsZone(int z) const { return z >= 1 && z <= nbrZones; }
    // The bus address of a zone, or the target itself when it is no zone.
    int BusAddress(int target) const;
    // The zone of a bus address, or the address itself when no zone holds it.
    int ReplyZone(int address) const;

    // Clears the zone's Communicating flag and sets its status to 9 (no response).
    void MarkZoneFailed(int zone);
    // Every zone failed; the actual-information cursor starts over.
    void MarkAllZonesFailed();
    // The sequencer starts over at step 1, configuration first.
    void RestartSequencer();
    // No actuator present.
    void ClearPresence();

protected:
    // The per-zone arrays of a derived class, sized to nbrZones.
    virtual void ResizeZoneArrays() {}
    // One event of the queue, with its bit already set in the flag word.
    virtual void ProcessEvent(JSerialEvent event) { Q_UNUSED(event); }
public:
    // Log line of the event queue and the block protocol at the level.
    virtual void EventLog(int level, const QString &text) const = 0;
    // The verbose level, so that costly trace lines are built only when they are shown.
    virtual int TraceLevel() const { return 4; }

private:
    QMutex m_eventMutex;
    QQueue<JSerialEvent> m_events;
    unsigned int m_eventFlags = 0;
};

} // namespace jvl

#endif // JVL_JSERIALCOMMON_H
