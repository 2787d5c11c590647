/*
 * Runs the heating zones from a timer that ticks about once per half mains period. StartUp()
 * builds the time base with its phases and zones; each timeout then calls Tick(), which at a
 * cycle's end calls back CycleEnded() to publish the measured values and run the poll cycle.
 * Setpoint and disable updates go through the time base to the phase that holds the zone, and are
 * dropped while there is no time base. BuildZones() can run again later, so m_setpoints, m_phases
 * and m_zoneDisable have to hold what the zones need to be set up anew.
 */
#include "e4200therminstance.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace jvl {

Q_LOGGING_CATEGORY(lcE4200Therm, "jorv.plugin.e4200therm")

namespace {

E4200Kind ThermKind()
{
    E4200Kind kind = {
        "MOXA E4200 Therm plugin: ",
        4,
        "actuator system type, this is a thermajet actuator",
        "actuator feedback per zone, 0 = w/o feedback, 1 = with feedback",
        "number of actuator zones, each actuator zone has a DO, and optionally a DI",
        "System: acuator feedback per zone: %1",
        0,
        1,
        8,
        1000,
        10000,
        "192.168.199.254",
    };
    // The zones time their pulses within the fast cycle and stagger them modulo its length;
    // a cycle shorter than one mains period holds no pulse and pause.
    kind.pollCycleMinimum = 20;
    // CycleEnded() runs the poll cycle instead, which keeps it in step with the pulses.
    kind.pollTimer = false;
    kind.pollCycleText = "fast cycle time [ms]";
    kind.pollCycleLogText = "System: fast cycle time: %1 [ms]";
    return kind;
}

const E4200Kind kTherm = ThermKind();

const double kSetpointChange = 0.001;  // %

} // namespace

E4200ThermInstance::E4200ThermInstance(PluginInterface *plugin, const QString &name)
    : E4200Instance(plugin, name, kTherm, &lcE4200Therm)
{
    // The clock has to run before Start(), because the time base and the zones read it through
    // Now().
    m_clock.start();
    Start();
}

E4200ThermInstance::~E4200ThermInstance()
{
    // No tick may come once the time base is gone. The time base in turn has to go here, while the
    // racks its zones write to still exist.
    if (m_lineTimer)
        m_lineTimer->stop();
    // The zones switch their outputs off as they go; the flush makes it reach the racks.
    m_timeBase.reset();
    if (Racks())
        Racks()->flush();
}

int E4200ThermInstance::LineFrequency(int hz)
{
    if (hz == 50 || hz == 60)
        return hz;
    return hz < 55 ? 50 : 60;
}

qint64 E4200ThermInstance::Now() const
{
    // Real time divided by the time scale: at a scale of 2, 1000 ms on the clock count as 500 ms.
    // The timer intervals go through ScaledInterval() for the same reason.
    return static_cast<qint64>(std::floor(m_clock.nsecsElapsed() / 1.0e6 / TimeScale()));
}

void E4200ThermInstance::TakePhases(BridgePublication *tag, JorvVArray &phases)
{
    bool corrected = false;
    m_phases.clear();
    for (int z = 0; z < NbrZones(); ++z) {
        int p = 0;
        if (elements::ToInt(phases.value(z), &p) && p >= 1 && p <= 3) {
            m_phases.append(p);
            continue;
        }
        // The default rotates through the phases by zone index: index 4, logged as zone #5, gets 4
        // % 3 + 1 = 2.
        const int taken = z % 3 + 1;
        Log(1, QStringLiteral("*** phase <%1> of zone #%2 is not 1 to 3, phase %3 taken ***")
                   .arg(phases.value(z).toString())
                   .arg(z + 1)
                   .arg(taken));
        m_phases.append(taken);
        // A default for a zone past the end of the list is only used here; the list is not
        // lengthened.
        if (z < phases.size()) {
            phases[z] = taken;
            corrected = true;
        }
    }
    if (corrected && tag)
        tag->Update(phases, 0, QStringLiteral("publisher"));
}

bool E4200ThermInstance::AddressFits(int element, const moxa::MoxaAddress &a) const
{
    // The feedback column may name an input or the output's read-back.
    if (element % (NbrPlanes() + 1) != 0)
        return Racks()->isDI(a.rack(), a.slot()) || Racks()->isDO(a.rack(), a.slot());
    return Racks()->isDO(a.rack(), a.slot());
}

int E4200ThermInstance::ZoneOfElement(int element) const
{
    // The table holds NbrPlanes() + 1 elements per zone. With feedback, element 5 gives 5 / 2 = 2,
    // logged as zone #3, and its remainder 1 marks the feedback column; without feedback the
    // element is the zone itself.
    return element / (NbrPlanes() + 1);
}

