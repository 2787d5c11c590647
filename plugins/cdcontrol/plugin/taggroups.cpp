#include "taggroups.h"

namespace cdcontrol {

// Each group's tables, defined in the group's tags_<group>.cpp. A new group declares its
// table functions here and lists them below at the place of its Part in the start routine.
TagTable IdentityTags();
TagTable ActuatorGainTags();
TagTable ScannerSetupTags();
TagTable ControlSetupTags();
TagTable ActuatorLimitTags();
TagTable ActuatorZoneTags();
TagTable MachineTags();
TagTable ControlCounterTags();
TagTable ActuatorResponseTags();
TagTable ActuatorPositionTags();
TagTable ScannerProfileTags();
TagTable FilteredProfileTags();
TagTable MappedProfileTags();
TagTable MappedErrorProfileTags();
TagTable ControlOutputTags();
TagTable RemoteTags();

QVector<TagTable> SetupDataTables()
{
    return {
        IdentityTags(),
        ActuatorGainTags(),
        ScannerSetupTags(),
        ControlSetupTags(),
        ActuatorLimitTags(),
        ActuatorZoneTags(),
    };
}

QVector<TagTable> ActualDataTables()
{
    return {
        MachineTags(),
        ControlCounterTags(),
        ActuatorResponseTags(),
        ActuatorPositionTags(),
        ScannerProfileTags(),
        FilteredProfileTags(),
        MappedProfileTags(),
        MappedErrorProfileTags(),
        ControlOutputTags(),
        RemoteTags(),
    };
}

} // namespace cdcontrol
