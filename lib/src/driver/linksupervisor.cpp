/*
 * Opens and closes a set of transports and reports what changed through signals. The per-link
 * arrays share one index with the transports, so a link keeps the position it was added at.
 * reconnect opens what is down and hands failures to release, which closes the channel and sets
 * the status bit. The owner reports finished exchanges through exchangeCompleted, and heartBeat
 * counts on the strength of them.
 */
#include "linksupervisor.h"

#include <jorvcore/base/timescale.h>

namespace jvl {

namespace {

const int kFailureBitOffset = 8;

} // namespace

LinkSupervisor::LinkSupervisor(QObject *parent) : QObject(parent)
{
    // Single-shot, because reconnect decides at its end whether another attempt follows.
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &LinkSupervisor::reconnect);
    m_heartBeatTimer.setSingleShot(false);
    connect(&m_heartBeatTimer, &QTimer::timeout, this, &LinkSupervisor::heartBeat);
}

LinkSupervisor::~LinkSupervisor()
{
    m_reconnectTimer.stop();
    m_heartBeatTimer.stop();
}

void LinkSupervisor::addLink(std::unique_ptr<LinkTransport> transport)
{
    // A fault of the transport's own (settings that name no channel) repeats with every
    // attempt: its lines are thinned like the set-up lines, per link.
    const int link = count() + 1;
    transport->setFaultReport([this, link](const QString &kind, const QString &text) {
        logRepeated(QStringLiteral("%1 #%2").arg(kind).arg(link), text);
    });
    // The four containers must grow together, or one link's index would mean different links in
    // them.
    m_transports.push_back(std::move(transport));
    m_connected.append(false);
    m_held.append(false);
    m_failures.append(0);
}

int LinkSupervisor::count() const
{
    return int(m_transports.size());
}

LinkTransport *LinkSupervisor::transport(int link) const
{
    return link >= 0 && link < count() ? m_transports[size_t(link)].get() : nullptr;
}

void LinkSupervisor::setLog(LogFunction log)
{
    m_log = std::move(log);
}

void LinkSupervisor::log(int level, const QString &text) const
{
    if (m_log)
        m_log(level, text);
}

void LinkSupervisor::logRepeated(const QString &kind, const QString &text)
{
    const QString line = m_repeatedLines.take(kind, text);
    if (!line.isNull())
        log(1, line);
}

void LinkSupervisor::setSimulated(bool simulated)
{
    m_simulated = simulated;
}

// Changes the flags alone: no channel is opened, no status bit set, no signal emitted. release
// still passes over a link marked here that holds no channel.
void LinkSupervisor::setAllConnected(bool connected)
{
    for (bool &c : m_connected)
        c = connected;
}

bool LinkSupervisor::isConnected(int link) const
{
    return link >= 0 && link < m_connected.size() && m_connected[link];
}

bool LinkSupervisor::anyConnected() const
{
    for (bool connected : m_connected) {
        if (connected)
            return true;
    }
    return false;
}

bool LinkSupervisor::anyReleased() const
{
    for (bool connected : m_connected) {
        if (!connected)
            return true;
    }
    return false;
}

const JorvBoolArray &LinkSupervisor::connectedStates() const
{
    return m_connected;
}

void LinkSupervisor::release(int link)
{
    // m_held decides, not m_connected: an attempt that did not reach the device may still have a
    // channel to close.
    if (link < 0 || link >= count() || !m_held[link])
        return;
    LinkTransport *t = transport(link);
    logRepeated(QStringLiteral("release #%1").arg(link + 1),
                QStringLiteral("releasing %1 link #%2 to: %3").arg(t->protocol()).arg(link + 1).arg(t->address()));
    t->close();
    // Both flags fall before linkReleased goes out, so a slot that releases the same link again
    // returns at the guard above.
    m_held[link] = false;
    m_connected[link] = false;
    // While another link is up, the last exchange still counts as a sign of life; without any, the
    // heartbeat waits for a new one.
    if (!anyConnected())
        m_lastExchange.invalidate();
    setStatusBit(link, true);
    emit linkReleased(link);
    publishState();
}

void LinkSupervisor::releaseAll()
{
    for (int i = 0; i < count(); ++i)
        release(i);
}

void LinkSupervisor::reconnect()
{
    if (m_simulated)
        return;
    QVector<int> up;
    for (int i = 0; i < count(); ++i) {
        LinkTransport *t = transport(i);
        // Both must hold: a link still marked connected whose transport has closed is opened
        // again.
        if (m_connected[i] && t->isOpen())
            continue;
        // A device that stays away gives a handful of these, with their count.
        const QString attempt = QStringLiteral("set-up #%1").arg(i + 1);
        const QString failure = QStringLiteral("set-up failed #%1").arg(i + 1);
        logRepeated(attempt, QStringLiteral("setting up %1 link #%2 to: %3").arg(t->describe()).arg(i + 1)
                                 .arg(t->address()));
        const LinkTransport::OpenResult result = t->open();
        // Bad settings leave nothing to close. After any other result, even a failed one, the
        // channel is held until release closes it.
        m_held[i] = result != LinkTransport::OpenResult::BadSettings;
        if (result == LinkTransport::OpenResult::Opened) {
            // The set-up, failure and release lines of a link that drops again after a few
            // exchanges stay one run: they end once exchanges went on without them
            // (exchangeCompleted).
            m_connected[i] = true;
            up.append(i);
        } else {
            logRepeated(failure, QStringLiteral("setting up %1 link #%2 FAILED: could not connect to device!")
                                     .arg(t->protocol()).arg(i + 1));
            release(i);
        }
        // release sets this bit too, but not for a link it passes over, such as one with bad
        // settings.
        setStatusBit(i, !m_connected[i]);
    }
    publishState();

    // Slots of linksUp run inside the emit and may release links, so anyReleased is asked after
    // it. armReconnect then leaves a timer that is already running alone, while restartReconnect
    // begins the full interval again.
    if (!up.isEmpty()) {
        emit linksUp(up);
        // A link that failed beside working ones is tried again on its own.
        if (anyReleased())
            armReconnect();
    } else {
        restartReconnect();
    }
}

