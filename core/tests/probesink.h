#ifndef JORV_TST_PROBESINK_H
#define JORV_TST_PROBESINK_H

// The test side of the probe plug-ins (testplugins/probe.h): collects their records from
// any thread, opens the gate that holds a Load back, and keeps what plug-ins leave behind.

#include "testplugins/probe.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QSemaphore>
#include <QtCore/QStringList>

class ProbeSink : public QObject
{
    Q_OBJECT

public:
    struct Event
    {
        QString op;
        int id;
        QString thread;
        QString root;
        QString detail;
    };

    void install()
    {
        QCoreApplication::instance()->setProperty(probe::SinkProperty, QVariant::fromValue<QObject *>(this));
    }

    Q_INVOKABLE void record(QString op, int id, QString thread, QString root, QString detail)
    {
        QMutexLocker locker(&m_lock);
        m_events.append({op, id, thread, root, detail});
    }
    Q_INVOKABLE void waitGate() { m_gate.tryAcquire(1, 30000); }
    Q_INVOKABLE void keep(QObject *object)
    {
        QMutexLocker locker(&m_lock);
        m_kept.append(object);
    }

    void openGate() { m_gate.release(); }

    QList<Event> events() const
    {
        QMutexLocker locker(&m_lock);
        return m_events;
    }
    // "op@thread" of every record of one instance, in order.
    QStringList steps(int id) const
    {
        QStringList out;
        for (const Event &e : events())
            if (e.id == id)
                out.append(e.op + QLatin1Char('@') + e.thread);
        return out;
    }
    // "detail@thread" of every record of one operation and instance.
    QStringList details(const QString &op, int id) const
    {
        QStringList out;
        for (const Event &e : events())
            if (e.op == op && e.id == id)
                out.append(e.detail + QLatin1Char('@') + e.thread);
        return out;
    }
    int count(const QString &op) const
    {
        int n = 0;
        for (const Event &e : events())
            n += e.op == op;
        return n;
    }
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_events.clear();
    }
    void deleteKept()
    {
        QList<QObject *> kept;
        {
            QMutexLocker locker(&m_lock);
            kept.swap(m_kept);
        }
        qDeleteAll(kept);
    }

private:
    mutable QMutex m_lock;
    QList<Event> m_events;
    QList<QObject *> m_kept;
    QSemaphore m_gate;
};

#endif // JORV_TST_PROBESINK_H
