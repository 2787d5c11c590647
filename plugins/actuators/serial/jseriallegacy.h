#ifndef JVL_JSERIALLEGACY_H
#define JVL_JSERIALLEGACY_H

// The line protocol of the legacy Wyland bus masters (actuator systems 15 and 16): ASCII
// commands ended by CR, reply lines ended by CR LF, positions as four hex digits, and the
// event-driven sequencer that sends one command at a time and waits for its reply.
//
// Up to 16 slaves hang behind the master, each drives 8 motors: zone i is motor i mod 8 of
// slave i div 8. Zones from 128 on have no address on this line; they are left out.

#include "jserialcommon.h"

#include <jorvlib/random15.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>

namespace jvl {

// What the protocol needs of its owner: the bytes out, the tags, the two reply timers and the
// log. The instance is one such owner; tests capture the bytes sent through another.
class JSerialLegacyPort
{
public:
    virtual ~JSerialLegacyPort() = default;

    // True only when every byte went to a connected link.
    virtual bool SendBytes(const QByteArray &bytes) = 0;
    // Change-only publication of a whole array or one value; nothing when the owner does not
    // hold the tag.
    virtual void Publish(const char *suffix, const JorvIntArray &values) = 0;
    virtual void Publish(const char *suffix, const JorvDoubleArray &values) = 0;
    virtual void Publish(const char *suffix, const JorvBoolArray &values) = 0;
    virtual void PublishValue(const char *suffix, int value) = 0;
    // Element 0 of ".AlarmData", the general alarm bits.
    virtual void PublishAlarmHead(const JorvIntArray &alarms) = 0;
    // Single-shot timers in ms before the time scale: the receive timer (restarted by every
    // byte) and the wait for the reply to the last command.
    virtual void StartReceiveTimer(int ms) = 0;
    virtual void StartResponseWait(int ms) = 0;
    virtual void StopResponseWait() = 0;

    // A request went unanswered past its time-out: the link is closed and opened again, so
    // that a reply still on its way cannot be taken for the answer to a later request.
    virtual void DropLink() {}

    virtual int VerboseLevel() const = 0;
    virtual void Log(int level, const QString &text) const = 0;
};

// The kinds of reply line, by the keyword the line begins with (JSerialLegacy::Keyword).
// As an expected kind, AnyLine also stands for every line.
enum class LegacyReply {
    SlaveTest = 0,
    SlaveStatus,
    MotorsOn,
    MotorsOff,
    MotorOverload,
    SlaveDefect,
    NegativeAcknowledge,
    MemoryLost,
    LowBattery,
    SetpointChecksum,
    FeedbackChecksum,
    Halted,
    Positions,
    Setpoints,
    F98,
    F99,
    Acknowledge,
    DipSwitches,
    SlaveCount,
    BusTimeouts,
    Temperature,
    AnyLine,
    Count
};

// The sequencer states, in their wire-era numbering.
enum class LegacyState {
    WaitForEvent = 0,
    WaitForReply,
    ClearAll,
    ReadNbrSlaves,
    ReadDipSwitches,
    ReadBusTimeouts,
    ReadTemperature,
    ReadFeedbacks,
    PresetFeedbacks,
    WriteSetpoints,
    StartPositioning,
    MotorsStarted,
    MotorsStopped,
    StopPositioning,
    CalibrationRunCheck,
    CalibrationRunStart,
    CalibrationRunStarted,
    CalibrationRunStopped,
    CalibrationClearAll,
    CalibrationPresetAtOpen,
    CalibrationPresetWait,
    CalibrationFeedbacks,
    Count
};

// The alarm bits of the protocol: element 0 of ".AlarmData" holds the general ones, 1 + zone
// the zone's, 501 + slave the slave's.
namespace LegacyAlarm {
constexpr int ReceiveTimeout = 0x0010;
constexpr int PartialLine = 0x0020;
constexpr int LowBattery = 0x0400;
constexpr int Nak = 0x0800;
constexpr int Received = 0x1000;
constexpr int MemoryLost = 0x2000;
constexpr int Calibration = 0x4000;
constexpr int UnknownLine = 0x8000;
constexpr int ZoneOverload = 0x02;
constexpr int ZonePositionDiff = 0x10;
constexpr int SlaveDefect = 0x02;
constexpr int SlaveBase = 501;
} // namespace LegacyAlarm

// One memory dump: the master ('M') or a slave (hex digit), the address range, and the bytes
// of the reply (0 where none was read).
struct MemoryDumpRequest
{
    QChar address = QLatin1Char('M');
    QString first;
    QString last;
    std::array<int, 32> data{};
};

// The protocol of one instance, on the common arrays and settings of `common`. Lives in the
// instance's thread; the event queue of `common` drives HandleEvent.
class JSerialLegacy
{
public:
    static constexpr int kMaxSlaves = 16;
    static constexpr int kMaxZones = 8 * kMaxSlaves;
    // Polls from one full read (slave count, switches, bus time-outs, temperatures) to the next.
    static constexpr int kFullReadEvery = 12;
    // Polls with replies after which a fault's lines count as over: a fault that hits only
    // some replies (a full read's, a set-point write's) comes back at uneven spans, and
    // each span shorter than this keeps one counted run of its lines.
    static constexpr int kQuietPolls = 4 * kFullReadEvery;
    // Longest line kept; a position list of 128 values is 650 characters.
    static constexpr int kLineLimit = 1024;

