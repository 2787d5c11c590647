#ifndef JORV_DISTURBROUNDS_H
#define JORV_DISTURBROUNDS_H

// What a newcomer must see in the demo and in every loop of the plant: a process disturbance
// (jorv3demo disturb, as demo.sh gives them) raises the mapped profile's 2-sigma to at least
// five times its level at rest, and the control brings it back to that level within three of
// its actions (ten scans), within five (fifteen scans) where the bumps reach an edge zone,
// again after each new disturbance. And while a profile is flat, no loop's setpoints run to a
// limit of its control range.

#include "demofigures.h"
#include "hostprocess.h"

#include <QtCore/QDir>
#include <QtTest/QTest>

#include <functional>

namespace demotest {

// A rise the demo shows, and the band and the control's scans (from the shown profile's
// peak) within which the control takes it out. The control acts every third scan (the scan
// its action travels, then the two it averages), each time on the full effect of its last
// action; the peak is the scan of its first action or the next. An action takes out about two
// thirds of a bump on an inner zone: two actions bring a peak of up to twenty times rest into
// the band (a ninth of it remains; measured 2 to 6 scans), and ten scans hold three. It takes
// out only about a third of one on the first or last zone: its least squares counts the part of
// that zone's response beyond the sheet's edge, where no error is measured, and that takes five.
// The bumps reach an edge zone where the disturber says the rise stood out on it or on the
// next zone (demofigures.h); the bumps of about a third of the disturbances stand out on
// inner zones only. The scans are the control's
// own: a busy machine delays them all alike, and the falls measure the same on it.
constexpr double kRise = 5.0;
constexpr double kBack = 2.5;
constexpr int kBackWithinScans = 10;
constexpr int kEdgeBackWithinScans = 15;

// The scans a fall may take, innerScans where the bumps stood out on inner zones only.
inline int backWithinScans(const Disturbance &d, int innerScans = kBackWithinScans)
{
    return d.reachesEdge() ? kEdgeBackWithinScans : innerScans;
}

// Whether the disturbance rose and the control took it out as the demo promises; false with
// the figures in *why otherwise. A rise that does not say where it stood out is no rise the
// scans can be judged against.
inline bool fellBack(const Disturbance &d, QString *why, int innerScans = kBackWithinScans)
{
    if (!d.zones.isEmpty() && d.raised >= kRise * d.rest && d.peak >= d.raised && d.back <= kBack * d.rest
        && d.scans <= backWithinScans(d, innerScans))
        return true;
    QStringList zones;
    for (int z : d.zones)
        zones << QString::number(z);
    *why = QStringLiteral("rose from %1 to %2 in its first scan, to %9 at its peak (standing out at zones %3 of %4 "
                          "to %5) and came back to %6 after %7 scans (at most %8)")
               .arg(d.rest)
               .arg(d.raised)
               .arg(zones.isEmpty() ? QStringLiteral("not said") : zones.join(QStringLiteral(", ")))
               .arg(d.firstZone)
               .arg(d.lastZone)
               .arg(d.back)
               .arg(d.scans)
               .arg(backWithinScans(d, innerScans))
               .arg(d.peak);
    return false;
}

// One jorv3demo disturb run, from a program under home joined to destination, that disturbs
// every instance once and ends; poll runs while it waits (the simulators of some tests live in
// the test's process: their events must run). Its exit code, -1 if it did not end; what it
// printed is added to *output.
inline int disturbOnce(const QString &home, const QString &folder, const QString &destination,
                       const QStringList &instances, const std::function<void()> &poll, QByteArray *output)
{
    QDir().mkpath(folder);
    auto disturb = hosttest::hostProcess(QStringLiteral("jorv3demo"),
                                         {QStringLiteral("disturb"), folder, destination, instances.join(',')},
                                         home);
    disturb->start();
    const bool ended = QTest::qWaitFor(
        [&] {
            if (poll)
                poll();
            *output += disturb->readAllStandardOutput();
            return disturb->state() == QProcess::NotRunning;
        },
        600000);
    *output += disturb->readAllStandardOutput();
    if (!ended || disturb->exitStatus() != QProcess::NormalExit)
        return -1;
    return disturb->exitCode();
}

// Disturbs the control instances rounds times, one disturbOnce a round. Every disturbance of
// every instance must rise and fall back as the demo promises (innerScans for bumps on inner
// zones); false with the disturber's output in *why otherwise. *output gets what the disturber
// printed.
inline bool disturbRounds(const QString &home, const QString &folder, const QString &destination,
                          const QStringList &instances, int rounds, const std::function<void()> &poll,
                          QByteArray *output, QString *why, int innerScans = kBackWithinScans)
{
    for (int round = 1; round <= rounds; ++round) {
        const int code = disturbOnce(home, folder, destination, instances, poll, output);
        if (code != 0) {
            *why = QStringLiteral("round %1: jorv3demo disturb %2 (exit %3):\n%4")
                       .arg(round)
                       .arg(code == -1 ? QStringLiteral("did not end") : QStringLiteral("failed"))
                       .arg(code)
                       .arg(QString::fromUtf8(*output));
            return false;
        }
        for (const QString &instance : instances) {
            const QVector<Disturbance> seen = disturbances(*output, instance);
            if (seen.size() != round) {
                *why = QStringLiteral("round %1: %2 disturbances of %3:\n%4")
                           .arg(round).arg(seen.size()).arg(instance, QString::fromUtf8(*output));
                return false;
            }
            QString fault;
            if (!fellBack(seen.last(), &fault, innerScans)) {
                *why = QStringLiteral("round %1: %2 %3:\n%4")
                           .arg(round)
                           .arg(instance, fault, QString::fromUtf8(*output));
                return false;
            }
        }
    }
    return true;
}

// Whether a repeating disturber's output shows at least atLeast returns of the instance's
// setpoints, each after the control took its disturbance out (its rise, then "controlled:", then
// the return's end), and each leaving the setpoints within `within` % of the control range of
// where the disturbance found them. False with the output in *why otherwise: a run without
// returns shows nothing of them to check.
inline bool returnedAfterControl(const QByteArray &output, const QString &instance, int atLeast, double within,
                                 QString *why)
{
    const QByteArray prefix = "demo: " + instance.toUtf8() + ": ";
    const QByteArray returned = prefix + "setpoints returned to where the disturbance found them";
    const QRegularExpression now(QStringLiteral("now within ([0-9.]+) %"));
    QString fault;
    if (output.count(returned) < atLeast)
        fault = QStringLiteral("%1 returns of the setpoints, at least %2 expected")
                    .arg(output.count(returned))
                    .arg(atLeast);
    for (int at = output.indexOf(returned); fault.isEmpty() && at >= 0; at = output.indexOf(returned, at + 1)) {
        const int rose = output.lastIndexOf(prefix + "disturbed:", at);
        const int controlled = output.indexOf(prefix + "controlled:", rose);
        const QString line = QString::fromUtf8(output.mid(at, output.indexOf('\n', at) - at));
        const QRegularExpressionMatch m = now.match(line);
        if (rose < 0 || controlled < rose || controlled > at)
            fault = QStringLiteral("a return without a rise and the control's answer before it: %1").arg(line);
        else if (!m.hasMatch() || m.captured(1).toDouble() > within)
            fault = QStringLiteral("setpoints not within %1 % of where they were found: %2").arg(within).arg(line);
    }
    if (fault.isEmpty())
        return true;
    *why = fault + QStringLiteral("\n") + QString::fromUtf8(output);
    return false;
}

// Whether the setpoints of the instance ("" for a watcher of one) never run to a limit of
// the control range [low, high], within 2 % of it, over the figures' watcher's lines from the
// loop's first scan on: a side may stand at its limit from the start (a driver that starts
// there), but none may get there later. A loop whose setpoints run to a limit while its
// profile is flat is a fault. counted, when given, says which lines count after the first
// (by their index among the instance's lines in watched). False with the line in *why
// otherwise.
inline bool setpointsOffLimits(const QByteArray &watched, const QString &instance, double low, double high,
                               QString *why, const std::function<bool(int line)> &counted = {})
{
    const double margin = 0.02 * (high - low);
    bool first = true;
    bool lowFromStart = false;
    bool highFromStart = false;
    QRegularExpressionMatchIterator it = figuresLine(instance).globalMatch(QString::fromUtf8(watched));
    for (int line = 0; it.hasNext(); ++line) {
        const QRegularExpressionMatch m = it.next();
        // Before its first scan a loop has no profile, and its setpoints may not be read yet.
        if (m.captured(1).toInt() < 1 || !qIsFinite(figureNumber(m.captured(2))))
            continue;
        if (!first && counted && !counted(line))
            continue;
        const double setLow = figureNumber(m.captured(3));
        const double setHigh = m.capturedLength(4) > 0 ? figureNumber(m.captured(4)) : setLow;
        // Setpoints of 0 throughout are the instance's own before it read the actuators.
        if (!qIsFinite(setLow) || !qIsFinite(setHigh) || (setLow == 0.0 && setHigh == 0.0))
            continue;
        const bool atLow = setLow <= low + margin;
        const bool atHigh = setHigh >= high - margin;
        if (first) {
            lowFromStart = atLow;
            highFromStart = atHigh;
            first = false;
        } else if ((atLow && !lowFromStart) || (atHigh && !highFromStart)) {
            *why = QStringLiteral("setpoints ran to a limit of %1..%2: %3").arg(low).arg(high).arg(m.captured(0).trimmed());
            return false;
        }
    }
    return true;
}

} // namespace demotest

#endif // JORV_DISTURBROUNDS_H
