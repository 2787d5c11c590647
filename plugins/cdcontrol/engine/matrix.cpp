#include "matrix.h"
#include "matrix_p.h"

#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <ostream>
#include <utility>

namespace cdcontrol {

using Internal::MatrixBlock;

namespace {

// Process-wide cache of recently released blocks, so that the many
// same-shaped temporaries of a calculation do not go back to the heap each
// time. Engines of several CD control instances run in threads of their own,
// so every look at the cached and the live count happens under the lock; a
// block is taken out of its slot before the lock is dropped, so no block is
// ever handed out twice. Blocks are zeroed and freed outside the lock.
struct BlockCache
{
    std::mutex lock;
    int live = 0;
    std::array<MatrixBlock *, Internal::kBlockCacheSlots> cached{};
};

BlockCache &blockCache()
{
    // Never destroyed: matrices with static storage may be released after
    // the end of main().
    static BlockCache *cache = new BlockCache;
    return *cache;
}

// A block of r x c with reference count 1. Elements are 0.0 unless zero is
// false (the caller then overwrites every element).
MatrixBlock *acquireBlock(std::uint32_t r, std::uint32_t c, bool zero = true)
{
    BlockCache &cache = blockCache();
    MatrixBlock *block = nullptr;
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        for (MatrixBlock *&slot : cache.cached) {
            if (slot && slot->rows == r && slot->cols == c) {
                block = slot;
                slot = nullptr;
                break;
            }
        }
        if (block)
            ++cache.live;
    }
    if (block) {
        block->ref.store(1, std::memory_order_relaxed);
        if (zero)
            std::fill(block->values.begin(), block->values.end(), 0.0);
        return block;
    }
    block = new MatrixBlock(r, c, zero);  // may throw std::bad_alloc; nothing counted yet
    std::lock_guard<std::mutex> guard(blockCache().lock);
    ++cache.live;
    return block;
}

// Hands a block whose last reference is gone back to the cache, into slot 0.
// A full cache gives up its smallest block (the least recently released of
// equal ones), or keeps its blocks and frees this one when it is smaller than
// all of them: the many small temporaries of a calculation then do not push
// out the large model and control blocks that the next build of the same
// shapes takes again, instead of fresh memory that the system must map page
// by page. When the last live block goes, the cache is emptied.
void recycleBlock(MatrixBlock *block)
{
    BlockCache &cache = blockCache();
    std::array<MatrixBlock *, Internal::kBlockCacheSlots + 1> toFree{};
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        --cache.live;
        if (cache.live == 0) {
            for (int i = 0; i < Internal::kBlockCacheSlots; ++i) {
                toFree[i] = cache.cached[i];
                cache.cached[i] = nullptr;
            }
            toFree[Internal::kBlockCacheSlots] = block;
        } else {
            // The slot to give up: an empty one, else the smallest block, the
            // least recently released of equal ones; none when the block
            // itself is smaller than every cached one.
            int victim = -1;
            for (int i = Internal::kBlockCacheSlots - 1; i >= 0; --i) {
                const MatrixBlock *b = cache.cached[i];
                if (!b) {
                    victim = i;
                    break;
                }
                const std::size_t smallest = victim < 0 ? block->values.size() : cache.cached[victim]->values.size();
                if (b->values.size() < smallest || (victim < 0 && b->values.size() == smallest))
                    victim = i;
            }
            if (victim < 0) {
                toFree[0] = block;
            } else {
                toFree[0] = cache.cached[victim];
                for (int i = victim; i > 0; --i)
                    cache.cached[i] = cache.cached[i - 1];
                cache.cached[0] = block;
            }
        }
    }
    for (MatrixBlock *b : toFree)
        delete b;
}

bool pivotTooSmall(double pivot)
{
    // Also refuses NaN, which would otherwise pass a plain "<" test.
    return !(std::fabs(pivot) >= kPivotTolerance);
}

// y[k] -= l * x[k]; y and x are different rows.
inline void subtractScaledRow(double *__restrict y, const double *__restrict x, double l, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
        y[k] -= l * x[k];
}

// The row operations of four consecutive elimination steps in one pass:
// y[k] -= l0 * x0[k], then l1 * x1[k], l2 * x2[k], l3 * x3[k], rounded after
// every operation exactly like four separate passes.
inline void subtractScaledRows4(double *__restrict y, const double *__restrict x0, const double *__restrict x1,
                                const double *__restrict x2, const double *__restrict x3, const double *l,
                                std::size_t count)
{
    const double l0 = l[0], l1 = l[1], l2 = l[2], l3 = l[3];
    for (std::size_t k = 0; k < count; ++k)
        y[k] = (((y[k] - l0 * x0[k]) - l1 * x1[k]) - l2 * x2[k]) - l3 * x3[k];
}

// y[k] += a * x[k]
inline void addScaledRow(double *__restrict y, const double *__restrict x, double a, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
        y[k] += a * x[k];
}

} // namespace

