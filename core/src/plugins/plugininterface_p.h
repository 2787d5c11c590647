#ifndef JORV_PLUGININTERFACE_P_H
#define JORV_PLUGININTERFACE_P_H

// Private part of jvl::PluginInterface; not a public header.

#include <jorvcore/base/jorvids.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QWaitCondition>

namespace jvl {

class CloudInstance;
class PluginInterface;
class Publication;
class Subscription;

// The instance an object belongs to when no life-cycle step is running.
constexpr UNIQUID NoInstance = -1;

template <typename T>
struct OwnedObject
{
    T *object;
    UNIQUID instance;   // the instance whose life-cycle step created it, or NoInstance
};

class PluginInterfacePrivate
{
public:
    CloudInstance *cloud = nullptr;
    int instanceCount = 0;
    QString fileName;                 // guarded by beginEndLock
    QMutex instanceLock;              // MainThreadLoad in Begin, PreLoad, the whole of End
    QMutex beginEndLock;              // pairs with waitCondition
    QMutex objectLock;                // the two owned lists
    QList<OwnedObject<Publication>> publications;
    QList<OwnedObject<Subscription>> subscriptions;
    QWaitCondition waitCondition;
    bool stepDone = false;            // set by the plug-in thread before it wakes Begin/End
    // An instance the thread ends after its event loop returns, once the application
    // object is gone and the loop delivers no request.
    bool endsAfterLoop = false;
    UNIQUID endAfterLoop = 0;
    PLUGINID pluginId = -1;
    QMutex nameLock;
    bool remoteNamesAllowed = false;
    bool localNamesAllowed = false;
    UNIQUID lastInstanceId = -1;
    bool threadedModel = true;
    // Instances begun and not yet ended, guarded by instanceLock (a count per id, so a
    // caller that begins one id twice must end it twice).
    QHash<UNIQUID, int> running;
};

// Marks the instance whose life-cycle step runs in the current thread, so that the
// objects it creates are filed under it. Restores the previous mark when it ends.
class InstanceScope
{
public:
    InstanceScope(PluginInterface *root, UNIQUID id);
    ~InstanceScope();
    InstanceScope(const InstanceScope &) = delete;
    InstanceScope &operator=(const InstanceScope &) = delete;

    // The marked instance if a step of this root object runs in the current thread.
    static UNIQUID current(const PluginInterface *root);

private:
    PluginInterface *m_previousRoot;
    UNIQUID m_previousInstance;
};

} // namespace jvl

#endif // JORV_PLUGININTERFACE_P_H
