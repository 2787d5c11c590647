// Zone status, zone modes and global mode: the driver's status bits turned
// into the CD control's zone status with the operator's notices, the zones in
// local mode followed with their setpoints, and the global mode, which also
// decides whether this control takes part in the ready handshake.

#include "cdcontrolcalculations.h"

#include "arraytexts.h"

#include <algorithm>

namespace cdcontrol {

namespace {

constexpr int kDisabled = 0x1;
constexpr int kFailure = 0x2;
constexpr int kPositioning = 0x4;
constexpr int kOtherError = 0x8;
constexpr int kNotOk = kDisabled | kFailure | kOtherError;

// 9 of 10 zones (integer division), at least one.
bool IsMost(int count, int zones)
{
    return count > 0 && count >= (9 * zones) / 10;
}

bool NewlySet(int now, int before, int bit)
{
    return (now & bit) && !(before & bit);
}

bool NewlyOk(int now, int before)
{
    return !(now & kNotOk) && (before & kNotOk);
}

} // namespace

int CdControlCalculations::EffectiveZoneMode(int zone) const
{
    const int mode = zone >= 0 && zone < m_actuatorZoneMode.size() ? m_actuatorZoneMode[zone] : 0;
    return std::max(mode, m_actuatorGlobalMode);
}

void CdControlCalculations::CheckActuatorZoneStatusBits(const IntArray &bits)
{
    const int zones = m_nbrZones;
    if (VerboseLevel() >= 2)
        Log(QStringLiteral("checking received actuator zone status bits: %1")
                .arg(QString::fromLocal8Bit(IntArray2Local8(bits, 0, VerboseLevel(), 1, 3))));
    if (m_actuatorZoneStatusMasks.size() < 4 || bits.size() != zones || m_actuatorZoneStatus.size() != zones)
        return;

    const IntArray &masks = m_actuatorZoneStatusMasks;
    IntArray previous = m_actuatorZoneStatus;
    int newlyDisabled = 0;
    int newlyFailed = 0;
    int newlyOk = 0;
    for (int i = 0; i < zones; ++i) {
        int status = m_actuatorZoneStatus[i] & ~(kDisabled | kFailure | kPositioning | kOtherError);
        if (bits[i] & masks[0])
            status |= kDisabled;
        if ((bits[i] & masks[1]) || m_actuatorLinkStatus == 0)  // no link: every zone failed
            status |= kFailure;
        if (bits[i] & masks[2])
            status |= kPositioning;
        if (bits[i] & masks[3])
            status |= kOtherError;
        m_actuatorZoneStatus[i] = status;
        newlyDisabled += NewlySet(status, previous[i], kDisabled) ? 1 : 0;
        newlyFailed += NewlySet(status, previous[i], kFailure) ? 1 : 0;
        newlyOk += NewlyOk(status, previous[i]) ? 1 : 0;
    }

    // One notice for most zones in place of one per zone.
    const IntArray &status = m_actuatorZoneStatus;
    if (IsMost(newlyDisabled, zones)) {
        AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ all/most (%1) actuator zones in local mode +++"))
                        .arg(newlyDisabled));
        for (int i = 0; i < zones; ++i)
            previous[i] |= status[i] & kDisabled;
    }
    if (IsMost(newlyFailed, zones)) {
        AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ all/most (%1) actuator zones communication failure +++"))
                        .arg(newlyFailed));
        for (int i = 0; i < zones; ++i)
            previous[i] |= status[i] & kFailure;
    }
    if (IsMost(newlyOk, zones)) {
        AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ all/most (%1) actuator zones status OK +++"))
                        .arg(newlyOk));
        for (int i = 0; i < zones; ++i) {
            if (!(status[i] & kNotOk))
                previous[i] &= ~kNotOk;
        }
    }

    for (int i = 0; i < zones; ++i) {
        const int now = status[i];
        const int before = previous[i];
        if (now == before)
            continue;
        const int zone = i + 1;
        if (NewlySet(now, before, kDisabled))
            AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 in local mode +++")).arg(zone));
        if (NewlySet(now, before, kFailure))
            AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 communication failure +++")).arg(zone));
        if (NewlySet(now, before, kPositioning))
            AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 positioning failure +++")).arg(zone));
        if (NewlySet(now, before, kOtherError))
            AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 other error +++")).arg(zone));
        if (!(now & (kDisabled | kFailure)) && (before & (kDisabled | kFailure))) {
            if (now & kPositioning)
                AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 positioning failure +++")).arg(zone));
            else if (now & kOtherError)
                AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 other error +++")).arg(zone));
            else
                AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 status OK +++")).arg(zone));
        }
    }

    CalculateActuatorZoneStatus();
}

