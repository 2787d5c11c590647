// An hour of the plant's time as an operator leaves it: the loops whose devices are stand-ins
// inside the daemon (CD12, CD13 and CD14 on the MXIO stand-in's racks) with demo.sh's
// disturber bumping each of them every two minutes. A controller runs for months: over the
// hour no loop may walk to a limit of its control range or keep a disturbance, and CD14 (VD1's
// relays, whose duties it takes as its feedbacks) must end with its 2-sigma at its early level.
// Once the control has taken a disturbance out, the disturber returns the setpoints to where it
// found them: they spread at rest no wider at the end of the hour than a little more than at its
// start, and no more than halfway to the limits.

#include "plantrun.h"

#include <QtTest/QtTest>

#include <algorithm>

namespace {

struct Loop
{
    QString control;
    double low;   // the control range
    double high;
};

const QVector<Loop> &Loops()
{
    static const QVector<Loop> loops{{"CD12", 5.0, 95.0}, {"CD13", 5.0, 95.0}, {"CD14", 0.0, 100.0}};
    return loops;
}

// Plant seconds.
constexpr double kHour = 3600.0;
constexpr double kDisturbPeriod = 120.0;  // as demo.sh gives it
constexpr double kWatchPeriod = 30.0;
// How much wider than at the start the setpoints may spread at the end of the hour (the median
// over its last ten minutes, mostly at rest): by this share of the control range, and by no
// more than this share of the room the start left to its limits. A random walk of the
// simulated sheet took CD3's from 20 to 88 % of the range within an hour, CD12's here to 44 %;
// with the setpoints returned after each disturbance CD12's and CD13's grew by 3 to 4 % of it
// (where the actuators stop short of the returned setpoints and the control moves at rest), and
// CD14's shrank. CD14 starts on a ramp over nine tenths of its range, up to its upper limit: a
// tenth of the range is all its room, and a walk of its low end that stops short of the limit
// check's margin shows only against the room.
constexpr double kSpreadGrowth = 0.1;
constexpr double kRoomTaken = 0.5;
// CD14's 2-sigma at the end of the hour against its early level (medians over spans at rest
// most of the time); it had risen 25 times.
constexpr double kLateRise = 3.0;

double Median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? qQNaN() : values[values.size() / 2];
}

// One figures line of a loop: when (plant seconds from the loop's first scan), 2-sigma and
// the setpoints' range.
struct Line
{
    double at = 0;
    double twoSigma = qQNaN();
    double low = qQNaN();
    double high = qQNaN();
};

QVector<Line> Lines(const QByteArray &watched, const QString &control)
{
    QVector<Line> lines;
    QRegularExpressionMatchIterator it = demotest::figuresLine(control).globalMatch(QString::fromUtf8(watched));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        Line l;
        l.twoSigma = demotest::figureNumber(m.captured(2));
        l.low = demotest::figureNumber(m.captured(3));
        l.high = m.capturedLength(4) > 0 ? demotest::figureNumber(m.captured(4)) : l.low;
        // Before its first scan and before it read the actuators a loop shows no figures.
        if (m.captured(1).toInt() < 1 || !qIsFinite(l.twoSigma) || !qIsFinite(l.low) || !qIsFinite(l.high)
            || (l.low == 0.0 && l.high == 0.0))
            continue;
        l.at = lines.size() * kWatchPeriod;
        lines.append(l);
    }
    return lines;
}

} // namespace

