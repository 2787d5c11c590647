/*
 * Generated overrides turn each engine hook into a named call with variant values, so that tests
 * can follow what the engine publishes. Array hooks pass through arrayHook(), which also works out
 * the place in the tag, and single values go through valueHook(). The tags, the recorded calls and
 * the loop-back handlers are shared state keyed or labelled by the hook's function name. A test
 * starts the engine with its counts first, then sets the opened engine members it needs, clears
 * the calls that the start left behind and only then runs the operation it wants to observe.
 */
#pragma once

// A CD control engine for tests: records every hook call with its arguments
// and, like the CD control instance, keeps the last published value of every
// hook's tag, sends only what changed and can hand a changed tag back to the
// engine operation that the instance's handler of that tag runs. The handler
// then runs nested inside the hook call, as in the instance.

#include <cdcontrolcalculations.h>
#include <cdcontrolhooks.h>

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QStringList>
#include <QVector>

#include <functional>

#ifndef JORV_QVARLENGTHARRAY_INT_METATYPE
#define JORV_QVARLENGTHARRAY_INT_METATYPE
// The macro specialises a template, so the same type must not be declared twice in one translation
// unit. The guard lets another header that uses the same guard name declare it as well. Both
// declarations have to stand at global scope, outside the cdcontrol namespace, and ahead of the
// code below that packs values with QVariant::fromValue().
Q_DECLARE_METATYPE(QVarLengthArray<int>)
#endif
Q_DECLARE_METATYPE(cdcontrol::EdgeHistory)

namespace cdcontrol {
namespace test {

// One record per hook call. A default-constructed record has an empty name and zero numbers, which
// is how last() can answer for a hook that was not called. A test should therefore check count()
// or the name where a missing call and an empty array must be told apart.
struct HookCall
{
    QString name;
    JorvVArray values;  // the array, or the single value(s) as elements 0 (and 1)
    // Start of the window the engine passed, counted in zones or elements of the array and not in
    // tag positions. For the stored and target sets these differ: element 0 of set 1 with 10 zones
    // lies at position 10 of the tag.
    int index = 0;
    int count = 0;
    int sent = 0;       // values the instance would have published

    // The elements are variants, so tests compare through these typed copies. Positions are those
    // of the array itself: after a write that starts at zone 4, setpointsLimited() still finds
    // zone 6 at element 6.
    DoubleArray doubles() const;
    IntArray ints() const;
    BoolArray bools() const;
};

// A value array of the numbers, as a tag update carries them.
JorvVArray toVariants(const DoubleArray &numbers);
// The 13 statistics of a profile; edge mode 1 narrows to its valid range.
DoubleArray statisticsOf(const DoubleArray &profile, int edgeMode = 1);
// Same shape and the same bits in every element.
bool sameMatrix(const matrix &a, const matrix &b);

// Declared ahead because startEightZones() takes the class by reference before its definition. In
// that layout the 8 zones cover 8 * 4 = 32 of the 40 databoxes. The last centre is 6.5 + 4 * 7 =
// 34.5, and the middle between the first and last centre is 20.5, so the zones lie symmetrically
// when databoxes are counted from 1.
class EngineHarness;
// 8 zones, 4 databoxes per zone over 40 databoxes, zone i centred at 6.5 + 4 i; the
// response and the matrices built as the instance's start builds them; feedbacks
// 40..60..45 with their statistics.
void startEightZones(EngineHarness &e);

// Stands on both sides of the hook interface: as a subclass it is the engine under test, and
// through its overrides it is also the host that answers the engine. A handler may run another
// engine operation before the hook that triggered it has returned, so engine members can change in
// the middle of the outer operation. Tests that want to see what an operation sets by itself must
// run it before they install handlers.
class EngineHarness : public CdControlCalculations
{
public:
    using Handler = std::function<void(const JorvVArray &values, int index)>;

    explicit EngineHarness(QObject *parent = nullptr);

    // Sets the counts, sizes the arrays and the ready flags (one per control)
    // and sets the initialised flag, as the instance's start does (without
    // its tags).
    void start(int zones, int databoxes);
    // start() with zones of equal width (databoxes / zones, centred), the
    // default response and the control matrices built on them.
    void startWithModel(int zones, int databoxes);

