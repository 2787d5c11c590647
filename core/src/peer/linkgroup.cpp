/*
 * Sums are taken afresh from the links at each question, so there is no running total to keep in
 * step. The links are not owned: each must leave before it is destroyed.
 */
#include "linkgroup_p.h"

#include <jorvcore/peer/tcptransportmedia.h>

#include <QtCore/QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace jvl {
namespace Internal {

void LinkGroup::join(TcpTransportMedia *link)
{
    if (!m_links.contains(link))
        m_links.append(link);
}

void LinkGroup::leave(TcpTransportMedia *link)
{
    m_links.removeAll(link);
}

qint64 LinkGroup::unsentBytes() const
{
    qint64 sum = 0;
    for (const TcpTransportMedia *link : m_links)
        sum += link->bytesToWrite();
    return sum;
}

bool LinkGroup::overShare(qint64 held, qint64 adding) const
{
    // With a bound of 1000 and four links, one that would reach 250 passes whatever the others
    // hold; one reaching 300 is over only if the sum passes 1000.
    if (m_maxUnsent <= 0 || m_links.isEmpty() || held + adding <= m_maxUnsent / m_links.size())
        return false;
    return unsentBytes() + adding > m_maxUnsent;
}

qint64 LinkGroup::receivedBytes() const
{
    qint64 sum = 0;
    for (const TcpTransportMedia *link : m_links)
        sum += link->receivedBytes();
    return sum;
}

bool LinkGroup::overReceiveShare(qint64 held) const
{
    if (m_maxReceive <= 0 || m_links.isEmpty() || held <= m_maxReceive / m_links.size())
        return false;
    return receivedBytes() > m_maxReceive;
}

quint64 LinkGroup::countEnd(int reason)
{
    // The reason is used as an index, so it must not be negative; new places start at zero.
    if (reason >= m_ends.size())
        m_ends.resize(reason + 1);
    return ++m_ends[reason];
}

void ReturnFreedMemorySoon(QObject *context)
{
#if defined(__GLIBC__)
    // Dropped if the context is destroyed first.
    QTimer::singleShot(0, context, [] { malloc_trim(0); });
#else
    Q_UNUSED(context)
#endif
}

} // namespace Internal
} // namespace jvl
