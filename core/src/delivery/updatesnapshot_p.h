#ifndef JORV_UPDATESNAPSHOT_P_H
#define JORV_UPDATESNAPSHOT_P_H

#include <jorvcore/jorvvarray.h>

#include <memory>

namespace jvl {
namespace Internal {

// Updates of at most this many values travel in a compact copy of their own; larger ones
// share the array the publication stored when they replace it whole.
constexpr int SmallUpdate = 8;

// While a publication emits an update whose values it has just stored as a shared,
// unchangeable array, receivers in the emitting thread can take that array instead of
// copying the values again. Keyed by the address of the emitted array, per thread.
class UpdateSnapshotScope
{
public:
    UpdateSnapshotScope(const JorvVArray *values, std::shared_ptr<const JorvVArray> shared);
    ~UpdateSnapshotScope();
    UpdateSnapshotScope(const UpdateSnapshotScope &) = delete;
    UpdateSnapshotScope &operator=(const UpdateSnapshotScope &) = delete;

    // The shared array holding exactly these values, or null.
    static std::shared_ptr<const JorvVArray> SharedValuesOf(const JorvVArray &values);

private:
    const JorvVArray *m_values;
    std::shared_ptr<const JorvVArray> m_shared;
    const UpdateSnapshotScope *m_previous;
};

} // namespace Internal
} // namespace jvl

#endif // JORV_UPDATESNAPSHOT_P_H
