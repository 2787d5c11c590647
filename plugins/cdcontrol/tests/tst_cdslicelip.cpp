// Slice-lip spline model of the CD control engine: spline system, geometry and
// bending for simple shapes, random profiles against independent solutions,
// reuse of the factorised system, refusals and log lines.

#include <cdcontrolslicelip.h>

#include <QtTest>

#include <cmath>
#include <random>

using cdcontrol::CdControlSliceLip;
using cdcontrol::DoubleArray;
using cdcontrol::Vector;

namespace {

// Turns a second derivative into the bending shown. A lone zone raised by 1 has about -4.3923 at
// its place, and -4.3923 x -0.22767 = 1.0, so bending reads as the height of such a zone and is
// positive upwards.
constexpr double kBendingScale = -0.22767115178835692;

// The model with its members opened and its notifications recorded.
class SliceLip : public CdControlSliceLip
{
public:
    // The base constructor already sizes the arrays and builds the spline matrix, so a model can
    // calculate at once.
    explicit SliceLip(int zones) : CdControlSliceLip(zones) {}

    int VerboseLevel() const override { return verbose; }
    const char *LogPrefix() const override { return "slicelip:"; }
    // Keeps what was handed over as well as the count, so that the tests can compare the notified
    // array with the model's own and see that refused input notifies nobody.
    void SliceLipGeometryChanged(const DoubleArray &geometry, int mode) override
    {
        ++geometryCalls;
        lastGeometry = geometry;
        geometryMode = mode;
    }
    void SliceLipBendingChanged(const DoubleArray &bending, int mode) override
    {
        ++bendingCalls;
        lastBending = bending;
        bendingMode = mode;
    }

    using CdControlSliceLip::m_sliceLipBending;
    using CdControlSliceLip::m_sliceLipCoefficients;
    using CdControlSliceLip::m_sliceLipGeometry;
    using CdControlSliceLip::m_sliceLipRhs;
    using CdControlSliceLip::m_splineMatrix;

    // The bending array has one value per zone, so its size tells the zone count the model
    // currently works with.
    int zones() const { return m_sliceLipBending.size(); }

