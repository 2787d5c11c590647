#ifndef JORV_TAGWRITECHECK_P_H
#define JORV_TAGWRITECHECK_P_H

// The check every write into a driver instance's tags passes before it is applied.

#include <jorvlib/driverinstance.h>
#include <jorvlib/setpointlimits.h>

#include <atomic>
#include <memory>

namespace jvl {
namespace Internal {

struct TagWriteRules
{
    const TagSpec *spec = nullptr;  // null: a tag adopted without a spec
    LogCategory category = nullptr;
    QByteArray logPrefix;
    std::shared_ptr<const SharedPositionLimits> limits;  // the instance's, for set-point tags
    bool boundByShape = true;  // DriverInstance::SetWritesBoundByShape
    // The tag's non-finite writes so far: a peer writing NaN in a loop gets the 1st, 10th,
    // 100th... refusal line with the count, not one line each. Atomic, as writes arrive on
    // the writers' threads.
    std::shared_ptr<std::atomic<quint64>> nonFiniteRefused = std::make_shared<std::atomic<quint64>>(0);
};

// False refuses the write: a non-finite number, a write that ends beyond the tag's shape, a
// number beyond a one-value int tag's range (these two only when boundByShape), an element that
// does not fit the field the tag's elements go out in (TagSpec::wireField, whose line is
// elements::UnfitElementLine; where the `TagSpec` leaves non-numbers to what reads the tag, an
// element that is no number passes with elements::NoNumberLine). Each refusal is one warning
// line (the non-finite ones of a tag counted and thinned out as LogThisRepeat does), and the values
// in force at the written positions are published again, so the writer sees the write undone.
// A set-point write that passes is limited to the position limits in place.
bool CheckTagWrite(const TagWriteRules &rules, BridgePublication &tag, JorvVArray &values, int index);

} // namespace Internal
} // namespace jvl

#endif // JORV_TAGWRITECHECK_P_H
