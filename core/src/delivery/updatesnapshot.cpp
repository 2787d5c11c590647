/*
 * Live scopes on a thread form a stack linked through m_previous: a nested one hides the outer
 * until it ends, so scopes must end in reverse order of construction.
 */
#include <jorvcore/updatesnapshot_p.h>

namespace jvl {
namespace Internal {

namespace {
thread_local const UpdateSnapshotScope *currentScope = nullptr;
}

UpdateSnapshotScope::UpdateSnapshotScope(const JorvVArray *values,
                                         std::shared_ptr<const JorvVArray> shared)
    : m_values(values), m_shared(std::move(shared)), m_previous(currentScope)
{
    currentScope = this;
}

UpdateSnapshotScope::~UpdateSnapshotScope()
{
    currentScope = m_previous;
}

std::shared_ptr<const JorvVArray> UpdateSnapshotScope::SharedValuesOf(const JorvVArray &values)
{
    const UpdateSnapshotScope *scope = currentScope;
    // Only the innermost scope is asked; an equal array at another address gets null.
    if (scope && scope->m_values == &values)
        return scope->m_shared;
    return nullptr;
}

} // namespace Internal
} // namespace jvl
