// An hour of the plant's time as an operator leaves it: the loops whose devices are stand-ins
// inside the daemon (CD12, CD13 and CD14 on the MXIO stand-in's racks) with demo.sh's
// disturber bumping each of them every two minutes. A controller runs for months: over the
// hour no loop may walk to a limit of its control range or keep a disturbance, and CD14 (VD1's
// relays, whose duties it takes as its feedbacks) must end with its 2-sigma at its early level.
// Once the control has taken a disturbance out, the disturber returns the setpoints to where it
// found them: they spread at rest (after a return, before the next bump) no wider at the end of
// the hour than a little more than at its start, and no more than halfway to the limits.

#include "plantrun.h"

#include <QtTest/QtTest>

#include <algorithm>
#include <limits>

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
// How much wider than at the start the setpoints may spread at rest at the end of the hour: by this
// share of the control range, and by no more than this share of the room the start left to its
// limits. A random walk of the simulated sheet took CD3's from 20 to 88 % of the range within an
// hour, CD12's here to 44 %; with the setpoints returned to where each disturbance found them
// CD12's and CD13's grew by 3 to 4 % of it (the returns kept what the control had moved at rest),
// and CD14's shrank. CD14 starts on a ramp over nine tenths of its range, up to its upper limit: a
// tenth of the range is all its room, and a walk of its low end that stops short of the limit
// check's margin shows only against the room.
constexpr double kSpreadGrowth = 0.1;
constexpr double kRoomTaken = 0.5;
// The spread at the end is the median over the lines at rest of the last ten minutes (the last
// kLateAtRest at rest where fewer came then), not over all of them: CD12 rests in under a third of
// its lines (a disturbance, the control's answer and the return take 25 to 30 of its 5 s scans),
// and a disturbance spreads its setpoints as wide as its bumps, which a loaded machine raises to 16
// and 32 % of the range. In 24 hours of plant time at this time scale (six runs of four hours:
// alone, and two and three plants side by side) the median over all of ten minutes' lines reached
// 10.6, 24.3 and 28.0 for CD12 (bound 10.4 to 10.8) where at rest it stood at 1.7, 3.3 and 1.5;
// CD13's and CD14's differed by 2.4 at the most. With the disturber's returns as they are now, over
// 12 hours (three runs of four, side by side) CD12's spread at rest stayed at 1.2 to 1.7 (1.5 to
// 1.9 at the start), CD13's at 12.0 to 12.3 (11.9 to 12.3) and CD14's at 89.7 (89.8 to 89.9), but
// for one run where CD14 could not take out two disturbances against its upper limit, which the
// test fails on. A loop rests, no bump on it, from a line of the disturber that ends a disturbance
// (its setpoints returned, found where they were, or left) for the six scans of 5 s over which the
// disturber takes its level at rest before it bumps it again.
constexpr double kRestAfter = 30.0;
constexpr int kLateAtRest = 3;
// CD14's 2-sigma at the end of the hour against its early level (medians over spans at rest
// most of the time); it had risen 25 times.
constexpr double kLateRise = 3.0;

double Median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? qQNaN() : values[values.size() / 2];
}

// Which figures lines of each loop came while it rested, from the watcher's and the disturber's
// output read together as they come: from the disturber's start and from each of its lines
// that ends a disturbance of the loop, for kRestAfter; a line read with a rise is not at rest.
class Rests
{
public:
    explicit Rests(const QStringList &controls) : m_controls(controls)
    {
        for (const QString &control : controls)
            m_restFrom.insert(control, 0.0);
    }

    // Reads the complete lines added to the outputs since the last call; now in plant seconds
    // from the disturber's start.
    void read(const QByteArray &watched, const QByteArray &disturbed, double now)
    {
        const QString said = QString::fromUtf8(Complete(disturbed, &m_disturbedRead));
        const QString shown = QString::fromUtf8(Complete(watched, &m_watchedRead));
        for (const QString &control : m_controls) {
            const QString prefix = QStringLiteral("demo: %1: ").arg(control);
            bool rose = false;
            for (const QString &line : said.split(QLatin1Char('\n'))) {
                if (!line.startsWith(prefix))
                    continue;
                if (line.startsWith(prefix + QStringLiteral("disturbed:"))) {
                    rose = true;
                    m_restFrom[control] = -1e9;
                } else if (line.contains(QStringLiteral("setpoints returned to where the disturbance found them"))
                           || line.contains(QStringLiteral("setpoints at rest where the disturbance found them"))
                           || line.contains(QStringLiteral("setpoints left where"))) {
                    m_restFrom[control] = now;
                }
            }
            const bool resting = !rose && now - m_restFrom.value(control) <= kRestAfter;
            QVector<bool> &rests = m_rests[control];
            for (auto it = demotest::figuresLine(control).globalMatch(shown); it.hasNext(); it.next())
                rests.append(resting);
        }
    }

