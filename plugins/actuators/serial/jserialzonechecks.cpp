// The per-zone work of each poll cycle: re-initialisation and positioning errors, the
// requested commands, set-points into positioning commands, and setup values that differ
// from what the actuators report.
#include "jserialinstance.h"

#include <jorvlib/vmath.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <cmath>

namespace jvl {

namespace {

using C = ActuatorCommand;
using S = ActuatorStatus;

constexpr double kSettingEpsilon = 1e-6;

} // namespace

void JSerialInstance::CheckAlarms(int zone)
{
    // A reboot or NAK the parser reports is acted on in the next alarm pass of the
    // sequencer, where the commands of the re-initialisation wait for their replies.
    if (IsZone(zone) && TraceLevel() >= 2)
        Log(2, QStringLiteral("actuator #%1 reported status %2, checked in the next alarm pass")
                   .arg(zone)
                   .arg(statuses[zone - 1]));
}

bool JSerialInstance::SendWithWritePosition(int zone, double position)
{
    // WriteActuatorPosition carries the zone's write position: it holds the value for the
    // time of the call only.
    const int i = zone - 1;
    const double kept = writePositions[i];
    writePositions[i] = position;
    const bool sent = SendCommand(int(C::WriteActuatorPosition), zone);
    writePositions[i] = kept;
    return sent;
}

void JSerialInstance::CheckZoneAlarms(int zone)
{
    if (!IsZone(zone))
        return;
    const int i = zone - 1;
    if (initRequired[i] || rebooted[i] || setUseEncoder[i] != actEncoderUsed[i]) {
        lastUseEncoder[i] = setUseEncoder[i];
        Log(2, QStringLiteral("checking alarms of actuator #%1, init required: %2, rebooted: %3")
                   .arg(zone)
                   .arg(int(initRequired[i]))
                   .arg(int(rebooted[i])));
        actInitStatus[i] = int(ActuatorInitStatus::Configuring);
        PublishChanged(".Act.InitStatus", actInitStatus);
        if (actuatorSystem < 10 || actuatorSystem > 12) {
            for (C code : {C::StopPositioning, C::WriteEncoderMode, C::WriteActuatorSpeed, C::WriteLaggingMax,
                           C::WriteMotorCurrent})
                SendCommand(int(code), zone);
            if (setupAbsoluteMeasurement) {
                for (C code : {C::ReadLvdtOffset, C::ReadLvdtSlope, C::ReadLvdtSetup})
                    SendCommand(int(code), zone);
            }
        }
        {
            QWriteLocker lock(&setpointLock);
            if (!rebooted[i]) {
                Log(2, QStringLiteral("overwriting setpoint %1 with encoder position %2 for actuator #%3..")
                           .arg(positionSetpoints[i])
                           .arg(rawPositions[i])
                           .arg(zone));
                positionSetpoints[i] = rawPositions[i];
            }
            lastPositionSetpoint[i] = positionSetpoints[i];
            sentSetpoint[i] = positionSetpoints[i];
        }
        SendCommand(int(C::ResetActuatorStatus), zone);
        bool positionWritten = false;
        if (rebooted[i] && !setupDisableWritePosition) {
            Log(2, QStringLiteral("writing position to actuator #%1: %2").arg(zone).arg(positionSetpoints[i]));
            rawPositions[i] = positionSetpoints[i];
            positionWritten = SendWithWritePosition(zone, positionSetpoints[i]);
        }
        // A position that was not sent has no reply due: the wait is the status reset's.
        if (positionWritten)
            Await(linkTimeout, int(C::WriteActuatorPosition), zone);
        else
            Await(linkTimeout, int(C::ReadActuatorStatus), zone);
        rebooted[i] = false;
        initRequired[i] = false;
    } else {
        const int status = statuses[i];
        const bool error = status == int(S::Error) || status == int(S::EStop)
                           || (setupAbsoluteMeasurement && setLvdtModeEnable[i]
                               && std::fabs(rawPositions[i] - actLvdtPosition[i]) >= setDifferenceMax[i]);
        if (error) {
            if (positioningState[i] == 0 || positioningState[i] == 2) {
                Log(2, QStringLiteral("actuator positioning error at actuator #%1..").arg(zone));
                positioningState[i] = 4;
            }
            if (!appliedActuatorDisable[i] && !setupActuatorAutoEnable)
                actuatorDisable[i] = true;
            else if (!actuatorDisable[i] || setupActuatorAutoEnable)
                SendCommand(int(C::ResetActuatorStatus), zone);
            if (setupDistanceCheckActive || setupBendingCheckActive) {
                for (int n : {i - 1, i + 1}) {
                    if (n >= 0 && n < nbrZones && !appliedActuatorDisable[n] && !setupActuatorAutoEnable)
                        actuatorDisable[n] = true;
                }
            }
        }
        if (actInitStatus[i] != 0 && configurationStep == 0) {
            actInitStatus[i] = 0;
            PublishChanged(".Act.InitStatus", actInitStatus);
        }
    }
    if (!present[i])
        statuses[i] = int(S::NoResponse);
}

void JSerialInstance::CheckActivities(int zone)
{
    if (!IsZone(zone))
        return;
    const int i = zone - 1;
    Log(4, QStringLiteral("check activities actuator #%1..").arg(zone));
    SendCommand(int(C::ReadActuatorStatus), zone);
    if (IsThermIrRack())
        SendCommand(int(C::ReadWaveRatio), zone);
    lastActuator = zone;
    if (!communicationOk || initRequired[i] || configurationStep != 0 || firmwareDownloadStep != 0)
        return;
    if (positioningState[i] == 2) {
        SendCommand(int(C::ReadActuatorPosition), zone);
        if (setupAbsoluteMeasurement)
            SendCommand(int(C::ReadLvdtPosition), zone);
    }
    const int c = commands[i];
    // Positioning and calibration belong to CheckPositioning; the download command only
    // arms the download and is no command for one actuator.
    if (c == int(C::GoToPosition) || c == int(C::CalibrateActuator) || c == int(C::DownLoadFirmware) || c == 0)
        return;
    if (c == int(C::WriteActuatorPosition) && !lvdtSetupWritten[i]) {
        if (setupAbsoluteMeasurement) {
            for (C code : {C::EnableWritingEEPROM, C::WriteLvdtSetup, C::DisableWritingEEPROM, C::ReadLvdtSetup})
                SendCommand(int(code), zone);
        }
        lvdtSetupWritten[i] = true;
    }
    if (c == int(C::ReadActuatorPosition)) {
        if (setupAbsoluteMeasurement)
            SendCommand(int(C::ReadLvdtPosition), zone);
        lvdtSetupWritten[i] = false;
    }
    SendCommand(c, zone);
    if (c == int(C::ReadActuatorPosition))
        Log(4, QStringLiteral("execute read position command requested for actuator #%1..").arg(zone));
    else if (c == int(C::GoRelative))
        Log(2, QStringLiteral("execute relative positioning command requested for actuator #%1..").arg(zone));
    else
        Log(2, QStringLiteral("execute other command #%1 requested for actuator #%2..").arg(c).arg(zone));
}

void JSerialInstance::CheckPositioning(int zone)
{
    if (!IsZone(zone))
        return;
    const int i = zone - 1;
    Log(4, QStringLiteral("check positioning actuator #%1..").arg(zone));
    QWriteLocker lock(&setpointLock);
    double d = positionSetpoints[i];
    if (actuatorSystem == 11 && setupTimeConstant >= 60) {
        // The thermal racks: the position follows a first-order model, and what is sent
        // drives harder by 1 / f.
        const double f = qBound(1e-6, 1.0 - std::exp(-(pollCycle / 1000.0) / setupTimeConstant), 1.0);
        const double low = setupPositionMinimum;
        const double high = setupPositionMaximum;
        const double m = qBound(low, (rawPositions[i] - positions[i]) * f + positions[i], high);
        positions[i] = algo::vmath::Round(m, 3);
        if (std::fabs(d - positions[i]) > setupPositionDeadBand)
            d = algo::vmath::Round(qBound(low, (d - positions[i]) / f + positions[i], high), 3);
    }
    const int c = commands[i];
    if (!actuatorDisable[i]) {
        const bool away = std::fabs(d - rawPositions[i]) > setupPositionDeadBand;
        const bool requested =
            c == int(C::CalibrateActuator)
            || (away
                && (c == int(C::GoToPosition)
                    || (IsThermIrRack() && !actSystemRetracted && !actBreakerTripped)
                    || std::fabs(d - lastPositionSetpoint[i]) > setupPositionDeadBand));
        if (requested) {
            if (positioningState[i] != 2)
                positioningState[i] = 1;
            sentSetpoint[i] = d;
            SendCommand(int(C::StopPositioning), zone);
            if (c == int(C::CalibrateActuator)) {
                SendCommand(int(C::CalibrateActuator), zone);
                Log(2, QStringLiteral("execute inititalization command requested for actuator #%1..").arg(zone));
            } else if (!(actuatorSystem == 11 && (actBreakerTripped || actSystemRetracted))) {
                SendCommand(int(C::GoToPosition), zone);
                Log(2, QStringLiteral("execute absolute positioning command requested for actuator #%1..").arg(zone));
            }
            Log(2, QStringLiteral("positioning requested (%1) for actuator #%2 -> %3, old %4, raw %5")
                       .arg(c)
                       .arg(zone)
                       .arg(positionSetpoints[i])
                       .arg(lastPositionSetpoint[i])
                       .arg(rawPositions[i]));
            lastPositionSetpoint[i] = d;
        }
    }
    commands[i] = int(C::ReadActuatorPosition);
}

void JSerialInstance::CheckSetupChanges(int target)
{
    if (IsRackSystem()) {
        const int bc = Broadcast();
        if (actHeatingUpTime != setupHeatingUpTime)
            SendCommand(int(C::WriteHeatingUpTime), bc);
        if (actCurrentSenseCycles != setupCurrentSenseCycles)
            SendCommand(int(C::WriteCurrentSenseCycles), bc);
        if (actOperationMode != setupOperationMode)
            SendCommand(int(C::WriteOperationMode), bc);
        const int zones = qMin(nbrZones, actSupplyFrequency.size());
        for (int i = 0; i < zones; ++i) {
            if (actSupplyFrequency[i] != setupSupplyFrequency) {
                SendCommand(int(C::WriteSupplyFrequency), bc);
                break;
            }
        }
        for (int i = 0; i < nbrZones && i < actSpeed.size() && !setSpeed.isEmpty(); ++i) {
            if (actSpeed[i] != setSpeed[0]) {
                SendCommand(int(C::WriteActuatorSpeed), bc);
                break;
            }
        }
        return;
    }
    if (!IsZone(target))
        return;
    const int z = target;
    const int i = z - 1;
    Log(4, QStringLiteral("check setup data changes actuator #%1..").arg(z));
    if (statuses[i] == int(S::Calibrating) || setSpeed[i] != actSpeed[i]) {
        SendCommand(int(C::WriteActuatorSpeed), z);
        lastActuator = z;
    }
    if (std::fabs(setLaggingMax[i] - actLaggingMax[i]) > kSettingEpsilon) {
        // A lagging maximum that does not fit its word is not sent: no reply to wait for.
        bool refused = false;
        SendCommand(int(C::WriteLaggingMax), z, &refused);
        if (!refused)
            lastActuator = z;
    }
    if (std::fabs(lastMotorCurrent[i] - setMotorCurrent[i]) > kSettingEpsilon) {
        lastMotorCurrent[i] = setMotorCurrent[i];
        SendCommand(int(C::WriteMotorCurrent), z);
        lastActuator = z;
    }
    if (setUseEncoder[i] != lastUseEncoder[i]) {
        lastUseEncoder[i] = setUseEncoder[i];
        {
            QWriteLocker lock(&setpointLock);
            Log(2, QStringLiteral("overwriting setpoint %1 with encoder position %2 for actuator #%3..")
                       .arg(positionSetpoints[i])
                       .arg(rawPositions[i])
                       .arg(z));
            positionSetpoints[i] = rawPositions[i];
            lastPositionSetpoint[i] = rawPositions[i];
            sentSetpoint[i] = rawPositions[i];
        }
        SendCommand(int(C::StopPositioning), z);
        SendCommand(int(C::WriteEncoderMode), z);
        SendWithWritePosition(z, rawPositions[i]);
        SendCommand(int(C::ReadActuatorStatus), z);
        SendCommand(int(C::ReadActuatorPosition), z);
        if (setupAbsoluteMeasurement) {
            for (C code : {C::ReadLvdtSlope, C::ReadLvdtSetup, C::ReadLvdtPosition})
                SendCommand(int(code), z);
        }
        lastActuator = z;
    }
}

} // namespace jvl
