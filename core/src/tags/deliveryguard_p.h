#ifndef JORV_DELIVERYGUARD_P_H
#define JORV_DELIVERYGUARD_P_H

// Not a public header.

#include <QtCore/QMutex>

namespace jvl {
namespace Internal {

// Lets another thread post a call to a tag object without racing its destruction: the
// call is posted under the lock while the object is alive; the object's destructor closes
// the guard before QObject's destructor drops the calls already posted. Every publication
// and subscription holds one (shared with the connections that post to it).
struct DeliveryGuard
{
    QMutex lock;
    bool alive = true;

    void Close()
    {
        QMutexLocker locker(&lock);
        alive = false;
    }
};

} // namespace Internal
} // namespace jvl

#endif // JORV_DELIVERYGUARD_P_H
