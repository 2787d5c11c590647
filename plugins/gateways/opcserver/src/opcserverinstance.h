#ifndef JORV_OPCSERVER_OPCSERVERINSTANCE_H
#define JORV_OPCSERVER_OPCSERVERINSTANCE_H

// The server-wide singleton behind the kit's exports: started by OnStartupSignal in the
// core's own application thread, ended by OnShutdownSignal.

#include <opcserverkit.h>

class QMutex;

namespace jvl {

class JorvOPCServer;

// Null while no server exists; read it through getJorvOPCServerInstance.
extern __attribute__((visibility("default"))) JorvOPCServer *JorvOPCServerInstance;

// Starts the core's application thread and builds the server in it; returns once built.
__attribute__((visibility("default"))) void startJorvOPCServer();
// Quits the core's application, which deletes the server in its thread; returns after.
__attribute__((visibility("default"))) void stopJorvOPCServer();
__attribute__((visibility("default"))) JorvOPCServer *getJorvOPCServerInstance();
// Guards the singleton pointer only.
__attribute__((visibility("default"))) QMutex *getJorvOPCServerLock();

} // namespace jvl

#endif // JORV_OPCSERVER_OPCSERVERINSTANCE_H
