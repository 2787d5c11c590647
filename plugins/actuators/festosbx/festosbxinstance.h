#ifndef JVL_FESTOSBXINSTANCE_H
#define JVL_FESTOSBXINSTANCE_H

#include "festosbxcommon.h"
#include "festosbxlayout.h"
#include "festosbxsequencer.h"

#include <jorvlib/driverinstance.h>
#include <jorvlib/linksupervisor.h>
#include <jorvlib/random15.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QReadWriteLock>
#include <QtCore/QTimer>
#include <QtCore/QVector>

#include <array>

namespace jvl {

class ModbusTransport;

// "jorv.plugin.festo-sbx": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcFestoSbx)

// One loaded Festo steambox instance: a multiplexed steam box whose zone groups each hang on
// one CPX-FB36 valve terminal over Modbus TCP. Its database is
// <storage>/<instance>.festo-sbx.db, its tags <instance>.FestoSBX.<suffix>, created from the
// tables of festosbxtags.cpp, festosbxsetuptags.cpp and festosbxactualtags.cpp in order.
//
// The links run on the kit's LinkSupervisor (one per group; a lost group is set up again on
// its own while the others poll); the poll timer writes every connected terminal's output
// image and reads its input image once per cycle (festosbxlink.cpp); one sequencer per group
// drives the group's converter and valves (festosbxsequencer.h) and reports through the
// group barriers here.
//
// Lives in one thread (the plug-in's): construction, destruction, timers, slots and the
// blocking Modbus calls run there.
class FestoSbxInstance : public DriverInstance, public FestoSbxSequencerHost
{
    Q_OBJECT

public:
    FestoSbxInstance(PluginInterface *plugin, const QString &name);
    ~FestoSbxInstance() override;

    const FestoSbxCommon &Config() const { return m_c; }
    QString LinkSettings(int group) const { return m_linkSettings.value(group); }
    int HeartBeat() const { return m_heartBeat; }
    // Bit g set while group g's link is up.
    int ConnectedMask() const;

    // Sequencer host.
    FestoSbxCommon &Common() override { return m_c; }
    bool GroupConnected(int group) const override;
    void ReportAnalogOutputUpdate(int group) override;
    void ReportDigitalOutputUpdate(int group) override;
    void ReportStatusUpdate(int group) override;
    void PublishNbrRetries() override;
    void SequencerLog(int level, const QString &text) const override;

    // Units of the tables' extents.
    enum Unit { ListedTags = 1, Zones, Groups, DIWords, DOWords, AIWords, AOWords };

    // The tag tables' functions.
    struct BaseTags;
    struct SetupTags;
    struct ActualTags;
    friend struct BaseTags;
    friend struct SetupTags;
    friend struct ActualTags;

public slots:
    void LinkReconnectTriggered();
    void LinkPollCycleTriggered();
    void ReleaseLink(int group);

private:
    int TagUnitCount(int unit) const override;

    void createLinks();
    void linksUp(const QVector<int> &groups);
    void linkReleased(int group);
    void setZoneStates(int group, int status, int bitsSet, bool clearBits);
    // One write and one read of a connected group; false when the link was lost.
    bool exchange(int group);
    void convertInputs();
    void publishLinkConnected();
    void publishZoneStates();
    void initSimulatedInputs();
    void takeOverSetpoints();
    // The barrier of a report: true when every group that takes part has reported since
    // the last time it was reached. A group takes part while its link is up and its
    // sequencer has zones: a lost or empty group holds nobody back.
    bool barrierReached(QVector<int> &reports, int group);
    bool takesPart(int group) const;

    FestoSbxCommon m_c;
    QStringList m_linkSettings;
    LinkSupervisor m_links;
    QVector<ModbusTransport *> m_transports;  // owned by m_links, one per group
    QTimer m_pollTimer;
    // Per group: its inputs were read since the start. A group writes its outputs only
    // after that, and its zones' set-points start where the zones stand.
    QVector<bool> m_groupRead;
    QVector<int> m_firstReads;  // groups read for the first time in this cycle
    bool m_simulationStarted = false;
    int m_heartBeat = -1;
    QReadWriteLock m_setpointLock;
    QMutex m_mutex;  // the barriers and the retry publication
    QVector<FestoSbxSequencer *> m_sequencers;  // owned, one per group
    QVector<int> m_analogReports;
    QVector<int> m_digitalReports;
    QVector<int> m_statusReports;
    std::array<uint16_t, FestoSbxCommon::kExchangeWords> m_buffer{};
    algo::Random15 m_random;
};

} // namespace jvl

#endif // JVL_FESTOSBXINSTANCE_H
