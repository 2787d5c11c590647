#ifndef JORV_HOSTSIGNALS_H
#define JORV_HOSTSIGNALS_H

#include <QtCore/QObject>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

namespace jvl {

// Turns SIGTERM and SIGINT into a clean stop of the event loop, so the host leaves exec()
// and unloads its plug-ins the normal way. The signal handler only writes the signal
// number into a socket pair (async-signal-safe); a QSocketNotifier in the main thread
// reads it and quits the application. Create one after the application object, in the
// main thread; the handlers are restored to their defaults when it is destroyed.
class HostSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit HostSignalWatcher(QObject *parent = nullptr);
    ~HostSignalWatcher() override;

    bool isActive() const { return m_notifier != nullptr; }

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace jvl

#endif // JORV_HOSTSIGNALS_H
