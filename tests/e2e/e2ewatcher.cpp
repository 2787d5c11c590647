/*
 * Follows tags of another host from inside the test process. PeerWatcher adds a connection point
 * to the process-wide cloud and keeps one TagWatch per tag name; a TagWatch subscribes to its tag
 * and stores a snapshot of the whole array at each update signal. The wait methods process events
 * on the calling thread between checks.
 */
#include "e2ewatcher.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/tags/staticsubscription.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>

namespace e2e {

TagWatch::TagWatch(const QString &name)
    : m_name(name), m_subscription(std::make_unique<jvl::StaticSubscription>(nullptr, name))
{
    // Connected before Subscribe, so an update signalled while subscribing is not missed.
    connect(m_subscription.get(), &jvl::SubscriberAbstract::UserAllUpdatesSignal, this,
            [this](const QString &, const JorvVArray &, int, const QVariant &) { m_history.append(values()); });
    m_subscription->Subscribe(QStringLiteral("e2e watcher"));
}

TagWatch::~TagWatch() = default;

JorvVArray TagWatch::values() const
{
    JorvVArray all;
    m_subscription->Fetch(0, m_subscription->Count(), all);
    return all;
}

bool TagWatch::waitFor(const std::function<bool(const JorvVArray &)> &test, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The test runs before the deadline is looked at, so values that already fit succeed even with
    // a timeout of 0.
    while (!test(values())) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

bool TagWatch::waitForUpdates(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Counts the whole history, not the updates since this call: after 3 updates, waiting for one
    // more takes n = 4.
    while (m_history.size() < n) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

void TagWatch::write(int index, const JorvVArray &values)
{
    JorvVArray copy = values;
    m_subscription->RequestUpdate(copy, index);
}

PeerWatcher::PeerWatcher(quint16 port)
{
    jvl::UCON::MultiPeer::InstallAsPeerPlugin(jvl::PropagateCloudInstance());
    m_link = jvl::PropagateCloudInstance()->AddPeerConnectionPoint(QStringLiteral("DEST=127.0.0.1:%1").arg(port));
}

PeerWatcher::~PeerWatcher()
{
    // Pointers handed out by watch() are invalid from here on.
    qDeleteAll(m_watches);
    m_watches.clear();
    jvl::PropagateCloudInstance()->DisablePeerPossibilities();
}

TagWatch *PeerWatcher::watch(const QString &name)
{
    TagWatch *&watch = m_watches[name];
    if (!watch)
        watch = new TagWatch(name);
    return watch;
}

} // namespace e2e
