/*
 * Keeps a hook's link to its parent: construction with a parent enters that parent's list, and
 * destruction asks whichever parent is set by then to remove the hook.
 */
#include <jorvcore/tags/updatector.h>

#include <jorvcore/tags/psabstract.h>

namespace jvl {

UpdateCtor::UpdateCtor(PSAbstract *parent)
    : m_parent(parent)
{
    if (m_parent)
        m_parent->addUpdateCtor(this);
}

UpdateCtor::UpdateCtor(const UpdateCtor &other)
    : m_parent(other.m_parent)
{
}

UpdateCtor &UpdateCtor::operator=(const UpdateCtor &other)
{
    m_parent = other.m_parent;
    return *this;
}

UpdateCtor::~UpdateCtor()
{
    if (m_parent)
        m_parent->removeUpdateCtor(this);
}

// The values come by reference, so changes reach the caller, while userData is a copy whose
// changes stay in the hook.
void UpdateCtor::preUpdate(JorvVArray &values, int index, QVariant userData)
{
    Q_UNUSED(values);
    Q_UNUSED(index);
    Q_UNUSED(userData);
}

void UpdateCtor::postUpdate(JorvVArray &values, int index, QVariant userData)
{
    Q_UNUSED(values);
    Q_UNUSED(index);
    Q_UNUSED(userData);
}

PSAbstract *UpdateCtor::getParent()
{
    return m_parent;
}

void UpdateCtor::setParent(PSAbstract *parent)
{
    m_parent = parent;
}

} // namespace jvl
