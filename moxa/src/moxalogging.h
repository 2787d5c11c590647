#ifndef JORV_MOXALOGGING_H
#define JORV_MOXALOGGING_H

#include <jorvmoxa/jorv3moxa_global.h>

#include <QtCore/QLoggingCategory>

namespace moxa {

// "jorv.moxa": every line of the MOXA I/O library, failed MXIO calls among them.
JORV3MOXA_EXPORT const QLoggingCategory &lcMoxa();
// "jorv.moxa.io": the line of every write to a module's channels, repeated on every flush.
// Off by default; QT_LOGGING_RULES="jorv.moxa.io.debug=true" turns it on.
JORV3MOXA_EXPORT const QLoggingCategory &lcMoxaIo();

} // namespace moxa

#endif // JORV_MOXALOGGING_H
