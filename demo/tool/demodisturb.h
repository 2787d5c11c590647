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
// five is bumped: none of fewer than five) are left alone, and so is a loop while any of its
// zones cannot move (disabled or failed: a line in service mode, or zones released one at a
// time), for the bumps fall on any zone and the control could not take out one on a zone it
// cannot move; and a loop while a setpoint stands at a limit of its control range that it did
// not stand at when first seen (a loop at its limit takes nothing out). A disturbance starts
// once a loop has shown a few scans at rest, and again every period when one is given.
//
// The bumps move the simulation's reference for good, in random directions: disturbance after
// disturbance the setpoints would follow a random walk to the limits. So a disturber that
// repeats keeps the setpoints around where it found them: when a move of the control against
// a disturbance takes them farther from their first profile than a band allows (or towards a
// limit), the bumps are taken back by initialising the simulation
// (".Simulation.Initialize": the reference becomes the actuators' positions, which still
// report where they stood before the bumps), and the control takes its own move back as it
// took the bumps'. Only for actuators with real feedbacks that report: without them the
// initialisation would invent new setpoints.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtCore/QVector>
#include <QtCore/QtNumeric>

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
        QVector<QVariant> setpoints;   // the CD control's setpoints as they stand
        double positionMinimum = qQNaN();
        double positionMaximum = qQNaN();
        bool realFeedbacks = false;  // .Actuator.NoRealFeedbacks is false
        int heartBeats = 0;          // heartbeat values seen change
        QVariant lastHeartBeat;
        QVector<double> start;       // the setpoints when first seen at rest
        QVector<double> riseSetpoints; // the setpoints when the rise showed
        bool judged = true;          // no more moves of the control to judge (taken back)
        bool limitReported = false;  // that a setpoint stands at a limit was said
        Subscription *stats = nullptr;
        QVector<QVariant> statistics;  // the mapped profile's statistics as they stand
        Subscription *zoneStatus = nullptr;
        QVector<QVariant> zoneStatuses;
        bool stuckReported = false;  // that no zone can move was said
        Subscription *bump = nullptr;
        Subscription *initialize = nullptr;
        bool simulated = false;
        bool known = false;    // whether the cycle time arrived
        bool unbumped = false; // too few zones for a bump
        bool due = true;
        Phase phase = Phase::Resting;
        QVector<double> rest;  // the latest 2-sigmas at rest
        double restLevel = 0;
        double bumpPercent = 0;
        double firstBump = 0;  // % of the position range, the bumps a disturbance starts with
        double peak = 0;
        int scans = 0;
        int bumpScans = 0;     // scans of the disturbance's bumps
        bool failed = false;
    };

    Subscription *watch(const QString &tag);
    void scan(Loop &loop, double twoSigma);
    bool canMove(const Loop &loop) const;
    // The zones that cannot move, "" when none or all.
    QString stuckZones(const Loop &loop) const;
    // The setpoints as they stand, empty before the control has read them.
    QVector<double> startProfile(const Loop &loop) const;
    // The zones that stand at a limit of the control range and did not at the start.
    QString zonesAtLimit(const Loop &loop) const;
    // Whether the control's move from the setpoints at the rise to after takes them out of the
    // band around their start or towards a limit (why in *why).
    bool carriesAway(const Loop &loop, const QVector<double> &after, QString *why) const;
    // At the control's moves after a rise: its bumps are kept, or taken back.
    void judge(Loop &loop);
    void setBump(Loop &loop, double percent);
    void leaveUndisturbed(Loop &loop);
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
