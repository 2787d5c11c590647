// The process-wide block cache of the CD control matrix used from the threads
// of several CD control instances at once: no block is handed out twice, the
// live count balances, and shared blocks copied across threads stay intact.

#include <matrix.h>
#include <matrix_p.h>

#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using cdcontrol::matrix;

namespace {

// Blocks currently held by some thread. A block handed out while another
// thread still holds it fails the insertion.
class HeldBlocks
{
public:
    bool take(const void *block)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_blocks.insert(block).second;
    }
    void give(const void *block)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_blocks.erase(block);
    }

private:
    std::mutex m_lock;
    std::set<const void *> m_blocks;
};

bool holds(const matrix &m, double value)
{
    for (std::uint32_t r = 0; r < m.rows(); ++r)
        for (std::uint32_t c = 0; c < m.cols(); ++c)
            if (m.at(r, c) != value)
                return false;
    return true;
}

} // namespace

class tst_CdMatrixThreads : public QObject
{
    Q_OBJECT

private slots:
    void noBlockHandedOutTwice();
    void sharedBlocksAcrossThreads();
};

void tst_CdMatrixThreads::noBlockHandedOutTwice()
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    HeldBlocks held;
    std::atomic<int> duplicates{0};
    std::atomic<int> corrupted{0};
    std::atomic<int> dirty{0};

    auto worker = [&](int id) {
        // Few shapes, so that the threads keep trading blocks through the cache.
        const std::uint32_t shapes[][2] = {{3, 3}, {4, 4}, {3, 3}, {2, 5}};
        std::vector<std::unique_ptr<matrix>> mine;
        for (int round = 0; round < kRounds; ++round) {
            const auto &shape = shapes[(round + id) % 4];
            auto m = std::make_unique<matrix>(shape[0], shape[1]);
            if (!held.take(cdcontrol::matrixBlockId(*m)))
                ++duplicates;
            if (!holds(*m, 0.0))
                ++dirty;  // a new matrix must come zeroed, also from the cache
            const double tag = id * 1000000.0 + round;
            m->slice(0, std::size_t(shape[0]) * shape[1], 1) = tag;
            mine.push_back(std::move(m));

            // Release some in a varying order, checking they still hold their tag.
            if (mine.size() > 5 || round % 7 == 0) {
                const std::size_t victim = std::size_t(round) % mine.size();
                matrix &v = *mine[victim];
                const double expected = v.at(0, 0);
                if (!holds(v, expected) || std::fmod(expected, 1000000.0) > kRounds
                    || int(expected / 1000000.0) != id)
                    ++corrupted;
                held.give(cdcontrol::matrixBlockId(v));
                mine.erase(mine.begin() + std::ptrdiff_t(victim));
            }
        }
        for (auto &m : mine) {
            if (!holds(*m, m->at(0, 0)))
                ++corrupted;
            held.give(cdcontrol::matrixBlockId(*m));
            m.reset();
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(worker, i + 1);
    for (auto &t : threads)
        t.join();

    QCOMPARE(duplicates.load(), 0);
    QCOMPARE(corrupted.load(), 0);
    QCOMPARE(dirty.load(), 0);
    const auto state = cdcontrol::Internal::blockCacheState();
    QCOMPARE(state.live, 0);
    for (const void *slot : state.cached)
        QCOMPARE(slot, nullptr);  // emptied with the last live block
}

void tst_CdMatrixThreads::sharedBlocksAcrossThreads()
{
    // Handles in several threads share one block; each detaches its own copy.
    const std::uint32_t n = 8;
    matrix original(n, n);
    original.setIdentity();
    std::atomic<int> wrong{0};

    auto worker = [&](int id) {
        for (int round = 0; round < 5000; ++round) {
            matrix copy = original;  // reference count changes from many threads
            copy(0, 0) = id;
            copy *= 2.0;
            if (copy.at(0, 0) != 2.0 * id || copy.at(1, 1) != 2.0 || original.at(0, 0) != 1.0)
                ++wrong;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(worker, i + 2);
    for (auto &t : threads)
        t.join();

    QCOMPARE(wrong.load(), 0);
    matrix identity(n, n);
    identity.setIdentity();
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t c = 0; c < n; ++c)
            QCOMPARE(original.at(r, c), identity.at(r, c));
    QCOMPARE(cdcontrol::Internal::blockCacheState().live, 2);
}

QTEST_APPLESS_MAIN(tst_CdMatrixThreads)
#include "tst_cdmatrixthreads.moc"
