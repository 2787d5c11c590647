#ifndef JORV_LOGTEXT_H
#define JORV_LOGTEXT_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QString>

namespace jvl {

// A text from outside (a written value, a tag or instance name, a peer's message, a name
// read from a wire or a file) made fit for one log line: control characters and line
// separators become visible escapes ("\n", "\r", "\t", "\x1b", "\u2028"), so the text can
// never start a line of its own. Every log line that quotes such a text passes it here.
JORV3CORE_EXPORT QString LogSafeText(const QString &text);

// Whether the n-th occurrence (from 1) of a line that a peer can repeat at will is
// written: the 1st, 10th, 100th, 1000th..., each carrying the count, so a flood gives a
// handful of lines that still say how large it was.
JORV3CORE_EXPORT bool LogThisRepeat(quint64 occurrence);

} // namespace jvl

#endif
