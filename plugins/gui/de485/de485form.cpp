// The service form of a DE actuator instance (dilution, slice-lip and coater actuators): seven
// pages of tag-bound widgets in the Designer form, nothing of its own.
#include "ui_de485widget.h"

#include <jorvguiframe/guiform.h>

JORV_GUI_FORM(Ui::DE485Widget, "de485")
