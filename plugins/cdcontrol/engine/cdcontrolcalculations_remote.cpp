// Remote zone inputs: a remote system (operator station, DCS) takes single
// zones over with remote modes and setpoints, and reports open and short
// circuits into the zone status words.

#include "cdcontrolcalculations.h"
#include "finitenumbers.h"

#include <algorithm>

namespace cdcontrol {

namespace {

// The zones a received window covers: n = min(values, zones - index); none
// for a negative index or an empty window.
int remoteWindow(int values, int zones, int index)
{
    // With 60 zones, index 50 and 20 values the window has 10 zones. An index past the last zone
    // gives a negative count, which callers have to treat like 0.
    return index < 0 ? 0 : std::min(values, zones - index);
}

} // namespace

// Keeps each finite value as the zone's remote setpoint, but passes it on to the actuator setpoint
// only for zones flagged remote. For the others it waits until CheckRemoteZoneModes hands the zone
// over.
void CdControlCalculations::CheckRemoteSetpoints(const JorvVArray &values, int index)
{
    if (!m_initialised)
        return;
    if (VerboseLevel() > 0)
        Log(QStringLiteral("checking remote setpoints.."));
    const int zones = m_nbrZones;
    const int n = remoteWindow(values.size(), zones, index);
    if (n <= 0 || m_remoteSetpoints.size() < zones || m_remoteZoneModes.size() < zones
        || m_actuatorSetpointArray.size() < zones)
        return;
    // Zones not under remote control are published with the setpoint they already have.
    DoubleArray work = m_actuatorSetpointArray;
    for (int z = index; z < index + n; ++z) {
        double v = 0.0;
        const bool ok = FiniteDouble(values.at(z - index), v);
        if (!ok)
            continue;
        m_remoteSetpoints[z] = v;
        if (m_remoteZoneModes[z]) {
            work[z] = v;
            if (VerboseLevel() > 1)
                Log(QStringLiteral("new remote setpoint for zone %1: %2").arg(z + 1).arg(v, 0, 'g'));
        }
    }
    UpdateChangesActuatorSetpointArray(work, 0, 0);
}

// Compares the received modes with the stored flags and acts only where they differ. A zone taken
// over gets its stored remote setpoint; a zone given back keeps its present setpoint.
void CdControlCalculations::CheckRemoteZoneModes(const JorvVArray &values, int index)
{
    if (VerboseLevel() > 0)
        Log(QStringLiteral("checking remote zone modes.."));
    const int zones = m_nbrZones;
    const int n = remoteWindow(values.size(), zones, index);
    if (n <= 0 || m_remoteSetpoints.size() < zones || m_remoteZoneModes.size() < zones
        || m_actuatorSetpointArray.size() < zones || m_actuatorZoneMode.size() < zones
        || m_actuatorZoneModeAct.size() < zones)
        return;
    DoubleArray work = m_actuatorSetpointArray;
    for (int z = index; z < index + n; ++z) {
        const bool remote = values.at(z - index).toBool();
        if (remote != m_remoteZoneModes[z]) {
            // Only AUTO and REMOTE change hands; MANUAL and LOCAL zones keep their mode.
            if (!remote && m_actuatorZoneMode[z] == 1) {
                m_actuatorZoneMode[z] = 0;
                // Lines the remote setpoint up with the present one, so that a later take-over
                // starts from here unless CheckRemoteSetpoints has stored a newer value.
                m_remoteSetpoints[z] = work[z];
            } else if (remote && m_actuatorZoneMode[z] == 0) {
                m_actuatorZoneMode[z] = 1;
                work[z] = m_remoteSetpoints[z];
            }
            // The flag follows the remote system even where the zone mode was left alone, so the
            // same request is not evaluated again on the next call.
            m_remoteZoneModes[z] = remote;
        }
        // The higher mode number wins: zone mode 0 under global mode 2 acts as 2. This is renewed
        // for the whole window, not just for changed zones.
        m_actuatorZoneModeAct[z] = std::max(m_actuatorZoneMode[z], m_actuatorGlobalMode);
    }
    UpdateChangesActuatorZoneMode(m_actuatorZoneMode, 0, 0);
    UpdateChangesActuatorZoneModeAct(m_actuatorZoneModeAct, 0, 0);
    UpdateChangesActuatorSetpointArray(work, 0, 0);
    // Published as well because giving a zone back rewrites its remote setpoint.
    UpdateChangesRemoteSetpoints(m_remoteSetpoints, 0, 0);
}

void CdControlCalculations::CheckRemoteZoneOpenCircuit(const JorvVArray &values, int index)
{
    if (VerboseLevel() > 0)
        Log(QStringLiteral("checking remote zone open circuit.."));
    // Open circuit has bit 0x400 and short circuit 0x800, each with its own flag array, so both
    // faults can stand in one status word and clear independently.
    CheckRemoteZoneFault(values, index, m_remoteZoneOpenCircuit, 0x400,
                         QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 open circuit triggered +++"),
                         QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 open circuit OK again +++"));
}

void CdControlCalculations::CheckRemoteZoneShortCircuit(const JorvVArray &values, int index)
{
    if (VerboseLevel() > 0)
        Log(QStringLiteral("checking remote zone short circuit.."));
    CheckRemoteZoneFault(values, index, m_remoteZoneShortCircuit, 0x800,
                         QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 short circuit triggered +++"),
                         QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 short circuit OK again +++"));
}

// Reacts to changes only: a new fault sets its bit and logs once, a cleared one removes the bit
// and logs once. Status 0x2 becomes 0x402 with an open circuit and 0x2 again afterwards, as the
// other bits are not touched.
void CdControlCalculations::CheckRemoteZoneFault(const JorvVArray &values, int index, BoolArray &flags,
                                                 int bit, const char *triggered, const char *cleared)
{
    const int zones = m_nbrZones;
    const int n = remoteWindow(values.size(), zones, index);
    if (n <= 0 || flags.size() < zones || m_actuatorZoneStatus.size() < zones)
        return;
    for (int z = index; z < index + n; ++z) {
        const bool fault = values.at(z - index).toBool();
        if (fault == flags[z])
            continue;  // repeating an array is silent
        // Zones are numbered from 1 in the log, from 0 in the arrays.
        AddLogEntry(Notice(fault ? triggered : cleared).arg(z + 1));
        if (fault)
            m_actuatorZoneStatus[z] |= bit;
        else
            m_actuatorZoneStatus[z] &= ~bit;
        flags[z] = fault;
    }
    UpdateChangesActuatorZoneStatus(m_actuatorZoneStatus, 0, 0);
    if (m_initialised)
        UpdateChangesRemoteZoneStatus(m_actuatorZoneStatus, 0, 0);
}

} // namespace cdcontrol
