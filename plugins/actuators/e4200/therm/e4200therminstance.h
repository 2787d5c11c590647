#ifndef JVL_E4200THERMINSTANCE_H
#define JVL_E4200THERMINSTANCE_H

#include "e4200instance.h"
#include "e4200thermtimebase.h"

#include <QtCore/QElapsedTimer>

#include <memory>

namespace jvl {

// "jorv.plugin.e4200therm": every log line of the plug-in.
Q_DECLARE_LOGGING_CATEGORY(lcE4200Therm)

// One VovadiDaz heating instance: Z zones, each a solid state relay on one digital output
// (.Actuator.Addresses column 0) with an optional feedback input (column 1 when
// .System.NbrPlanes is 1). A zone's setpoint in % becomes one pulse per fast cycle
// (.System.PollCycleTime, at least 20 ms) timed in half periods of the line frequency
// (.System.LineFrequencyOrMakeDelay, 50 or 60 Hz), corrected in a closed loop filtered over
// the slow cycle (.System.SlowCycleOrBreakDelay). The zones of one supply phase
// (.Actuator.Phases, 1 to 3) pulse one after another. Setpoints outside 0-100 % are refused
// and the value in force published back. A disabled zone (.Actuator.ZoneDisable) switches
// its output off and does not pulse until it is enabled again. At every cycle end the applied
// setpoints, the measured and filtered duties, the statuses and the racks' link status are
// published. The cycle times and the line frequency take effect at the next start; all
// outputs go off at the end.
class E4200ThermInstance : public E4200Instance
{
    Q_OBJECT

public:
    E4200ThermInstance(PluginInterface *plugin, const QString &name);
    ~E4200ThermInstance() override;

    // 50 and 60 Hz kept; another value 50 below 55, else 60.
    static int LineFrequency(int hz);

public slots:
    void timeoutLineFrequencyTimer();
    void ActuatorSetpointsUpdated(PLUGINID pluginId, JORVID entryId, JorvVArray data, int index, int count,
                                  QVariant UserData);
    void ZoneDisableUpdated(PLUGINID pluginId, JORVID entryId, JorvVArray data, int index, int count,
                            QVariant UserData);

protected:
    void CreateActuatorTags() override;
    const TagSpec &AddressesSpec() const override;
    bool AddressFits(int element, const moxa::MoxaAddress &address) const override;
    int ZoneOfElement(int element) const override;
    QString ValidAddressLine(int element, const moxa::MoxaAddress &address) const override;
    void FillAddresses(JorvVArray &table) const override;
    void StartUp() override;
    void ConnectHandlers() override;
    void ReadBackZones() override;
    void PublishZones() override;
    // The zones write their outputs at every switching.
    void WriteAllOutputs() override {}

private:
    moxa::MoxaAddress OutputAddress(int zone) const { return Addresses().value(zone * (NbrPlanes() + 1)); }
    moxa::MoxaAddress FeedbackAddress(int zone) const
    {
        return Addresses().value(zone * (NbrPlanes() + 1) + NbrPlanes());
    }
    // Milliseconds at the process time scale.
    qint64 Now() const;
    // The zones' output and feedback addresses from the address table.
    QVector<moxa::MoxaAddress> ZoneAddresses() const;
    // The phases and zones from the address table, the phase list and the setpoints.
    void BuildZones();
    void CycleEnded();
    // .Actuator.Phases: every entry 1 to 3, a bad one replaced by its default and written back.
    void TakePhases(BridgePublication *tag, JorvVArray &phases);

    BridgePublication *m_setpointsTag = nullptr;
    BridgePublication *m_zoneDisableTag = nullptr;
    JorvVArray m_setpoints;
    JorvVArray m_setpointsStatus;
    JorvVArray m_feedbacksStatus;
    JorvVArray m_zoneDisable;
    QVector<int> m_phases;
    int m_slowCycleTime = 10000;
    int m_lineFrequency = 60;
    QElapsedTimer m_clock;
    QTimer *m_lineTimer = nullptr;
    std::unique_ptr<E4200ThermTimeBase> m_timeBase;
    QVector<moxa::MoxaAddress> m_zoneAddresses;  // the addresses the zones were built with
    bool m_rebuildZones = false;                 // a rack built late gave the zones new addresses
};

} // namespace jvl

#endif // JVL_E4200THERMINSTANCE_H
