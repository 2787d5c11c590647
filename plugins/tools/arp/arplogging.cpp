#include "arplogging.h"

namespace jvl {

Q_LOGGING_CATEGORY(lcArp, "jorv.plugin.voithsnmp")

} // namespace jvl
