#include "demodisturb.h"
#include "demotags.h"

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

// Scans at rest that give the level a disturbance is measured against.
constexpr int kRestScans = 6;
// A disturbance ends once the 2-sigma stands this many times above its level at rest (the
// bumps are on only while it is below)...
constexpr double kRise = 5.0;
// ... and the control has taken it out once it is back in the band the 2-sigma wanders in at
// rest, within this many times its level (the median of the scans at rest).
constexpr double kBack = 2.5;
// The levels at rest of this many of the last disturbances give a loop's usual level.
constexpr int kRestLevels = 10;
// Bumps start small and double when a few scans show no rise, up to the largest.
constexpr double kFirstBump = 8.0;  // % of the CD position range
constexpr double kLargestBump = 32.0;
constexpr int kScansPerBump = 8;
// Bumps go on for at least this many times kScansPerBump scans before a loop is said not to rise.
constexpr int kBumpRounds = 3;
// A loop that has not come back after this many scans is reported as not controlling.
constexpr int kRecoveryScans = 30;

const char *const kPositionMinimum = ".CdControl.Position.Minimum";
const char *const kPositionMaximum = ".CdControl.Position.Maximum";
const char *const kNoRealFeedbacks = ".Actuator.NoRealFeedbacks";
const char *const kHeartBeat = ".Actuator.Link.HeartBeat";
const char *const kInitialize = ".Simulation.Initialize";
const char *const kGlobalMode = ".Actuator.GlobalMode";
constexpr int kAuto = 0;
constexpr int kManual = 2;
// A setpoint this near a limit of the control range (of the range) stands at it.
constexpr double kAtLimit = 0.01;
// Setpoints within this much (of the range) of where the disturbance found them stand there.
constexpr double kReturned = 0.002;
// Actuators within this share of the way back, or of kReturned, report the returned setpoints.
constexpr double kReported = 0.1;
// Setpoints within this much (of the range) of where the last return left them stand there, moved
// by the control at rest only (its answers to the noise stay within 2 % of the range over hours).
constexpr double kAtHome = 0.05;
// The setpoints are returned once the 2-sigma has stood at rest this many scans in a row (the
// control's filtered profile holds its last two scans), and the control goes back to its mode
// once the initialised simulation has shown as many.
constexpr int kAtRestScans = 3;
// Scans a step of returning the setpoints may take before it goes on without its echo.
constexpr int kStepScans = 6;
const char *const kZoneStatus = ".Actuator.ZoneStatus";
const char *const kNbrZones = ".NbrZones";
// The simulation draws one random bump for every this many zones.
constexpr int kZonesPerBump = 5;
// Zone status bits of a zone that does not move: disabled, failed.
constexpr int kZoneStuck = 0x1 | 0x2;
const char *const kRandomBump = ".Simulation.RandomBump";
const char *const kMappedProfile = ".MappedProfile.Array";
// The zones where the mapped profile stands out from its median by at least this share of the
// most it does are said with the rise: a bump shows on its own zone and, less, on the next.
constexpr double kStandsOut = 1.0 / 3.0;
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

QVector<double> Doubles(const QVector<QVariant> &values)
{
    QVector<double> out;
    out.reserve(values.size());
    for (const QVariant &v : values) {
        bool ok = false;
        const double x = v.toDouble(&ok);
        out.append(ok && std::isfinite(x) ? x : qQNaN());
    }
    return out;
}

bool Scalar(const JorvVArray &values, int status, double *x)
{
    bool ok = false;
    const double v = values.isEmpty() || status < 0 ? 0.0 : values[0].toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *x = v;
    return true;
}

// The largest |a - b| over the zones where both are numbers (0 without any), and its zone.
double LargestDifference(const QVector<double> &a, const QVector<double> &b, int *zone = nullptr)
{
    double largest = 0;
    int at = -1;
    for (int z = 0; z < std::min(a.size(), b.size()); ++z) {
        if (std::isfinite(a[z]) && std::isfinite(b[z]) && std::fabs(a[z] - b[z]) > largest) {
            largest = std::fabs(a[z] - b[z]);
            at = z;
        }
    }
    if (zone)
        *zone = at;
    return largest;
}

