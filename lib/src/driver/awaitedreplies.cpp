#include "awaitedreplies.h"

namespace jvl {

namespace {

// Far more requests than a batch of a link holds: older ones will not be answered now.
constexpr int kMaxOverdue = 512;

} // namespace

void AwaitedReplies::sent(const QString &key)
{
    expire();
    m_open = key;
    m_isOpen = true;
}

void AwaitedReplies::expire()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    if (m_open.isEmpty())
        return;
    m_overdue.append(m_open);
    if (m_overdue.size() > kMaxOverdue)
        m_overdue.removeFirst();
}

AwaitedReplies::Verdict AwaitedReplies::take(const QString &key)
{
    const int overdue = key.isEmpty() || (m_isOpen && key == m_open) ? -1 : m_overdue.indexOf(key);
    if (overdue >= 0) {
        m_overdue.erase(m_overdue.begin(), m_overdue.begin() + overdue + 1);
        return Late;
    }
    m_overdue.clear();
    m_isOpen = false;
    return Answer;
}

void AwaitedReplies::clear()
{
    m_overdue.clear();
    m_isOpen = false;
}

} // namespace jvl
