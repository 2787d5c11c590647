// What the poll step writes to the unit it handles: setpoints, locating parameters, a new
// bus address, and the reset that makes changed parameters take effect.
#include "tasowheelinstance.h"

#include "tasowheelregisters.h"

#include <jorvlib/bridgepublication.h>

#include <QtCore/QReadLocker>

#include <cmath>

namespace jvl {

using namespace tasowheel;

bool TasoWheelInstance::writePhase(int z, int l)
{
    bool rebootWanted = false;
    const bool newerFirmware = SetFirmwareVersion[z] > 4.05;
    double setpoint = 0;
    {
        QReadLocker lock(&m_setpointLock);
        setpoint = SetPosition[z];
    }
    const double deadBand = SetPositionDeadBand[z];

    // The location run has ended.
    if (unitResponding[z]
        && (!(SetParameterBits[z] & kParameterLocationOn)
            || (ActStatusFlags[z] & (kFlagLocationReady | kFlagLocationError)))) {
        zonePositioning[z] = false;
    }
    const bool newSetpoint = std::fabs(setpoint - lastSentPosition[z]) > deadBand;
    if (newSetpoint)
        ActNbrMoves[z] = 0;

    if (unitResponding[z] && zoneStarted[z] && ActNbrMoves[z] <= PositionNbrMoves) {
        // Newer firmware takes a new setpoint while it moves, and a second try when it
        // stopped away from its target.
        const bool due = ((!zonePositioning[z] || newerFirmware) && newSetpoint)
                      || (!zonePositioning[z] && newerFirmware
                          && std::fabs(setpoint - ActPosition[z]) > 5 * deadBand);
        // A count that does not fit is no move: nothing is sent and the budget stays.
        qint64 count = 0;
        if (due && !writeHeld(z, kRegisterSetpoint)
            && fitsAtSend(z, kRegisterSetpoint, SetpointCount(*this, z, setpoint, &count),
                          QStringLiteral("*** %1 [%2] <%3> does not fit registers 5 and 6 as a count at position slope %4, "
                                         "offset %5 and calibration offset %6 (%7): not sent ***")
                              .arg(tag(".Set.Position")->getName()).arg(z).arg(setpoint).arg(PositionSlope)
                              .arg(PositionOffset).arg(CalibrationPositionOffset[z])
                              .arg(SetpointCountField().Describe()))) {
            ++ActNbrMoves[z];
            if (ActNbrMoves[z] > PositionNbrMoves) {
                zonePositioning[z] = false;
                rebootWanted = true;
            } else {
                // Two's complement, high word first.
                const uint32_t bits = uint32_t(count);
                uint16_t words[2] = {uint16_t(bits >> 16), uint16_t(bits & 0xFFFF)};
                if (write(l, z, words, newerFirmware ? m_retries : 0, kRegisterSetpoint, 2)) {
                    log(2, QStringLiteral("Modbus link #%1 setpoint sent to zone #%2: %3").arg(l + 1).arg(z + 1).arg(setpoint));
                    lastSentPosition[z] = setpoint;
                    zonePositioning[z] = true;
                }
            }
        }
    }

    // Parameter writes. The written copy follows only a write the device took, so a write
    // that got no answer is tried again in the zone's next step, a refused one once its hold
    // is over.
    const int ignoreError = m_actuatorSystem == 51 ? 0 : kParameterIgnoreError;
    const int locationOn = ModeZoneDisabled[z] ? 0 : kParameterLocationOn;
    const int bits = SetParameterBits[z];
    if (unitResponding[z]
        && (writtenLocateMaxMoves[z] != SetLocateMaxMoves[z] || (bits & kParameterLocationOn) != locationOn
            || (bits & kParameterIgnoreError) != ignoreError)
        && !writeHeld(z, kRegisterLocate)) {
        log(1, QStringLiteral("Modbus link #%1 changing parameter bits of zone #%2").arg(l + 1).arg(z + 1));
        const int corrected = (bits & ~(kParameterLocationOn | kParameterIgnoreError)) | locationOn | ignoreError;
        // Both are bytes: their handlers and block C take nothing else.
        uint16_t word = uint16_t(SetLocateMaxMoves[z] * 256 + corrected);
        if (write(l, z, &word, 0, kRegisterLocate, 1)) {
            writtenLocateMaxMoves[z] = SetLocateMaxMoves[z];
            SetParameterBits[z] = corrected;
            rebootWanted = true;
        }
    }
    // One locating parameter: written when it differs from the written copy; the copy
    // follows on success.
    auto parameter = [&](bool changed, const char *what, uint16_t word, int address, auto commit) {
        if (!unitResponding[z] || !changed || writeHeld(z, address))
            return;
        log(1, QStringLiteral("Modbus link #%1 changing %2 of zone %3").arg(l + 1).arg(QLatin1String(what)).arg(z + 1));
        if (write(l, z, &word, 0, address, 1)) {
            commit();
            rebootWanted = true;
        }
    };
    parameter(writtenLocateStepSize[z] != SetLocateStepSize[z], "locate step size",
              uint16_t(SetLocateStepSize[z]), kRegisterLocateStepSize,
              [&] { writtenLocateStepSize[z] = SetLocateStepSize[z]; });
    // The dead band fitted its register at the slope of its write; a slope changed since may
    // make it unfit, and then it is not sent (nor taken as written) until it fits again.
    const bool bandChanged = std::fabs(SetPositionDeadBand[z] - writtenPositionDeadBand[z]) >= 0.001;
    qint64 bandCounts = 0;
    const bool bandFits = !bandChanged || !unitResponding[z]
                       || fitsAtSend(z, kRegisterPositionDeadBand,
                                     elements::RoundedFits(RoundHalfUp(SetPositionDeadBand[z] * PositionSlope),
                                                           WordField(), &bandCounts),
                                     QStringLiteral("*** %1 [%2] <%3> does not fit register 0xAC64 as dead band x "
                                                    "position slope %4 (%5): not sent ***")
                                         .arg(tag(".Set.PositionDeadBand")->getName()).arg(z)
                                         .arg(SetPositionDeadBand[z]).arg(PositionSlope)
                                         .arg(WordField().Describe()));
    parameter(bandChanged && bandFits, "positioning dead-band", uint16_t(bandCounts), kRegisterPositionDeadBand,
              [&] { writtenPositionDeadBand[z] = SetPositionDeadBand[z]; });
    parameter(writtenLocateSensorDelay[z] != SetLocateSensorDelay[z], "locate sensor delay",
              uint16_t(SetLocateSensorDelay[z]), kRegisterLocateSensorDelay,
              [&] { writtenLocateSensorDelay[z] = SetLocateSensorDelay[z]; });
    return rebootWanted;
}

bool TasoWheelInstance::fitsAtSend(int unit, int address, bool fits, const QString &line)
{
    if (m_unfitSends.NewlyHeld(unit * 0x10000 + address, !fits))
        log(1, line);
    return fits;
}

bool TasoWheelInstance::slaveTaken(int slave, int link, int except)
{
    for (int v = 0; v < NbrUnits(); ++v) {
        int l = -1;
        int s = 0;
        if (v != except && parseAddress(v, l, s, false) && l == link && s == slave)
            return true;
    }
    return false;
}

bool TasoWheelInstance::readdress(int u, int l, int s)
{
    const int wanted = u + 1;
    // Mode 1: units answering beyond the unit count (spares at 247); mode 2: any unit out of
    // sequence. A unit already at its place is left alone.
    const bool qualifies = unitResponding[u] && SetBusAddress[u] == s && s != wanted
                        && ((AutoAddressingMode == 1 && s > NbrUnits()) || AutoAddressingMode == 2);
    if (!qualifies || SetRegisterLock[u] != kRegisterLockOpen)
        return false;
    // Two slaves of one link never get the same id.
    if (slaveTaken(wanted, l, u)) {
        log(2, QStringLiteral("Modbus link #%1 readdressing slave controller of zone %2 skipped: slave %3 is in use")
                   .arg(l + 1).arg(u + 1).arg(wanted));
        return false;
    }
    if (writeHeld(u, kRegisterBusAddress))
        return false;
    log(1, QStringLiteral("Modbus link #%1 readdressing slave controller of zone %2").arg(l + 1).arg(u + 1));
    // Sensor units have no reset speed of their own.
    const int high = u < NbrZones ? SetResetSpeedHigh[u] : 0;
    uint16_t word = uint16_t(high * 256 + wanted);
    if (!write(l, u, &word, 0, kRegisterBusAddress, 1))
        return false;
    AddressTable[u] = QStringLiteral("%1:%2").arg(wanted).arg(l + 1);
    tag(".Setup.AddressTable")->UpdateChanged(AddressTable, 0, 0, QVariant(QString()), 2);
    return true;
}

bool TasoWheelInstance::reboot(int l, int u)
{
    if (writeHeld(u, kRegisterReset))
        return false;
    log(1, QStringLiteral("rebooting Modbus link #%1 slave controller of unit: %2").arg(l + 1).arg(u + 1));
    uint16_t word = kResetCommand;
    if (!write(l, u, &word, 0, kRegisterReset, 1))
        return false;
    unitResponding[u] = false;
    unitReadSetup[u] = true;
    return true;
}

} // namespace jvl
