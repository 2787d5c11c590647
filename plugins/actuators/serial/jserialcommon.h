#ifndef JVL_JSERIALCOMMON_H
#define JVL_JSERIALCOMMON_H

#include <jorvlib/driverarrays.h>

#include <jorvcore/base/jorvstringarray.h>
#include <jorvcore/base/logtext.h>
#include <jorvlib/random15.h>

#include <QtCore/QMutex>
#include <QtCore/QQueue>
#include <QtCore/QReadWriteLock>
#include <QtCore/QString>
#include <QtCore/QVarLengthArray>
#include <QtCore/QVector>

namespace jvl {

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

// One command queued for one actuator (numbered from 1).
struct JSerialQueuedCommand
{
    int command = 0;
    int actuator = 0;
    bool operator==(const JSerialQueuedCommand &other) const
    {
        return command == other.command && actuator == other.actuator;
    }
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

    // Sets the system type and the rack size that follows from it (G), and the rack count
    // of the zones in force.
    void SetSystem(int system);
    // Sets the zone count and the rack count, and resets every common per-zone array:
    // set-points, write positions, commands 0, statuses 2 (OK) when simulating, else 9
    // (no response); then ResizeZoneArrays.
    void SetZoneCount(int zones);
    bool IsRackSystem() const { return actuatorSystem >= 10 && actuatorSystem <= 14; }
    bool IsLegacySystem() const { return actuatorSystem == 15 || actuatorSystem == 16; }
    // The ModuleTherm IR racks, whose speed array holds power cycles.
    bool IsThermIrRack() const { return actuatorSystem == 11 || actuatorSystem == 12; }
    // (255 / F) x F: the power cycles that fit a whole number of supply periods.
    int DefaultPowerCycles() const;

    // Queues the command for the actuator (numbered from 1) in the queue of actuator
    // commands, under the command-queue lock; true when queued.
    virtual bool QueueActuatorCommand(int command, int actuator);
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

    // Settings of the setup tags, named after their tags; the built-in values hold until
    // the tag's handler takes the stored or written value.
    bool setupActuatorAutoEnable = true;
    double setupPositionSlope = 100.0;
    double setupPositionOffset = 20.0;
    double setupPositionDeadBand = 0.1;
    double setupPositionDeltaMax = 10.0;
    int setupPositionNbrRetries = 5;
    double setupPositionMinimum = 0.0;
    double setupPositionMaximum = 100.0;
    QString setupFirmwareFileName = QStringLiteral("firmware.bin");
    QString setupProductionCodeList;
    bool setupLrcBlockCheck = false;
    bool setupDisableResetControls = false;
    bool setupDisableWritePosition = false;
    bool setupDistanceCheckActive = false;
    bool setupBendingCheckActive = false;
    bool setupAbsoluteMeasurement = false;
    double setupCommonLvdtSlope = 1.56;
    double setupPositionStepMax = 3.0;
    bool setupEStopEnable = false;
    double setupHighTempHysteresis = 0.1;
    int setupOperationMode = 1;
    int setupCurrentSenseCycles = 10;
    int setupSupplyFrequency = 50;
    int setupHeatingUpTime = 10;
    int setupTimeConstant = 600;

    // Per-zone set-points and settings. setupAddressTable holds the address of each zone,
    // setupReverseAddressTable the zone (from 1) of each address; 0 is unassigned.
    JorvIntArray setupAddressTable;
    JorvIntArray setupReverseAddressTable;
    JorvBoolArray appliedActuatorDisable;  // the zone modes last acted upon
    JorvIntArray setSpeed;                 // power cycles for the ModuleTherm IR racks
    JorvIntArray setTriggerDelay;
    JorvIntArray setInitSpeed;
    JorvDoubleArray setLaggingMax;
    JorvBoolArray setUseEncoder;
    JorvDoubleArray setMotorCurrent;
    JorvDoubleArray setTemperatureLimit;
    JorvBoolArray setLvdtModeEnable;
    JorvDoubleArray setDifferenceMax;
    JorvIntArray setRotationRange;
    JorvBoolArray calibrationSelectZones;
    // Guards positionSetpoints between the handler and the sequencer.
    QReadWriteLock setpointLock{QReadWriteLock::Recursive};

    // Actual data as the protocols read it; published by UpdateActualData.
    int actNbrZones = 0;  // auto-determined
    JorvIntArray actInitStatus;
    JorvIntArray actStatusBits;
    JorvIntArray actSpeed;  // power cycles for the ModuleTherm IR racks
    JorvDoubleArray actLaggingMax;
    JorvBoolArray actEncoderUsed;
    JorvDoubleArray actCurrentPhase1;
    JorvDoubleArray actCurrentPhase2;
    JorvDoubleArray actVoltage;
    JorvDoubleArray actTemperatureLimit;
    JorvStringArray actVersionROM;
    JorvStringArray actVersionRAM;
    JorvIntArray actSerialNumber;
    JorvIntArray setSerialNumber;  // the serial numbers of the last complete read, kept
    int actOperationMode = 0;
    int actCurrentSenseCycles = 0;
    int actHeatingUpTime = 0;
    JorvIntArray actTriggerDelay;
    JorvDoubleArray actWaveRatio;
    JorvIntArray actSupplyFrequency;
    int actBreakerTripped = 1;
    int actSystemRetracted = 1;
    JorvIntArray actMasterStatus;      // per rack
    JorvStringArray actMasterVersion;  // per rack
    JorvIntArray actMasterSerialNbr;   // per rack
    JorvStringArray actMasterRackType; // per rack
    JorvIntArray actActuatorNumber;
    JorvStringArray actProductionCode;
    JorvDoubleArray actPositionOffsLow;
    JorvDoubleArray actPositionOffsHigh;
    JorvDoubleArray actPositionOffsBlock;
    JorvDoubleArray actADConverterSlope;
    JorvDoubleArray actADConverterOffset;
    JorvDoubleArray actLvdtPosition;
    JorvDoubleArray actLvdtRawPosition;
    JorvDoubleArray actLvdtSlope;
    JorvDoubleArray actLvdtOffset;
    JorvDoubleArray actLvdtSetup;
    JorvIntArray actRotationRange;