namespace Internal {

BlockCacheState blockCacheState()
{
    BlockCache &cache = blockCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    BlockCacheState state;
    state.live = cache.live;
    for (int i = 0; i < kBlockCacheSlots; ++i)
        state.cached[i] = cache.cached[i];
    return state;
}

} // namespace Internal

const void *matrixBlockId(const matrix &m)
{
    return m.d;
}

// --- handle -----------------------------------------------------------------

matrix::matrix() : d(acquireBlock(0, 0)) {}

matrix::matrix(std::uint32_t rows, std::uint32_t cols) : d(acquireBlock(rows, cols)) {}

matrix::matrix(const matrix &other) : d(other.d)
{
    d->ref.fetch_add(1, std::memory_order_relaxed);
}

matrix &matrix::operator=(const matrix &other)
{
    if (d != other.d) {
        other.d->ref.fetch_add(1, std::memory_order_relaxed);
        MatrixBlock *old = d;
        d = other.d;
        release(old);
    }
    return *this;
}

matrix::~matrix()
{
    release(d);
}

void matrix::release(MatrixBlock *block)
{
    if (block->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        recycleBlock(block);
}

void matrix::detach()
{
    if (d->ref.load(std::memory_order_acquire) <= 1)
        return;
    MatrixBlock *copy = acquireBlock(d->rows, d->cols, false);
    std::copy(d->values.begin(), d->values.end(), copy->values.begin());
    MatrixBlock *old = d;
    d = copy;
    release(old);
}

void matrix::detachWithoutCopy()
{
    if (d->ref.load(std::memory_order_acquire) <= 1)
        return;
    MatrixBlock *fresh = acquireBlock(d->rows, d->cols);
    MatrixBlock *old = d;
    d = fresh;
    release(old);
}

std::uint32_t matrix::rows() const { return d->rows; }
std::uint32_t matrix::cols() const { return d->cols; }

double matrix::at(std::uint32_t r, std::uint32_t c) const
{
    return d->values[std::size_t(r) * d->cols + c];
}

double &matrix::operator()(std::uint32_t r, std::uint32_t c)
{
    detach();
    return d->values[std::size_t(r) * d->cols + c];
}

const double *matrix::constData() const { return d->values.data(); }

double *matrix::data()
{
    detach();
    return d->values.data();
}

// --- shape and fill ---------------------------------------------------------

void matrix::resize(std::uint32_t rows, std::uint32_t cols, double fill)
{
    if (rows == d->rows && cols == d->cols)
        return;
    MatrixBlock *fresh = acquireBlock(rows, cols, false);
    const std::uint32_t keepRows = std::min(rows, d->rows);
    const std::uint32_t keepCols = std::min(cols, d->cols);
    for (std::uint32_t r = 0; r < rows; ++r) {
        double *dst = fresh->values.data() + std::size_t(r) * cols;
        std::uint32_t c = 0;
        if (r < keepRows) {
            const double *src = d->values.data() + std::size_t(r) * d->cols;
            for (; c < keepCols; ++c)
                dst[c] = src[c];
        }
        for (; c < cols; ++c)
            dst[c] = fill;
    }
    MatrixBlock *old = d;
    d = fresh;
    release(old);
}

void matrix::clear()
{
    if (d->ref.load(std::memory_order_acquire) > 1)
        detachWithoutCopy();
    else
        std::fill(d->values.begin(), d->values.end(), 0.0);
}

void matrix::setIdentity()
{
    clear();
    const std::uint32_t n = std::min(d->rows, d->cols);
    for (std::uint32_t i = 0; i < n; ++i)
        d->values[std::size_t(i) * d->cols + i] = 1.0;
}

matrix::SliceAssignment matrix::slice(std::size_t start, std::size_t count, std::size_t stride)
{
    return SliceAssignment(*this, start, count, stride);
}

matrix::SliceAssignment &matrix::SliceAssignment::operator=(double value)
{
    double *values = m_matrix.data();
    for (std::size_t k = 0; k < m_count; ++k)
        values[m_start + k * m_stride] = value;
    return *this;
}

// --- products and sums ------------------------------------------------------

namespace {

// Columns [first, end) of a row outside which the row holds only zeros; empty
// (first == end) for a row of zeros.
struct Span
{
    std::uint32_t first;
    std::uint32_t end;
};

// The nonzero span of every row. A banded operand (the response model and its
// transpose: each zone reaches a window of databoxes) shows its band here,
// found from the values themselves, so no caller has to vouch for a shape.
std::vector<Span> rowSpans(const double *a, std::uint32_t rows, std::uint32_t cols)
{
    std::vector<Span> spans(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        const double *row = a + std::size_t(r) * cols;
        std::uint32_t first = 0;
        while (first < cols && row[first] == 0.0)
            ++first;
        std::uint32_t end = cols;
        while (end > first && row[end - 1] == 0.0)
            --end;
        spans[r] = {first, end};
    }
    return spans;
}

// Dot products in eight interleaved partial sums: sum l (0 .. 7) gathers the
// terms x[k] * y[k] with k % 8 == l, the eight are combined pairwise and the
// terms past the last multiple of eight added last. No single running sum
// limits the loop, it runs in vector registers, and the order is fixed: the
// same operands give the same bits on every call.
#if defined(__GNUC__)
// Two lanes (the width every x86-64 processor has), written as a vector type so
// that the compiler keeps the sums in registers instead of shuffling lanes.
typedef double Lanes __attribute__((vector_size(16)));
inline Lanes loadLanes(const double *p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
struct PartialSums
{
    Lanes s[4] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    void add(const double *x, const double *y)
    {
        for (int l = 0; l < 4; ++l)
            s[l] += loadLanes(x + 2 * l) * loadLanes(y + 2 * l);
    }
    double total() const
    {
        const Lanes t = (s[0] + s[2]) + (s[1] + s[3]);  // lane 0: sums 0 + 4, 2 + 6; lane 1: 1 + 5, 3 + 7
        return t[0] + t[1];
    }
};
#else
struct PartialSums
{
    double s[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    void add(const double *x, const double *y)
    {
        for (int l = 0; l < 8; ++l)
            s[l] += x[l] * y[l];
    }
    double total() const { return ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7])); }
};
#endif

inline double dot(const double *x, const double *y, std::size_t count)
{
    PartialSums sums;
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8)
        sums.add(x + k, y + k);
    double tail = 0.0;
    for (; k < count; ++k)
        tail += x[k] * y[k];
    return sums.total() + tail;
}

