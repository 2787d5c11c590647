#include "demodisturb.h"

#include <jorvcore/base/timescale.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace jvl {
namespace demo {

namespace {

// Entry of the 13-value profile statistics that holds the 2-sigma.
constexpr int kStatistics2Sigma = 6;
// Scans at rest that give the level a disturbance is measured against.
constexpr int kRestScans = 6;
// A disturbance ends once the 2-sigma stands this many times above its level at rest (the
// bumps are on only while it is below)...
constexpr double kRise = 5.0;
// ... and the control has taken it out once it is back in the band the 2-sigma wanders in at
// rest, within this many times its level (the median of the scans at rest).
constexpr double kBack = 2.5;
// Bumps start small and double when a few scans show no rise, up to the largest.
constexpr double kFirstBump = 8.0;  // % of the CD position range
constexpr double kLargestBump = 32.0;
constexpr int kScansPerBump = 8;
// A loop that has not come back after this many scans is reported as not controlling.
constexpr int kRecoveryScans = 30;

const char *const kMappedProfileStats = ".MappedProfile.Stats";
const char *const kZoneStatus = ".Actuator.ZoneStatus";
const char *const kNbrZones = ".NbrZones";
// The simulation's random bumps move one zone in this many.
constexpr int kZonesPerBump = 5;
// Zone status bits of a zone that does not move: disabled, failed.
constexpr int kZoneStuck = 0x1 | 0x2;
const char *const kRandomBump = ".Simulation.RandomBump";
const char *const kScannerCycleTime = ".Simulation.ScannerCycleTime";
// Below this cycle time an instance does not simulate.
constexpr double kSimulationMinimumCycle = 1.0;

// Array tags publish only the values from the first one that changed on (index): kept whole.
void Store(QVector<QVariant> &into, const JorvVArray &values, int index)
{
    if (into.size() < index + values.size())
        into.resize(index + values.size());
    std::copy(values.begin(), values.end(), into.begin() + index);
}

double Median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values[values.size() / 2];
}

} // namespace