    int verbose = 0;
    int geometryCalls = 0;
    int bendingCalls = 0;
    // -1 stands for "not notified yet"; the tests only pass modes from 2 upwards.
    int geometryMode = -1;
    int bendingMode = -1;
    DoubleArray lastGeometry;
    DoubleArray lastBending;
};

// Halves go away from zero, as std::round does. Example: 0.1699 to one decimal is 1.699, rounded
// 2, so 0.2.
double round(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

DoubleArray toArray(const QVector<double> &values)
{
    DoubleArray a;
    for (double v : values)
        a.append(v);
    return a;
}

QVector<double> toVector(const DoubleArray &a)
{
    return QVector<double>(a.begin(), a.end());
}

// The same seed gives the same profile on each run with a given standard library. The distribution
// may differ between libraries, so expected results are calculated from the profile and not
// stored. A count of 0 gives an empty array, which refusals() uses.
DoubleArray randomProfile(int n, unsigned seed, double amplitude)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    DoubleArray p;
    for (int i = 0; i < n; ++i)
        p.append(50.0 + dist(gen));
    return p;
}

// The spline system written from what its rows mean: per zone at x = i + 1,
// value of the left piece, slope and curvature continuity, value of the right
// piece. Pieces: left line (columns 0, 1), cubic segment k (columns 4k - 2 ..
// 4k + 1), right line (columns 4n - 2, 4n - 1).
struct Piece
{
    // First column of the piece's coefficients, highest power first: four for a cubic, two for a
    // line.
    int column;
    bool cubic;
};

// Adds the value (derivative 0), slope (1) or curvature (2) of a piece at x to a row, times the
// sign. Example: the slope of a cubic at x = 2 gives 12, 4, 1, 0. The derivative indexes the
// tables directly and must stay within 0 to 2.
void addTerm(std::vector<std::vector<long double>> &m, int row, Piece p, long double x, int derivative, long double sign)
{
    if (p.cubic) {
        const long double terms[3][4] = {{x * x * x, x * x, x, 1}, {3 * x * x, 2 * x, 1, 0}, {6 * x, 2, 0, 0}};
        for (int t = 0; t < 4; ++t)
            m[row][p.column + t] += sign * terms[derivative][t];
    } else {
        // A line has no curvature. At the first and last zone the curvature row therefore forces
        // the neighbouring cubic to 0 there, which is the end condition of a natural spline.
        const long double terms[3][2] = {{x, 1}, {1, 0}, {0, 0}};
        for (int t = 0; t < 2; ++t)
            m[row][p.column + t] += sign * terms[derivative][t];
    }
}

// Two lines with 2 coefficients and n - 1 cubics with 4 make 4n unknowns for the 4n rows. It needs
// n of at least 2: with a single zone both pieces are lines, the curvature row is all zeros and
// the system has no unique solution.
std::vector<std::vector<long double>> referenceSystem(int n)
{
    const int size = 4 * n;
    std::vector<std::vector<long double>> m(size, std::vector<long double>(size, 0.0L));
    for (int i = 0; i < n; ++i) {
        const long double x = i + 1;
        // Example for n = 3 and zone i = 1: the cubic on the left starts at column 2, the one on
        // the right at column 6.
        const Piece left = i == 0 ? Piece{0, false} : Piece{4 * i - 2, true};
        const Piece right = i == n - 1 ? Piece{4 * n - 2, false} : Piece{4 * (i + 1) - 2, true};
        addTerm(m, 4 * i, left, x, 0, 1);
        addTerm(m, 4 * i + 1, left, x, 1, 1);
        // Continuity is written as left minus right, so the right-hand side of these rows is 0.
        // Only the two value rows of a zone carry its position.
        addTerm(m, 4 * i + 1, right, x, 1, -1);
        addTerm(m, 4 * i + 2, left, x, 2, 1);
        addTerm(m, 4 * i + 2, right, x, 2, -1);
        addTerm(m, 4 * i + 3, right, x, 0, 1);
    }
    return m;
}

// Dense Gaussian elimination with row interchanges in long double.
std::vector<long double> denseSolve(std::vector<std::vector<long double>> a, std::vector<long double> b)
{
    const int n = int(b.size());
    for (int i = 0; i < n; ++i) {
        // Takes the largest entry of the column as pivot, which keeps every factor f within -1 and
        // 1 and so limits the growth of rounding errors. The right-hand side has to be swapped
        // along with the rows.
        int best = i;
        for (int r = i + 1; r < n; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[best][i]))
                best = r;
        std::swap(a[i], a[best]);
        std::swap(b[i], b[best]);
        for (int r = i + 1; r < n; ++r) {
            const long double f = a[r][i] / a[i][i];
            // The rows have entries for at most two neighbouring pieces, so most factors are 0 and
            // their rows need no work.
            if (f == 0)
                continue;
            for (int c = i; c < n; ++c)
                a[r][c] -= f * a[i][c];
            b[r] -= f * b[i];
        }
    }
    std::vector<long double> x(n);
    // Back substitution from the last unknown, as each row now holds only its own unknown and
    // later ones. The matrix must not be singular, or the division is by 0.
    for (int i = n - 1; i >= 0; --i) {
        long double s = b[i];
        for (int c = i + 1; c < n; ++c)
            s -= a[i][c] * x[c];
        x[i] = s / a[i][i];
    }
    return x;
}

// Natural cubic spline by its second derivatives M (unit spacing, M = 0 at
// both ends), with straight continuations: geometry samples and unscaled
// second derivatives per zone.
struct NaturalSpline
{
    // y has to be declared before m, because m takes its size from y during initialisation.
    std::vector<long double> y, m;

