#include "taggroups.h"

namespace cdcontrol {

// Each group's tables, defined in the group's tags_<group>.cpp. A new group declares its
// table functions here and lists them below where the start routine creates its tags.
TagTable IdentityTags();
TagTable ActuatorGainTags();
TagTable ScannerSetupTags();
TagTable ControlSetupTags();
TagTable ActuatorLimitTags();
TagTable ActuatorZoneTags();
TagTable MachineTags();
TagTable MachineSetupTags();
TagTable MachineSignalTags();
TagTable MappingTags();
TagTable GradeTags();
TagTable MappingCommandTags();
TagTable TargetProfileModeTags();
TagTable CorrelationSetupTags();
TagTable ControlCounterTags();
TagTable ActuatorResponseTags();
TagTable ActuatorPositionTags();
TagTable ShrinkageResultTags();
TagTable ScannerProfileTags();
TagTable FilteredProfileTags();
TagTable MappedProfileTags();
TagTable MappedErrorProfileTags();
TagTable TargetProfileTags();
TagTable ControlOutputTags();
TagTable CorrelationTags();
TagTable RemoteTags();
TagTable FlushingSetupTags();
TagTable SimulationTags();
TagTable FlushingTags();
TagTable ScannerStatisticsTags();
TagTable MappedStatisticsTags();
TagTable ReelStatisticsTags();

QVector<TagTable> SetupDataTables()
{
    return {
        IdentityTags(),
        ActuatorGainTags(),
        ScannerSetupTags(),
        ControlSetupTags(),
        ActuatorLimitTags(),
        ActuatorZoneTags(),
        MappingTags(),
        GradeTags(),
        MappingCommandTags(),
        FlushingSetupTags(),
        SimulationTags(),
        TargetProfileModeTags(),
        CorrelationSetupTags(),
    };
}

QVector<TagTable> LateSetupDataTables()
{
    return {MachineSetupTags()};
}

QVector<TagTable> ActualDataTables()
{
    // The scanner and mapped 2D statistics follow their adjusted profiles; the reel
    // statistics come among the last.
    return {
        MachineTags(),
        MachineSetupTags(),
        MachineSignalTags(),
        FlushingTags(),
        ControlCounterTags(),
        ActuatorResponseTags(),
        ActuatorPositionTags(),
        ShrinkageResultTags(),
        ScannerProfileTags(),
        ScannerStatisticsTags(),
        FilteredProfileTags(),
        MappedProfileTags(),
        MappedStatisticsTags(),
        MappedErrorProfileTags(),
        TargetProfileTags(),
        ControlOutputTags(),
        CorrelationTags(),
        ReelStatisticsTags(),
        RemoteTags(),
    };
}

} // namespace cdcontrol
