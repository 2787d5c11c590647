#include "jserialreceiver.h"

#include "jserialcommon.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {

namespace {

// The configuration step that assigns addresses: actuators answer slowly while they store
// their address, so the full link time-out applies inside a frame too.
constexpr int kAddressAssignmentStep = 6;
constexpr unsigned char kLegacyNoReply = 0x15;

QString ByteText(char byte)
{
    return LogSafeText(QString(QChar(uchar(byte))));
}

QString FrameText(const QByteArray &frame)
{
    return LogSafeText(QString::fromLatin1(frame));
}

QString Hex2(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

JSerialReceiverHost::~JSerialReceiverHost() = default;

void JSerialReceiverHost::ReceiveLegacyByte(char)
{
}

JSerialReceiver::JSerialReceiver(JSerialCommon &common, JSerialReceiverHost &host, QObject *parent)
    : QObject(parent), m_common(common), m_host(host)
{
    m_receiveTimer.setSingleShot(true);
    m_responseWaitTimer.setSingleShot(true);
    connect(&m_receiveTimer, &QTimer::timeout, this, &JSerialReceiver::receiveTimeoutTriggered);
    connect(&m_responseWaitTimer, &QTimer::timeout, this, &JSerialReceiver::responseWaitTriggered);
}

JSerialReceiver::~JSerialReceiver() = default;

void JSerialReceiver::Start()
{
    // The legacy line reader times its own silence, partial lines included.
    if (m_common.IsLegacySystem())
        return;
    m_receiveTimer.start(ScaledInterval(m_common.linkTimeout));
}

void JSerialReceiver::Stop()
{
    m_receiveTimer.stop();
    m_responseWaitTimer.stop();
}

void JSerialReceiver::log(int level, const QString &text) const
{
    m_common.EventLog(level, text);
}

void JSerialReceiver::ReceiveBytes(const QByteArray &bytes)
{
    for (char byte : bytes)
        ReceiveByte(byte);
}

void JSerialReceiver::ReceiveByte(char byte)
{
    if (m_common.IsLegacySystem()) {
        m_host.ReceiveLegacyByte(byte);
        return;
    }
    if (m_common.TraceLevel() >= 4)
        log(4, QStringLiteral("new byte received: %1").arg(ByteText(byte)));
    const JSerialCheck check = m_common.setupLrcBlockCheck ? JSerialCheck::Lrc : JSerialCheck::Crc8;
    const int pending = m_assembler.pending();
    m_silentTimeouts = 0;
    switch (m_assembler.push(byte, check)) {
    case JSerialFrameAssembler::Result::Frame:
        frameReceived();
        break;
    case JSerialFrameAssembler::Result::BadCheck: {
        const int received = m_assembler.received();
        const QString shown = received < 0 ? LogSafeText(QString::fromLatin1(m_assembler.frame().right(2)))
                                           : Hex2(received);
        m_common.EventLogRepeated(1, QStringLiteral("bad check"),
                                  QStringLiteral("########## invalid block check (%1/%2): %3")
                                      .arg(Hex2(m_assembler.computed()), shown, FrameText(m_assembler.frame())));
        break;
    }
    case JSerialFrameAssembler::Result::OutOfSequence:
        // A line full of noise would otherwise write a line per byte.
        m_common.EventLogRepeated(
            1, QStringLiteral("stray byte"),
            QStringLiteral("########## new byte received out of sequence: %1").arg(ByteText(byte)));
        break;
    case JSerialFrameAssembler::Result::Overflow:
        m_common.EventLogRepeated(1, QStringLiteral("no frame end"),
                                  QStringLiteral("########## no frame end within %1 chars, %2 chars dropped")
                                      .arg(JSerialFrameAssembler::DefaultLimit)
                                      .arg(pending + 1 - m_assembler.pending()));
        break;
    case JSerialFrameAssembler::Result::ShortFrame:
    case JSerialFrameAssembler::Result::None:
        break;
    }
    restartReceiveTimer();
}

void JSerialReceiver::frameReceived()
{
    if (!m_host.ParseReply(m_assembler.frame()))
        return;
    m_common.NoteSoundReply();
    // The parser may have armed a new wait: the reply ends the wait in force now.
    if ((m_waitActuator == -1 || m_waitActuator == m_common.replyActuator)
        && (m_waitCommandChar == 0 || m_waitCommandChar == m_common.replyCommandChar)) {
        m_responseWaitTimer.stop();
        m_replyPending = true;
        m_waitFinished = true;
        m_common.communicationOk = true;
    }
}

void JSerialReceiver::restartReceiveTimer()
{
    const bool inFrame = m_assembler.started() && m_common.configurationStep != kAddressAssignmentStep;
    m_receiveTimer.start(ScaledInterval(inFrame ? FrameGap : m_common.linkTimeout));
}

void JSerialReceiver::WaitForReply(int milliseconds, unsigned char character, int actuator)
{
    if (m_common.TraceLevel() >= 2)
        log(2, QStringLiteral("wait timeout: %1, wait command: '%2', wait actuator: %3")
                   .arg(milliseconds)
                   .arg(LogSafeText(QString(QChar(character))))
                   .arg(actuator));
    m_waitActuator = actuator;
    m_waitCommandChar = character;
    m_replyPending = true;
    if (milliseconds != 0) {
        m_waitFinished = false;
        m_responseWaitTimer.start(ScaledInterval(milliseconds));
    } else {
        m_waitFinished = true;
        m_responseWaitTimer.stop();
    }
}

void JSerialReceiver::responseWaitTriggered()
{
    if (m_common.IsLegacySystem()) {
        if (m_waitCommandChar == kLegacyNoReply)
            log(2, QStringLiteral("response waiting timer purposely expired.."));
        else
            log(2, QStringLiteral("*** response wait timeout triggered, reply ID %1 ***").arg(m_waitCommandChar));
    } else if (m_waitCommandChar != 0 || m_waitActuator >= 0) {
        log(2, QStringLiteral("*** response wait timeout triggered, command char '%1', actuator #%2 ***")
                   .arg(LogSafeText(QString(QChar(m_waitCommandChar))))
                   .arg(m_waitActuator));
    } else {
        log(2, QStringLiteral("response waiting timer purposely expired.."));
    }
    m_replyPending = false;
    m_waitFinished = true;
    if (m_common.IsLegacySystem())
        m_common.PostEvent(JSerialEvent::ResponseTimeout);
}

void JSerialReceiver::receiveTimeoutTriggered()
{
    if (m_common.linkConnected)
        m_common.EventLogRepeated(1, QStringLiteral("receive timeout"),
                                  QStringLiteral("*** receive timeout occurred ***"));
    if (!m_common.IsLegacySystem()) {
        m_common.RestartSequencer();
        m_common.ClearPresence();
        m_common.MarkAllZonesFailed();
    }
    m_common.communicationOk = false;
    if (!m_common.alarmData.isEmpty()) {
        m_common.alarmData[0] |= AlarmReceiveTimeout;
        if (m_assembler.reset())
            m_common.alarmData[0] |= AlarmIncompleteReplyDropped;
    } else {
        m_assembler.reset();
    }
    m_waitActuator = -1;
    m_waitCommandChar = 0;
    m_host.PublishReceiveTimeout();
    m_receiveTimer.start(ScaledInterval(m_common.linkTimeout));
    if (m_common.IsLegacySystem()) {
        m_common.PostEvent(JSerialEvent::ReceiveTimeout);
    } else if (m_common.linkConnected && m_host.AskedSinceLastByte()) {
        // Twice in a row: one stall of a busy line or host is not taken for a dead one.
        if (++m_silentTimeouts >= 2) {
            m_silentTimeouts = 0;
            m_common.EventLogRepeated(
                1, QStringLiteral("unanswered"),
                QStringLiteral("*** no reply within two link time-outs: link closed and opened again ***"));
            m_host.DropLink();
        }
    }
}

} // namespace jvl
