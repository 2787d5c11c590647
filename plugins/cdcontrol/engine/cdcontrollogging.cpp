/*
 * Defines the shared logging category once.
 */
#include "cdcontrollogging.h"

namespace cdcontrol {

// No severity threshold, so debug lines start enabled.
Q_LOGGING_CATEGORY(lcCdControl, "jorv.plugin.cdcontrol")

} // namespace cdcontrol
