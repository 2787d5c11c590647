#ifndef CDCONTROL_CDCONTROLLOGGING_H
#define CDCONTROL_CDCONTROLLOGGING_H

#include <QtCore/QLoggingCategory>

namespace cdcontrol {

// The CD control's logging category, "jorv.plugin.cdcontrol": the engine's lines and the
// instance's (given to its driver-kit base) go to it.
Q_DECLARE_LOGGING_CATEGORY(lcCdControl)

} // namespace cdcontrol

#endif
