#ifndef JORV_HOSTCOMMONLOGGING_H
#define JORV_HOSTCOMMONLOGGING_H

#include <QtCore/QLoggingCategory>

namespace jvl {

// Lines of the parts both window hosts share (plug-in list panel, application class).
// Every level is on by default; QT_LOGGING_RULES switches it.
const QLoggingCategory &lcHostCommon();  // "jorv.host.common"

} // namespace jvl

#endif // JORV_HOSTCOMMONLOGGING_H
