#ifndef JORV_MOXALOGGING_H
#define JORV_MOXALOGGING_H

#include <jorvmoxa/jorv3moxa_global.h>

#include <QtCore/QLoggingCategory>

namespace moxa {

// "jorv.moxa": every line of the MOXA I/O library, failed MXIO calls among them.
JORV3MOXA_EXPORT const QLoggingCategory &lcMoxa();

} // namespace moxa

#endif // JORV_MOXALOGGING_H
