/*
 * Positions the zones of one group in turn, driven by a timer whose every tick does the work of
 * one state. SetConverter, OpenValve, Settle and Measure follow each other; after Measure, Skip or
 * Restart the same tick closes the valves, judges the zone, moves to the next place and lets
 * chooseNext pick the state. Most helpers take a place, an index into m_zones, which zoneAt turns
 * into a zone number. Outputs and zone states are written straight into the common data shared
 * with the host, which is then told through its Report methods.
 */
#include "festosbxsequencer.h"

#include <jorvlib/handlersteps.h>

#include <jorvcore/base/timescale.h>

#include <cmath>

namespace jvl {

FestoSbxSequencerHost::~FestoSbxSequencerHost() = default;

FestoSbxSequencer::FestoSbxSequencer(FestoSbxSequencerHost *host, int group, QObject *parent)
    : QObject(parent),
      m_host(host),
      m_c(host->Common()),
      m_group(group),
      m_converter(host->Common().aoWordsPerGroup() * group)
{
    m_host->SequencerLog(1, QStringLiteral("constructing sequencer group #%1").arg(group));
    for (int z = 0; z < m_c.nbrZones; ++z) {
        // An entry that was no number is named where it was written.
        if (!m_c.hasAddress(z) || m_c.addressTable[3 * z] != group || m_c.addressUnreadable(z))
            continue;
        // A valve or input outside the group's images would reach another group's.
        if (!m_c.valveInImage(z)) {
            m_host->SequencerLog(0, QStringLiteral("*** zone #%1 refused: module %2 channel %3 lies outside the "
                                                   "digital outputs of group #%4 ***")
                                        .arg(z + 1).arg(m_c.addressTable[3 * z + 1]).arg(m_c.addressTable[3 * z + 2])
                                        .arg(group));
            continue;
        }
        if (m_c.zoneInputWord(z) < 0) {
            m_host->SequencerLog(0, QStringLiteral("*** zone #%1 refused: it has no word in the analog inputs of "
                                                   "group #%2 ***").arg(z + 1).arg(group));
            continue;
        }
        m_zones.append(z);
    }
    // A reference of -1 differs from every target of 0 or more, so the first track of such a zone
    // loads the full retry count.
    m_reference = QVector<double>(m_zones.size(), -1.0);
    m_measured = QVector<double>(m_zones.size(), 0.0);
    QStringList numbers;
    for (int z : qAsConst(m_zones))
        numbers << QString::number(z);
    m_host->SequencerLog(1, QStringLiteral("sequencer group #%1 contains %2 zones: (%3)")
                                .arg(group).arg(m_zones.size()).arg(numbers.join(QStringLiteral(", "))));
    // Single shot, so each tick has to start the timer again or the sequence stops.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FestoSbxSequencer::SequencerTimerTriggered);
    startTimer(1000);
}

FestoSbxSequencer::~FestoSbxSequencer()
{
    m_host->SequencerLog(1, QStringLiteral("destructing sequencer group #%1").arg(m_group));
    m_timer.stop();
}

int FestoSbxSequencer::zoneAt(int place) const
{
    if (place < 0 || place >= m_zones.size())
        return -1;
    const int zone = m_zones[place];
    // Asked again at each use: a zone whose address row no longer counts as one yields -1, and the
    // callers then leave its data alone.
    return m_c.hasAddress(zone) && zone < m_c.setpoints.size() ? zone : -1;
}

void FestoSbxSequencer::startTimer(int milliseconds)
{
    // Keeps the period as requested, before the lower limit of 0 and the time scale are applied.
    m_lastInterval = milliseconds;
    m_timer.start(ScaledInterval(qMax(0, milliseconds)));
}

void FestoSbxSequencer::track(int place, double v)
{
    const int zone = zoneAt(place);
    if (zone < 0)
        return;
    // A new target loads the retry count, the same target uses up one. With 3 retries the first
    // visit loads 3 and the next three leave 2, 1 and 0.
    if (std::fabs(m_reference[place] - v) >= 0.001) {
        m_reference[place] = v;
        m_c.retries[zone] = m_c.positionNbrRetries;
    } else if (m_c.retries[zone] > 0) {
        --m_c.retries[zone];
    }
    m_host->PublishNbrRetries();
}

double FestoSbxSequencer::open(int place)
{
    const int zone = zoneAt(place);
    if (zone < 0)
        return m_c.positionMinimum;
    const double v = m_c.limitedSetpoint(zone);
    setConverter(zone, v);
    track(place, v);
    return v;
}

double FestoSbxSequencer::close(int place)
{
    const double v = m_c.positionMinimum;
    setConverter(-1, v);
    track(place, v);
    return v;
}

void FestoSbxSequencer::setConverter(int zone, double position)
{
    if (m_converter >= m_c.analogOutputs.size())
        return;
    bool held = false;
    const unsigned int word = m_c.converterWord(position, &held);
    m_c.analogOutputs[m_converter] = word;
    // Asked for words within range as well, since that is what allows a later held word of the
    // zone to be named again.
    if (!m_heldZones.NewlyHeld(zone, held))
        return;
    m_host->SequencerLog(0, QStringLiteral("*** group #%1: %2 ***")
                                .arg(m_group)
                                .arg(HeldConverterText(ZoneNumbers::FromOne, zone, position,
                                                       FestoSbxCommon::kConverterField, word)));
}

bool FestoSbxSequencer::closeAllValves()
{
    bool any = m_opened.CloseAll(m_c.digitalOutputs);
    for (int zone : qAsConst(m_zones)) {
        if (!m_c.valveInImage(zone))
            continue;
        m_c.digitalOutputs[m_c.valveWord(zone)] &= ~(1u << m_c.valveBit(zone));
        // Set even if the bit was already clear, so true means that there was a valve to close,
        // not that an output changed.
        any = true;
    }
    return any;
}

int FestoSbxSequencer::ExtraSettleTime(int place, double target) const
{
    const int zone = zoneAt(place);
    const double span = std::fabs(m_c.positionMaximum - m_c.positionMinimum);
    // A span near zero would make the division below useless, so no time is added.
    if (zone < 0 || span <= 0.001)
        return 0;
    // The share of the full travel, rounded to whole milliseconds: with a range of 0 to 100 and a
    // delay of 2000, going from 25 to 75 adds 1000.
    return int(std::floor(std::fabs(target - m_c.positions[zone]) / span * m_c.positionDeltaDelay + 0.5));
}

bool FestoSbxSequencer::judge(int place, double target)
{
    const int zone = zoneAt(place);
    if (zone < 0)
        return false;
    const double t = m_c.systemRetracted ? m_c.positionMinimum : target;
    const double position = m_c.positions[zone];
    m_host->SequencerLog(3, QStringLiteral("zone #%1 position %2 actual %3 reference %4")
                                .arg(zone + 1).arg(t).arg(position).arg(m_measured[place]));
    int status = 2;
    // Status 3 needs used-up retries and a position that has drifted from the measured one by more
    // than the dead band. Right after Measure both values are equal, so 3 comes up on a later pass
    // through Skip. Otherwise 1 means off target and 2 on target.
    if (m_c.retries[zone] <= 0 && std::fabs(m_measured[place] - position) > m_c.positionDeadBand)
        status = 3;
    else if (std::fabs(t - position) > m_c.positionDeadBand)
        status = 1;
    m_c.status[zone] = status;
    int bits = m_c.statusBits[zone];
    // Bits 0x4 and 0x1 are set or cleared on every judgement; the other bits, such as 0x2 from a
    // released link, are not touched.
    bits = status == 3 ? bits | 0x4 : bits & ~0x4;
    bits = m_c.disabled[zone] ? bits | 0x1 : bits & ~0x1;
    m_c.statusBits[zone] = bits;
    return true;
}

void FestoSbxSequencer::chooseNext()
{
    const int zone = zoneAt(m_position);
    // Remaining retries force another full round even when the zone is on target.
    if (zone < 0 || m_c.retries[zone] > 0) {
        m_state = SetConverter;
        return;
    }
    const bool retracted = m_c.systemRetracted != 0;
    // With no retries left, three things still call for positioning: a setpoint that differs from
    // the last tracked target, a retracted system with the zone away from the minimum, or an
    // enabled zone whose status is not 2.
    if ((!retracted && std::fabs(m_c.setpoints[zone] - m_reference[m_position]) >= 0.001)
        || (retracted && std::fabs(m_c.positions[zone] - m_c.positionMinimum) > m_c.positionDeadBand)
        || (!m_c.disabled[zone] && m_c.status[zone] != 2)) {
        m_state = SetConverter;
        return;
    }
    // Skip does not pass through SetConverter, so the target that judge compares with is set here.
    m_target = m_c.limitedSetpoint(zone);
    m_state = Skip;
}

void FestoSbxSequencer::SequencerTimerTriggered()
{
    const bool retracted = m_c.systemRetracted != 0;
    // Tested on every tick, so a lost link breaks off a running sequence at any step and the valve
    // bits are cleared in this same tick.
    if (!m_host->GroupConnected(m_group)) {
        m_state = Restart;
        m_position = -1;
    }
    if (m_state == Restart) {
        for (int q = 0; q < m_zones.size(); ++q) {
            const int zone = zoneAt(q);
            if (zone < 0)
                continue;
            // A fresh start value keeps judge from comparing with a position measured before the
            // interruption.
            m_measured[q] = retracted ? m_c.positionMinimum
                                      : m_c.simulationMode ? m_c.setpoints[zone] : m_c.positions[zone];
        }
    }
    switch (m_state) {
    case SetConverter:
        startTimer(m_c.ipConverterSettleDelay);
        m_target = retracted ? close(m_position) : open(m_position);
        // m_state is still SetConverter during this call, so a SyncSequencer that comes out of it
        // leaves the timer just started here alone and restarts only groups already waiting in
        // OpenValve.
        m_host->ReportAnalogOutputUpdate(m_group);
        m_state = OpenValve;
        return;
    case OpenValve: {
        startTimer(m_c.solenoidValveOpenDelay);
        const int zone = zoneAt(m_position);
        if (zone >= 0 && m_c.valveInImage(zone)) {
            m_opened.Open(m_c.digitalOutputs, m_c.valveWord(zone), 1u << m_c.valveBit(zone));
            m_host->ReportDigitalOutputUpdate(m_group);
        }
        m_state = Settle;
        return;
    }
    case Settle:
        startTimer(m_c.steamValveSettleDelay + ExtraSettleTime(m_position, m_target));
        m_state = Measure;
        return;
    case Measure: {
        const int zone = zoneAt(m_position);
        if (zone >= 0) {
            m_measured[m_position] = m_c.positions[zone];
            const int word = m_c.zoneInputWord(zone);
            // Simulated, the zone reaches what the converter was set to.
            if (m_c.simulationMode && word >= 0)
                m_c.analogInputs[word] =
                    m_c.converterWord(retracted ? m_c.positionMinimum : m_c.limitedSetpoint(zone));
        }
        // The three steps before return early; Measure goes on to the closing and judging below.
        break;
    }
    default:
        break;
    }
    if (m_state == Measure) {
        startTimer(m_c.solenoidValveCloseDelay);
    } else if (m_state == Skip) {
        startTimer(m_c.pollCycle);
    } else {
        startTimer(1000);
        // Reached in Restart, where m_position is -1: the converter goes to the minimum, but no
        // zone is tracked or judged.
        m_target = close(m_position);
        m_host->ReportAnalogOutputUpdate(m_group);
    }
    if (closeAllValves())
        m_host->ReportDigitalOutputUpdate(m_group);
    if (judge(m_position, m_target))
        m_host->ReportStatusUpdate(m_group);
    ++m_position;
    if (m_position < 0 || m_position >= m_zones.size())
        m_position = 0;
    chooseNext();
}

void FestoSbxSequencer::SyncSequencer()
{
    // A group past this state already has its valve open or closed again, and its wait is not the
    // converter's.
    if (m_state == OpenValve)
        startTimer(m_c.ipConverterSettleDelay);
}

} // namespace jvl
