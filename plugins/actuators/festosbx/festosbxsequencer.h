#ifndef JVL_FESTOSBXSEQUENCER_H
#define JVL_FESTOSBXSEQUENCER_H

#include "festosbxcommon.h"

#include <jorvlib/heldwords.h>
#include <jorvlib/openedvalves.h>

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QVector>

namespace jvl {

// What a group's sequencer needs of its instance: the working copy, the group's link
// state, and the barriers through which it reports changed outputs and states.
class FestoSbxSequencerHost
{
public:
    virtual ~FestoSbxSequencerHost();
    virtual FestoSbxCommon &Common() = 0;
    virtual bool GroupConnected(int group) const = 0;
    virtual void ReportAnalogOutputUpdate(int group) = 0;
    virtual void ReportDigitalOutputUpdate(int group) = 0;
    virtual void ReportStatusUpdate(int group) = 0;
    virtual void PublishNbrRetries() = 0;
    virtual void SequencerLog(int level, const QString &text) const = 0;
};

// The valve sequencer of one zone group. The group's I/P converter serves one zone at a
// time: for a zone that needs positioning the sequencer sets the converter to its
// setpoint, lets it settle, opens the zone's solenoid valve, lets the steam valve settle,
// records the measured position, closes the valves and judges the zone; a zone that needs
// nothing is passed over after one poll cycle. It changes only the instance's output images
// and zone states; the poll cycle carries the images to the terminal.
//
// The zone list is built once: zones whose address row names the group and whose valve bit
// and analog input lie inside the group's images (others are refused with a log line). A
// valve's module and channel are read at each use; a close clears the bit the valve was opened
// on as well as those the table names now, so a valve moved while open is closed all the same.
// Every period passes through the time scale. Lives in the instance's thread.
class FestoSbxSequencer : public QObject
{
    Q_OBJECT

public:
    enum State { Restart = 0, SetConverter, OpenValve, Settle, Measure, Skip };

    FestoSbxSequencer(FestoSbxSequencerHost *host, int group, QObject *parent = nullptr);
    ~FestoSbxSequencer() override;

    int Group() const { return m_group; }
    const QVector<int> &Zones() const { return m_zones; }
    int CurrentState() const { return m_state; }
    // The zone at the current place, -1 when none.
    int CurrentZone() const { return zoneAt(m_position); }
    // The period (ms, before the time scale) of the last timer start.
    int LastInterval() const { return m_lastInterval; }
    // Extra settle time (ms) of the zone at the place for a target position.
    int ExtraSettleTime(int place, double target) const;

public slots:
    // One step of the state machine.
    void SequencerTimerTriggered();
    // The converter settle wait starts over (every group's converter was just written).
    void SyncSequencer();

private:
    int zoneAt(int place) const;
    void startTimer(int milliseconds);
    void track(int place, double v);
    double open(int place);
    double close(int place);
    // The converter word of a position for the zone (-1: the minimum between zones). One the
    // scaling settings put beyond the word goes out held at its end: named once per zone
    // when it comes, again after the zone's word was sent within.
    void setConverter(int zone, double position);
    // Clears the bit of the valve opened last and the bits the table names now for the
    // group's zones; true when there was any.
    bool closeAllValves();
    bool judge(int place, double target);
    void chooseNext();

    FestoSbxSequencerHost *m_host;
    FestoSbxCommon &m_c;
    int m_group;
    int m_converter;  // analog output word of the group's I/P converter
    QTimer m_timer;
    QVector<int> m_zones;
    QVector<double> m_reference;
    QVector<double> m_measured;
    int m_state = Restart;
    int m_position = -1;
    double m_target = 0.0;
    int m_lastInterval = 0;
    HeldWords m_heldZones;
    OpenedValves m_opened;
};

} // namespace jvl

#endif // JVL_FESTOSBXSEQUENCER_H
