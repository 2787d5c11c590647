// The commands of the legacy line protocol: their texts with zone entries and position codes,
// the limited positioning step with its retries, and the master's replies that simulation
// sends in their place for the echo service to return.
#include "jseriallegacy.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QStringList>

#include <cmath>

namespace jvl {

namespace {

using S = ActuatorStatus;

constexpr int kCodeSpan = 1023;  // the longest step one command moves a motor, in code steps
constexpr double kCalibrationPreset = 102.0;

QString Hex2(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString Hex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool JSerialLegacy::Transmit(const QString &command, const QString &simulatedReply)
{
    if (!c.simulation)
        return SendCommand(command);
    if (Verbose(3))
        Log(3, QStringLiteral("sending command:%1").arg(command.trimmed()));
    return SendCommand(simulatedReply + QStringLiteral("\r\n"));
}

QString JSerialLegacy::ZoneEntry(int zone, int code) const
{
    return QStringLiteral("%1%2%3")
        .arg(zone / 8, 1, 16)
        .arg(zone % 8, 1, 16)
        .arg(code, 4, 16, QLatin1Char('0'))
        .toUpper();
}

bool JSerialLegacy::SendClear()
{
    Log(2, QStringLiteral("CLEAR command started.."));
    c.alarmData[0] &= ~(LegacyAlarm::MemoryLost | LegacyAlarm::Calibration | LegacyAlarm::LowBattery);
    m_port.PublishAlarmHead(c.alarmData);
    if (Transmit(QStringLiteral("CLEAR\r"), QLatin1String(Keyword(LegacyReply::Acknowledge))))
        return true;
    LogRepeated(1, QStringLiteral("CLEAR command failed"), QStringLiteral("CLEAR command failed.."));
    return false;
}

QString JSerialLegacy::SimulatedDump(const MemoryDumpRequest &request)
{
    QString data;
    if (request.first == QLatin1String("FF02")) {
        data = Hex2(m_slaveCount);
    } else if (request.first == QLatin1String("C0F1")) {
        data = Hex2(m_random.next() % 20 + 60);
    } else if (request.first == QLatin1String("C080")) {
        for (int k = 0; k < m_slaveCount; ++k)
            data += Hex2(m_random.next() % 100) + QLatin1Char(' ');
    } else if (request.address == QLatin1Char('M')) {
        data = Hex2(256 - m_slaveCount);
    } else {
        // The last slave's first switches show how many of its motors are fitted.
        const int k = QString(request.address).toInt(nullptr, 16);
        const int rest = c.nbrZones % 8;
        const int high = k == m_slaveCount - 1 && rest != 0 ? 15 - (rest + 1) / 2 * 2 : 15;
        data = QStringLiteral("%1%2").arg(high, 1, 16).arg(15 - k, 1, 16);
    }
    return QStringLiteral("%1 %2 %3").arg(request.first, QString(request.address), data).toUpper();
}

bool JSerialLegacy::SendMemoryDump(const MemoryDumpRequest &request)
{
    Log(2, QStringLiteral("memory dump started.."));
    // What its reply must hold: the node asked and one byte per address (at most 32).
    bool firstRead = false;
    bool lastRead = false;
    const int first = request.first.toInt(&firstRead, 16);
    const int last = request.last.toInt(&lastRead, 16);
    m_dumpNode = request.address;
    m_dumpFirst = request.first.toUpper();
    m_dumpBytes = firstRead && lastRead && last >= first ? qMin(last - first + 1, int(request.data.size())) : 0;
    const QString text =
        QStringLiteral("MD%1 %2 %3\r").arg(QString(request.address), request.first, request.last).toUpper();
    if (Transmit(text, c.simulation ? SimulatedDump(request) : QString()))
        return true;
    LogRepeated(1, QStringLiteral("memory dump failed"), QStringLiteral("memory dump failed.."));
    return false;
}

bool JSerialLegacy::SendReadFeedbacks()
{
    Log(2, QStringLiteral("reading feedbacks started.."));
    QStringList codes;
    if (c.simulation) {
        for (int z = 0; z < Zones(); ++z)
            codes << QStringLiteral("%1").arg(PositionCode(c.positions[z], c.setupPositionOffset, c.setupPositionSlope),
                                              4, 16, QLatin1Char('0')).toUpper();
    }
    if (!Transmit(QStringLiteral("I\r"),
                  QLatin1String(Keyword(LegacyReply::Positions)) + codes.join(QLatin1Char(':')))) {
        LogRepeated(1, QStringLiteral("read feedbacks failed"), QStringLiteral("read feedbacks failed.."));
        return false;
    }
    c.ClearEventFlags(1u << int(JSerialEvent::PollTriggered));
    m_feedbacksVerified = false;
    return true;
}

bool JSerialLegacy::SendPresetFeedbacks(int command)
{
    Log(2, QStringLiteral("preset feedbacks started.."));
    m_feedbackChecksum = 0;
    // The preset replaces whatever list is still waiting for its checksum, and the feedbacks
    // it sets count once the master confirms them.
    m_listPending = false;
    m_listRead = ListRead::None;
    m_presetSent = false;
    const bool calibration = command == int(ActuatorCommand::CalibrateActuator);
    QStringList entries;
    for (int z = 0; z < Zones(); ++z) {
        if (c.actuatorDisable[z])
            continue;
        if (calibration ? c.statuses[z] != int(S::Calibrated) : activeCommands[z] != command)
            continue;
        const double p = calibration ? kCalibrationPreset : c.writePositions[z];
        // A counter is preset to exactly its position or not at all; the zone's lines run
        // until its preset goes out again.
        const QString unfitKind = QStringLiteral("preset beyond the codes #%1").arg(z + 1);
        int code = 0;
        if (!PresetCode(p, c.setupPositionOffset, c.setupPositionSlope, &code)) {
            LogRepeated(1, unfitKind,
                        QStringLiteral("*** zone #%1: preset position %2 has no position code at slope %3 and "
                                       "offset %4 (0000 to FFFF): not sent ***")
                            .arg(z + 1)
                            .arg(p)
                            .arg(c.setupPositionSlope)
                            .arg(c.setupPositionOffset));
            continue;
        }
        m_repeats.end(unfitKind);
        c.statuses[z] = int(S::Ok);
        m_feedbackChecksum += quint32(code);
        c.rawPositions[z] = double(code - 0x8000);
        c.positions[z] = p;
        if (!calibration)
            c.positionSetpoints[z] = p;
        entries << ZoneEntry(z, code);
    }
    m_port.Publish(".Act.Status", c.statuses);
    m_port.Publish(".Set.Position", c.positionSetpoints);
    if (entries.isEmpty()) {
        Log(2, QStringLiteral("preset feedbacks completed.."));
        return false;
    }
    m_feedbacksVerified = false;
    const QString text = QLatin1Char('I') + entries.join(QLatin1Char(':')) + QLatin1Char('\r');
    if (Transmit(text, QLatin1String(Keyword(LegacyReply::FeedbackChecksum)) + Hex8(m_feedbackChecksum))) {
        m_presetSent = true;
        return true;
    }
    LogRepeated(1, QStringLiteral("preset feedbacks failed"), QStringLiteral("preset feedbacks failed.."));
    return false;
}

bool JSerialLegacy::SendSetpoints()
{
    Log(2, QStringLiteral("writing setpoints started.."));
    m_setpointChecksum = 0;
    if (!m_feedbacksVerified) {
        LogRepeated(1, QStringLiteral("feedbacks not verified"),
                    QStringLiteral("*** feedbacks not verified, no setpoints written ***"));
        return false;
    }
    if (!SlopeUsable("positioning"))
        return false;
    const double slope = c.setupPositionSlope;
    const double deadBand = c.setupPositionDeadBand;
    const int limit = c.setupPositionNbrRetries;
    const double stepLimit = qMin(c.setupPositionDeltaMax, kCodeSpan / std::fabs(slope));
    QStringList entries;
    for (int z = 0; z < Zones(); ++z) {
        int &status = c.statuses[z];
        const double feedback = c.positions[z];
        double s = qBound(-stepLimit, c.positionSetpoints[z] - feedback, stepLimit);
        const bool calibrating = status == int(S::Calibrating);
        if (calibrating)
            s = -kCodeSpan / slope;  // a full step toward the open end stop
        double b = s;
        if (c.actuatorDisable[z]) {
            b = 0.0;
            c.positionSetpoints[z] = feedback;
        } else if (status == int(S::Error)) {
            b = 0.0;
        }
        simulationTargets[z] = feedback + b;
        if (!calibrating) {
            if (std::fabs(s) <= deadBand)
                continue;
            int &tries = c.retries[z];
            if (std::fabs(b) > 3 * deadBand)
                tries = 0;
            else if (limit < 1 || tries < limit)
                ++tries;
            if (limit < 1 || tries < limit) {
                status = int(S::Ok);
                c.alarmData[1 + z] &= ~(LegacyAlarm::ZoneOverload | LegacyAlarm::ZonePositionDiff);
            } else {
                status = int(S::PositionDiff);
                c.alarmData[1 + z] |= LegacyAlarm::ZonePositionDiff;
            }
        }
        if (status == int(S::Ok) || status == int(S::Calibrating)) {
            const int code = PositionCode(feedback + b, c.setupPositionOffset, slope);
            m_setpointChecksum += quint32(code);
            entries << ZoneEntry(z, code);
        }
    }
    m_port.Publish(".Act.Status", c.statuses);
    m_port.Publish(".Act.NbrRetries", c.retries);
    m_port.Publish(".Set.Position", c.positionSetpoints);
    m_port.Publish(".AlarmData", c.alarmData);
    if (entries.isEmpty()) {
        Log(2, QStringLiteral("no setpoints to be written.."));
        return false;
    }
    const QString text = QLatin1Char('P') + entries.join(QLatin1Char(':')) + QLatin1Char('\r');
    if (Transmit(text, QLatin1String(Keyword(LegacyReply::SetpointChecksum)) + Hex8(m_setpointChecksum)))
        return true;
    LogRepeated(1, QStringLiteral("writing setpoints failed"), QStringLiteral("writing setpoints failed.."));
    return false;
}

bool JSerialLegacy::SendStartPositioning()
{
    Log(2, QStringLiteral("start positioning started.."));
    if (Transmit(QStringLiteral("S\r"), QLatin1String(Keyword(LegacyReply::MotorsOn))))
        return true;
    LogRepeated(1, QStringLiteral("start positioning failed"), QStringLiteral("start positioning failed.."));
    return false;
}

bool JSerialLegacy::SendStopPositioning()
{
    Log(2, QStringLiteral("stop positioning started.."));
    if (!Transmit(QStringLiteral("H\r"), QLatin1String(Keyword(LegacyReply::Halted)))) {
        LogRepeated(1, QStringLiteral("stop positioning failed"), QStringLiteral("stop positioning failed.."));
        return false;
    }
    RunningToOk();
    return true;
}

} // namespace jvl
