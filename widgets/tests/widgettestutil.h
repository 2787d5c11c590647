#ifndef WIDGETTESTUTIL_H
#define WIDGETTESTUTIL_H

// Fixtures of the widget tests: a publisher living in a thread of its own, as a plug-in's
// tags do, and helpers to bind a widget to a tag the way a form binds it.

#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <jorvmetatypes.h>
#include <jorvwidgetsubscription.h>
#include <publication.h>

#include <functional>
#include <memory>

namespace widgettest {

// Publications of one name owned by a thread of their own; every call runs in that
// thread and returns when it has finished.
class PublisherThread
{
public:
    PublisherThread()
    {
        jvl::RegisterJorvMetaTypes();
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~PublisherThread()
    {
        remove();
        m_thread.quit();
        m_thread.wait();
    }

    void run(const std::function<void()> &fn)
    {
        QMetaObject::invokeMethod(&m_context, fn, Qt::BlockingQueuedConnection);
    }

    // Publishes the tag with its first values.
    void publish(const QString &name, const JorvVArray &values, UserDataProperty property = UserDataProperty())
    {
        run([&] {
            m_publication = new jvl::Publication(nullptr, name, property, nullptr);
            JorvVArray copy = values;
            m_publication->Update(copy, 0, QVariant(QStringLiteral("test publisher")));
        });
    }

    void update(const JorvVArray &values, int index = 0)
    {
        run([&] {
            JorvVArray copy = values;
            m_publication->Update(copy, index, QVariant(QStringLiteral("test publisher")));
        });
    }

    void update(const QVariant &value, int index = 0) { update(JorvVArray{value}, index); }

    // The publisher goes away: subscribers see the publication down.
    void remove()
    {
        run([&] {
            delete m_publication;
            m_publication = nullptr;
        });
    }

    JorvVArray values()
    {
        JorvVArray stored;
        run([&] {
            if (m_publication)
                m_publication->RequestData(stored, 0, 0);
        });
        return stored;
    }

    QVariant value(int index) { const JorvVArray all = values(); return index < all.size() ? all.at(index) : QVariant(); }

    jvl::Publication *publication() const { return m_publication; }

private:
    QThread m_thread;
    QObject m_context;
    jvl::Publication *m_publication = nullptr;
};

// Binds a widget's name index to a new subscription of tag, as a form does; the
// subscription is owned by the returned pointer.
template <typename Widget>
std::unique_ptr<JorvWidgetSubscription> bind(Widget *widget, const QString &tag, int nameIndex = 0)
{
    auto subscription = std::make_unique<JorvWidgetSubscription>(nullptr, widget->objectName(), tag, 0, 0, nullptr);
    widget->setJorvSubscription(subscription.get(), nameIndex);
    subscription->Subscribe(QVariant(QStringLiteral("widget test")));
    return subscription;
}

inline JorvVArray numbers(int n, double first = 0.0)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(QVariant(first + i));
    return values;
}

} // namespace widgettest

#endif // WIDGETTESTUTIL_H
