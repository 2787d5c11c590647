// The system's 15-bit generator: range, repeatability from a seed, and the
// normal draw built from two uniform draws.

#include <jorvlib/random15.h>

#include <QtTest>

#include <cmath>

using jvl::algo::Random15;

class TestRandom15 : public QObject
{
    Q_OBJECT

private slots:
    void rangeAndSpread();
    void seededRunsRepeat();
    void normalFromTwoDraws();
};

void TestRandom15::rangeAndSpread()
{
    Random15 random(12345);
    // Both extremes start at the far end of the range, so the first draw already replaces them.
    int lowest = Random15::Maximum;
    int highest = 0;
    double sum = 0.0;
    const int draws = 200000;
    for (int i = 0; i < draws; ++i) {
        const int r = random.next();
        QVERIFY(r >= 0 && r <= Random15::Maximum);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        sum += r;
    }
    // With 200000 draws over 32768 values, each value is expected about six times, so both ends
    // should turn up. The fixed seed makes the outcome the same on every run.
    QCOMPARE(lowest, 0);
    QCOMPARE(highest, Random15::Maximum);
    QVERIFY(std::fabs(sum / draws - 16383.5) < 200.0);
    for (int i = 0; i < 1000; ++i) {
        const double u = random.uniform();
        QVERIFY(u >= 0.0 && u < 1.0);
    }
}

void TestRandom15::seededRunsRepeat()
{
    Random15 a(7);
    Random15 b(7);
    Random15 c(8);
    int differ = 0;
    for (int i = 0; i < 100; ++i) {
        const int x = a.next();
        QCOMPARE(x, b.next());
        differ += x != c.next() ? 1 : 0;
    }
    // Two seeds may agree at a few positions by chance, so not all 100 have to differ.
    QVERIFY(differ > 90);
    a.seed(7);
    b.seed(7);
    QCOMPARE(a.normal(), b.normal());
}

void TestRandom15::normalFromTwoDraws()
{
    Random15 draws(99);
    Random15 normals(99);
    const double u1 = draws.next() / 32768.0;
    const double u2 = draws.next() / 32768.0;
    // The first draw sets the radius and the second the angle. 1.0 - u1 is at least 1/32768, so
    // the logarithm never gets zero.
    QCOMPARE(normals.normal(), std::sin(6.283185307179586 * u2) * std::sqrt(-2.0 * std::log(1.0 - u1)));
    // Mean 0 and variance 1 over many draws.
    double sum = 0.0;
    double squares = 0.0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const double x = normals.normal();
        QVERIFY(std::isfinite(x));
        sum += x;
        squares += x * x;
    }
    // The standard error of the mean is 1/sqrt(100000), about 0.003, so 0.02 leaves wide room.
    QVERIFY(std::fabs(sum / n) < 0.02);
    QVERIFY(std::fabs(squares / n - 1.0) < 0.03);
}

QTEST_GUILESS_MAIN(TestRandom15)
#include "tst_random15.moc"