    explicit NaturalSpline(const DoubleArray &positions) : y(positions.begin(), positions.end()), m(y.size(), 0.0L)
    {
        const int n = int(y.size());
        // Two zones have no inner node: all second derivatives stay 0 and the spline is the line
        // through both.
        if (n < 3)
            return;
        // M[i-1] + 4 M[i] + M[i+1] = 6 (y[i-1] - 2 y[i] + y[i+1]), Thomas algorithm.
        std::vector<long double> c(n, 0.0L), d(n, 0.0L);
        // Only inner nodes are unknown. The terms for i - 1 drop out at i = 1 because M[0] is 0.
        // Example: positions 0, 1, 0 give a right-hand side of -12 and a divisor of 4, so M[1] =
        // -3.
        for (int i = 1; i <= n - 2; ++i) {
            const long double rhs = 6 * (y[i - 1] - 2 * y[i] + y[i + 1]);
            const long double denom = 4 - (i > 1 ? c[i - 1] : 0);
            c[i] = 1 / denom;
            d[i] = (rhs - (i > 1 ? d[i - 1] : 0)) / denom;
        }
        // The last inner node has no term from its right neighbour, as M is 0 at the end.
        for (int i = n - 2; i >= 1; --i)
            m[i] = d[i] - c[i] * (i < n - 2 ? m[i + 1] : 0);
    }
    // Takes any x: beyond the end nodes it follows the line with the slope of the spline there,
    // between them the cubic of the segment.
    long double at(long double x) const  // x in zone units, node i at i + 1
    {
        const int n = int(y.size());
        if (x <= 1)
            return y[0] + slope(0) * (x - 1);
        if (x >= n)
            return y[n - 1] + slope(n - 1) * (x - n);
        // Example: x = 2.3 gives i = 1 and t = 0.3. The returns above guarantee x < n here, so
        // node i + 1 exists.
        int i = int(std::floor(x)) - 1;  // segment between nodes i and i + 1
        const long double t = x - (i + 1);
        return (1 - t) * y[i] + t * y[i + 1] + ((1 - t) * (1 - t) * (1 - t) - (1 - t)) * m[i] / 6
               + (t * t * t - t) * m[i + 1] / 6;
    }
    // Valid for the two end nodes only: any node other than 0 is treated as the last one. Example:
    // positions 0, 1, 0 with M[1] = -3 give 1 + 0.5 = 1.5 at the start and -1.5 at the end.
    long double slope(int node) const
    {
        const int n = int(y.size());
        if (node == 0)
            return y[1] - y[0] - (2 * m[0] + m[1]) / 6;
        return y[n - 1] - y[n - 2] + (m[n - 2] + 2 * m[n - 1]) / 6;
    }
};

} // namespace

// The tests build their own models and can run in any order. Expected values come from the two
// references above, which share no code with the model: the dense system for the coefficients and
// the natural spline for samples and bending.
class tst_CdSliceLip : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void splineSystem();
    void shapes_data();
    void shapes();
    void randomProfilesAgainstDenseSolve_data();
    void randomProfilesAgainstDenseSolve();
    void largeModelAgainstNaturalSpline();
    void factorsReusedWithIdenticalResults();
    void singularSystemKeepsCoefficients();
    void refusals();
    void logLines();
};

// The sizes follow from the zone count n: 4n equations and coefficients, 10(n + 1) geometry
// samples and n bending values. For 2 zones that is 8, 30 and 2; for 21 zones 84, 220 and 21.
void tst_CdSliceLip::construction()
{
    SliceLip model(2);
    QCOMPARE(model.m_sliceLipRhs.size(), std::size_t(8));
    QCOMPARE(model.m_sliceLipCoefficients.size(), std::size_t(8));
    QCOMPARE(model.m_splineMatrix.rows(), 8u);
    QCOMPARE(model.m_splineMatrix.cols(), 8u);
    QCOMPARE(model.m_sliceLipGeometry.size(), 30);
    QCOMPARE(model.m_sliceLipBending.size(), 2);

    model.InitSliceLip(21);
    QCOMPARE(model.m_sliceLipRhs.size(), std::size_t(84));
    QCOMPARE(model.m_splineMatrix.rows(), 84u);
    QCOMPARE(model.m_sliceLipGeometry.size(), 220);
    QCOMPARE(model.m_sliceLipBending.size(), 21);
    QCOMPARE(toVector(model.m_sliceLipBending), QVector<double>(21, 0.0));

    // n <= 1 keeps the former size.
    model.InitSliceLip(1);
    model.InitSliceLip(0);
    model.InitSliceLip(-3);
    QCOMPARE(model.zones(), 21);
    QCOMPARE(model.m_sliceLipRhs.size(), std::size_t(84));
    // Setting a size only prepares the model; notifications belong to the calculations.
    QCOMPARE(model.geometryCalls + model.bendingCalls, 0);

    // More than 256 geometry samples move to the heap.
    model.InitSliceLip(30);
    QCOMPARE(model.m_sliceLipGeometry.size(), 310);
}

