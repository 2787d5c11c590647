// The settings form of a Leica Disto laser distance meter reached over a serial link: one
// page of tag-bound widgets in the Designer form, nothing of its own.
#include "ui_leicadistowidget.h"

#include <jorvguiframe/guiform.h>

JORV_GUI_FORM(Ui::LeicaDistoWidget, "leicadisto")
