// The Modbus links of a Tasowheel instance: set-up and release, register transfers, and the
// handlers of the link tags.
#include "tasowheelinstance.h"

#include "tasowheelregisters.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/transportmodbus.h>

#include <memory>

namespace jvl {

using namespace tasowheel;

// The list of links takes ownership of each transport and m_transports keeps plain pointers to the
// same objects. Both lists grow in step, because transfer looks up the transport and the
// connection state with one shared index.
void TasoWheelInstance::createLinks(const QStringList &settings)
{
    for (const QString &text : settings) {
        auto transport = std::make_unique<ModbusTransport>(text);
        // The pointer is taken before the move below, which leaves the unique_ptr empty.
        m_transports.append(transport.get());
        m_links.addLink(std::move(transport));
    }
}

void TasoWheelInstance::publishLinkState()
{
    PublishChanged(".Link.Connected", m_links.connectedStates());
    PublishValue(".Link.StatusBits", m_links.statusBits());
}

void TasoWheelInstance::publishZoneStates()
{
    PublishChanged(".Act.Status", ActStatus);
    PublishChanged(".Act.StatusBits", ActStatusBits);
}

// The units of a link that comes up (connected) or goes down: their state starts over.
void TasoWheelInstance::markUnitsOfLink(int link, bool connected)
{
    // Units are matched by their address entry, without logging, so a unit whose entry does not
    // parse is passed over and keeps its state.
    for (int u = 0; u < NbrUnits(); ++u) {
        int l = -1;
        int slave = 0;
        if (!parseAddress(u, l, slave, false) || l != link)
            continue;
        unitResponding[u] = false;
        // With the flag set, the next pollUnit reads the setup blocks C and D again. Clearing
        // zoneStarted has a similar effect on position: the first successful read of block A then
        // replaces the setpoint with the feedback.
        unitReadSetup[u] = connected;
        if (u < NbrZones) {
            zoneStarted[u] = false;
            zonePositioning[u] = false;
            // Status 9 and bit 2 are what zoneStatus gives a zone that does not respond. They are
            // set here at once, without waiting for the zone's next turn in the poll; the other
            // status bits stay.
            ActStatus[u] = 9;
            ActStatusBits[u] |= 2;
        }
    }
}

void TasoWheelInstance::LinkReconnectTriggered()
{
    m_links.reconnect();
}

void TasoWheelInstance::linksUp(const QVector<int> &links)
{
    // Only the units of the links that came up start over: units of links that stayed up
    // keep their setpoints and positioning state.
    for (int link : links)
        markUnitsOfLink(link, true);
    // One publication after the loop covers the zones of all links that came up together.
    publishZoneStates();
    m_poll.restart();
}

bool TasoWheelInstance::read(int link, int unit, uint16_t *words, int retries, int address, int count)
{
    return transfer(true, link, unit, words, retries, address, count);
}

bool TasoWheelInstance::write(int link, int unit, uint16_t *words, int retries, int address, int count)
{
    return transfer(false, link, unit, words, retries, address, count);
}

// Does the work of read and write and keeps the unit's state in step with the outcome. A refusal
// leaves unitResponding alone and records the refusal, while a failure clears unitResponding. The
// caller must have set the slave on the link's context beforehand, and words must hold count
// entries.
bool TasoWheelInstance::transfer(bool reading, int link, int unit, uint16_t *words, int retries, int address,
                                 int count)
{
    if (unit < 0 || unit >= NbrUnits())
        return false;
    // The buffer is cleared before the link is even looked at, so a read that never gets sent
    // leaves zeros and not what the caller's array held before.
    if (reading) {
        for (int i = 0; i < count; ++i)
            words[i] = 0;
    }
    ModbusResult result;
    // An index outside the list, such as -1, gives a null transport, and the tests below then stop
    // before the link's connection state is asked for.
    ModbusTransport *transport = m_transports.value(link);
    const bool reachable = transport && transport->context() && m_links.isConnected(link);
    if (reachable) {
        result = reading ? transport->readRegisters(address, count, words, retries)
                         : transport->writeRegisters(address, count, words, retries);
    }
    // Attempts beyond the first; -2 when nothing was sent.
    const int repeated = reachable ? result.attempts - 1 : -2;
    const QString what = reading ? QStringLiteral("reading data from") : QStringLiteral("writing data to");
    const bool running = unit < NbrZones && zonePositioning[unit];
    if (result.reply == ModbusReply::Refused) {
        // The unit answered: it stays responding, and a refused write waits before it is
        // tried again.
        LogRepeated(1, QStringLiteral("REFUSED ") + what, QStringLiteral("Modbus REFUSED %1 unit: %2 slave: %3 base: %4 size: %5: %6")
                   .arg(what).arg(unit + 1).arg(AddressTable.value(unit)).arg(address).arg(count)
                   .arg(result.errorText()));
        // The refusal is recorded per poll step: pollStep clears it before the unit's next turn.
        markRefused(unit, !reading);
        if (!reading)
            m_writeHolds.insert(unit * 0x10000 + address, QDeadlineTimer(ScaledInterval(kRefusedWriteRetry)));
        return false;
    }
    if (!result.done()) {
        LogRepeated(1, QStringLiteral("FAILED ") + what, QStringLiteral("Modbus FAILED %1 unit: %2 slave: %3 base: %4 size: %5 retries: %6 running: %7")
                   .arg(what).arg(unit + 1).arg(AddressTable.value(unit)).arg(address).arg(count)
                   .arg(repeated).arg(running ? QStringLiteral("true") : QStringLiteral("false")));
        // A cleared flag makes pollStep count a failure against the link, and zoneStatus then
        // shows 9 unless the zone is positioning.
        unitResponding[unit] = false;
        return false;
    }
    // A write that got through ends the hold on its register, including one that had expired but
    // was still stored.
    if (!reading)
        m_writeHolds.remove(unit * 0x10000 + address);
    log(2, QStringLiteral("Modbus SUCCESS %1 unit: %2 slave: %3 base: %4 size: %5 retries: %6 running: %7")
               .arg(what).arg(unit + 1).arg(AddressTable.value(unit)).arg(address).arg(count).arg(repeated)
               .arg(running ? QStringLiteral("true") : QStringLiteral("false")));
    if (m_verboseLevel >= 3) {
        // The dump puts sixteen words on a line, so 40 words give lines of 16, 16 and 8.
        for (int i = 0; i < count; i += 16) {
            QString line;
            for (int k = i; k < count && k < i + 16; ++k)
                line += QStringLiteral("%1,").arg(words[k], 4, 16, QLatin1Char('0')).toUpper();
            log(3, QStringLiteral("hex: %1").arg(line));
        }
    }
    return true;
}

bool TasoWheelInstance::writeHeld(int unit, int address)
{
    // The key packs unit and register into one number: unit index 2 and register 16 give 2 * 65536
    // + 16 = 131088. Register addresses stay below 65536, so two units never share a key.
    const auto hold = m_writeHolds.constFind(unit * 0x10000 + address);
    if (hold == m_writeHolds.constEnd() || hold->hasExpired())
        return false;
    // pollStep has cleared the refusal of the last step, so it is set again here. The zone thus
    // goes on showing LOCKED or NAK while the write is held back and nothing is sent.
    markRefused(unit, true);
    return true;
}

void TasoWheelInstance::markRefused(int unit, bool writing)
{
    // A write refused by a controller whose setup registers are locked shows as LOCKED,
    // any other refusal as NAK.
    const bool locked = writing && SetRegisterLock.value(unit, kRegisterLockOpen) != kRegisterLockOpen;
    // A unit without an entry in SetRegisterLock counts as open. Outside the locked case, the
    // larger code wins, so a plain refusal does not lower one already recorded in this step.
    unitRefusal[unit] = locked ? kStatusLocked : qMax(unitRefusal[unit], kStatusRefused);
}

// Returns true only for a single value written at index 0, which tells the handler to act on
// target. A value that does not convert still returns true and leaves the earlier target to be
// checked.
bool TasoWheelInstance::applyLinkValue(BridgePublication *tag, const JorvVArray &values, int index, int low,
                                       int high, int fallback, int &target)
{
    if (index < 0)
        return false;
    logUpdate(tag, values, index);
    if (index != 0 || values.size() != 1)
        return false;
    int value = 0;
    if (elements::ToInt(values.at(0), &value))
        target = value;
    // The fallback goes back to the tag too, so that tag and target agree: 31 retries with a range
    // of 0 to 30 become 3 in both.
    if (target < low || target > high) {
        target = fallback;
        tag->Update(QVariant(fallback), 0, QStringLiteral("publisher"));
    }
    return true;
}

void TasoWheelInstance::UpdateLinkNbrRetries(JorvVArray varray, int index, QVariant)
{
    applyLinkValue(tag(".Link.NbrRetries"), varray, index, 0, 30, 3, m_retries);
}

void TasoWheelInstance::UpdateLinkPollCycle(JorvVArray varray, int index, QVariant)
{
    if (applyLinkValue(tag(".Link.PollCycle"), varray, index, 0, 1000, 0, m_pollCycle))
        m_poll.setPeriod(m_pollCycle);
    // The window is the sum of poll cycle and timeout, for example 1000 + 10000 = 11000. Both
    // handlers recompute it, so a change to either part takes effect.
    m_links.setExchangeWindow(m_pollCycle + m_linkTimeout);
}

void TasoWheelInstance::UpdateLinkTimeout(JorvVArray varray, int index, QVariant)
{
    const bool applied = applyLinkValue(tag(".Link.Timeout"), varray, index, 0, 60000, 10000, m_linkTimeout);
    m_links.setRetryInterval(m_linkTimeout);
    m_links.setExchangeWindow(m_pollCycle + m_linkTimeout);
    // A call that applied nothing still refreshes interval and window above, but leaves a running
    // reconnect timer as it is.
    if (!applied)
        return;
    // Released links are retried while some are down, also when other links' units answer.
    if (m_linkTimeout < 1 || m_simulation || (ActNbrUnits != 0 && !m_links.anyReleased()))
        m_links.stopReconnect();
    else
        m_links.startReconnect(m_linkTimeout);
}

void TasoWheelInstance::UpdateSimulationMode(JorvVArray varray, int index, QVariant)
{
    if (index != 0 || varray.isEmpty())
        return;
    logUpdate(tag(".SimulationMode"), varray, index);
    m_simulation = varray.at(0).toBool();
    m_links.setSimulated(m_simulation);
    // A simulated cycle rests 6 s after its last unit.
    m_poll.setCycleRest(m_simulation ? 6000 : -1);
}

void TasoWheelInstance::UpdateVerboseLevel(JorvVArray varray, int index, QVariant)
{
    if (index < 0)
        return;
    int requested = 0;
    const bool ok = !varray.isEmpty() && elements::ToInt(varray.at(0), &requested);
    // The request is logged at the level it asks for.
    if (requested >= 1)
        logUpdate(tag(".VerboseLevel"), varray, index, requested);
    if (index != 0 || varray.size() != 1)
        return;
    if (ok && requested >= 0 && requested <= 4)
        m_verboseLevel = requested;
    // The level in force is written back whether or not the request was taken: after a request for
    // 7, the tag shows the earlier level again.
    tag(".VerboseLevel")->UpdateValue(m_verboseLevel, 0, QVariant(QString()));
}

} // namespace jvl