// Compared without a tolerance: the entries are whole numbers, at most 24 cubed = 13824, which
// double holds exactly. Two zones are the smallest system, with one cubic between the two lines.
void tst_CdSliceLip::splineSystem()
{
    for (int n : {2, 3, 7, 24}) {
        SliceLip model(n);
        const auto reference = referenceSystem(n);
        for (int r = 0; r < 4 * n; ++r)
            for (int c = 0; c < 4 * n; ++c)
                QVERIFY2(model.m_splineMatrix.at(r, c) == double(reference[r][c]),
                         qPrintable(QStringLiteral("n %1 (%2, %3): %4 expected %5")
                                        .arg(n).arg(r).arg(c).arg(model.m_splineMatrix.at(r, c))
                                        .arg(double(reference[r][c]))));
    }
}

// An empty bending column tells shapes() to run the checks for the raised zone instead of
// comparing the whole array.
void tst_CdSliceLip::shapes_data()
{
    QTest::addColumn<QVector<double>>("positions");
    QTest::addColumn<QVector<double>>("bending");

    QTest::newRow("two zones") << QVector<double>{1, 3} << QVector<double>{0, 0};
    QTest::newRow("two zones falling") << QVector<double>{12.5, -7.5} << QVector<double>{0, 0};
    QTest::newRow("flat") << QVector<double>(6, 40.0) << QVector<double>(6, 0.0);
    QVector<double> line;
    for (int i = 0; i < 9; ++i)
        line << 3.0 + 2.5 * i;
    QTest::newRow("straight line") << line << QVector<double>(9, 0.0);

    // A lone zone raised by 1 in the middle of 21 flat zones.
    QVector<double> impulse(21, 0.0);
    impulse[10] = 1.0;
    QVector<double> impulseBending(21, 0.0);
    // Before rounding the values are 1, -0.634 and 0.170 going outwards. Each further zone is
    // about -0.268 times the one before, so the next is -0.046 and reads 0.
    impulseBending[8] = 0.2;
    impulseBending[9] = -0.6;
    impulseBending[10] = 1.0;
    impulseBending[11] = -0.6;
    impulseBending[12] = 0.2;
    QTest::newRow("impulse") << impulse << impulseBending;

    // The same shape on a raised base, and scaled: a zone 100 above its neighbours reads 100.
    QVector<double> raised(21, 500.0);
    // The base of 500 has no effect, because second differences of a constant are 0, and the model
    // is linear: 100 times the impulse gives 100 times the bending.
    raised[10] = 600.0;
    QTest::newRow("impulse of 100") << raised << QVector<double>();
}

