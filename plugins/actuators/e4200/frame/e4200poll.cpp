// The poll cycle: poll every rack, read the zones and the racks' status back (with the
// recovery from I/O bus error 3), and reconnect racks, writing every output again once a
// rack runs again.
#include "e4200instance.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QTimer>

#include <algorithm>

namespace jvl {

namespace {

// The CPU's first status word: 1 the rack runs, 3 I/O bus error 3 (safe state).
const int kRackRunning = 1;
const int kBusError3 = 3;
// .Link.HeartBeat rolls over to 0 above it.
const int kHeartBeatLimit = 999999999;

} // namespace

void E4200Instance::timeoutPollCycleTimer()
{
    LogCycle(1, QStringLiteral("Poll cycle timer [%1ms]..").arg(m_pollCycleTime));
    RunPollCycle(1);
}

void E4200Instance::RunPollCycle(int logLevel)
{
    const bool polled = m_racks->poll();
    if (polled)
        LogCycle(logLevel, QStringLiteral("Polling all MOXA I/O succeeded.."));
    StatusReadBack();

    CountHeartBeat(polled);

    for (int r = 0; r < m_nbrRacks; ++r) {
        const int s = m_racks->status(r);
        if (s == moxa::MoxaStatus::ErrorStatus) {
            m_racks->disconnect(r);
        } else if (s == moxa::MoxaStatus::DisconnectedStatus) {
            m_racks->connect(r);
        } else if (s == moxa::MoxaStatus::NoErrorStatus && m_lastRackStatus.value(r) != s
                   && m_rackStatus.value(3 * r + 1).toInt() == kRackRunning) {
            WriteAllOutputs();
            m_racks->flush();
        }
        m_lastRackStatus[r] = s;
    }
    AdoptRacksBuiltLate();
}

void E4200Instance::CountHeartBeat(bool polled)
{
    // A CD control watches the heartbeat: it only counts while every rack answers.
    bool allReplied = polled && m_nbrRacks > 0;
    for (int r = 0; r < m_nbrRacks; ++r)
        allReplied = allReplied && m_racks->status(r) == moxa::MoxaStatus::NoErrorStatus;
    if (allReplied && m_heartBeatTag) {
        m_heartBeat = m_heartBeat >= kHeartBeatLimit ? 0 : m_heartBeat + 1;
        Publish(m_heartBeatTag, JorvVArray{m_heartBeat});
    }
}

void E4200Instance::StatusReadBack()
{
    ReadBackZones();
    for (int r = 0; r < m_nbrRacks; ++r) {
        m_rackStatus[3 * r] = int(m_racks->status(r));
        unsigned short w1 = 0, w2 = 0;
        if (!m_racks->readStatus(r, w1, w2))
            continue;
        m_rackStatus[3 * r + 1] = int(w1);
        m_rackStatus[3 * r + 2] = int(w2);
        if (w1 == kBusError3) {
            Log(1, QStringLiteral("I/O bus error #3 at E4200 rack #%1, clearing safe state and restarting I/O").arg(r + 1));
            m_racks->clearSafeStatus(r);
            m_racks->restart(r);
        }
    }
    Publish(m_rackStatusTag, m_rackStatus);
    PublishZones();
}

void E4200Instance::PublishLinkStatus()
{
    for (int r = 0; r < m_nbrRacks; ++r)
        m_rackStatus[3 * r] = int(m_racks->status(r));
    Publish(m_rackStatusTag, m_rackStatus);
}

void E4200Instance::PollCycleTimeUpdated(PLUGINID, JORVID, JorvVArray varray, int, int, QVariant)
{
    if (!m_pollTimer)
        return;
    m_pollTimer->stop();
    TakeCycle(m_pollCycleTag, varray, m_pollCycleTime, Kind().pollCycleMinimum, Kind().pollCycleMaximum);
    StartPollTimer();
}

void E4200Instance::TakeCycle(BridgePublication *tag, JorvVArray written, int &cycle, int minimum, int maximum)
{
    int value = 0;
    const bool taken = !written.isEmpty() && elements::ToInt(written.at(0), &value);
    if (taken)
        cycle = std::max(minimum, std::min(value, maximum));
    if (!written.isEmpty() && (!taken || cycle != value)) {
        written[0] = cycle;
        Publish(tag, written);
    }
}

} // namespace jvl
