#ifndef JORV_DEMODISTURB_H
#define JORV_DEMODISTURB_H

// Process disturbances for the demo's control loops in simulation, from another process over
// the peer link. With the actuators' positions as the simulation's reference, a simulated
// sheet starts flat; a disturbance turns on the simulation's random bumps of the reference
// (".Simulation.RandomBump") until the mapped profile's 2-sigma stands well above its level at
// rest, then turns them off again, and follows the control taking the bumps out:
//
//   demo: CD1: disturbed: 2-sigma at rest 0.075, after random bumps of 8 % 0.724 (9.7 times) in
//         the first scan of the rise, standing out at zones 4, 5, 6 of 1 to 10
//   demo: CD1: controlled: 2-sigma back to 0.128 (1.7 times rest) after 5 scans from its peak
//         of 0.883 (11.8 times rest)
//
// The shown profile is the control's filtered one: it may go on rising for a scan or two after
// the bumps end, so the rise gives its first scan and the control's answer the peak. A profile
// not back within 30 scans is a fault of the control ("***"), unless what is left stands out
// only at zones whose setpoints stand at a limit of the control range, or beside one: that part
// would take a setpoint past the limit, and no control takes it out; or unless it is back
// within the band of the loop's usual level at rest (the median of the last ten disturbances'
// levels), where this disturbance's few scans at rest drew a lower one. Then the line says so
// without the stars, and the return of the setpoints ends it.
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
// repeats returns them once the control has taken a disturbance out and the loop is at rest,
// or has not come to rest within 30 scans (its profile may keep crossing the band that counts
// as rest, where actuators take whole steps or a smoothing leaves part of a bump; left there,
// the setpoints would keep the bumps for good, a step of that walk):
// it puts the control on MANUAL (".Actuator.GlobalMode" 2), writes the setpoints back to where
// the disturbance found them, initialises the simulation there once the actuators report them
// (".Simulation.Initialize": the reference becomes the actuators' positions) and, once the
// filtered profile is at rest again, sets the control back to the mode it had. A disturbance
// that comes after a return finds them where that return left them, as long as they stand
// within 5 % of the range of it: the sheet is flat there, and the control's moves at rest since
// are its answers to the noise, which the initialisation would take for the sheet's flat state
// and keep, so that over the returns they would add up to a walk of their own. Nothing acts
// between the bumps and the control's answer. Only for a loop in AUTO whose actuators have real
// feedbacks that report: without them the initialisation would invent new setpoints. While the
// actuators travel back the profile shows their move (the reference still holds the bumps) until
// the initialisation: every scan of a return is printed as such, so that no figure of it is
// taken for a disturbance:
//
//   demo: CD1: returning the setpoints: 2-sigma 0.412 (5.6 times rest), the actuators travelling back
//
// However a disturbance ends, nothing of it stays on the loop: a change that leaves it (its
// simulation turned off, a zone count it cannot bump) or a stop of the disturber cuts it short
// with its bumps off and the control back in its mode, and says what it cut: the bumps ("while
// bumped"), the control's answer, the wait for rest before a return ("before the return of the
// setpoints began") or the return itself ("return of the setpoints cut short").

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

    // Cuts short a disturbance still running, so that no bumps and no control on MANUAL are
    // left when the demo stops; says so, and waits (up to 5 s) for the daemon's echo.
    void release();

signals:
    // Every loop was disturbed once and is back at rest or failed (without a period only);
    // ok false when a loop failed.
    void finished(bool ok);

private:
    enum class Phase { Resting, Bumping, Recovering, Returning, Done };
    // The steps of returning the setpoints after a disturbance, each left on the tag's echo.
    enum class Step { AtRest, Manual, Written, Initialised };

    struct Loop
    {
        QString instance;
        QVector<QVariant> setpoints;   // the CD control's setpoints as they stand
        QVector<QVariant> feedbacks;   // the actuators' positions as they report them
        double positionMinimum = qQNaN();
        double positionMaximum = qQNaN();
        bool realFeedbacks = false;  // .Actuator.NoRealFeedbacks is false
        int heartBeats = 0;          // heartbeat values seen change
        QVariant lastHeartBeat;
        int mode = -1;               // .Actuator.GlobalMode as it stands
        QVector<double> start;       // the setpoints when first seen at rest
        QVector<double> found;       // the setpoints where the disturbance found them
        QVector<double> home;        // where the last return left them, empty when none did
        Step step = Step::AtRest;
        int stepScans = 0;           // scans spent in the step
        int quietScans = 0;          // scans in a row with the 2-sigma back at rest
        bool restless = false;       // the return began with the loop not at rest
        int modeBefore = 0;          // the control's mode before it went to MANUAL
        int modeWritten = -1;        // the mode last written, -1 when none awaits its echo
        bool modeEchoed = false;     // a mode arrived since the last write
        double bumpEcho = qQNaN();   // .Simulation.RandomBump as it stands
        bool bumpEchoed = false;     // a bump arrived since the last write
        double returnPeak = 0;       // the highest 2-sigma shown while the setpoints were returned
        double returnMove = 0;       // the largest move of a setpoint back to where it was found
        bool limitReported = false;  // that a setpoint stands at a limit was said
        Subscription *stats = nullptr;
        QVector<QVariant> statistics;  // the mapped profile's statistics as they stand
        QVector<QVariant> mapped;      // the mapped profile as it stands
        QString riseText;              // the rise, said once the scan's mapped profile arrived
        Subscription *zoneStatus = nullptr;
        QVector<QVariant> zoneStatuses;
        bool stuckReported = false;  // that no zone can move was said
        Subscription *bump = nullptr;
        Subscription *initialize = nullptr;
        Subscription *globalMode = nullptr;
        Subscription *setpointArray = nullptr;
        bool simulated = false;
        bool known = false;    // whether the cycle time arrived
        bool unbumped = false; // too few zones for a bump
        bool due = true;
        Phase phase = Phase::Resting;
        QVector<double> rest;  // the latest 2-sigmas at rest
        double restLevel = 0;
        QVector<double> restLevels;  // of the last disturbances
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
    // The zones (from 1) where the mapped profile stands out from its median, with the first
    // and last zone on the sheet.
    QVector<int> zonesStandingOut(const Loop &loop, int *first, int *last) const;
    // The zones the profile stands out at, when each stands at a limit of the control range
    // or beside one that does; empty otherwise.
    QString zonesHeldAtLimit(const Loop &loop) const;
    // The bumps showed the rise: they end, and the control's answer is followed.
    void rise(Loop &loop, double twoSigma);
    // Says the rise with the zones where the mapped profile stands out.
    void sayRise(Loop &loop);
    // Whether the setpoints are returned after a disturbance: a repeating disturber, a loop in
    // AUTO, actuators with real feedbacks that report.
    bool returnsSetpoints(const Loop &loop) const;
    // One scan of returning the setpoints, and the echoes of the mode and the actuators.
    void returnScan(Loop &loop, double twoSigma);
    void modeArrived(Loop &loop);
    void feedbacksArrived(Loop &loop);
    // Whether the actuators report the setpoints where the disturbance found them.
    bool actuatorsReturned(const Loop &loop) const;
    void initialize(Loop &loop);
    void setMode(Loop &loop, int mode);
    // The control back in its mode: the disturbance is over.
    void endReturn(Loop &loop, const QString &text);
    // A disturbance under way ends early, for the reason given: its bumps off, the control
    // back in its mode, a line that says so. False when none was under way.
    bool cutShort(Loop &loop, const QString &why);
    // Whether the daemon echoed what cutShort wrote.
    bool cutConfirmed(const Loop &loop) const;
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