// Zones from 1 as said: "4, 5, 6".
QString ZoneList(const QVector<int> &zones)
{
    QStringList shown;
    for (int zone : zones)
        shown << QString::number(zone);
    return shown.join(QStringLiteral(", "));
}

double Median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values[values.size() / 2];
}

QString ModeName(int mode)
{
    switch (mode) {
    case kAuto:
        return QStringLiteral("AUTO");
    case kManual:
        return QStringLiteral("MANUAL");
    }
    return QStringLiteral("mode %1").arg(mode);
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
        loop.firstBump = kFirstBump;
        loop.bump = watch(loop.instance + QString::fromLatin1(kRandomBump));
        connect(loop.bump, &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, i](const QString &, const JorvVArray &values, int, int status, const QVariant &) {
                    Loop &loop = m_loops[size_t(i)];
                    loop.bumpEcho = qQNaN();
                    if (Scalar(values, status, &loop.bumpEcho))
                        loop.bumpEchoed = true;
                });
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
                        // No scans come to end a disturbance under way: it ends here.
                        cutShort(loop, QStringLiteral("its simulation was turned off, a scanner cycle time of %1 s")
                                           .arg(values[0].toDouble()));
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
                    cutShort(loop, QStringLiteral("its zone count changed to %1").arg(count));
                    print(loop, QStringLiteral("its simulation draws one random bump for every %1 zones, so none "
                                               "for its %2: not disturbed")
                                    .arg(kZonesPerBump).arg(count));
                    loop.unbumped = true;
                    loop.phase = Phase::Done;
                    checkFinished();
                });
        loop.setpointArray = watch(loop.instance + QString::fromLatin1(kSetpoints));
        connect(loop.setpointArray, &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, i](const QString &, const JorvVArray &values, int index, int status, const QVariant &) {
                    if (status >= 0 && index >= 0)
                        Store(m_loops[size_t(i)].setpoints, values, index);
                });
        connect(watch(loop.instance + QString::fromLatin1(kFeedbacks)), &SubscriberAbstract::UserUpdateWithNameSignal,
                this, [this, i](const QString &, const JorvVArray &values, int index, int status, const QVariant &) {
                    Loop &loop = m_loops[size_t(i)];
                    if (status < 0 || index < 0)
                        return;
                    Store(loop.feedbacks, values, index);
                    feedbacksArrived(loop);
                });
        loop.globalMode = watch(loop.instance + QString::fromLatin1(kGlobalMode));
        connect(loop.globalMode, &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, i](const QString &, const JorvVArray &values, int, int status, const QVariant &) {
                    Loop &loop = m_loops[size_t(i)];
                    bool ok = false;
                    const int mode = values.isEmpty() || status < 0 ? -1 : values[0].toInt(&ok);
                    loop.mode = ok ? mode : -1;
                    loop.modeEchoed = loop.modeEchoed || ok;
                    modeArrived(loop);
                });
        const auto limit = [this, i](double Loop::*into) {
            return [this, i, into](const QString &, const JorvVArray &values, int, int status, const QVariant &) {
                Scalar(values, status, &(m_loops[size_t(i)].*into));
            };
        };
        connect(watch(loop.instance + QString::fromLatin1(kPositionMinimum)),
                &SubscriberAbstract::UserUpdateWithNameSignal, this, limit(&Loop::positionMinimum));
        connect(watch(loop.instance + QString::fromLatin1(kPositionMaximum)),
                &SubscriberAbstract::UserUpdateWithNameSignal, this, limit(&Loop::positionMaximum));
        connect(watch(loop.instance + QString::fromLatin1(kNoRealFeedbacks)),
                &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, i](const QString &, const JorvVArray &values, int, int status, const QVariant &) {
                    if (status >= 0 && !values.isEmpty() && values[0].isValid())
                        m_loops[size_t(i)].realFeedbacks = !values[0].toBool();
                });
        // The initialisation leaves the setpoints alone only once an actuator heartbeat has
        // arrived: one that counts.
        connect(watch(loop.instance + QString::fromLatin1(kHeartBeat)), &SubscriberAbstract::UserUpdateWithNameSignal,
                this, [this, i](const QString &, const JorvVArray &values, int, int status, const QVariant &) {
                    Loop &loop = m_loops[size_t(i)];
                    if (status < 0 || values.isEmpty() || !values[0].isValid() || values[0] == loop.lastHeartBeat)
                        return;
                    if (loop.lastHeartBeat.isValid())
                        ++loop.heartBeats;
                    loop.lastHeartBeat = values[0];
                });
        loop.initialize = watch(loop.instance + QString::fromLatin1(kInitialize));
        loop.stats = watch(loop.instance + QString::fromLatin1(kMappedProfileStats));
        loop.zoneStatus = watch(loop.instance + QString::fromLatin1(kZoneStatus));
        connect(loop.zoneStatus, &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, i](const QString &, const JorvVArray &values, int index, int status, const QVariant &) {
                    if (status >= 0 && index >= 0)
                        Store(m_loops[size_t(i)].zoneStatuses, values, index);
                });
        // After its statistics: the rise waits for the scan's profile.
        connect(watch(loop.instance + QString::fromLatin1(kMappedProfile)),
                &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, i](const QString &, const JorvVArray &values, int index, int status, const QVariant &) {
                    Loop &loop = m_loops[size_t(i)];
                    if (status < 0 || index < 0)
                        return;
                    Store(loop.mapped, values, index);
                    if (status == 0 && !loop.riseText.isEmpty())
                        sayRise(loop);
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
    // A rise whose profile did not follow within the scan is said with the one there is.
    if (!loop.riseText.isEmpty())
        sayRise(loop);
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
            if (!loop.stuckReported) {
                const QString stuck = stuckZones(loop);
                print(loop, stuck.isEmpty()
                                ? QStringLiteral("no zone can move (all disabled or failed, as in service mode): "
                                                 "not disturbed until every zone can")
                                : QStringLiteral("zones %1 cannot move (disabled or failed): "
                                                 "not disturbed until every zone can").arg(stuck));
            }
            loop.stuckReported = true;
            leaveUndisturbed(loop);
            return;
        }
        loop.stuckReported = false;
        if (loop.start.isEmpty())
            loop.start = startProfile(loop);
        {
            const QString atLimit = zonesAtLimit(loop);
            if (!atLimit.isEmpty()) {
                if (!loop.limitReported)
                    print(loop, QStringLiteral("*** setpoints of zones %1 at a limit of the control range %2..%3: "
                                               "not disturbed until they are off it ***")
                                    .arg(atLimit).arg(loop.positionMinimum).arg(loop.positionMaximum));
                loop.limitReported = true;
                leaveUndisturbed(loop);
                return;
            }
        }
        loop.limitReported = false;
        loop.due = false;
        loop.restLevel = std::max(Median(loop.rest), 1e-3);
        loop.restLevels.append(loop.restLevel);
        if (loop.restLevels.size() > kRestLevels)
            loop.restLevels.removeFirst();
        loop.found = Doubles(loop.setpoints);
        // Where the last return left the setpoints, the simulation was initialised: the sheet
        // is flat there, and what the control moved since is its answer to the noise. They go
        // back there: the initialisation takes whatever it finds for the sheet's flat state, so
        // a return to where they stand would keep those moves, and over the returns they would
        // add up to a walk of their own.
        if (loop.home.size() == loop.found.size() && loop.positionMaximum > loop.positionMinimum
            && LargestDifference(loop.found, loop.home) <= kAtHome * (loop.positionMaximum - loop.positionMinimum))
            loop.found = loop.home;
        // Valid again only once this disturbance ends with the setpoints there.
        loop.home.clear();
        loop.phase = Phase::Bumping;
        loop.scans = 0;
        loop.bumpScans = 0;
        setBump(loop, loop.firstBump);
        return;
    case Phase::Bumping:
        ++loop.scans;
        ++loop.bumpScans;
        // The control takes a bump out within two scans of its rise: the first scan that
        // shows the rise ends the bumps.
        if (twoSigma >= kRise * loop.restLevel) {
            rise(loop, twoSigma);
        } else if (loop.scans >= kScansPerBump && !zonesAtLimit(loop).isEmpty()) {
            // A loop at its limit takes no bump out: no larger bumps into it.
            setBump(loop, 0.0);
            print(loop, QStringLiteral("*** setpoints of zones %1 ran to a limit of the control range %2..%3 "
                                       "while bumped: bumps ended ***")
                            .arg(zonesAtLimit(loop)).arg(loop.positionMinimum).arg(loop.positionMaximum));
            loop.limitReported = true;
            loop.failed = true;
            loop.phase = Phase::Done;
            checkFinished();
        } else if (loop.scans >= kScansPerBump) {
            loop.scans = 0;
            if (loop.bumpPercent * 2 <= kLargestBump) {
                setBump(loop, loop.bumpPercent * 2);
            } else if (loop.bumpScans < kBumpRounds * kScansPerBump) {
                // A disturbance that started with larger bumps gets as many scans of bumps
                // as one from the first: the bumps fall only at the start of the control's
                // countdowns, which a quiet loop makes longer.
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
            print(loop, QStringLiteral("controlled: 2-sigma back to %1 (%2 times rest) after %3 scans from its peak "
                                       "of %4 (%5 times rest)")
                            .arg(twoSigma, 0, 'f', 3)
                            .arg(twoSigma / loop.restLevel, 0, 'f', 1)
                            .arg(loop.scans)
                            .arg(loop.peak, 0, 'f', 3)
                            .arg(loop.peak / loop.restLevel, 0, 'f', 1));
            if (returnsSetpoints(loop)) {
                loop.phase = Phase::Returning;
                loop.step = Step::AtRest;
                loop.stepScans = 0;
                loop.quietScans = 1;
                return;
            }
        } else if (loop.scans >= kRecoveryScans) {
            const QString stillAt = QStringLiteral("2-sigma still at %1 (%2 times rest) after %3 scans from its peak of %4 "
                                                   "(%5 times rest)")
                                        .arg(twoSigma, 0, 'f', 3)
                                        .arg(twoSigma / loop.restLevel, 0, 'f', 1)
                                        .arg(loop.scans)
                                        .arg(loop.peak, 0, 'f', 3)
                                        .arg(loop.peak / loop.restLevel, 0, 'f', 1);
            const QString held = zonesHeldAtLimit(loop);
            // A few scans at rest are a small sample of the noise: a low draw (CD12's ranged
            // from 0.026 to 0.092 over 313 disturbances) judges the control against less than
            // its own band, which actuators that take whole steps widen after a disturbance.
            const double usual = Median(loop.restLevels);
            QString excused;
            if (!held.isEmpty()) {
                // What is left would take a setpoint past a limit of the control range (a loop
                // that starts at one, as CD14 at its upper): no control takes it out.
                excused = QStringLiteral("%1, standing out at zones %2 only, at or beside setpoints at a limit of the "
                                         "control range %3..%4: no control takes that part out")
                              .arg(stillAt, held)
                              .arg(loop.positionMinimum)
                              .arg(loop.positionMaximum);
            } else if (twoSigma <= kBack * usual) {
                excused = QStringLiteral("%1: within %2 times its usual level at rest (%3, the median of the last %4 "
                                         "disturbances'), the control is done")
                              .arg(stillAt)
                              .arg(kBack)
                              .arg(usual, 0, 'f', 3)
                              .arg(loop.restLevels.size());
            }
            if (excused.isEmpty()) {
                print(loop, QStringLiteral("*** %1 ***").arg(stillAt));
                loop.failed = true;
            } else {
                print(loop, excused);
                // The return initialises the simulation where the actuators stand, which ends
                // what is left; its scans of waiting for rest are over.
                if (returnsSetpoints(loop)) {
                    loop.phase = Phase::Returning;
                    loop.step = Step::AtRest;
                    loop.stepScans = kRecoveryScans;
                    loop.quietScans = 0;
                    return;
                }
            }
        } else {
            return;
        }
        loop.phase = Phase::Done;
        checkFinished();
        return;
    case Phase::Returning:
        returnScan(loop, twoSigma);
        return;
    }
}