    // Whether the loop's figures line of that index (of all it printed) came at rest.
    bool atRest(const QString &control, int line) const { return m_rests.value(control).value(line, false); }

private:
    // The complete lines of output from *read on; *read moves past them.
    static QByteArray Complete(const QByteArray &output, int *read)
    {
        const int end = output.lastIndexOf('\n') + 1;
        const QByteArray lines = end > *read ? output.mid(*read, end - *read) : QByteArray();
        *read = std::max(*read, end);
        return lines;
    }

    QStringList m_controls;
    int m_watchedRead = 0;
    int m_disturbedRead = 0;
    QHash<QString, double> m_restFrom;
    QHash<QString, QVector<bool>> m_rests;
};

// One figures line of a loop: when (plant seconds from the loop's first scan), 2-sigma, the
// setpoints' range and whether it came at rest.
struct Line
{
    double at = 0;
    double twoSigma = qQNaN();
    double low = qQNaN();
    double high = qQNaN();
    bool atRest = false;
};

QVector<Line> Lines(const QByteArray &watched, const QString &control, const Rests *rests = nullptr)
{
    QVector<Line> lines;
    QRegularExpressionMatchIterator it = demotest::figuresLine(control).globalMatch(QString::fromUtf8(watched));
    for (int index = 0; it.hasNext(); ++index) {
        const QRegularExpressionMatch m = it.next();
        Line l;
        l.atRest = rests && rests->atRest(control, index);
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
        Rests rests(controls);
        // Ends early only when the disturber does, which the check below reports.
        (void)QTest::qWaitFor(
            [&] {
                plant.figures(&f);
                disturbed += disturb->readAllStandardOutput();
                rests.read(plant.watched(std::numeric_limits<int>::max()), disturbed, hour.elapsed() / 1000.0 / scale);
                return hour.elapsed() >= span || disturb->state() == QProcess::NotRunning;
            },
            int(span + 60000));
        QCOMPARE(disturb->state(), QProcess::Running);
        QCOMPARE(hosttest::stopHost(disturb.get(), &disturbed, SIGINT), 0);
        plant.figures(&f);
        // All of it, so that its lines count as Rests counted them.
        const QByteArray watched = plant.watched(std::numeric_limits<int>::max());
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

            // No setpoint walks to a limit: none stands at one at rest. In a disturbance the
            // control's answer moves a zone as far as its bumps took the sheet (returns of up to
            // 14 % of the range); CD14's low end, at 9.7 % at rest, then came within the check's
            // 2 % of its limit once in 11 runs beside a loaded machine (down to 1.53 over a minute,
            // back at 9.82 once the setpoints were returned).
            QString fault;
            QVERIFY2(demotest::setpointsOffLimits(watched, loop.control, loop.low, loop.high, &fault,
                                                  [&](int line) { return rests.atRest(loop.control, line); }),
                     qPrintable(loop.control + ": " + fault + "\n" + shown));
            const QVector<Line> lines = Lines(watched, loop.control, &rests);
            QVERIFY2(lines.size() >= int(0.8 * kHour / kWatchPeriod), qPrintable(shown));
            // The setpoints spread at rest at the end of the hour no wider than a little more
            // than at its start, and got no more than halfway to the limits; the end's median
            // over all lines, and the widest, in a disturbance, are shown.
            const double startSpread = lines.first().high - lines.first().low;
            const double range = loop.high - loop.low;
            const double allowed = startSpread + std::min(kSpreadGrowth * range, kRoomTaken * (range - startSpread));
            double widest = startSpread;
            QVector<double> lateSpreads, lateAtRest, atRest;
            for (const Line &l : lines) {
                widest = std::max(widest, l.high - l.low);
                if (l.at >= lines.last().at - 600)
                    lateSpreads << l.high - l.low;
                if (l.atRest)
                    atRest << l.high - l.low;
                if (l.atRest && l.at >= lines.last().at - 600)
                    lateAtRest << l.high - l.low;
            }
            QVERIFY2(atRest.size() >= kLateAtRest,
                     qPrintable(QStringLiteral("%1: %2 lines at rest\n").arg(loop.control).arg(atRest.size()) + shown));
            if (lateAtRest.size() < kLateAtRest)
                lateAtRest = atRest.mid(atRest.size() - kLateAtRest);
            const QString spread = QStringLiteral("%1: setpoints spread %2 at the start, %3 at rest at the end (at most "
                                                  "%4; %5 over all its lines), %6 at the widest")
                                       .arg(loop.control)
                                       .arg(startSpread)
                                       .arg(Median(lateAtRest))
                                       .arg(allowed)
                                       .arg(Median(lateSpreads))
                                       .arg(widest);
            qInfo().noquote() << spread;
            QVERIFY2(Median(lateAtRest) <= allowed, qPrintable(spread + "\n" + shown));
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
