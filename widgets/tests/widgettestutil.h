#ifndef WIDGETTESTUTIL_H
#define WIDGETTESTUTIL_H

// Fixtures of the widget tests: a publisher running in a plug-in thread, as a driver's
// tags do, and helpers to bind a widget to a tag the way a form binds it.

#include <QtCore/QThread>
#include <QtTest/QtTest>

#include "modaldialogs.h"

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/tags/publication.h>
#include <jorvwidgets/jorvwidgetsubscription.h>

#include <functional>
#include <memory>

namespace widgettest {

// A plug-in whose thread owns the publications of a test, as a driver's thread owns its
// tags. Nothing else: the test drives it from outside.
class PublisherPlugin : public jvl::PluginInterface
{
public:
    PublisherPlugin() : jvl::PluginInterface(true) {}
};

// Publications of one name owned by a running plug-in instance; every call runs in the
// plug-in's thread and returns when it has finished.
class PublisherThread
{
public:
    PublisherThread()
        : m_id(nextInstanceId())
    {
        jvl::RegisterJorvMetaTypes();
        m_plugin = new PublisherPlugin;
        m_plugin->Begin(m_id, QStringLiteral("WidgetTest"), QStringList());
    }
    ~PublisherThread()
    {
        remove();
        m_plugin->End(m_id);  // the last instance: the plug-in thread stops
        delete m_plugin;
    }

    void run(const std::function<void()> &fn)
    {
        QMetaObject::invokeMethod(m_plugin, fn, Qt::BlockingQueuedConnection);
    }

    // Publishes the tag with its first values.
    void publish(const QString &name, const JorvVArray &values, UserDataProperty property = UserDataProperty())
    {
        run([&] {
            m_publication = new jvl::Publication(m_plugin, name, property, nullptr);
            JorvVArray copy = values;
            m_publication->Update(copy, 0, QVariant(QStringLiteral("test publisher")));
        });
    }

    // Publishes the tag without values yet, as a publisher that announces its tag before
    // its first update.
    void announce(const QString &name, UserDataProperty property = UserDataProperty())
    {
        run([&] { m_publication = new jvl::Publication(m_plugin, name, property, nullptr); });
    }

    void update(const JorvVArray &values, int index = 0)
    {
        run([&] {
            JorvVArray copy = values;
            m_publication->Update(copy, index, QVariant(QStringLiteral("test publisher")));
        });
    }

    void update(const QVariant &value, int index = 0) { update(JorvVArray{value}, index); }

    // Returns once what was sent before has arrived: the updates already posted to the
    // test's thread reach the widgets, then whatever they wrote back in answer reaches the
    // publication (calls queued to one thread run in the order they were posted).
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        run([] {});
    }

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
    static UNIQUID nextInstanceId()
    {
        static UNIQUID id = 1000;
        return ++id;
    }

    const UNIQUID m_id;
    PublisherPlugin *m_plugin = nullptr;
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
