#ifndef JORV_LOGTEXT_H
#define JORV_LOGTEXT_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QHash>
#include <QtCore/QSet>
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

// The lines a fault repeats, counted per kind ("reply dropped", "sequencer busy"): of each
// kind the 1st, 10th, 100th... are written (LogThisRepeat), from the 2nd on with the count,
// so a fault that lasts gives a handful of lines that still say how long it lasted. Ending a
// kind when its fault is over starts it afresh. Used from its owner's thread only.
class JORV3CORE_EXPORT RepeatedLines
{
public:
    // The line to write for this occurrence of the kind, or a null string to stay quiet:
    // the text, from the 2nd occurrence on followed by " (n so far)".
    QString take(const QString &kind, const QString &text);
    // Ends the kind's run and gives how many it counted.
    quint64 end(const QString &kind);
    void endAll();
    // Ends each kind not taken during the last `calls` calls. Called once per exchange or
    // polling cycle that went through, it ends a fault's run once that many went by without
    // it, while a fault that comes back every few exchanges (noise after each reply, a link
    // that drops and is set up again) stays one run.
    void endQuiet(int calls = 10);
    quint64 count(const QString &kind) const;

private:
    QHash<QString, quint64> m_counts;
    QSet<QString> m_taken;          // kinds taken since the last endQuiet
    QHash<QString, int> m_quiet;    // endQuiet calls in a row without the kind
};

} // namespace jvl

#endif