void tst_CdSliceLip::shapes()
{
    QFETCH(QVector<double>, positions);
    QFETCH(QVector<double>, bending);

    const int n = positions.size();
    SliceLip model(n);
    QVERIFY(model.CalculateSliceLipGeometry(toArray(positions), 2));
    // One calculation notifies the geometry once and the bending once, both with the mode it was
    // given.
    QCOMPARE(model.geometryCalls, 1);
    QCOMPARE(model.bendingCalls, 1);
    QCOMPARE(model.geometryMode, 2);
    QCOMPARE(model.bendingMode, 2);
    QCOMPARE(toVector(model.lastGeometry), toVector(model.m_sliceLipGeometry));
    QCOMPARE(toVector(model.lastBending), toVector(model.m_sliceLipBending));

    if (!bending.isEmpty()) {
        QCOMPARE(toVector(model.m_sliceLipBending), bending);
    } else {
        // Bending of the raised zone reads as its height above the neighbours.
        QCOMPARE(model.m_sliceLipBending[10], 100.0);
        QVERIFY(model.m_sliceLipBending[9] < 0 && model.m_sliceLipBending[11] < 0);
        QCOMPARE(model.m_sliceLipBending[0], 0.0);
        QCOMPARE(model.m_sliceLipBending[20], 0.0);
    }

    // The samples at the nodes are the positions; between them the samples
    // follow the natural spline with its straight continuations.
    const NaturalSpline spline(toArray(positions));
    // Sample j lies at x = (j + 1) / 10, from 0.1 to n + 1, so the samples reach beyond the first
    // and the last zone. Zone i is at x = i + 1 and therefore at sample 10i + 9.
    QCOMPARE(model.m_sliceLipGeometry.size(), 10 * (n + 1));
    for (int i = 0; i < n; ++i)
        QCOMPARE(model.m_sliceLipGeometry[10 * i + 9], round(positions[i], 2));
    for (int j = 0; j < model.m_sliceLipGeometry.size(); ++j) {
        const double expected = round(double(spline.at((j + 1) / 10.0L)), 2);
        QVERIFY2(std::fabs(model.m_sliceLipGeometry[j] - expected) < 1e-9,
                 qPrintable(QStringLiteral("sample %1: %2, expected %3").arg(j).arg(model.m_sliceLipGeometry[j]).arg(expected)));
    }

    // A line (and so two zones) continues beyond the ends unchanged.
    if (n == 2 || positions == QVector<double>(n, positions[0]) || QTest::currentDataTag() == QByteArray("straight line")) {
        const double slope = positions[1] - positions[0];
        // Example for the positions 1 and 3: sample 0 at x = 0.1 is 1 + 2 x (0.1 - 1) = -0.8.
        for (int j = 0; j < model.m_sliceLipGeometry.size(); ++j)
            QCOMPARE(model.m_sliceLipGeometry[j], round(positions[0] + slope * ((j + 1) / 10.0 - 1), 2));
    }

    // Another mode is passed through unchanged.
    QVERIFY(model.CalculateSliceLipGeometry(toArray(positions), 7));
    QCOMPARE(model.geometryMode, 7);
    QCOMPARE(model.bendingMode, 7);
}

void tst_CdSliceLip::randomProfilesAgainstDenseSolve_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<double>("amplitude");

    QTest::newRow("3 zones") << 3 << 1u << 10.0;
    QTest::newRow("5 zones") << 5 << 2u << 20.0;
    QTest::newRow("12 zones") << 12 << 3u << 5.0;
    QTest::newRow("24 zones") << 24 << 4u << 30.0;
    QTest::newRow("40 zones") << 40 << 5u << 1.0;
    QTest::newRow("60 zones") << 60 << 6u << 25.0;
}

// Checks the coefficients against a dense solution of the reference system, and the rounded
// results against the spline in its second-derivative form. The two references are also compared
// with each other, so an error in one of them shows up.
void tst_CdSliceLip::randomProfilesAgainstDenseSolve()
{
    QFETCH(int, zones);
    QFETCH(unsigned, seed);
    QFETCH(double, amplitude);

    const DoubleArray positions = randomProfile(zones, seed, amplitude);
    SliceLip model(zones);
    QVERIFY(model.CalculateSliceLipGeometry(positions, 2));

    std::vector<long double> rhs(4 * zones, 0.0L);
    // Both value rows of a zone, for the piece on its left and the one on its right, get the
    // position; the slope and curvature rows stay 0.
    for (int i = 0; i < zones; ++i)
        rhs[4 * i] = rhs[4 * i + 3] = positions[i];
    const std::vector<long double> c = denseSolve(referenceSystem(zones), rhs);

    const int count = 4 * zones;
    // The tolerance is relative for large coefficients and absolute for those near 0. The cubics
    // are written in x itself and not from the start of their segment, so coefficients can become
    // large towards the last zones.
    for (int k = 0; k < count; ++k)
        QVERIFY2(std::fabs(model.m_sliceLipCoefficients[k] - double(c[k])) <= 1e-9 * (1 + std::fabs(double(c[k]))),
                 qPrintable(QStringLiteral("coefficient %1: %2, expected %3").arg(k).arg(model.m_sliceLipCoefficients[k]).arg(double(c[k]))));

    // Bending from the second derivative of segment i at zone i.
    const NaturalSpline spline(positions);
    for (int i = 0; i < zones; ++i) {
        long double s = 0;
        // The second derivative 6ax + 2b of the cubic that ends at zone i, with a in column 4i - 2
        // and b in the next. The end zones keep 0.
        if (i > 0 && i < zones - 1)
            s = 6 * c[4 * i - 2] * (i + 1) + 2 * c[4 * i - 1];
        QVERIFY(std::fabs(double(s - spline.m[i])) < 1e-7);
        // A value within 1e-9 of a rounding boundary may round either way.
        QVERIFY2(std::fabs(model.m_sliceLipBending[i] - round(double(kBendingScale * s), 1)) < 1e-9
                     || std::fabs(std::fmod(std::fabs(double(kBendingScale * s)) * 10, 1.0) - 0.5) < 1e-6,
                 qPrintable(QStringLiteral("zone %1: %2").arg(i).arg(model.m_sliceLipBending[i])));
    }
    QCOMPARE(model.m_sliceLipBending[0], 0.0);
    QCOMPARE(model.m_sliceLipBending[zones - 1], 0.0);

    for (int j = 0; j < model.m_sliceLipGeometry.size(); ++j) {
        const long double x = (j + 1) / 10.0L;
        const double expected = double(spline.at(x));
        // The samples are rounded to 0.01, so they may be off by half a step, 0.005.
        QVERIFY2(std::fabs(model.m_sliceLipGeometry[j] - expected) <= 0.005 + 1e-7,
                 qPrintable(QStringLiteral("sample %1: %2, expected %3").arg(j).arg(model.m_sliceLipGeometry[j]).arg(expected)));
    }
}

