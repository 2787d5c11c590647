// Dense matrix arithmetic of the CD control engine: copy on write, the block
// cache, LU decomposition, solve, inversion, products, shapes and text form.

#include <matrix.h>
#include <matrix_p.h>

#include <QTextStream>
#include <QtTest>

#include <cfloat>
#include <iomanip>
#include <memory>
#include <random>
#include <sstream>

using cdcontrol::IndexVector;
using cdcontrol::matrix;
using cdcontrol::Vector;

using Rows = QVector<QVector<double>>;
// Needed so that the data tables can hold these types in addColumn() and QFETCH().
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Vector)
Q_DECLARE_METATYPE(IndexVector)

namespace {

// Takes the column count from the first row, so every row has to be at least that long. An empty
// list gives a 0 x 0 matrix.
matrix fromRows(const Rows &rows)
{
    const std::uint32_t r = std::uint32_t(rows.size());
    // first() must not be called on an empty list, hence the test of r.
    const std::uint32_t c = r ? std::uint32_t(rows.first().size()) : 0;
    matrix m(r, c);
    for (std::uint32_t i = 0; i < r; ++i)
        for (std::uint32_t j = 0; j < c; ++j)
            m(i, j) = rows[int(i)][int(j)];
    return m;
}

// Counterpart of fromRows(), used for comparing and for readable expectations. It only reads,
// through at(), so a comparison never separates matrices that share a block.
Rows toRows(const matrix &m)
{
    Rows rows;
    for (std::uint32_t i = 0; i < m.rows(); ++i) {
        QVector<double> row;
        for (std::uint32_t j = 0; j < m.cols(); ++j)
            row << m.at(i, j);
        rows << row;
    }
    return rows;
}

// An n x n matrix of values between -1 and 1. The fixed seed and the row by row filling give the
// same matrix at every run; another filling order would give another matrix.
matrix randomMatrix(std::uint32_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    matrix m(n, n);
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = 0; j < n; ++j)
            m(i, j) = dist(gen);
    return m;
}

// The plain elimination, step by step as the engine's callers expect it, to
// hold the tuned implementation to the same bits.
bool plainLuDecompose(std::vector<double> &a, std::uint32_t n, IndexVector &perm, double &det)
{
    // Rows are never moved in a, which is stored row by row; step i works on row perm[i]. The
    // caller has to pass n >= 1, since the last pivot is read at perm[n - 1].
    perm.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
        perm[i] = i;
    det = 1.0;
    // Stops one column early: the last one has nothing left to eliminate, and its pivot is tested
    // after the loop.
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        // With the strict comparison below, the first of several equally large candidates stays
        // the pivot. The choice decides perm and every later bit, so ties have to fall the same
        // way in both implementations.
        std::uint32_t best = i;
        for (std::uint32_t j = i + 1; j < n; ++j)
            if (std::fabs(a[perm[j] * n + i]) > std::fabs(a[perm[best] * n + i]))
                best = j;
        // Each interchange of two rows turns the sign of the determinant.
        if (best != i) {
            std::swap(perm[i], perm[best]);
            det = -det;
        }
        const double p = a[perm[i] * n + i];
        // On failure a, perm and det stay as they are at this point, with an interchange of this
        // step already counted. The tests compare this half-finished state too.
        if (std::fabs(p) < cdcontrol::kPivotTolerance)
            return false;
        det *= p;
        for (std::uint32_t j = i + 1; j < n; ++j) {
            // The multiplier takes the place of the element it eliminates, so L (without its unit
            // diagonal) and U share the storage of a.
            const double l = a[perm[j] * n + i] / p;
            a[perm[j] * n + i] = l;
            for (std::uint32_t k = i + 1; k < n; ++k)
                a[perm[j] * n + k] -= l * a[perm[i] * n + k];
        }
    }
    // Here {{1, 2}, {2, 4}} fails: the pivot 2 leaves 2 - 0.5 * 4 = 0, and det remains at -2, the
    // sign of the interchange times the first pivot.
    const double last = a[perm[n - 1] * n + n - 1];
    if (std::fabs(last) < cdcontrol::kPivotTolerance)
        return false;
    det *= last;
    return true;
}

// Gauss-Jordan elimination in place, on n x n values stored row by row. Unlike plainLuDecompose()
// it really moves the rows, and it puts the columns right at the end. After a failure the contents
// of a are of no use.
bool plainInvert(std::vector<double> &a, std::uint32_t n)
{
    IndexVector perm(n);
    // perm[i] remembers which original row now stands in place i.
    for (std::uint32_t i = 0; i < n; ++i)
        perm[i] = i;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t h = i;
        for (std::uint32_t r = i + 1; r < n; ++r)
            if (std::fabs(a[r * n + i]) > std::fabs(a[h * n + i]))
                h = r;
        if (std::fabs(a[h * n + i]) < cdcontrol::kPivotTolerance)
            return false;
        if (h != i) {
            std::swap(perm[i], perm[h]);
            for (std::uint32_t c = 0; c < n; ++c)
                std::swap(a[i * n + c], a[h * n + c]);
        }
        // The pivot is saved and replaced by 1 before the row is scaled. The column, which would
        // become a unit vector, thus collects a column of the inverse, and the pivot place ends up
        // as 1 / t.
        const double t = a[i * n + i];
        a[i * n + i] = 1.0;
        // Multiplying by 1.0 / t can round differently from dividing by t. The results are
        // compared exactly, so the form matters.
        for (std::uint32_t c = 0; c < n; ++c)
            a[i * n + c] *= 1.0 / t;
        // All other rows are cleared, those above the pivot as well, so no back substitution is
        // needed.
        for (std::uint32_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            // The factor is saved before its place is zeroed; the place then receives -f times the
            // pivot row's entry as its part of the inverse.
            const double f = a[j * n + i];
            a[j * n + i] = 0.0;
            for (std::uint32_t c = 0; c < n; ++c)
                a[j * n + c] -= f * a[i * n + c];
        }
    }
    // Inverting a matrix with interchanged rows gives the inverse with its columns interchanged.
    // Column i belongs to original row perm[i], so columns are swapped until perm is the identity.
    for (std::uint32_t i = 0; i < n; ++i) {
        if (perm[i] == i)
            continue;
        // Places before i are already settled, so the column that belongs at i is found further
        // right. The search ends because perm holds each index exactly once.
        std::uint32_t j = i + 1;
        while (perm[j] != i)
            ++j;
        for (std::uint32_t r = 0; r < n; ++r)
            std::swap(a[r * n + i], a[r * n + j]);
        std::swap(perm[i], perm[j]);
    }
    return true;
}

