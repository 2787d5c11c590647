#ifndef JORV_HOSTSIGNALS_H
#define JORV_HOSTSIGNALS_H

#include <QtCore/QObject>

#include <functional>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

namespace jvl {

// Turns SIGTERM and SIGINT into a clean stop, so the host leaves exec() and unloads its
// plug-ins the normal way. The signal handler only writes the signal number into a socket
// pair (async-signal-safe); a QSocketNotifier in the main thread reads it and runs the
// stop action: quitting the application unless another is given (a window host closes
// its window, which unloads the plug-ins). Create one after the application object, in the
// main thread; the handlers are restored to their defaults when it is destroyed.
class HostSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit HostSignalWatcher(QObject *parent = nullptr, std::function<void()> stop = {});
    ~HostSignalWatcher() override;

    bool isActive() const { return m_notifier != nullptr; }
    // True once SIGTERM or SIGINT has arrived, even before the event loop runs: code that
    // keeps the main thread busy (loading a plug-in list) asks it between steps.
    static bool stopRequested();

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
    std::function<void()> m_stop;
};

} // namespace jvl

#endif // JORV_HOSTSIGNALS_H
