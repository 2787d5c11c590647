// The actuator line at start-up and after every receive time-out: time-outs and ids reset,
// the actuators number themselves along the line, rack-wide settings, presence, serial
// numbers, and every actuator found at another address than its serial number had is moved
// back there. One sub-step per call; a sub-step that sends ends with its reply wait.
#include "jserialinstance.h"

#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {

namespace {

using C = ActuatorCommand;
using Init = ActuatorInitStatus;

constexpr int kShortWait = 500;   // ms
constexpr int kCountWait = 1000;  // ms

} // namespace

void JSerialInstance::SetInitStatus(int zone, ActuatorInitStatus status)
{
    if (IsZone(zone))
        actInitStatus[zone - 1] = int(status);
    PublishChanged(".Act.InitStatus", actInitStatus);
}

int JSerialInstance::ConfigureActuators(int step)
{
    const int bc = Broadcast();
    const auto say = [this](const QString &text) { Log(2, text); };
    switch (step) {
    case 1:
        say(QStringLiteral("resetting timeout on actuator token ring, step #%1..").arg(step));
        configurationIndex = 0;
        zoneCursor = 1;
        pendingCommandStep = 1;
        m_movedBack = false;
        if (downloadAbandoned) {
            downloadAbandoned = false;
            SendCommand(int(C::ActivateRAMProgram), bc);
            SendCommand(int(C::EnableActuatorTimeout), bc);
        }
        SendCommand(int(C::ResetActuatorStatus), bc);
        if (SendCommand(int(C::ResetActuatorTimeout), bc))
            Await(kShortWait, int(C::ResetActuatorTimeout), -1);
        return 2;
    case 2:
        say(QStringLiteral("reset actuator ids to zero, step #%1..").arg(step));
        for (int &status : actInitStatus)
            status = int(Init::Idle);
        PublishChanged(".Act.InitStatus", actInitStatus);
        SendCommand(int(C::ResetActuatorIdToZero), bc);
        return 3;
    case 3:
        say(QStringLiteral("counting all actuator ids, step #%1..").arg(step));
        rackCounter = 0;
        countFirst = 0;
        countLast = nbrZones;
        if (SendCommand(int(C::CountAllActuators), bc))
            Await(linkTimeout, int(C::CountAllActuators), -1);
        return IsRackSystem() ? 4 : 6;
    case 4:
        if (rackCounter < nbrRacks) {
            say(QStringLiteral("reset all slaves of rack #%1, step #%2..").arg(rackCounter + 1).arg(step));
            const bool sent = SendCommand(int(C::ResetRackSlaves), JSerialFirstRackMaster + rackCounter);
            ++rackCounter;
            if (sent)
                Await(kShortWait, int(C::ResetRackSlaves), -1);
            return 4;
        }
        m_receiver.WaitForReply(kCountWait, 0, -1);
        return 5;
    case 5:
        say(QStringLiteral("initializing all racks via broadcast, step #%1..").arg(step));
        for (C code : {C::WriteHeatingUpTime, C::WriteCurrentSenseCycles, C::WriteOperationMode,
                       C::WriteSupplyFrequency, C::WriteActuatorSpeed})
            SendCommand(int(code), bc);
        m_receiver.WaitForReply(kCountWait, 0, -1);
        return 6;
    case 6:
        say(QStringLiteral("query actuators present, step #%1..").arg(step));
        configurationIndex = 0;
        if (SendCommand(int(C::QueryActuatorsPresent), bc))
            Await(kShortWait, int(C::QueryActuatorsPresent), -1);
        return 7;
    case 7:
        return ReadSerialNumbers(step);
    case 8: {
        // Each misplaced actuator is first parked at a spare address beyond the zones, then
        // counted into its own address: two actuators that swapped places never share an id.
        const int moves = m_moves.size();
        if (m_moveIndex >= 2 * moves)
            return 9;
        const Move &m = m_moves[m_moveIndex % moves];
        const bool parking = m_moveIndex < moves;
        const int spare = nbrZones + 1 + m_moveIndex % moves;
        const int source = parking ? m.from : spare;
        const int target = parking ? spare : m.home;
        say(QStringLiteral("init address actuator #%1, step #%2..").arg(source).arg(step));
        if (parking)
            SetInitStatus(ReplyZone(m.home), Init::AddressSet);
        countFirst = target - 1;
        countLast = target;
        ++m_moveIndex;
        // An address of a zone is reached through its zone, one beyond them as it is.
        const int actuator = source <= nbrZones ? ReplyZone(source) : source;
        say(QStringLiteral("reset actuator #%1 id to zero, step #%2..").arg(source).arg(11));
        if (SendCommand(int(C::ResetActuatorIdToZero), actuator))
            Await(kShortWait, int(C::ResetActuatorIdToZero), -1);
        return 12;
    }
    case 9:
        say(QStringLiteral("querying all actuator id's, step #%1..").arg(step));
        if (SendCommand(int(C::QueryActuatorsPresent), bc))
            Await(linkTimeout, int(C::QueryActuatorsPresent), -1);
        // The serial numbers are read again in the new order.
        configurationIndex = 0;
        return 7;
    case 12:
        say(QStringLiteral("counting actuator #%1, step #%2..").arg(countLast).arg(step));
        if (SendCommand(int(C::CountAllActuators), bc))
            Await(kCountWait, int(C::CountAllActuators), -1);
        return 8;
    case 13: {
        const int k = ++configurationIndex;
        if (k <= nbrZones) {
            say(QStringLiteral("reading actuator #%1 position and status, step #%2..").arg(k).arg(step));
            if (present[k - 1]) {
                SendCommand(int(C::ReadActuatorPosition), k);
                if (SendCommand(int(C::ReadActuatorStatus), k))
                    Await(kShortWait, int(C::ReadActuatorStatus), -1);
            }
            if (k == nbrZones && SendCommand(int(C::QueryActuatorsPresent), bc))
                Await(linkTimeout, int(C::QueryActuatorsPresent), -1);
            return 13;
        }
        say(QStringLiteral("actuator configuration successful, step #%1..").arg(step));
        configurationIndex = 0;
        zoneCursor = 1;
        communicationOk = true;
        // Every zone is initialised in the next alarm pass. A firmware download runs only
        // when one was requested.
        for (bool &required : initRequired)
            required = true;
        return 0;
    }
    default:
        Log(1, QStringLiteral("*** configuration step %1 unknown, configuration starts over ***").arg(step));
        return 1;
    }
}

