#ifndef CDCONTROL_CDCONTROLVALUES_H
#define CDCONTROL_CDCONTROLVALUES_H

#include <QtCore/QVariant>

namespace jvl {

class Publication;

// Publishes one value at the index only when the tag holds a different one there (QVariant
// comparison), and nothing when it holds no value at that index. A null updater (or a null
// text) becomes the owning plug-in's name. Returns the number of values sent, 0 or 1.
int UpdateValue(Publication *publication, const QVariant &value, int index,
                QVariant updater = QVariant());

} // namespace jvl

#endif // CDCONTROL_CDCONTROLVALUES_H
