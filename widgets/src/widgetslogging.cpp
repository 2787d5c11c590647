/*
 * Defines the logging category function that the widget library's messages use.
 */
#include <jorvwidgets/widgetslogging.h>

namespace jvl {

Q_LOGGING_CATEGORY(lcWidgets, "jorv.widgets")

} // namespace jvl