void DemoDisturb::rise(Loop &loop, double twoSigma)
{
    const double bumps = loop.bumpPercent;
    setBump(loop, 0.0);
    // The next disturbance starts with bumps that showed the rise.
    loop.firstBump = bumps;
    // The filtered profile may go on rising for a scan or two: this is the first scan's figure,
    // the peak comes with the control's answer.
    loop.riseText = QStringLiteral("disturbed: 2-sigma at rest %1, after random bumps of %2 % %3 (%4 times) in the "
                                   "first scan of the rise")
                        .arg(loop.restLevel, 0, 'f', 3)
                        .arg(bumps)
                        .arg(twoSigma, 0, 'f', 3)
                        .arg(twoSigma / loop.restLevel, 0, 'f', 1);
    loop.phase = Phase::Recovering;
    loop.peak = twoSigma;
    loop.scans = 0;
}

void DemoDisturb::sayRise(Loop &loop)
{
    QString text = loop.riseText;
    loop.riseText.clear();
    int first = 0;
    int last = 0;
    const QVector<int> zones = zonesStandingOut(loop, &first, &last);
    if (!zones.isEmpty())
        text += QStringLiteral(", standing out at zones %1 of %2 to %3").arg(ZoneList(zones)).arg(first).arg(last);
    print(loop, text);
}

