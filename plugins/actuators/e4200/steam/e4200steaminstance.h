#ifndef JVL_E4200STEAMINSTANCE_H
#define JVL_E4200STEAMINSTANCE_H

#include "e4200instance.h"

namespace jvl {

// "jorv.plugin.e4200steam": every log line of the plug-in.
Q_DECLARE_LOGGING_CATEGORY(lcE4200Steam)

// One steambox instance: Z zones in banks of P valves (P at least 1, B = Z / P rounded up
// banks). Each bank's i/p converter (a 4-20 mA analog output) serves one zone at a time:
// every poll cycle closes the valves of the plane that was open, reads the converters back
// as those zones' feedbacks, sets the converters to the next plane's setpoints (taken within
// 0-100 %) and opens that plane's valves, planes 1, 2, ..., P, 1, ... .Actuator.Addresses
// holds one row per bank: the converter, then the bank's P valves. A disabled zone
// (.Actuator.ZoneDisable) keeps its valve closed. All valves close at start and at the end.
class E4200SteamInstance : public E4200Instance
{
    Q_OBJECT

public:
    enum SteamUnit { BankUnit = AddressColumnUnit + 1 };

    E4200SteamInstance(PluginInterface *plugin, const QString &name);
    ~E4200SteamInstance() override;

    int NbrBanks() const { return (NbrZones() + NbrPlanes() - 1) / std::max(1, NbrPlanes()); }
    // mA for a setpoint in %, taken within 0-100 %; rounded to three decimals.
    static double Current(double setpoint);

    // One multiplex step; true when every bank whose plane ended was read back.
    bool processActuatorIO();

public slots:
    void timeoutPollCycleTimer() override;

protected:
    int TagUnitCount(int unit) const override;
    void CreateActuatorTags() override;
    const TagSpec &AddressesSpec() const override;
    bool AddressFits(int element, const moxa::MoxaAddress &address) const override;
    int ZoneOfElement(int element) const override;
    QString ValidAddressLine(int element, const moxa::MoxaAddress &address) const override;
    void FillAddresses(JorvVArray &table) const override;
    void StartUp() override;
    void ReadBackZones() override {}
    void PublishZones() override {}
    void WriteAllOutputs() override {}

private:
    moxa::MoxaAddress ConverterAddress(int bank) const { return Addresses().value((NbrPlanes() + 1) * bank); }
    moxa::MoxaAddress ValveAddress(int zone) const;
    bool Disabled(int zone) const;
    void CacheValve(int zone, bool open);
    void CloseAllValves();
    // The delay tag's value kept within 10-500 ms, written back when it was outside.
    void LimitDelay(BridgePublication *tag, const char *logText);

    BridgePublication *m_setpointsTag = nullptr;
    BridgePublication *m_zoneDisableTag = nullptr;
    BridgePublication *m_breakDelayTag = nullptr;
    BridgePublication *m_makeDelayTag = nullptr;
    JorvVArray m_setpoints;
    JorvVArray m_setpointsStatus;
    JorvVArray m_feedbacks;
    int m_plane = 0;  // 0 before the first poll cycle, then 1 to P
    // Every zone's converter read back at least once: before that the feedbacks hold zeros
    // nobody measured, which a CD control would take as the zones' positions.
    bool m_allReadBack = false;
    // The last step's poll went through at every rack (the heartbeat counts only then).
    bool m_polled = false;
};

} // namespace jvl

#endif // JVL_E4200STEAMINSTANCE_H