// A copy of all elements row by row, the layout the plain routines work on. Two such copies
// compare exactly with ==.
std::vector<double> values(const matrix &m)
{
    return std::vector<double>(m.constData(), m.constData() + std::size_t(m.rows()) * m.cols());
}

// A rows x cols operand: 0 dense, 1 banded (each row nonzero over a window that
// slides from the first column to the last, every fifth row zero), 2 dense with
// scattered zeros.
matrix operand(std::uint32_t rows, std::uint32_t cols, int kind, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    matrix m(rows, cols);
    // Half the width of the band, at least 1 so that narrow operands keep a band.
    const std::uint32_t width = std::max(1u, cols / 7);
    for (std::uint32_t r = 0; r < rows; ++r) {
        // The centre moves from column 0 in the first row to the last column in the last: with 37
        // rows and 270 columns, row 36 gives 36 * 269 / 36 = 269. A single row would divide by
        // zero and takes 0; the product is formed in 64 bits so that it cannot overflow.
        const std::uint32_t centre = rows > 1 ? std::uint32_t(std::uint64_t(r) * (cols - 1) / (rows - 1)) : 0;
        for (std::uint32_t c = 0; c < cols; ++c) {
            // Drawn even for elements that stay zero, so that an element gets the same value for a
            // given seed and shape in every kind.
            const double v = dist(gen);
            // Both limits are tested by adding the width; centre - width would wrap around near
            // column 0, as the indices are unsigned.
            if (kind == 1 && (r % 5 == 3 || c + width < centre || c > centre + width))
                continue;
            // Leaves out every fourth column, shifted from row to row: columns 0, 4, 8 in row 0
            // and 1, 5, 9 in row 1.
            if (kind == 2 && (r * 3 + c) % 4 == 0)
                continue;
            m(r, c) = v;
        }
    }
    return m;
}

// Whether got is the sum of the terms x[k] * y[k] up to rounding in any order:
// within 2 n eps of the sum of their magnitudes.
bool closeToSum(double got, const std::vector<double> &terms)
{
    double exact = 0.0;
    double magnitude = 0.0;
    for (double t : terms) {
        exact += t;
        magnitude += std::fabs(t);
    }
    // If every term is zero the bound is zero too, and got has to be exactly 0.
    return std::fabs(got - exact) <= 2.0 * double(terms.size() + 1) * DBL_EPSILON * magnitude;
}

} // namespace

namespace QTest {
// QCOMPARE calls this to print both vectors when they differ. QtTest frees the text with delete[],
// which is why it comes from qstrdup().
template<>
char *toString(const Vector &v)
{
    QByteArray text = "(";
    // 17 significant digits tell any two different doubles apart, so a mismatch in the last bit
    // can be seen in the message.
    for (std::size_t i = 0; i < v.size(); ++i)
        text += (i ? ", " : "") + QByteArray::number(v[i], 'g', 17);
    return qstrdup(text + ")");
}
template<>
char *toString(const IndexVector &v)
{
    QByteArray text = "(";
    for (std::size_t i = 0; i < v.size(); ++i)
        text += (i ? ", " : "") + QByteArray::number(v[i]);
    return qstrdup(text + ")");
}
} // namespace QTest

// The slots share no fixture and keep no matrix after they return, which blockCache() relies on.
// The data tables therefore carry Rows and not matrix objects, whose blocks would count as live.
class tst_CdMatrix : public QObject
{
    Q_OBJECT

private slots:
    void copyOnWrite();
    void blockCache();
    void luDecompose_data();
    void luDecompose();
    void solve_data();
    void solve();
    void solveLeavesMatrixAndFailureLeavesResult();
    void inverse_data();
    void inverse();
    void inverseOfRandomMatrices();
    void luSolveMatchesInverse();
    void sameBitsAsPlainElimination_data();
    void sameBitsAsPlainElimination();
    void products();
    void blockedProducts_data();
    void blockedProducts();
    void vectors();
    void identityAndResize();
    void sliceAssignment();
    void textForm_data();
    void textForm();
};

void tst_CdMatrix::copyOnWrite()
{
    matrix a = fromRows({{1, 2}, {3, 4}});
    matrix b(a);
    QCOMPARE(cdcontrol::matrixBlockId(b), cdcontrol::matrixBlockId(a));

    b(0, 1) = 20;  // a write through a shared handle copies first
    QVERIFY(cdcontrol::matrixBlockId(b) != cdcontrol::matrixBlockId(a));
    QCOMPARE(toRows(a), Rows({{1, 2}, {3, 4}}));
    QCOMPARE(toRows(b), Rows({{1, 20}, {3, 4}}));

    // From here on each changing operation is applied to a fresh copy of a, and a is compared
    // afterwards: each has to separate the block before it writes.
    matrix c = a;
    c *= 2.0;
    QCOMPARE(toRows(a), Rows({{1, 2}, {3, 4}}));
    QCOMPARE(toRows(c), Rows({{2, 4}, {6, 8}}));

    matrix d = a;
    // The target and the operand still share one block here, so the sum has to read the old values
    // of a while d gets a block of its own.
    d += a;
    QCOMPARE(toRows(a), Rows({{1, 2}, {3, 4}}));
    QCOMPARE(toRows(d), Rows({{2, 4}, {6, 8}}));

    matrix e = a;
    e.clear();
    QCOMPARE(toRows(a), Rows({{1, 2}, {3, 4}}));
    QCOMPARE(toRows(e), Rows({{0, 0}, {0, 0}}));

    matrix f = a;
    IndexVector perm;
    // Works in place, so it too has to leave the shared block first.
    QVERIFY(f.luDecompose(perm));
    QCOMPARE(toRows(a), Rows({{1, 2}, {3, 4}}));

    matrix g = a;
    QVERIFY(g.invert());
    QCOMPARE(toRows(a), Rows({{1, 2}, {3, 4}}));

    // An unshared matrix changes in place.
    matrix h = fromRows({{5}});
    // With a single handle there is nothing to protect: the block stays the same while the value
    // goes from 5 to 6 to 12.
    const void *block = cdcontrol::matrixBlockId(h);
    h(0, 0) = 6;
    h *= 2.0;
    QCOMPARE(cdcontrol::matrixBlockId(h), block);
    QCOMPARE(h.at(0, 0), 12.0);
}