QVector<int> DemoDisturb::zonesStandingOut(const Loop &loop, int *first, int *last) const
{
    // The zones on the sheet, from 1, as the statistics give them.
    const QVector<double> mapped = Doubles(loop.mapped);
    const QVector<double> stats = Doubles(loop.statistics);
    *first = stats.size() > 1 && std::isfinite(stats[0]) ? int(std::lround(stats[0])) : 1;
    *last = stats.size() > 1 && std::isfinite(stats[1]) ? int(std::lround(stats[1])) : int(mapped.size());
    QVector<int> zones;
    if (*first < 1 || *last <= *first || *last > mapped.size())
        return zones;
    // A few bumps move the profile's average (the simulation keeps its level), not its median.
    const QVector<double> onSheet = mapped.mid(*first - 1, *last - *first + 1);
    const double median = Median(onSheet);
    double largest = 0;
    for (double x : onSheet)
        largest = std::max(largest, std::fabs(x - median));
    for (int z = 0; z < onSheet.size(); ++z)
        if (largest > 0 && std::fabs(onSheet[z] - median) >= kStandsOut * largest)
            zones << *first + z;
    return zones;
}

QString DemoDisturb::zonesHeldAtLimit(const Loop &loop) const
{
    const double low = loop.positionMinimum;
    const double high = loop.positionMaximum;
    const QVector<double> setpoints = Doubles(loop.setpoints);
    if (!(high > low))
        return QString();
    const double margin = kAtLimit * (high - low);
    const auto atLimit = [&](int zone) {
        return zone >= 1 && zone <= setpoints.size()
               && (setpoints[zone - 1] <= low + margin || setpoints[zone - 1] >= high - margin);
    };
    int first = 0;
    int last = 0;
    const QVector<int> zones = zonesStandingOut(loop, &first, &last);
    // A bump shows on its own zone and, less, on the next.
    for (int zone : zones) {
        if (!atLimit(zone) && !atLimit(zone - 1) && !atLimit(zone + 1))
            return QString();
    }
    return ZoneList(zones);
}

