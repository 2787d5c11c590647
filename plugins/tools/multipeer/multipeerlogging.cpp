/*
 * Defines the logging category behind the multi-peer plug-in's own lines.
 */
#include "multipeerlogging.h"

namespace jvl {

Q_LOGGING_CATEGORY(lcMultiPeer, "jorv.plugin.multipeer")

} // namespace jvl