DemoDisturb::DemoDisturb(const QString &destination, const QStringList &instances, double periodSeconds,
                         QObject *parent)
    : QObject(parent), m_repeat(periodSeconds > 0)
{
    m_peer = std::make_unique<PluginLoader>(QStringLiteral("DemoDisturb"), QStringLiteral("jorv3multipeer"),
                                            QStringList{QStringLiteral("DEST=") + destination});
    m_peer->LoadRun();
    if (!m_peer->pluginInterface())
        std::fprintf(stderr, "demo: *** peer plug-in not loaded: %s ***\n", qPrintable(m_peer->errorString()));

    m_loops.resize(size_t(instances.size()));
    for (int i = 0; i < instances.size(); ++i) {
        Loop &loop = m_loops[size_t(i)];
        loop.instance = instances[i];
        loop.bump = watch(loop.instance + QString::fromLatin1(kRandomBump));
        Subscription *cycle = watch(loop.instance + QString::fromLatin1(kScannerCycleTime));
        connect(cycle, &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, i](const QString &, const JorvVArray &values, int, int status, const QVariant &) {
                    Loop &loop = m_loops[size_t(i)];
                    if (status < 0 || values.isEmpty() || !values[0].isValid())
                        return;
                    const bool simulated = values[0].toDouble() >= kSimulationMinimumCycle;
                    if (!loop.known && !simulated)
                        print(loop, QStringLiteral("its simulation is off (profiles from elsewhere): not disturbed"));
                    loop.known = true;
                    loop.simulated = simulated;
                    if (!simulated && loop.phase != Phase::Done) {
                        loop.phase = Phase::Done;
                        checkFinished();
                    }
                });
        Subscription *zones = watch(loop.instance + QString::fromLatin1(kNbrZones));
        connect(zones, &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, i](const QString &, const JorvVArray &values, int, int status, const QVariant &) {
                    Loop &loop = m_loops[size_t(i)];
                    bool ok = false;
                    const int count = values.isEmpty() ? 0 : values[0].toInt(&ok);
                    if (status < 0 || !ok || count <= 0 || count >= kZonesPerBump || loop.unbumped)
                        return;
                    print(loop, QStringLiteral("its simulation bumps one zone in %1, none of its %2: not disturbed")
                                    .arg(kZonesPerBump).arg(count));
                    loop.unbumped = true;
                    if (loop.phase == Phase::Bumping)
                        setBump(loop, 0.0);
                    loop.phase = Phase::Done;
                    checkFinished();
                });
        loop.stats = watch(loop.instance + QString::fromLatin1(kMappedProfileStats));
        loop.zoneStatus = watch(loop.instance + QString::fromLatin1(kZoneStatus));
        connect(loop.zoneStatus, &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, i](const QString &, const JorvVArray &values, int index, int status, const QVariant &) {
                    if (status >= 0 && index >= 0)
                        Store(m_loops[size_t(i)].zoneStatuses, values, index);
                });
        // Every accepted scan publishes the mapped profile's statistics. The value a new
        // subscription starts with (status 1) and the publisher going away (-1) are no scans.
        connect(loop.stats, &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, i](const QString &, const JorvVArray &values, int index, int status, const QVariant &) {
                    Loop &loop = m_loops[size_t(i)];
                    if (status < 0 || index < 0)
                        return;
                    Store(loop.statistics, values, index);
                    if (status != 0 || loop.statistics.size() <= kStatistics2Sigma)
                        return;
                    bool ok = false;
                    const double twoSigma = loop.statistics[kStatistics2Sigma].toDouble(&ok);
                    if (ok && std::isfinite(twoSigma))
                        scan(loop, twoSigma);
                });
    }

    if (m_repeat) {
        connect(&m_period, &QTimer::timeout, this, [this] {
            for (Loop &loop : m_loops)
                loop.due = true;
        });
        m_period.start(ScaledInterval(int(std::lround(periodSeconds * 1000))));
    }
}

DemoDisturb::~DemoDisturb()
{
    m_subscriptions.clear();
    if (m_peer)
        m_peer->Unload();
}

Subscription *DemoDisturb::watch(const QString &tag)
{
    auto subscription = std::make_unique<Subscription>(nullptr, tag);
    subscription->Subscribe(QStringLiteral("demo disturb"));
    m_subscriptions.push_back(std::move(subscription));
    return m_subscriptions.back().get();
}

