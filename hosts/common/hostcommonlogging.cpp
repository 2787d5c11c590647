/*
 * Defines the logging category object that lcHostCommon() returns.
 */
#include "hostcommonlogging.h"

namespace jvl {

Q_LOGGING_CATEGORY(lcHostCommon, "jorv.host.common")

} // namespace jvl
