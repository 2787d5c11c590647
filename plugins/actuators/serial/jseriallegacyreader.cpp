// The receiving side of the legacy line protocol: the byte-wise line reader, the wait for a
// reply, the send primitive and the position code.
#include "jseriallegacy.h"

#include <jorvlib/elementconversions.h>
#include <jorvlib/vmath.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <cmath>

namespace jvl {

namespace {

const char *const kKeywords[] = {
    "Sltest:",
    "Stat. :",
    "Mot-EIN",
    "Mot-AUS",
    "? F01: Motorueberw.",
    "? F04: Slave defekt",
    "? F03:",
    "? F02: Speicherverlust - Istpositionen",
    "? W01: Vorsicht, Batterie geht zur Neige",
    "Checksumme Soll:",
    "Checksumme Ist :",
    "Halt",
    "Istpos :",
    "Sollpos:",
    "F98",
    "F99",
    "O.K.",
    "F000",
    "FF02",
    "C080",
    "C0F1",
    "###",
};
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == int(LegacyReply::Count), "one keyword per kind");

const char *const kStateNames[] = {
    "WylandStateWaitForEvent",         "WylandStateWaitForReply",
    "WylandStateClearAll",             "WylandStateReadNbrSlaves",
    "WylandStateReadDipSwitches",      "WylandStateReadBusTimeouts",
    "WylandStateReadTemperature",      "WylandStateReadFeedbacks",
    "WylandStatePresetFeedbacks",      "WylandStateWriteSetpoints",
    "WylandStateStartPositioning",     "WylandStateMotorsStarted",
    "WylandStateMotorsStopped",        "WylandStateStopPositioning",
    "WylandStateCalibrationRunCheck",  "WylandStateCalibrationRunStart",
    "WylandStateCalibrationRunStarted", "WylandStateCalibrationRunStopped",
    "WylandStateCalibrationClearAll",  "WylandStateCalibrationPresetAtOpen",
    "WylandStateCalibrationPresetWait", "WylandStateCalibrationFeedbacks",
};
static_assert(sizeof(kStateNames) / sizeof(kStateNames[0]) == int(LegacyState::Count), "one name per state");

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr int kPartialLineWait = 1000;  // ms, while a line is incomplete

} // namespace

JSerialLegacy::JSerialLegacy(JSerialCommon &common, JSerialLegacyPort &port, quint32 seed)
    : c(common), m_port(port), m_random(seed)
{
    m_switchesShown.fill(-1);
}

const char *JSerialLegacy::Keyword(LegacyReply kind)
{
    const int k = int(kind);
    return k >= 0 && k < int(LegacyReply::Count) ? kKeywords[k] : kKeywords[int(LegacyReply::AnyLine)];
}

const char *JSerialLegacy::StateName(int state)
{
    return state >= 0 && state < int(LegacyState::Count) ? kStateNames[state] : "unknown state";
}

LegacyReply JSerialLegacy::KindOf(const QString &line)
{
    for (int k = 0; k < int(LegacyReply::AnyLine); ++k) {
        if (line.startsWith(QLatin1String(kKeywords[k])))
            return LegacyReply(k);
    }
    return LegacyReply::AnyLine;
}

int JSerialLegacy::PositionCode(double p, double offset, double slope)
{
    const double m = std::floor((p + offset) * slope + 0.5);
    // A code outside 16 bits is held at the nearest end, never wrapped: a step toward a
    // set-point stops at the end of the codes (presets are refused instead, PresetCode).
    if (!(m >= -0x8000))
        return 0;
    if (m > 0x7FFF)
        return 0xFFFF;
    return int(m) + 0x8000;
}

bool JSerialLegacy::PresetCode(double p, double offset, double slope, int *code)
{
    // A position that is not finite gives a product that is not either, which RoundedFits refuses.
    qint64 m = 0;
    if (!elements::RoundedFits(std::floor((p + offset) * slope + 0.5), elements::WireField::Signed(16), &m))
        return false;
    *code = int(m) + 0x8000;
    return true;
}

double JSerialLegacy::PositionOf(int code, double offset, double slope)
{
    return algo::vmath::Round(double(code - 0x8000) / slope - offset, 2);
}

int JSerialLegacy::Zones() const
{
    return qMin(c.nbrZones, kMaxZones);
}