int JSerialInstance::ReadSerialNumbers(int step)
{
    const int i = configurationIndex;
    if (totalPresentCount == 0) {
        Log(2, QStringLiteral("no actuator present, step #%1..").arg(step));
        return 1;
    }
    if (i >= nbrZones) {
        Log(2, QStringLiteral("all serial numbers have been read, step #%1..").arg(step));
        configurationIndex = 0;
        PlanMoves();
        if (!m_moves.isEmpty() && !m_movedBack) {
            Log(2, QStringLiteral("reset actuator id's to zero, step #%1..").arg(step));
            m_movedBack = true;
            return 8;
        }
        // Once per configuration: actuators that did not go back keep their place, and the
        // kept list keeps the serial numbers it expects there.
        if (!m_moves.isEmpty())
            Log(1, QStringLiteral("*** %1 actuators could not be moved back to their addresses ***").arg(m_moves.size()));
        // The kept list learns the serial numbers of the zones that answered, a replaced
        // actuator's new one included; one kept for another zone is not taken.
        for (int z = 0; z < nbrZones; ++z) {
            const int serial = actSerialNumber[z];
            const int home = setSerialNumber.indexOf(serial);
            if (present[z] && serial != 0 && (home < 0 || home == z))
                setSerialNumber[z] = serial;
        }
        PublishChanged(".Set.SerialNumber", setSerialNumber);
        return 13;
    }
    const int G = ActuatorsPerRack();
    if (IsRackSystem() && i % G == 0)
        Log(2, QStringLiteral("read master #%1 serial number, step #%2..").arg(i / G + 1).arg(step));
    Log(2, QStringLiteral("read actuator #%1 serial number, step #%2..").arg(i + 1).arg(step));
    SetInitStatus(i + 1, Init::ReadingSerialNumber);
    if (present[i]) {
        if (IsRackSystem()) {
            if (i % G == 0) {
                const int master = JSerialFirstRackMaster + i / G;
                SendCommand(int(C::ResetActuatorTimeout), Broadcast());
                for (C code : {C::ReadMasterSerialNbrLowWord, C::ReadMasterSerialNbrHighWord, C::ReadMasterVersion})
                    SendCommand(int(code), master);
            }
            SendCommand(int(C::ReadSerialNbrLowWord), i + 1);
            if (SendCommand(int(C::ReadSerialNbrHighWord), i + 1))
                Await(kShortWait, int(C::ReadSerialNbrHighWord), i + 1);
        } else if (SendCommand(int(C::ReadSerialNumber), i + 1)) {
            Await(kShortWait, int(C::ReadSerialNumber), -1);
        }
    }
    ++configurationIndex;
    return 7;
}

void JSerialInstance::PlanMoves()
{
    // An actuator answering at a zone whose kept serial number is another one, while its
    // own serial number is kept for another zone, goes back to that zone's address. A
    // serial number not kept, or 0, leaves the actuator where it is.
    m_moves.clear();
    m_moveIndex = 0;
    for (int z = 1; z <= nbrZones; ++z) {
        const int serial = actSerialNumber[z - 1];
        if (!present[z - 1] || serial == 0 || setSerialNumber[z - 1] == serial)
            continue;
        const int home = setSerialNumber.indexOf(serial);
        if (home < 0 || home + 1 == z)
            continue;
        const int from = setupAddressTable[z - 1];
        const int to = setupAddressTable[home];
        // Spare addresses lie beyond the zones, below the masters and the broadcast.
        if (to < 1 || nbrZones + 1 + m_moves.size() >= JSerialFirstMasterAddress(IsRackSystem()))
            continue;
        Log(2, QStringLiteral("actuator at address %1 with serial number %2 belongs to address %3")
                   .arg(from)
                   .arg(serial)
                   .arg(to));
        m_moves.append(Move{from, to});
    }
}

} // namespace jvl