QString E4200ThermInstance::ValidAddressLine(int element, const moxa::MoxaAddress &a) const
{
    return QStringLiteral("Valid zone #%1 address triple: <%2>").arg(ZoneOfElement(element) + 1).arg(a.toString());
}

void E4200ThermInstance::FillAddresses(JorvVArray &table) const
{
    // Column 0 of the zones in rack, slot and channel order; the feedback column is left.
    int zone = 0;
    // With feedback, zone index 2 goes to element 4 and element 5 stays as it is. The zone count
    // runs on across slots and racks; if there are fewer output channels than zones, the remaining
    // entries keep their text.
    const int columns = NbrPlanes() + 1;
    for (int r = 0; r < NbrRacks(); ++r) {
        for (int s = 1; s < Racks()->nbrSlots(r); ++s) {
            if (!Racks()->isDO(r, s))
                continue;
            for (int c = 0; c < Racks()->nbrChannels(r, s) && zone < NbrZones(); ++c, ++zone)
                if (zone * columns < table.size())
                    table[zone * columns] = moxa::MoxaAddress(r, s, c).toString();
        }
    }
}

QVector<moxa::MoxaAddress> E4200ThermInstance::ZoneAddresses() const
{
    // Two entries per zone in either layout: without feedback, FeedbackAddress() yields the
    // output's own address. CycleEnded() compares this list with the one the zones were built
    // from.
    QVector<moxa::MoxaAddress> addresses;
    for (int z = 0; z < NbrZones(); ++z)
        addresses << OutputAddress(z) << FeedbackAddress(z);
    return addresses;
}

void E4200ThermInstance::BuildZones()
{
    const int fast = std::max(1, PollCycleTime());
    // Share of one fast cycle in the slow cycle: 1000 ms in 10000 ms gives 0.1. The maximum keeps
    // it from exceeding 1 when the slow cycle is the shorter one.
    const double filter = double(fast) / std::max(fast, m_slowCycleTime);
    // The old zones go first, as they switch their outputs off when deleted; the new zones may
    // take over the same outputs.
    m_timeBase.reset();
    m_timeBase.reset(new E4200ThermTimeBase(
        Racks(), fast, filter, m_lineFrequency, NbrZones(), [this]() { return Now(); },
        // Level 2: the zones' routine lines of every cycle, written with the cycle's.
        [this](int level, const QString &text) { level == 2 ? LogCycle(1, text) : Log(level, text); }));
    m_timeBase->SetCycleEnd([this](int) { CycleEnded(); });
    m_zoneAddresses = ZoneAddresses();
    for (int z = 0; z < NbrZones(); ++z) {
        const moxa::MoxaAddress output = OutputAddress(z);
        const moxa::MoxaAddress feedback = FeedbackAddress(z);
        const int phase = m_phases.value(z, z % 3 + 1);
        m_timeBase->Phase(phase)->addZone(z, phase, output, feedback);
        m_timeBase->Phase(phase)->setZoneDisabled(z, m_zoneDisable.value(z).toBool());
    }
    // Brings the switched-off states that deleted zones left in the caches to the racks.
    Racks()->flush();
    Log(1, QStringLiteral("Setting digital outputs according to actuator setpoints:"));
    // Only after all zones are added, so that each phase staggers its complete set of pulses. A
    // phase without zones just returns false.
    for (int p = 1; p <= 3; ++p)
        m_timeBase->Phase(p)->setSetpoints(m_setpoints);
}

void E4200ThermInstance::StartUp()
{
    // The zones have to exist before the timer runs, and the time base is started right before the
    // timer so that the first cycle does not count the set-up time.
    BuildZones();
    m_lineTimer = new QTimer(this);
    // A tick lasts only about 8 ms at 60 Hz and 10 ms at 50 Hz, and the outputs are switched on
    // these ticks, so the timer's accuracy limits that of the pulses.
    m_lineTimer->setTimerType(Qt::PreciseTimer);
    connect(m_lineTimer, &QTimer::timeout, this, &E4200ThermInstance::timeoutLineFrequencyTimer);
    QThread::currentThread()->setPriority(QThread::HighestPriority);
    m_timeBase->Start();
    m_lineTimer->start(ScaledInterval(m_timeBase->Interval()));
    Log(1, QStringLiteral("Ready to run now, setting thread priority to %1..").arg(int(QThread::currentThread()->priority())));
}

void E4200ThermInstance::ConnectHandlers()
{
    if (m_setpointsTag)
        AddHandler(connect(m_setpointsTag, &Publication::NotifyUpdatePluginsSignal, this,
                           &E4200ThermInstance::ActuatorSetpointsUpdated));
    if (m_zoneDisableTag)
        AddHandler(connect(m_zoneDisableTag, &Publication::NotifyUpdatePluginsSignal, this,
                           &E4200ThermInstance::ZoneDisableUpdated));
}

