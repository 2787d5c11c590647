/*
 * Serves the zones of one group in turn, since they share a single converter: set the converter,
 * open the zone's valve, let it settle, then close the valve and record the position. A
 * single-shot timer drives the steps, and each step starts the wait for the next one before it
 * does its work. Outputs, positions and status live in the host's working copy; the sequencer
 * changes them there and reports each change to the host. The recorded position is calculated from
 * the word that was sent, not measured. A lost link sends the sequence back to its restart step
 * from any state.
 */
#include "ibsg4sbxsequencer.h"

#include <jorvlib/handlersteps.h>
#include <jorvlib/setpointlimits.h>

#include <jorvcore/base/timescale.h>

#include <QtCore/QDebug>
#include <QtCore/QtMath>

#include <cmath>

namespace jvl {

namespace {

constexpr int kRestartPeriod = 1000;
constexpr int kNoOutputStatus = 9;
// ORed into the status bits together with status 9; it stays until EvaluateZone finds the zone in
// position and sets the bits to 0.
constexpr int kNoOutputBit = 0x40000;
constexpr int kRunningBit = 0x10;

} // namespace

IbsG4SbxSequencerHost::~IbsG4SbxSequencerHost() = default;

// Collects the zones whose address row names this group. A row is three numbers, group, module and
// channel, so zone 5 uses entries 15 to 17. The list is built only here; a later write of the
// table does not move zones between groups. The timer starts before the checks, so a group without
// zones also runs its steps.
IbsG4SbxSequencer::IbsG4SbxSequencer(IbsG4SbxSequencerHost *host, int group, QObject *parent)
    : QObject(parent), m_host(host), m_c(host->Common()), m_group(group)
{
    m_host->SequencerLog(QStringLiteral("constructing sequencer, index: %1").arg(group));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IbsG4SbxSequencer::SequencerTimerTriggered);
    startTimer(kRestartPeriod);

    if (group >= m_c.analogOutputs.size()) {
        m_host->SequencerLog(QStringLiteral("*** group %1: its I/P converter lies beyond the %2 analog output words, "
                                            "the group gets no zones ***").arg(group).arg(m_c.analogOutputs.size()));
        return;
    }
    for (int z = 0; z < m_c.addressRows(); ++z) {
        // An entry that was no number is named where it was written.
        if (m_c.addressTable[3 * z] != group || m_c.addressUnreadable(z))
            continue;
        int word = 0;
        unsigned short bit = 0;
        // A channel beyond a word's 16 bits would open another zone's valve.
        if (!IbsG4SbxCommon::ValveChannel(m_c.addressTable[3 * z + 2])) {
            m_host->SequencerLog(QStringLiteral("*** zone %1: valve channel %2 is no bit of a 16-bit output word "
                                                "(0..15), the zone is left out ***")
                                     .arg(z).arg(m_c.addressTable[3 * z + 2]));
            continue;
        }
        if (!valve(z, word, bit)) {
            m_host->SequencerLog(QStringLiteral("*** zone %1: valve module %2 lies beyond the %3 digital output "
                                                "words, the zone is left out ***")
                                     .arg(z).arg(m_c.addressTable[3 * z + 1]).arg(m_c.digitalOutputs.size()));
            continue;
        }
        m_zones.append(z);
    }
    QString text;
    QDebug(&text).nospace() << m_zones;
    m_host->SequencerLog(QStringLiteral("group index: %1 size: %2 zones: %3").arg(group).arg(m_zones.size()).arg(text));
}

IbsG4SbxSequencer::~IbsG4SbxSequencer()
{
    m_host->SequencerLog(QStringLiteral("destructing sequencer, index: %1").arg(m_group));
    m_timer.stop();
    disconnect(&m_timer, nullptr, this, nullptr);
}

// Turns a place in the group's list into a zone number. It gives -1 for the place -1 set after a
// lost link, for an empty group, and for a zone the address table no longer reaches.
int IbsG4SbxSequencer::zoneAt(int p) const
{
    if (p < 0 || p >= m_zones.size())
        return -1;
    const int z = m_zones.at(p);
    return z < m_c.addressRows() ? z : -1;
}

