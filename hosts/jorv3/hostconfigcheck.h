#ifndef JORV_HOSTCONFIGCHECK_H
#define JORV_HOSTCONFIGCHECK_H

#include <QtCore/QString>

namespace jvl {

struct HostOptions;

// Says, in one warning line each, what is wrong with the host's configuration and what
// the host does instead: a "-c" path it could not use, an ini file that is a directory,
// unreadable or not text, a plug-in list that the ini file does not hold. Changes
// nothing: the host runs on with its usual fall-backs. Call once the configuration path
// is known.
void CheckHostConfiguration(const HostOptions &options, const QString &configurationPath,
                            const QString &iniFile);

} // namespace jvl

#endif // JORV_HOSTCONFIGCHECK_H
