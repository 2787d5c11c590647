#ifndef JORV_UNFITELEMENTS_H
#define JORV_UNFITELEMENTS_H

// The elements of one block (or tag) that a peer fetches whose value gave no word when they
// were last fetched: a driver thins the block's line while any is held and ends its run once
// none is. The peer fetches in rounds, one job per window of the block, and may change its
// windows at any time: an element that the last whole round did not fetch leaves the set,
// since nothing asks for it any more, so that the next value that gives no word starts a
// fresh run rather than counting on in one that never ends. A round ends when one of its
// jobs comes again.

#include <QtCore/QHash>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QtGlobal>

#include <iterator>

namespace jvl {

class UnfitElements
{
public:
    // Distinct jobs in a round at most: a peer that never repeats one (every window new) has
    // its round ended here, so that the round stays bounded.
    static constexpr int kMaxRoundJobs = 256;

    // The job that names a window: two numbers of the request (offset and size, start and
    // end), the same for each fetch of the window.
    static quint64 Job(int a, int b) { return (quint64(quint32(a)) << 32) | quint32(b); }

    // A job fetches `count` elements from `first` on. When the job was in the round already
    // (or the round is full) the round is whole: the held elements none of its jobs fetched
    // leave the set, and a new round begins with this job. Called before the job's elements
    // are marked (Fits, Unfit).
    void Fetched(quint64 job, int first, int count)
    {
        if (m_round.contains(job) || m_round.size() >= kMaxRoundJobs) {
            for (auto it = m_unfit.begin(); it != m_unfit.end();)
                it = InRound(*it) ? std::next(it) : m_unfit.erase(it);
            m_round.clear();
        }
        m_round.insert(job, qMakePair(first, qMax(0, count)));
    }
    // An element of the job gave its word, or gave none.
    void Fits(int element) { m_unfit.remove(element); }
    void Unfit(int element) { m_unfit.insert(element); }
    bool IsEmpty() const { return m_unfit.isEmpty(); }

private:
    bool InRound(int element) const
    {
        for (const QPair<int, int> &w : m_round) {
            if (element >= w.first && element - w.first < w.second)
                return true;
        }
        return false;
    }

    QSet<int> m_unfit;
    QHash<quint64, QPair<int, int>> m_round;  // the jobs of the round so far: first element and count
};

} // namespace jvl

#endif // JORV_UNFITELEMENTS_H
