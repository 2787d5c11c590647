#ifndef JVL_IBSG4SBXINSTANCE_H
#define JVL_IBSG4SBXINSTANCE_H

#include "ibsg4sbxcommon.h"
#include "ibsg4sbxdriver.h"
#include "ibsg4sbxsequencer.h"

#include <jorvlib/driverinstance.h>
#include <jorvlib/linksupervisor.h>
#include <jorvlib/random15.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QReadWriteLock>
#include <QtCore/QTimer>
#include <QtCore/QVector>

namespace jvl {

// "jorv.plugin.ibsg4-sbx": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcIbsG4Sbx)

// The working copy with the Interbus tables and the images sized with the zone arrays.
struct IbsG4SbxWorkingCopy : IbsG4SbxCommon
{
    JorvIntArray moduleList;  // 20 rows: Id, Class, InWords, OutWords
    QVector<QString> moduleNames;
    JorvIntArray busConfigRef;  // 20 rows: Type, Enable

    void ZoneArraysResized() override;
};

// One loaded Interbus steambox instance: a multiplexed steam box whose converters and
// valves hang on an Interbus-S G4 bus, reached through the G4 driver library
// (IbsG4SbxDriver). Its database is <storage>/<instance>.ibsg4-sbx.db, its tags
// <instance>.IbsG4-SBX.<suffix>, created from the tables of ibsg4sbxinstance.cpp,
// ibsg4sbxsetuptags.cpp and ibsg4sbxactualtags.cpp in order.
//
// One sequencer per zone group drives the group's converter and valves and reports through
// the group barriers here: the driver receives every image change, the tags follow once
// every group with zones has reported. The driver's callbacks become tags.
//
// Lives in one thread (the plug-in's): construction, destruction, timers, slots, the
// sequencers and the driver's callbacks run there.
class IbsG4SbxInstance : public DriverInstance, public IbsG4SbxSequencerHost, public IbsG4SbxBusListener
{
    Q_OBJECT

public:
    IbsG4SbxInstance(PluginInterface *plugin, const QString &name);
    ~IbsG4SbxInstance() override;

    QString GetInstanceName() const { return InstanceName(); }
    const IbsG4SbxCommon &Config() const { return m_c; }
    const QVector<IbsG4SbxSequencer *> &Sequencers() const { return m_sequencers; }

    // Sequencer host: each report hands the image to the driver (images only) and runs the
    // group's barrier; the tags follow when it completes.
    IbsG4SbxCommon &Common() override { return m_c; }
    void ReportAnalogOutputUpdate(int group) override;
    void ReportDigitalOutputUpdate(int group) override;
    void ReportPositionUpdate(int group) override;
    void ReportStatusUpdate(int group) override;
    void SequencerLog(const QString &text) const override;

    // The bus.
    void BusStatusChanged(int status) override;
    void BusCommandChanged(int command) override;
    void BusDiagnosticsChanged(const ibsg4::IbsG4Words &words) override;
    void BusConfigRefChanged(const ibsg4::IbsG4Ints &ints) override;
    void BusConfigActChanged(const ibsg4::IbsG4Ints &ints) override;
    void DigitalInputsChanged(const ibsg4::IbsG4Words &words) override;
    void PollAnswered() override;

    // Units of the tables' extents.
    enum Unit { ListedTags = 1, Zones, DIWords, DOWords, AOWords };

    struct BaseTags;
    struct SetupTags;
    struct ActualTags;
    friend struct BaseTags;
    friend struct SetupTags;
    friend struct ActualTags;

public slots:
    void LinkHeartBeatTriggered();

private:
    int TagUnitCount(int unit) const override;
    // The tables of ibsg4sbxsetuptags.cpp and ibsg4sbxactualtags.cpp.
    void CreateSetupDataTags();
    void CreateActualDataTags();
    // Restarts a driver timer with a period, or stops it for a period below 1.
    static void RestartTimer(QTimer *timer, int period);
    // The barrier of a report: true when every group that has zones has reported since the
    // barrier was last reached. A group without zones holds nobody back.
    bool BarrierReached(QVector<int> &counters, int group, bool syncOnCompletion = false);
    bool TakesPart(int group) const;
    void PublishLinkConnected();
    void PublishRetracted();
    void SetExchangeWindow();

    IbsG4SbxWorkingCopy m_c;
    IbsG4SbxDriver m_driver{this};
    QString m_linkSettings;
    QTimer m_heartBeatTimer;
    // Only its exchange clock: the heartbeat counts while the controller answered within
    // the poll cycle plus the link time-out.
    LinkSupervisor m_exchanges;
    QReadWriteLock m_setpointLock{QReadWriteLock::Recursive};
    QMutex m_mutex;  // the output images and the barriers
    QVector<IbsG4SbxSequencer *> m_sequencers;  // owned, one per group
    QVector<int> m_analogReports;
    QVector<int> m_digitalReports;
    QVector<int> m_positionReports;
    bool m_positionsHeldLogged = false;
    QVector<int> m_statusReports;
    algo::Random15 m_random;
};

} // namespace jvl

#endif // JVL_IBSG4SBXINSTANCE_H
