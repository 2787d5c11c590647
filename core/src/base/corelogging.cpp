/*
 * Defines the accessor functions behind the category names; each returns one QLoggingCategory
 * object for the whole process.
 */
#include <jorvcore/base/corelogging.h>

namespace jvl {

Q_LOGGING_CATEGORY(lcTags, "jorv.core.tags")
Q_LOGGING_CATEGORY(lcDelivery, "jorv.core.delivery")
Q_LOGGING_CATEGORY(lcCloud, "jorv.core.cloud")
Q_LOGGING_CATEGORY(lcPlugins, "jorv.core.plugins")
Q_LOGGING_CATEGORY(lcPeer, "jorv.core.peer")
Q_LOGGING_CATEGORY(lcSettings, "jorv.core.settings")

} // namespace jvl
