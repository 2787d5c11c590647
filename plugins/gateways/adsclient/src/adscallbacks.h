#ifndef JORV_ADSCLIENT_ADSCALLBACKS_H
#define JORV_ADSCLIENT_ADSCALLBACKS_H

#include <adsapi.h>

#include <QtCore/QMutex>

namespace jvl {

class AdsClientInstance;

// Where the router's callbacks go. Every notification an instance adds is attached to that
// instance under its server and handle, so each instance has its own callbacks and the
// teardown of one detaches only its own. Attach and Detach are called with the callback
// mutex held; the callbacks hold it for their whole run, so a walk, a value notification,
// a registration and a teardown never overlap.
namespace AdsCallbacks {

QMutex &Mutex();
void Attach(const AmsAddr &server, uint32_t notification, AdsClientInstance *instance);
void Detach(const AmsAddr &server, uint32_t notification);
void DetachAll(AdsClientInstance *instance);
// Instances with at least one notification attached.
int AttachedInstances();

// The callbacks handed to the router (its thread).
void AdsValueCallback(const AmsAddr *address, const AdsNotificationHeader *notification, uint32_t user);
void AdsSymbolVersionCallback(const AmsAddr *address, const AdsNotificationHeader *notification, uint32_t user);

} // namespace AdsCallbacks
} // namespace jvl

#endif // JORV_ADSCLIENT_ADSCALLBACKS_H
