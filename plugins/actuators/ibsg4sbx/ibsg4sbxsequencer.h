#ifndef JVL_IBSG4SBXSEQUENCER_H
#define JVL_IBSG4SBXSEQUENCER_H

#include "ibsg4sbxcommon.h"

#include <jorvlib/heldwords.h>
#include <jorvlib/openedvalves.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace jvl {

// What a group's sequencer needs of its instance: the working copy and the barriers
// through which it reports changed images, positions and states.
class IbsG4SbxSequencerHost
{
public:
    virtual ~IbsG4SbxSequencerHost();
    virtual IbsG4SbxCommon &Common() = 0;
    virtual void ReportAnalogOutputUpdate(int group) = 0;
    virtual void ReportDigitalOutputUpdate(int group) = 0;
    virtual void ReportPositionUpdate(int group) = 0;
    virtual void ReportStatusUpdate(int group) = 0;
    virtual void SequencerLog(const QString &text) const = 0;
};

// The valve sequencer of one Interbus zone group. The group's I/P converter serves one zone
// at a time: set the converter to the zone's setpoint, let it settle, open the zone's valve,
// let the steam valve settle, close the valves and record the position the converter was
// set to, then the next zone. While the link is down every step is a restart: converter at
// the minimum, valves closed, every zone in status 9.
//
// The zone list is fixed at construction: zones whose address row names the group and whose
// valve is a bit (channel 0..15) of a word inside the digital output image; a group whose
// converter lies beyond the analog output image gets none. Each refusal is logged. Every period passes through the
// time scale. Lives in the instance's thread.
class IbsG4SbxSequencer : public QObject
{
    Q_OBJECT

public:
    enum State { Restart = 0, SetConverter, OpenValve, Settle, Measure };

    IbsG4SbxSequencer(IbsG4SbxSequencerHost *host, int group, QObject *parent = nullptr);
    ~IbsG4SbxSequencer() override;

    int Group() const { return m_group; }
    const QList<int> &Zones() const { return m_zones; }
    int CurrentState() const { return m_state; }
    int ListPosition() const { return m_position; }
    // The period (ms, before the time scale) of the last timer start.
    int LastInterval() const { return m_lastInterval; }
    unsigned short LastAnalogValue() const { return m_lastAnalog; }
    // Whether every zone of the list has recorded a position since construction: until
    // then the feedbacks of the zones not yet served are no positions.
    bool AllZonesRecorded() const { return m_recorded; }

    // The zone operations of the steps; p is a list position.
    unsigned short OpenZone(int p);
    unsigned short CloseZone();
    bool OpenZoneValve(int p);
    // Clears the bit of the valve opened last, also when its address changed since it
    // opened, and the bits the table names now for the group's zones; true when there was
    // any.
    bool CloseAllValves();
    bool UpdateZoneFeedback(int p, unsigned short word);
    bool EvaluateZone(int p, unsigned short word);
    int ExtraSettleDelay(int p, unsigned short word) const;

public slots:
    // One step of the state machine.
    void SequencerTimerTriggered();
    // The converter settle wait starts over (every group has just set its converter).
    void SyncSequencer();

private:
    // The zone at a valid list position, else -1.
    int zoneAt(int p) const;
    // Word and bit of the zone's valve, false when it lies outside the image or its channel
    // is no bit of a word.
    bool valve(int zone, int &word, unsigned short &bit) const;
    void markNoOutput(int zone);
    // A converter word the scaling settings put beyond its range goes out held at the end:
    // named once per zone (-1 the minimum) when it comes, again after the zone's word was
    // sent within.
    void noteHeldConverter(bool held, int zone, double position, unsigned short word);
    void startTimer(int milliseconds);

    IbsG4SbxSequencerHost *m_host;
    IbsG4SbxCommon &m_c;
    int m_group;
    QTimer m_timer;
    QList<int> m_zones;
    int m_state = Restart;
    int m_position = -1;
    unsigned short m_lastAnalog = IbsG4SbxCommon::kNoOutput;
    int m_lastInterval = 0;
    bool m_recorded = false;
    HeldWords m_heldZones;
    OpenedValves m_opened;
};

} // namespace jvl

#endif // JVL_IBSG4SBXSEQUENCER_H
