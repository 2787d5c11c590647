/*
 * Defines the category function that the header declares, under its rule name.
 */
#include "jorv3configlogging.h"

namespace jvl {

Q_LOGGING_CATEGORY(lcJorv3Config, "jorv.host.jorv3config")

} // namespace jvl