bool DemoDisturb::canMove(const Loop &loop) const
{
    // Until the statuses arrive the loop is taken to move.
    if (loop.zoneStatuses.isEmpty())
        return true;
    // The bumps fall on any zone: every zone must move.
    return std::none_of(loop.zoneStatuses.begin(), loop.zoneStatuses.end(),
                        [](const QVariant &status) { return status.toInt() & kZoneStuck; });
}

bool DemoDisturb::returnsSetpoints(const Loop &loop) const
{
    // Without real feedbacks the initialisation would invent new setpoints.
    return m_repeat && loop.realFeedbacks && loop.heartBeats >= 2 && loop.found.size() == loop.setpoints.size()
           && loop.positionMaximum > loop.positionMinimum;
}

void DemoDisturb::returnScan(Loop &loop, double twoSigma)
{
    const double range = loop.positionMaximum - loop.positionMinimum;
    loop.quietScans = twoSigma <= kBack * loop.restLevel ? loop.quietScans + 1 : 0;
    ++loop.stepScans;
    if (loop.step != Step::AtRest) {
        // Until the initialisation the profile shows the actuators' move back: a figure of the
        // return, not of a disturbance.
        loop.returnPeak = std::max(loop.returnPeak, twoSigma);
        print(loop, QStringLiteral("returning the setpoints: 2-sigma %1 (%2 times rest), %3")
                        .arg(twoSigma, 0, 'f', 3)
                        .arg(twoSigma / loop.restLevel, 0, 'f', 1)
                        .arg(loop.step == Step::Manual    ? QStringLiteral("the control going to MANUAL")
                             : loop.step == Step::Written ? QStringLiteral("the actuators travelling back")
                                                          : QStringLiteral("the simulation initialised where they "
                                                                           "stand")));
    }
    switch (loop.step) {
    case Step::AtRest:
        // The control has taken the disturbance out: once the loop stands at rest, and only in
        // AUTO, its setpoints go back to where the disturbance found them. A loop whose profile
        // keeps crossing the band (actuators that take whole steps, a smoothing that leaves part
        // of a bump) is no fault of the control's, and its setpoints go back all the same once
        // the control's answer is long over: left where the control put them, they would keep
        // the bumps on the sheet for good, and the next disturbances would walk on from there.
        if (loop.quietScans < kAtRestScans && loop.stepScans < kRecoveryScans)
            return;
        if (loop.mode != kAuto) {
            endReturn(loop, QStringLiteral("the control is not in AUTO (mode %1): setpoints left where it put them")
                                .arg(loop.mode));
            return;
        }
        loop.returnMove = LargestDifference(Doubles(loop.setpoints), loop.found);
        if (loop.returnMove <= kReturned * range) {
            loop.home = loop.found;
            endReturn(loop, QStringLiteral("setpoints at rest where the disturbance found them"));
            return;
        }
        loop.restless = loop.quietScans < kAtRestScans;
        if (loop.restless)
            print(loop, QStringLiteral("not at rest after %1 scans (2-sigma %2, %3 times rest): the setpoints go back "
                                       "all the same")
                            .arg(loop.stepScans)
                            .arg(twoSigma, 0, 'f', 3)
                            .arg(twoSigma / loop.restLevel, 0, 'f', 1));
        loop.modeBefore = loop.mode;
        loop.step = Step::Manual;
        loop.stepScans = 0;
        loop.returnPeak = 0;
        setMode(loop, kManual);
        return;
    case Step::Manual:
    case Step::Written:
        if (loop.stepScans < kStepScans)
            return;
        if (loop.step == Step::Manual) {
            endReturn(loop, QStringLiteral("*** the control did not go to MANUAL: setpoints left where it put "
                                           "them ***"));
            return;
        }
        // Actuators that take steps may stop short of a setpoint: the reference goes where they stand.
        print(loop, QStringLiteral("the actuators stopped %1 % of the control range short of the returned "
                                   "setpoints")
                        .arg(100 * LargestDifference(Doubles(loop.feedbacks), loop.found) / range, 0, 'f', 2));
        initialize(loop);
        return;
    case Step::Initialised:
        if (loop.quietScans < kAtRestScans && loop.stepScans < kStepScans)
            return;
        loop.home = loop.found;
        endReturn(loop, QStringLiteral("setpoints returned to where the disturbance found them (a move of up to "
                                       "%1 % of the control range, now within %2 %), the simulation initialised "
                                       "there, the control back in %3; the 2-sigma up to %4 (%5 times rest) while "
                                       "they were returned")
                            .arg(100 * loop.returnMove / range, 0, 'f', 1)
                            .arg(100 * LargestDifference(Doubles(loop.setpoints), loop.found) / range, 0, 'f', 2)
                            .arg(ModeName(loop.modeBefore))
                            .arg(loop.returnPeak, 0, 'f', 3)
                            .arg(loop.returnPeak / loop.restLevel, 0, 'f', 1));
        return;
    }
}

