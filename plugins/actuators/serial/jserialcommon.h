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

    // Sets the zone count and resets every common per-zone array: set-points, write
    // positions, commands 0, statuses 2 (OK) when simulating, else 9 (no response); then
    // ResizeZoneArrays.
    void SetZoneCount(int zones);
    bool IsRackSystem() const { return actuatorSystem >= 10 && actuatorSystem <= 14; }
    bool IsLegacySystem() const { return actuatorSystem == 15 || actuatorSystem == 16; }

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
    // Positioning settings (".Setup.<Name>"); the legacy systems start with slope -40.0 and
    // offset -100.0.
    bool setupActuatorAutoEnable = true;
    double setupPositionSlope = 100.0;
    double setupPositionOffset = 20.0;
    double setupPositionDeadBand = 0.1;
    double setupPositionDeltaMax = 10.0;
    int setupPositionNbrRetries = 5;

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

protected:
    // The per-zone arrays of a derived class, sized to nbrZones.
    virtual void ResizeZoneArrays() {}
    // One event of the queue, with its bit already set in the flag word.
    virtual void ProcessEvent(JSerialEvent event) { Q_UNUSED(event); }
    // Log line of the event queue at the level.
    virtual void EventLog(int level, const QString &text) const = 0;

private:
    QMutex m_eventMutex;
    QQueue<JSerialEvent> m_events;
    unsigned int m_eventFlags = 0;
};

} // namespace jvl

#endif // JVL_JSERIALCOMMON_H