// The same for two rows against one vector, which is then read once for both.
inline void dot2(const double *x0, const double *x1, const double *y, std::size_t count, double &r0, double &r1)
{
    PartialSums sums0, sums1;
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        sums0.add(x0 + k, y + k);
        sums1.add(x1 + k, y + k);
    }
    double tail0 = 0.0, tail1 = 0.0;
    for (; k < count; ++k) {
        tail0 += x0[k] * y[k];
        tail1 += x1[k] * y[k];
    }
    r0 = sums0.total() + tail0;
    r1 = sums1.total() + tail1;
}

// y[k] += a[0] * x0[k], then a[1] * x1[k], a[2] * x2[k], a[3] * x3[k], rounded
// after every operation exactly like four separate passes, y read and written once.
inline void addScaledRows4(double *__restrict y, const double *__restrict x0, const double *__restrict x1,
                           const double *__restrict x2, const double *__restrict x3, const double *a,
                           std::size_t count)
{
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    for (std::size_t k = 0; k < count; ++k)
        y[k] = (((y[k] + a0 * x0[k]) + a1 * x1[k]) + a2 * x2[k]) + a3 * x3[k];
}

// Tiles of the product: kInnerTile rows of B by kColumnTile columns (256 kB)
// stay in the second-level cache while the rows of A pass over them, and the
// result is made kRowTile rows at a time, so that its piece (256 kB) is
// cleared and summed in cache rather than streamed once per tile of B.
constexpr std::uint32_t kInnerTile = 64;
constexpr std::uint32_t kColumnTile = 512;
constexpr std::uint32_t kRowTile = 64;

// out (n x m, any values on entry) = a (n x inner) * b (inner x m). Every element is
// the sum over k of A(i, k) * B(k, j) in ascending k, as in the plain product,
// with the terms where A(i, k) lies outside row i's nonzero span or is zero,
// or B(k, j) lies outside row k's nonzero span, left out: they add nothing.
void multiply(const double *a, const double *b, double *out, std::uint32_t n, std::uint32_t inner,
              std::uint32_t m)
{
    const std::vector<Span> spansA = rowSpans(a, n, inner);
    const std::vector<Span> spansB = rowSpans(b, inner, m);
    double factors[kInnerTile];
    const double *rows[kInnerTile];
    std::uint32_t from[kInnerTile];
    std::uint32_t to[kInnerTile];
    for (std::uint32_t j0 = 0; j0 < m; j0 += kColumnTile) {
        const std::uint32_t j1 = std::min(j0 + kColumnTile, m);
        for (std::uint32_t i0 = 0; i0 < n; i0 += kRowTile) {
            const std::uint32_t i1 = std::min(i0 + kRowTile, n);
            for (std::uint32_t i = i0; i < i1; ++i)
                std::fill(out + std::size_t(i) * m + j0, out + std::size_t(i) * m + j1, 0.0);
            for (std::uint32_t k0 = 0; k0 < inner; k0 += kInnerTile) {
                const std::uint32_t k1 = std::min(k0 + kInnerTile, inner);
                for (std::uint32_t i = i0; i < i1; ++i) {
                    const double *ai = a + std::size_t(i) * inner;
                    double *ci = out + std::size_t(i) * m;
                    std::uint32_t count = 0;
                    const std::uint32_t kEnd = std::min(k1, spansA[i].end);
                    for (std::uint32_t k = std::max(k0, spansA[i].first); k < kEnd; ++k) {
                        const double f = ai[k];
                        const std::uint32_t lo = std::max(j0, spansB[k].first);
                        const std::uint32_t hi = std::min(j1, spansB[k].end);
                        if (f == 0.0 || lo >= hi)
                            continue;
                        factors[count] = f;
                        rows[count] = b + std::size_t(k) * m;
                        from[count] = lo;
                        to[count++] = hi;
                    }
                    std::uint32_t t = 0;
                    while (t < count) {
                        const std::uint32_t lo = from[t], hi = to[t];
                        if (t + 4 <= count && from[t + 3] == lo && to[t + 3] == hi && from[t + 1] == lo
                            && to[t + 1] == hi && from[t + 2] == lo && to[t + 2] == hi) {
                            addScaledRows4(ci + lo, rows[t] + lo, rows[t + 1] + lo, rows[t + 2] + lo,
                                           rows[t + 3] + lo, factors + t, hi - lo);
                            t += 4;
                        } else {
                            addScaledRow(ci + lo, rows[t] + lo, factors[t], hi - lo);
                            ++t;
                        }
                    }
                }
            }
        }
    }
}

} // namespace

