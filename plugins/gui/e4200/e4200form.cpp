// The configuration and status form of an E4200 actuator instance, for all five E4200
// plug-ins: eight pages of tag-bound widgets in the Designer form, nothing of its own.
#include "ui_e4200widget.h"

#include <jorvguiframe/guiform.h>

JORV_GUI_FORM(Ui::E4200Widget, "e4200")
