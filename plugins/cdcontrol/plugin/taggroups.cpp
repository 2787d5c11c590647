#include "taggroups.h"

namespace cdcontrol {

// Each group's tables, defined in the group's tags_<group>.cpp. A new group declares its
// table functions here and lists them below at the place of its Part in the start routine.
TagTable IdentityTags();
TagTable ControlSetupTags();
TagTable ActuatorZoneTags();
TagTable MappingTags();
TagTable GradeTags();
TagTable MappingCommandTags();
TagTable TargetProfileModeTags();
TagTable CorrelationSetupTags();
TagTable ControlCounterTags();
TagTable ActuatorResponseTags();
TagTable ActuatorPositionTags();
TagTable ShrinkageResultTags();
TagTable FilteredProfileTags();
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
    return {IdentityTags(),
            ControlSetupTags(),
            ActuatorZoneTags(),
            MappingTags(),
            GradeTags(),
            MappingCommandTags(),
            FlushingSetupTags(),
            SimulationTags(),
            TargetProfileModeTags(),
            CorrelationSetupTags()};
}

QVector<TagTable> ActualDataTables()
{
    // The scanner and mapped 2D statistics follow their adjusted profiles; the reel
    // statistics come among the last.
    return {ControlCounterTags(),
            ActuatorResponseTags(),
            ActuatorPositionTags(),
            ShrinkageResultTags(),
            FilteredProfileTags(),
            MappedErrorProfileTags(),
            TargetProfileTags(),
            ControlOutputTags(),
            CorrelationTags(),
            RemoteTags(),
            FlushingTags(),
            ScannerStatisticsTags(),
            MappedStatisticsTags(),
            ReelStatisticsTags()};
}

} // namespace cdcontrol