matrix matrix::transposed() const
{
    const std::uint32_t n = d->rows, m = d->cols;
    matrix t(acquireBlock(m, n, false));  // every element written below
    const double *a = d->values.data();
    double *out = t.d->values.data();
    // By tiles, so that neither the rows read nor the rows written leave the cache.
    constexpr std::uint32_t kTile = 32;
    for (std::uint32_t r0 = 0; r0 < n; r0 += kTile) {
        const std::uint32_t r1 = std::min(r0 + kTile, n);
        for (std::uint32_t c0 = 0; c0 < m; c0 += kTile) {
            const std::uint32_t c1 = std::min(c0 + kTile, m);
            for (std::uint32_t r = r0; r < r1; ++r)
                for (std::uint32_t c = c0; c < c1; ++c)
                    out[std::size_t(c) * n + r] = a[std::size_t(r) * m + c];
        }
    }
    return t;
}

matrix matrix::timesTransposed() const
{
    const std::uint32_t n = d->rows, m = d->cols;
    matrix p(n, n);
    const double *a = d->values.data();
    double *out = p.d->values.data();
    // Rows i and j meet only where both their nonzero spans do: a banded
    // matrix gives a banded product, and the zeros outside are never summed.
    const std::vector<Span> spans = rowSpans(a, n, m);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double *ri = a + std::size_t(i) * m;
        for (std::uint32_t j = i; j < n; ++j) {
            const std::uint32_t lo = std::max(spans[i].first, spans[j].first);
            const std::uint32_t hi = std::min(spans[i].end, spans[j].end);
            if (lo >= hi)
                continue;
            const double sum = dot(ri + lo, a + std::size_t(j) * m + lo, hi - lo);
            out[std::size_t(i) * n + j] = sum;  // the same terms in the same order: symmetric exactly
            out[std::size_t(j) * n + i] = sum;
        }
    }
    return p;
}

matrix &matrix::operator*=(const matrix &b)
{
    const std::uint32_t n = d->rows, inner = d->cols, m = b.d->cols;
    MatrixBlock *result = acquireBlock(n, m, false);  // multiply sets every element
    multiply(d->values.data(), b.d->values.data(), result->values.data(), n, inner, m);
    MatrixBlock *old = d;
    d = result;
    release(old);
    return *this;
}

matrix operator*(const matrix &a, const matrix &b)
{
    matrix product(a);  // shares a's block until *= puts the product in place
    product *= b;
    return product;
}

matrix &matrix::operator+=(const matrix &b)
{
    const std::size_t count = d->values.size();
    if (d->ref.load(std::memory_order_acquire) > 1) {
        MatrixBlock *sum = acquireBlock(d->rows, d->cols, false);
        for (std::size_t k = 0; k < count; ++k)
            sum->values[k] = d->values[k] + b.d->values[k];
        MatrixBlock *old = d;
        d = sum;
        release(old);
    } else {
        for (std::size_t k = 0; k < count; ++k)
            d->values[k] += b.d->values[k];
    }
    return *this;
}

matrix operator+(const matrix &a, const matrix &b)
{
    matrix sum(a);
    sum += b;
    return sum;
}

matrix &matrix::operator*=(double s)
{
    const std::size_t count = d->values.size();
    if (d->ref.load(std::memory_order_acquire) > 1) {
        MatrixBlock *scaled = acquireBlock(d->rows, d->cols, false);
        for (std::size_t k = 0; k < count; ++k)
            scaled->values[k] = d->values[k] * s;
        MatrixBlock *old = d;
        d = scaled;
        release(old);
    } else {
        for (double &v : d->values)
            v *= s;
    }
    return *this;
}