    JSerialLegacy(JSerialCommon &common, JSerialLegacyPort &port, quint32 seed);

    static const char *Keyword(LegacyReply kind);
    static const char *StateName(int state);
    // Position p in percent as its line code (m + 0x8000, m rounded half up and held within
    // 16 bits) and back; the decode is rounded to 2 decimals.
    static int PositionCode(double p, double offset, double slope);
    // The code of a preset position, not held: false when it has none.
    static bool PresetCode(double p, double offset, double slope, int *code);
    static double PositionOf(int code, double offset, double slope);
    static LegacyReply KindOf(const QString &line);

    // Sizes the protocol's per-zone arrays to the zone count and zeroes the set-points, write
    // positions and commands.
    void ResizeZoneArrays();

    // --- receiving side
    // One byte from the link. A line ends at LF; a complete reply that is awaited posts
    // ReplyReceived.
    void ReceiveByte(char byte);
    // Handles one complete line (with its CR); sets the last reply kind and whether the line
    // was taken (LineTaken).
    void ParseReply(const QString &line);
    // The dump's data bytes into request.data (the rest 0); how many were read. *whole: every
    // field up to the line end read, at least one.
    int ParseDumpData(const QString &line, MemoryDumpRequest &request, bool *whole = nullptr) const;
    // The line handled last was a reply the master sent whole: a known kind whose fields and
    // separators read, whose checksum matched, a dump from the node and with the bytes asked.
    // The line has no check of its own; an unknown line or one whose fields do not read may
    // still end a wait, but it is no answer taken.
    bool LineTaken() const { return m_lineTaken; }
    // Arms the wait for the reply to the command just sent; timeout 0 ends any wait.
    void WaitForReply(int timeoutMs, LegacyReply kindA, LegacyReply kindB);
    bool SendCommand(const QString &text);
    void MotorsHalted(bool publish);
    // The receive timer ran out: the partial line is dropped, the wait forgotten.
    void ReceiveTimeout();
    // The wait for a reply ran out.
    void ResponseTimeout();
    // A command got no line at all within its time-out: the link is dropped (DropLink).
    void DropUnansweredLink(const char *which);
    // A line that is no reply of the master's came while a reply was awaited: the reply
    // may have been lost in it, so the wait ends at the latest after the link time-out.
    void CutWaitAfterCorruptedLine();

