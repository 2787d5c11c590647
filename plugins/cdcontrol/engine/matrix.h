#pragma once

// Dense row-major matrix of doubles for the CD control engine's linear algebra.
//
// A matrix is a handle to one shared storage block; copies share the block and
// the first change through a shared handle copies it (copy on write), so
// matrices are passed and returned by value. Released blocks go into a small
// process-wide cache of recently freed blocks that keeps the larger ones when
// full (the next build of the same shapes takes them again); it is guarded by a lock,
// so engines of several CD control instances may run in threads of their own.
// One matrix (and the blocks it shares) is used by one thread at a time.
//
// Shapes are the caller's duty: the operations do not check them, except that
// luDecompose (and so solve) refuses an empty or non-square matrix and invert
// a non-square one, rather than read outside the storage.
// A block that cannot be allocated throws std::bad_alloc.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

QT_BEGIN_NAMESPACE
class QTextStream;
QT_END_NAMESPACE

namespace cdcontrol {

// Operand and result type of the vector operations. A type of its own (not a
// bare std::vector) so that the operators below are found by argument lookup.
class Vector : public std::vector<double>
{
public:
    using std::vector<double>::vector;
    Vector() = default;
};

// Row permutation of the LU decomposition: entry i is the row of pivot i.
using IndexVector = std::vector<std::uint32_t>;

// Pivots of smaller magnitude make luDecompose, solve and invert answer false.
constexpr double kPivotTolerance = 2.220446049250313e-12;

namespace Internal { struct MatrixBlock; }

class matrix
{
public:
    matrix();                                   // 0 x 0
    matrix(std::uint32_t rows, std::uint32_t cols);  // every element 0.0
    matrix(const matrix &other);                // shares the block
    matrix &operator=(const matrix &other);
    ~matrix();

    std::uint32_t rows() const;
    std::uint32_t cols() const;

    // Element access without bounds check. The non-const form detaches a
    // shared block first, so use the const form (or at()) to read.
    double operator()(std::uint32_t r, std::uint32_t c) const { return at(r, c); }
    double &operator()(std::uint32_t r, std::uint32_t c);
    double at(std::uint32_t r, std::uint32_t c) const;

    // Raw row-major storage; data() detaches first.
    const double *constData() const;
    double *data();

    // New shape; old element (r, c) kept where inside the old shape, fill elsewhere.
    void resize(std::uint32_t rows, std::uint32_t cols, double fill = 0.0);
    void clear();        // every element 0.0
    void setIdentity();  // 0.0, then 1.0 on the first min(rows, cols) diagonal elements

    // m.slice(start, count, stride) = value sets values[start + k * stride] for
    // k = 0 .. count - 1 in the row-major storage.
    class SliceAssignment
    {
    public:
        SliceAssignment &operator=(double value);
    private:
        friend class matrix;
        SliceAssignment(matrix &m, std::size_t start, std::size_t count, std::size_t stride)
            : m_matrix(m), m_start(start), m_count(count), m_stride(stride) {}
        matrix &m_matrix;
        std::size_t m_start, m_count, m_stride;
    };
    SliceAssignment slice(std::size_t start, std::size_t count, std::size_t stride);

    // Products. The zeros before a row's first and after its last nonzero
    // element, and every zero of the left operand of a product of two
    // matrices, are left out (also against an infinite or NaN factor): a
    // banded operand costs its band only. The product of two matrices sums
    // each element in ascending inner index; dot products (timesTransposed,
    // matrix times Vector) in eight interleaved partial sums. Either order is
    // fixed: the same operands give the same bits on every call.
    matrix transposed() const;
    matrix timesTransposed() const;     // A * A^T, rows x rows, symmetric exactly

    matrix &operator*=(const matrix &b);  // A = A * B, a new block
    matrix &operator+=(const matrix &b);  // element-wise, same shape
    matrix &operator*=(double s);

    // Gauss-Jordan inversion with partial pivoting, in place. False for a
    // singular (or non-square) matrix, which is then left partly reduced.
    bool invert();
    // A copy inverted; all 0.0 of the same shape when singular. A is unchanged.
    matrix inverse() const;

    // LU decomposition in place with partial pivoting recorded in perm (rows
    // never move in memory). False at a pivot below kPivotTolerance, the last
    // one included. determinant, when given, receives det(A) on success.
    bool luDecompose(IndexVector &perm, double *determinant = nullptr);
    // Forward and back substitution on a decomposed matrix; x resized to rows.
    void luSolve(const IndexVector &perm, const Vector &b, Vector &x) const;
    // Solves A x = b on a decomposed copy; false (x untouched) when the
    // decomposition fails. A is unchanged.
    bool solve(const Vector &b, Vector &x) const;

private:
    friend const void *matrixBlockId(const matrix &m);
    explicit matrix(Internal::MatrixBlock *block) : d(block) {}  // takes over the block's reference
    void detach();                 // copy a shared block
    void detachWithoutCopy();      // take a fresh all-zero block when shared
    static void release(Internal::MatrixBlock *block);

    Internal::MatrixBlock *d;
};

matrix operator*(const matrix &a, const matrix &b);
matrix operator+(const matrix &a, const matrix &b);

// v must hold at least cols(a) elements; the result has rows(a).
Vector operator*(const matrix &a, const Vector &v);
Vector operator-(const Vector &a, const Vector &b);   // length(a) elements
Vector operator+(const Vector &a, const Vector &b);   // length(a) elements
void fill(Vector &v, double value);

// Diagnostic dumps. Every element is written with the stream's field width as
// it was at the call and followed by a tab (a matrix: a line end after the
// last element of a row instead). A vector ends without a line end.
std::ostream &operator<<(std::ostream &os, const Vector &v);
std::ostream &operator<<(std::ostream &os, const matrix &m);
QTextStream &operator<<(QTextStream &ts, const Vector &v);
QTextStream &operator<<(QTextStream &ts, const matrix &m);

} // namespace cdcontrol