// --- inversion and LU -------------------------------------------------------

namespace {

// y[k] -= l[t] * x[t][k] for t = 0 .. count - 1, in that order and rounded after
// every operation; zero multipliers were left out by the caller.
void subtractScaledRowsInOrder(double *y, const double *const *x, const double *l, std::uint32_t count,
                               std::size_t begin, std::size_t end)
{
    if (begin >= end)
        return;
    const std::size_t width = end - begin;
    std::uint32_t t = 0;
    for (; t + 4 <= count; t += 4)
        subtractScaledRows4(y + begin, x[t] + begin, x[t + 1] + begin, x[t + 2] + begin, x[t + 3] + begin,
                            l + t, width);
    for (; t < count; ++t)
        subtractScaledRow(y + begin, x[t] + begin, l[t], width);
}

// Pivot columns per panel of the LU decomposition.
constexpr std::uint32_t kLuPanel = 16;

// The steps i0 .. stepEnd - 1 of a panel on one row (its multipliers stored in
// those columns), on the columns [lo, hi); zero multipliers are left out.
void subtractPanelFromRow(double *row, const double *a, std::uint32_t n, const IndexVector &perm, std::uint32_t i0,
                          std::uint32_t stepEnd, std::uint32_t lo, std::uint32_t hi)
{
    double l[kLuPanel];
    const double *x[kLuPanel];
    std::uint32_t count = 0;
    for (std::uint32_t s = i0; s < stepEnd; ++s) {
        if (row[s] != 0.0) {
            l[count] = row[s];
            x[count++] = a + std::size_t(perm[s]) * n;
        }
    }
    std::uint32_t t = 0;
    for (; t + 4 <= count; t += 4)
        subtractScaledRows4(row + lo, x[t] + lo, x[t + 1] + lo, x[t + 2] + lo, x[t + 3] + lo, l + t, hi - lo);
    for (; t < count; ++t)
        subtractScaledRow(row + lo, x[t] + lo, l[t], hi - lo);
}

// The trailing rows of one LU panel: every row below the panel receives the
// panel's steps (multipliers l[s] of its own, pivot rows u[s] of the panel)
// as y -= l[s] * u[s] in ascending s, rounded after every operation like the
// plain elimination, so the factors stay bit for bit its own. The work is done
// six rows by four columns at a time with the 24 elements held in
// registers through all the steps, from a packed copy of the pivot rows'
// columns that stays in the first-level cache, so that an element is loaded
// and stored once per panel instead of once per four steps. Steps whose
// multipliers are all zero in a group of rows, and columns where every pivot
// row of the panel holds zero, are left out: a banded system costs its band.
#if defined(__GNUC__)
constexpr std::uint32_t kTileRows = 6;
constexpr std::uint32_t kTileColumns = 4;
constexpr std::uint32_t kChunkColumns = 128;  // packed pivot rows of a chunk: 16 kB

void updateTrailingRows(double *a, std::uint32_t n, const IndexVector &perm, std::uint32_t i0, std::uint32_t stepEnd,
                        std::uint32_t panelEnd, std::vector<double> &packed)
{
    const std::uint32_t steps = stepEnd - i0;
    if (steps == 0 || panelEnd >= n)
        return;
    std::uint32_t lo = n, hi = panelEnd;
    for (std::uint32_t s = i0; s < stepEnd; ++s) {
        const double *u = a + std::size_t(perm[s]) * n;
        std::uint32_t first = panelEnd;
        while (first < n && u[first] == 0.0)
            ++first;
        if (first == n)
            continue;
        std::uint32_t end = n;
        while (u[end - 1] == 0.0)
            --end;
        lo = std::min(lo, first);
        hi = std::max(hi, end);
    }
    if (lo >= hi)
        return;
    const std::uint32_t width = hi - lo;
    const std::uint32_t groups = (width + kTileColumns - 1) / kTileColumns;
    packed.assign(std::size_t(groups) * steps * kTileColumns, 0.0);
    for (std::uint32_t s = 0; s < steps; ++s) {
        const double *u = a + std::size_t(perm[i0 + s]) * n + lo;
        for (std::uint32_t c = 0; c < width; ++c)
            packed[(std::size_t(c / kTileColumns) * steps + s) * kTileColumns + c % kTileColumns] = u[c];
    }

    const std::uint32_t fullRows = panelEnd + (n - panelEnd) / kTileRows * kTileRows;
    const std::uint32_t chunkGroups = kChunkColumns / kTileColumns;
    for (std::uint32_t q0 = 0; q0 < groups; q0 += chunkGroups) {
        const std::uint32_t q1 = std::min(q0 + chunkGroups, groups);
        for (std::uint32_t j = panelEnd; j < fullRows; j += kTileRows) {
            double *r[kTileRows];
            for (std::uint32_t k = 0; k < kTileRows; ++k)
                r[k] = a + std::size_t(perm[j + k]) * n;
            Lanes l[kLuPanel][kTileRows];
            std::uint32_t active[kLuPanel];
            std::uint32_t count = 0;
            for (std::uint32_t s = 0; s < steps; ++s) {
                bool any = false;
                for (std::uint32_t k = 0; k < kTileRows; ++k) {
                    const double m = r[k][i0 + s];
                    l[count][k] = Lanes{m, m};
                    any = any || m != 0.0;
                }
                if (any)
                    active[count++] = s;
            }
            if (count == 0)
                continue;
            for (std::uint32_t q = q0; q < q1; ++q) {
                const std::uint32_t c = lo + q * kTileColumns;
                const bool whole = c + kTileColumns <= hi;
                double edge[kTileRows][kTileColumns];  // the last columns, padded with zeros
                double *y[kTileRows];
                for (std::uint32_t k = 0; k < kTileRows; ++k) {
                    if (whole) {
                        y[k] = r[k] + c;
                    } else {
                        std::fill(std::copy(r[k] + c, r[k] + hi, edge[k]), edge[k] + kTileColumns, 0.0);
                        y[k] = edge[k];
                    }
                }
                Lanes acc[kTileRows][2];
                for (std::uint32_t k = 0; k < kTileRows; ++k) {
                    acc[k][0] = loadLanes(y[k]);
                    acc[k][1] = loadLanes(y[k] + 2);
                }
                const double *u = packed.data() + std::size_t(q) * steps * kTileColumns;
                for (std::uint32_t t = 0; t < count; ++t) {
                    const double *us = u + std::size_t(active[t]) * kTileColumns;
                    const Lanes u0 = loadLanes(us), u1 = loadLanes(us + 2);
                    for (std::uint32_t k = 0; k < kTileRows; ++k) {
                        acc[k][0] -= l[t][k] * u0;
                        acc[k][1] -= l[t][k] * u1;
                    }
                }
                for (std::uint32_t k = 0; k < kTileRows; ++k) {
                    std::memcpy(y[k], &acc[k][0], sizeof(Lanes));
                    std::memcpy(y[k] + 2, &acc[k][1], sizeof(Lanes));
                }
                if (!whole)
                    for (std::uint32_t k = 0; k < kTileRows; ++k)
                        std::copy(edge[k], edge[k] + (hi - c), r[k] + c);
            }
        }
    }
    for (std::uint32_t j = fullRows; j < n; ++j)
        subtractPanelFromRow(a + std::size_t(perm[j]) * n, a, n, perm, i0, stepEnd, lo, hi);
}
#else
void updateTrailingRows(double *a, std::uint32_t n, const IndexVector &perm, std::uint32_t i0, std::uint32_t stepEnd,
                        std::uint32_t panelEnd, std::vector<double> &)
{
    for (std::uint32_t j = panelEnd; j < n; ++j)
        subtractPanelFromRow(a + std::size_t(perm[j]) * n, a, n, perm, i0, stepEnd, panelEnd, n);
}
#endif
} // namespace

