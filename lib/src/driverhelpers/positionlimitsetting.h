#ifndef JORV_POSITIONLIMITSETTING_H
#define JORV_POSITIONLIMITSETTING_H

// The handler step of a position limit setting (".Setup.PositionMinimum", "...Maximum").

#include <jorvlib/tagtable.h>

namespace jvl {

// For a driver whose Setup() holds positionMinimum and positionMaximum: the setting's own
// handler, then the instance's set-point limits follow (DriverInstance::SetPositionLimits).
template <typename Instance, void (*take)(Instance &, const TagUpdate &)>
void TakePositionLimit(Instance &t, const TagUpdate &u)
{
    take(t, u);
    t.SetPositionLimits(t.Setup().positionMinimum, t.Setup().positionMaximum);
}

} // namespace jvl

#endif // JORV_POSITIONLIMITSETTING_H
