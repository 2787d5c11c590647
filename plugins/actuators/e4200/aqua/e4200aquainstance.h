#ifndef JVL_E4200AQUAINSTANCE_H
#define JVL_E4200AQUAINSTANCE_H

#include "e4200instance.h"

namespace jvl {

// "jorv.plugin.e4200aqua": every log line of the plug-in.
Q_DECLARE_LOGGING_CATEGORY(lcE4200Aqua)

// One water-spray instance: Z zones of P nozzle planes (1 to 8), one digital output each.
// A setpoint, taken within 0-100 %, becomes a P-bit code whose bit j switches plane j
// (2^P steps); the outputs read back give the zone's feedback. .Actuator.Addresses holds one
// row of P outputs per zone. A disabled zone (.Actuator.ZoneDisable) has every plane off
// until it is enabled again. The slow cycle, when its time is at least the poll cycle time,
// switches one plane of every enabled zone on in turn, with all planes off in between.
class E4200AquaInstance : public E4200Instance
{
    Q_OBJECT

public:
    E4200AquaInstance(PluginInterface *plugin, const QString &name);

    // The code of a setpoint (taken within 0-100 %) on the planes, halves rounded up.
    static int Code(double setpoint, int planes);
    // The percentage a code shows, its integer part.
    static double Percent(int code, int planes);
    // The code as planes base-2 digits, the highest plane first.
    static QString Pattern(int code, int planes);

public slots:
    void ActuatorSetpointsUpdated(PLUGINID pluginId, JORVID entryId, JorvVArray data, int index, int count,
                                  QVariant UserData);
    void ZoneDisableUpdated(PLUGINID pluginId, JORVID entryId, JorvVArray data, int index, int count,
                            QVariant UserData);
    void SlowCycleTimeUpdated(PLUGINID pluginId, JORVID entryId, JorvVArray varray, int index, int count,
                              QVariant UserData);
    void timeoutSlowCycleTimer();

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
    void WriteAllOutputs() override;

private:
    moxa::MoxaAddress FirstAddress(int zone) const { return Addresses().value(zone * NbrPlanes()); }
    bool Disabled(int zone) const { return m_zoneDisable.value(zone).toBool(); }
    // Switches plane j of the zone to bit j of the code (write caches only).
    void CacheCode(int zone, int code);
    // The zone's planes from its setpoint, or all off while it is disabled; false when the
    // setpoint is no number.
    bool CacheZone(int zone, const char *what);
    void StartSlowTimer();

    BridgePublication *m_setpointsTag = nullptr;
    BridgePublication *m_zoneDisableTag = nullptr;
    BridgePublication *m_slowCycleTag = nullptr;
    JorvVArray m_setpoints;
    JorvVArray m_setpointsStatus;
    JorvVArray m_feedbacks;
    JorvVArray m_zoneDisable;
    int m_slowCycleTime = 0;
    int m_nextPlane = 0;
    bool m_onPhase = true;  // the slow timer's running phase: a plane on (else all off)
    QTimer *m_slowTimer = nullptr;
};

} // namespace jvl

#endif // JVL_E4200AQUAINSTANCE_H