bool matrix::invert()
{
    const std::uint32_t n = d->rows;
    if (d->cols != n)
        return false;
    detach();
    double *a = d->values.data();
    IndexVector perm(n);
    for (std::uint32_t i = 0; i < n; ++i)
        perm[i] = i;

    // Gauss-Jordan elimination by panels of kPanel pivot columns. Within a panel
    // every step reduces only the panel's columns (all that the pivot search and
    // the multipliers read) and records its multipliers; the other columns then
    // receive the panel's steps row by row while that row stays in cache. Each
    // element still receives the same operations in the same order as in the
    // plain elimination, so the result is bit for bit the same, only without
    // streaming the whole matrix through the cache once per pivot.
    constexpr std::uint32_t kPanel = 16;
    std::vector<double> multipliers(std::size_t(n) * kPanel);  // row j, step s - i0
    std::vector<double> pivotRows(std::size_t(kPanel) * n);      // pivot rows as at their own step
    std::vector<double> scales(kPanel);

    for (std::uint32_t i0 = 0; i0 < n; i0 += kPanel) {
        const std::uint32_t i1 = std::min(i0 + kPanel, n);
        const std::uint32_t width = i1 - i0;
        for (std::uint32_t i = i0; i < i1; ++i) {
            std::uint32_t h = i;
            double big = std::fabs(a[std::size_t(i) * n + i]);
            for (std::uint32_t r = i + 1; r < n; ++r) {
                const double v = std::fabs(a[std::size_t(r) * n + i]);
                if (v > big) {
                    big = v;
                    h = r;
                }
            }
            if (pivotTooSmall(big))
                return false;
            double *ri = a + std::size_t(i) * n;
            if (h != i) {
                std::swap(perm[i], perm[h]);
                std::swap_ranges(ri, ri + n, a + std::size_t(h) * n);
                std::swap_ranges(&multipliers[std::size_t(i) * kPanel], &multipliers[std::size_t(i) * kPanel] + kPanel,
                                 &multipliers[std::size_t(h) * kPanel]);
            }
            const double t = ri[i];
            ri[i] = 1.0;
            const double scale = 1.0 / t;
            scales[i - i0] = scale;
            for (std::uint32_t c = i0; c < i1; ++c)
                ri[c] *= scale;
            for (std::uint32_t j = 0; j < n; ++j) {
                if (j == i)
                    continue;
                double *rj = a + std::size_t(j) * n;
                const double f = rj[i];
                multipliers[std::size_t(j) * kPanel + (i - i0)] = f;
                rj[i] = 0.0;
                if (f != 0.0)
                    subtractScaledRow(rj + i0, ri + i0, f, width);
            }
        }

        // The columns outside the panel: left of it [0, i0), right of it [i1, n).
        const double *x[kPanel];
        double l[kPanel];
        auto gather = [&](std::uint32_t row, std::uint32_t from, std::uint32_t to) {
            std::uint32_t count = 0;
            for (std::uint32_t s = from; s < to; ++s) {
                const double f = multipliers[std::size_t(row) * kPanel + (s - i0)];
                if (f != 0.0) {
                    l[count] = f;
                    x[count++] = &pivotRows[std::size_t(s - i0) * n];
                }
            }
            return count;
        };
        auto outside = [&](double *row, std::uint32_t count) {
            subtractScaledRowsInOrder(row, x, l, count, 0, i0);
            subtractScaledRowsInOrder(row, x, l, count, i1, n);
        };
        // Each pivot row as it was at its own step: the earlier steps of the panel,
        // then its scaling.
        for (std::uint32_t k = i0; k < i1; ++k) {
            double *rk = a + std::size_t(k) * n;
            outside(rk, gather(k, i0, k));
            const double scale = scales[k - i0];
            for (std::uint32_t c = 0; c < i0; ++c)
                rk[c] *= scale;
            for (std::uint32_t c = i1; c < n; ++c)
                rk[c] *= scale;
            std::copy(rk, rk + n, &pivotRows[std::size_t(k - i0) * n]);
        }
        // Then the later steps of the panel on the pivot rows, and every step on
        // the other rows.
        for (std::uint32_t j = 0; j < n; ++j) {
            const bool pivot = j >= i0 && j < i1;
            outside(a + std::size_t(j) * n, gather(j, pivot ? j + 1 : i0, i1));
        }
    }

    // Undo the row interchanges on the columns.
    for (std::uint32_t i = 0; i < n; ++i) {
        if (perm[i] == i)
            continue;
        std::uint32_t j = i + 1;
        while (j < n && perm[j] != i)
            ++j;
        if (j == n)
            continue;  // cannot happen for a permutation
        for (std::uint32_t r = 0; r < n; ++r)
            std::swap(a[std::size_t(r) * n + i], a[std::size_t(r) * n + j]);
        std::swap(perm[i], perm[j]);
    }
    return true;
}