void JSerialLegacy::Log(int level, const QString &text) const
{
    m_port.Log(level, text);
}

void JSerialLegacy::LogRepeated(int level, const QString &kind, const QString &text) const
{
    const QString line = m_repeats.take(kind, text);
    if (!line.isNull())
        Log(level, line);
}

bool JSerialLegacy::SlopeUsable(const char *what) const
{
    if (c.setupPositionSlope != 0.0 && std::isfinite(c.setupPositionSlope))
        return true;
    Log(1, QStringLiteral("*** position slope %1 unusable, %2 refused ***")
               .arg(c.setupPositionSlope).arg(QLatin1String(what)));
    return false;
}

void JSerialLegacy::SetGeneral(int bit)
{
    c.alarmData[0] |= bit;
    m_port.PublishAlarmHead(c.alarmData);
}

void JSerialLegacy::ClearGeneral(int bit)
{
    if (!(c.alarmData[0] & bit))
        return;
    c.alarmData[0] &= ~bit;
    m_port.PublishAlarmHead(c.alarmData);
}

void JSerialLegacy::ResizeZoneArrays()
{
    const int zones = c.nbrZones;
    if (zones > kMaxZones && !m_zoneLimitLogged) {
        m_zoneLimitLogged = true;
        Log(1, QStringLiteral("*** %1 zones, the line protocol addresses the first %2 only ***")
                   .arg(zones).arg(kMaxZones));
    }
    m_slaveCount = qMin((qMax(zones, 1) - 1) / 8 + 1, kMaxSlaves);
    ResetArray(c.positionSetpoints, zones, 0.0);
    ResetArray(c.writePositions, zones, 0.0);
    ResetArray(c.commands, zones, 0);
    ResetArray(actSlaveSwitches, zones, 0);
    ResetArray(actBusTimeouts, zones, 0);
    ResetArray(activeCommands, zones, 0);
    ResetArray(simulationTargets, zones, 0.0);
    simulatedEndPositions.resize(zones);
    for (double &end : simulatedEndPositions)
        end = double(m_random.next() % 20 + 90);
}

void JSerialLegacy::ReceiveByte(char byte)
{
    if (Verbose(4))
        Log(4, QStringLiteral("new byte received:%1").arg(QLatin1Char(byte)));
    if (byte != kLf) {
        // A line never begins with CR: a stray one is dropped, so the reply after it is read.
        if (m_line.isEmpty() && byte == kCr)
            return;
        if (m_discarding)
            return;
        if (m_line.size() >= kLineLimit) {
            LogRepeated(1, QStringLiteral("long line"),
                        QStringLiteral("*** reply line longer than %1 characters dropped ***").arg(kLineLimit));
            m_line.clear();
            m_discarding = true;
            return;
        }
        m_line.append(byte);
        m_port.StartReceiveTimer(kPartialLineWait);
        return;
    }
    if (m_discarding) {
        m_discarding = false;
        m_port.StartReceiveTimer(c.linkTimeout);
        return;
    }
    if (m_line.size() < 3) {
        // A stray line end: what came before it is no reply and does not begin the next one.
        if (!m_line.isEmpty())
            Log(3, QStringLiteral("stray line end, %1 characters dropped").arg(m_line.size()));
        m_line.clear();
        m_port.StartReceiveTimer(kPartialLineWait);
        return;
    }
    const QString line = QString::fromLatin1(m_line);
    m_line.clear();
    m_unanswered = false;
    if (Verbose(3))
        Log(3, QStringLiteral("reply received:%1").arg(line.trimmed()));
    ParseReply(line);
    // One damaged line, awaited or not, and the poll's intact replies count nothing.
    if (!m_lineTaken)
        m_pollSpoiled = true;
    const int kind = int(m_lastReply);
    const int any = int(LegacyReply::AnyLine);
    if ((m_expectedA == any && m_expectedB == any) || kind == m_expectedA || kind == m_expectedB) {
        m_port.StopResponseWait();
        // The wait ends either way; only a line taken is an answer (heartbeat, the end of
        // repeated lines), and only one that ended a wait counts the heartbeat: a reply after
        // its wait ended was no answer of the poll.
        if (m_lineTaken) {
            m_replied = true;
            c.NoteSoundReply();
            if (!m_linkIdle)
                ++m_takenReplies;
        }
        m_linkIdle = true;
        m_port.StartReceiveTimer(c.linkTimeout);
        c.PostEvent(JSerialEvent::ReplyReceived);
        return;
    }
    m_port.StartReceiveTimer(c.linkTimeout);
}

