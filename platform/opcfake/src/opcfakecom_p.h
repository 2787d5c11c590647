#ifndef JORV_OPCFAKECOM_P_H
#define JORV_OPCFAKECOM_P_H

// The COM face of the in-memory servers: class objects registered with the COM runtime
// stand-in, and the failures injected into their methods.

#include <jorvcomobj.h>

#include <QtCore/QString>

namespace opcfake {
namespace internal {

// Registers the class object and the registry keys of a server.
void registerServer(const QString &progId, const QString &classId);
// Registers the OPC server list and the component categories manager once.
void registerCatalog();
// Revokes every class object registered here.
void revokeAll();
// The failure injected into the next call of a method of a server, or S_OK.
HRESULT takeCallFailure(const QString &progId, const char *method);

} // namespace internal
} // namespace opcfake

#endif // JORV_OPCFAKECOM_P_H
