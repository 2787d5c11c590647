#ifndef JORV_ACCEPTRECOVERY_H
#define JORV_ACCEPTRECOVERY_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QString>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTimer;
QT_END_NAMESPACE

namespace jvl {

// Keeps a listening socket accepting through descriptor exhaustion. When the process has
// no descriptor left, Qt's server either stops accepting for good (it reports an accept
// error) or tries again at every turn of the event loop, burning the processor. Every
// CheckMs (through the time scale) this looks whether connections wait while no
// descriptor is free: then it pauses the server, and resumes it once one is free again.
// The first line of such a spell says how many connections wait; its end is logged with
// its length; spells themselves are logged as the 1st, 10th, 100th... The links already
// served go on meanwhile, and connections that wait stay in the system's queue.
// A child of the server, in its thread.
class JORV3CORE_EXPORT AcceptRecovery : public QObject
{
    Q_OBJECT
public:
    typedef const QLoggingCategory &(*LogCategory)();

    static constexpr int CheckMs = 1000;

    // logName begins the lines ("Peer link: cannot accept ..."), which go to the category.
    AcceptRecovery(QTcpServer *server, const QString &logName, LogCategory category);

    // Whether accepting is paused until a descriptor is free.
    bool isWaiting() const { return m_waiting; }

private:
    void check();
    void pause(const QString &why);
    void resume();

    QTcpServer *m_server;
    QTimer *m_timer;
    QString m_logName;
    LogCategory m_category;
    bool m_waiting = false;
    bool m_logged = false;  // this spell's first line was written
    quint64 m_spells = 0;
    QElapsedTimer m_since;  // start of this spell
};

} // namespace jvl

#endif // JORV_ACCEPTRECOVERY_H
