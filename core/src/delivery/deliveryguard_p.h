#ifndef JORV_DELIVERYGUARD_P_H
#define JORV_DELIVERYGUARD_P_H

#include <QtCore/QMutex>

namespace jvl {
namespace Internal {

// Lets another thread post a call to a tag object without racing its destruction: the
// call is posted under the lock while the object is alive; the destructor closes the
// guard before QObject's destructor drops the calls already posted.
struct DeliveryGuard
{
    QMutex lock;
    bool alive = true;

    void close()
    {
        QMutexLocker locker(&lock);
        alive = false;
    }
};

} // namespace Internal
} // namespace jvl

#endif // JORV_DELIVERYGUARD_P_H
