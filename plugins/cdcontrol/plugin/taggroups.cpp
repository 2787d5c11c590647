#include "taggroups.h"

namespace cdcontrol {

// Each group's tables, defined in the group's tags_<group>.cpp. A new group declares its
// table functions here and lists them below at the place of its Part in the start routine.
TagTable IdentityTags();

QVector<TagTable> SetupDataTables()
{
    return {IdentityTags()};
}

QVector<TagTable> ActualDataTables()
{
    return {};
}

} // namespace cdcontrol
