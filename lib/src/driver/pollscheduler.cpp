/*
 * Walks through the unit numbers in a ring, one per timer shot, and leaves the work of each unit
 * to the slots of stepDue. The link supervisor is borrowed, not owned, and decides whether another
 * shot follows.
 */
#include "pollscheduler.h"

#include "linksupervisor.h"

#include <jorvcore/base/timescale.h>

namespace jvl {

PollScheduler::PollScheduler(LinkSupervisor *links, QObject *parent) : QObject(parent), m_links(links)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(ScaledInterval(m_period));
    connect(&m_timer, &QTimer::timeout, this, &PollScheduler::step);
}

PollScheduler::~PollScheduler()
{
    m_timer.stop();
}

void PollScheduler::setUnitCount(int units)
{
    m_units = units;
}

int PollScheduler::unitCount() const
{
    return m_units;
}

// Setting the interval of a running QTimer restarts it, so a pending shot then comes one new
// period from now, even if it was waiting out a cycle rest.
void PollScheduler::setPeriod(int milliseconds)
{
    m_period = milliseconds;
    m_timer.setInterval(ScaledInterval(m_period));
}

int PollScheduler::period() const
{
    return m_period;
}

void PollScheduler::setCycleRest(int milliseconds)
{
    m_cycleRest = milliseconds;
}

int PollScheduler::currentUnit() const
{
    return m_current;
}

void PollScheduler::restart()
{
    m_current = 0;
    start(m_period);
}

void PollScheduler::start(int milliseconds)
{
    m_timer.start(ScaledInterval(milliseconds));
}

void PollScheduler::stop()
{
    m_timer.stop();
}

bool PollScheduler::isActive() const
{
    return m_timer.isActive();
}

void PollScheduler::step()
{
    int unit = m_current;
    if (unit < 0 || unit >= m_units) {
        const LinkTransport *first = m_links->transport(0);
        m_links->log(1, QStringLiteral("%1 INVALID current unit %2, resetting current unit to #1..")
                            .arg(first ? first->protocol() : QString()).arg(unit + 1));
        unit = 0;
    }
    emit stepDue(unit);

    // With 3 units, unit 2 gives 3, which wraps to 0 before cycleEnded is emitted.
    m_current = unit + 1;
    if (m_current >= m_units) {
        m_current = 0;
        emit cycleEnded();
    }
    m_links->publishState();

    // Asked last, because the slots above may have released links. With period 100, rest 500 and 3
    // units the waits are 100, 100, 500.
    if (!m_links->isReconnectPending() || m_links->anyConnected())
        start(m_current == 0 && m_cycleRest >= 0 ? m_cycleRest : m_period);
}

} // namespace jvl
