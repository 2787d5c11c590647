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

void JSerialCommon::SetZoneCount(int zones)
{
    nbrZones = zones;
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
    ResizeZoneArrays();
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
