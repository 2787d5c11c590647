#ifndef JORV_LINKGROUP_P_H
#define JORV_LINKGROUP_P_H

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace jvl {

class TcpTransportMedia;

namespace Internal {

// What the links of one peer manager share: bounds on the bytes all of them hold
// unsent and hold of frames begun, and the counts of the links that ended for each reason, which keep a flood of
// links to a handful of lines. Used in the manager's thread only. Each transport holds
// it shared, so it outlasts a link deleted after its manager.
class LinkGroup
{
public:
    // 0 leaves the sum unbounded.
    void setMaxUnsentBytes(qint64 bytes) { m_maxUnsent = bytes; }
    qint64 maxUnsentBytes() const { return m_maxUnsent; }
    void setMaxReceiveBytes(qint64 bytes) { m_maxReceive = bytes; }
    qint64 maxReceiveBytes() const { return m_maxReceive; }

    void join(TcpTransportMedia *link);
    void leave(TcpTransportMedia *link);

    // Bytes all links hold unsent.
    qint64 unsentBytes() const;
    // Whether a link holding `held` bytes unsent may not take `adding` more: only while
    // the sum would pass its bound, and only a link holding more than its share of it,
    // so that links whose peers read are not closed for those whose peers do not.
    bool overShare(qint64 held, qint64 adding) const;

    // Bytes all links hold of frames that have begun to arrive.
    qint64 receivedBytes() const;
    // Whether a link holding `held` bytes of a begun frame holds too much: only while the
    // sum passes its bound, and only a link holding more than its share of it.
    bool overReceiveShare(qint64 held) const;

    // Counts one more link that ends for the reason; gives its number.
    quint64 countEnd(int reason);

private:
    QVector<TcpTransportMedia *> m_links;
    qint64 m_maxUnsent = 0;
    qint64 m_maxReceive = 0;
    QVector<quint64> m_ends;
};

// Hands memory that was freed back to the system from the context's event loop, once what
// is closing now has let go of it: a link that held many unsent bytes leaves the
// allocator holding them otherwise.
void ReturnFreedMemorySoon(QObject *context);

} // namespace Internal
} // namespace jvl

#endif // JORV_LINKGROUP_P_H
