#ifndef JORV_STOPTOGETHER_H
#define JORV_STOPTOGETHER_H

#include <jorvcore/jorv3core_global.h>

#include <functional>

namespace jvl {

// Lets a host end many instances side by side. While a scope is open (anywhere in the
// process), the slow last step of an instance's end (its thread finishing, its database
// writing its last changes and closing the file) may be left running: whoever starts it
// files a finisher that waits for it, and the scope's end runs every finisher still filed.
// So when the scope ends, everything ended inside it has stopped, as if each end had
// waited for itself. Without a scope nothing is deferred.
//
// Scopes nest; the outermost one's end runs the finishers. Any thread may file or finish;
// the scope is opened and ended by the host's thread.
class JORV3CORE_EXPORT StopTogether
{
public:
    StopTogether();
    // Runs the finishers filed while it was open (the outermost scope only).
    ~StopTogether();

    StopTogether(const StopTogether &) = delete;
    StopTogether &operator=(const StopTogether &) = delete;

    // Files the finisher under owner when a scope is open and returns true; returns false
    // and files nothing when none is (the caller then waits itself).
    static bool Defer(const void *owner, std::function<void()> finisher);
    // Runs and drops the finishers filed under owner, in filing order: an owner that goes
    // away, or needs its steps done, waits for its own before the scope ends.
    static void Finish(const void *owner);
};

} // namespace jvl

#endif // JORV_STOPTOGETHER_H
