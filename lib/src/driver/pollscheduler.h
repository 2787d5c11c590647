#ifndef JORV_POLLSCHEDULER_H
#define JORV_POLLSCHEDULER_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace jvl {

class LinkSupervisor;

// Polls a driver's units one per shot of a single-shot timer: each shot emits stepDue()
// for the current unit, after the last unit cycleEnded(), then the link state is published
// and the next shot armed. Polling rests while every link is released and the reconnect
// timer is pending; a reconnect that brings links up restarts it.
//
// Periods pass through the core's time scale. Lives in the driver's thread.
class JORV3LIB_EXPORT PollScheduler : public QObject
{
    Q_OBJECT

public:
    explicit PollScheduler(LinkSupervisor *links, QObject *parent = nullptr);
    ~PollScheduler() override;

    void setUnitCount(int units);
    int unitCount() const;
    // Milliseconds between two steps.
    void setPeriod(int milliseconds);
    int period() const;
    // Milliseconds after the last step of a cycle; less than 0: the period.
    void setCycleRest(int milliseconds);

    int currentUnit() const;
    // From the first unit, after one period.
    void restart();
    void start(int milliseconds);
    void stop();
    bool isActive() const;

public slots:
    // One step: the unit due, the end of the cycle when it was the last, the next shot.
    void step();

signals:
    void stepDue(int unit);
    void cycleEnded();

private:
    LinkSupervisor *m_links;
    QTimer m_timer;
    int m_units = 0;
    int m_period = 0;
    int m_cycleRest = -1;
    int m_current = 0;
};

} // namespace jvl

#endif // JORV_POLLSCHEDULER_H