bool IbsG4SbxSequencer::valve(int zone, int &word, unsigned short &bit) const
{
    // Module and channel are read at every step: a later write of the table is checked too.
    word = m_c.addressTable[3 * zone + 1];
    const int channel = m_c.addressTable[3 * zone + 2];
    if (!IbsG4SbxCommon::ValveChannel(channel))
        return false;
    // Channel 3 gives 0x0008. The channel is checked before the shift, and the caller must not use
    // word and bit when the result is false.
    bit = static_cast<unsigned short>(1u << channel);
    return word >= 0 && word < m_c.digitalOutputs.size();
}

void IbsG4SbxSequencer::markNoOutput(int zone)
{
    if (zone < 0 || zone >= m_c.status.size())
        return;
    m_c.status[zone] = kNoOutputStatus;
    m_c.statusBits[zone] |= kNoOutputBit;
}

// Hides QObject::startTimer and always works on m_timer. A pending wait is replaced, and a
// negative delay counts as 0.
void IbsG4SbxSequencer::startTimer(int milliseconds)
{
    m_lastInterval = qMax(0, milliseconds);
    m_timer.start(ScaledInterval(m_lastInterval));
}

// Sets only the converter word in the image; the valve follows one step later. Without a usable
// zone or converter it returns kNoOutput and leaves the image as it was.
unsigned short IbsG4SbxSequencer::OpenZone(int p)
{
    const int z = zoneAt(p);
    if (z < 0 || z >= m_c.setpoints.size() || m_group >= m_c.analogOutputs.size())
        return IbsG4SbxCommon::kNoOutput;
    // The set-point is clamped to the position range before it is scaled: 250 % drives the
    // converter to the maximum, never to a wrapped word.
    const double v = PositionLimits{m_c.positionMinimum, m_c.positionMaximum}.limited(m_c.setpoints[z]);
    bool held = false;
    const unsigned short word = m_c.outputWord(v, &held);
    noteHeldConverter(held, z, v, word);
    m_c.analogOutputs[m_group] = word;
    return word;
}

unsigned short IbsG4SbxSequencer::CloseZone()
{
    bool held = false;
    const unsigned short word = m_c.outputWord(m_c.positionMinimum, &held);
    // A group without a converter in the image sends nothing: no line says it did.
    if (m_group < m_c.analogOutputs.size()) {
        noteHeldConverter(held, -1, m_c.positionMinimum, word);
        m_c.analogOutputs[m_group] = word;
    }
    return word;
}

void IbsG4SbxSequencer::noteHeldConverter(bool held, int zone, double position, unsigned short word)
{
    if (!m_heldZones.NewlyHeld(zone, held))
        return;
    m_host->SequencerLog(QStringLiteral("*** group %1: %2 ***")
                             .arg(m_group)
                             .arg(HeldConverterText(ZoneNumbers::FromZero, zone, position,
                                                    IbsG4SbxCommon::kConverterField, word)));
}

bool IbsG4SbxSequencer::OpenZoneValve(int p)
{
    const int z = zoneAt(p);
    int word = 0;
    unsigned short bit = 0;
    if (z < 0 || !valve(z, word, bit))
        return false;
    m_opened.Open(m_c.digitalOutputs, word, bit);
    return true;
}

// First closes what m_opened noted at opening, then the valve of every zone by the present table.
// If the table was rewritten in between, the second pass alone would look for the open valve at
// its new address.
bool IbsG4SbxSequencer::CloseAllValves()
{
    bool any = m_opened.CloseAll(m_c.digitalOutputs);
    for (int p = 0; p < m_zones.size(); ++p) {
        const int z = zoneAt(p);
        int word = 0;
        unsigned short bit = 0;
        if (z < 0 || !valve(z, word, bit))
            continue;
        m_c.digitalOutputs[word] &= static_cast<unsigned short>(~bit);
        any = true;
    }
    return any;
}

bool IbsG4SbxSequencer::UpdateZoneFeedback(int p, unsigned short word)
{
    const int z = zoneAt(p);
    if (z < 0 || z >= m_c.positions.size() || word == IbsG4SbxCommon::kNoOutput)
        return false;
    m_c.positions[z] = m_c.wordPosition(word);
    return true;
}

