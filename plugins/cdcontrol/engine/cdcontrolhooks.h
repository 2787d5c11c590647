#pragma once

// The engine's array and value hooks in slot order, as an X-macro list for
// code that overrides all of them alike (the instance's publishing, test
// recorders): ARRAY(name, array type) takes (const type &, int index, int
// count) and VALUE(name, type) takes (type); both return int. The three hooks
// of their own shape are not in the list: AddLogEntry (QString),
// UpdateChangesCdControlControlReady (bool ready, int control index) and
// StartMachineRemainingTimeTimer () -> bool.

#define CDCONTROL_ENGINE_HOOKS(ARRAY, VALUE) \
    ARRAY(UpdateChangesCdControlMappingArray, DoubleArray) \
    VALUE(UpdateChangesMachineTransportDelay, double) \
    VALUE(UpdateChangesMachineFlowRatioPercent, double) \
    VALUE(UpdateChangesMachineFlowRatioReference, double) \
    VALUE(UpdateChangesCdControlCounter, int) \
    VALUE(UpdateChangesActuatorFlushingStart, int) \
    VALUE(UpdateChangesActuatorFlushingStepCount, int) \
    VALUE(UpdateChangesActuatorFlushingLoopCount, int) \
    ARRAY(UpdateChangesBumpTestZones, IntArray) \
    ARRAY(UpdateChangesBumpTestDataboxes, DoubleArray) \
    VALUE(UpdateChangesActuatorGainReference, double) \
    VALUE(UpdateChangesDataboxPhysicalWidth, double) \
    VALUE(UpdateChangesCdControlMappingModel, int) \
    ARRAY(UpdateChangesShrinkageEdgesHeight, DoubleArray) \
    ARRAY(UpdateChangesShrinkageEdgesWidth, DoubleArray) \
    ARRAY(UpdateChangesShrinkageEdgesOffset, DoubleArray) \
    ARRAY(UpdateChangesSimulationEdgeDataboxes, IntArray) \
    ARRAY(UpdateChangesSimulationEdgeOffsets, DoubleArray) \
    VALUE(UpdateChangesCdControlPositionAverage, double) \
    ARRAY(UpdateChangesActuatorResponseStats, DoubleArray) \
    ARRAY(UpdateChangesActuatorResponseArray, DoubleArray) \
    ARRAY(UpdateChangesActuatorResponseSum, DoubleArray) \
    ARRAY(UpdateChangesActuatorResponseDiff, DoubleArray) \
    ARRAY(UpdateChangesShrinkageProfileStats, DoubleArray) \
    ARRAY(UpdateChangesShrinkageProfileArray, DoubleArray) \
    ARRAY(UpdateChangesShrinkageProfileWidth, DoubleArray) \
    VALUE(UpdateChangesShrinkageSheetWidth, double) \
    VALUE(UpdateChangesMachineTrimWidth, double) \
    ARRAY(UpdateChangesActuatorFeedbackRealStats, DoubleArray) \
    ARRAY(UpdateChangesActuatorFeedbackRealArray, DoubleArray) \
    ARRAY(UpdateChangesActuatorSetpointRealStats, DoubleArray) \
    ARRAY(UpdateChangesActuatorSetpointRealArray, DoubleArray) \
    ARRAY(UpdateChangesActuatorSetpointStats, DoubleArray) \
    ARRAY(UpdateChangesActuatorSetpointArray, DoubleArray) \
    ARRAY(UpdateChangesActuatorFeedbackStats, DoubleArray) \
    ARRAY(UpdateChangesActuatorFeedbackArray, DoubleArray) \
    ARRAY(UpdateChangesActuatorFeedbackHistory, JorvVArray) \
    ARRAY(UpdateChangesActuatorSliceLipGeometry, DoubleArray) \
    ARRAY(UpdateChangesActuatorSliceLipBending, DoubleArray) \
    ARRAY(UpdateChangesActuatorZoneInLocal, BoolArray) \
    ARRAY(UpdateChangesActuatorZoneStatus, IntArray) \
    ARRAY(UpdateChangesActuatorZoneMode, IntArray) \
    ARRAY(UpdateChangesActuatorZoneModeAct, IntArray) \
    ARRAY(UpdateChangesActuatorStatusHistory, JorvVArray) \
    ARRAY(UpdateChangesActuatorModeHistory, JorvVArray) \
    ARRAY(UpdateChangesActuatorStoredSetpointStats, DoubleArray) \
    ARRAY(UpdateChangesActuatorStoredSetpointArray, DoubleArray) \
    VALUE(UpdateChangesScannerSheetWidthTracking, int) \
    VALUE(UpdateChangesScannerSheetWidthMaximum, double) \
    VALUE(UpdateChangesScannerSheetWidthMinimum, double) \
    VALUE(UpdateChangesScannerSheetWidth, double) \
    VALUE(UpdateChangesScannerProfileOffset, int) \
    VALUE(UpdateChangesScannerProfileAutoCenter, bool) \
    ARRAY(UpdateChangesScannerProfileRawArray, DoubleArray) \
    ARRAY(UpdateChangesScannerProfile2RawArray, DoubleArray) \
    ARRAY(UpdateChangesScannerProfileStats, DoubleArray) \
    ARRAY(UpdateChangesScannerProfileArray, DoubleArray) \
    ARRAY(UpdateChangesScannerProfileHistory, JorvVArray) \
    ARRAY(UpdateChangesScannerProfileAdjusted, DoubleArray) \
    ARRAY(UpdateChangesFilteredProfileStats, DoubleArray) \
    ARRAY(UpdateChangesFilteredProfileArray, DoubleArray) \
    ARRAY(UpdateChangesMappedProfileStats, DoubleArray) \
    ARRAY(UpdateChangesMappedProfileArray, DoubleArray) \
    ARRAY(UpdateChangesMappedProfileHistory, JorvVArray) \
    ARRAY(UpdateChangesMappedProfileAdjusted, DoubleArray) \
    ARRAY(UpdateChangesMappedErrorProfileStats, DoubleArray) \
    ARRAY(UpdateChangesMappedErrorProfileArray, DoubleArray) \
    ARRAY(UpdateChangesCdControlTargetProfileStats, DoubleArray) \
    ARRAY(UpdateChangesCdControlTargetProfileArray, DoubleArray) \
    ARRAY(UpdateChangesMappedTargetProfileStats, DoubleArray) \
    ARRAY(UpdateChangesMappedTargetProfileArray, DoubleArray) \
    ARRAY(UpdateChangesCdControlErrorProfileStats, DoubleArray) \
    ARRAY(UpdateChangesCdControlErrorProfileArray, DoubleArray) \
    ARRAY(UpdateChangesCdControlPositionDeltaStats, DoubleArray) \
    ARRAY(UpdateChangesCdControlPositionDeltaArray, DoubleArray) \
    ARRAY(UpdateChangesCdControlRemainingErrorStats, DoubleArray) \
    ARRAY(UpdateChangesCdControlRemainingErrorArray, DoubleArray) \
    ARRAY(UpdateChangesCdControlModelDeltaStats, DoubleArray) \
    ARRAY(UpdateChangesCdControlModelDeltaArray, DoubleArray) \
    ARRAY(UpdateChangesCdControlModelDeltaFiltered, DoubleArray) \
    ARRAY(UpdateChangesCdControlSensorDeltaStats, DoubleArray) \
    ARRAY(UpdateChangesCdControlSensorDeltaArray, DoubleArray) \
    ARRAY(UpdateChangesCdControlSensorDeltaFiltered, DoubleArray) \
    ARRAY(UpdateChangesCdControlCorrelationWeightArray, DoubleArray) \
    ARRAY(UpdateChangesCdControlCorrelationCoeffMatrix, DoubleArray) \
    ARRAY(UpdateChangesCdControlCorrelationTrendTime, DateTimeArray) \
    ARRAY(UpdateChangesCdControlCorrelationTrendCoeff, DoubleArray) \
    ARRAY(UpdateChangesCdControlCorrelationTrendLowerRaw, DoubleArray) \
    ARRAY(UpdateChangesCdControlCorrelationTrendLower, DoubleArray) \
    ARRAY(UpdateChangesCdControlCorrelationTrendUpperRaw, DoubleArray) \
    ARRAY(UpdateChangesCdControlCorrelationTrendUpper, DoubleArray) \
    ARRAY(UpdateChangesCdControlCorrelationTrendGainRaw, DoubleArray) \
    ARRAY(UpdateChangesCdControlCorrelationTrendGain, DoubleArray) \
    VALUE(UpdateChangesCdControlAdaptiveGain, double) \
    ARRAY(UpdateChangesRemoteFeedbacks, DoubleArray) \
    ARRAY(UpdateChangesRemoteSetpoints, DoubleArray) \
    ARRAY(UpdateChangesRemoteZoneModes, BoolArray) \
    ARRAY(UpdateChangesRemoteZoneStatus, IntArray)