// Uses only the natural spline as reference: its effort grows linearly with the zones, while the
// dense elimination grows with the third power. The limits are half a rounding step, 0.05 for
// bending and 0.005 for geometry.
void tst_CdSliceLip::largeModelAgainstNaturalSpline()
{
    // The largest machine: 480 zones, a 1920 x 1920 system.
    const int zones = 480;
    const DoubleArray positions = randomProfile(zones, 480, 30.0);
    SliceLip model(zones);
    QVERIFY(model.CalculateSliceLipGeometry(positions, 2));
    const NaturalSpline spline(positions);
    double worstBending = 0, worstGeometry = 0;
    for (int i = 0; i < zones; ++i)
        worstBending = std::max(worstBending, std::fabs(model.m_sliceLipBending[i] - double(kBendingScale * spline.m[i])));
    for (int j = 0; j < model.m_sliceLipGeometry.size(); ++j)
        worstGeometry = std::max(worstGeometry, std::fabs(model.m_sliceLipGeometry[j] - double(spline.at((j + 1) / 10.0L))));
    QVERIFY2(worstBending <= 0.05 + 1e-6, qPrintable(QString::number(worstBending)));
    QVERIFY2(worstGeometry <= 0.005 + 1e-6, qPrintable(QString::number(worstGeometry)));
}

// Each result must equal, to the last bit, a solution taken directly from the spline matrix for
// the same right-hand side. The profile changes from round to round while the matrix stays, until
// the zone count changes.
void tst_CdSliceLip::factorsReusedWithIdenticalResults()
{
    SliceLip model(17);
    for (unsigned seed = 1; seed <= 4; ++seed) {
        QVERIFY(model.CalculateSliceLipGeometry(randomProfile(17, seed, 15.0), 2));
        Vector fresh;
        QVERIFY(model.m_splineMatrix.solve(model.m_sliceLipRhs, fresh));
        QVERIFY(fresh == model.m_sliceLipCoefficients);  // bit for bit
    }
    // A new zone count brings new factors.
    model.InitSliceLip(9);
    for (unsigned seed = 5; seed <= 6; ++seed) {
        QVERIFY(model.CalculateSliceLipGeometry(randomProfile(9, seed, 15.0), 2));
        Vector fresh;
        QVERIFY(model.m_splineMatrix.solve(model.m_sliceLipRhs, fresh));
        QVERIFY(fresh == model.m_sliceLipCoefficients);
    }
    // Four calculations with 17 zones and two with 9; setting the new size in between adds none.
    QCOMPARE(model.bendingCalls, 6);
}