    // Hand every changed publication of the hook's tag to the handler.
    void loopBack(const QString &hook, Handler handler);
    // The handlers of the CD control instance that run engine operations on
    // the engine's own publications: the profile road, the actuator arrays,
    // the ready flags and the bump-test values.
    void loopBackAsInstance();
    // Handlers change what an operation leaves behind, since a publication can come back as a new
    // engine operation. A test with a part that needs the plain engine and a part that needs the
    // round trip has to keep the two apart.
    void clearLoopBacks();

    // Recorded calls.
    QStringList names() const;
    // Hooks that publish no tag are counted too: bumpTestWait() finds
    // StartMachineRemainingTimeTimer here. The name must be the exact function name, because a
    // mistyped one gives no compile error and just matches nothing.
    int count(const QString &hook) const;
    // The last call of the hook; a call with an empty name when there was none.
    HookCall last(const QString &hook) const;
    // Setting up an engine can itself call hooks. Call this after the set-up and before the
    // operation under test, or exact comparisons of names() and count() would include the calls of
    // the start.
    void clearCalls();

    // What the instance's tag of the hook holds now.
    JorvVArray tag(const QString &hook) const { return m_tags.value(hook); }

    // Read from a plain member, so a test can switch the engine's messages on between two
    // operations. At the default of 0 the tests here expect no message; those that check a text
    // set it to 1 first.
    int VerboseLevel() const override { return verbose; }
    // The expected texts in the tests begin with this prefix, as in "engine: received 2 invalid
    // actuator real feedbacks..". A change here must be made in those texts too, because
    // QTest::ignoreMessage() compares the whole message.
    const char *LogPrefix() const override { return "engine:"; }

    // Raise it before the call whose message is expected. Qt Test fails a test function when a
    // message announced with ignoreMessage() does not arrive.
    int verbose = 0;
    // True by default, so tests that do not care about the countdown see a start that succeeds.
    // Set it to false before the operation to show the engine a host that refuses the start.
    bool timerStarts = true;            // result of StartMachineRemainingTimeTimer

    // The instance's remaining-time countdown. When StartMachineRemainingTimeTimer
    // starts it, it sets the remaining time as the instance does; countdownTick()
    // is one tick of it, by hand or, with realCountdown, every ScaledInterval(1000)
    // ms from a timer created on first use in the thread that calls the hook.
    void countdownTick();
    // Null as long as no timer has been created, which is the normal case with realCountdown off.
    // Check the pointer before using it.
    QTimer *countdownTimer() const { return m_countdownTimer; }
    // Off by default, so that time moves only when a test calls countdownTick() and the result
    // does not depend on the clock. A QTimer fires only while its thread runs an event loop, so a
    // test that turns this on must let events be processed instead of simply blocking.
    bool realCountdown = false;
    bool countdownRunning = false;
    int sensorReferences = 0;           // SaveSensorReference runs at the end of a countdown
    // Open to tests as a plain vector, for checks that names() and last() cannot make, such as
    // comparing the windows of two calls to the same hook. The retraction test uses it to prove
    // that an operation called no hook at all.
    QVector<HookCall> calls;
    QStringList logEntries;             // texts given to AddLogEntry

