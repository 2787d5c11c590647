#ifndef JORV_UPDATECTOR_H
#define JORV_UPDATECTOR_H

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/jorv3core_global.h>

#include <QtCore/QVariant>

namespace jvl {

class PSAbstract;

// An update hook: attached to a publication or subscription and called around every
// update that passes through it, in the thread that performs the update. A hook may
// change the values in place. Must be destroyed or detached before its parent.
class JORV3CORE_EXPORT UpdateCtor
{
public:
    // With a parent, attaches itself to the parent's hook list.
    UpdateCtor(PSAbstract *parent = nullptr);
    // Copies take the parent pointer only and are not put into any hook list.
    UpdateCtor(const UpdateCtor &other);
    UpdateCtor &operator=(const UpdateCtor &other);
    // With a parent, detaches itself under the parent's hook lock.
    virtual ~UpdateCtor();

    virtual void preUpdate(JorvVArray &values, int index, QVariant userData);
    virtual void postUpdate(JorvVArray &values, int index, QVariant userData);

    PSAbstract *getParent();
    // Plain setter: does not touch any hook list.
    void setParent(PSAbstract *parent);

private:
    PSAbstract *m_parent;
};

} // namespace jvl

#endif // JORV_UPDATECTOR_H
