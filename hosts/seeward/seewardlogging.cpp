/*
 * Defines the category function that the header declares, under its rule name.
 */
#include "seewardlogging.h"

namespace jvl {

Q_LOGGING_CATEGORY(lcSeeward, "jorv.host.seeward")

} // namespace jvl
