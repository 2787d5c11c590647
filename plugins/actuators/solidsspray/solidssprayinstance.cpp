#include "solidssprayinstance.h"

namespace jvl {

Q_LOGGING_CATEGORY(lcSolidsSpray, "jorv.plugin.solids-spray")

int SolidsSprayInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    case ListedTags:
        return m_tagList.size();
    case Zones:
        return m_counts.nbrZones;
    default:
        return DriverInstance::TagUnitCount(unit);
    }
}

} // namespace jvl
