#include "taggroups.h"

namespace cdcontrol {

// Each group's tables, defined in the group's tags_<group>.cpp. A new group declares its
// table functions here and lists them below at the place of its Part in the start routine.
TagTable IdentityTags();
TagTable ControlSetupTags();
TagTable ActuatorZoneTags();
TagTable ControlCounterTags();
TagTable ActuatorResponseTags();
TagTable ActuatorPositionTags();
TagTable FilteredProfileTags();
TagTable MappedErrorProfileTags();
TagTable ControlOutputTags();
TagTable RemoteTags();

QVector<TagTable> SetupDataTables()
{
    return {IdentityTags(),
            ControlSetupTags(),
            ActuatorZoneTags()};
}

QVector<TagTable> ActualDataTables()
{
    return {ControlCounterTags(),
            ActuatorResponseTags(),
            ActuatorPositionTags(),
            FilteredProfileTags(),
            MappedErrorProfileTags(),
            ControlOutputTags(),
            RemoteTags()};
}

} // namespace cdcontrol
