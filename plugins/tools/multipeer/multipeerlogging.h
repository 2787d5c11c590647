#ifndef JORV_MULTIPEERLOGGING_H
#define JORV_MULTIPEERLOGGING_H

#include <QtCore/QLoggingCategory>

namespace jvl {

// The multi-peer plug-in's own lines (the peer link itself logs as "jorv.core.peer").
// Every level is on by default; QT_LOGGING_RULES switches it.
const QLoggingCategory &lcMultiPeer();  // "jorv.plugin.multipeer"

} // namespace jvl

#endif // JORV_MULTIPEERLOGGING_H
