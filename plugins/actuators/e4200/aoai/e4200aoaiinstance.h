#ifndef JVL_E4200AOAIINSTANCE_H
#define JVL_E4200AOAIINSTANCE_H

#include "e4200instance.h"

namespace jvl {

// "jorv.plugin.e4200aoai": every log line of the plug-in.
Q_DECLARE_LOGGING_CATEGORY(lcE4200AOAI)

// One analog I/O instance: Z zones, each driven by one 4-20 mA analog output (0-100 %), with
// up to three analog inputs per zone read back as feedback planes (P). .Actuator.Addresses
// holds one row per zone: the output, then the input of each plane. Setpoints are taken
// within 0-100 % before they become a current; a disabled zone (.Actuator.ZoneDisable) keeps
// its output until it is enabled again.
class E4200AOAIInstance : public E4200Instance
{
    Q_OBJECT

public:
    E4200AOAIInstance(PluginInterface *plugin, const QString &name);

    // mA for a setpoint in %, and back; rounded to three decimals.
    static double Current(double setpoint);
    static double Percent(double current);

public slots:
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
    void WriteAllOutputs() override;

private:
    moxa::MoxaAddress OutputAddress(int zone) const;
    bool Disabled(int zone) const { return m_zoneDisable.value(zone).toBool(); }
    // Caches the current of the zone's setpoint for its output (logged); true when cached.
    bool CacheZone(int zone);
    bool CacheCurrent(int zone, double current);

    BridgePublication *m_setpointsTag = nullptr;
    BridgePublication *m_zoneDisableTag = nullptr;
    JorvVArray m_setpoints;
    JorvVArray m_setpointsRaw;
    JorvVArray m_setpointsStatus;
    JorvVArray m_feedbacks;
    JorvVArray m_feedbacksRaw;
    JorvVArray m_feedbacksStatus;
    JorvVArray m_zoneDisable;
    QVector<double> m_heldCurrent;  // what each zone's output was last given; NaN before
};

} // namespace jvl

#endif // JVL_E4200AOAIINSTANCE_H
