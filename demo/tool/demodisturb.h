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
// repeats takes the bumps back in the scan before the control acts on them (the control's
// counter stands at 1), by initialising the simulation (".Simulation.Initialize": the reference
// becomes the actuators' positions, where they stood before the bumps). Taken back any later,
// actuators that report within a poll would already report the control's move. The control
// then acts on what its filtered profile still holds of the bumps, the sheet shows that move
// as a disturbance of the opposite sign, and the disturbance ends once the control has taken
// its move back as well: the setpoints end about where the disturbance found them. What the
// control leaves of its move (an offset too small for the profile to show) would still walk
// them slowly: the next disturbance waits a while for the control to take the rest back, and a
// first move of the control that brings the setpoints nearer where they stood when first seen
// is kept instead, by initialising the simulation again once the actuators report it. Bumps
// too small to show are taken back at that scan too. Only for actuators with real feedbacks
// that report: without them the initialisation would invent new setpoints.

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
        int counter = -1;            // scans to the control's next action
        bool awaitReturn = false;    // the bumps were taken back before the control acted
        double farthest = 0;         // the control's farthest move of a setpoint since the rise
        int quietScans = 0;          // scans in a row with the 2-sigma back at rest
        QVector<QVariant> feedbacks; // the actuators' positions as they stand
        bool following = false;      // a move of the control is kept once the actuators follow it
        int followScans = 0;
        double keptFrom = 0;         // the setpoints' distance from their start before and after it
        double keptTo = 0;
        double lastTwoSigma = 0;     // of the latest scan while bumped
        QVector<double> settleFrom;  // the setpoints the last taken-back bumps found
        double settleMove = 0;       // the control's farthest move against them
        int settleScans = 0;         // scans waited for it to take that move back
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
    // How far the control has moved a setpoint since the rise.
    double farthestSinceRise(const Loop &loop) const;
    // Whether the control has taken back its move against bumps taken back before it acted.
    bool movedBack(const Loop &loop) const;
    // The bumps showed the rise: they end, and the control's answer is followed.
    void rise(Loop &loop, double twoSigma);
    // Whether the bumps are taken back before the control acts on them: a repeating disturber,
    // actuators with real feedbacks that report.
    bool takesBackBeforeAction(const Loop &loop) const;
    // At the scan before the control acts on the bumps: they are taken back.
    void takeBack(Loop &loop);
    // Initialises the simulation: its reference goes back to the actuators' positions.
    void initialize(Loop &loop);
    // Whether the control has taken back its move against the last bumps taken back (or has had
    // long enough): a disturbance may start.
    bool settled(Loop &loop) const;
    // At the control's first move after a take-back: one that brings the setpoints nearer
    // their start is followed and kept.
    void judgeMove(Loop &loop);
    // Whether the actuators have come most of the way of that move.
    bool followed(const Loop &loop) const;
    void keepMove(Loop &loop);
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
