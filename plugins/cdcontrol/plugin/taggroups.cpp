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

QVector<TagTable> SetupDataTables()
{
    return {IdentityTags(),
            ControlSetupTags(),
            ActuatorZoneTags(),
            MappingTags(),
            GradeTags(),
            MappingCommandTags(),
            TargetProfileModeTags(),
            CorrelationSetupTags()};
}

QVector<TagTable> ActualDataTables()
{
    return {ControlCounterTags(),
            ActuatorResponseTags(),
            ActuatorPositionTags(),
            ShrinkageResultTags(),
            FilteredProfileTags(),
            MappedErrorProfileTags(),
            TargetProfileTags(),
            ControlOutputTags(),
            CorrelationTags(),
            RemoteTags()};
}

} // namespace cdcontrol
