#include "solidssprayinstance.h"

namespace jvl {

Q_LOGGING_CATEGORY(lcSolidsSpray, "jorv.plugin.solids-spray")

int SolidsSprayInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    case ListedTags:
        return m_tagList.size();
    default:
        return DriverInstance::TagUnitCount(unit);
    }
}

} // namespace jvl