matrix matrix::inverse() const
{
    matrix inv(*this);
    if (!inv.invert())
        inv.clear();
    return inv;
}

bool matrix::luDecompose(IndexVector &perm, double *determinant)
{
    const std::uint32_t n = d->rows;
    if (n == 0 || d->cols != n)
        return false;
    detach();
    double *a = d->values.data();
    perm.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
        perm[i] = i;
    double det = 1.0;
    auto report = [&](bool ok) {
        if (determinant)
            *determinant = det;
        return ok;
    };

    // Right-looking, by panels of kLuPanel columns: the pivots and multipliers
    // of a panel are found on the panel's columns alone; then the panel's pivot
    // rows receive its earlier steps right of the panel, in pivot order, and
    // every row below the panel all of its steps (updateTrailingRows). Every
    // element still receives the same operations in the same order as in the
    // plain elimination, so the factors are bit for bit those of the plain
    // algorithm, also when a pivot fails half-way.
    std::vector<double> packed;
    for (std::uint32_t i0 = 0; i0 + 1 < n; i0 += kLuPanel) {
        const std::uint32_t panelEnd = std::min(i0 + kLuPanel, n);   // columns i0 .. panelEnd - 1
        std::uint32_t stepEnd = std::min(i0 + kLuPanel, n - 1);      // steps i0 .. stepEnd - 1
        bool failed = false;
        for (std::uint32_t i = i0; i < stepEnd; ++i) {
            std::uint32_t best = i;
            double big = std::fabs(a[std::size_t(perm[i]) * n + i]);
            for (std::uint32_t j = i + 1; j < n; ++j) {
                const double v = std::fabs(a[std::size_t(perm[j]) * n + i]);
                if (v > big) {
                    big = v;
                    best = j;
                }
            }
            if (best != i) {
                std::swap(perm[i], perm[best]);
                det = -det;
            }
            const double *pivotRow = a + std::size_t(perm[i]) * n;
            const double p = pivotRow[i];
            if (pivotTooSmall(p)) {
                failed = true;
                stepEnd = i;  // the steps before this one still reach the columns right of the panel
                break;
            }
            det *= p;
            for (std::uint32_t j = i + 1; j < n; ++j) {
                double *row = a + std::size_t(perm[j]) * n;
                const double l = row[i] / p;
                row[i] = l;
                if (l != 0.0)  // a zero multiplier changes nothing: sparse systems stay cheap
                    subtractScaledRow(row + i + 1, pivotRow + i + 1, l, panelEnd - i - 1);
            }
        }
        if (panelEnd < n) {
            // The pivot rows first: a pivot row is complete before it is used.
            for (std::uint32_t j = i0 + 1; j < panelEnd; ++j)
                subtractPanelFromRow(a + std::size_t(perm[j]) * n, a, n, perm, i0, std::min(j, stepEnd), panelEnd, n);
            updateTrailingRows(a, n, perm, i0, stepEnd, panelEnd, packed);
        }
        if (failed)
            return report(false);
    }
    // The last pivot is tested like the others: a matrix singular only there
    // must not be "solved" by a division by almost zero.
    const double last = a[std::size_t(perm[n - 1]) * n + n - 1];
    if (pivotTooSmall(last))
        return report(false);
    det *= last;
    return report(true);
}