// Called twice per zone. After the converter is set, the new word is compared with the old
// position: 20 against 50 with a dead band of 1 gives status 1. After the position is recorded
// from the same word, the difference is gone and the status becomes 2.
bool IbsG4SbxSequencer::EvaluateZone(int p, unsigned short word)
{
    const int z = zoneAt(p);
    if (z < 0 || z >= m_c.status.size()) {
        for (int q = 0; q < m_zones.size(); ++q)
            markNoOutput(zoneAt(q));
        return false;
    }
    if (word == IbsG4SbxCommon::kNoOutput) {
        markNoOutput(z);
    } else if (std::fabs(m_c.wordPosition(word) - m_c.positions[z]) > m_c.positionDeadBand) {
        m_c.status[z] = 1;
        m_c.statusBits[z] |= kRunningBit;
    } else {
        m_c.status[z] = 2;
        m_c.statusBits[z] = 0;
    }
    return true;
}

int IbsG4SbxSequencer::ExtraSettleDelay(int p, unsigned short word) const
{
    const int z = zoneAt(p);
    const double span = std::fabs(m_c.positionMaximum - m_c.positionMinimum);
    // An empty span leaves nothing to scale by: no extra time.
    if (z < 0 || z >= m_c.positions.size() || span < 1e-9)
        return 0;
    // With a range of 0 to 100 and a delay of 2000 ms, a move from 20 to 70 adds 50 / 100 * 2000 =
    // 1000 ms. The bound of one hour is applied before rounding, so the result fits an int.
    const double extra = std::fabs(m_c.wordPosition(word) - m_c.positions[z]) / span * m_c.positionDeltaDelay;
    return std::isfinite(extra) ? qRound(qBound(0.0, extra, 3600000.0)) : 0;
}

void IbsG4SbxSequencer::SequencerTimerTriggered()
{
    if (!m_c.linkConnected) {
        m_state = Restart;
        m_position = -1;
    }
    const int p = m_position;
    switch (m_state) {
    case SetConverter: {
        startTimer(m_c.ipConverterSettleDelay);
        const unsigned short inputs = m_c.digitalInputs.isEmpty() ? 0 : m_c.digitalInputs[0];
        // Without an enabled interlock bit in the first input word the converter goes to the
        // minimum position, but the zone still runs through its remaining steps.
        m_lastAnalog = (inputs & m_c.interlockEnableMask) != 0 ? OpenZone(p) : CloseZone();
        if (m_lastAnalog != IbsG4SbxCommon::kNoOutput)
            m_host->ReportAnalogOutputUpdate(m_group);
        if (EvaluateZone(p, m_lastAnalog))
            m_host->ReportStatusUpdate(m_group);
        m_state = OpenValve;
        break;
    }
    case OpenValve:
        startTimer(m_c.solenoidValveOpenDelay);
        if (OpenZoneValve(p))
            m_host->ReportDigitalOutputUpdate(m_group);
        m_state = Settle;
        break;
    case Settle:
        // The extra time needs the old position, so it has to be worked out before Measure
        // overwrites it.
        startTimer(ExtraSettleDelay(p, m_lastAnalog) + m_c.steamValveSettleDelay);
        m_state = Measure;
        break;
    case Measure:
        startTimer(m_c.solenoidValveCloseDelay);
        if (CloseAllValves())
            m_host->ReportDigitalOutputUpdate(m_group);
        if (UpdateZoneFeedback(p, m_lastAnalog)) {
            m_recorded = m_recorded || p + 1 >= m_zones.size();
            m_host->ReportPositionUpdate(m_group);
        }
        if (EvaluateZone(p, m_lastAnalog))
            m_host->ReportStatusUpdate(m_group);
        // Goes round the list: with three zones 0, 1, 2 and back to 0. An empty group stays at 0.
        m_position = p + 1 < m_zones.size() ? p + 1 : 0;
        m_state = SetConverter;
        break;
    default:
        // The restart step: converter to minimum, valves closed, zones marked as without output.
        // While the link is down, the check at the top leads back here every second.
        startTimer(kRestartPeriod);
        m_lastAnalog = CloseZone();
        m_host->ReportAnalogOutputUpdate(m_group);
        if (CloseAllValves())
            m_host->ReportDigitalOutputUpdate(m_group);
        for (int q = 0; q < m_zones.size(); ++q)
            markNoOutput(zoneAt(q));
        m_position = 0;
        m_state = SetConverter;
        break;
    }
}

// Restarts the converter wait of a group that is already waiting to open its valve, so it opens
// together with the last group to report. That last group is still in SetConverter during the call
// and is passed over; its own wait has just begun.
void IbsG4SbxSequencer::SyncSequencer()
{
    if (m_state == OpenValve)
        startTimer(m_c.ipConverterSettleDelay);
}

} // namespace jvl
