// The instance's command sequencer: a poll cycle as a chain of batches, each sent to the
// boxes, collected block by block and parsed before the next step is built.
#include "voithlvm6instance.h"

#include "voithlvm6reply.h"
#include "voithlvm6transceiver.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <cmath>

namespace jvl {
namespace voithlvm6 {

namespace {

using C = ActuatorCommand;
using L = Lvm6Command;

// A cycle may start only from this value. RunCommandSequencer also falls back to it for a step it
// does not know.
constexpr int kIdle = 6;
constexpr int kReplyTimeout = 2000;  // ms per block
// The heartbeat goes from this value back to 0.
constexpr int kHeartBeatMax = 9999;

// Values run from 15 to 30 without a gap. ReadPositions to ReadSerialNumbers must stay together
// and in the order of kReads, which is indexed by the distance from ReadPositions.
enum Step {
    ReadStatus = 15, CheckStatus, ReadPositions, ReadSpeeds, ReadVoltages, ReadTemperatures, ReadCurrents,
    ReadOffsets, ReadMotorCurrents, ReadTemperatureLimits, ReadRomVersions, ReadRamVersions, ReadSerialNumbers,
    WritePositions, CheckSetupData, Finish
};

void Append(JorvStringArray &to, const JorvStringArray &blocks)
{
    for (const QString &b : blocks)
        to.append(b);
}

} // namespace

void VoithLVM6Instance::LinkPollCycleTriggered()
{
    Log(2, QStringLiteral("starting command sequencer..."));
    // A refused trigger leaves the running cycle untouched, its sound and dropped flags included.
    if (m_settings.sequencerStep != kIdle) {
        LogRepeated(1, QStringLiteral("sequencer busy"),
                    QStringLiteral("FAILED to start command sequencer, wasn't ready yet..."));
        return;
    }
    // A fault's lines (busy, replies dropped, box errors) are counted across the cycles it
    // lasts: a kind ends once cycles that went through, every box answering and no reply
    // dropped, went without it. A cycle that did not go through ends nothing, so a fault that
    // lets a batch through now and then stays one run of lines.
    if (m_cycleSound)
        EndQuietRepeated();
    // Assumed until proved otherwise: endExchange clears it at the first batch that a box did not
    // answer in full. It is read above, at the start of the next cycle, before being set again.
    m_cycleSound = true;
    m_cycleDropped = false;
    // Must be set before the call, which reads the step from the settings.
    m_settings.sequencerStep = ReadStatus;
    RunCommandSequencer();
}

// Each call builds and sends one batch, and ParseReplies calls it again when that batch is done.
// The following step is stored before sending, because DistributeCommands can complete the batch
// within the same call when no link takes it, and the nested run must already find the new step.
// With all links down, a whole cycle therefore runs inside one trigger.
void VoithLVM6Instance::RunCommandSequencer()
{
    struct Read
    {
        int code;
        const char *text;
    };
    // One row per step from ReadPositions on, in the order of Step; a row moved or left out would
    // send the wrong command for the steps after it.
    static const Read kReads[] = {
        {int(C::ReadActuatorPosition), "reading all position feedbacks.."},
        {int(C::ReadActuatorSpeed), "reading all actual speeds.."},
        {int(C::ReadActuatorVoltage), "reading all actual voltages.."},
        {int(C::ReadActuatorTemperature), "reading all actual temperatures.."},
        {int(C::ReadMotorCurrents), "reading all actual currents.."},
        {int(C::ReadPositionOffsHigh), "reading all actual position offsets.."},
        {int(L::ReadMotorCurrentSetpoint), "reading all motor current setpoints.."},
        {int(C::ReadTemperatureLimit), "reading all actual temperature limits.."},
        {int(C::ReadVersionInfo), "reading all actual ROM versions.."},
        {int(L::ReadRamVersion), "reading all actual RAM versions.."},
        {int(C::ReadSerialNumber), "reading all serial numbers (MAC addresses).."},
    };
    JorvStringArray batch;
    int step = m_settings.sequencerStep;
    if (step == CheckStatus) {
        batch = checkStatus();
        // checkStatus has already chosen the following step. A batch is sent here; with nothing to
        // send and the cycle not ended, the positions are read in this same call. An empty batch
        // with the idle step completes at once and ends the cycle.
        if (!batch.isEmpty() || m_settings.sequencerStep == kIdle) {
            if (!DistributeCommands(0, batch))
                batchComplete(0);
            return;
        }
        step = ReadPositions;
    }
    if (step == ReadStatus) {
        Log(2, QStringLiteral("reading all actual status.."));
        // The count starts from zero for this cycle's status replies; checkStatus takes it over
        // once they are parsed.
        runningStatusReplies = 0;
        // Copied before new replies overwrite statuses, so that checkSetupData can tell which
        // zones have just left calibration.
        for (int i = 0; i < m_zones.previousStatus.size() && i < statuses.size(); ++i)
            m_zones.previousStatus[i] = statuses[i];
        batch = m_frames.BuildCommandList(int(C::ReadActuatorStatus), 0, 0);
        m_settings.sequencerStep = CheckStatus;
    } else if (step >= ReadPositions && step <= ReadSerialNumbers) {
        const Read &read = kReads[step - ReadPositions];
        Log(2, QLatin1String(read.text));
        batch = m_frames.BuildCommandList(read.code, 0, 0);
        int next = step + 1;
        // The slowly changing data is read, and all set-points written, only when more zones
        // replied than in the cycle before. With 40 after 32 the cycle goes on to the offsets;
        // with 40 after 40 it goes straight to checkSetupData.
        if (step == ReadCurrents)
            next = statusReplies > previousStatusReplies ? ReadOffsets : CheckSetupData;
        m_settings.sequencerStep = next;
    } else if (step == WritePositions) {
        // This path ends at Finish without checkSetupData; writeAllPositions brings the comparison
        // values into line instead.
        batch = writeAllPositions();
        m_settings.sequencerStep = Finish;
    } else if (step == CheckSetupData) {
        batch = checkSetupData();
        m_settings.sequencerStep = Finish;
        // With nothing to write, the cycle is finished in this call rather than through an empty
        // batch.
        if (batch.isEmpty())
            step = Finish;
    }
    // Also reached with the idle step, after a box reset or reload batch was parsed. Such a cycle
    // ends without the mode report, which belongs to a full cycle.
    if (step == Finish || step < ReadStatus || step > Finish) {
        if (step == Finish) {
            ReportModeUpdates();
            Log(2, QStringLiteral("finished command sequencer..."));
        }
        m_settings.sequencerStep = kIdle;
        return;
    }
    // false means an empty batch. It is completed here so that the chain goes on to the stored
    // step.
    if (!DistributeCommands(0, batch))
        batchComplete(0);
}

// Decides how the cycle continues once the status replies are in. A requested reset of all boxes
// comes first, then the reload of rebooted boxes; both end the cycle after their batch. Next come
// zones reporting a reboot, whose status is reset before the positions are read. An empty result
// leaves the step alone, and the caller goes on by itself.
JorvStringArray VoithLVM6Instance::checkStatus()
{
    // The old count is saved before the new one replaces it; their comparison later decides
    // whether the full read is done.
    previousStatusReplies = statusReplies;
    statusReplies = runningStatusReplies;
    for (int i = 0; i < m_zones.initStatus.size() && i < m_zones.statusBits.size(); ++i)
        m_zones.initStatus[i] = (m_zones.statusBits[i] & 0x2u) ? 4 : 0;
    JorvStringArray batch;
    if (m_settings.eStop) {
        Log(1, QStringLiteral("resetting all ACB-6 controllers.."));
        batch = m_frames.BuildCommandList(int(L::ResetControllerBox), 0, 1);
        // One request gives one reset: the flag is cleared here and the tag is set back to false.
        m_settings.eStop = false;
        if (BridgePublication *t = tag(".Setup.EStopEnable"))
            t->UpdateValue(false, 0, QVariant(QString()));
        runningStatusReplies = 0;
        // Ends the cycle: when the replies to this batch have been parsed, the next run finds the
        // idle step and stops.
        m_settings.sequencerStep = kIdle;
        return batch;
    }
    if (m_settings.bendingCheck) {
        for (int b = 1; b <= nbrBoxes; ++b) {
            // The first zone stands for its box: box 2 with 8 zones a box is judged by index 8.
            const int first = (b - 1) * zonesPerBox;
            // Needs a latched reboot, bit 29 set and bit 2 clear. Bit 29 is one of the bits
            // inverted on receipt, so it is set here when the raw word had it clear.
            if (first >= m_zones.rebootSeen.size() || !m_zones.rebootSeen[first]
                || (m_zones.statusBits[first] & 0x20000004u) != 0x20000000u)
                continue;
            Log(1, QStringLiteral("switching ACB-6 #%1 to reload system..").arg(b));
            Append(batch, m_frames.BuildCommandList(int(L::SwitchToReloadSystem), b, 1));
            // Uses up the latch: the box is not switched again until a status reply reports
            // another reboot.
            m_zones.rebootSeen[first] = false;
        }
        if (!batch.isEmpty()) {
            runningStatusReplies = 0;
            m_settings.sequencerStep = kIdle;
            return batch;
        }
    }
    for (int i = 0; i < m_zones.statusBits.size(); ++i) {
        if (m_zones.statusBits[i] & 0x2u) {
            m_settings.resetWord = kResetWordDefault;
            // Zones are counted from 1 in the command builder and from 0 in the arrays, hence the
            // + 1.
            Append(batch, m_frames.BuildCommandList(int(C::ResetActuatorStatus), i + 1, 0));
        }
    }
    if (!batch.isEmpty()) {
        Log(2, QStringLiteral("resetting actual status of %1 zone(s)..").arg(batch.size()));
        // The cycle goes on with the positions after the reset batch, instead of checking the
        // status again.
        m_settings.sequencerStep = ReadPositions;
    }
    return batch;
}

// Sends the known set-points and then makes the comparison values equal to the current ones, so
// that the next checkSetupData does not send the same values again.
JorvStringArray VoithLVM6Instance::writeAllPositions()
{
    Log(2, QStringLiteral("writing all position setpoints.."));
    // writePositions holds the set-points while the blocks are built and is put back afterwards,
    // because checkSetupData still needs the values for pending position commands.
    const JorvDoubleArray kept = writePositions;
    writePositions = setpoints;
    // The stored set-points go to their zones; a zone without one gets nothing before its
    // position was read.
    JorvStringArray batch;
    for (int i = 0; i < nbrZones && i < m_zones.setpointKnown.size(); ++i) {
        if (m_zones.setpointKnown[i])
            Append(batch, m_frames.BuildCommandList(int(C::WriteActuatorPosition), i + 1, 0));
    }
    writePositions = kept;
    m_zones.lastSetpoint = setpoints;
    // The values read from the zones become the wanted ones here; from now on only a later change
    // makes a difference to send.
    m_zones.speed = m_zones.actSpeed;
    m_zones.lastMotorCurrent = m_zones.motorCurrent;
    m_zones.temperatureLimit = m_zones.actTemperatureLimit;
    return batch;
}

// Compares, zone by zone, what is wanted with what was last sent or read back and collects the
// commands for the differences. Pending commands from the commands array go out in the same batch.
// The order of the blocks within a zone is the order of the tests below.
JorvStringArray VoithLVM6Instance::checkSetupData()
{
    Log(2, QStringLiteral("checking setup data.."));
    JorvStringArray batch;
    const int failed = int(ActuatorStatus::Failed);
    const int noResponse = int(ActuatorStatus::NoResponse);
    const int running = int(ActuatorStatus::Running);
    const int calibrating = int(ActuatorStatus::Calibrating);
    // Limited to the shortest of the three, so that statuses and statusBits can be indexed without
    // further tests.
    const int n = qMin(nbrZones, qMin(statuses.size(), m_zones.statusBits.size()));
    for (int i = 0; i < n; ++i) {
        const int zone = i + 1;
        auto put = [&](int code) { Append(batch, m_frames.BuildCommandList(code, zone, 0)); };
        const int status = statuses[i];
        const bool positionKnown = i < m_zones.setpointKnown.size() && m_zones.setpointKnown[i];
        // Zones that failed or do not answer get no set-points, limits or pending commands.
        if (status != failed && status != noResponse) {
            // Two reasons to move: a known set-point that changed by more than the dead band, or a
            // calibration that ended since the last cycle. With a dead band of 0.5, a step from
            // 50.0 to 50.4 sends nothing, and one to 51.0 does.
            if (positionKnown && std::fabs(m_zones.lastSetpoint[i] - setpoints[i]) > positionDeadBand
                || (status != calibrating && m_zones.previousStatus[i] == calibrating)) {
                // A moving zone is stopped first. lastSetpoint stays as it was, so a changed
                // set-point is found again in the next cycle and sent once the zone stands still.
                if (status == running) {
                    put(int(C::StopPositioning));
                } else {
                    m_zones.lastSetpoint[i] = setpoints[i];
                    put(int(C::GoToPosition));
                }
            }
            // The read after the write brings the zone's own value into actSpeed. As long as that
            // differs from the wanted speed, the write is repeated each time this check runs.
            if (m_zones.speed[i] != m_zones.actSpeed[i]) {
                put(int(C::WriteActuatorSpeed));
                put(int(C::ReadActuatorSpeed));
            }
            // Compared with the value last sent, since replies are written into motorCurrent
            // itself. The tolerance keeps rounding from counting as a change.
            if (std::fabs(m_zones.motorCurrent[i] - m_zones.lastMotorCurrent[i]) > 1e-6) {
                m_zones.lastMotorCurrent[i] = m_zones.motorCurrent[i];
                put(int(L::WriteMotorCurrentSetpoint));
                put(int(L::ReadMotorCurrentSetpoint));
            }
            // Works like the speed: the difference lasts until the value read back agrees.
            if (std::fabs(m_zones.temperatureLimit[i] - m_zones.actTemperatureLimit[i]) > 1e-6) {
                put(int(C::WriteTemperatureLimit));
                put(int(C::ReadTemperatureLimit));
            }
            const int command = i < commands.size() ? commands[i] : 0;
            // Only these three commands are passed on; other codes are ignored here, among them
            // the status read that stands for nothing pending.
            if (command == int(C::CalibrateActuator) || command == int(C::WriteActuatorPosition)
                || command == int(C::StopPositioning)) {
                put(command);
                if (command == int(C::WriteActuatorPosition)) {
                    // The commanded position becomes the set-point and the last one sent, so the
                    // dead-band test does not pull the zone back to its old set-point in the next
                    // cycle.
                    setpoints[i] = writePositions.value(i);
                    m_zones.lastSetpoint[i] = setpoints[i];
                    put(int(C::ReadActuatorPosition));
                }
            }
        }
        // Two status bits ask for a calibration, bit 22 for the normal one and bit 21 for the
        // reverse one; bit 22 wins if both are set. A zone that is moving or already calibrating
        // is left alone.
        if (status != running && status != calibrating) {
            if (m_zones.statusBits[i] & (1u << 22))
                put(int(C::CalibrateActuator));
            else if (m_zones.statusBits[i] & (1u << 21))
                put(int(L::CalibrateActuatorReverse));
        }
        // Clears the pending command for every zone passed, including those that could not take
        // it: a command for a failed zone is dropped, not kept for later.
        if (i < commands.size())
            commands[i] = int(C::ReadActuatorStatus);
    }
    return batch;
}

// Returns true for a non-empty list even if no link took it; in that case the batch has already
// been completed inside this call. Callers must complete the batch themselves only on false, or
// the next step would run twice.
bool VoithLVM6Instance::DistributeCommands(int userKey, const JorvStringArray &blocks)
{
    if (blocks.isEmpty())
        return false;
    // Everything counted per batch is reset before the first block goes out, so that no reply of
    // an earlier batch is counted in this one.
    m_expectedReplies = 0;
    m_collected.clear();
    m_sentBlocks = QVector<JorvStringArray>(nbrBoxes);
    m_linkCounters.fill(0, nbrBoxes);
    ResetArray(m_answered, nbrBoxes, false);
    ResetArray(m_refused, nbrBoxes, false);
    if (VerboseLevel() >= 3) {
        QStringList shown;
        for (const QString &b : blocks)
            shown << b;
        Log(3, QStringLiteral("sending %1 commands, userKey: %2: %3").arg(blocks.size()).arg(userKey)
                   .arg(shown.join(QLatin1Char(' '))));
    }
    // SlotActuatorReply ignores replies while this is false.
    m_batchOpen = true;
    for (int b = 0; b < nbrBoxes; ++b) {
        // Boxes count from 0 here and in the link and reply arrays, but from 1 in commands and log
        // lines.
        const JorvStringArray bare = m_frames.ExtractBoxCommands(b, blocks);
        VoithLVM6TransCeiver *link = m_links.value(b);
        if (bare.isEmpty() || !link)
            continue;
        // A link that refuses the batch (down or busy) gets nothing to wait for.
        if (link->SendCommands(userKey, 0, kReplyTimeout, bare)) {
            // Kept for accepted batches only. A reply is later paired with its block by position,
            // and a box without an entry is judged neither answered nor silent.
            m_sentBlocks[b] = bare;
            m_expectedReplies += bare.size();
        } else {
            Log(2, QStringLiteral("link #%1 refused %2 commands").arg(b + 1).arg(bare.size()));
        }
    }
    // No reply can come, so the batch is completed now; this runs the next step before the
    // function returns.
    if (m_expectedReplies == 0)
        batchComplete(userKey);
    return true;
}

// Collects replies until every expected one is in, time-outs included, and then completes the
// batch. Parsing waits for the whole batch, so the next step sees the data of all boxes together.
void VoithLVM6Instance::SlotActuatorReply(int linkID, int userKey, int completionIndex, QString reply)
{
    Log(4, QStringLiteral("received from linkID: %1, userKey: %2, completionIndex: %3, reply: '%4'")
               .arg(linkID + 1).arg(userKey).arg(completionIndex).arg(reply));
    if (!m_batchOpen || linkID < 0 || linkID >= m_sentBlocks.size() || linkID >= m_linkCounters.size())
        return;  // a batch abandoned by a link change
    // completionIndex counts from 1, the stored blocks from 0.
    const QString sent = m_sentBlocks[linkID].value(completionIndex - 1);
    // Whether the box answered is the parser's to say: a reply that arrived may still be none.
    m_collected.append({reply.isEmpty() ? QString() : QStringLiteral("%1>").arg(linkID + 1) + reply, sent});
    // Holds the latest index of this link, so the sum over the links is the number of blocks done.
    // With 3 of 3 from one box and 1 of 2 from another, 4 is below the expected 5 and the batch
    // stays open.
    m_linkCounters[linkID] = completionIndex;
    int done = 0;
    for (int c : m_linkCounters)
        done += c;
    if (done < m_expectedReplies)
        return;
    batchComplete(userKey);
}

// The batch is closed before parsing, since ParseReplies runs the next step and that may open a
// new one. Closing it afterwards would shut the new batch.
void VoithLVM6Instance::batchComplete(int userKey)
{
    m_batchOpen = false;
    ParseReplies(userKey);
}

QVector<int> VoithLVM6Instance::endExchange()
{
    // The heartbeat counts a batch that every box it went to answered: at least one reply of
    // each was taken and none refused. A reply that arrived but was dropped (garbled, cut,
    // out of step with its block) completes nothing, and no batch of its poll cycle counts
    // after it: noise that spares a one-block batch now and then is no working link. A
    // time-out alone, a dead actuator in a box that answers, does not stop it.
    bool sent = false;
    bool complete = true;
    for (int b = 0; b < m_sentBlocks.size(); ++b) {
        if (m_sentBlocks[b].isEmpty())
            continue;
        sent = true;
        // One dropped reply spoils the box for this batch, however many others were taken.
        const bool taken = m_answered.value(b) && !m_refused.value(b);
        // Stays set for the rest of the poll cycle and blocks the heartbeat for the later batches
        // as well; LinkPollCycleTriggered clears it.
        m_cycleDropped = m_cycleDropped || m_refused.value(b);
        complete = complete && taken;
        // Each link is told on its own, even when another box spoils the batch as a whole.
        if (taken) {
            if (VoithLVM6TransCeiver *link = m_links.value(b))
                link->ExchangeTaken();
        }
    }
    // Stricter use of the same result: one incomplete batch is enough to keep the next cycle from
    // ending the repeated fault lines.
    if (sent && !complete)
        m_cycleSound = false;
    if (sent && complete && !m_cycleDropped) {
        // Counts up to 9999 and then starts again at 0, so a reader should watch for change, not
        // for growth.
        m_heartBeat = m_heartBeat >= kHeartBeatMax ? 0 : m_heartBeat + 1;
        if (BridgePublication *t = tag(".Link.HeartBeat"))
            t->Update(QVariant(m_heartBeat), 0, QStringLiteral("publisher"));
    }
    // Must run before the sent blocks are cleared below, as it uses them to tell which boxes were
    // asked.
    const QVector<int> silent = markSilentBoxes();
    // This batch is done with: a step that sends nothing must not count it again.
    m_sentBlocks = QVector<JorvStringArray>(nbrBoxes);
    return silent;
}

// A box counts as silent when it was sent blocks and none of its replies was taken, so one that
// sends nothing but garbled replies is silent too. Boxes that were sent nothing keep their zone
// statuses.
QVector<int> VoithLVM6Instance::markSilentBoxes()
{
    QVector<int> silent;
    bool marked = false;
    for (int b = 0; b < m_sentBlocks.size(); ++b) {
        const QString kind = QStringLiteral("box silent #%1").arg(b + 1);
        if (m_sentBlocks[b].isEmpty())
            continue;
        if (m_answered.value(b)) {
            // Only a box whose replies were all taken is over its silence: one sound reply
            // among garbled ones keeps the run counting.
            if (!m_refused.value(b))
                EndRepeated(kind);
            continue;
        }
        // A connection that is kept while nothing answers on it is no sign of the zones.
        LogRepeated(1, kind, QStringLiteral("box #%1 answered none of %2 commands, its zones show no response")
                                 .arg(b + 1).arg(m_sentBlocks[b].size()));
        silent.append(b);
        // For b = 1 and 8 zones a box this covers zones 8 to 15. The last box can be partly used,
        // hence the limit by nbrZones.
        for (int i = b * zonesPerBox; i < (b + 1) * zonesPerBox && i < nbrZones && i < statuses.size(); ++i) {
            // Remembers whether a status really changed, so that a box that stays silent does not
            // publish again with every batch.
            marked = marked || statuses[i] != int(ActuatorStatus::NoResponse);
            statuses[i] = int(ActuatorStatus::NoResponse);
        }
    }
    if (marked)
        PublishChanged(".Act.Status", statuses);
    return silent;
}

// The order of the steps matters. Replies are applied first, then the boxes are judged, set-points
// taken over and the data published, and only then does the next step run, since it replaces the
// per-batch state that the earlier steps read.
void VoithLVM6Instance::ParseReplies(int userKey)
{
    // Moved into a local list because the sequencer run below starts collecting replies for the
    // next batch in the member.
    const QVector<QPair<QString, QString>> replies = std::move(m_collected);
    m_collected.clear();
    if (VerboseLevel() >= 3) {
        QStringList shown;
        for (const auto &r : replies)
            shown << r.first;
        Log(3, QStringLiteral("parsing %1 replies, userKey: %2: %3").arg(replies.size()).arg(userKey)
                   .arg(shown.join(QLatin1Char(' '))));
    }
    // Replies dropped under a fault are counted, not each written (ended per poll cycle).
    Lvm6ReplyParser parser(*this, m_zones, [this](int level, const QString &kind, const QString &text) {
        // Lines without a kind are written each time; the others go through the repeat counter,
        // which endless faults would otherwise fill the log without.
        if (kind.isEmpty())
            Log(level, text);
        else
            LogRepeated(level, kind, text);
    });
    for (const auto &r : replies) {
        const Lvm6ReplyParser::Result result = parser.Parse(r.first, r.second);
        if (r.first.isEmpty())
            continue;  // timed out
        // The entry starts with the box number from 1, as SlotActuatorReply wrote it; "3>" gives
        // index 2.
        const int box = r.first.section(QLatin1Char('>'), 0, 0).toInt() - 1;
        // Taken, an echo or the box's own error report: the box answered that block.
        if (box >= 0 && box < m_answered.size() && box < m_refused.size()) {
            if (result == Lvm6ReplyParser::Dropped)
                m_refused[box] = true;
            else
                m_answered[box] = true;
        }
        // The box has confirmed its reset, so its connection is given up here; the rest of the
        // replies are still parsed.
        if (result == Lvm6ReplyParser::AbortBox) {
            if (VoithLVM6TransCeiver *link = m_links.value(box))
                link->AbortConnection();
        }
    }
    // Kept in a local list, since the next step resets the per-box answers before the silent links
    // are dealt with.
    const QVector<int> silent = endExchange();
    // Runs before the next step, so that a step writing set-points already finds the ones taken
    // over.
    takeOverSetpoints();
    PublishActualData();
    RunCommandSequencer();
    // A silent box's connection is opened anew: its late replies cannot answer later blocks.
    for (int b : silent) {
        if (VoithLVM6TransCeiver *link = m_links.value(b))
            link->DropUnanswered();
    }
}

void VoithLVM6Instance::takeOverSetpoints()
{
    bool taken = false;
    const int n = qMin(nbrZones, qMin(m_zones.positionRead.size(), m_zones.setpointKnown.size()));
    for (int i = 0; i < n && i < setpoints.size() && i < feedback.size(); ++i) {
        // Happens once per zone: after setpointKnown is set, later positions no longer change the
        // set-point.
        if (m_zones.setpointKnown[i] || !m_zones.positionRead[i])
            continue;
        m_zones.setpointKnown[i] = true;
        setpoints[i] = feedback[i];
        // Kept equal to the set-point, so that checkSetupData sees no difference and does not move
        // the zone: a position of 48.2 gives 48.2 for both.
        if (i < m_zones.lastSetpoint.size())
            m_zones.lastSetpoint[i] = setpoints[i];
        taken = true;
    }
    if (taken) {
        Log(1, QStringLiteral("setpoints taken over from the positions read"));
        PublishChanged(".Set.Position", setpoints);
    }
}

// Runs after every batch, so the tags follow the cycle step by step: the positions are out before
// the speeds have been read.
void VoithLVM6Instance::PublishActualData()
{
    // Publishes the count checkStatus took over from the last status read, not the running one,
    // which starts from zero in each cycle. Failed zones are not in it.
    PublishValue(".Act.NbrZones", statusReplies);
    PublishChanged(".Act.Position", feedback);
    PublishChanged(".Act.Status", statuses);
    PublishChanged(".Act.StatusBits", m_zones.statusBits);
    PublishChanged(".Act.InitStatus", m_zones.initStatus);
    // The speed read back from the zone; the wanted speed is kept apart in m_zones.speed.
    PublishChanged(".Act.Speed", m_zones.actSpeed);
    PublishChanged(".Act.LaggingMax", m_zones.actLaggingMax);
    PublishChanged(".Act.EncoderUsed", m_zones.encoderUsed);
    PublishChanged(".Act.CurrentPhase1", m_zones.currentPhase1);
    PublishChanged(".Act.CurrentPhase2", m_zones.currentPhase2);
    PublishChanged(".Act.Voltage", m_zones.voltage);
    PublishChanged(".Act.Temperature", temperatures);
    PublishChanged(".Act.TemperatureLimit", m_zones.actTemperatureLimit);
    PublishChanged(".Act.VersionROM", m_zones.versionRom);
    PublishChanged(".Act.VersionRAM", m_zones.versionRam);
    PublishChanged(".Act.SerialNumber", m_zones.serialNumber);
    PublishChanged(".Act.ActuatorNumber", m_zones.actuatorNumber);
    PublishChanged(".Act.ProductionCode", m_zones.productionCode);
    PublishChanged(".Act.PositionOffsLow", m_zones.positionOffsLow);
    PublishChanged(".Act.PositionOffsHigh", m_zones.positionOffsHigh);
    PublishChanged(".Act.PositionOffsBlock", m_zones.positionOffsBlock);
    PublishChanged(".Act.ADConverterSlope", m_zones.adConverterSlope);
    PublishChanged(".Act.ADConverterOffset", m_zones.adConverterOffset);
    // The value as received, before slope and offset turn it into the position published above.
    PublishChanged(".Act.RawPosition", rawPositions);
    PublishChanged(".Act.LvdtPosition", m_zones.lvdtPosition);
    PublishChanged(".Act.LvdtRawPosition", m_zones.lvdtRawPosition);
    PublishChanged(".Act.LvdtSlope", m_zones.lvdtSlope);
    PublishChanged(".Act.LvdtOffset", m_zones.lvdtOffset);
    PublishChanged(".Act.LvdtSetup", m_zones.lvdtSetup);
    PublishChanged(".Act.RotationRange", m_zones.actRotationRange);
    // A single setting for the whole instance, published as one value instead of an array with one
    // element per zone.
    PublishValue(".Act.OperationMode", m_settings.operationMode);
    PublishValue(".Act.CurrentSenseCycles", m_settings.currentSenseCycles);
    PublishValue(".Act.HeatingUpTime", m_settings.heatingUpTime);
    PublishChanged(".Act.TriggerDelay", m_zones.actTriggerDelay);
    PublishChanged(".Act.WaveRatio", m_zones.waveRatio);
    PublishChanged(".Act.SupplyFrequency", m_zones.actSupplyFrequency);
    PublishChanged(".Act.MasterStatus", m_zones.boxStatus);
    PublishChanged(".Act.MasterVersion", m_zones.boxVersion);
    PublishChanged(".Act.MasterSerialNbr", m_zones.boxSerialNumber);
    PublishChanged(".Act.MasterBoxType", m_zones.boxType);
    // The per-zone alarm bits travel with the actual data.
    PublishChanged(".AlarmData", alarmData);
}

} // namespace voithlvm6
} // namespace jvl
