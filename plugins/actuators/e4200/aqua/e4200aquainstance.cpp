/*
 * Drives waterspray zones whose planes are digital outputs switched on or off together as a binary
 * pattern. A setpoint in percent becomes a code with one bit per plane, goes into the racks'
 * output cache and is sent by a flush; the bits read back become the zone's feedback. At start the
 * read-back pattern is adopted as the setpoint. A slow timer also steps through the planes one by
 * one and writes to the same outputs, without changing the stored setpoints.
 */
#include "e4200aquainstance.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>

#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace jvl {

Q_LOGGING_CATEGORY(lcE4200Aqua, "jorv.plugin.e4200aqua")

namespace {

// The list fills the fields by position, so the order of the entries must follow the declaration
// of E4200Kind.
E4200Kind AquaKind()
{
    E4200Kind kind = {
        "MOXA E4200 AQUA plugin: ",
        1,
        "actuator system type, this is a waterspray actuator",
        "actuator feedback per zone, 0 = w/o feedback, 1 = with feedback",
        "number of zones, this only exists once, even if there are multiple actuator planes",
        "System: acuator feedback per zone: %1",
        4,
        8,
        2,
        5000,
        30000,
        "192.168.199.254",
    };
    // A zone without planes would have one step, and its percentages a division by zero.
    kind.planesMinimum = 1;
    return kind;
}

const E4200Kind kAqua = AquaKind();

const double kSetpointChange = 0.000001;  // %
const int kMostSlowCycle = 60000;         // ms

} // namespace

E4200AquaInstance::E4200AquaInstance(PluginInterface *plugin, const QString &name)
    : E4200Instance(plugin, name, kAqua, &lcE4200Aqua)
{
    // Called here and not from the base constructor, where virtual calls would not yet reach this
    // class's overrides.
    Start();
}

// Rounds to the nearest of 2^planes - 1 steps, halves upwards. With 3 planes there are 7 steps: 50
// % is 3.5 and gives code 4. The limit of 30 planes keeps the shift within an int.
int E4200AquaInstance::Code(double setpoint, int planes)
{
    const int steps = (1 << std::max(0, std::min(planes, 30))) - 1;
    const double taken = std::max(0.0, std::min(setpoint, 100.0));
    return static_cast<int>(std::floor(taken * steps / 100.0 + 0.5));
}

// Cuts to whole percent: code 4 of 7 steps is 57.14 and gives 57, which Code() turns back into 4.
// Without planes there are no steps, and the result is 0.
double E4200AquaInstance::Percent(int code, int planes)
{
    const int steps = (1 << std::max(0, std::min(planes, 30))) - 1;
    return steps > 0 ? std::trunc(code * 100.0 / steps) : 0.0;
}

// The highest plane stands leftmost: code 1 with 3 planes is "001".
QString E4200AquaInstance::Pattern(int code, int planes)
{
    return QString::number(code, 2).rightJustified(planes, QLatin1Char('0'));
}

bool E4200AquaInstance::AddressFits(int, const moxa::MoxaAddress &a) const
{
    // The element does not matter: a digital output fits at any place in the table.
    return Racks()->isDO(a.rack(), a.slot());
}

int E4200AquaInstance::ZoneOfElement(int element) const
{
    // Elements lie zone by zone, so with 3 planes element 4 belongs to zone index 1. The lower
    // bound of 1 avoids a division by zero.
    return element / std::max(1, NbrPlanes());
}

QString E4200AquaInstance::ValidAddressLine(int element, const moxa::MoxaAddress &a) const
{
    return QStringLiteral("Valid zone #%1 address triple: <%2>").arg(ZoneOfElement(element) + 1).arg(a.toString());
}

void E4200AquaInstance::FillAddresses(JorvVArray &table) const
{
    // Every output module is used up to its last channel: a zone's planes may lie on two.
    const int elements = std::min(NbrZones() * NbrPlanes(), int(table.size()));
    int counter = -1;
    for (int r = 0; r < NbrRacks(); ++r) {
        for (int s = 1; s < Racks()->nbrSlots(r); ++s) {
            if (!Racks()->isDO(r, s))
                continue;
            // The bound is checked before the counter rises, so the table is never overrun. With
            // too few outputs the remaining elements keep what they held.
            for (int c = 0; c < Racks()->nbrChannels(r, s) && counter + 1 < elements; ++c)
                table[++counter] = moxa::MoxaAddress(r, s, c).toString();
        }
    }
}