void E4200ThermInstance::timeoutLineFrequencyTimer()
{
    if (!m_timeBase)
        return;
    int next = ScaledInterval(m_timeBase->Tick());
    // CycleEnded() sets the flag while Tick() is still running. Building the zones there would
    // delete the time base in the middle of its own method, so it waits until Tick() has returned.
    if (m_rebuildZones) {
        // Outside the tick: the time base and its zones are replaced.
        m_rebuildZones = false;
        Log(1, QStringLiteral("Zone addresses changed, setting up the zones again.."));
        BuildZones();
        m_timeBase->Start();
        next = ScaledInterval(m_timeBase->Interval());
    }
    // Changing the interval of a running QTimer registers it anew, so it is left alone when the
    // interval stays the same.
    if (m_lineTimer && next != m_lineTimer->interval())
        m_lineTimer->setInterval(next);
}

void E4200ThermInstance::CycleEnded()
{
    // Tick() has just had the zones fill these arrays, and they stay unchanged until the next
    // cycle end.
    Publish(Tag(QStringLiteral(".Actuator.SetpointsRaw")), m_timeBase->SetpointsRaw());
    Publish(Tag(QStringLiteral(".Actuator.FeedbacksRaw")), m_timeBase->FeedbacksRaw());
    Publish(Tag(QStringLiteral(".Actuator.Feedbacks")), m_timeBase->Feedbacks());
    RunPollCycle(3);
    // A rack that came up late has given its zones their addresses.
    if (ZoneAddresses() != m_zoneAddresses)
        m_rebuildZones = true;
}

void E4200ThermInstance::ReadBackZones()
{
    for (int z = 0; z < NbrZones() && z < m_setpointsStatus.size() && z < m_feedbacksStatus.size(); ++z) {
        m_setpointsStatus[z] = int(Racks()->status(OutputAddress(z)));
        // Without feedback the status of the output stands in for that of the feedback.
        m_feedbacksStatus[z] = NbrPlanes() == 1 ? int(Racks()->status(FeedbackAddress(z))) : m_setpointsStatus.at(z);
    }
}

void E4200ThermInstance::PublishZones()
{
    Publish(Tag(QStringLiteral(".Actuator.SetpointsStatus")), m_setpointsStatus);
    Publish(Tag(QStringLiteral(".Actuator.FeedbacksStatus")), m_feedbacksStatus);
}

void E4200ThermInstance::ActuatorSetpointsUpdated(PLUGINID, JORVID, JorvVArray data, int index, int count, QVariant)
{
    if (!m_timeBase || index < 0 || count <= 0)
        return;
    bool corrected = false;
    // The first element of data belongs to zone index, not to zone 0: index 4 and count 3 take
    // data 0 to 2 for zones 4 to 6. Entries past the last zone are ignored.
    const int end = std::min(index + count, std::min(NbrZones(), m_setpoints.size()));
    for (int i = index; i < end; ++i) {
        const QVariant received = data.value(i - index);
        E4200ThermPhase *phase = m_timeBase->PhaseOf(i);
        double value = 0.0;
        double held = 0.0;
        const bool number = Number(received, value);
        // Compared with the last value taken, not the last received, so small steps add up: from
        // 50, a 50.0005 is skipped but a later 50.0015 is taken. Skipping also spares the phase
        // from staggering its pulses again for nothing.
        if (number && Number(m_setpoints.at(i), held) && std::fabs(held - value) <= kSetpointChange)
            continue;
        if (number && phase && phase->setZoneSetpoint(i, value)) {
            m_setpoints[i] = value;
            continue;
        }
        // The zone knows which setpoint it is really using; a zone that is in no phase counts as
        // 0. Storing this value makes the next update compare against what is in force.
        const double inForce = phase && phase->zone(i) ? phase->zone(i)->setpoint() : 0.0;
        Log(1, QStringLiteral("*** setpoint <%1> of zone #%2 is not a number from 0 to 100%, %3% kept ***")
                   .arg(received.toString())
                   .arg(i + 1)
                   .arg(General(inForce)));
        m_setpoints[i] = inForce;
        corrected = true;
    }
    // Once after the loop, and as the whole array, so that several refused entries cause one
    // publication.
    if (corrected)
        Publish(m_setpointsTag, m_setpoints);
}

void E4200ThermInstance::ZoneDisableUpdated(PLUGINID, JORVID, JorvVArray data, int index, int count, QVariant)
{
    if (!m_timeBase)
        return;
    TakeZoneDisable(m_zoneDisable, data, index, count, QStringLiteral("disabled, output off"),
                    [this](int zone, bool disabled) {
                        // A zone that no phase holds is passed over.
                        if (E4200ThermPhase *phase = m_timeBase->PhaseOf(zone))
                            phase->setZoneDisabled(zone, disabled);
                    });
}

} // namespace jvl