void DemoDisturb::modeArrived(Loop &loop)
{
    if (loop.phase != Phase::Returning || loop.step != Step::Manual || loop.mode != kManual)
        return;
    // In MANUAL the control writes no setpoints of its own: the ones found go to the actuators.
    JorvVArray values;
    for (double x : loop.found)
        values.append(x);
    loop.setpointArray->RequestUpdate(values, 0);
    loop.step = Step::Written;
    loop.stepScans = 0;
    print(loop, QStringLiteral("%1: the control on MANUAL, the return of its setpoints to where the disturbance found "
                               "them begins")
                    .arg(loop.restless ? QStringLiteral("not at rest") : QStringLiteral("at rest")));
}

void DemoDisturb::feedbacksArrived(Loop &loop)
{
    if (loop.phase == Phase::Returning && loop.step == Step::Written && actuatorsReturned(loop))
        initialize(loop);
}

bool DemoDisturb::actuatorsReturned(const Loop &loop) const
{
    const double range = loop.positionMaximum - loop.positionMinimum;
    const QVector<double> at = Doubles(loop.feedbacks);
    if (at.size() != loop.found.size())
        return false;
    return LargestDifference(at, loop.found) <= std::max(kReturned * range, kReported * loop.returnMove);
}

void DemoDisturb::initialize(Loop &loop)
{
    // The reference goes to where the actuators now stand: the sheet is flat there.
    loop.initialize->RequestUpdate(QVariant(true), 0);
    loop.initialize->RequestUpdate(QVariant(false), 0);
    if (loop.phase == Phase::Returning) {
        loop.step = Step::Initialised;
        loop.stepScans = 0;
        loop.quietScans = 0;
    }
}

