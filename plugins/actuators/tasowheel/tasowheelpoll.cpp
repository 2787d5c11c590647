// The poll: one unit per shot of the poll timer, and the end of each cycle.
#include "tasowheelinstance.h"

#include "tasowheeladdressing.h"
#include "tasowheelregisters.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/vmath.h>

#include <cmath>

namespace jvl {

using namespace tasowheel;

namespace {

QString Flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool TasoWheelInstance::ParseUnitAddress(int unit, int &link, int &slave)
{
    return parseAddress(unit, link, slave, true);
}

// Splits an entry of the form slave:link and returns the link counted from 0: "12:3" gives slave
// 12 and link 2. On failure the outputs may hold partial values, such as a link number beyond
// m_nbrLinks, so callers must not use them unless the result is true.
bool TasoWheelInstance::parseAddress(int unit, int &link, int &slave, bool logFailures)
{
    // Level 100 lies far above 4, the highest that UpdateVerboseLevel accepts, which keeps the
    // repeated silent lookups out of the log.
    const int level = logFailures ? 1 : 100;
    const QString entry = AddressTable.value(unit);
    if (!entry.contains(QLatin1Char(':'))) {
        log(level, QStringLiteral("Modbus INVALID unit:link address format for unit #%1: '%2'").arg(unit + 1).arg(entry));
        return false;
    }
    // The failure lines name the link as the entry writes it.
    const QString linkPart = entry.section(QLatin1Char(':'), 1, 1);
    bool ok = false;
    slave = entry.section(QLatin1Char(':'), 0, 0).toInt(&ok, 10);
    if (!ok || slave < 1 || slave > 247) {
        log(level, QStringLiteral("Modbus link #%1 FAILED to get valid slave address for unit %2").arg(linkPart).arg(unit + 1));
        return false;
    }
    link = linkPart.toInt(&ok, 10);
    if (ok && link >= 1 && link <= m_nbrLinks) {
        link -= 1;
        return true;
    }
    log(level, QStringLiteral("Modbus link #%1 FAILED to get valid link address for unit %2").arg(linkPart).arg(unit + 1));
    return false;
}

void TasoWheelInstance::LinkPollCycleTriggered()
{
    m_poll.step();
}

// Handles one unit: resolve its address, point the link's context at its slave, exchange the
// registers, then derive the zone status and the link's failure count from the result.
void TasoWheelInstance::pollStep(int u)
{
    int link = -1;
    int slave = 0;
    const bool resolved = ParseUnitAddress(u, link, slave);
    // The unit starts the step as responding if its address resolves; the checks below and each
    // failed transfer take that back. The refusal starts from zero so that it describes this step
    // alone.
    unitResponding[u] = resolved;
    unitRefusal[u] = 0;
    // A unit whose entry does not parse belongs to no link.
    if (!resolved)
        link = -1;
    // A simulated unit needs no context, so a missing one counts as a fault only outside
    // simulation.
    if (resolved && (!m_links.isConnected(link) || (!GetLinkContext(link) && !m_simulation))) {
        LogRepeated(1, QStringLiteral("link #%1 FAILED").arg(link + 1),
                    QStringLiteral("Modbus link #%1 FAILED (disconnected or invalid) for unit %2").arg(link + 1).arg(u + 1));
        unitResponding[u] = false;
    }
    // Unit 0 opens a cycle. Failure counts start over here because endOfCycle compares them with
    // the number of units on each link, which holds only for counts from a single cycle.
    if (u == 0) {
        m_links.resetFailures();
        log(2, QStringLiteral("Modbus link #%1 polling cycle started..").arg(link + 1));
    }

    // Simulation overrides the link check above: the unit counts as responding and no register is
    // transferred.
    if (m_simulation) {
        SetBusAddress[u] = u + 1;
        unitResponding[u] = true;
    } else if (resolved && m_links.isConnected(link) && GetLinkContext(link) && slave >= 1 && slave <= 247
               && jvmodbus_set_slave(GetLinkContext(link), slave) != -1) {
        // The slave has just been set in the condition above. Transfers carry no slave number of
        // their own, so without that call they would go to whichever unit the shared context
        // addressed last.
        pollUnit(u, link, slave);
    } else if (resolved) {
        LogRepeated(1, QStringLiteral("link #%1 slave ID").arg(link + 1), QStringLiteral("Modbus link #%1 FAILED to set slave ID of unit %2 to slave %3")
                   .arg(link + 1).arg(u + 1).arg(slave));
        unitResponding[u] = false;
    }

    // Comes after the exchange, since it reads the responding flag and the refusal that the
    // transfers have left.
    zoneStatus(u);
    if (unitResponding[u] && !m_simulation)
        m_links.exchangeCompleted();
    // An address that did not parse leaves link at -1, so its failure is charged to no link. A
    // refusal is not counted either, because the unit did answer.
    if (!unitResponding[u] && link >= 0)
        m_links.countFailure(link);
}

// Reads block A on each call, block B depending on the firmware, and blocks C and D while setup is
// wanted. After that come the zone's writes, a possible change of address, and at most one reboot.
void TasoWheelInstance::pollUnit(int u, int link, int slave)
{
    const bool zone = u < NbrZones;
    // One buffer serves all four blocks, so kBlockCCount must not be smaller than any of the other
    // counts.
    uint16_t words[kBlockCCount];

    // Each read needs the one before it; a failed read also clears unitResponding.
    bool fresh = read(link, u, words, m_retries, kBlockA, kBlockACount);
    if (fresh) {
        StoreBlockA(*this, u, words);
        // A disabled zone's setpoint follows its feedback.
        if (zone && (!zoneStarted[u] || ModeZoneDisabled[u])) {
            // StoreBlockA has just refreshed ActPosition. Copying it to the setpoint and the last
            // sent position makes all three agree, so a setpoint from before the start is dropped.
            zoneStarted[u] = true;
            SetPosition[u] = ActPosition[u];
            lastSentPosition[u] = ActPosition[u];
            log(2, QStringLiteral("Modbus link #%1 unit %2 started, overwriting setpoint with feedback %3 %4 %5")
                       .arg(link + 1).arg(u + 1).arg(ActPosition[u]).arg(Flag(zoneStarted[u]))
                       .arg(Flag(ModeZoneDisabled[u])));
        }
    } else if (zone && !zoneStarted[u]) {
        // The first read failed, so the copy goes the other way and the setpoint is kept. As the
        // zone now counts as started, a later successful read does not overwrite that setpoint,
        // unless the zone is disabled or its link comes up anew.
        zoneStarted[u] = true;
        lastSentPosition[u] = SetPosition[u];
        ActPosition[u] = SetPosition[u];
        log(2, QStringLiteral("Modbus link #%1 unit %2 FAILED, overwriting feedback with setpoint %3 %4 %5")
                   .arg(link + 1).arg(u + 1).arg(SetPosition[u]).arg(Flag(zoneStarted[u]))
                   .arg(Flag(ModeZoneDisabled[u])));
    }
    // The version comes from block C, which is read further down. In the step that first reads the
    // setup, this test therefore still sees the earlier value, and block B follows from the next
    // step on.
    if (fresh && SetFirmwareVersion[u] > 4.05) {
        fresh = read(link, u, words, m_retries, kBlockB, kBlockBCount);
        if (fresh)
            StoreBlockB(*this, u, words);
    }
    if (fresh && unitReadSetup[u]) {
        fresh = read(link, u, words, m_retries, kBlockC, kBlockCCount);
        if (fresh)
            StoreBlockC(*this, u, words);
    }
    if (fresh && unitReadSetup[u]) {
        fresh = read(link, u, words, m_retries, kBlockD, kBlockDCount);
        if (fresh) {
            StoreBlockD(*this, u, words);
            // Cleared only once block D is stored. If C or D fails, the flag stays set and the
            // next step that gets that far reads both again.
            unitReadSetup[u] = false;
        }
    }
    // A unit that refused a read gave nothing to act on: its writes wait for a step that
    // reads.
    if (!fresh && unitResponding[u])
        return;

    // Both results are taken before they are combined, so readdress runs even when the write phase
    // already wants a reboot, and a single reboot serves both.
    const bool rebootWanted = zone && writePhase(u, link);
    const bool readdressed = readdress(u, link, slave);
    if ((rebootWanted || readdressed) && unitResponding[u] && reboot(link, u))
        log(1, QStringLiteral("Modbus link #%1 rebooting slave controller of unit %2").arg(link + 1).arg(u + 1));
}

void TasoWheelInstance::zoneStatus(int u)
{
    if (u >= NbrZones)
        return;
    // The first match wins: not responding (9), then location error or too many moves (3), then a
    // refusal code, and otherwise 2. A zone that is positioning is not shown as 9 for a missed
    // poll.
    int status = 2;
    if (!unitResponding[u] && !zonePositioning[u])
        status = 9;
    else if ((ActStatusFlags[u] & kFlagLocationError) || ActNbrMoves[u] > PositionNbrMoves)
        status = 3;
    else if (unitRefusal[u] != 0)
        status = unitRefusal[u];
    ActStatus[u] = status;
    // Only the low four bits are rebuilt; higher ones are carried over. They can show more than
    // the status does: a zone with a location error and a refused request has status 3 but bits 4
    // + 8 = 12.
    int bits = ActStatusBits[u] & ~0xF;
    if (ModeZoneDisabled[u])
        bits |= 1;
    if (status == 9)
        bits |= 2;
    if (status == 3)
        bits |= 4;
    // Other error: the unit answers but refused a request.
    if (status != 9 && unitRefusal[u] != 0)
        bits |= 8;
    ActStatusBits[u] = bits;
}

// Counts zones and sensor units alike, and leaves out entries that do not parse. These are the
// units whose failures pollStep can charge to the link, which makes the two numbers comparable.
int TasoWheelInstance::unitsOnLink(int link)
{
    int n = 0;
    for (int u = 0; u < NbrUnits(); ++u) {
        int l = -1;
        int slave = 0;
        if (parseAddress(u, l, slave, false) && l == link)
            ++n;
    }
    return n;
}

void TasoWheelInstance::endOfCycle()
{
    const QTime now = QTime::currentTime();
    // QTime carries no date, so a cycle across midnight gives a negative difference. From 23:59:59
    // to 00:00:01 it is -86398000 ms, and adding a day gives 2000. The first cycle has no
    // predecessor and yields 0.
    const int elapsed = lastCycleEnd.isNull() ? 0 : (lastCycleEnd.msecsTo(now) + 86400000) % 86400000;
    lastCycleEnd = now;
    if (m_simulation)
        simulateCycle(elapsed);

    m_links.markFailureBits();
    // Each pass takes the word as the previous one left it. The alarm bits already in it matter,
    // because PressureAlarms uses them to decide which threshold applies.
    for (int s = 0; s < NbrSensors && s < ActPressure.size(); ++s)
        m_links.setStatusBits(PressureAlarms(m_links.statusBits(), s, ActPressure[s], PressureMinimum, PressureMaximum));
    publishCycle();

    const int units = NbrUnits();
    int answering = 0;
    bool responded = false;
    for (int u = 0; u < units; ++u) {
        // Two measures are kept apart: responded needs a unit that answered its last poll, while
        // answering also counts a positioning zone that missed it. A moving zone thus does not
        // make its link look dead.
        responded = responded || unitResponding[u];
        if (unitResponding[u] || (u < NbrZones && zonePositioning[u]))
            ++answering;
    }
    // A changed number of answering units makes the slaves found earlier out of date; searchSlaves
    // fills the list again from this cycle on.
    if (answering != previousNbrUnits) {
        for (QString &found : linkAvailableSlaves)
            found.clear();
    }
    int lastLink = -1;
    int l = -1;
    int s = 0;
    if (parseAddress(units - 1, l, s, false))
        lastLink = l;
    // A fault of the line fails every unit on every poll: its lines are counted per kind, not
    // per unit or cycle, and a kind ends once polling cycles in which units answered went
    // without it. A cycle in which none answered ends nothing: a dead line that is released
    // and set up again every few cycles stays one run of lines.
    if (responded)
        EndQuietRepeated();
    if (answering == 0) {
        LogRepeated(1, QStringLiteral("release all"),
                    QStringLiteral("ALL Modbus actuator zones disconnected, releasing ALL Modbus links"));
        m_links.releaseAll();
        m_links.restartReconnect();
    } else {
        // A link whose every unit failed while others answer is released and tried again.
        for (int i = 0; i < m_nbrLinks; ++i) {
            const int onLink = unitsOnLink(i);
            // The test for onLink > 0 matters: a link without units has 0 failures of 0 units and
            // would otherwise be released each cycle. With three units it takes three failures.
            if (GetLinkContext(i) && onLink > 0 && m_links.failures(i) >= onLink) {
                LogRepeated(1, QStringLiteral("release #%1").arg(i + 1),
                            QStringLiteral("ALL Modbus actuator zones of link #%1 disconnected, releasing the link")
                                .arg(i + 1));
                m_links.release(i);
                m_links.armReconnect();
            }
        }
        if (answering < units) {
            searchSlaves(answering);
            lastLink = m_nbrLinks - 1;
        }
    }
    // Set only after searchSlaves, which compares the new count with that of the cycle before.
    previousNbrUnits = answering;
    ActNbrUnits = answering;
    PublishValue(".Act.NbrUnits", answering);
    PublishChanged(".Act.AvailableSlaves", linkAvailableSlaves);
    log(2, QStringLiteral("Modbus link #%1 polling cycle finished..").arg(lastLink + 1));
}

void TasoWheelInstance::simulateCycle(int elapsed)
{
    // Without a measured time, as in the first cycle, the zones jump straight to their setpoints.
    if (elapsed == 0) {
        for (int z = 0; z < NbrZones; ++z)
            lastSentPosition[z] = ActPosition[z] = SetPosition[z];
    } else {
        // Enabled zones move 5 % per second toward their setpoints and stop on them.
        const double step = elapsed * 5.0 / 1000.0;
        for (int z = 0; z < NbrZones; ++z) {
            if (ModeZoneDisabled[z])
                continue;
            // A reference, so the steps below move ActPosition itself.
            double &p = ActPosition[z];
            const double t = SetPosition[z];
            // Within twice the dead band the zone stays where it is, even if that is not exactly
            // the setpoint.
            if (std::fabs(p - t) <= 2 * SetPositionDeadBand[z])
                continue;
            // The step is made inside the condition and then checked for overshoot. With 6000 ms
            // the step is 30: from 20 toward 60 the zone goes to 50, then to 80, which is past the
            // target and is set back to 60.
            const bool arrived = p < t ? (p += step) >= t : (p -= step) <= t;
            if (arrived) {
                p = t;
                if (ActStatus[z] == 1)
                    ActStatus[z] = 2;
            }
        }
        // Works the position back into a feedback voltage, the reverse of the conversion in
        // StoreBlockA. Disabled zones are included, since offset, slope or calibration may have
        // changed while they stood still.
        for (int z = 0; z < NbrZones; ++z) {
            const double counts = (PositionOffset + ActPosition[z]) * PositionSlope
                                + CalibrationPositionOffset[z] * kCountsPerPercent;
            ActFeedbackMeas[z] = algo::vmath::Round(counts / kFeedbackCountsPerVolt, 3);
        }
    }
    for (int s = 0; s < ActPressure.size(); ++s)
        ActPressure[s] = 0.3 + 0.1 * m_random.normal();
}

// Sends the vectors out once per cycle, after simulateCycle and the polls have filled them, and
// not once per unit.
void TasoWheelInstance::publishCycle()
{
    PublishChanged(".Set.Position", SetPosition);
    PublishChanged(".Set.TemperatureOffset", SetTemperatureOffset);
    PublishChanged(".Set.MotorOnCurrent", SetMotorOnCurrent);
    PublishChanged(".Set.MotorOffCurrent", SetMotorOffCurrent);
    PublishChanged(".Set.MotorSpeed", SetMotorSpeed);
    PublishChanged(".Set.MotorStepMode", SetMotorStepMode);
    PublishChanged(".Set.DigitalIOPins", SetDigitalIOPins);
    PublishChanged(".Set.ResetSpeedHigh", SetResetSpeedHigh);
    PublishChanged(".Set.BusAddress", SetBusAddress);
    PublishChanged(".Set.FirmwareVersion", SetFirmwareVersion);
    PublishChanged(".Set.BaudRate", SetBaudRate);
    PublishChanged(".Set.LocateMaxMoves", SetLocateMaxMoves);
    PublishChanged(".Set.ParameterBits", SetParameterBits);
    PublishChanged(".Act.Pressure", ActPressure);
    PublishChanged(".Act.Position", ActPosition);
    PublishChanged(".Act.Status", ActStatus);
    PublishChanged(".Act.StatusBits", ActStatusBits);
    PublishChanged(".Act.NbrMoves", ActNbrMoves);
    PublishChanged(".Act.FeedbackMeas", ActFeedbackMeas);
    PublishChanged(".Act.ExternalMeas", ActExternalMeas);
    PublishChanged(".Act.StepDifference", ActStepDifference);
    PublishChanged(".Act.HomeRunLeft", ActHomeRunLeft);
    PublishChanged(".Act.LastMeasurement", ActLastMeasurement);
    PublishChanged(".Act.OverrunErrors", ActOverrunErrors);
    PublishChanged(".Act.TimeoutErrors", ActTimeoutErrors);
    PublishChanged(".Act.MessageCounter", ActMessageCounter);
    PublishChanged(".Act.ModbusCRCErrors", ActModbusCRCErrors);
    PublishChanged(".Act.LocateMoves", ActLocateMoves);
    PublishChanged(".Act.StatusFlags", ActStatusFlags);
    PublishChanged(".Act.CalibrationData", ActCalibrationData);
    PublishChanged(".Act.BoardIDString", ActBoardIDString);
    PublishChanged(".Act.Temperature", ActTemperature);
    PublishChanged(".Act.VoltageExt", ActVoltageExt);
    PublishChanged(".Act.VoltageInt", ActVoltageInt);
    PublishChanged(".Set.LinearizationData", SetLinearizationData);
    PublishChanged(".Set.ADConverterScale", SetADConverterScale);
    PublishChanged(".Set.ADConverterOffset", SetADConverterOffset);
    PublishChanged(".Set.GearRatio", SetGearRatio);
    PublishChanged(".Set.LocateStepSize", SetLocateStepSize);
    PublishChanged(".Set.PositionDeadBand", SetPositionDeadBand);
    PublishChanged(".Set.LocateSensorDelay", SetLocateSensorDelay);
    PublishChanged(".Set.SmallStepArea", SetSmallStepArea);
    PublishChanged(".Set.MotorSpeedSlow", SetMotorSpeedSlow);
    PublishChanged(".Set.GearBacklash", SetGearBacklash);
    PublishChanged(".Set.ListZeroOffset", SetListZeroOffset);
    PublishChanged(".Set.LowPulsRatio", SetLowPulsRatio);
    PublishChanged(".Set.LongMoveLimit", SetLongMoveLimit);
    PublishChanged(".Set.DriftingLimit", SetDriftingLimit);
    PublishChanged(".Set.RegisterLock", SetRegisterLock);
}

// Tries one slave number per link and cycle, so the search spreads over many cycles and does not
// hold up the poll for long.
void TasoWheelInstance::searchSlaves(int answering)
{
    const int units = NbrUnits();
    for (int k = 0; k < m_nbrLinks; ++k) {
        // A reference into linkScanSlave: the number chosen is kept there, and the next cycle goes
        // on from it even if this probe fails.
        int &id = linkScanSlave[k];
        id = NextProbeSlave(id, AutoAddressingMode, units, answering != previousNbrUnits, unitResponding);
        jvmodbus_t *context = GetLinkContext(k);
        if (!context || jvmodbus_set_slave(context, id) == -1) {
            LogRepeated(1, QStringLiteral("probe link #%1 slave").arg(k + 1), QStringLiteral("%1 Modbus actuator(s) connected, FAILED setting Modbus slave:link to %2:%3")
                       .arg(answering).arg(id).arg(k + 1));
            continue;
        }
        uint16_t word = 0;
        // The probe bypasses transfer, so silence here marks no unit as failed and counts against
        // no link. The context is left on the probed slave until pollStep sets the next unit's
        // own.
        if (jvmodbus_read_registers(context, 0, 1, &word) != -1) {
            // Uses the slave:link form of the address table, with the link counted from 1. A later
            // probe without an answer does not remove the entry; it stays until the number of
            // answering units changes.
            linkAvailableSlaves[k] = QStringLiteral("%1:%2").arg(id).arg(k + 1);
            log(2, QStringLiteral("%1 Modbus actuator(s) connected, SUCCESS reading from Modbus slave:link %2:%3")
                       .arg(answering).arg(id).arg(k + 1));
        } else {
            LogRepeated(1, QStringLiteral("probe link #%1").arg(k + 1), QStringLiteral("%1 Modbus actuator(s) connected, FAILED reading from Modbus slave:link %2:%3")
                       .arg(answering).arg(id).arg(k + 1));
        }
    }
}

} // namespace jvl
