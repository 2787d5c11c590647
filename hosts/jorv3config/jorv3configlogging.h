#ifndef JORV_JORV3CONFIGLOGGING_H
#define JORV_JORV3CONFIGLOGGING_H

#include <QtCore/QLoggingCategory>

namespace jvl {

// The configuration manager's own lines.
// Every level is on by default; QT_LOGGING_RULES switches it.
const QLoggingCategory &lcJorv3Config();  // "jorv.host.jorv3config"

} // namespace jvl

#endif // JORV_JORV3CONFIGLOGGING_H
