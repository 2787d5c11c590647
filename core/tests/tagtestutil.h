#ifndef JORV_TAGTESTUTIL_H
#define JORV_TAGTESTUTIL_H

// Shared fixtures of the tag tests: worker threads and a recording subscription.

#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QVariant>
#include <QtTest/QtTest>

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/tags/subscription.h>

#include <functional>
#include <memory>

namespace tagtest {

inline JorvVArray Doubles(int n, double first = 0.0)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(QVariant(first + i));
    return values;
}

// A started thread with an object living in it, on which functions run blocking.
class Worker
{
public:
    explicit Worker(const char *name)
    {
        m_thread.setObjectName(QString::fromLatin1(name));
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~Worker()
    {
        m_thread.quit();
        m_thread.wait();
    }
    QThread *thread() { return &m_thread; }
    QObject *context() { return &m_context; }
    // Runs fn in the thread and returns when it has finished.
    void run(const std::function<void()> &fn)
    {
        QMetaObject::invokeMethod(&m_context, fn, Qt::BlockingQueuedConnection);
    }
    // Returns once everything posted to the thread before this call has run: calls
    // queued to one thread run in the order they were posted.
    void sync()
    {
        run([] {});
    }
    // Creates an object in the thread (so that it lives there).
    template <typename T, typename... Args>
    T *make(Args... args)
    {
        T *object = nullptr;
        run([&] { object = new T(args...); });
        return object;
    }
    // Deletes an object in its thread.
    template <typename T>
    void destroy(T *object)
    {
        run([object] { delete object; });
    }

private:
    QThread m_thread;
    QObject m_context;
};

struct Delivery
{
    QString name;
    JorvVArray values;
    int index = 0;
    int status = 0;
    QVariant source;
    QThread *thread = nullptr;
    bool windowed = false;
};

// A subscription that records what reaches it, from whichever thread.
class Recorder : public jvl::Subscription
{
public:
    Recorder(QString name, int index = 0, int count = 0)
        : jvl::Subscription(nullptr, name, index, count, nullptr)
    {
        connect(this, &SubscriberAbstract::UserUpdateSignal, this, [this] {
            QMutexLocker locker(&m_lock);
            if (!m_deliveries.isEmpty())
                m_deliveries.last().windowed = true;
            ++m_windowed;
        });
        connect(this, &SubscriberAbstract::UserAllUpdatesSignal, this, [this] {
            QMutexLocker locker(&m_lock);
            ++m_all;
        });
    }

    void UserNotificationWithName(QString name, const JorvVArray &values, int index, int status,
                                  QVariant source) override
    {
        QMutexLocker locker(&m_lock);
        m_deliveries.append(Delivery{name, values, index, status, source,
                                     QThread::currentThread(), false});
    }
    void UserInitialUpdate(PLUGINID pluginId, JORVID entryId, UserDataProperty property) override
    {
        {
            QMutexLocker locker(&m_lock);
            ++m_announcements;
            m_lastAnnouncedId = entryId;
            m_lastAnnouncedPlugin = pluginId;
            m_property = property;
        }
        jvl::Subscription::UserInitialUpdate(pluginId, entryId, property);
    }

    int count()
    {
        QMutexLocker locker(&m_lock);
        return m_deliveries.size();
    }
    Delivery at(int i)
    {
        QMutexLocker locker(&m_lock);
        return m_deliveries.at(i);
    }
    Delivery last()
    {
        QMutexLocker locker(&m_lock);
        return m_deliveries.last();
    }
    int announcements()
    {
        QMutexLocker locker(&m_lock);
        return m_announcements;
    }
    int windowedCount()
    {
        QMutexLocker locker(&m_lock);
        return m_windowed;
    }
    int allCount()
    {
        QMutexLocker locker(&m_lock);
        return m_all;
    }
    JORVID announcedId()
    {
        QMutexLocker locker(&m_lock);
        return m_lastAnnouncedId;
    }
    PLUGINID announcedPlugin()
    {
        QMutexLocker locker(&m_lock);
        return m_lastAnnouncedPlugin;
    }
    UserDataProperty announcedProperty()
    {
        QMutexLocker locker(&m_lock);
        return m_property;
    }
    QVariant sentUserData() const { return userData(); }

private:
    QMutex m_lock;
    QList<Delivery> m_deliveries;
    int m_announcements = 0;
    int m_windowed = 0;
    int m_all = 0;
    JORVID m_lastAnnouncedId = 0;
    PLUGINID m_lastAnnouncedPlugin = 0;
    UserDataProperty m_property;
};

} // namespace tagtest

#endif // JORV_TAGTESTUTIL_H
