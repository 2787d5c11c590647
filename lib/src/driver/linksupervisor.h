#ifndef JORV_LINKSUPERVISOR_H
#define JORV_LINKSUPERVISOR_H

#include <jorvlib/driverarrays.h>
#include <jorvlib/transport.h>

#include <jorvcore/base/logtext.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QVector>

#include <functional>
#include <memory>
#include <vector>

namespace jvl {

// Keeps a driver's links up: each link is one transport with a connected state. A link
// that goes down is released on its own and retried by the reconnect timer while the
// others keep working. Also keeps the link status word (bit n: link n released, bit
// failureBitOffset() + n: link n had failures in the last cycle) and per-link failure
// counts, and the heartbeat: it counts seconds only while exchanges with the device complete
// (an open channel that nobody answers on is no sign of life).
//
// Every period passes through the core's time scale. Lives in the driver's thread; the
// signals are emitted synchronously from the calls that cause them.
class JORV3LIB_EXPORT LinkSupervisor : public QObject
{
    Q_OBJECT

public:
    using LogFunction = std::function<void(int level, const QString &text)>;

    explicit LinkSupervisor(QObject *parent = nullptr);
    ~LinkSupervisor() override;

    // Takes the transport; links are numbered in the order they are added. The transport's
    // fault lines go to logRepeated.
    void addLink(std::unique_ptr<LinkTransport> transport);
    int count() const;
    LinkTransport *transport(int link) const;

    // Log lines go here at the given verbose level (1 set-up and release lines).
    void setLog(LogFunction log);
    void log(int level, const QString &text) const;
    // A line of a kind that a fault repeats, at level 1: the 1st, 10th, 100th... with the count.
    void logRepeated(const QString &kind, const QString &text);

    // Simulated links are never opened: the reconnect does nothing and is never armed.
    void setSimulated(bool simulated);
    void setAllConnected(bool connected);

    bool isConnected(int link) const;
    bool anyConnected() const;
    bool anyReleased() const;
    const JorvBoolArray &connectedStates() const;

    // Gives the link's transport back: the link counts as released and linkReleased() is
    // emitted. Nothing happens to a link that holds no channel.
    void release(int link);
    void releaseAll();

    // Reconnect timer. The retry interval (ms, 0 or less: no retries) is the period of
    // the retries after failed attempts.
    void setRetryInterval(int milliseconds);
    int retryInterval() const;
    void startReconnect(int milliseconds);
    // Starts the timer over with the retry interval, if there is one.
    void restartReconnect();
    // Starts the timer with the retry interval unless it runs or the links are simulated.
    void armReconnect();
    void stopReconnect();
    bool isReconnectPending() const;

    unsigned int statusBits() const;
    void setStatusBits(unsigned int bits);
    // Bits beyond the word are not kept.
    void setStatusBit(int bit, bool set);
    int failureBitOffset() const;

    int failures(int link) const;
    void countFailure(int link);
    void resetFailures();
    // Sets each link's failure bit from its count.
    void markFailureBits();

    // Heartbeat: every period (scaled) heartBeat() runs; it counts only while an exchange
    // with the device (a request answered, a reply taken) completed within the exchange
    // window, or the links are simulated, and the gate (if any) says yes; it wraps to 0
    // after limit.
    void startHeartBeat(int milliseconds, int limit);
    void stopHeartBeat();
    void setHeartBeatGate(std::function<bool()> gate);
    // The driver calls this for every exchange that completed with its device.
    void exchangeCompleted();
    // How long (ms, scaled) a completed exchange keeps the heartbeat counting: a driver
    // gives its poll cycle plus its link time-out. 0: only until the next count.
    void setExchangeWindow(int milliseconds);
    bool exchangeRecent() const;
    int heartBeatValue() const;
    void resetHeartBeat();

    // Emits stateChanged(), for the driver to publish the connected states and status bits.
    void publishState();

public slots:
    // Opens every released link; the links that come up are reported by linksUp(). While
    // some links stay released the timer is armed again.
    void reconnect();
    void heartBeat();

signals:
    void linksUp(const QVector<int> &links);
    void linkReleased(int link);
    void stateChanged();
    void heartBeatChanged(int value);

private:
    std::vector<std::unique_ptr<LinkTransport>> m_transports;
    JorvBoolArray m_connected;
    QVector<bool> m_held;      // a channel is set up, maybe without reaching the device
    QVector<int> m_failures;
    unsigned int m_statusBits = 0;
    bool m_simulated = false;
    int m_retryInterval = 0;
    QTimer m_reconnectTimer;
    QTimer m_heartBeatTimer;
    int m_heartBeat = 0;
    int m_heartBeatLimit = 0;
    std::function<bool()> m_heartBeatGate;
    QElapsedTimer m_lastExchange;  // invalid: none since the start, a release or the last count
    qint64 m_exchangeWindow = 0;   // ms, scaled
    LogFunction m_log;
    RepeatedLines m_repeatedLines;  // the set-up lines of links that stay unreachable
};

} // namespace jvl

#endif // JORV_LINKSUPERVISOR_H
