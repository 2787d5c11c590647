/*
 * Ties the server's life to the core's application: PopulateCloud and CloseCloud lead to
 * ServerPlacement, which builds the server on Created and deletes it on Quitting, changing the
 * shared pointer under the lock.
 */
#include "opcserverinstance.h"

#include "jorvopcserver.h"
#include "opcserverlogging.h"

#include <jorvcore/appthread/applicationthread.h>

#include <QtCore/QMutex>

#include <new>

namespace jvl {

JorvOPCServer *JorvOPCServerInstance = nullptr;

namespace {

QMutex serverLock;

void ServerPlacement(void *, USER_APP::Placement placement)
{
    QMutexLocker locker(&serverLock);
    if (placement == USER_APP::Created) {
        // A failed allocation leaves null, which the exports check for.
        JorvOPCServerInstance = new (std::nothrow) JorvOPCServer(nullptr);
    } else if (placement == USER_APP::Quitting) {
        // The lock is held through the destructor and is not recursive, so the destructor must not
        // call getJorvOPCServerInstance.
        JorvOPCServer *server = JorvOPCServerInstance;
        JorvOPCServerInstance = nullptr;
        delete server;
    }
}

} // namespace

void startJorvOPCServer()
{
    PopulateCloud(&ServerPlacement, nullptr);
    qCInfo(lcOpcServer) << "Jorv OPC server instance started";
    qCInfo(lcOpcServer) << "return startJorvOPCServer()";
}

void stopJorvOPCServer()
{
    CloseCloud();
    qCInfo(lcOpcServer) << "Jorv OPC server instance shutdown";
}

JorvOPCServer *getJorvOPCServerInstance()
{
    QMutexLocker locker(&serverLock);
    return JorvOPCServerInstance;
}

QMutex *getJorvOPCServerLock()
{
    return &serverLock;
}

} // namespace jvl