class tst_PlantHour : public QObject
{
    Q_OBJECT

private slots:
    void hourOfDisturbances()
    {
        const double scale = qEnvironmentVariable("JORV_TIME_SCALE", "1").toDouble();
        QVERIFY(scale > 0 && scale <= 0.1);
        QTemporaryDir home;
        QVERIFY(planttest::setStandIns());
        planttest::PlantRun plant(home.path());
        QString why;
        QVERIFY2(plant.configure("e4200aqua,e4200steam,e4200therm", {}, &why), qPrintable(why));
        QStringList controls;
        for (const Loop &loop : Loops())
            controls << loop.control;
        plant.start(controls.join(','), kWatchPeriod);

        // Every loop scans before the disturbances start.
        for (const Loop &loop : Loops()) {
            demotest::Figures f;
            QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f, loop.control) && f.scans >= 2 && qIsFinite(f.mapped2Sigma),
                                      qPrintable(plant.watched() + "\n" + plant.daemonOutput()), 120000);
        }

        QDir(plant.configuration()).mkpath("disturb");
        auto disturb = hosttest::hostProcess(
            "jorv3demo",
            {"disturb", QDir(plant.configuration()).filePath("disturb"), plant.destination(), controls.join(','),
             QString::number(kDisturbPeriod)},
            home.path());
        disturb->start();
        QByteArray disturbed;
        QElapsedTimer hour;
        hour.start();
        const qint64 span = qint64(kHour * 1000 * scale);
        demotest::Figures f;
        // Ends early only when the disturber does, which the check below reports.
        (void)QTest::qWaitFor(
            [&] {
                plant.figures(&f);
                disturbed += disturb->readAllStandardOutput();
                return hour.elapsed() >= span || disturb->state() == QProcess::NotRunning;
            },
            int(span + 60000));
        QCOMPARE(disturb->state(), QProcess::Running);
        QCOMPARE(hosttest::stopHost(disturb.get(), &disturbed, SIGINT), 0);
        plant.figures(&f);
        const QByteArray watched = plant.watched(1 << 20);
        QCOMPARE(plant.stop(), 0);
        // The whole hour in the test's log, the end of it in each failure.
        qInfo().noquote() << "disturber:\n" + disturbed.trimmed();
        qInfo().noquote() << "watched:\n" + watched.trimmed();
        const QString shown = "disturber:\n" + QString::fromUtf8(disturbed.right(2000)) + "\nwatched:\n"
                              + QString::fromUtf8(watched.right(1500));

        // The disturber met no loop it could not disturb or that did not take a disturbance out.
        for (const Loop &loop : Loops()) {
            const bool complained = disturbed.contains(QStringLiteral("demo: %1: ***").arg(loop.control).toUtf8());
            QVERIFY2(!complained, qPrintable(shown));
            const int seen = demotest::disturbances(disturbed, loop.control).size();
            // A disturbance every two minutes, or later where the last one took long.
            QVERIFY2(seen >= int(kHour / kDisturbPeriod / 3),
                     qPrintable(QStringLiteral("%1: %2 disturbances\n").arg(loop.control).arg(seen) + shown));
            // Most of them with the setpoints returned afterwards (not when the control had
            // left them where they were found).
            const int returned = disturbed.count(
                QStringLiteral("demo: %1: setpoints returned to where the disturbance found them").arg(loop.control).toUtf8());
            QVERIFY2(returned >= seen / 2,
                     qPrintable(QStringLiteral("%1: %2 of %3 disturbances returned\n").arg(loop.control).arg(returned).arg(seen)
                                + shown));

            // No setpoint runs to a limit.
            QString fault;
            QVERIFY2(demotest::setpointsOffLimits(watched, loop.control, loop.low, loop.high, &fault),
                     qPrintable(loop.control + ": " + fault + "\n" + shown));
            const QVector<Line> lines = Lines(watched, loop.control);
            QVERIFY2(lines.size() >= int(0.8 * kHour / kWatchPeriod), qPrintable(shown));
            // The setpoints spread at the end of the hour no wider than a little more than at
            // its start, and got no more than halfway to the limits; the widest, in a
            // disturbance, is shown.
            const double startSpread = lines.first().high - lines.first().low;
            const double range = loop.high - loop.low;
            const double allowed = startSpread + std::min(kSpreadGrowth * range, kRoomTaken * (range - startSpread));
            double widest = startSpread;
            QVector<double> lateSpreads;
            for (const Line &l : lines) {
                widest = std::max(widest, l.high - l.low);
                if (l.at >= lines.last().at - 600)
                    lateSpreads << l.high - l.low;
            }
            const QString spread =
                QStringLiteral("%1: setpoints spread %2 at the start, %3 at the end (at most %4), %5 at the widest")
                    .arg(loop.control)
                    .arg(startSpread)
                    .arg(Median(lateSpreads))
                    .arg(allowed)
                    .arg(widest);
            qInfo().noquote() << spread;
            QVERIFY2(Median(lateSpreads) <= allowed, qPrintable(spread + "\n" + shown));
        }

        // CD14 ends the hour at the 2-sigma it had early on (the medians over minutes 5 to 15
        // and over the last ten).
        const QVector<Line> lines = Lines(watched, "CD14");
        QVector<double> early, late;
        for (const Line &l : lines) {
            if (l.at >= 300 && l.at < 900)
                early << l.twoSigma;
            else if (l.at >= lines.last().at - 600)
                late << l.twoSigma;
        }
        QVERIFY2(Median(late) <= kLateRise * Median(early),
                 qPrintable(QStringLiteral("CD14: 2-sigma %1 at the end, %2 early\n").arg(Median(late)).arg(Median(early))
                            + shown));
    }
};

QTEST_MAIN(tst_PlantHour)
#include "tst_planthour.moc"
