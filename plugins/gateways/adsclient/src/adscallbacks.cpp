/*
 * Passes ADS notifications arriving on the router's thread to the instance that registered them.
 * One process-wide table maps server address and notification handle to an instance, and the
 * callbacks look it up and call the instance under one mutex. A notification whose entry has been
 * detached finds no target and is dropped.
 */
#include "adscallbacks.h"

#include "adsclientinstance.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace jvl {
namespace AdsCallbacks {

namespace {

// The key is the raw bytes of the address followed by the handle, so equal handles from two
// servers stay apart.
QByteArray Key(const AmsAddr &server, uint32_t notification)
{
    QByteArray key(reinterpret_cast<const char *>(&server), sizeof server);
    key.append(reinterpret_cast<const char *>(&notification), sizeof notification);
    return key;
}

QHash<QByteArray, AdsClientInstance *> &Targets()
{
    static QHash<QByteArray, AdsClientInstance *> targets;
    return targets;
}

AdsClientInstance *Find(const AmsAddr *address, const AdsNotificationHeader *notification)
{
    if (!address || !notification)
        return nullptr;
    return Targets().value(Key(*address, notification->hNotification));
}

} // namespace

// The mutex is not recursive, so AttachedInstances() must not be called by code that already holds
// it.
QMutex &Mutex()
{
    static QMutex mutex;
    return mutex;
}

void Attach(const AmsAddr &server, uint32_t notification, AdsClientInstance *instance)
{
    Targets().insert(Key(server, notification), instance);
}

void Detach(const AmsAddr &server, uint32_t notification)
{
    Targets().remove(Key(server, notification));
}

void DetachAll(AdsClientInstance *instance)
{
    auto &targets = Targets();
    for (auto it = targets.begin(); it != targets.end();) {
        // erase() returns the next entry, so the iterator is advanced only when nothing was
        // removed.
        if (it.value() == instance)
            it = targets.erase(it);
        else
            ++it;
    }
}

int AttachedInstances()
{
    QMutexLocker lock(&Mutex());
    const QList<AdsClientInstance *> all = Targets().values();
    return QSet<AdsClientInstance *>(all.begin(), all.end()).size();
}

void AdsValueCallback(const AmsAddr *address, const AdsNotificationHeader *notification, uint32_t user)
{
    QMutexLocker lock(&Mutex());
    if (AdsClientInstance *instance = Find(address, notification))
        instance->ValueNotification(address, notification, user);
}

void AdsSymbolVersionCallback(const AmsAddr *address, const AdsNotificationHeader *notification, uint32_t user)
{
    Q_UNUSED(user)
    QMutexLocker lock(&Mutex());
    if (AdsClientInstance *instance = Find(address, notification))
        instance->SymbolTableChanged(address);
}

} // namespace AdsCallbacks
} // namespace jvl
