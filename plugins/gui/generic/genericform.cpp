// The generic test form: one widget of each tag-bound kind, its table bound to a CD
// control's mapped-profile statistics.
#include "ui_genericwidget.h"

#include <jorvguiframe/guiform.h>

JORV_GUI_FORM(Ui::GenericWidget, "generic")
