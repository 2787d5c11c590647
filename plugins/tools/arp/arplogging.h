#ifndef JVL_ARPLOGGING_H
#define JVL_ARPLOGGING_H

#include <QtCore/QLoggingCategory>

namespace jvl {

// The ARP-table publisher's logging category, "jorv.plugin.voithsnmp".
Q_DECLARE_LOGGING_CATEGORY(lcArp)

} // namespace jvl

#endif
