// The tuner's form of a CD control instance: ten pages of tag-bound widgets, all of it in the
// Designer form; the frame binds it to the instance that bears the GUI's name.
#include "ui_cdtuningwidget.h"

#include <jorvguiframe/guiform.h>

JORV_GUI_FORM(Ui::CdTuningWidget, "cdtuning")