    // These three overrides are written out because their signatures fit neither macro below.
    // AddLogEntry returns nothing, the ready hook pairs a single flag with a control index, and
    // the timer hook takes no argument and returns a bool.
    void AddLogEntry(QString text) override;
    int UpdateChangesCdControlControlReady(bool ready, int controlIndex) override;
    // The engine acts on the result. In bumpTestWait() a successful start goes together with a
    // pending control action, a snapshot of the feedbacks and a counter set to the adaptive depth.
    bool StartMachineRemainingTimeTimer() override;

// Makes the override of one array hook. The # operator turns the function name into the text under
// which the call is recorded, so UpdateChangesActuatorSetpointArray is found in tests under
// exactly that string. A renamed hook changes its key as well, and the strings in the tests must
// follow by hand. The override keyword makes the compiler reject an entry whose argument type no
// longer matches the engine's declaration.
#define CDCONTROL_HARNESS_ARRAY(name, Type) \
    int name(const Type &values, int index, int count) override \
    { return arrayHook(QStringLiteral(#name), values, index, count); }
// Same scheme for a hook with a single value. The value is packed into a QVariant here, while its
// type is still known, so every argument type in the list must be usable with
// QVariant::fromValue(). A new custom type may need a metatype declaration beside those at the top
// of this header.
#define CDCONTROL_HARNESS_VALUE(name, Type) \
    int name(Type value) override { return valueHook(QStringLiteral(#name), QVariant::fromValue(value)); }
    // The shared hook list expands into one override per entry, so a hook added to the list
    // reaches the records and the tags without further code here. The two helper macros are
    // undefined straight afterwards to keep their names out of the tests that include this header.
    CDCONTROL_ENGINE_HOOKS(CDCONTROL_HARNESS_ARRAY, CDCONTROL_HARNESS_VALUE)
#undef CDCONTROL_HARNESS_ARRAY
#undef CDCONTROL_HARNESS_VALUE

    // The engine's state, opened for tests.
    using CdControlCalculations::CalculateActuatorStatistics;
    using CdControlCalculations::OwnReady;
    using CdControlCalculations::SetOwnReady;
    using CdControlCalculations::EffectiveZoneMode;
    using CdControlCalculations::IsSlowActuatorSystem;
    using CdControlCalculations::OnSheetZoneRange;
    using CdControlCalculations::m_actuatorType;
    using CdControlCalculations::m_nbrControls;
    using CdControlCalculations::m_nbrZones;
    using CdControlCalculations::m_nbrDataboxes;
    using CdControlCalculations::m_nbrGradeEntries;
    using CdControlCalculations::m_controlMode;
    using CdControlCalculations::m_controlIndex;
    using CdControlCalculations::m_controlTimeout;
    using CdControlCalculations::m_machineTransportDelay;
    using CdControlCalculations::m_machineRemainingTime;
    using CdControlCalculations::m_machineWebLength;
    using CdControlCalculations::m_machineReelSpeed;
    using CdControlCalculations::m_machineReelNumber;
    using CdControlCalculations::m_machineReelTurnup;
    using CdControlCalculations::m_machineReelMaxScans;
    using CdControlCalculations::m_machineReelMinScans;
    using CdControlCalculations::m_machineSheetBreak;
    using CdControlCalculations::m_machineSheetBreakPending;
    using CdControlCalculations::m_machineTemperature;
    using CdControlCalculations::m_machinePressureDiff;
    using CdControlCalculations::m_machineActuatorFlow;
    using CdControlCalculations::m_machineTotalFlow;
    using CdControlCalculations::m_machineFlowRatioPercent;
    using CdControlCalculations::m_machineFlowRatioCalcMode;
    using CdControlCalculations::m_machineFlowRatioReference;
    using CdControlCalculations::m_machineTrimWidth;
    using CdControlCalculations::m_machineDisplayTrimMode;
    using CdControlCalculations::m_machineEdgesTrimOffset;
    using CdControlCalculations::m_actuatorSystemRetracted;
    using CdControlCalculations::m_actuatorBreakerTripped;
    using CdControlCalculations::m_actuatorGlobalMode;
    using CdControlCalculations::m_actuatorPositionMaximum;
    using CdControlCalculations::m_actuatorPositionMinimum;
    using CdControlCalculations::m_actuatorPositionDeadband;
    using CdControlCalculations::m_actuatorDifferenceMaximum;
    using CdControlCalculations::m_actuatorBendingMaximum;
    using CdControlCalculations::m_actuatorSteppingMaximum;
    using CdControlCalculations::m_actuatorOffsheetZonesMode;
    using CdControlCalculations::m_actuatorAccelerationMode;
    using CdControlCalculations::m_actuatorNoRealFeedbacks;
    using CdControlCalculations::m_actuatorNoRealStatus;
    using CdControlCalculations::m_actuatorWaitForPositioned;
    using CdControlCalculations::m_waitingForPositioned;
    using CdControlCalculations::m_actuatorTimeConstant;
    using CdControlCalculations::m_actuatorSystemCycleTime;
    using CdControlCalculations::m_actuatorStepsForFullRange;
    using CdControlCalculations::m_actuatorRelativeGain;
    using CdControlCalculations::m_actuatorGainReference;
    using CdControlCalculations::m_actuatorResponseWidth;
    using CdControlCalculations::m_actuatorResponseMode;
    using CdControlCalculations::m_actuatorPhysicalWidth;
    using CdControlCalculations::m_databoxPhysicalWidth;
    using CdControlCalculations::m_edgeZoneWidthPercent;
    using CdControlCalculations::m_edgeZoneNbrPerSide;
    using CdControlCalculations::m_actuatorLinkStatus;
    using CdControlCalculations::m_scannerLinkStatus;
    using CdControlCalculations::m_actuatorFlushingStart;
    using CdControlCalculations::m_actuatorFlushingInverted;
    using CdControlCalculations::m_actuatorFlushingStepCount;
    using CdControlCalculations::m_actuatorFlushingLoopCount;
    using CdControlCalculations::m_actuatorFlushingGroupSize;
    using CdControlCalculations::m_actuatorFlushingCycleTime;
    using CdControlCalculations::m_actuatorFlushingNbrLoops;
    using CdControlCalculations::m_flushingGlobalMode;
    using CdControlCalculations::m_flushingSetpoints;
    using CdControlCalculations::m_cdControlCounter;
    using CdControlCalculations::m_cdControlPositionMaximum;
    using CdControlCalculations::m_cdControlPositionMinimum;
    using CdControlCalculations::m_cdControlPositionAverage;
    using CdControlCalculations::m_cdControlTargetProfileMode;
    using CdControlCalculations::m_cdControlOptimizationMode;
    using CdControlCalculations::m_cdControlOptimizationControls;
    using CdControlCalculations::m_cdControlOptimizationSmoothing;
    using CdControlCalculations::m_cdControlOptimizationSplitting;
    using CdControlCalculations::m_cdControlAveragingMode;
    using CdControlCalculations::m_cdControlAveragingMaximum;
    using CdControlCalculations::m_cdControlAveragingMinimum;
    using CdControlCalculations::m_cdControlAveragingDeltaMax;
    using CdControlCalculations::m_cdControlAveragingDepth;
    using CdControlCalculations::m_cdControlAdaptiveGain;
    using CdControlCalculations::m_cdControlMappingModel;
    using CdControlCalculations::m_filteredProfileParameter;
    using CdControlCalculations::m_filteredProfileAdaption;
    using CdControlCalculations::m_filteredProfile2SigmaLimit;
    using CdControlCalculations::m_cdControlSensorDeltaFilter;
    using CdControlCalculations::m_scannerProfileMaximum;
    using CdControlCalculations::m_scannerProfileMinimum;
    using CdControlCalculations::m_scannerProfileMax2Sigma;
    using CdControlCalculations::m_scannerProfileMinWidth;
    using CdControlCalculations::m_scannerProfileEdgeLimit;
    using CdControlCalculations::m_scannerProfileOffset;
    using CdControlCalculations::m_scannerProfileReversed;
    using CdControlCalculations::m_scannerProfileFillHoles;
    using CdControlCalculations::m_scannerProfileIgnoreEdges;
    using CdControlCalculations::m_scannerProfileAutoCenter;
    using CdControlCalculations::m_scannerProfileMixing;
    using CdControlCalculations::m_scannerProfileMode;
    using CdControlCalculations::m_scannerProfileValidity;
    using CdControlCalculations::m_scannerProfile2Validity;
    using CdControlCalculations::m_scannerSheetWidth;
    using CdControlCalculations::m_scannerSheetWidthTracking;
    using CdControlCalculations::m_scannerSheetWidthMaximum;
    using CdControlCalculations::m_scannerSheetWidthMinimum;
    using CdControlCalculations::m_shrinkageLinearPreset;
    using CdControlCalculations::m_shrinkageEdgeRatioPreset;
    using CdControlCalculations::m_correlationFilterRange;
    using CdControlCalculations::m_correlationWeightNoEdges;
    using CdControlCalculations::m_correlationWeightLimit;
    using CdControlCalculations::m_correlationModel;
    using CdControlCalculations::m_correlationActuatorRange;
    using CdControlCalculations::m_correlationCoeffMinimum;
    using CdControlCalculations::m_correlationAcceptedRange;
    using CdControlCalculations::m_correlationFilteringDepth;
    using CdControlCalculations::m_correlationEnable;
    using CdControlCalculations::m_simulationProfileAverage;
    using CdControlCalculations::m_simulationRandomNoise;
    using CdControlCalculations::m_simulationRandomWalk;
    using CdControlCalculations::m_simulationRandomBump;
    using CdControlCalculations::m_simulationScannerCycleTime;
    using CdControlCalculations::m_gradeGeneralIndex;
    using CdControlCalculations::m_gradeResponseIndex;
    using CdControlCalculations::m_gradeMappingIndex;
    using CdControlCalculations::m_gradeCurrentIndex;
    using CdControlCalculations::m_gradeCurrentCode;
    using CdControlCalculations::m_gradeCodes;
    using CdControlCalculations::m_gradeModelCounts;
    using CdControlCalculations::m_gradeEnableModels;
    using CdControlCalculations::m_gradeGeneralTable;
    using CdControlCalculations::m_gradeResponseTable;
    using CdControlCalculations::m_gradeMappingTable;
    using CdControlCalculations::m_gradeGeneralModel;
    using CdControlCalculations::m_gradeResponseModel;
    using CdControlCalculations::m_gradeMappingModel;
    using CdControlCalculations::m_actuatorStoredSetpointIndex;
    using CdControlCalculations::m_mappedTargetProfileIndex;
    using CdControlCalculations::m_actuatorStoredSetpointTexts;
    using CdControlCalculations::m_mappedTargetProfileTexts;
    using CdControlCalculations::m_actuatorFeedbackArray;
    using CdControlCalculations::m_actuatorFeedbackRealArray;
    using CdControlCalculations::m_actuatorSetpointArray;
    using CdControlCalculations::m_actuatorSetpointRealArray;
    using CdControlCalculations::m_actuatorStoredSetpointArray;
    using CdControlCalculations::m_remoteSetpoints;
    using CdControlCalculations::m_actuatorZoneStatus;
    using CdControlCalculations::m_actuatorZoneStatusBits;
    using CdControlCalculations::m_actuatorZoneMode;
    using CdControlCalculations::m_actuatorZoneModeAct;
    using CdControlCalculations::m_actuatorZoneInLocal;
    using CdControlCalculations::m_remoteZoneModes;
    using CdControlCalculations::m_remoteZoneOpenCircuit;
    using CdControlCalculations::m_remoteZoneShortCircuit;
    using CdControlCalculations::m_actuatorZoneStatusMasks;
    using CdControlCalculations::m_actuatorFeedbackStats;
    using CdControlCalculations::m_actuatorFeedbackRealStats;
    using CdControlCalculations::m_actuatorSetpointStats;
    using CdControlCalculations::m_actuatorSetpointRealStats;
    using CdControlCalculations::m_actuatorStoredSetpointStats;
    using CdControlCalculations::m_actuatorResponseStats;
    using CdControlCalculations::m_shrinkageProfileStats;
    using CdControlCalculations::m_scannerProfileStats;
    using CdControlCalculations::m_filteredProfileStats;
    using CdControlCalculations::m_mappedProfileStats;
    using CdControlCalculations::m_mappedErrorProfileStats;
    using CdControlCalculations::m_cdControlTargetProfileStats;
    using CdControlCalculations::m_mappedTargetProfileStats;
    using CdControlCalculations::m_cdControlErrorProfileStats;
    using CdControlCalculations::m_cdControlPositionDeltaStats;
    using CdControlCalculations::m_cdControlRemainingErrorStats;
    using CdControlCalculations::m_cdControlModelDeltaStats;
    using CdControlCalculations::m_cdControlSensorDeltaStats;
    using CdControlCalculations::m_cdControlMappingArray;
    using CdControlCalculations::m_shrinkageProfileArray;
    using CdControlCalculations::m_shrinkageProfileWidth;
    using CdControlCalculations::m_mappedProfileArray;
    using CdControlCalculations::m_mappedProfileAdjusted;
    using CdControlCalculations::m_mappedErrorProfileArray;
    using CdControlCalculations::m_mappedTargetProfileArray;
    using CdControlCalculations::m_cdControlPositionDeltaArray;
    using CdControlCalculations::m_actuatorResponseSum;
    using CdControlCalculations::m_actuatorResponseDiff;
    using CdControlCalculations::m_scannerProfileArray;
    using CdControlCalculations::m_filteredProfileArray;
    using CdControlCalculations::m_cdControlTargetProfileArray;
    using CdControlCalculations::m_cdControlErrorProfileArray;
    using CdControlCalculations::m_cdControlRemainingErrorArray;
    using CdControlCalculations::m_cdControlModelDeltaArray;
    using CdControlCalculations::m_cdControlModelDeltaFiltered;
    using CdControlCalculations::m_cdControlSensorDeltaArray;
    using CdControlCalculations::m_cdControlSensorDeltaFiltered;
    using CdControlCalculations::m_cdControlCorrelationWeightArray;
    using CdControlCalculations::m_scannerProfileRawFlags;
    using CdControlCalculations::m_scannerProfile2RawFlags;
    using CdControlCalculations::m_actuatorResponseArray;
    using CdControlCalculations::m_bumpTestZones;
    using CdControlCalculations::m_bumpTestDataboxes;
    using CdControlCalculations::m_shrinkageEdgesHeight;
    using CdControlCalculations::m_shrinkageEdgesWidth;
    using CdControlCalculations::m_shrinkageEdgesOffset;
    using CdControlCalculations::m_simulationEdgeDataboxes;
    using CdControlCalculations::m_simulationEdgeOffsets;
    using CdControlCalculations::m_cdControlOptimizationFrequencies;
    using CdControlCalculations::m_cdControlCorrelationCoeffMatrix;
    using CdControlCalculations::m_correlationTrendTime;
    using CdControlCalculations::m_correlationTrendCoeff;
    using CdControlCalculations::m_correlationTrendLowerRaw;
    using CdControlCalculations::m_correlationTrendLower;
    using CdControlCalculations::m_correlationTrendUpperRaw;
    using CdControlCalculations::m_correlationTrendUpper;
    using CdControlCalculations::m_correlationTrendGainRaw;
    using CdControlCalculations::m_correlationTrendGain;
    using CdControlCalculations::m_initialised;
    using CdControlCalculations::m_realFeedbacksInitialised;
    using CdControlCalculations::m_controlReady;
    using CdControlCalculations::m_adaptiveDepth;
    using CdControlCalculations::m_adaptiveDepthMinimum;
    using CdControlCalculations::m_adaptiveDepthMaximum;
    using CdControlCalculations::m_controlActionPending;
    using CdControlCalculations::m_retractionMemory;
    using CdControlCalculations::m_feedbackSnapshot;
    using CdControlCalculations::m_feedbackSnapshotStats;
    using CdControlCalculations::m_feedbackShapeChange;
    using CdControlCalculations::m_mappedSheetWidth;
    using CdControlCalculations::m_databoxesPerZone;
    using CdControlCalculations::m_simulationReferenceFeedbacks;
    using CdControlCalculations::m_scannerRawProfile;
    using CdControlCalculations::m_scannerRawProfileStats;
    using CdControlCalculations::m_scannerRawLowerEdges;
    using CdControlCalculations::m_scannerRawUpperEdges;
    using CdControlCalculations::m_scannerRawProfile2;
    using CdControlCalculations::m_scannerRawProfile2Stats;
    using CdControlCalculations::m_scannerRaw2LowerEdges;
    using CdControlCalculations::m_scannerRaw2UpperEdges;
    using CdControlCalculations::m_scannerProfileFilter;
    using CdControlCalculations::m_correlationLowerFilter;
    using CdControlCalculations::m_correlationUpperFilter;
    using CdControlCalculations::m_positionAverageFilter;
    using CdControlCalculations::m_positionAverageFiltered;
    using CdControlCalculations::m_modelMatrix;
    using CdControlCalculations::m_simulationModelMatrix;
    using CdControlCalculations::m_controlMatrix;
    using CdControlCalculations::m_positionMatrix;
    using CdControlCalculations::MatrixWorker;
    using CdControlCalculations::m_simulationPositionDeltas;
    using CdControlCalculations::m_simulationResponse;
    using CdControlCalculations::m_simulationBumpTestDataboxes;
    using CdControlCalculations::m_simulationWalk;
    using CdControlCalculations::m_random;
    using CdControlCalculations::m_correlationIndex;
    using CdControlCalculations::m_correlationStartTime;
    using CdControlCalculations::m_correlationLowerBound;
    using CdControlCalculations::m_correlationUpperBound;
    using CdControlCalculations::m_correlationZones;
    using CdControlCalculations::m_correlationDataboxes;
    using CdControlCalculations::m_correlationRange;
    using CdControlCalculations::m_correlationStep;
    using CdControlCalculations::m_correlationSensor;
    using CdControlCalculations::m_correlationZoneMoves;
    using CdControlCalculations::m_correlationTrial;
    using CdControlCalculations::m_correlationBest;
    using CdControlCalculations::m_correlationBestCoefficient;
    using CdControlCalculations::m_correlationBestIndex;
    using CdControlCalculations::m_correlationLowerFiltered;
    using CdControlCalculations::m_correlationUpperFiltered;
    using CdControlCalculations::m_sensorReference;
    using CdControlCalculations::m_sensorReferenceStats;

private:
    // A template because the hooks pass arrays of different element types. The overrides generated
    // above call it from inside the class, so each test that includes this header needs its body,
    // which is why it is defined below.
    template <typename Array>
    int arrayHook(const QString &name, const Array &values, int index, int count);
    // Needs no template: the macro has already wrapped the argument in a QVariant, so one body
    // serves all single-value types.
    int valueHook(const QString &name, const QVariant &value);
    // Stores what changed in the hook's tag from index on, records the call
    // and hands the changed window to the loop-back handler.
    int publish(const QString &name, const JorvVArray &values, int index, int count,
                int tagIndex);

    // The key is the hook's name. value() on a missing key returns an empty array and adds no
    // entry, so tag() of a hook that has not published yet is empty. Test the size before reading
    // an element by position.
    QHash<QString, JorvVArray> m_tags;
    // Uses the same keys as the tags. A handler runs while the engine is still inside the hook
    // call, so whatever it captures by reference must outlive the operations run on this harness.
    QHash<QString, Handler> m_loopBacks;
    // A QPointer turns null by itself when the timer is destroyed, so countdownTimer() cannot hand
    // out a pointer to a deleted timer.
    QPointer<QTimer> m_countdownTimer;
};

// Converts the array and passes it on with two start positions: one inside the array and one
// inside the tag. They are equal except for the two hooks whose tag holds several sets of zones
// one after another.
template <typename Array>
int EngineHarness::arrayHook(const QString &name, const Array &values, int index, int count)
{
    // The whole array is converted, although index and count name only a part of it. This keeps
    // element positions intact, so index still points at the right zone in the converted array and
    // a recorded call can show the zones outside the window.
    JorvVArray converted;
    converted.reserve(values.size());
    // Each variant keeps the element's own type. Doubles are not turned into text or rounded on
    // the way, so a test can compare them with the engine's numbers.
    for (const auto &v : values)
        converted.append(QVariant::fromValue(v));
    // The instance writes the stored set and the mapped target set at their row.
    int tagIndex = index;
    // Each set takes m_nbrZones places. With 10 zones and set 2 selected, a window starting at
    // zone 5 goes to 5 + 10 * 2 = 25, while set 0 needs no shift. The selected index is read at
    // the moment of the call, so it must be set before the engine publishes. The incoming checks
    // cut the set out of the tag by the same rule, and a different offset here would bring the
    // values back to the wrong zones or the wrong set.
    if (name == QLatin1String("UpdateChangesActuatorStoredSetpointArray"))
        tagIndex += m_nbrZones * m_actuatorStoredSetpointIndex;
    else if (name == QLatin1String("UpdateChangesMappedTargetProfileArray"))
        tagIndex += m_nbrZones * m_mappedTargetProfileIndex;
    // index stays unshifted because it addresses the converted array, which holds one set only.
    // Passing tagIndex for both would read past its end for a later set: zone 5 of set 2 would be
    // looked up at 25 in an array of 10.
    return publish(name, converted, index, count, tagIndex);
}

} // namespace test
} // namespace cdcontrol
