#include "taggroups.h"

namespace cdcontrol {

// Each group's tables, defined in the group's tags_<group>.cpp. A new group declares its
// table functions here and lists them below at the place of its Part in the start routine.
TagTable IdentityTags();
TagTable MappingTags();
TagTable GradeTags();
TagTable MappingCommandTags();
TagTable TargetProfileModeTags();
TagTable CorrelationSetupTags();
TagTable ShrinkageResultTags();
TagTable TargetProfileTags();
TagTable CorrelationTags();

QVector<TagTable> SetupDataTables()
{
    return {IdentityTags(), MappingTags(), GradeTags(), MappingCommandTags(),
            TargetProfileModeTags(), CorrelationSetupTags()};
}

QVector<TagTable> ActualDataTables()
{
    return {ShrinkageResultTags(), TargetProfileTags(), CorrelationTags()};
}

} // namespace cdcontrol
