#ifndef JORV_LOGTEXT_H
#define JORV_LOGTEXT_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QString>

namespace jvl {

// A text from outside (a peer's message, a name read from a wire) made fit for one log
// line: control characters and line separators become visible escapes ("\n", "\r", "\t",
// "\x1b", "\u2028"), so the text can never start a line of its own.
JORV3CORE_EXPORT QString LogSafeText(const QString &text);

} // namespace jvl

#endif
