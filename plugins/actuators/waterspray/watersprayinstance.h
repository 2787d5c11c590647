#ifndef JVL_WATERSPRAYINSTANCE_H
#define JVL_WATERSPRAYINSTANCE_H

#include "waterspraydata.h"

#include <jorvlib/driverinstance.h>
#include <jorvlib/flowconversion.h>
#include <jorvlib/heldwords.h>
#include <jorvlib/linksupervisor.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QReadWriteLock>
#include <QtCore/QTimer>

namespace jvl {

// "jorv.plugin.waterspray": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcWaterSpray)

// One loaded water-spray instance: one beam of proportional water valves (one PWM output and
// one pressure sensor per zone) behind one EK9000 coupler. Its database is
// <storage>/<instance>.waterspray.db, its tags are named <instance>.WaterSpray.<suffix>.
// A change of the zone count or the coupler's counts takes effect at the next start.
//
// Lives in one thread (the plug-in's): construction, destruction, the timers and the
// handlers run there.
class WaterSprayInstance : public DriverInstance
{
    Q_OBJECT

public:
    WaterSprayInstance(PluginInterface *plugin, const QString &name);
    ~WaterSprayInstance() override;

    const WaterSprayCounts &Counts() const { return m_counts; }
    const WaterSpraySetup &Setup() const { return m_setup; }
    const WaterSprayZones &ZoneData() const { return m_zones; }
    const WaterSprayCoupler &Coupler() const { return m_coupler; }
    const WaterSprayBeam &Beam() const { return m_beam; }
    const FlowCoefficients &Conversion() const { return m_conversion; }
    QString LinkSettings() const { return m_linkSettings; }

    enum Unit {
        ListedTags = 1,
        Zones,
        DigitalInputWords,
        DigitalOutputWords,
        PwmWords,
        AnalogChannels,
        AnalogOutputWords
    };

    struct TagSet;
    friend struct TagSet;

private slots:
    // Each count of the link's heartbeat (or every second, simulated): the counter and the
    // coupler's watchdog bit.
    void LinkHeartBeatTriggered(int value);
    void LinkPollCycleTriggered();
    // The link to the coupler came up or was released (waterspraylink.cpp).
    void LinkUpTriggered();
    void LinkReleased();

private:
    int TagUnitCount(int unit) const override;
    void SetNbrZones(int nbrZones);
    void StartTimers();
    void StartSimulation();
    // The link to the coupler on the kit's supervisor (waterspraylink.cpp).
    void CreateLink();
    void ReleaseLink();
    void PublishConnected();
    bool LinkUp() const { return m_transport && m_links.isConnected(0) && m_transport->isOpen(); }
    bool Transfer(const ModbusResult &result, const char *what, int address, int count);
    // Flow control and actual data (waterspraycontrol.cpp).
    double RawPressure(int channel) const;
    bool ChannelGood(int channel) const;
    void ComputeOutputs();
    void SetAnalogOutput(int zone, double pressure, double word);
    void ComputeActual();
    void UpdateRetracted();
    void PublishNumber(const char *suffix, double value);
    // The usable pressure and maximum flow from the feed line, published and logged.
    void RecomputePressures(bool usable);

    WaterSprayCounts m_counts;
    WaterSpraySetup m_setup;
    WaterSprayZones m_zones;
    WaterSprayCoupler m_coupler;
    WaterSprayBeam m_beam;
    QString m_linkSettings;
    int m_pollCycle = 200;      // ms
    int m_linkTimeout = 30000;  // ms
    int m_linkConnected = 0;    // bit 0: the coupler is connected (or simulated)
    FlowTable m_conversionTable = {};
    FlowCoefficients m_conversion{37158.3, 618.076, -24.8611};
    QReadWriteLock m_dataLock{QReadWriteLock::Recursive};
    QTimer m_pollTimer;
    LinkSupervisor m_links{this};  // a child: it follows the instance's thread
    ModbusTransport *m_transport = nullptr;  // owned by m_links
    bool m_outputsInitialised = false;
    // Zones whose analog output word is held within its register, each named once as it comes.
    HeldWords m_heldAnalogOutputs;
};

} // namespace jvl

#endif // JVL_WATERSPRAYINSTANCE_H
