#ifndef JORV_GUILOGGING_H
#define JORV_GUILOGGING_H

#include <QtCore/QLoggingCategory>

namespace jvl {

// The category of the GUI plug-in the frame is built into, "jorv.gui.<name>"; each GUI
// plug-in names it with JORV_GUI_FORM (guiform.h). Every level is on by default;
// QT_LOGGING_RULES switches it.
const QLoggingCategory &lcGui();

} // namespace jvl

#endif // JORV_GUILOGGING_H
