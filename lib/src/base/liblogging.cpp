/*
 * Defines the category accessors; each creates its category on the first call and keeps it
 * afterwards.
 */
#include <jorvlib/liblogging.h>

namespace jvl {

Q_LOGGING_CATEGORY(lcDb, "jorv.lib.db")
Q_LOGGING_CATEGORY(lcMath, "jorv.lib.math")
Q_LOGGING_CATEGORY(lcConversions, "jorv.lib.conversions")
Q_LOGGING_CATEGORY(lcLists, "jorv.lib.lists")
Q_LOGGING_CATEGORY(lcModbus, "jorv.lib.modbus")
Q_LOGGING_CATEGORY(lcQnx, "jorv.lib.qnx")

} // namespace jvl
