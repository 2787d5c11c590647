#ifndef JORV_DEMOWATCH_H
#define JORV_DEMOWATCH_H

// The figures of the demo's control loop, watched from another process over the peer link:
// every period one line with the scans seen, the 2-sigma of the mapped profile, the range of
// the setpoints and of the real feedbacks, the actuator link status and the heartbeat.

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QObject>
#include <QtCore/QString>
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
    // plug-in and watches the tags of the CD control instance; prints every period (seconds,
    // through the time scale).
    DemoWatch(const QString &destination, const QString &instance, double periodSeconds,
              QObject *parent = nullptr);
    ~DemoWatch() override;

    // The line printed now.
    QString figures() const;

private:
    void watch(const QString &suffix);
    JorvVArray values(const QString &suffix) const;
    void print();

    QString m_instance;
    std::unique_ptr<PluginLoader> m_peer;
    std::vector<std::unique_ptr<Subscription>> m_subscriptions;
    int m_scans = 0;
    QTimer m_timer;
};

} // namespace demo
} // namespace jvl

#endif // JORV_DEMOWATCH_H
