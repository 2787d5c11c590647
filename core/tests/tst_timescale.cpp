/*
 * Checks that ScaledInterval returns a period unchanged at the default scale.
 */
#include <QtTest/QtTest>

#include <jorvcore/base/timescale.h>

// The scale is read once per process; JORV_TIME_SCALE is unset for this test.
class tst_TimeScale : public QObject
{
    Q_OBJECT
private slots:
    void defaultScaleKeepsPeriods_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("scaled");
        QTest::newRow("zero") << 0 << 0;
        // The smallest positive period would show any rounding down to 0.
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("five seconds") << 5000 << 5000;
        // A negative period must come back as it is, neither clamped to 0 nor raised.
        QTest::newRow("negative passes through") << -1 << -1;
    }
    void defaultScaleKeepsPeriods()
    {
        QFETCH(int, period);
        QFETCH(int, scaled);
        QCOMPARE(jvl::ScaledInterval(period), scaled);
    }
};

QTEST_GUILESS_MAIN(tst_TimeScale)
#include "tst_timescale.moc"
