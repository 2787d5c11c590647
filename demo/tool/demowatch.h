#ifndef JORV_DEMOWATCH_H
#define JORV_DEMOWATCH_H

// The figures of the demo's control loops, watched from another process over the peer link:
// every period one line per CD control instance with the scans seen, the 2-sigma of the
// mapped profile, the range of the setpoints and of the real feedbacks, the actuator link
// status and the heartbeat. With one instance the line is "demo: scans ...", with several
// "demo: <instance>: scans ...".

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <memory>
#include <vector>

namespace jvl {

class PluginLoader;
class Subscription;

namespace demo {

class DemoWatch : public QObject
{
    Q_OBJECT

public:
    // Joins the host serving at destination ("127.0.0.1:4801") through the multi-peer
    // plug-in and watches the tags of the CD control instances; prints every period
    // (seconds, through the time scale).
    DemoWatch(const QString &destination, const QStringList &instances, double periodSeconds,
              QObject *parent = nullptr);
    ~DemoWatch() override;

    // The figures of one instance now.
    QString figures(int loop) const;

private:
    struct Loop
    {
        QString instance;
        int scans = 0;
    };

    void watch(const QString &tag);
    JorvVArray values(const Loop &loop, const char *suffix) const;
    void print();

    std::unique_ptr<PluginLoader> m_peer;
    std::vector<std::unique_ptr<Subscription>> m_subscriptions;
    std::vector<Loop> m_loops;
    QTimer m_timer;
};

} // namespace demo
} // namespace jvl

#endif // JORV_DEMOWATCH_H