void DemoDisturb::scan(Loop &loop, double twoSigma)
{
    if (m_released || !loop.known || !loop.simulated || loop.unbumped)
        return;
    switch (loop.phase) {
    case Phase::Done:
        if (!m_repeat)
            return;
        loop.phase = Phase::Resting;
        loop.rest.clear();
        Q_FALLTHROUGH();
    case Phase::Resting:
        // No bumps at rest: the loop shows its noise only.
        if (loop.rest.isEmpty())
            setBump(loop, 0.0);
        loop.rest.append(twoSigma);
        if (loop.rest.size() > 2 * kRestScans)
            loop.rest.removeFirst();
        if (!loop.due || loop.rest.size() < kRestScans)
            return;
        if (!canMove(loop)) {
            if (!loop.stuckReported)
                print(loop, QStringLiteral("no zone can move (all disabled or failed, as in service mode): "
                                           "not disturbed until some can"));
            loop.stuckReported = true;
            if (!m_repeat) {
                loop.failed = true;
                loop.phase = Phase::Done;
                checkFinished();
            }
            return;
        }
        loop.stuckReported = false;
        loop.due = false;
        loop.restLevel = std::max(Median(loop.rest), 1e-3);
        loop.phase = Phase::Bumping;
        loop.scans = 0;
        setBump(loop, kFirstBump);
        return;
    case Phase::Bumping:
        ++loop.scans;
        // The control takes a bump out within two scans of its rise: the first scan that
        // shows the rise ends the bumps.
        if (twoSigma >= kRise * loop.restLevel) {
            print(loop, QStringLiteral("disturbed: 2-sigma at rest %1, after random bumps of %2 % %3 (%4 times)")
                            .arg(loop.restLevel, 0, 'f', 3)
                            .arg(loop.bumpPercent)
                            .arg(twoSigma, 0, 'f', 3)
                            .arg(twoSigma / loop.restLevel, 0, 'f', 1));
            setBump(loop, 0.0);
            loop.phase = Phase::Recovering;
            loop.peak = twoSigma;
            loop.scans = 0;
        } else if (loop.scans >= kScansPerBump) {
            loop.scans = 0;
            if (loop.bumpPercent * 2 <= kLargestBump) {
                setBump(loop, loop.bumpPercent * 2);
            } else {
                setBump(loop, 0.0);
                print(loop, QStringLiteral("*** random bumps of up to %1 % left the 2-sigma at %2 ***")
                                .arg(kLargestBump).arg(twoSigma, 0, 'f', 3));
                loop.failed = true;
                loop.phase = Phase::Done;
                checkFinished();
            }
        }
        return;
    case Phase::Recovering:
        ++loop.scans;
        // The shown profile is the control's filtered one (the average of its last scans): it
        // may go on rising for a scan after the bumps end. The fall counts from its peak.
        if (twoSigma > loop.peak) {
            loop.peak = twoSigma;
            loop.scans = 0;
        }
        if (twoSigma <= kBack * loop.restLevel) {
            print(loop, QStringLiteral("controlled: 2-sigma back to %1 (%2 times rest) after %3 scans from its peak")
                            .arg(twoSigma, 0, 'f', 3)
                            .arg(twoSigma / loop.restLevel, 0, 'f', 1)
                            .arg(loop.scans));
        } else if (loop.scans >= kRecoveryScans) {
            print(loop, QStringLiteral("*** 2-sigma still at %1 (%2 times rest) after %3 scans ***")
                            .arg(twoSigma, 0, 'f', 3)
                            .arg(twoSigma / loop.restLevel, 0, 'f', 1)
                            .arg(loop.scans));
            loop.failed = true;
        } else {
            return;
        }
        loop.phase = Phase::Done;
        checkFinished();
        return;
    }
}

bool DemoDisturb::canMove(const Loop &loop) const
{
    // Until the statuses arrive the loop is taken to move.
    if (loop.zoneStatuses.isEmpty())
        return true;
    return std::any_of(loop.zoneStatuses.begin(), loop.zoneStatuses.end(),
                       [](const QVariant &status) { return !(status.toInt() & kZoneStuck); });
}

void DemoDisturb::setBump(Loop &loop, double percent)
{
    loop.bumpPercent = percent;
    loop.bump->RequestUpdate(QVariant(percent), 0);
}

void DemoDisturb::release()
{
    m_released = true;
    bool any = false;
    for (Loop &loop : m_loops) {
        if (loop.phase == Phase::Bumping) {
            setBump(loop, 0.0);
            any = true;
        }
    }
    if (!any)
        return;
    // The writes leave over the peer link from the event loop.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void DemoDisturb::print(const Loop &loop, const QString &text) const
{
    // Faults too go to standard output, with the figures: the demo logs standard error.
    std::printf("demo: %s: %s\n", qPrintable(loop.instance), qPrintable(text));
    std::fflush(stdout);
}

void DemoDisturb::checkFinished()
{
    if (m_repeat)
        return;
    bool ok = true;
    for (const Loop &loop : m_loops) {
        if (loop.phase != Phase::Done)
            return;
        ok = ok && !loop.failed;
    }
    emit finished(ok);
}

} // namespace demo
} // namespace jvl