void DemoDisturb::setMode(Loop &loop, int mode)
{
    loop.modeWritten = mode;
    loop.modeEchoed = false;
    loop.globalMode->RequestUpdate(QVariant(mode), 0);
}

void DemoDisturb::endReturn(Loop &loop, const QString &text)
{
    if (loop.step != Step::AtRest)
        setMode(loop, loop.modeBefore);
    // The rise turned the bumps off; a write of it that went astray is made good.
    if (!(loop.bumpEcho == 0.0))
        setBump(loop, 0.0);
    loop.step = Step::AtRest;
    print(loop, text);
    loop.phase = Phase::Done;
}

bool DemoDisturb::cutShort(Loop &loop, const QString &why)
{
    if (loop.phase != Phase::Bumping && loop.phase != Phase::Recovering && loop.phase != Phase::Returning)
        return false;
    // A rise seen is said before what cut its disturbance short.
    if (!loop.riseText.isEmpty())
        sayRise(loop);
    const bool onManual = loop.phase == Phase::Returning && loop.step != Step::AtRest;
    loop.modeWritten = -1;
    loop.bumpEchoed = true;
    if (loop.phase == Phase::Bumping || !(loop.bumpEcho == 0.0))
        setBump(loop, 0.0);
    // What was cut: the bumps, the control's answer, the wait for rest before a return, or the
    // return itself.
    if (onManual) {
        setMode(loop, loop.modeBefore);
        print(loop, QStringLiteral("return of the setpoints cut short (%1): the control back in %2, its setpoints "
                                   "left where they stand, bumps off")
                        .arg(why, ModeName(loop.modeBefore)));
    } else if (loop.phase == Phase::Returning) {
        print(loop, QStringLiteral("disturbance cut short (%1) after the control took it out, before the return of "
                                   "the setpoints began: setpoints left where the control put them, bumps off")
                        .arg(why));
    } else if (loop.phase == Phase::Recovering) {
        print(loop, QStringLiteral("disturbance cut short (%1) during the control's answer: bumps off").arg(why));
    } else {
        print(loop, QStringLiteral("disturbance cut short (%1) while bumped: bumps off").arg(why));
    }
    loop.step = Step::AtRest;
    loop.phase = Phase::Done;
    return true;
}

