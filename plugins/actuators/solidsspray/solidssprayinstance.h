#ifndef JVL_SOLIDSSPRAYINSTANCE_H
#define JVL_SOLIDSSPRAYINSTANCE_H

#include "solidssprayarrays.h"

#include <jorvlib/driverinstance.h>
#include <jorvlib/ek9000images.h>
#include <jorvlib/flowconversion.h>
#include <jorvlib/linksupervisor.h>
#include <jorvlib/profilefilter.h>
#include <jorvlib/random15.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QReadWriteLock>
#include <QtCore/QTimer>

namespace jvl {

// "jorv.plugin.solids-spray": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcSolidsSpray)

// One loaded solids-spray instance: one spray beam behind one EK9000 coupler. Its database
// is <storage>/<instance>.solids-spray.db, its tags are named <instance>.SolidsSpray.<suffix>
// and created from the tables of solidsspray*tags.cpp by the instance base in table order.
// A change of the zone count or the coupler's counts takes effect at the next start: the
// tags shaped by them then start again from their presets.
//
// Lives in one thread (the plug-in's): construction, destruction, the timers and the
// handlers run there.
class SolidsSprayInstance : public DriverInstance
{
    Q_OBJECT

public:
    SolidsSprayInstance(PluginInterface *plugin, const QString &name);
    ~SolidsSprayInstance() override;

    const SolidsSprayCounts &Counts() const { return m_counts; }
    const SolidsSpraySetup &Setup() const { return m_setup; }
    const SolidsSprayZones &ZoneData() const { return m_zones; }
    const SolidsSprayCoupler &Coupler() const { return m_coupler; }
    const SolidsSprayBeam &Beam() const { return m_beam; }
    // The law of conversion #1 (set 0) or #3 (set 1).
    const FlowCoefficients &Conversion(int set) const { return m_conversion[set]; }
    QString LinkSettings() const { return m_linkSettings; }
    int PollCycle() const { return m_pollCycle; }
    int LinkTimeout() const { return m_linkTimeout; }

    // Units of the tables' extents.
    enum Unit {
        ListedTags = 1,
        Zones,
        FeedGroups,
        // The coupler's images, in words or channels.
        DigitalInputWords,
        DigitalOutputWords,
        PwmWords,
        AnalogChannels,
        AnalogOutputWords
    };

    // The tag tables' functions (solidsspraytags.h).
    struct TagSet;
    friend struct TagSet;

private slots:
    // Each count of the link's heartbeat: the counter and the coupler's watchdog bit.
    void LinkHeartBeatTriggered(int value);
    void LinkPollCycleTriggered();
    // The end of a pressure calibration request.
    void CalibrationRunTriggered();
    // The link to the coupler came up or was released (solidsspraylink.cpp).
    void LinkUpTriggered();
    void LinkReleased();

private:
    int TagUnitCount(int unit) const override;
    // Sizes and fills every per-zone array and the coupler's arrays for the counts.
    void SetNbrZones(int nbrZones);
    void StartTimers();
    // The link to the coupler on the kit's supervisor and its poll cycle (solidsspraylink.cpp).
    void CreateLink();
    void ReleaseLink();
    void PublishConnected();
    bool LinkUp() const { return m_transport && m_links.isConnected(0) && m_transport->isOpen(); }
    // Reads count input registers from address in blocks of at most 125; false (the link
    // released, the failure logged with what) when a block fails.
    bool ReadInputs(int address, int count, quint16 *words, const char *what);
    bool WriteOutputs(int count, const quint16 *words);
    // The coupler's images to and from the instance's arrays, module by module.
    ek9000::Images Images();
    void TakeOutputs(const quint16 *image);
    void PutOutputs(quint16 *image);
    void TakeInputs(const quint16 *image);
    void TakeOutputsOver(const quint16 *image);
    void DriveOutputs();
    void FilterInputs();
    void ReadPushButtons();
    void ReadInterlock();
    bool RunPermission() const;
    // The zones' control and measurements (solidsspraycontrol.cpp).
    int ZoneChannel(int z, int k) const;
    bool ChannelValid(int channel) const;
    void ComputeZoneOutputs();
    void Measure();
    void TrimPercentage(int z, double weight);
    void PublishMeasurements();
    void CalibrateSolidsFlow(int z, double flow);
    void CalibratePressureSensors();
    void PublishCalibrations();

    // Simulation mode: the link counts as up, the beam as enabled and not retracted, and
    // each zone's input reads back its percentage set-point.
    void StartSimulation();

    SolidsSprayCounts m_counts;
    SolidsSpraySetup m_setup;
    SolidsSprayZones m_zones;
    SolidsSprayCoupler m_coupler;
    SolidsSprayBeam m_beam;
    QString m_linkSettings;
    int m_pollCycle = 200;     // ms
    int m_linkTimeout = 30000; // ms
    int m_linkConnected = 0;   // bit 0: the link is set up
    // Conversion #1 (air channels 1 and 2) and #3 (channel 3): table and fitted law.
    FlowTable m_conversionTable[2] = {};
    FlowCoefficients m_conversion[2];
    // Taken for writing by the set-point handlers that the control reads as a whole.
    QReadWriteLock m_dataLock{QReadWriteLock::Recursive};
    // Draws of the simulation presets, seeded at start.
    mutable algo::Random15 m_random;
    QTimer m_pollTimer;
    QTimer m_calibrationTimer;
    LinkSupervisor m_links;
    ModbusTransport *m_transport = nullptr;  // owned by m_links
    bool m_outputsTakenOver = false;
    qint64 m_previousPoll = 0;       // ms since the epoch
    qint64 m_elapsed = 0;            // ms since the previous poll
    bool m_runPermission = false;
    quint16 m_previousPushButtons = 0;
    ProfileFilter m_analogFilter;
    bool m_feedingReported = true;  // whether a feeding pressure was measured when last logged
    bool m_weightHeld = false;
};

} // namespace jvl

#endif // JVL_SOLIDSSPRAYINSTANCE_H
