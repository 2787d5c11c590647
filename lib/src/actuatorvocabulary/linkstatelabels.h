#ifndef JORV_LINKSTATELABELS_H
#define JORV_LINKSTATELABELS_H

// The texts of a link's connected state (".Link.Connected" of the actuator drivers, one bool
// per link) as the actuator forms show them: entry 0 for false, entry 1 for true, no number
// prefix. Goes unchanged to JorvTableWidget::setItemsStringList.

#include <QtCore/QString>

namespace jvl {

QString LinkConnectedStateLabels();

} // namespace jvl

#endif // JORV_LINKSTATELABELS_H
