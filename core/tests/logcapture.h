#ifndef JORV_TEST_LOGCAPTURE_H
#define JORV_TEST_LOGCAPTURE_H

// Keeps every line logged in a test process, from any thread, and passes it on to the
// handler that was installed before. Install once, in initTestCase.

#include <QtCore/QMutex>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

namespace logcapture {

struct State
{
    QMutex lock;
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

inline State &state()
{
    static State s;
    return s;
}

inline void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker locker(&state().lock);
        state().lines << text;
    }
    if (state().previous)
        state().previous(type, context, text);
}

inline void install()
{
    state().previous = qInstallMessageHandler(handler);
}

// A copy of the lines logged so far, from the first-th on.
inline QStringList lines(int first = 0)
{
    QMutexLocker locker(&state().lock);
    return state().lines.mid(first);
}

inline int count()
{
    QMutexLocker locker(&state().lock);
    return state().lines.size();
}

} // namespace logcapture

#endif // JORV_TEST_LOGCAPTURE_H
