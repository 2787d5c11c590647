#pragma once

// The CD control engine: every count, setting, array, statistics array,
// matrix and filter of one CD control, and the calculations on them.
//
// The engine knows no tag. It derives from the driver kit's instance base
// only to be the instance's one QObject; the engine itself uses nothing of it.
// The CD control instance derives from it: its
// update handlers store received values into the members below and call the
// Check... and Calculate... operations with the received JorvVArray and its
// start index; every result leaves through one of the virtual hooks, which do
// nothing here and which the instance overrides to publish one tag each.
//
// Threading: the engine lives in its instance's thread and has no lock. A
// hook's publication reaches the instance's handler of that tag at once, so
// the next stage runs nested inside the hook call; every operation leaves the
// engine consistent before it calls a hook. The engine starts no timer of its
// own at construction: the instance's countdown runs behind
// StartMachineRemainingTimeTimer, and the correlation timer is created on its
// first use, in the thread that runs the engine. The one exception is the
// control matrices: they are built on a worker thread of the engine's own
// from a copy of their inputs (RequestControlMatrices).
//
// Conventions: databox and zone positions in tags, mapping arrays and
// statistics entries count from 1 and may be fractional; array indices count
// from 0. Rounding to an integer is half up, floor(x + 0.5). A statistics
// array has the 13 entries of jvl::ProfileStatistics.

#include "cdcontrolarrays.h"
#include "cdcontrolslicelip.h"
#include "matrix.h"

#include <memory>

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/logtext.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/profilefilter.h>
#include <jorvlib/random15.h>

#include <QObject>
#include <QPointer>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace cdcontrol {

// Positions of the entries of a statistics array.
enum StatsEntry {
    StatsFirst = 0,      // first index of the evaluated range, from 1
    StatsLast = 1,       // last index of the evaluated range, from 1
    StatsMaximum = 2,
    StatsAverage = 3,
    StatsMinimum = 4,
    StatsRange = 5,      // maximum - minimum
    StatsTwoSigma = 6,
    StatsRangePercent = 7,
    StatsTwoSigmaPercent = 8,
    StatsInterval = 9,   // seconds since the previous calculation
    StatsPreviousInterval = 10,
    StatsTime = 11,      // ms since the epoch
    StatsPreviousTime = 12,
    StatsCount = 13
};

class ControlMatrixWorker;
struct ControlMatrixInputs;
struct ControlMatrixSet;

class CdControlCalculations : public jvl::DriverInstance, public CdControlSliceLip
{
    Q_OBJECT

public:
    explicit CdControlCalculations(QObject *parent = nullptr);
    ~CdControlCalculations() override;

    // The slice-lip part's: 0 and none unless the instance supplies its own.
    using CdControlSliceLip::LogPrefix;
    using CdControlSliceLip::VerboseLevel;

    CdControlCalculations(const CdControlCalculations &) = delete;
    CdControlCalculations &operator=(const CdControlCalculations &) = delete;

    // Sizes and zeroes every array for the current counts (only with more than
    // 9 databoxes and more than 1 zone), then the grade tables, the databoxes
    // per zone, the response model and the control matrices.
    void InitArrays();

    // Types 4, 5 and 9: slice-lip head boxes and coaters with bending limits,
    // never treated as retracted.
    bool IsSliceLipActuatorType() const;

    // Control cycle.
    void CheckErrorProfile(const JorvVArray &values, int index);
    bool ExecuteControlStep(bool timedOut);
    bool CheckActuatorPositionsReached(int maximumMode);

    // Zone mapping of profiles and control output.
    bool MapProfileToZones(const DoubleArray &profile, const DoubleArray &profileStats,
                           DoubleArray &result);
    void CalculateControlOutput();
    void AdaptPositionAverage(DoubleArray &positions, int first, int last);
    void CheckPositionChange(const JorvVArray &values, int index);

    // Actuator feedbacks and setpoints, retraction, stored setpoints.
    void CheckActuatorFeedbacks(const JorvVArray &values, int index);
    void CheckActuatorRealFeedbacks(const JorvVArray &values, int index);
    void CheckActuatorSetpoints(const JorvVArray &values, int index);
    void CheckActuatorRealSetpoints(const JorvVArray &values, int index);
    bool CheckActuatorSystemRetracted();
    void CheckActuatorStoredSetpoints(const JorvVArray &values, int index);
    void ClearStoredSetpoints();
    void LoadStoredSetpoints();
    void SaveStoredSetpoints();