    // The block sequencer's step (0 to 14) as the write handlers restart it.
    int sequencerState = 0;
    int initLimit = 0;
    int initStep = 0;
    int initStartStep = 0;
    // 0: no firmware download pending. Armed only by an explicit download command (21),
    // never by a restart of the sequencer.
    int firmwareDownloadStep = 0;
    // A download cut off by a receive time-out: the configuration switches the actuators
    // back to their run memory and time-outs.
    bool downloadAbandoned = false;
    // Commands queued for single actuators, in queuing order, and those the reply parser
    // answers replies with; the sequencer sends them one at a time, each with its reply wait.
    QVector<JSerialQueuedCommand> actuatorCommandQueue;
    QMutex commandMutex{QMutex::Recursive};
    // The simulation's draws (set-points at a first start).
    algo::Random15 simulationRandom;

    int pollCycle = 5000;
    int linkTimeout = 10000;
    bool linkConnected = false;
    int heartBeat = 0;
    bool actuatorsReady = false;
    bool communicationOk = false;
    // The heartbeat counts while connected, replies arrive and a complete poll cycle has
    // made the actuators ready.
    bool HeartBeatCounts() const { return linkConnected && communicationOk && actuatorsReady; }

    // ---- Block protocol: what the reply parser and the receiver keep besides the tag
    // arrays above (".Act.StatusBits": actStatusBits); sized by SetZoneCount.
    using TextArray = JorvStringArray;

    // Zone states.
    JorvBoolArray communicating;
    JorvBoolArray configurationRead;
    JorvBoolArray rebooted;
    JorvIntArray positioningState;  // 0 idle, 1 requested, 2 running, 3 manual, 4 error
    JorvIntArray noCurrentCount;    // status replies without motor current, up to 50
    // The set-point state of positioning, under setpointLock: the set-point of the last
    // positioning request, and the one handed to GoToPosition.
    JorvDoubleArray lastPositionSetpoint;
    JorvDoubleArray sentSetpoint;
    JorvBoolArray initRequired;     // re-initialise the zone in the next alarm check
    JorvBoolArray lastUseEncoder;   // the encoder use last sent
    JorvDoubleArray lastMotorCurrent;
    JorvBoolArray lvdtSetupWritten;

    // Presence: entry zone - 1 for the zones, entry address - 1 beyond them.
    JorvBoolArray present;
    int assignedPresentCount = 0;
    int totalPresentCount = 0;

    // Rack masters.
    int masterStatusCount = 0;

    // Read from the actuators.
    JorvBoolArray downloadVerified;

    // The last parsed reply: its zone (or raw address) and character; whether its data
    // failed a check.
    int replyActuator = 0;
    unsigned char replyCommandChar = 0;
    bool dataInvalid = false;

    // Sub-steps of the sequencer (sequencerState above); RestartSequencer sets the start.
    int configurationStep = 1;
    int configurationIndex = 0;
    int zoneCursor = 1;
    int pendingCommandStep = 1;
    int actualInfoCursor = 0;
    int lastActuator = 0;     // zone of the last command of steps 10 and 12, 0 none
    int rackCounter = 0;
    int countFirst = 0;       // the address range of CountAllActuators
    int countLast = 0;
    int downloadAddress = 0x8000;
    QByteArray firmwareImage;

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
    // A line of a kind that a fault on the line repeats (a bad block check, a receive
    // time-out): the 1st, 10th, 100th... of the kind with the count; EndEventRepeats on each
    // sound reply ends the kinds not repeated since the last one (RepeatedLines::endQuiet), so
    // the next fault is written from its start while noise after every reply stays counted.
    void EventLogRepeated(int level, const QString &kind, const QString &text) const;
    void EndEventRepeats() const;
    // A sound reply came: the next EndEventRepeats counts (cycles without any reply end nothing).
    void NoteSoundReply() { m_soundReply = true; }
    // The verbose level, so that costly trace lines are built only when they are shown.
    virtual int TraceLevel() const { return 4; }

private:
    QMutex m_eventMutex;
    QQueue<JSerialEvent> m_events;
    unsigned int m_eventFlags = 0;
    mutable RepeatedLines m_repeatedLines;
    mutable bool m_soundReply = false;
};

} // namespace jvl

#endif // JVL_JSERIALCOMMON_H