    // --- commands; each returns true when its text was sent
    bool SendClear();
    bool SendMemoryDump(const MemoryDumpRequest &request);
    bool SendReadFeedbacks();
    // Presets the master's counters: with 13 (WriteActuatorPosition) the zones whose active
    // command it is to their write positions, with 7 (CalibrateActuator) the calibrated zones to
    // 102 %. False without a zone to preset.
    bool SendPresetFeedbacks(int command);
    // One step per zone from its confirmed feedback toward its set-point, at most the maximum
    // delta; zones within the dead band are left out, small corrections count retries up to
    // POSITION DIFF. False without confirmed feedbacks or without a zone to move.
    bool SendSetpoints();
    bool SendStartPositioning();
    bool SendStopPositioning();

    // --- sequencer
    // One event of the common queue, its bit already set.
    void HandleEvent(JSerialEvent event);
    // The sequence of the lowest zone's command (only onlyCommand's unless 0): every zone with
    // that command becomes active with it and its command is cleared; unsupported codes are
    // cleared with a log line. Returns the state that starts the sequence, 0 for none.
    int FilterCommands(int onlyCommand);
    // The step of the current state: one command sent and its reply awaited, or back to 0.
    void StepSequencer();
    // The next step of a calibration run, as a state: 2 clear first, 9 move the calibrating
    // zones, 19 preset the calibrated ones, otherwise the run ends.
    int CheckCalibration();
    // Simulation: the running motors move 2 % per second of poll cycle; the end of the motion
    // and calibration end stops are sent as the master's messages, for the echo to return.
    void SimulateFeedbacks();

    int State() const { return m_state; }
    int SlaveCount() const { return m_slaveCount; }
    LegacyReply LastReplyKind() const { return m_lastReply; }
    bool LinkIdle() const { return m_linkIdle; }
    int NakCount() const { return m_nakCount; }
    quint32 SetpointChecksum() const { return m_setpointChecksum; }
    quint32 FeedbackChecksum() const { return m_feedbackChecksum; }
    int ReportedSlaves() const { return m_reportedSlaves; }
    int MasterSwitches() const { return m_masterSwitches; }
    QByteArray PendingLine() const { return m_line; }
    bool FeedbacksVerified() const { return m_feedbacksVerified; }

    // Per-zone arrays of the legacy tags and the sequencer.
    JorvIntArray actSlaveSwitches;
    JorvIntArray actBusTimeouts;
    JorvIntArray activeCommands;
    JorvDoubleArray simulationTargets;
    JorvDoubleArray simulatedEndPositions;

private:
    void Log(int level, const QString &text) const;
    // A line a fault repeats on every poll: the 1st, 10th, 100th... of the kind, counted until
    // an expected reply came without the kind (RepeatedLines::endQuiet).
    void LogRepeated(int level, const QString &kind, const QString &text) const;
public:
    // Once per polling cycle: ends the kinds not repeated in the last kQuietPolls cycles.
    // Cycles without an expected reply end nothing.
    void EndQuietRepeats()
    {
        if (m_replied)
            m_repeats.endQuiet(kQuietPolls);
        m_replied = false;
    }
private:
    bool Verbose(int level) const { return m_port.VerboseLevel() >= level; }
    int Zones() const;
    // Sends the command, or in simulation the master's reply to it, which the echo returns.
    bool Transmit(const QString &command, const QString &simulatedReply);
    QString ZoneEntry(int zone, int code) const;
    QString SimulatedDump(const MemoryDumpRequest &request);
    bool SlopeUsable(const char *what) const;
    void SetGeneral(int bit);
    void ClearGeneral(int bit);
    void RunningToOk();

    void SlaveTestLine(const QString &line);
    void MotorsOnLine();
    void MotorsOffLine();
    void OverloadLine(const QString &line);
    void SlaveDefectLine(const QString &line);
    void NakLine();
    void MemoryLostLine();
    void LowBatteryLine();
    void ChecksumLine(const QString &line, LegacyReply kind);
    void PositionsLine(const QString &line, LegacyReply kind);
    void UnknownLine(const QString &line, LegacyReply kind);
    void AcknowledgeLine();
    // A reply whose fields do not read is not taken: the values in force stay, one counted
    // line says so.
    void RefuseLine(const QString &line, LegacyReply kind);
    void DipSwitchesLine(const QString &line);
    // The level of the line showing a device's switches (0 the master, 1 + n slave n):
    // 1 when they changed since last shown, else 2.
    int ShownSwitches(int device, int switches);
    void SlaveCountLine(const QString &line);
    void BusTimeoutsLine(const QString &line);
    void TemperatureLine(const QString &line);

