// The links to the groups' CPX terminals: set-up and release on the kit's supervisor, the
// poll cycle that writes each connected terminal's output image and reads its input image,
// the conversion of the inputs, and the group barriers of the sequencers.
#include "festosbxinstance.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/tagpreparation.h>
#include <jorvlib/transportmodbus.h>

#include <QtCore/QMutexLocker>
#include <QtCore/QWriteLocker>

#include <memory>

namespace jvl {

void FestoSbxInstance::createLinks()
{
    for (int g = 0; g < m_c.groups(); ++g) {
        auto transport = std::make_unique<ModbusTransport>(m_linkSettings.value(g), ModbusFraming::Tcp);
        // The plain pointer is noted before ownership moves to the supervisor, so it is valid only
        // as long as the supervisor keeps the link. Both lists are filled in group order, which
        // lets one index name a group's transport and its link.
        m_transports.append(transport.get());
        m_links.addLink(std::move(transport));
    }
    m_links.setLog([this](int level, const QString &text) { Log(level, text); });
    m_links.setRetryInterval(m_c.linkTimeout);
    connect(&m_links, &LinkSupervisor::linksUp, this, &FestoSbxInstance::linksUp);
    connect(&m_links, &LinkSupervisor::linkReleased, this, &FestoSbxInstance::linkReleased);
    connect(&m_links, &LinkSupervisor::stateChanged, this, &FestoSbxInstance::publishLinkConnected);
    // Simulated links are never opened; the instance's own set-up marks them connected.
    m_links.setSimulated(m_c.simulationMode);
}

int FestoSbxInstance::ConnectedMask() const
{
    // Bit g stands for group g, so groups 0 and 2 connected give 5. The loop ends at group 30 to
    // keep the shift out of the sign bit of an int.
    int mask = 0;
    for (int g = 0; g < m_c.groups() && g < 31; ++g) {
        if (m_links.isConnected(g))
            mask |= 1 << g;
    }
    return mask;
}

bool FestoSbxInstance::GroupConnected(int group) const
{
    // A group positions nothing before its zones' positions were read.
    return m_links.isConnected(group) && m_groupRead.value(group);
}

void FestoSbxInstance::publishLinkConnected()
{
    if (BridgePublication *connected = Tag(QStringLiteral(".Link.Connected")))
        connected->Update(QVariant(ConnectedMask()), 0, QStringLiteral("publisher"));
}

void FestoSbxInstance::publishZoneStates()
{
    PublishChanged(".Act.Status", m_c.status);
    PublishChanged(".Act.StatusBits", m_c.statusBits);
}

// Covers the group's run of consecutive zones, cut off at nbrZones: with 8 zones per group and 20
// zones, group 2 has zones 16 to 19. With clearBits the bit word is replaced, otherwise bitsSet is
// added and the bits already there stay.
void FestoSbxInstance::setZoneStates(int group, int status, int bitsSet, bool clearBits)
{
    const int end = qMin((group + 1) * m_c.zoneGroupSize, m_c.nbrZones);
    for (int z = group * m_c.zoneGroupSize; z < end; ++z) {
        m_c.status[z] = status;
        m_c.statusBits[z] = clearBits ? bitsSet : m_c.statusBits[z] | bitsSet;
    }
}

void FestoSbxInstance::LinkReconnectTriggered()
{
    LogRepeated(1, QStringLiteral("reconnect"),
                QStringLiteral("link reconnect timer triggered, trying to setup ModBus link(s).."));
    if (m_c.simulationMode) {
        // No traffic: every group whose settings name a terminal counts as connected.
        QVector<int> up;
        for (int g = 0; g < m_c.groups(); ++g) {
            if (!m_linkSettings.value(g).isEmpty())
                up.append(g);
        }
        m_links.setAllConnected(true);
        // Called directly with the groups collected above, so that simulation gets its zone states
        // and its running poll timer the same way as a real connection.
        linksUp(up);
        return;
    }
    m_links.reconnect();
}

void FestoSbxInstance::linksUp(const QVector<int> &groups)
{
    for (int g : groups) {
        // Replaces the status 9 and bit 0x2 that linkReleased left, along with any other bit of
        // the group's zones.
        setZoneStates(g, 2, 0, true);
        LogRepeated(1, QStringLiteral("connected #%1").arg(g),
                    QStringLiteral("connected ModBus TCP link to: %1, link connected: %2")
                   .arg(m_linkSettings.value(g)).arg(ConnectedMask()));
    }
    publishLinkConnected();
    publishZoneStates();
    // A timer that is already running is left alone, so a group that joins late does not postpone
    // the cycle of the others.
    if (!m_pollTimer.isActive())
        m_pollTimer.start(ScaledInterval(m_c.pollCycle));
}

// Leaves the zone states alone; they follow in linkReleased, which is connected to the
// supervisor's signal.
void FestoSbxInstance::ReleaseLink(int group)
{
    m_links.release(group);
}

void FestoSbxInstance::linkReleased(int group)
{
    setZoneStates(group, 9, 0x2, false);
    publishZoneStates();
    // Set up again on its own, while the other groups keep polling.
    m_links.armReconnect();
}

// Runs one write and one read for a group and returns true only if each transfer that was due
// succeeded. A failed transfer releases the link and ends the exchange, so after a failed write no
// read is tried and the input image keeps its earlier values.
bool FestoSbxInstance::exchange(int group)
{
    ModbusTransport *transport = m_transports.value(group);
    if (!transport)
        return false;
    // The same buffer serves both directions, so it must hold the larger of the two image sizes.
    uint16_t *buffer = m_buffer.data();
    // takeOverSetpoints sets m_groupRead after the group's first successful read; until then the
    // output image is not sent.
    if (m_groupRead.value(group) && m_c.outputImageSize > 0) {
        // Groups own equal slices that follow each other: with 4 analog output words per group,
        // group 1 has words 4 to 7.
        const festo::ImagePart analog{&m_c.analogOutputs, m_c.aoWordsPerGroup() * group,
                                      m_c.aoWordsPerGroup() * (group + 1)};
        const festo::ImagePart digital{&m_c.digitalOutputs, m_c.doWordsPerGroup() * group,
                                       m_c.doWordsPerGroup() * (group + 1)};
        festo::PackOutputs(m_c.busConfigAct, m_c.outputImageSize, analog, digital, buffer);
        const ModbusResult written = transport->writeRegisters(festo::kOutputRegister, m_c.outputImageSize, buffer, 0);
        if (!written.done()) {
            const QString error = written.errorText();
            ReleaseLink(group);
            LogRepeated(1, QStringLiteral("failed #%1").arg(group),
                        QStringLiteral("ModBus TCP FAILED to write to group: %1 input address %2: %3")
                            .arg(group).arg(m_c.outputImageSize).arg(error));
            return false;
        }
    }
    if (m_c.inputImageSize <= 0) {
        m_links.exchangeCompleted();
        return true;
    }
    // The buffer still holds the output words just sent. Zeroing it makes a register that the read
    // does not fill arrive as 0 and not as an old output.
    std::fill(m_buffer.begin(), m_buffer.end(), uint16_t(0));
    const ModbusResult read = transport->readRegisters(festo::kInputRegister, m_c.inputImageSize, buffer, 0);
    if (!read.done()) {
        const QString error = read.errorText();
        ReleaseLink(group);
        LogRepeated(1, QStringLiteral("failed #%1").arg(group),
                    QStringLiteral("ModBus TCP FAILED to read from group: %1 input address %2: %3")
                        .arg(group).arg(m_c.inputImageSize).arg(error));
        return false;
    }
    const festo::ImagePart analog{&m_c.analogInputs, m_c.aiWordsPerGroup() * group,
                                  m_c.aiWordsPerGroup() * (group + 1)};
    const festo::ImagePart digital{&m_c.digitalInputs, m_c.diWordsPerGroup() * group,
                                   m_c.diWordsPerGroup() * (group + 1)};
    festo::UnpackInputs(m_c.busConfigAct, m_c.inputImageSize, buffer, analog, digital);
    // The group is only noted here, once, because its setpoints need scaled positions, which
    // convertInputs works out after all groups were exchanged.
    if (!m_groupRead.value(group) && !m_firstReads.contains(group))
        m_firstReads.append(group);
    m_links.exchangeCompleted();
    return true;
}

// Exchanges with the connected groups one after the other, then converts the whole input image
// once and starts the timer for the next cycle. In simulation the exchange is left out and the
// conversion works on the words that the set-up and the sequencers put into the image.
void FestoSbxInstance::LinkPollCycleTriggered()
{
    Log(3, QStringLiteral("ModBus polling cycle started.."));
    bool exchanged = false;
    if (!m_c.simulationMode) {
        bool all = true;
        for (int g = 0; g < m_c.groups(); ++g) {
            // The order of the test matters: a group that is not connected is not exchanged, and
            // it also makes all false, so quiet kinds of log lines are not ended while a group is
            // down.
            const bool done = m_links.isConnected(g) && exchange(g);
            exchanged = exchanged || done;
            all = all && done;
        }
        // A group that fails every few cycles, is released and set up again, stays one run
        // of lines: a kind ends once cycles in which every group exchanged went on without it.
        if (all)
            EndQuietRepeated();
    }
    // Comes after the exchanges, since a failed one may just have released its group.
    publishLinkConnected();
    if (m_links.anyConnected()) {
        convertInputs();
        m_pollTimer.start(ScaledInterval(m_c.pollCycle));
        // An open channel is no answer: the heartbeat counts the cycles in which a terminal
        // answered. It counts once per poll cycle, so a window of poll cycle plus time-out
        // would keep it counting for many cycles after the last answer.
        if (m_c.simulationMode || exchanged) {
            m_heartBeat = festo::NextHeartBeat(m_heartBeat);
            if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
                heartBeat->Update(QVariant(m_heartBeat), 0, QStringLiteral("publisher"));
        }
    }
    // With every group down the supervisor's reconnect timer runs; a group that comes up
    // starts the poll again.
    Log(3, QStringLiteral("ModBus polling cycle finished.."));
}

// Derives beam states, positions and pressures from the input images. systemRetracted is worked
// out first because takeOverSetpoints, called further down, depends on it.
void FestoSbxInstance::convertInputs()
{
    m_c.systemRetracted = m_c.retractedFromInputs();
    PublishChanged(".Act.SystemRetracted", JorvIntArray{m_c.systemRetracted});
    if (!m_c.simulationMode && m_c.nbrDIModules > 0 && !m_c.digitalInputs.isEmpty()) {
        // Bit 0 is beam operational and bit 3 warm-up, both from the first digital word: 0x9 gives
        // 1 and 1, 0x8 gives 0 and 1. In simulation both values stay as initSimulatedInputs set
        // them.
        m_c.beamOperational = int(m_c.digitalInputs[0] & 0x1u);
        m_c.beamWarmUp = int((m_c.digitalInputs[0] >> 3) & 0x1u);
        PublishChanged(".Act.BeamOperational", JorvIntArray{m_c.beamOperational});
        PublishChanged(".Act.BeamWarmUpMode", JorvIntArray{m_c.beamWarmUp});
    }
    for (int z = 0; z < m_c.nbrZones; ++z) {
        const int word = m_c.zoneInputWord(z);
        if (word < 0)
            continue;
        // Position and pressure come from the same word, each with its own offset, slope and
        // limits.
        const unsigned int w = m_c.analogInputs[word] & 0xFFFFu;
        m_c.positions[z] = festo::ScaleInput(w, m_c.positionOffset, m_c.positionSlope, m_c.positionMinimum,
                                             m_c.positionMaximum);
        m_c.pressures[z] = festo::ScaleInput(w, m_c.pressureOffset, m_c.pressureSlope, m_c.pressureMinimum,
                                             m_c.pressureMaximum);
    }
    // Simulation has no exchange that could fill m_firstReads, so every group is entered here
    // once. Without this m_groupRead would not be set through takeOverSetpoints, and
    // GroupConnected needs it.
    if (m_c.simulationMode && !m_simulationStarted) {
        m_simulationStarted = true;
        for (int g = 0; g < m_c.groups(); ++g)
            m_firstReads.append(g);
    }
    // Has to follow the zone loop, because the setpoints are copied from the positions computed
    // there.
    if (!m_firstReads.isEmpty())
        takeOverSetpoints();
    PublishChanged(".Act.Position", m_c.positions);
    PublishChanged(".Act.Pressure", m_c.pressures);
    PublishChanged(".Festo.AnalogInputs", m_c.analogInputs);
    PublishChanged(".Festo.DigitalInputs", m_c.digitalInputs);
}

void FestoSbxInstance::takeOverSetpoints()
{
    // A group's first cycle only reads: its setpoints start where its zones stand.
    if (!m_c.systemRetracted) {
        {
            // The inner block gives the lock back before PublishChanged runs. While the system is
            // retracted all of this is skipped, so the setpoints are not overwritten with the
            // positions of retracted zones.
            QWriteLocker lock(&m_setpointLock);
            for (int z = 0; z < m_c.nbrZones; ++z) {
                // Whole-number division finds the group: with 8 zones per group, zone 11 belongs
                // to group 1. Zones without an input word have no measured position and keep their
                // setpoint.
                if (m_c.zoneInputWord(z) >= 0 && m_firstReads.contains(z / m_c.zoneGroupSize))
                    m_c.setpoints[z] = m_c.positions[z];
            }
        }
        PublishChanged(".Set.Position", m_c.setpoints);
    }
    for (int g : qAsConst(m_firstReads)) {
        // From here on GroupConnected can be true for the group, which lets its sequencer position
        // zones and exchange send its outputs.
        if (g >= 0 && g < m_groupRead.size())
            m_groupRead[g] = true;
        if (FestoSbxSequencer *sequencer = m_sequencers.value(g)) {
            const int zone = sequencer->CurrentZone();
            Log(1, QStringLiteral("initializing current zone #%1 of group #%2")
                       .arg(zone < 0 ? 0 : zone + 1).arg(sequencer->Group()));
        }
    }
    // Emptied so that the next cycle does not copy positions over the setpoints again.
    m_firstReads.clear();
}

void FestoSbxInstance::initSimulatedInputs()
{
    // The simulated beam states come from the same bits of the interlock enable mask that
    // convertInputs reads from a real digital word: a mask of 0x9 sets both.
    m_c.beamOperational = int(m_c.interlockEnableMask & 0x1u);
    m_c.beamWarmUp = int((m_c.interlockEnableMask >> 3) & 0x1u);
    for (int g = 0; g < m_c.groups(); ++g) {
        const int word = g * m_c.diWordsPerGroup();
        if (word >= m_c.digitalInputs.size())
            break;
        // Changes only bits 0 and 3 in the first digital word of each group; the other bits keep
        // their values.
        unsigned int &w = m_c.digitalInputs[word];
        w = m_c.beamOperational ? w | 0x1u : w & ~0x1u;
        w = m_c.beamWarmUp ? w | 0x8u : w & ~0x8u;
    }
    PublishChanged(".Act.BeamOperational", JorvIntArray{m_c.beamOperational});
    PublishChanged(".Act.BeamWarmUpMode", JorvIntArray{m_c.beamWarmUp});
    // Placed between the two loops: the digital words are prepared by now, and the zone loop below
    // needs the result to choose between minimum and setpoint.
    m_c.systemRetracted = m_c.retractedFromInputs();
    PublishChanged(".Act.SystemRetracted", JorvIntArray{m_c.systemRetracted});
    for (int z = 0; z < m_c.nbrZones; ++z) {
        const double v = m_c.systemRetracted ? m_c.positionMinimum : m_c.limitedSetpoint(z);
        const int word = m_c.zoneInputWord(z);
        if (word < 0)
            continue;
        // Only the raw word is set here; convertInputs turns it into position and pressure on its
        // next run.
        m_c.analogInputs[word] = m_c.converterWord(v);
        Log(2, QStringLiteral("zone #%1 setposition %2 analog input %3").arg(z + 1).arg(v).arg(m_c.analogInputs[word]));
    }
}

// Tells whether barrierReached waits for the group. One that is down, not yet read or without
// zones is left out, so it cannot hold up the rest.
bool FestoSbxInstance::takesPart(int group) const
{
    return GroupConnected(group) && group < m_sequencers.size() && !m_sequencers[group]->Zones().isEmpty();
}

// Counts reports per group and opens once every group that takes part has at least one. With
// groups 0 and 1 taking part, two reports of group 0 give 2 and 0, which is not enough; one of
// group 1 makes it 2 and 1, the barrier opens and 1 and 0 remain. The surplus report counts
// towards the next round.
bool FestoSbxInstance::barrierReached(QVector<int> &reports, int group)
{
    if (group < 0 || group >= reports.size())
        return false;
    ++reports[group];
    // If no group takes part, nothing is waited for and each report opens the barrier at once.
    for (int g = 0; g < reports.size(); ++g) {
        if (takesPart(g) && reports[g] <= 0)
            return false;
    }
    // Groups that do not take part go back to 0, so a report from before a lost link does not
    // count after the group returns.
    for (int g = 0; g < reports.size(); ++g)
        reports[g] = takesPart(g) ? qMax(0, reports[g] - 1) : 0;
    return true;
}

void FestoSbxInstance::ReportAnalogOutputUpdate(int group)
{
    QMutexLocker lock(&m_mutex);
    if (VerboseLevel() >= 2)
        Log(2, QStringLiteral("AO updated: %1 group #%2")
                   .arg(QString::fromLocal8Bit(UIntArrayLogText(m_c.analogOutputs, 0, VerboseLevel(), 2, 3)))
                   .arg(group));
    if (!barrierReached(m_analogReports, group))
        return;
    // With no extra settle time the groups open their valves together.
    if (m_c.positionDeltaDelay < 0.000001) {
        // Runs with m_mutex held, which works because SyncSequencer only restarts a timer and
        // reports nothing back.
        for (FestoSbxSequencer *sequencer : qAsConst(m_sequencers))
            sequencer->SyncSequencer();
    }
    PublishChanged(".Festo.AnalogOutputs", m_c.analogOutputs);
}

void FestoSbxInstance::ReportDigitalOutputUpdate(int group)
{
    QMutexLocker lock(&m_mutex);
    if (VerboseLevel() >= 2)
        Log(2, QStringLiteral("DO updated: %1 group #%2")
                   .arg(QString::fromLocal8Bit(UIntArrayLogText(m_c.digitalOutputs, m_c.doWordsPerGroup() * group,
                                                               VerboseLevel(), 2, 3)))
                   .arg(group));
    if (barrierReached(m_digitalReports, group))
        PublishChanged(".Festo.DigitalOutputs", m_c.digitalOutputs);
}

void FestoSbxInstance::ReportStatusUpdate(int group)
{
    QMutexLocker lock(&m_mutex);
    if (barrierReached(m_statusReports, group))
        publishZoneStates();
}

// Not tied to a barrier: each call offers the retry counts of all zones at once.
void FestoSbxInstance::PublishNbrRetries()
{
    QMutexLocker lock(&m_mutex);
    PublishChanged(".Act.NbrRetries", m_c.retries);
}

} // namespace jvl