// Bit j goes to plane j of the zone. A channel that cannot be cached is logged and the others
// still take their bits. The caller flushes, so that several zones go out together.
void E4200AquaInstance::CacheCode(int zone, int code)
{
    for (int j = 0; j < NbrPlanes(); ++j) {
        const moxa::MoxaAddress a = Addresses().value(zone * NbrPlanes() + j);
        if (!Racks()->cacheDO(a, static_cast<unsigned long>((code >> j) & 1), 1))
            Log(1, QStringLiteral("*** FAILED to cache DO channel at <%1> ***").arg(a.toString()));
    }
}

// Returns whether the zone was cached, which tells the caller if a flush is needed. A disabled
// zone counts as cached, with its planes off; a setpoint that is no number leaves the outputs
// alone.
bool E4200AquaInstance::CacheZone(int zone, const char *what)
{
    if (Disabled(zone)) {
        Log(1, QStringLiteral("Actuator zone #%1 disabled, all planes off").arg(zone + 1));
        CacheCode(zone, 0);
        return true;
    }
    double setpoint = 0.0;
    if (!Number(m_setpoints.value(zone), setpoint))
        return false;
    const int code = Code(setpoint, NbrPlanes());
    // Every write of the CD control and every rewrite: a routine line, with the cycle's.
    LogCycle(1, QStringLiteral("%1 zone #%2 starting at <%3>: %4% = %5")
               .arg(QLatin1String(what))
               .arg(zone + 1)
               .arg(FirstAddress(zone).toString(), General(setpoint), Pattern(code, NbrPlanes())));
    CacheCode(zone, code);
    return true;
}

void E4200AquaInstance::StartUp()
{
    // The poll must come first, as the read-back takes its bits from it, and the adoption below
    // needs the feedbacks from that read-back. A zone with a bad status keeps its stored setpoint.
    Racks()->poll();
    StatusReadBack();
    // The plug-in adopts the pattern the planes show.
    for (int z = 0; z < NbrZones() && z < m_setpoints.size(); ++z)
        if (m_setpointsStatus.value(z).toInt() == 0)
            m_setpoints[z] = m_feedbacks.value(z);
    Publish(m_setpointsTag, m_setpoints);
    m_slowTimer = new QTimer(this);
    connect(m_slowTimer, &QTimer::timeout, this, &E4200AquaInstance::timeoutSlowCycleTimer);
    StartSlowTimer();
}

void E4200AquaInstance::ConnectHandlers()
{
    if (m_setpointsTag)
        AddHandler(connect(m_setpointsTag, &Publication::NotifyUpdatePluginsSignal, this,
                           &E4200AquaInstance::ActuatorSetpointsUpdated));
    if (m_zoneDisableTag)
        AddHandler(connect(m_zoneDisableTag, &Publication::NotifyUpdatePluginsSignal, this,
                           &E4200AquaInstance::ZoneDisableUpdated));
    if (m_slowCycleTag)
        AddHandler(connect(m_slowCycleTag, &Publication::NotifyUpdatePluginsSignal, this,
                           &E4200AquaInstance::SlowCycleTimeUpdated));
}

void E4200AquaInstance::ActuatorSetpointsUpdated(PLUGINID, JORVID, JorvVArray data, int index, int count, QVariant)
{
    if (index < 0 || count <= 0)
        return;
    bool corrected = false;
    const int end = std::min(index + count, std::min(NbrZones(), m_setpoints.size()));
    for (int i = index; i < end; ++i) {
        double held = 0.0;
        double received = 0.0;
        // data starts at the first changed zone, so zone i is found at i - index. A null is passed
        // over silently, other values that are no number are logged.
        if (!Number(m_setpoints.at(i), held) || !Number(data.value(i - index), received)) {
            if (!data.value(i - index).isNull() && !Number(data.value(i - index), received))
                Log(1, QStringLiteral("*** setpoint <%1> of zone #%2 is no number, zone untouched ***")
                           .arg(data.value(i - index).toString())
                           .arg(i + 1));
            continue;
        }
        // Compares the value as received, not as limited: a repeated 120 % differs from the held
        // 100 % and is logged and corrected again.
        if (std::fabs(held - received) <= kSetpointChange)
            continue;
        // Out of range is taken at its bound: 120 % sprays full, -10 % not at all.
        const double taken = std::max(0.0, std::min(received, 100.0));
        m_setpoints[i] = taken;
        if (taken != received) {
            Log(1, QStringLiteral("*** setpoint %1% of zone #%2 outside 0..100%, %3% taken ***")
                       .arg(General(received))
                       .arg(i + 1)
                       .arg(General(taken)));
            corrected = true;
        }
        CacheZone(i, "Actuator setpoint");
    }
    Racks()->flush();
    // Shows the limited values in the tag in place of those written.
    if (corrected)
        Publish(m_setpointsTag, m_setpoints);
}