    // A dump line's node, separators and byte count (read) against the dump asked; true
    // when none of its address is asked.
    bool DumpAsAsked(const QString &line, int read) const;

    void Reset();
    // The sequencer is at rest: the poll that ran counts its awaited replies if whole.
    void EndPoll();
    void Arm(int timeoutMs, LegacyReply a, LegacyReply b, LegacyState next);
    // Arms the wait when the command was sent, else back to waiting for events.
    void Then(bool sent, int timeoutMs, LegacyReply a, LegacyReply b, LegacyState next);
    void StepCalibrationCheck();
    void StepMotorsStopped();
    bool Dump(QChar address, const char *first, const QString &last);

    JSerialCommon &c;
    JSerialLegacyPort &m_port;
    algo::Random15 m_random;

    // receiving side
    QByteArray m_line;
    bool m_discarding = false;  // an overlong line is dropped up to its LF
    LegacyReply m_lastReply = LegacyReply::AnyLine;
    int m_expectedA = -1;  // none
    int m_expectedB = -1;
    bool m_linkIdle = true;
    // A command went out and not one line came back since: its reply is late if it comes.
    bool m_unanswered = false;
    int m_waitTimeout = 0;   // ms, of the wait armed last
    bool m_waitCut = false;  // a corrupted line cut that wait down to the link time-out
    quint32 m_setpointChecksum = 0;
    quint32 m_feedbackChecksum = 0;
    bool m_firstFeedback = true;
    // A position list is held here until its checksum line verifies it.
    JorvDoubleArray m_listPositions;
    JorvDoubleArray m_listRaw;
    bool m_listPending = false;
    // The position list since the last feedback checksum line: none, one with a field that
    // does not read, or one read whole. Only after a list read whole (or a preset) does such
    // a line answer anything.
    enum class ListRead { None, Unreadable, Whole };
    ListRead m_listRead = ListRead::None;
    // The feedbacks held came from a list whose checksum matched, and no read is out since:
    // steps are computed from them only then.
    bool m_feedbacksVerified = false;
    bool m_presetSent = false;  // a preset waits for the master's checksum of it
    int m_nakCount = 0;
    int m_reportedSlaves = 0;
    int m_masterSwitches = 0;
    // The switches last written, the master's first, then each slave's (-1: none yet): they
    // are read at every full read and written when they change.
    std::array<int, kMaxSlaves + 1> m_switchesShown{};
    int m_slaveCount = 2;
    std::array<std::array<int, 10>, kMaxSlaves> m_samples{};
    std::array<int, kMaxSlaves> m_sampleIndex{};
    bool m_zoneLimitLogged = false;
    mutable RepeatedLines m_repeats;
    bool m_replied = false;  // an expected reply came since the last EndQuietRepeats
    bool m_lineTaken = false;
    // Awaited replies taken whose ReplyReceived is not handled yet: only these count the
    // heartbeat.
    int m_takenReplies = 0;
    // The poll under way (from the sequencer leaving rest to its return): its awaited replies
    // taken, and whether any line in it was not taken. It counts the heartbeat only when over
    // and whole, so intact lines around a damaged one do not keep it going.
    int m_pollTaken = 0;
    bool m_pollSpoiled = false;
    // The dump asked last: its reply comes from that node with that many bytes (0: none).
    QChar m_dumpNode;
    QString m_dumpFirst;
    int m_dumpBytes = 0;

    // sequencer
    int m_state = 0;
    int m_slaveIndex = 0;
    int m_positioningRetries = 0;
    int m_pollCountdown = 0;
};

} // namespace jvl

#endif // JVL_JSERIALLEGACY_H
