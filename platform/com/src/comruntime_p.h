#ifndef JORV_COMRUNTIME_P_H
#define JORV_COMRUNTIME_P_H

// Shared between the runtime and the registry of the COM stand-in.

#include <QtCore/QString>

namespace comstandin {

bool machineReachable(const QString &host);   // empty: this machine
QString registryValue(const QString &key);     // empty when the key has none
void resetRegistry();

} // namespace comstandin

#endif // JORV_COMRUNTIME_P_H
