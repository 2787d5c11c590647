#ifndef JORV_WIDGETSLOGGING_H
#define JORV_WIDGETSLOGGING_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <QtCore/QLoggingCategory>

namespace jvl {

// Logging category of the widget library ("jorv.widgets"); forms and GUI plug-ins may log
// through it too. Every level is on by default; QT_LOGGING_RULES switches it.
JORV3WIDGETS_EXPORT const QLoggingCategory &lcWidgets();

} // namespace jvl

#endif // JORV_WIDGETSLOGGING_H