void tst_CdMatrix::blockCache()
{
    using cdcontrol::Internal::blockCacheState;
    // Holds only while no other matrix lives in the process, so neither a test nor a helper may
    // keep a static one.
    QCOMPARE(blockCacheState().live, 0);

    auto keeper = std::make_unique<matrix>(1, 1);  // keeps the cache from being emptied
    QCOMPARE(blockCacheState().live, 1);

    std::vector<std::unique_ptr<matrix>> held;
    // The addresses serve for comparing identities only; they are not read through after the
    // matrices are gone.
    std::vector<const void *> ids;
    // Five blocks, one more than the four slots of the cache looked at below.
    for (int i = 0; i < 5; ++i) {
        held.push_back(std::make_unique<matrix>(3, 3));
        (*held.back())(1, 1) = 10 + i;
        ids.push_back(cdcontrol::matrixBlockId(*held.back()));
    }
    // The five blocks and the keeper.
    QCOMPARE(blockCacheState().live, 6);
    // Released from 0 to 4, so the block of the fifth pushes out the oldest one.
    for (auto &m : held)
        m.reset();

    auto state = blockCacheState();
    // Only the keeper counts: blocks waiting in the cache are not live.
    QCOMPARE(state.live, 1);
    QCOMPARE(state.cached[0], ids[4]);  // most recent first
    QCOMPARE(state.cached[1], ids[3]);
    QCOMPARE(state.cached[2], ids[2]);
    QCOMPARE(state.cached[3], ids[1]);  // ids[0] was freed

    // A block of another shape comes from the heap; a same-shaped one from slot 0, zeroed.
    matrix other(2, 2);
    // The 2 x 2 request left the cached 3 x 3 blocks where they were.
    QCOMPARE(blockCacheState().cached[0], ids[4]);
    matrix reused(3, 3);
    QCOMPARE(cdcontrol::matrixBlockId(reused), ids[4]);
    // This block last held 14 in the middle (10 + 4), so the zeros show that a reused block is
    // cleared.
    QCOMPARE(toRows(reused), Rows({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    // The slot taken stays empty; the other blocks do not move up.
    QCOMPARE(blockCacheState().cached[0], nullptr);

    // A shared block is released only with its last handle.
    {
        matrix copy(reused);
        Q_UNUSED(copy)
    }
    // The keeper, other and reused. The copy was a second handle to one block, so neither making
    // nor dropping it changes the count.
    QCOMPARE(blockCacheState().live, 3);

    // A full cache gives up its smallest block, and keeps its blocks when the
    // one released is smaller than all of them.
    {
        std::vector<std::unique_ptr<matrix>> large;
        // Released in growing size, these four take over the cache from the smaller 3 x 3 blocks
        // and end up with 7 x 7 in slot 0 and 4 x 4 in slot 3.
        for (std::uint32_t n : {4u, 5u, 6u, 7u})
            large.push_back(std::make_unique<matrix>(n, n));
        std::vector<const void *> largeIds;
        for (const auto &m : large)
            largeIds.push_back(cdcontrol::matrixBlockId(*m));
        for (auto &m : large)
            m.reset();
        matrix small(1, 2);
        small = matrix(2, 1);  // the 1 x 2 block is released and freed
        // Two elements are fewer than the 16 of the smallest cached block, so the order of the
        // four must be unchanged.
        state = blockCacheState();
        QCOMPARE(state.cached[0], largeIds[3]);
        QCOMPARE(state.cached[3], largeIds[0]);
        auto bigger = std::make_unique<matrix>(9, 9);
        const void *biggerId = cdcontrol::matrixBlockId(*bigger);
        bigger.reset();  // the 4 x 4 block makes room
        state = blockCacheState();
        // The new block enters in front and the rest move back, so 9 x 9, 7 x 7, 6 x 6 and 5 x 5
        // remain.
        QCOMPARE(state.cached[0], biggerId);
        QCOMPARE(state.cached[1], largeIds[3]);
        QCOMPARE(state.cached[3], largeIds[1]);
    }

    // Once the last block goes, the cache is emptied.
    reused = matrix();
    other = matrix();
    keeper.reset();
    // An empty matrix owns a block as well, and two of them made separately own two.
    QCOMPARE(blockCacheState().live, 2);  // the two default-constructed replacements
    // Sharing the block of other releases the one reused had, which leaves a single live block.
    reused = other;
    QCOMPARE(blockCacheState().live, 1);
}

// The factors are listed in the original row order, because the decomposition records interchanges
// in perm and does not move rows. The failing rows list the state at the moment of refusal.
void tst_CdMatrix::luDecompose_data()
{
    QTest::addColumn<Rows>("a");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<IndexVector>("perm");
    QTest::addColumn<double>("determinant");
    QTest::addColumn<Rows>("factors");  // rows as stored: L below, U on and above the diagonal of row perm[i]

    QTest::newRow("exchange") << Rows{{0, 1}, {1, 0}} << true << IndexVector{1, 0} << -1.0
                              << Rows{{0, 1}, {1, 0}};
    // Row 1 has the larger 4 and becomes the pivot row. The multiplier is 2 / 4 = 0.5 and leaves 1
    // - 0.5 * 3 = -0.5; the determinant is -1 * 4 * -0.5 = 2.
    QTest::newRow("one pivoting step") << Rows{{2, 1}, {4, 3}} << true << IndexVector{1, 0} << 2.0
                                       << Rows{{0.5, -0.5}, {4, 3}};
    // 4 is already the largest. The multiplier 0.5 leaves 3 - 0.5 * 2 = 2, and the determinant is
    // 4 * 2 = 8 without a change of sign.
    QTest::newRow("no pivoting") << Rows{{4, 2}, {2, 3}} << true << IndexVector{0, 1} << 8.0
                                 << Rows{{4, 2}, {0.5, 2}};
    // Column 0 pivots on row 2, column 1 on row 0: two interchanges, sign +.
    QTest::newRow("3x3 two interchanges") << Rows{{1, 0, -4}, {0, 1, -2}, {4, 8, 1}} << true << IndexVector{2, 0, 1}
                                          << 33.0 << Rows{{0.25, -2, -4.25}, {0, -0.5, -4.125}, {4, 8, 1}};
    // In column 1 both remaining candidates are 1, and the tie leaves row 1 in place. The last
    // pivot is 0.875 + 0.75 = 1.625, so the determinant is -(8 * 1 * 1.625) = -13.
    QTest::newRow("3x3 one interchange") << Rows{{1, 1, 1}, {6, 1, 0}, {8, 0, 1}} << true << IndexVector{2, 1, 0}
                                         << -13.0 << Rows{{0.125, 1, 1.625}, {0.75, 1, -0.75}, {8, 0, 1}};
    QTest::newRow("1x1") << Rows{{5}} << true << IndexVector{0} << 5.0 << Rows{{5}};
    // Refused at the first step: nothing has been changed and the determinant is still its
    // starting value of 1.
    QTest::newRow("first pivot zero") << Rows{{0, 0}, {0, 1}} << false << IndexVector{0, 1} << 1.0
                                      << Rows{{0, 0}, {0, 1}};
    // Singular only in the last pivot: refused, never divided by (almost) zero.
    QTest::newRow("last pivot zero") << Rows{{1, 2}, {2, 4}} << false << IndexVector{1, 0} << -2.0
                                     << Rows{{0.5, 0}, {2, 4}};
    // About 1e-13 is left as the last pivot, not zero but below the tolerance. The expected
    // element is written as 1 + 1e-13 - 1 so that it is rounded like the subtraction in the
    // elimination.
    QTest::newRow("last pivot tiny") << Rows{{1, 1}, {1, 1 + 1e-13}} << false << IndexVector{0, 1} << 1.0
                                     << Rows{{1, 1}, {1, 1 + 1e-13 - 1}};
    QTest::newRow("1x1 zero") << Rows{{0}} << false << IndexVector{0} << 1.0 << Rows{{0}};
    // Pivot 2 comes from row 1 and pivot -1 from row 2, with two interchanges: 2 * -1 = -2. Row 0
    // is left with zeros only, and the last step fails.
    QTest::newRow("3x3 last pivot zero") << Rows{{1, 2, 3}, {2, 4, 6}, {1, 1, 1}} << false
                                       << IndexVector{1, 2, 0} << -2.0
                                       << Rows{{0.5, 0, 0}, {2, 4, 6}, {0.5, -1, -2}};
}

void tst_CdMatrix::luDecompose()
{
    QFETCH(Rows, a);
    QFETCH(bool, ok);
    QFETCH(IndexVector, perm);
    QFETCH(double, determinant);
    QFETCH(Rows, factors);

    matrix m = fromRows(a);
    IndexVector p;
    // A value no row expects, so a determinant that is never written would show. It has to be
    // written on failure too.
    double det = 42.0;
    QCOMPARE(m.luDecompose(p, &det), ok);
    QCOMPARE(p, perm);
    QCOMPARE(det, determinant);
    QCOMPARE(toRows(m), factors);

    // Without a determinant the outcome is the same.
    matrix again = fromRows(a);
    IndexVector p2;
    QCOMPARE(again.luDecompose(p2), ok);
    QCOMPARE(toRows(again), factors);
}

// The numbers were taken so that multipliers and results are exact in binary, because the vectors
// are compared without a tolerance.
void tst_CdMatrix::solve_data()
{
    QTest::addColumn<Rows>("a");
    QTest::addColumn<Vector>("b");
    QTest::addColumn<Vector>("x");

    // The larger pivot turns b into 10 and 4 - 0.5 * 10 = -1. Back substitution gives -1 / -0.5 =
    // 2 and then (10 - 3 * 2) / 4 = 1.
    QTest::newRow("pivoted 2x2") << Rows{{2, 1}, {4, 3}} << Vector{4, 10} << Vector{1, 2};
    QTest::newRow("exchange") << Rows{{0, 1}, {1, 0}} << Vector{3, 7} << Vector{7, 3};
    // No interchange takes place, so forward substitution really starts with a zero.
    QTest::newRow("leading zeros of b") << Rows{{4, 0}, {2, 1}} << Vector{0, 3} << Vector{0, 3};
    QTest::newRow("3x3") << Rows{{1, 0, -4}, {0, 1, -2}, {4, 8, 1}} << Vector{-2, -1, 17} << Vector{2, 1, 1};
    QTest::newRow("3x3 leading zero") << Rows{{1, 1, 1}, {6, 1, 0}, {8, 0, 1}} << Vector{-0.5, -1, 0.5}
                                      << Vector{0, -1, 0.5};
    QTest::newRow("diagonal") << Rows{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}} << Vector{1, 1, 1}
                              << Vector{0.5, 0.25, 0.125};
    QTest::newRow("1x1") << Rows{{4}} << Vector{2} << Vector{0.5};
}

void tst_CdMatrix::solve()
{
    QFETCH(Rows, a);
    QFETCH(Vector, b);
    QFETCH(Vector, x);

    const matrix m = fromRows(a);
    Vector result;
    QVERIFY(m.solve(b, result));
    QCOMPARE(result, x);

    // The same through an explicit decomposition, with b as its own result.
    matrix lu = m;
    IndexVector perm;
    QVERIFY(lu.luDecompose(perm));
    // Right-hand side and result are the same vector, so luSolve() must not overwrite an element
    // of b that it still has to read in pivot order.
    Vector inPlace = b;
    lu.luSolve(perm, inPlace, inPlace);
    QCOMPARE(inPlace, x);
}

void tst_CdMatrix::solveLeavesMatrixAndFailureLeavesResult()
{
    const matrix m = fromRows({{2, 1}, {4, 3}});
    const void *block = cdcontrol::matrixBlockId(m);
    // Longer than the solution, to see that the result is cut to the size of the system.
    Vector x{7, 7, 7};
    QVERIFY(m.solve({4, 10}, x));
    QCOMPARE(x, Vector({1, 2}));  // resized to n
    // solve() is const and decomposes a copy, so the matrix keeps its block as well as its values.
    QCOMPARE(cdcontrol::matrixBlockId(m), block);
    QCOMPARE(toRows(m), Rows({{2, 1}, {4, 3}}));

    // The three fail at different places: a zero last pivot, a zero first pivot, and a last pivot
    // that is only below the tolerance.
    for (const Rows &singular : {Rows{{1, 2}, {2, 4}}, Rows{{0, 0}, {0, 0}}, Rows{{1, 1}, {1, 1 + 1e-13}}}) {
        // The result must be written only after the decomposition has succeeded; otherwise the 7s
        // would be lost.
        Vector untouched{7, 7};
        QVERIFY(!fromRows(singular).solve({1, 1}, untouched));
        QCOMPARE(untouched, Vector({7, 7}));
    }
    // Empty and non-square matrices are refused, not decomposed.
    Vector untouched{7};
    QVERIFY(!matrix().solve({}, untouched));
    QVERIFY(!matrix(2, 3).solve({1, 1}, untouched));
    QCOMPARE(untouched, Vector({7}));
}

// A singular matrix is listed with a zero matrix of its own size, which is what inverse() returns
// for it.
void tst_CdMatrix::inverse_data()
{
    QTest::addColumn<Rows>("a");
    QTest::addColumn<Rows>("expected");

    QTest::newRow("exchange") << Rows{{0, 1}, {1, 0}} << Rows{{0, 1}, {1, 0}};
    // The determinant is 2, so the inverse is {{3, -1}, {-4, 2}} divided by 2.
    QTest::newRow("pivoted 2x2") << Rows{{2, 1}, {4, 3}} << Rows{{1.5, -0.5}, {-2, 1}};
    QTest::newRow("diagonal") << Rows{{2, 0}, {0, 4}} << Rows{{0.5, 0}, {0, 0.25}};
    QTest::newRow("identity") << Rows{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} << Rows{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // A cyclic permutation needs the column interchanges undone in the right order.
    QTest::newRow("scaled 3-cycle") << Rows{{0, 0, 2}, {4, 0, 0}, {0, 8, 0}}
                                    << Rows{{0, 0.25, 0}, {0, 0, 0.125}, {0.5, 0, 0}};
    // Element (2, 0) = 8 comes back as 1 / 8 at (0, 2), and so on. The distinct powers of two show
    // which column went astray if the interchanges are undone wrongly.
    QTest::newRow("scaled 4-cycle") << Rows{{0, 2, 0, 0}, {0, 0, 0, 4}, {8, 0, 0, 0}, {0, 0, 16, 0}}
                                    << Rows{{0, 0, 0.125, 0}, {0.5, 0, 0, 0}, {0, 0, 0, 0.0625}, {0, 0.25, 0, 0}};
    QTest::newRow("1x1") << Rows{{-4}} << Rows{{-0.25}};
    QTest::newRow("singular") << Rows{{1, 2}, {2, 4}} << Rows{{0, 0}, {0, 0}};
    QTest::newRow("singular 3x3") << Rows{{1, 2, 3}, {2, 4, 6}, {1, 1, 1}} << Rows{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    QTest::newRow("tiny pivot") << Rows{{1, 1}, {1, 1 + 1e-13}} << Rows{{0, 0}, {0, 0}};
    QTest::newRow("zero") << Rows{{0, 0}, {0, 0}} << Rows{{0, 0}, {0, 0}};
}

void tst_CdMatrix::inverse()
{
    QFETCH(Rows, a);
    QFETCH(Rows, expected);

    const matrix m = fromRows(a);
    QCOMPARE(toRows(m.inverse()), expected);
    QCOMPARE(toRows(m), a);  // never changed

    matrix inPlace = m;
    // An inverse can never be all zeros, so a zero expectation marks the singular rows without a
    // column of its own.
    const bool singular = expected == Rows(expected.size(), QVector<double>(expected.size(), 0.0));
    // invert() reports a singular matrix by its return value, whereas inverse() can show it only
    // by the zeros.
    QCOMPARE(inPlace.invert(), !singular);
    if (!singular)
        QCOMPARE(toRows(inPlace), expected);
}

// Multiplies each matrix by its inverse and compares with the identity. Rounding grows with the
// size, so this is a tolerance of 1e-9 and not an exact comparison.
void tst_CdMatrix::inverseOfRandomMatrices()
{
    for (std::uint32_t n : {5u, 20u, 60u}) {
        const matrix a = randomMatrix(n, 100 + n);
        const matrix product = a * a.inverse();
        for (std::uint32_t i = 0; i < n; ++i)
            for (std::uint32_t j = 0; j < n; ++j)
                QVERIFY2(std::fabs(product.at(i, j) - (i == j ? 1.0 : 0.0)) < 1e-9,
                         qPrintable(QStringLiteral("n %1 (%2, %3): %4").arg(n).arg(i).arg(j).arg(product.at(i, j))));
    }
}

void tst_CdMatrix::luSolveMatchesInverse()
{
    // Solving for each unit vector gives the columns of the inverse.
    const std::uint32_t n = 40;
    const matrix a = randomMatrix(n, 7);
    const matrix inv = a.inverse();
    matrix lu = a;
    IndexVector perm;
    double det = 0.0;
    QVERIFY(lu.luDecompose(perm, &det));
    QVERIFY(det != 0.0);
    for (std::uint32_t j = 0; j < n; ++j) {
        // x starts empty; luSolve() has to give it its size.
        Vector e(n, 0.0), x;
        e[j] = 1.0;
        lu.luSolve(perm, e, x);
        // Elimination with substitution and direct inversion round differently, so the two ways
        // agree only within a tolerance.
        for (std::uint32_t i = 0; i < n; ++i)
            QVERIFY(std::fabs(x[i] - inv.at(i, j)) < 1e-9);
        Vector same;
        QVERIFY(a.solve(e, same));
        // Exact, unlike the comparison above, as the same steps run on the same numbers.
        QCOMPARE(same, x);  // solve is decompose + luSolve
    }
}

// The sizes and failing columns are chosen around the places where a panelled elimination changes
// from one panel to the next. The column ok has to hold for the plain routine and for the engine
// alike.
void tst_CdMatrix::sameBitsAsPlainElimination_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("kind");  // 0 dense, 1 sparse, 2 singular, 3 graded, 4 nearly singular
    QTest::addColumn<int>("column");  // kinds 2 and 4: the column made of the ones before it
    QTest::addColumn<bool>("ok");

    QTest::newRow("dense 17") << 17 << 0 << 0 << true;
    QTest::newRow("dense 100") << 100 << 0 << 0 << true;
    QTest::newRow("dense 203") << 203 << 0 << 0 << true;
    QTest::newRow("sparse 150") << 150 << 1 << 0 << true;
    QTest::newRow("singular at 20 of 40") << 40 << 2 << 20 << false;
    QTest::newRow("singular at 20 of 130") << 130 << 2 << 20 << false;
    QTest::newRow("graded 90") << 90 << 3 << 0 << true;
    // Around the panel width (16) and the row groups of the trailing update: a
    // last panel of one column, remainders of rows and columns, one panel only.
    for (int n : {15, 16, 18, 31, 32, 33, 47, 50, 63, 65})
        QTest::addRow("dense %d", n) << n << 0 << 0 << true;
    QTest::newRow("dense 480") << 480 << 0 << 0 << true;
    // 61 = 3 * 16 + 13, so the last panel of this sparse matrix is not a full one.
    QTest::newRow("sparse 61") << 61 << 1 << 0 << true;
    QTest::newRow("sparse 200") << 200 << 1 << 0 << true;
    // Failing at the first or last step of a panel, and in the last panel.
    QTest::newRow("singular at 16 of 50") << 50 << 2 << 16 << false;
    // Column 31 is the last of the second panel (columns 16 to 31), while column 16 above is its
    // first.
    QTest::newRow("singular at 31 of 70") << 70 << 2 << 31 << false;
    // Column 64 = 4 * 16 forms a last panel of one column, so only the final pivot test can find
    // the failure.
    QTest::newRow("singular at 64 of 65") << 65 << 2 << 64 << false;
    // Tiny pivots above the tolerance: large multipliers and determinant.
    QTest::newRow("nearly singular at 33 of 80") << 80 << 4 << 33 << true;
    // Column 47 closes both the third panel and the matrix.
    QTest::newRow("nearly singular at 47 of 48") << 48 << 4 << 47 << true;
}

void tst_CdMatrix::sameBitsAsPlainElimination()
{
    QFETCH(int, n);
    QFETCH(int, kind);
    QFETCH(int, column);
    QFETCH(bool, ok);

    // Size and kind make the seed, so each pair of them has its own fixed matrix.
    matrix a = randomMatrix(std::uint32_t(n), unsigned(n + kind));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Keeps two diagonals on each side of the main one and, further out, one element in
            // five; the rest becomes zero.
            if (kind == 1 && std::abs(r - c) > 2 && (r * 7 + c) % 5 != 0)
                a(r, c) = 0.0;
            // Scales the columns by factors from 1e-3 to 1e3, repeating every seven columns, so
            // that pivots differ widely in size.
            if (kind == 3)
                a(r, c) *= std::pow(10.0, (c % 7) - 3);
        }
        // Shifts the diagonal of the sparse matrices a little.
        if (kind == 1)
            a(r, r) += 0.1;
    }
    if (kind == 2 || kind == 4) {  // the column a combination of the ones before it
        for (int r = 0; r < n; ++r) {
            // Kind 4 adds between -3e-9 and 3e-9 depending on the row. The column is then not
            // quite dependent, and its pivot is tiny but still above the tolerance; for kind 2
            // only rounding errors remain.
            double sum = kind == 4 ? 1e-9 * ((r * 13) % 7 - 3) : 0.0;
            // Weights of -1, 0 and 1 in turn. Only columns before the chosen one take part, so the
            // elimination gets as far as that column and fails there.
            for (int c = 0; c < column; ++c)
                sum += a.at(r, c) * (c % 3 - 1);
            a(r, column) = sum;
        }
    }

    // Copied before anything is decomposed, so both routines start from the same bits.
    std::vector<double> plain = values(a);
    IndexVector plainPerm;
    double plainDet = 0;
    // Checks the test matrix itself: if the plain routine does not end as the row says, the
    // comparison below would prove nothing.
    QCOMPARE(plainLuDecompose(plain, std::uint32_t(n), plainPerm, plainDet), ok);

    matrix lu = a;
    IndexVector perm;
    double det = 0;
    QCOMPARE(lu.luDecompose(perm, &det), ok);
    QCOMPARE(perm, plainPerm);
    QCOMPARE(det, plainDet);
    QVERIFY(values(lu) == plain);  // every element, bit for bit (also when failed half-way)

    // Starts again from a, because plain now holds the factors.
    std::vector<double> plainInverse = values(a);
    const bool invertible = plainInvert(plainInverse, std::uint32_t(n));
    QCOMPARE(invertible, ok);
    matrix inv = a;
    QCOMPARE(inv.invert(), ok);
    // After a refusal only the return values are compared, not what inversion left in the
    // matrices.
    if (ok)
        QVERIFY(values(inv) == plainInverse);
}

void tst_CdMatrix::products()
{
    const matrix a = fromRows({{1, 2}, {3, 4}});
    const matrix b = fromRows({{5, 6}, {7, 8}});
    // The first element is 1 * 5 + 2 * 7 = 19. The next line has the factors exchanged and gives
    // 23, so a swapped order would be noticed.
    QCOMPARE(toRows(a * b), Rows({{19, 22}, {43, 50}}));
    QCOMPARE(toRows(b * a), Rows({{23, 34}, {31, 46}}));
    QCOMPARE(toRows(a), Rows({{1, 2}, {3, 4}}));

    const matrix wide = fromRows({{1, 2, 3}, {4, 5, 6}});
    // The shapes differ, so mixed-up rows and columns would show: (2 x 3) times (3 x 1) is 2 x 1,
    // with 1 - 3 = -2 and 4 - 6 = -2.
    const matrix column = fromRows({{1}, {0}, {-1}});
    const matrix p = wide * column;
    QCOMPARE(p.rows(), 2u);
    QCOMPARE(p.cols(), 1u);
    QCOMPARE(toRows(p), Rows({{-2}, {-2}}));

    matrix inPlace = a;
    const void *before = cdcontrol::matrixBlockId(inPlace);
    // Each result element needs whole rows and columns of the old values, which is why the product
    // cannot be formed in the block it reads.
    inPlace *= a;  // always a new block, also with itself as operand
    QVERIFY(cdcontrol::matrixBlockId(inPlace) != before);
    QCOMPARE(toRows(inPlace), Rows({{7, 10}, {15, 22}}));

    QCOMPARE(toRows(wide.transposed()), Rows({{1, 4}, {2, 5}, {3, 6}}));
    // The rows multiplied with each other: 1 + 4 + 9 = 14, 4 + 10 + 18 = 32 and 16 + 25 + 36 = 77.
    QCOMPARE(toRows(wide.timesTransposed()), Rows({{14, 32}, {32, 77}}));
    QCOMPARE(toRows(a.timesTransposed()), toRows(a * a.transposed()));
    QCOMPARE(toRows(matrix().transposed()), Rows());

    QCOMPARE(toRows(a + b), Rows({{6, 8}, {10, 12}}));
    matrix scaled = a;
    scaled *= -0.5;
    QCOMPARE(toRows(scaled), Rows({{-0.5, -1}, {-1.5, -2}}));
}

// Shapes of a (rows x inner) and b (inner x cols), from single rows and columns to sizes at and
// next to multiples of 64.
void tst_CdMatrix::blockedProducts_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("kind");  // of both operands, as operand() makes them

    QTest::newRow("1x1") << 1 << 1 << 1 << 0;
    QTest::newRow("row times column") << 1 << 301 << 1 << 0;
    QTest::newRow("column times row") << 257 << 1 << 259 << 0;
    QTest::newRow("1xN times NxM") << 1 << 130 << 263 << 0;
    QTest::newRow("NxM times Mx1") << 263 << 130 << 1 << 2;
    // 65 and 513 are one more than 64 and 512, which leaves a remainder of a single column.
    QTest::newRow("odd, one past a tile") << 131 << 65 << 513 << 0;
    QTest::newRow("odd, several tiles") << 67 << 389 << 515 << 2;
    QTest::newRow("tile multiples") << 64 << 128 << 1024 << 0;
    QTest::newRow("banded, band at the edges") << 37 << 300 << 270 << 1;
    QTest::newRow("banded, tall") << 301 << 97 << 263 << 1;
    QTest::newRow("banded, across tiles") << 30 << 200 << 1100 << 1;
    QTest::newRow("banded, one column") << 40 << 33 << 1 << 1;
}

