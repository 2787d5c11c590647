#ifndef ODXSTANDIN_H
#define ODXSTANDIN_H

// Script of the jorv3odx stand-in, process-wide, for tests and demos. Without a script every
// call succeeds, every symbol has 4 bytes of QCS data, and an update waits its time-out
// through the wait function.

#include <QByteArray>
#include <QString>
#include <functional>

namespace jorv::odx {

// Back to no script, no registrations, counts zero, the default wait.
void Reset();

// The next `count` calls of odx_startup_odx return `status` (non-zero) instead of 0.
void FailStartups(int count, int status = 1);
// Statuses that the next updates return, in order; an update with a status other than 0
// runs no callbacks. A registration made with a trigger flag transfers only while its flag
// is non-zero and clears it after the transfer.
void QueueUpdateStatus(int status);
// A silent server keeps the link but sends nothing: updates wait their time-out, return 0
// and transfer no item, until it speaks again.
void SetSilent(bool silent);
// Look-up of this symbol returns `status`.
void FailLookup(const QString& qcsName, int status);

// QCS data size of a symbol (default 4) and the bytes a read callback gets (zero-filled to
// the size when shorter).
void SetSymbol(const QString& qcsName, unsigned short size, const QByteArray& value = QByteArray());
// The bytes the last write callback of this symbol left in its buffer.
QByteArray Written(const QString& qcsName);

// The wait of an update call (its time-out in ms) and of nothing else; default sleeps the
// time-out scaled by the process's time scale.
void SetWait(std::function<void(int milliseconds)> wait);

int StartupCount();
int UpdateCount();
int ShutdownCount();
int RegisteredItemCount();
bool Started();
// The debug level read through the caller's address at the last start-up or update (-1
// before any), and the server address of the last start-up.
int DebugLevel();
unsigned int ServerAddress();

} // namespace jorv::odx

#endif // ODXSTANDIN_H