void LinkSupervisor::setRetryInterval(int milliseconds)
{
    m_retryInterval = milliseconds;
}

int LinkSupervisor::retryInterval() const
{
    return m_retryInterval;
}

// The interval arrives unscaled and is scaled once, here; a running timer starts over.
void LinkSupervisor::startReconnect(int milliseconds)
{
    m_reconnectTimer.start(ScaledInterval(milliseconds));
}

void LinkSupervisor::restartReconnect()
{
    if (m_retryInterval > 0)
        startReconnect(m_retryInterval);
}

void LinkSupervisor::armReconnect()
{
    if (!m_simulated && m_retryInterval > 0 && !m_reconnectTimer.isActive())
        startReconnect(m_retryInterval);
}

void LinkSupervisor::stopReconnect()
{
    m_reconnectTimer.stop();
}

bool LinkSupervisor::isReconnectPending() const
{
    return m_reconnectTimer.isActive();
}

unsigned int LinkSupervisor::statusBits() const
{
    return m_statusBits;
}

void LinkSupervisor::setStatusBits(unsigned int bits)
{
    m_statusBits = bits;
}

void LinkSupervisor::setStatusBit(int bit, bool set)
{
    // Shifting a 32-bit word by a negative count or by 32 and more is undefined, so such bits are
    // dropped first.
    if (bit < 0 || bit > 31)
        return;
    if (set)
        m_statusBits |= 1u << bit;
    else
        m_statusBits &= ~(1u << bit);
}

int LinkSupervisor::failureBitOffset() const
{
    return kFailureBitOffset;
}

int LinkSupervisor::failures(int link) const
{
    return m_failures.value(link);
}

void LinkSupervisor::countFailure(int link)
{
    if (link >= 0 && link < m_failures.size())
        ++m_failures[link];
}

void LinkSupervisor::resetFailures()
{
    for (int &failures : m_failures)
        failures = 0;
}

// Index 2 gets bit 8 + 2 = 10 (mask 0x400), set from one failure on and cleared at none. The
// counts themselves stay until resetFailures.
void LinkSupervisor::markFailureBits()
{
    for (int i = 0; i < m_failures.size(); ++i)
        setStatusBit(kFailureBitOffset + i, m_failures[i] >= 1);
}

void LinkSupervisor::startHeartBeat(int milliseconds, int limit)
{
    m_heartBeatLimit = limit;
    m_heartBeatTimer.start(ScaledInterval(milliseconds));
}

void LinkSupervisor::stopHeartBeat()
{
    m_heartBeatTimer.stop();
}

void LinkSupervisor::setHeartBeatGate(std::function<bool()> gate)
{
    m_heartBeatGate = std::move(gate);
}

int LinkSupervisor::heartBeatValue() const
{
    return m_heartBeat;
}

void LinkSupervisor::resetHeartBeat()
{
    m_heartBeat = 0;
}

void LinkSupervisor::exchangeCompleted()
{
    m_lastExchange.start();
    m_repeatedLines.endQuiet();
}

void LinkSupervisor::setExchangeWindow(int milliseconds)
{
    m_exchangeWindow = milliseconds > 0 ? ScaledInterval(milliseconds) : 0;
}

// A window of 0 sets no age limit: the exchange stays recent until heartBeat or the release of the
// last connected link invalidates it. Otherwise an exchange exactly as old as the window still
// counts.
bool LinkSupervisor::exchangeRecent() const
{
    return m_lastExchange.isValid() && (m_exchangeWindow == 0 || m_lastExchange.elapsed() <= m_exchangeWindow);
}

void LinkSupervisor::heartBeat()
{
    if (!m_simulated && !exchangeRecent())
        return;
    if (m_heartBeatGate && !m_heartBeatGate())
        return;
    // Without a window, one exchange pays for one count. It is used up only after the gate agreed,
    // so a refused beat leaves it for the next.
    if (m_exchangeWindow == 0)
        m_lastExchange.invalidate();
    // The limit itself is reached before the wrap: with a limit of 3 the values run 1, 2, 3, 0.
    if (++m_heartBeat > m_heartBeatLimit)
        m_heartBeat = 0;
    emit heartBeatChanged(m_heartBeat);
}

void LinkSupervisor::publishState()
{
    emit stateChanged();
}

} // namespace jvl