void E4200AquaInstance::ZoneDisableUpdated(PLUGINID, JORVID, JorvVArray data, int index, int count, QVariant)
{
    bool cached = false;
    TakeZoneDisable(m_zoneDisable, data, index, count, QStringLiteral("disabled"),
                    [&](int zone, bool) { cached = CacheZone(zone, "Actuator setpoint") || cached; });
    if (cached)
        Racks()->flush();
}

void E4200AquaInstance::WriteAllOutputs()
{
    for (int z = 0; z < NbrZones(); ++z)
        CacheZone(z, "Actuator output");
}

void E4200AquaInstance::ReadBackZones()
{
    const int planes = NbrPlanes();
    for (int z = 0; z < NbrZones() && z < m_setpointsStatus.size(); ++z) {
        int code = 0;
        int status = planes > 0 ? 0 : int(moxa::MoxaStatus::InvalidAddressStatus);
        // Runs from the highest plane down, doubling the code at each step: bits 1, 0, 0 give 1,
        // 2, 4. The first bad plane ends the loop, since a partial pattern has no meaning as a
        // percentage.
        for (int j = planes - 1; j >= 0 && status == 0; --j) {
            const moxa::MoxaAddress a = Addresses().value(z * planes + j);
            unsigned long bits = 0;
            if (!a.isValid())
                status = int(moxa::MoxaStatus::InvalidAddressStatus);
            else if (!Racks()->dataDIO(a, bits, 1))
                status = int(Racks()->linkOK(a.rack()) ? moxa::MoxaStatus::ErrorStatus
                                                       : moxa::MoxaStatus::DisconnectedStatus);
            else
                code = code * 2 + int(bits & 1);
        }
        // The status is set in either case, but the feedback keeps its last value when a plane
        // could not be read.
        m_setpointsStatus[z] = status;
        if (status == 0 && z < m_feedbacks.size())
            m_feedbacks[z] = Percent(code, planes);
    }
}

void E4200AquaInstance::PublishZones()
{
    Publish(Tag(QStringLiteral(".Actuator.SetpointsStatus")), m_setpointsStatus);
    Publish(Tag(QStringLiteral(".Actuator.Feedbacks")), m_feedbacks);
}

void E4200AquaInstance::StartSlowTimer()
{
    if (!m_slowTimer)
        return;
    m_slowTimer->stop();
    m_nextPlane = 0;
    m_onPhase = true;
    // The off phase lasts one poll cycle, and an on phase may not be shorter than that. A time of
    // 0 switches the slow cycle off.
    if (m_slowCycleTime > 0 && m_slowCycleTime >= PollCycleTime()) {
        m_slowTimer->start(ScaledInterval(m_slowCycleTime));
        return;
    }
    Log(1, QStringLiteral("*** slow cycle timer stopped as interval of %1 ms is below limit of %2 ms ***")
               .arg(m_slowCycleTime)
               .arg(PollCycleTime()));
}

// Alternates between all planes off and a single plane on. With 3 planes the patterns run 000,
// 001, 000, 010, 000, 100 and then start over. Each timeout sets the length of the phase it
// begins, while its log line names the one that just ended.
void E4200AquaInstance::timeoutSlowCycleTimer()
{
    const int planes = NbrPlanes();
    Log(1, QStringLiteral("Slow cycle timer [%1ms]..").arg(m_onPhase ? m_slowCycleTime : PollCycleTime()));
    int pattern = 0;
    if (m_onPhase) {
        // The on phase ended: every plane off for a poll cycle time.
        m_slowTimer->start(ScaledInterval(PollCycleTime()));
    } else {
        m_slowTimer->start(ScaledInterval(m_slowCycleTime));
        pattern = 1 << m_nextPlane;
        m_nextPlane = (m_nextPlane + 1) % std::max(1, planes);
    }
    m_onPhase = !m_onPhase;
    for (int z = 0; z < NbrZones(); ++z) {
        // A disabled zone is left as CacheZone set it, with its planes off.
        if (Disabled(z))
            continue;
        LogCycle(1, QStringLiteral("Actuator output zone #%1 starting at <%2>: %3%")
                   .arg(z + 1)
                   .arg(FirstAddress(z).toString(), Pattern(pattern, planes)));
        CacheCode(z, pattern);
    }
    Racks()->flush();
}

void E4200AquaInstance::SlowCycleTimeUpdated(PLUGINID, JORVID, JorvVArray varray, int, int, QVariant)
{
    TakeCycle(m_slowCycleTag, varray, m_slowCycleTime, 0, kMostSlowCycle);
    // Restarts in any case, so the sequence begins again at the first plane even if the time did
    // not change.
    StartSlowTimer();
}

} // namespace jvl