void CdControlCalculations::CalculateActuatorZoneStatus()
{
    const int zones = m_nbrZones;
    if (m_actuatorZoneStatus.size() != zones || m_actuatorZoneInLocal.size() != zones
        || m_actuatorSetpointArray.size() != zones || m_actuatorSetpointRealArray.size() != zones
        || m_actuatorFeedbackRealArray.size() != zones)
        return;

    const bool noRealFeedbacks = m_actuatorNoRealFeedbacks;
    IntArray previous = m_actuatorZoneStatus;
    int newlyLocal = 0;
    int newlyOk = 0;
    for (int i = 0; i < zones; ++i) {
        m_actuatorZoneInLocal[i] = EffectiveZoneMode(i) == 3;
        if (!noRealFeedbacks)
            continue;
        // Without real feedbacks the local mode is the only sign of a disabled zone.
        int &status = m_actuatorZoneStatus[i];
        status = m_actuatorZoneInLocal[i] ? (status | kDisabled) : (status & ~kDisabled);
        newlyLocal += NewlySet(status, previous[i], kDisabled) ? 1 : 0;
        newlyOk += NewlyOk(status, previous[i]) ? 1 : 0;
    }

    const IntArray &status = m_actuatorZoneStatus;
    bool setpointsChanged = false;
    if (noRealFeedbacks) {
        if (IsMost(newlyLocal, zones)) {
            AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ (almost) all (%1) actuator zones in local mode +++"))
                            .arg(newlyLocal));
            for (int i = 0; i < zones; ++i)
                previous[i] |= status[i] & kDisabled;
        }
        if (IsMost(newlyOk, zones)) {
            AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ (almost) all (%1) actuator zones status OK +++"))
                            .arg(newlyOk));
            for (int i = 0; i < zones; ++i) {
                if (!(status[i] & kNotOk))
                    previous[i] &= ~kNotOk;
            }
        }
        for (int i = 0; i < zones; ++i) {
            if (NewlySet(status[i], previous[i], kDisabled))
                AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 in local mode +++")).arg(i + 1));
            else if (NewlyOk(status[i], previous[i]))
                AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 status OK +++")).arg(i + 1));
        }
    } else {
        // A zone out of control keeps where the actuator stands.
        for (int i = 0; i < zones; ++i) {
            if (!m_actuatorZoneInLocal[i] && !(status[i] & kDisabled))
                continue;
            const double position = m_actuatorFeedbackRealArray[i];
            setpointsChanged = setpointsChanged || m_actuatorSetpointArray[i] != position
                || m_actuatorSetpointRealArray[i] != position;
            m_actuatorSetpointArray[i] = position;
            m_actuatorSetpointRealArray[i] = position;
        }
    }

    if (setpointsChanged) {
        UpdateChangesActuatorSetpointArray(m_actuatorSetpointArray, 0, 0);
        UpdateChangesActuatorSetpointRealArray(m_actuatorSetpointRealArray, 0, 0);
    }
    UpdateChangesActuatorZoneInLocal(m_actuatorZoneInLocal, 0, 0);
    UpdateChangesActuatorZoneStatus(m_actuatorZoneStatus, 0, 0);
    if (m_initialised)
        UpdateChangesRemoteZoneStatus(m_actuatorZoneStatus, 0, 0);
}

void CdControlCalculations::CheckActuatorGlobalMode()
{
    const int verbose = VerboseLevel();
    const int mode = m_actuatorGlobalMode;
    if (verbose >= 1)
        Log(QStringLiteral("checking received actuator global mode: %1").arg(mode));
    m_adaptiveDepth = m_adaptiveDepthMinimum;
    if (mode != 0) {
        // Outside AUTO this control never holds the others back.
        SetOwnReady(true);
        if (verbose >= 1)
            Log(QStringLiteral("CD control index #%1: setting our CD control ready to true").arg(m_controlIndex + 1));
        AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator global mode changed to LOCAL, MANUAL or REMOTE +++")));
    } else {
        m_cdControlCounter = m_adaptiveDepthMinimum;
        SetOwnReady(false);
        if (verbose >= 1)
            Log(QStringLiteral("CD control index #%1: setting our CD control ready to false").arg(m_controlIndex + 1));
        AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator global mode changed to AUTO +++")));
        if (m_initialised)
            UpdateChangesCdControlCounter(m_cdControlCounter);
    }

    const int zones = std::min(m_nbrZones, int(m_actuatorZoneMode.size()));
    m_actuatorZoneModeAct.resize(zones);
    m_remoteZoneModes.resize(zones);
    for (int i = 0; i < zones; ++i) {
        m_actuatorZoneModeAct[i] = EffectiveZoneMode(i);
        m_remoteZoneModes[i] = m_actuatorZoneModeAct[i] == 1;
    }
    UpdateChangesActuatorZoneModeAct(m_actuatorZoneModeAct, 0, 0);
    UpdateChangesCdControlControlReady(OwnReady(), m_controlIndex);
    if (m_initialised)
        UpdateChangesRemoteZoneModes(m_remoteZoneModes, 0, 0);
}

double CdControlCalculations::CalculateZonesInAutoPercent() const
{
    if (m_actuatorSystemRetracted != 0 || m_nbrZones <= 0)
        return 0.0;
    int inAuto = 0;
    for (int i = 0; i < m_nbrZones; ++i)
        inAuto += EffectiveZoneMode(i) == 0 ? 1 : 0;
    return double(inAuto) / m_nbrZones * 100.0;
}

} // namespace cdcontrol
