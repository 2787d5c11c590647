#ifndef JORV_LIBLOGGING_H
#define JORV_LIBLOGGING_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QLoggingCategory>

namespace jvl {

// Logging categories of the general library, one per subsystem; plug-ins may log through
// them too. Every level is on by default; QT_LOGGING_RULES switches them, for example
// "jorv.lib.db.debug=false".
JORV3LIB_EXPORT const QLoggingCategory &lcDb();           // "jorv.lib.db"
JORV3LIB_EXPORT const QLoggingCategory &lcMath();         // "jorv.lib.math"
JORV3LIB_EXPORT const QLoggingCategory &lcConversions();  // "jorv.lib.conversions"
JORV3LIB_EXPORT const QLoggingCategory &lcLists();        // "jorv.lib.lists"
JORV3LIB_EXPORT const QLoggingCategory &lcModbus();       // "jorv.lib.modbus"
JORV3LIB_EXPORT const QLoggingCategory &lcQnx();          // "jorv.lib.qnx"

} // namespace jvl

#endif // JORV_LIBLOGGING_H
