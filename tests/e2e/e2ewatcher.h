#ifndef JORV_E2EWATCHER_H
#define JORV_E2EWATCHER_H

// The test process as a second host: it joins a host's peer server on loopback through the
// core's built-in peer link and watches tags of that host, keeping every update it
// receives. Construct one per test process, after DaemonHost::start.
//
//     e2e::PeerWatcher watcher(daemon.peerPort());
//     e2e::TagWatch *setpoints = watcher.watch("CD1.Actuator.Setpoint.Array");
//     QVERIFY(setpoints->waitFor([](const JorvVArray &v) { return v.size() == 12; }, 60000));

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace jvl {
class StaticSubscription;
}

namespace e2e {

// One watched tag: its values as they stand after each update received.
class TagWatch : public QObject
{
    Q_OBJECT

public:
    explicit TagWatch(const QString &name);
    ~TagWatch() override;

    QString name() const { return m_name; }
    // The whole array as it stands now (empty before the first update).
    JorvVArray values() const;
    // The whole array after each update, oldest first.
    const QList<JorvVArray> &history() const { return m_history; }
    // Runs the event loop until the values satisfy the test, or the time is up.
    bool waitFor(const std::function<bool(const JorvVArray &)> &test, int timeoutMs);
    // Waits until at least n updates have arrived.
    bool waitForUpdates(int n, int timeoutMs);
    // A write request, as a form on this host makes it.
    void write(int index, const JorvVArray &values);

private:
    QString m_name;
    std::unique_ptr<jvl::StaticSubscription> m_subscription;
    QList<JorvVArray> m_history;
};

class PeerWatcher
{
public:
    // Joins the peer server on 127.0.0.1:port.
    explicit PeerWatcher(quint16 port);
    // Leaves the peer link.
    ~PeerWatcher();

    PeerWatcher(const PeerWatcher &) = delete;
    PeerWatcher &operator=(const PeerWatcher &) = delete;

    // Starts watching a tag of the other host by its full name (owned by the watcher; the
    // same object for the same name). Watching may begin before the name is offered.
    TagWatch *watch(const QString &name);

private:
    UNIQUID m_link = -1;
    QMap<QString, TagWatch *> m_watches;  // owned
};

} // namespace e2e

#endif // JORV_E2EWATCHER_H
