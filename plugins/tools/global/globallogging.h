#ifndef JORV_GLOBALLOGGING_H
#define JORV_GLOBALLOGGING_H

#include <QtCore/QLoggingCategory>

namespace jvl {

// The test publisher's lines. Every level is on by default; QT_LOGGING_RULES switches it.
const QLoggingCategory &lcGlobal();  // "jorv.tools.global"

} // namespace jvl

#endif // JORV_GLOBALLOGGING_H