bool DemoDisturb::cutConfirmed(const Loop &loop) const
{
    return (loop.modeWritten < 0 || (loop.modeEchoed && loop.mode == loop.modeWritten))
           && (loop.bumpEchoed && loop.bumpEcho == 0.0);
}

QString DemoDisturb::stuckZones(const Loop &loop) const
{
    QStringList zones;
    for (int z = 0; z < loop.zoneStatuses.size(); ++z)
        if (loop.zoneStatuses[z].toInt() & kZoneStuck)
            zones << QString::number(z + 1);
    // All of them: said as such.
    return zones.size() == loop.zoneStatuses.size() ? QString() : zones.join(QStringLiteral(", "));
}

QVector<double> DemoDisturb::startProfile(const Loop &loop) const
{
    // Setpoints of 0 throughout are the control's own before it read the actuators.
    const QVector<double> now = Doubles(loop.setpoints);
    const bool read = std::any_of(now.begin(), now.end(), [](double x) { return std::isfinite(x) && x != 0.0; });
    return read ? now : QVector<double>();
}

QString DemoDisturb::zonesAtLimit(const Loop &loop) const
{
    const double low = loop.positionMinimum;
    const double high = loop.positionMaximum;
    if (!(high > low) || loop.start.isEmpty())
        return QString();
    const double margin = kAtLimit * (high - low);
    const QVector<double> now = Doubles(loop.setpoints);
    QStringList zones;
    for (int z = 0; z < std::min(now.size(), loop.start.size()); ++z) {
        const double x = now[z];
        const double from = loop.start[z];
        // A zone that stood at a limit from the start (a driver's own start values) is no fault.
        if ((x <= low + margin && !(from <= low + margin)) || (x >= high - margin && !(from >= high - margin)))
            zones << QString::number(z + 1);
    }
    return zones.join(QStringLiteral(", "));
}

void DemoDisturb::setBump(Loop &loop, double percent)
{
    loop.bumpPercent = percent;
    loop.bumpEchoed = false;
    loop.bump->RequestUpdate(QVariant(percent), 0);
}

void DemoDisturb::release()
{
    m_released = true;
    std::vector<Loop *> cut;
    for (Loop &loop : m_loops) {
        // No bumps and no control on MANUAL are left by a disturber that stops.
        if (cutShort(loop, QStringLiteral("the disturber stopped")))
            cut.push_back(&loop);
    }
    if (cut.empty())
        return;
    // The writes leave over the peer link from the event loop; the daemon's echo shows them in force.
    QElapsedTimer elapsed;
    elapsed.start();
    const auto confirmed = [this](const Loop *loop) { return cutConfirmed(*loop); };
    while (elapsed.elapsed() < 5000 && !std::all_of(cut.begin(), cut.end(), confirmed))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (const Loop *loop : cut) {
        if (loop->modeWritten >= 0 && loop->mode != loop->modeWritten)
            print(*loop, QStringLiteral("*** the control still reports %1 after %2 was written ***")
                             .arg(loop->mode < 0 ? QStringLiteral("no mode") : ModeName(loop->mode),
                                  ModeName(loop->modeWritten)));
        if (!(loop->bumpEcho == 0.0))
            print(*loop, std::isfinite(loop->bumpEcho)
                             ? QStringLiteral("*** the simulation still reports random bumps of %1 % after 0 was "
                                              "written ***").arg(loop->bumpEcho)
                             : QStringLiteral("*** the simulation does not report its random bumps after 0 was "
                                              "written ***"));
    }
}

// A loop that cannot be disturbed now: a single run fails it, a repeating one tries again.
void DemoDisturb::leaveUndisturbed(Loop &loop)
{
    if (m_repeat)
        return;
    loop.failed = true;
    loop.phase = Phase::Done;
    checkFinished();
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