void tst_CdMatrix::blockedProducts()
{
    QFETCH(int, rows);
    QFETCH(int, inner);
    QFETCH(int, cols);
    QFETCH(int, kind);
    const auto n = std::uint32_t(rows), k = std::uint32_t(inner), m = std::uint32_t(cols);
    // Different seeds keep the operands different where their shapes agree.
    const matrix a = operand(n, k, kind, 11);
    const matrix b = operand(k, m, kind, 12);

    // Against the plain product x * y, term by term: the first element that is
    // not the sum of its terms, or an empty text.
    auto mismatch = [](const matrix &got, const char *what, const matrix &x, const matrix &y) {
        // Covers only the elements that got has, so the shape has to be checked separately.
        for (std::uint32_t i = 0; i < got.rows(); ++i) {
            for (std::uint32_t j = 0; j < got.cols(); ++j) {
                // The terms are kept one by one because closeToSum() also needs the sum of their
                // magnitudes. The blocked product may add them in another order, so the last bits
                // can differ.
                std::vector<double> terms;
                for (std::uint32_t l = 0; l < x.cols(); ++l)
                    terms.push_back(x.at(i, l) * y.at(l, j));
                if (!closeToSum(got.at(i, j), terms))
                    return QStringLiteral("%1 (%2, %3): %4")
                        .arg(QLatin1String(what)).arg(i).arg(j).arg(got.at(i, j), 0, 'g', 17);
            }
        }
        return QString();
    };
    const matrix product = a * b;
    // A product that came out too small would pass the term check, which loops over its own rows
    // and columns.
    QCOMPARE(product.rows(), n);
    QCOMPARE(product.cols(), m);
    // The lambda returns a text, and the check is made out here, because the QtTest macros leave a
    // failing function with a plain return.
    const QString productMismatch = mismatch(product, "a * b", a, b);
    QVERIFY2(productMismatch.isEmpty(), qPrintable(productMismatch));
    matrix inPlace = a;
    inPlace *= b;
    // Both forms of the product have to give identical bits, not just close values.
    QVERIFY(values(inPlace) == values(product));

    const matrix square = a.timesTransposed();
    const QString squareMismatch = mismatch(square, "a a^T", a, a.transposed());
    QVERIFY2(squareMismatch.isEmpty(), qPrintable(squareMismatch));
    // Elements (i, j) and (j, i) must be equal to the last bit, which separately rounded sums in
    // different orders would not guarantee.
    QVERIFY(values(square) == values(square.transposed()));  // symmetric exactly

    const matrix t = b.transposed();
    for (std::uint32_t i = 0; i < k; ++i)
        for (std::uint32_t j = 0; j < m; ++j)
            QCOMPARE(t.at(j, i), b.at(i, j));

    Vector v(k);
    // Values that differ from one element to the next, so that an exchanged index shows in the
    // sum.
    for (std::uint32_t l = 0; l < k; ++l)
        v[l] = std::cos(0.1 * l);
    const Vector av = a * v;
    // The result is as long as the matrix has rows; the vector had to match its columns.
    QCOMPARE(av.size(), std::size_t(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        std::vector<double> terms;
        for (std::uint32_t l = 0; l < k; ++l)
            terms.push_back(a.at(i, l) * v[l]);
        QVERIFY2(closeToSum(av[i], terms), qPrintable(QStringLiteral("a v (%1)").arg(i)));
    }
    // The same operands give the same bits every time.
    QVERIFY(a * v == av);
    QVERIFY(values(a.timesTransposed()) == values(square));
}

void tst_CdMatrix::vectors()
{
    const matrix wide = fromRows({{1, 2, 3}, {4, 5, 6}});
    QCOMPARE(wide * Vector({1, 0, -1}), Vector({-2, -2}));
    // The matrix decides how many elements are used: 1 + 2 + 3 = 6 and 4 + 5 + 6 = 15, without the
    // 99.
    QCOMPARE(wide * Vector({1, 1, 1, 99}), Vector({6, 15}));  // extra elements are not read

    const Vector a{1, 2, 3};
    // One element longer than a; the 100 must not appear in either result.
    const Vector b{0.5, -1, 4, 100};
    QCOMPARE(a - b, Vector({0.5, 3, -1}));  // length of a
    QCOMPARE(a + b, Vector({1.5, 1, 7}));
    Vector c(4);
    // Overwrites every element and leaves the length at 4.
    cdcontrol::fill(c, 2.5);
    QCOMPARE(c, Vector({2.5, 2.5, 2.5, 2.5}));
}

void tst_CdMatrix::identityAndResize()
{
    matrix wide(2, 3);
    // Off the diagonal, so setIdentity() has to clear old values and not only write the ones.
    wide(0, 2) = 7;
    wide.setIdentity();
    // On a matrix that is not square the ones end with the shorter side.
    QCOMPARE(toRows(wide), Rows({{1, 0, 0}, {0, 1, 0}}));
    matrix tall(3, 2);
    tall.setIdentity();
    QCOMPARE(toRows(tall), Rows({{1, 0}, {0, 1}, {0, 0}}));

    matrix shared = fromRows({{5, 5}, {5, 5}});
    matrix copy = shared;
    // Like every other write, this has to leave the shared block first.
    copy.setIdentity();
    QCOMPARE(toRows(shared), Rows({{5, 5}, {5, 5}}));
    QCOMPARE(toRows(copy), Rows({{1, 0}, {0, 1}}));

    matrix m = fromRows({{1, 2}, {3, 4}});
    // Old elements keep their row and column; only places that are new get the fill value.
    m.resize(3, 3, 0.0);
    QCOMPARE(toRows(m), Rows({{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}));
    m.resize(2, 4, 9.0);
    // Row 2 is cut off and column 3 is new. Column 2 existed already and keeps its zeros from the
    // step before, although the fill value is now 9.
    QCOMPARE(toRows(m), Rows({{1, 2, 0, 9}, {3, 4, 0, 9}}));
    m.resize(1, 1, 9.0);
    QCOMPARE(toRows(m), Rows({{1}}));

    // The same shape changes nothing, whatever the fill value.
    const void *block = cdcontrol::matrixBlockId(m);
    // Not even the block may change, so a resize to the present shape costs no copy.
    m.resize(1, 1, 3.0);
    QCOMPARE(cdcontrol::matrixBlockId(m), block);
    QCOMPARE(toRows(m), Rows({{1}}));

    // Resizing a shared matrix leaves the other holder alone.
    matrix other = m;
    other.resize(2, 1, -1.0);
    QCOMPARE(toRows(m), Rows({{1}}));
    QCOMPARE(toRows(other), Rows({{1}, {-1}}));

    matrix empty;
    QCOMPARE(empty.rows(), 0u);
    QCOMPARE(empty.cols(), 0u);
    // Nothing is there to be kept, so every element takes the fill value.
    empty.resize(2, 2, 1.5);
    QCOMPARE(toRows(empty), Rows({{1.5, 1.5}, {1.5, 1.5}}));
}

void tst_CdMatrix::sliceAssignment()
{
    matrix m(3, 3);
    // Shares the block with m, so the assignment through the slice has to separate it first.
    const matrix before = m;
    // The arguments are the first element, the count and the distance, on elements counted row by
    // row: 0, 4 and 8.
    m.slice(0, 3, 4) = 1.0;  // the diagonal
    QCOMPARE(toRows(m), Rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    QCOMPARE(toRows(before), Rows({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    // Elements 2, 5 and 8. The last one lies on the diagonal too, and its 1 is overwritten.
    m.slice(2, 3, 3) = -2.0;  // the last column
    QCOMPARE(toRows(m), Rows({{1, 0, -2}, {0, 1, -2}, {0, 0, -2}}));
    // Elements 3, 4 and 5: neighbours in memory are neighbours in a row.
    m.slice(3, 3, 1) = 5.0;  // the middle row
    QCOMPARE(toRows(m), Rows({{1, 0, -2}, {5, 5, 5}, {0, 0, -2}}));
}

// Tabs stand between the elements of a row and not after the last one, and each row ends with a
// line feed.
void tst_CdMatrix::textForm_data()
{
    QTest::addColumn<Rows>("m");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");

    QTest::newRow("2x2") << Rows{{1, 2}, {3, 4}} << 0 << "1\t2\n3\t4\n";
    // The width pads every number to four characters, but neither the tabs nor the line ends.
    QTest::newRow("2x2 width 4") << Rows{{1, 2.5}, {-3, 4}} << 4 << "   1\t 2.5\n  -3\t   4\n";
    QTest::newRow("column") << Rows{{1}, {2}} << 0 << "1\n2\n";
    // Without elements nothing is written, not even padding for the width of 3.
    QTest::newRow("no rows") << Rows{} << 3 << "";
}

void tst_CdMatrix::textForm()
{
    QFETCH(Rows, m);
    QFETCH(int, width);
    QFETCH(QString, text);

    std::ostringstream os;
    // setw() holds for the next output only, so the operator has to apply the width anew to each
    // element.
    os << std::setw(width) << fromRows(m);
    QCOMPARE(QString::fromStdString(os.str()), text);

    QString qtext;
    QTextStream ts(&qtext);
    // In a QTextStream the width stays set and pads every item, separators included. The operator
    // therefore has to lift it for the tabs and line ends and put it back at the end.
    ts.setFieldWidth(width);
    ts << fromRows(m);
    ts.flush();
    QCOMPARE(qtext, text);
    QCOMPARE(ts.fieldWidth(), width);  // left as it was

    // A vector: every element followed by a tab, no line end.
    std::ostringstream vs;
    vs << std::setw(width) << Vector{1.5, -2};
    // For width 4 this is 1.5 and -2 padded on the left to four characters, each with its tab.
    QCOMPARE(QString::fromStdString(vs.str()),
             width ? QStringLiteral("%1\t%2\t").arg(1.5, width).arg(-2.0, width) : QStringLiteral("1.5\t-2\t"));
    QString qvector;
    QTextStream tv(&qvector);
    tv.setFieldWidth(width);
    tv << Vector{1.5, -2};
    tv.flush();
    // Both stream types have to write the same text for a vector.
    QCOMPARE(qvector, QString::fromStdString(vs.str()));
}

// Nothing here needs an event loop, so the tests run without an application object.
QTEST_APPLESS_MAIN(tst_CdMatrix)
#include "tst_cdmatrix.moc"
