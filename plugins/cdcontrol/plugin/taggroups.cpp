#include "taggroups.h"

namespace cdcontrol {

// Each group's tables, defined in the group's tags_<group>.cpp. A new group declares its
// table functions here and lists them below at the place of its Part in the start routine.
TagTable IdentityTags();
TagTable ActuatorGainTags();
TagTable ScannerSetupTags();
TagTable ActuatorLimitTags();
TagTable MachineTags();
TagTable ScannerProfileTags();
TagTable MappedProfileTags();

QVector<TagTable> SetupDataTables()
{
    return {
        IdentityTags(),
        ActuatorGainTags(),
        ScannerSetupTags(),
        ActuatorLimitTags(),
    };
}

QVector<TagTable> ActualDataTables()
{
    return {
        MachineTags(),
        ScannerProfileTags(),
        MappedProfileTags(),
    };
}

} // namespace cdcontrol