    // Zone status, zone modes and global mode.
    void CheckActuatorZoneStatusBits(const IntArray &bits);
    void CalculateActuatorZoneStatus();
    void CheckActuatorGlobalMode();
    double CalculateZonesInAutoPercent() const;

    // Raw scanner profiles and edges.
    bool CheckScannerProfileRawArray(const JorvVArray &values, int index);
    bool CheckScannerProfile2RawArray(const JorvVArray &values, int index);
    bool ReadRawProfile(const JorvVArray &values, int index, DoubleArray &profile,
                        const IntArray &flags, double &average);
    bool FillProfileHoles(DoubleArray &profile, double value);
    bool CheckLowerProfileEdges(DoubleArray &profile, double limit, EdgeHistory &history);
    bool CheckUpperProfileEdges(DoubleArray &profile, double limit, EdgeHistory &history);

    // Scanner profile, transport delay and flow ratio.
    bool CalculateScannerProfile();
    void CalculateTransportDelay();
    void CalculateFlowRatio();

    // Shrinkage mapping iteration.
    void CalculateShrinkageMapping();
    void CalculateMappingEdgeDataboxes(IntArray &edges, bool withWidths);

    // Mapping models and zone width arithmetic.
    double ZoneWidthFactor(int zone) const;
    double CalculateZoneRangeWidth(double from, double to) const;
    double CalculateActuatorTotalWidth() const;
    double CalculateEdgePosition(int side) const;
    double CalculatePositionZone(int side) const;
    // shrinkage may be null.
    void CalculateMapping(int model, DoubleArray &mapping, int z0, int z1, double d0, double d1,
                          DoubleArray *shrinkage);

    // Databoxes per zone, received mapping array, actuator-type defaults.
    void CalculateDataboxesPerZone();
    // The databox width that maps the zones between the two bump-test zones
    // onto the databoxes between the two bump-test databoxes with 3 %
    // shrinkage, mm to 3 decimals; 0 when the bump-test databoxes coincide.
    double CalculateBumpTestDataboxWidth() const;
    void CheckMappingArray(const JorvVArray &values, int index);
    void InitActuatorTypeDefaults();

    // Actuator response model.
    double ActuatorResponseValue(double x, double scale, double width, double divisor) const;
    void CalculateActuatorResponse(double centre, double width, double divisor);
    void CalculateActuatorResponseSums(double width, double divisor);

    // Control matrices. The matrices in force stay until a complete new set
    // replaces all three at once, in the engine's thread between two of its
    // events, never inside a control step.
    //
    // Asks for a build on the engine's matrix worker from the inputs as they are
    // when the build starts: requests before the engine next returns to its
    // event loop, and requests while a build runs, give one more build. Nothing
    // while the initialised flag is clear.
    void RequestControlMatrices();
    // A request not yet started, or a build not yet in force.
    bool ControlMatricesPending() const;
    // Builds in the calling thread and puts the set in force before it returns;
    // supersedes a request and drops a build under way. For tests and
    // benchmarks: at full size a build takes seconds.
    void CalculateControlMatrices();
    // Cancels a build under way (waiting for the step it is in) and takes no
    // further request; its result is dropped.
    void StopControlMatrixBuilds();

    // Filtered profile, model delta, sensor delta, adaptive gain.
    void CheckFilteredProfile(const JorvVArray &values, int index);
    void CalculateAdaptiveGain(bool updateReference);
    void CalculateModelDelta();
    // The model delta with the matrices of a requested build once they are in
    // force, at once when none is requested.
    void CalculateModelDeltaWithNewMatrices();

    // Bump-test correlation.
    void SaveSensorReference();
    void CalculateCorrelationWeights();
    void StartCorrelation();
    double CalculateCorrelationCandidate();
    int RoundedDataboxesPerZone() const;
    void InitCorrelationFilters();
    void ClearCorrelationTrends();

    // Bending-limited real setpoints.
    void CalculateRealSetpoints();
    void QuantizePositions(DoubleArray &positions) const;

    // Scanner and actuator simulation.
    void InitScannerSimulation();
    void CalculateScannerSimulation();
    void CalculateSimulationMatrix();

    // Remote zone inputs.
    void CheckRemoteSetpoints(const JorvVArray &values, int index);
    void CheckRemoteZoneModes(const JorvVArray &values, int index);
    void CheckRemoteZoneOpenCircuit(const JorvVArray &values, int index);
    void CheckRemoteZoneShortCircuit(const JorvVArray &values, int index);

