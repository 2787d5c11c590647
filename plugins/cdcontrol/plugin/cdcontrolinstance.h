#ifndef CDCONTROL_CDCONTROLINSTANCE_H
#define CDCONTROL_CDCONTROLINSTANCE_H

#include "cdcontrolalarms.h"
#include "tagtypes.h"

#include <cdcontrolcalculations.h>
#include <cdcontrolhooks.h>
#include <cdcontrollogging.h>

#include <QtCore/QTimer>

namespace jvl {
class ProfileStatistics;
}

namespace cdcontrol {

// One CD control: the engine it derives from (and through it the driver kit's instance
// base: prefix, verbose level, log, database and tags created from tables), its alarm and
// log store, its instance database, its tags and its timers. Constructed means started (Start), destroyed means
// stopped (Stop). Every tag update, timer and engine calculation of an instance runs in
// the thread the instance belongs to, where it was constructed; its tags and timers are
// created there too.
//
// Tags are described by the tables of the tag groups (taggroups.cpp). Their handlers are
// static members of TagGroup<G> specialisations, which are friends of the instance and
// reach the engine's members through it.
class CdControlInstance : public CdControlCalculations, public CdControlAlarms
{
    Q_OBJECT

public:
    CdControlInstance(jvl::PluginInterface *plugin, QString instance, QObject *parent = nullptr);
    ~CdControlInstance() override;

    // The slice-lip part and the alarm store take these from the instance base.
    int VerboseLevel() const override;
    const char *LogPrefix() const override;
    jvl::PluginInterface *Plugin() const override;
    jvl::vtype3::JorvDBThread3 *DatabaseThread() const override;
    QString InstanceName() const override;
    // The base's Tags() are the instance's tags in creation order (the alarm store's own two
    // not included).

    // Engine hooks: each publishes one tag of the instance.
    void AddLogEntry(QString text) override;
    int UpdateChangesCdControlControlReady(bool ready, int controlIndex) override;
    bool StartMachineRemainingTimeTimer() override;
#define CDCONTROL_DECLARE_ARRAY_HOOK(name, type) int name(const type &values, int index, int count) override;
#define CDCONTROL_DECLARE_VALUE_HOOK(name, type) int name(type value) override;
    CDCONTROL_ENGINE_HOOKS(CDCONTROL_DECLARE_ARRAY_HOOK, CDCONTROL_DECLARE_VALUE_HOOK)
#undef CDCONTROL_DECLARE_ARRAY_HOOK
#undef CDCONTROL_DECLARE_VALUE_HOOK

private slots:
    void CdControlHeartBeatTimerTriggered();
    void ActuatorLinkHeartBeatTimerTriggered();
    void ScannerLinkHeartBeatTimerTriggered();
    void MachineRemainingTimeTimerTriggered();
    void MachineSheetBreakTimerTriggered();
    void ActuatorFlushingTimerTriggered();
    void ScannerProfileTimeoutTriggered();
    void ScannerProfileDelayTriggered();
    void SimulationScannerCycleTimerTriggered();
    void ActuatorSystemCycleTimerTriggered();

    // Two-dimensional statistics of the scanner and the mapped profile: each scan, each
    // reel end with enough scans, and the number of the next reel.
    void UpdateScannerProfileScan2DStatistics(const JorvVArray &statistics);
    void UpdateScannerProfileReel2DStatistics(const JorvVArray &statistics);
    void UpdateMappedProfileScan2DStatistics(const JorvVArray &statistics);
    void UpdateMappedProfileReel2DStatistics(const JorvVArray &statistics);
    void UpdateReelNumber2DStatistics(qulonglong reelNumber);
    void ClearReelStatisticsHistory();

protected:
    // The counts of the CD control's tag units (TagUnit).
    int TagUnitCount(int unit) const override;
    // Tag descriptions are translated in the plug-in class's context.
    const char *TranslationContext() const override;

private:
    template <typename G>
    friend struct TagGroup;

    void Start();
    void Stop();

    // The instance base's debug line with a level, and the engine's without.
    using jvl::DriverInstance::Log;
    using CdControlCalculations::Log;
    // The tags of a table (instance base), and the alarm store's own two.
    using jvl::DriverInstance::CreateTags;
    using CdControlAlarms::CreateTags;

    // The physical width of one databox (mm, three decimals) from the bump-test zones and
    // databoxes and the actuator physical width; false, with a log line, when the
    // bump-test databoxes coincide.
    bool DataboxWidthFromBumpTest(double &width) const;

    // Common bodies of the hooks.
    template <typename Array>
    int UpdateChanges(jvl::BridgePublication *tag, const char *hook, const Array &values,
                      int index, int count);
    int UpdateChanges(jvl::BridgePublication *tag, const char *hook, const QVariant &value);
    int UpdateHistory(jvl::BridgePublication *tag, const JorvVArray &values, int index, int count,
                      int width, const QVariant &filler);
    // The held-back set-points are said once.
    bool m_setpointsHeldLogged = false;

    // Cycle, handshake, watchdogs and heartbeat.
    void StartTimer(QTimer &timer, double seconds);
    void TakeControlReady(const JorvVArray &values, int index);
    // An own index beyond the ready flags never gets a ready flag, so the control never
    // acts: said at start in the log and in the alarm history.
    void CheckControlIndex();
    void TakeActuatorLinkHeartBeat(int value);
    void TakeActuatorLinkStatusBits(quint32 bits);
    void TakeScannerLinkHeartBeat(int value);
    void ApplySheetBreak();

    int m_heartBeat = -1;                    // ".CdControl.HeartBeat"
    int m_lastActuatorHeartBeat = -1;        // -1: none seen yet
    quint32 m_actuatorLinkStatusBits = 0;    // ".Actuator.Link.StatusBits"
    int m_lastScannerHeartBeat = -1;
    double m_scannerProfileTimeout = 120.0;  // s, ".Scanner.Profile.Timeout"

    QTimer m_cdControlHeartBeatTimer;
    QTimer m_actuatorLinkHeartBeatTimer;
    QTimer m_scannerLinkHeartBeatTimer;
    QTimer m_machineRemainingTimeTimer;
    QTimer m_machineSheetBreakTimer;
    QTimer m_actuatorFlushingTimer;
    QTimer m_scannerProfileTimeoutTimer;
    QTimer m_scannerProfileDelayTimer;
    QTimer m_simulationScannerCycleTimer;
    QTimer m_actuatorSystemCycleTimer;

    jvl::ProfileStatistics *m_scannerProfileStatistics = nullptr;  // owned
    jvl::ProfileStatistics *m_mappedProfileStatistics = nullptr;   // owned
};

} // namespace cdcontrol

#endif // CDCONTROL_CDCONTROLINSTANCE_H
