#ifndef JORV_DEMODISTURB_H
#define JORV_DEMODISTURB_H

// Process disturbances for the demo's control loops in simulation, from another process over
// the peer link. With the actuators' positions as the simulation's reference, a simulated
// sheet starts flat; a disturbance turns on the simulation's random bumps of the reference
// (".Simulation.RandomBump") until the mapped profile's 2-sigma stands well above its level at
// rest, then turns them off again, and follows the control taking the bumps out:
//
//   demo: CD1: disturbed: 2-sigma at rest 0.075, after random bumps of 8 % 0.724 (9.7 times)
//   demo: CD1: controlled: 2-sigma back to 0.128 (1.7 times rest) after 5 scans from its peak
//
// Loops whose simulation is off (profiles from a QCS) or bumps none of their zones (one in
// five is bumped: none of fewer than five) are left alone, and so is a loop while
// none of its zones can move (all disabled or failed: a line in service mode), for it could
// not take a disturbance out. A disturbance starts once a loop has shown a few scans at rest,
// and again every period when one is given.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtCore/QVector>

#include <memory>
#include <vector>

namespace jvl {

class PluginLoader;
class Subscription;

namespace demo {

class DemoDisturb : public QObject
{
    Q_OBJECT

public:
    // Joins the host serving at destination ("127.0.0.1:4801") and disturbs each CD control
    // instance once, then every periodSeconds (through the time scale) when that is above 0.
    DemoDisturb(const QString &destination, const QStringList &instances, double periodSeconds,
                QObject *parent = nullptr);
    ~DemoDisturb() override;

    // Turns off the bumps of a disturbance still running, so that none is left on when the
    // demo stops.
    void release();

signals:
    // Every loop was disturbed once and is back at rest or failed (without a period only);
    // ok false when a loop failed.
    void finished(bool ok);

private:
    enum class Phase { Resting, Bumping, Recovering, Done };

    struct Loop
    {
        QString instance;
        Subscription *stats = nullptr;
        QVector<QVariant> statistics;  // the mapped profile's statistics as they stand
        Subscription *zoneStatus = nullptr;
        QVector<QVariant> zoneStatuses;
        bool stuckReported = false;  // that no zone can move was said
        Subscription *bump = nullptr;
        bool simulated = false;
        bool known = false;    // whether the cycle time arrived
        bool unbumped = false; // too few zones for a bump
        bool due = true;
        Phase phase = Phase::Resting;
        QVector<double> rest;  // the latest 2-sigmas at rest
        double restLevel = 0;
        double bumpPercent = 0;
        double peak = 0;
        int scans = 0;
        bool failed = false;
    };

    Subscription *watch(const QString &tag);
    void scan(Loop &loop, double twoSigma);
    bool canMove(const Loop &loop) const;
    void setBump(Loop &loop, double percent);
    void print(const Loop &loop, const QString &text) const;
    void checkFinished();

    std::unique_ptr<PluginLoader> m_peer;
    std::vector<std::unique_ptr<Subscription>> m_subscriptions;
    std::vector<Loop> m_loops;
    QTimer m_period;
    bool m_repeat = false;
    bool m_released = false;
};

} // namespace demo
} // namespace jvl

#endif // JORV_DEMODISTURB_H
