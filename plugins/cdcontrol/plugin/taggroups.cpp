#include "taggroups.h"

namespace cdcontrol {

// Each group's tables, defined in the group's tags_<group>.cpp. A new group declares its
// table functions here and lists them below at the place of its Part in the start routine.
TagTable IdentityTags();
TagTable FlushingSetupTags();
TagTable SimulationTags();
TagTable FlushingTags();
TagTable ScannerStatisticsTags();
TagTable MappedStatisticsTags();
TagTable ReelStatisticsTags();

QVector<TagTable> SetupDataTables()
{
    return {IdentityTags(), FlushingSetupTags(), SimulationTags()};
}

QVector<TagTable> ActualDataTables()
{
    // The scanner and mapped 2D statistics follow their adjusted profiles; the reel
    // statistics come among the last.
    return {FlushingTags(), ScannerStatisticsTags(), MappedStatisticsTags(), ReelStatisticsTags()};
}

} // namespace cdcontrol