void matrix::luSolve(const IndexVector &perm, const Vector &b, Vector &x) const
{
    const std::uint32_t n = d->rows;
    if (&x == &b) {
        const Vector copy(b);
        luSolve(perm, copy, x);
        return;
    }
    if (x.size() != n)
        x.resize(n);
    const double *a = d->values.data();

    // Forward substitution; the leading zeros of b contribute nothing.
    std::size_t first = n;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double *row = a + std::size_t(perm[i]) * n;
        double sum = b[perm[i]];
        if (first < n) {
            for (std::size_t j = first; j < i; ++j)
                sum -= row[j] * x[j];
        } else if (sum != 0.0) {
            first = i;
        }
        x[i] = sum;
    }
    // Back substitution.
    for (std::uint32_t i = n; i-- > 0;) {
        const double *row = a + std::size_t(perm[i]) * n;
        double sum = x[i];
        for (std::uint32_t j = i + 1; j < n; ++j)
            sum -= row[j] * x[j];
        x[i] = sum / row[i];
    }
}

bool matrix::solve(const Vector &b, Vector &x) const
{
    matrix lu(*this);
    IndexVector perm;
    if (!lu.luDecompose(perm))
        return false;
    lu.luSolve(perm, b, x);
    return true;
}

// --- vectors ----------------------------------------------------------------

Vector operator*(const matrix &a, const Vector &v)
{
    const std::uint32_t n = a.rows(), m = a.cols();
    const double *values = a.constData();
    Vector result(n);
    // Two rows at a time, so that v is read once for both.
    std::uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const double *row = values + std::size_t(i) * m;
        dot2(row, row + m, v.data(), m, result[i], result[i + 1]);
    }
    if (i < n)
        result[i] = dot(values + std::size_t(i) * m, v.data(), m);
    return result;
}

Vector operator-(const Vector &a, const Vector &b)
{
    Vector result(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        result[i] = a[i] - b[i];
    return result;
}

Vector operator+(const Vector &a, const Vector &b)
{
    Vector result(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        result[i] = a[i] + b[i];
    return result;
}

void fill(Vector &v, double value)
{
    std::fill(v.begin(), v.end(), value);
}

// --- text form --------------------------------------------------------------

std::ostream &operator<<(std::ostream &os, const Vector &v)
{
    const std::streamsize width = os.width();
    for (double value : v) {
        os.width(width);
        os << value << '\t';
    }
    return os;
}

std::ostream &operator<<(std::ostream &os, const matrix &m)
{
    const std::streamsize width = os.width();
    for (std::uint32_t r = 0; r < m.rows(); ++r) {
        for (std::uint32_t c = 0; c < m.cols(); ++c) {
            os.width(width);
            os << m.at(r, c) << (c + 1 < m.cols() ? '\t' : '\n');
        }
    }
    return os;
}

QTextStream &operator<<(QTextStream &ts, const Vector &v)
{
    const int width = ts.fieldWidth();
    for (double value : v) {
        ts.setFieldWidth(width);
        ts << value;
        ts.setFieldWidth(0);
        ts << '\t';
    }
    ts.setFieldWidth(width);
    return ts;
}

QTextStream &operator<<(QTextStream &ts, const matrix &m)
{
    const int width = ts.fieldWidth();
    for (std::uint32_t r = 0; r < m.rows(); ++r) {
        for (std::uint32_t c = 0; c < m.cols(); ++c) {
            ts.setFieldWidth(width);
            ts << m.at(r, c);
            ts.setFieldWidth(0);
            ts << (c + 1 < m.cols() ? '\t' : '\n');
        }
    }
    ts.setFieldWidth(width);
    return ts;
}

} // namespace cdcontrol