void JSerialLegacy::CutWaitAfterCorruptedLine()
{
    if (m_linkIdle || m_waitCut || c.linkTimeout <= 0 || m_waitTimeout <= c.linkTimeout)
        return;
    m_waitCut = true;
    m_waitTimeout = c.linkTimeout;
    m_port.StartResponseWait(c.linkTimeout);
    LogRepeated(1, QStringLiteral("corrupted line"),
                QStringLiteral("*** corrupted line while awaiting reply ID %1: waiting at most the link time-out, "
                          "%2 ms ***")
               .arg(m_expectedA)
               .arg(c.linkTimeout));
}

void JSerialLegacy::WaitForReply(int timeoutMs, LegacyReply kindA, LegacyReply kindB)
{
    m_expectedA = int(kindA);
    m_expectedB = int(kindB);
    m_waitTimeout = timeoutMs;
    m_waitCut = false;
    if (timeoutMs != 0) {
        m_linkIdle = false;
        m_port.StartResponseWait(timeoutMs);
    } else {
        m_linkIdle = true;
        m_port.StopResponseWait();
    }
}

bool JSerialLegacy::SendCommand(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty())
        return false;
    const bool sent = m_port.SendBytes(bytes);
    if (sent && !c.simulation)
        m_unanswered = true;
    if (sent && Verbose(3) && !c.simulation)
        Log(3, QStringLiteral("sending command:%1").arg(QString::fromLatin1(bytes.trimmed())));
    return sent;
}

void JSerialLegacy::MotorsHalted(bool publish)
{
    RunningToOk();
    if (publish)
        m_port.Publish(".Act.Status", c.statuses);
}

void JSerialLegacy::RunningToOk()
{
    c.actuatorsReady = true;
    for (int &status : c.statuses) {
        if (status == int(ActuatorStatus::Running))
            status = int(ActuatorStatus::Ok);
    }
}

void JSerialLegacy::ReceiveTimeout()
{
    if (c.communicationOk)
        LogRepeated(1, QStringLiteral("receive timeout"), QStringLiteral("*** receive timeout occurred ***"));
    c.communicationOk = false;
    m_expectedA = -1;
    m_expectedB = -1;
    c.alarmData[0] |= LegacyAlarm::ReceiveTimeout;
    if (!m_line.isEmpty() || m_discarding) {
        m_line.clear();
        m_discarding = false;
        c.alarmData[0] |= LegacyAlarm::PartialLine;
    }
    m_port.Publish(".AlarmData", c.alarmData);
    if (c.linkConnected)
        m_port.StartReceiveTimer(c.linkTimeout);
    c.PostEvent(JSerialEvent::ReceiveTimeout);
    if (m_unanswered)
        DropUnansweredLink("link time-out");
}

void JSerialLegacy::ResponseTimeout()
{
    const int any = int(LegacyReply::AnyLine);
    if (m_expectedA == any && m_expectedB == any)
        Log(2, QStringLiteral("response waiting timer purposely expired.."));
    else if (m_waitCut)
        LogRepeated(1, QStringLiteral("no reply after corrupted line"),
                    QStringLiteral("*** no reply after a corrupted line within the link time-out, reply ID %1: starting "
                              "over ***")
                   .arg(m_expectedA));
    else
        Log(2, QStringLiteral("*** response wait timeout triggered, reply ID %1 ***").arg(m_expectedA));
    m_linkIdle = true;
    c.PostEvent(JSerialEvent::ResponseTimeout);
    if (m_unanswered)
        DropUnansweredLink("reply wait");
}

void JSerialLegacy::DropUnansweredLink(const char *which)
{
    m_unanswered = false;
    if (!c.linkConnected)
        return;
    // The line has no request numbers: a reply that comes after its time-out would be read as
    // the answer to the next command. A new connection carries no such reply.
    LogRepeated(1, QStringLiteral("unanswered"),
                QStringLiteral("*** no reply to the last command within its %1: link closed and opened again ***")
                    .arg(QLatin1String(which)));
    m_port.DropLink();
}

} // namespace jvl