// A failed solve does not make the calculation fail: it still returns true and notifies, with
// results from the last good coefficients.
void tst_CdSliceLip::singularSystemKeepsCoefficients()
{
    SliceLip model(8);
    const DoubleArray first = randomProfile(8, 11, 10.0);
    QVERIFY(model.CalculateSliceLipGeometry(first, 2));
    const Vector coefficients = model.m_sliceLipCoefficients;
    const QVector<double> geometry = toVector(model.m_sliceLipGeometry);

    // A changed (here singular) spline matrix is decomposed again; the failed
    // solve keeps the former coefficients, and the results come from them.
    model.m_splineMatrix.clear();
    QVERIFY(model.CalculateSliceLipGeometry(randomProfile(8, 12, 10.0), 2));
    QVERIFY(model.m_sliceLipCoefficients == coefficients);
    QCOMPARE(toVector(model.m_sliceLipGeometry), geometry);
    QCOMPARE(model.geometryCalls, 2);

    // Rebuilt, it solves again.
    model.BuildSplineMatrix();
    // The same profile that had no effect on the singular matrix now gives new coefficients.
    QVERIFY(model.CalculateSliceLipGeometry(randomProfile(8, 12, 10.0), 2));
    QVERIFY(!(model.m_sliceLipCoefficients == coefficients));
}

// The number of positions has to match the zone count exactly. A mismatch is refused before
// anything is written, the right-hand side included, and nobody is notified.
void tst_CdSliceLip::refusals()
{
    SliceLip model(6);
    // A successful calculation first, so that the kept state is a real result and not the zeros of
    // a new model.
    QVERIFY(model.CalculateSliceLipGeometry(randomProfile(6, 1, 5.0), 2));
    const Vector rhs = model.m_sliceLipRhs;
    const Vector coefficients = model.m_sliceLipCoefficients;
    const QVector<double> geometry = toVector(model.m_sliceLipGeometry);
    const QVector<double> bending = toVector(model.m_sliceLipBending);

    // One too few, one too many, none, and twice the right number.
    for (int count : {5, 7, 0, 12}) {
        QVERIFY(!model.CalculateSliceLipGeometry(randomProfile(count, 2, 5.0), 2));
        QVERIFY(model.m_sliceLipRhs == rhs);
        QVERIFY(model.m_sliceLipCoefficients == coefficients);
        QCOMPARE(toVector(model.m_sliceLipGeometry), geometry);
        QCOMPARE(toVector(model.m_sliceLipBending), bending);
    }
    QCOMPARE(model.geometryCalls, 1);
    QCOMPARE(model.bendingCalls, 1);

    // The evaluations alone work on the current coefficients.
    QVERIFY(model.CalculateGeometryProfile(3));
    QVERIFY(model.CalculateSliceLipBending(4));
    QCOMPARE(model.geometryMode, 3);
    QCOMPARE(model.bendingMode, 4);
    QCOMPARE(toVector(model.m_sliceLipGeometry), geometry);
    QCOMPARE(toVector(model.m_sliceLipBending), bending);
}

namespace {
// Global because a Qt message handler is a plain function and cannot carry the list itself.
QStringList g_messages;
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}
} // namespace

// At verbose level 1 a calculation logs nothing, at level 2 it logs a start line and the maximum
// bending.
void tst_CdSliceLip::logLines()
{
    QVector<double> impulse(21, 0.0);
    impulse[10] = 1.0;
    SliceLip model(21);

    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    g_messages.clear();
    model.verbose = 1;
    QVERIFY(model.CalculateSliceLipGeometry(toArray(impulse), 2));
    const QStringList quiet = g_messages;
    g_messages.clear();
    model.verbose = 2;
    QVERIFY(model.CalculateSliceLipGeometry(toArray(impulse), 2));
    const QStringList verbose = g_messages;
    // Put back before the comparisons, so that their own messages go the usual way and not into
    // the list.
    qInstallMessageHandler(previous);

    QCOMPARE(quiet, QStringList());
    QCOMPARE(verbose.size(), 2);
    QCOMPARE(verbose[0], QStringLiteral("slicelip: calculating actuator slice lip geometry.."));
    // The logged maximum is the unscaled second derivative, about 4.3923.
    QVERIFY2(QRegularExpression(QStringLiteral("^slicelip: maximum slice lip bending: 4\\.392\\d*$")).match(verbose[1]).hasMatch(),
             qPrintable(verbose[1]));
}

// The model needs neither an event loop nor an application object.
QTEST_APPLESS_MAIN(tst_CdSliceLip)
#include "tst_cdslicelip.moc"
