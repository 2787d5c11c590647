#ifndef JORV_SEEWARDLOGGING_H
#define JORV_SEEWARDLOGGING_H

#include <QtCore/QLoggingCategory>

namespace jvl {

// The viewer's own lines.
// Every level is on by default; QT_LOGGING_RULES switches it.
const QLoggingCategory &lcSeeward();  // "jorv.host.seeward"

} // namespace jvl

#endif // JORV_SEEWARDLOGGING_H
