#include "silencecheck.h"

#include "cloudtags.h"

#include <jorvcore/base/timescale.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

namespace jvl {
namespace test {
namespace {

const int kWaitMs = 120000;

void Pause()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
}

// Waits until the heartbeat has changed `changes` times; false at the time-out.
bool WaitForCounts(const QString &tag, int changes)
{
    QElapsedTimer total;
    total.start();
    QVariant last = cloudtags::value(tag);
    while (changes > 0 && total.elapsed() < kWaitMs) {
        Pause();
        const QVariant now = cloudtags::value(tag);
        if (now != last) {
            last = now;
            --changes;
        }
    }
    return changes <= 0;
}

} // namespace

SilenceCheck SilenceCheck::forLink(const QString &prefix, const QVariant &connected)
{
    SilenceCheck c;
    c.heartBeat = prefix + QStringLiteral(".Link.HeartBeat");
    c.pollCycleMs = cloudtags::value(prefix + QStringLiteral(".Link.PollCycle")).toInt();
    c.linkTimeoutMs = cloudtags::value(prefix + QStringLiteral(".Link.Timeout")).toInt();
    const QString tag = prefix + QStringLiteral(".Link.Connected");
    c.faultShown = [tag, connected] { return cloudtags::value(tag) != connected; };
    c.recovered = [tag, connected] { return cloudtags::value(tag) == connected; };
    return c;
}

QString CheckSilence(const SilenceCheck &c)
{
    if (!WaitForCounts(c.heartBeat, 2))
        return QStringLiteral("%1 does not count while the device answers").arg(c.heartBeat);

    // From the silence on: when the heartbeat last changed, until it stays still for longer
    // than any gap between counts a reconnect could cause.
    const qint64 window = ScaledInterval(c.pollCycleMs) + ScaledInterval(qMax(0, c.linkTimeoutMs));
    const qint64 period = ScaledInterval(c.heartBeatPeriodMs);
    const qint64 quiet = qMax<qint64>(2000, 3 * (window + period));
    QElapsedTimer since;
    since.start();
    c.silence(true);
    qint64 lastChange = 0;
    bool faultShown = false;
    QVariant last = cloudtags::value(c.heartBeat);
    while (since.elapsed() - lastChange < quiet) {
        if (since.elapsed() > kWaitMs)
            return QStringLiteral("%1 kept counting for %2 ms of silence").arg(c.heartBeat).arg(kWaitMs);
        Pause();
        faultShown = faultShown || c.faultShown();
        const QVariant now = cloudtags::value(c.heartBeat);
        if (now != last) {
            last = now;
            lastChange = since.elapsed();
        }
    }
    // One poll cycle plus the link time-out after the last answer, a count of the heartbeat's
    // own period later; the rest is room for a loaded machine (late replies, late reads here).
    const qint64 bound = window + period + qMax<qint64>(2000, window);
    if (lastChange > bound) {
        return QStringLiteral("%1 counted %2 ms into the silence; one poll cycle plus the link time-out is %3 ms")
            .arg(c.heartBeat).arg(lastChange).arg(window);
    }
    if (c.requests) {
        const int asked = c.requests();
        while (c.requests() < asked + 3) {
            if (since.elapsed() > 2 * kWaitMs)
                return QStringLiteral("the driver stopped asking its silent device");
            Pause();
            faultShown = faultShown || c.faultShown();
        }
        if (cloudtags::value(c.heartBeat) != last)
            return QStringLiteral("%1 counted again while the device stayed silent").arg(c.heartBeat);
    }
    while (!faultShown && since.elapsed() < 2 * kWaitMs) {
        Pause();
        faultShown = c.faultShown();
    }
    if (!faultShown)
        return QStringLiteral("the link status never showed the silence");

    c.silence(false);
    if (!WaitForCounts(c.heartBeat, 2))
        return QStringLiteral("%1 does not count again after the silence").arg(c.heartBeat);
    if (c.recovered) {
        QElapsedTimer again;
        again.start();
        while (!c.recovered()) {
            if (again.elapsed() > kWaitMs)
                return QStringLiteral("the link status stays at fault after the silence");
            Pause();
        }
    }
    return QString();
}

QString CheckCountsThrough(const SilenceCheck &c, int counts)
{
    if (!WaitForCounts(c.heartBeat, 2))
        return QStringLiteral("%1 does not count while the device answers").arg(c.heartBeat);
    c.silence(true);
    const bool counted = WaitForCounts(c.heartBeat, counts);
    const bool sound = !c.recovered || c.recovered();
    c.silence(false);
    if (!counted)
        return QStringLiteral("%1 stopped under a fault that leaves the replies whole").arg(c.heartBeat);
    if (!sound)
        return QStringLiteral("the link status shows a fault while the replies are taken");
    return QString();
}

} // namespace test
} // namespace jvl