    // Calculated actuator positions.
    void CalculateVirtualPositions();

    // Target profiles.
    void CheckTargetProfile(const JorvVArray &values, int index);
    void CheckMappedTargetProfile(const JorvVArray &values, int index);
    void ClearMappedTargetProfile();
    void SampleMappedTargetProfile();

    // Hooks, in slot order. Each does nothing here and returns 0 (false for
    // StartMachineRemainingTimeTimer); the instance publishes one tag each and
    // returns the number of values it sent. Array hooks get the whole array
    // with index 0 and count 0.
    virtual void AddLogEntry(QString text);
    virtual int UpdateChangesCdControlControlReady(bool ready, int controlIndex);
    virtual int UpdateChangesCdControlMappingArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesMachineTransportDelay(double value);
    virtual bool StartMachineRemainingTimeTimer();
    virtual int UpdateChangesMachineFlowRatioPercent(double value);
    virtual int UpdateChangesMachineFlowRatioReference(double value);
    virtual int UpdateChangesCdControlCounter(int value);
    virtual int UpdateChangesActuatorFlushingStart(int value);
    virtual int UpdateChangesActuatorFlushingStepCount(int value);
    virtual int UpdateChangesActuatorFlushingLoopCount(int value);
    virtual int UpdateChangesBumpTestZones(const IntArray &values, int index, int count);
    virtual int UpdateChangesBumpTestDataboxes(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorGainReference(double value);
    virtual int UpdateChangesDataboxPhysicalWidth(double value);
    virtual int UpdateChangesCdControlMappingModel(int value);
    virtual int UpdateChangesShrinkageEdgesHeight(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesShrinkageEdgesWidth(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesShrinkageEdgesOffset(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesSimulationEdgeDataboxes(const IntArray &values, int index, int count);
    virtual int UpdateChangesSimulationEdgeOffsets(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlPositionAverage(double value);
    virtual int UpdateChangesActuatorResponseStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorResponseArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorResponseSum(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorResponseDiff(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesShrinkageProfileStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesShrinkageProfileArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesShrinkageProfileWidth(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesShrinkageSheetWidth(double value);
    virtual int UpdateChangesMachineTrimWidth(double value);
    virtual int UpdateChangesActuatorFeedbackRealStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorFeedbackRealArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorSetpointRealStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorSetpointRealArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorSetpointStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorSetpointArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorFeedbackStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorFeedbackArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorFeedbackHistory(const JorvVArray &values, int index, int count);
    virtual int UpdateChangesActuatorSliceLipGeometry(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorSliceLipBending(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorZoneInLocal(const BoolArray &values, int index, int count);
    virtual int UpdateChangesActuatorZoneStatus(const IntArray &values, int index, int count);
    virtual int UpdateChangesActuatorZoneMode(const IntArray &values, int index, int count);
    virtual int UpdateChangesActuatorZoneModeAct(const IntArray &values, int index, int count);
    virtual int UpdateChangesActuatorStatusHistory(const JorvVArray &values, int index, int count);
    virtual int UpdateChangesActuatorModeHistory(const JorvVArray &values, int index, int count);
    virtual int UpdateChangesActuatorStoredSetpointStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesActuatorStoredSetpointArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesScannerSheetWidthTracking(int value);
    virtual int UpdateChangesScannerSheetWidthMaximum(double value);
    virtual int UpdateChangesScannerSheetWidthMinimum(double value);
    virtual int UpdateChangesScannerSheetWidth(double value);
    virtual int UpdateChangesScannerProfileOffset(int value);
    virtual int UpdateChangesScannerProfileAutoCenter(bool value);
    virtual int UpdateChangesScannerProfileRawArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesScannerProfile2RawArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesScannerProfileStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesScannerProfileArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesScannerProfileHistory(const JorvVArray &values, int index, int count);
    virtual int UpdateChangesScannerProfileAdjusted(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesFilteredProfileStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesFilteredProfileArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesMappedProfileStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesMappedProfileArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesMappedProfileHistory(const JorvVArray &values, int index, int count);
    virtual int UpdateChangesMappedProfileAdjusted(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesMappedErrorProfileStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesMappedErrorProfileArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlTargetProfileStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlTargetProfileArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesMappedTargetProfileStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesMappedTargetProfileArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlErrorProfileStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlErrorProfileArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlPositionDeltaStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlPositionDeltaArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlRemainingErrorStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlRemainingErrorArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlModelDeltaStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlModelDeltaArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlModelDeltaFiltered(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlSensorDeltaStats(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlSensorDeltaArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlSensorDeltaFiltered(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlCorrelationWeightArray(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlCorrelationCoeffMatrix(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlCorrelationTrendTime(const DateTimeArray &values, int index, int count);
    virtual int UpdateChangesCdControlCorrelationTrendCoeff(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlCorrelationTrendLowerRaw(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlCorrelationTrendLower(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlCorrelationTrendUpperRaw(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlCorrelationTrendUpper(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlCorrelationTrendGainRaw(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlCorrelationTrendGain(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesCdControlAdaptiveGain(double value);
    virtual int UpdateChangesRemoteFeedbacks(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesRemoteSetpoints(const DoubleArray &values, int index, int count);
    virtual int UpdateChangesRemoteZoneModes(const BoolArray &values, int index, int count);
    virtual int UpdateChangesRemoteZoneStatus(const IntArray &values, int index, int count);

    // The slice-lip notifications publish the geometry and the bending and
    // keep the bending-limit bits of the zone status.
    void SliceLipGeometryChanged(const DoubleArray &geometry, int mode) override;
    void SliceLipBendingChanged(const DoubleArray &bending, int mode) override;

public slots:
    // One coefficient of a running correlation scan per call.
    void CorrelationCalculationTimerTriggered();

protected:
    // The engine of a driver instance: plug-in, tag prefix and log category.
    CdControlCalculations(jvl::PluginInterface *plugin, QString instanceName,
                          jvl::LogCategory category, QObject *parent);

    // Debug line: the log prefix followed by the text.
    void Log(const QString &text) const;
    // A notice of the CD control plug-in, translated, for AddLogEntry.
    static QString Notice(const char *text);
    // The correlation's single-shot timer of interval 0, created on first use
    // in the calling thread as a child of the engine.
    QTimer *CorrelationTimer();
    // The same statistics conventions for every actuator array: full actuator
    // range as reference, the on-sheet zones when the mapped profile has
    // statistics, the global mode is AUTO and the off-sheet mode is 0 or 1.
    bool CalculateActuatorStatistics(const DoubleArray &positions, DoubleArray &stats) const;
    // On-sheet zone range from ".MappedProfile.Stats", 0-based; false when
    // there are no statistics or the range is not 0 <= first < last < Z.
    bool OnSheetZoneRange(int &first, int &last) const;
    // Publishes the correlation trends in their order, the time trend first
    // when withTime is set.
    void PublishCorrelationTrends(bool withTime);
    // The raw profile check of profile #1 (profile 0) or #2 (profile 1).
    bool CheckRawProfile(const JorvVArray &values, int index, int profile);

    // Control loop helpers. The own ready flag reads false, and is not set,
    // while the own index lies outside the ready flags. The effective mode of
    // a zone is the larger of its zone mode and the global mode. A slow
    // actuator system has the acceleration mode on or a time constant of at
    // least 100 s. The common start of the actuator array checks logs the
    // check's text with the values and returns how many values to take from
    // index (0: nothing to take).
    bool OwnReady() const;
    void SetOwnReady(bool ready);

    // The machine's remaining-time countdown, a second a tick. BeginRemainingTime() sets
    // the time at its start: the control timeout when this control is ready, else the
    // wait for the actuators to settle or the transport delay. RemainingTimeSecond() runs
    // one tick (the control step when ready) and says whether the countdown has ended;
    // the caller then stops its timer and saves the sensor reference.
    static constexpr double kPositionedWait = 200.0;  // s, longest wait for the actuators to settle
    void BeginRemainingTime();
    bool RemainingTimeSecond();
    int EffectiveZoneMode(int zone) const;
    bool IsSlowActuatorSystem() const;
    int ActuatorUpdateCount(const JorvVArray &values, int index, const char *text) const;

    // Steps shared within the correlation, the remote inputs and the targets.
    // A valid correlation maximum: filters, trends and, when enabled, the new
    // bump-test databoxes.
    void SaveCorrelationMaximum();
    // The open- or short-circuit flags of a received window into the zone
    // status bit, with a notice for each zone that changed.
    void CheckRemoteZoneFault(const JorvVArray &values, int index, BoolArray &flags, int bit,
                              const char *triggered, const char *cleared);
    // After a changed target in AUTO the countdown starts again from the full depth.
    void RestartCounterAfterTargetChange();

    // Counts, set by the instance before InitArrays.
    int m_actuatorType = 4;        // ".CdControl.ActuatorType", 0 .. 10
    int m_nbrControls = 1;         // ".NbrControls"
    int m_nbrZones = 10;           // ".NbrZones"
    int m_nbrDataboxes = 100;      // ".NbrDataboxes"
    int m_nbrGradeEntries = 1;     // ".NbrGradeEntries"
    int m_controlMode = 0;         // ".CdControl.ControlMode": 0 static, 1 integrating, 2 manual, 3 dynamic
    int m_controlIndex = 0;        // ".CdControl.ControlIndex" less 1
    double m_controlTimeout = 0.0; // ".CdControl.ControlTimeout", s

    // Machine.
    double m_machineTransportDelay = 30.0;
    double m_machineRemainingTime = 0.0;
    double m_machineWebLength = 100.0;
    double m_machineReelSpeed = 400.0;
    quint64 m_machineReelNumber = 1;
    bool m_machineReelTurnup = false;
    int m_machineReelMaxScans = 250;
    int m_machineReelMinScans = 25;
    bool m_machineSheetBreak = true;
    bool m_machineSheetBreakPending = true;
    double m_machineTemperature = 0.0;
    double m_machinePressureDiff = 0.0;
    double m_machineActuatorFlow = 0.0;
    double m_machineTotalFlow = 0.0;
    double m_machineFlowRatioPercent = 10.0;
    int m_machineFlowRatioCalcMode = 1;
    double m_machineFlowRatioReference = 10.0;
    double m_machineTrimWidth = 0.0;
    int m_machineDisplayTrimMode = 0;
    DoubleArray m_machineEdgesTrimOffset;   // 2: lower, upper, mm

    // Actuator system.
    int m_actuatorSystemRetracted = 0;
    int m_actuatorBreakerTripped = 0;
    int m_actuatorGlobalMode = 0;          // 0 auto, 1 remote, 2 manual, 3 local
    double m_actuatorPositionMaximum = 100.0;
    double m_actuatorPositionMinimum = 0.0;
    double m_actuatorPositionDeadband = 0.1;
    double m_actuatorDifferenceMaximum = 0.0;
    double m_actuatorBendingMaximum = 0.0;
    double m_actuatorSteppingMaximum = 0.0;
    int m_actuatorOffsheetZonesMode = 4;
    bool m_actuatorAccelerationMode = false;
    bool m_actuatorNoRealFeedbacks = true;
    bool m_actuatorNoRealStatus = false;
    bool m_actuatorWaitForPositioned = false;
    bool m_waitingForPositioned = false;   // the countdown's positioned-wait state
    double m_actuatorTimeConstant = 20.0;  // s
    double m_actuatorSystemCycleTime = 5.0; // s
    int m_actuatorStepsForFullRange = 1001;
    double m_actuatorRelativeGain = 5.0;
    double m_actuatorGainReference = 45.0;
    double m_actuatorResponseWidth = 3.0;
    double m_actuatorResponseMode = 0.0;
    double m_actuatorPhysicalWidth = 100.0; // mm
    double m_databoxPhysicalWidth = 0.0;    // mm
    double m_edgeZoneWidthPercent = 100.0;
    int m_edgeZoneNbrPerSide = 0;
    int m_actuatorLinkStatus = 0;           // 0 no link
    int m_scannerLinkStatus = 0;

    // Flushing.
    int m_actuatorFlushingStart = 0;
    int m_actuatorFlushingInverted = 0;
    int m_actuatorFlushingStepCount = 0;
    int m_actuatorFlushingLoopCount = 0;
    int m_actuatorFlushingGroupSize = 4;
    int m_actuatorFlushingCycleTime = 120;
    int m_actuatorFlushingNbrLoops = 1;
    int m_flushingGlobalMode = 0;           // global mode before the flushing
    DoubleArray m_flushingSetpoints;        // setpoints before the flushing

    // CD control.
    int m_cdControlCounter = 4;
    double m_cdControlPositionMaximum = 95.0;
    double m_cdControlPositionMinimum = 5.0;
    double m_cdControlPositionAverage = 50.0;
    int m_cdControlTargetProfileMode = 0;
    int m_cdControlOptimizationMode = 1;    // 0 none, 1 average, 2 minimise, 3 maximise
    double m_cdControlOptimizationControls = 90.0;
    double m_cdControlOptimizationSmoothing = 0.2;
    double m_cdControlOptimizationSplitting = 0.0;
    int m_cdControlAveragingMode = 1;       // 0 none, 1 fixed, 2 minimised, 3 maximised
    double m_cdControlAveragingMaximum = 50.0;
    double m_cdControlAveragingMinimum = 50.0;
    double m_cdControlAveragingDeltaMax = 4.0;
    double m_cdControlAveragingDepth = 10.0;
    double m_cdControlAdaptiveGain = 1.0;
    int m_cdControlMappingModel = 1;

    // Profiles.
    double m_filteredProfileParameter = 4.0;
    double m_filteredProfileAdaption = 4.0;
    double m_filteredProfile2SigmaLimit = 2.5;
    double m_cdControlSensorDeltaFilter = 1.0;
    double m_scannerProfileMaximum = 1000.0;
    double m_scannerProfileMinimum = 10.0;
    double m_scannerProfileMax2Sigma = 25.0;
    double m_scannerProfileMinWidth = 50.0;
    double m_scannerProfileEdgeLimit = 0.0;
    int m_scannerProfileOffset = 0;
    bool m_scannerProfileReversed = false;
    bool m_scannerProfileFillHoles = false;
    bool m_scannerProfileIgnoreEdges = false;
    bool m_scannerProfileAutoCenter = false;
    double m_scannerProfileMixing = 0.0;     // fraction 0 .. 1
    int m_scannerProfileMode = 0;            // 0 single, 1 plain, 2 moisture
    int m_scannerProfileValidity = 0;
    int m_scannerProfile2Validity = 0;
    double m_scannerSheetWidth = 0.0;
    int m_scannerSheetWidthTracking = 0;
    double m_scannerSheetWidthMaximum = 0.0; // computed by the constructor
    double m_scannerSheetWidthMinimum = 0.0;

    // Shrinkage.
    double m_shrinkageLinearPreset = 2.5;
    double m_shrinkageEdgeRatioPreset = 0.166667;

    // Correlation settings.
    double m_correlationFilterRange = 5.0;
    bool m_correlationWeightNoEdges = false;
    double m_correlationWeightLimit = 0.0;
    int m_correlationModel = 2;
    double m_correlationActuatorRange = 3.0;
    double m_correlationCoeffMinimum = 30.0;
    double m_correlationAcceptedRange = 50.0;
    int m_correlationFilteringDepth = 10;
    bool m_correlationEnable = false;

    // Simulation settings.
    double m_simulationProfileAverage = 45.0;
    double m_simulationRandomNoise = 0.5;
    double m_simulationRandomWalk = 0.3;
    double m_simulationRandomBump = 1.0;
    double m_simulationScannerCycleTime = 0.0; // s; the simulation timer runs from 1 s

    // Grades: the code table, the model counts and enable flags, the grade
    // tables and model tables, the indexes and the current code.
    int m_gradeGeneralIndex = 0;
    int m_gradeResponseIndex = 0;
    int m_gradeMappingIndex = 0;
    int m_gradeCurrentIndex = 0;
    QString m_gradeCurrentCode;
    StringArray m_gradeCodes;
    IntArray m_gradeModelCounts;         // 3: general, response, mapping
    BoolArray m_gradeEnableModels;       // 3
    IntArray m_gradeGeneralTable;        // one per grade entry
    IntArray m_gradeResponseTable;
    IntArray m_gradeMappingTable;
    DoubleArray m_gradeGeneralModel;     // 2 per model
    DoubleArray m_gradeResponseModel;    // 3 per model
    DoubleArray m_gradeMappingModel;     // 10 per model

    // Stored sets.
    int m_actuatorStoredSetpointIndex = 0;
    int m_mappedTargetProfileIndex = 0;
    StringArray m_actuatorStoredSetpointTexts;   // 20
    StringArray m_mappedTargetProfileTexts;      // 20

    // Actuator arrays, Z each.
    DoubleArray m_actuatorFeedbackArray;
    DoubleArray m_actuatorFeedbackRealArray;
    DoubleArray m_actuatorSetpointArray;
    DoubleArray m_actuatorSetpointRealArray;
    DoubleArray m_actuatorStoredSetpointArray;   // the selected stored set
    DoubleArray m_remoteSetpoints;
    IntArray m_actuatorZoneStatus;
    IntArray m_actuatorZoneStatusBits;           // as received
    IntArray m_actuatorZoneMode;
    IntArray m_actuatorZoneModeAct;
    BoolArray m_actuatorZoneInLocal;
    BoolArray m_remoteZoneModes;
    BoolArray m_remoteZoneOpenCircuit;
    BoolArray m_remoteZoneShortCircuit;
    IntArray m_actuatorZoneStatusMasks;          // 4

    // Statistics, 13 each.
    DoubleArray m_actuatorFeedbackStats;
    DoubleArray m_actuatorFeedbackRealStats;
    DoubleArray m_actuatorSetpointStats;
    DoubleArray m_actuatorSetpointRealStats;
    DoubleArray m_actuatorStoredSetpointStats;
    DoubleArray m_actuatorResponseStats;
    DoubleArray m_shrinkageProfileStats;
    DoubleArray m_scannerProfileStats;
    DoubleArray m_filteredProfileStats;
    DoubleArray m_mappedProfileStats;
    DoubleArray m_mappedErrorProfileStats;
    DoubleArray m_cdControlTargetProfileStats;
    DoubleArray m_mappedTargetProfileStats;
    DoubleArray m_cdControlErrorProfileStats;
    DoubleArray m_cdControlPositionDeltaStats;
    DoubleArray m_cdControlRemainingErrorStats;
    DoubleArray m_cdControlModelDeltaStats;
    DoubleArray m_cdControlSensorDeltaStats;

    // Zone profiles, Z each.
    DoubleArray m_cdControlMappingArray;     // databox position of each zone's centre, from 1
    DoubleArray m_shrinkageProfileArray;     // percent
    DoubleArray m_shrinkageProfileWidth;     // mm
    DoubleArray m_mappedProfileArray;
    DoubleArray m_mappedProfileAdjusted;
    DoubleArray m_mappedErrorProfileArray;
    DoubleArray m_mappedTargetProfileArray;  // the selected set
    DoubleArray m_cdControlPositionDeltaArray;

    // Databox profiles, D each.
    DoubleArray m_actuatorResponseSum;
    DoubleArray m_actuatorResponseDiff;
    DoubleArray m_scannerProfileArray;
    DoubleArray m_filteredProfileArray;
    DoubleArray m_cdControlTargetProfileArray;
    DoubleArray m_cdControlErrorProfileArray;
    DoubleArray m_cdControlRemainingErrorArray;
    DoubleArray m_cdControlModelDeltaArray;
    DoubleArray m_cdControlModelDeltaFiltered;
    DoubleArray m_cdControlSensorDeltaArray;
    DoubleArray m_cdControlSensorDeltaFiltered;
    DoubleArray m_cdControlCorrelationWeightArray;
    IntArray m_scannerProfileRawFlags;
    IntArray m_scannerProfile2RawFlags;

    // Other lengths.
    DoubleArray m_actuatorResponseArray;     // 101
    IntArray m_bumpTestZones;                // 2
    DoubleArray m_bumpTestDataboxes;         // 2
    DoubleArray m_shrinkageEdgesHeight;      // 2, percent
    DoubleArray m_shrinkageEdgesWidth;       // 2, zone widths
    DoubleArray m_shrinkageEdgesOffset;      // 2, zone widths
    IntArray m_simulationEdgeDataboxes;      // 2
    DoubleArray m_simulationEdgeOffsets;     // 2
    DoubleArray m_cdControlOptimizationFrequencies;  // Z / 2 weights, 0 .. 1
    DoubleArray m_cdControlCorrelationCoeffMatrix;   // 441 = 21 x 21
    DateTimeArray m_correlationTrendTime;    // 480 each, newest first
    DoubleArray m_correlationTrendCoeff;
    DoubleArray m_correlationTrendLowerRaw;
    DoubleArray m_correlationTrendLower;
    DoubleArray m_correlationTrendUpperRaw;
    DoubleArray m_correlationTrendUpper;
    DoubleArray m_correlationTrendGainRaw;
    DoubleArray m_correlationTrendGain;

    // Internal state.
    bool m_initialised = false;              // set by the instance once every tag exists
    bool m_realFeedbacksInitialised = false;
    BoolArray m_controlReady;                // one flag per CD control
    int m_adaptiveDepth = 4;                 // current adaptive control depth
    int m_adaptiveDepthMinimum = 4;
    int m_adaptiveDepthMaximum = 4;
    bool m_controlActionPending = false;
    int m_retractionMemory = 0;
    DoubleArray m_feedbackSnapshot;          // feedbacks when a countdown started
    DoubleArray m_feedbackSnapshotStats;
    DoubleArray m_feedbackShapeChange;       // Z
    double m_mappedSheetWidth = 0.0;         // sheet width of the last shrinkage mapping
    double m_transportDelayBase = -1.0;      // last delay from the reel speed, s; < 0: none yet
    double m_databoxesPerZone = 1.0;
    DoubleArray m_simulationReferenceFeedbacks;  // Z

    // Raw profiles #1 and #2: accepted profile, its statistics, edge histories.
    DoubleArray m_scannerRawProfile;
    DoubleArray m_scannerRawProfileStats;
    EdgeHistory m_scannerRawLowerEdges{};
    EdgeHistory m_scannerRawUpperEdges{};
    DoubleArray m_scannerRawProfile2;
    DoubleArray m_scannerRawProfile2Stats;
    EdgeHistory m_scannerRaw2LowerEdges{};
    EdgeHistory m_scannerRaw2UpperEdges{};

    // Filters.
    jvl::ProfileFilter m_scannerProfileFilter;
    jvl::ProfileFilter m_correlationLowerFilter;
    jvl::ProfileFilter m_correlationUpperFilter;
    jvl::ProfileFilter m_positionAverageFilter;
    double m_positionAverageFiltered = 0.0;

    // Matrices: model D x Z, simulation model D x Z, control Z x D, position Z x Z.
    matrix m_modelMatrix;
    matrix m_simulationModelMatrix;
    matrix m_controlMatrix;
    matrix m_positionMatrix;
    bool m_controlMatricesBuilt = false;     // a built set is in force since the arrays were sized
    Vector m_simulationPositionDeltas;       // Z
    Vector m_simulationResponse;             // D
    double m_simulationBumpTestDataboxes[2] = {0.0, 0.0};
    double m_simulationWalk = 0.0;           // machine-direction walk
    jvl::algo::Random15 m_random;            // the simulation's draws

    // Correlation working state.
    int m_correlationIndex = 0;              // coefficient index, 0 when idle
    qint64 m_correlationStartTime = 0;       // ms since the epoch
    int m_correlationLowerBound = 0;         // valid sensor delta range, from 0
    int m_correlationUpperBound = 0;
    int m_correlationZones[2] = {0, 0};
    double m_correlationDataboxes[2] = {0.0, 0.0};
    double m_correlationRange = 0.0;         // search half width, databoxes
    double m_correlationStep = 0.0;
    DoubleArray m_correlationSensor;         // sensor filtered at the start
    DoubleArray m_correlationZoneMoves;      // Z
    double m_correlationTrial[2] = {0.0, 0.0};
    double m_correlationBest[2] = {0.0, 0.0};
    double m_correlationBestCoefficient = 0.0;
    int m_correlationBestIndex = -1;
    double m_correlationLowerFiltered = 0.0;
    double m_correlationUpperFiltered = 0.0;
    DoubleArray m_sensorReference;           // filtered profile at the reference
    DoubleArray m_sensorReferenceStats;

    // The matrix worker, for tests: holding a build, counting builds.
    ControlMatrixWorker &MatrixWorker() { return *m_matrixWorker; }

private:
    ControlMatrixInputs ControlMatrixSnapshot() const;
    void StartControlMatrixBuild();
    void PutControlMatricesInForce(ControlMatrixSet &set);

    QPointer<QTimer> m_correlationTimer;
    // Settings the correlation refuses are refused again at every control action: a refusal
    // that lasts writes its 1st, 10th, 100th... line, until a start goes through.
    jvl::RepeatedLines m_correlationRefusals;
    std::unique_ptr<ControlMatrixWorker> m_matrixWorker;
    bool m_matrixBuildRequested = false;
    bool m_matrixBuildScheduled = false;     // a queued start is on its way
    bool m_matrixBuildsStopped = false;
    bool m_modelDeltaAwaiting = false;       // waiting for the next build to start
    bool m_modelDeltaInBuild = false;        // due when the running build is in force
};

// The coefficient of two profiles under weights: 0 Pearson's without means,
// 1 difference, 2 squared difference with its sign; 0 for unequal or empty
// arrays and negative models.
double CorrelationCoefficient(const DoubleArray &x, const DoubleArray &y, const DoubleArray &weights,
                              int model);

} // namespace cdcontrol
