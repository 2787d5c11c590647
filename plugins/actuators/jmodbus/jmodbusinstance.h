#ifndef JVL_JMODBUSINSTANCE_H
#define JVL_JMODBUSINSTANCE_H

#include "jmodbuscommon.h"

#include <jorvlib/driverinstance.h>
#include <jorvlib/heldwords.h>
#include <jorvlib/linksupervisor.h>
#include <jorvlib/random15.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <array>

namespace jvl {

class ModbusTransport;

// "jorv.plugin.jmodbus": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcJModBus)

// One loaded Modbus steambox instance: steam-box zones on Modbus slaves of one RTU line,
// reached through a serial port ("COM2,38400,N,8,1") or a serial device server by RTU frames
// over TCP ("host[:port]"). Its database is <storage>/<instance>.jmodbus.db, its tags
// <instance>.JModBus.<suffix>, created from the tables of jmodbustags.cpp,
// jmodbussetuptags.cpp and jmodbusactualtags.cpp in order.
//
// The line runs on the kit's LinkSupervisor with the kit's Modbus RTU transport; the poll
// timer writes three blocks to each slave and reads three back (jmodbuslink.cpp). The first
// complete cycle only reads and takes the setpoints over from the slaves.
//
// The counts, the link settings and the simulation mode are taken at start only. Lives in
// one thread (the plug-in's): construction, destruction, timers, slots and the blocking
// Modbus calls run there.
class JModBusInstance : public DriverInstance
{
    Q_OBJECT

public:
    // Attempts per block before the line counts as lost.
    static constexpr int kBlockAttempts = 3;

    JModBusInstance(PluginInterface *plugin, const QString &name);
    ~JModBusInstance() override;

    const JModBusCommon &Config() const { return m_c; }
    QString LinkSettings() const { return m_linkSettings; }
    bool Connected() const;
    // Whether the counts can be served; a refused configuration never sets its line up.
    bool CountsAccepted() const { return m_countsAccepted; }

    // Units of the tables' extents.
    enum Unit { ListedTags = 1, Zones, Slaves };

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
    void ReleaseLink();

private:
    int TagUnitCount(int unit) const override;

    void createLink();
    void publishConnected();
    // One block to or from the current slave, with its attempts; false when the line was
    // lost (then released, and the failure logged).
    bool writeBlock(int slave, int block);
    bool readBlock(int slave, int block);
    // Names the zones of the slave whose setpoint is newly held within its word.
    void noteHeldSetpoints(int slave);
    void publishOneShots();
    void publishActualData();

    JModBusCommon m_c;
    QString m_linkSettings;
    bool m_countsAccepted = true;
    LinkSupervisor m_links;
    ModbusTransport *m_transport = nullptr;  // owned by m_links
    QTimer m_pollTimer;
    bool m_outputsEnabled = false;
    std::array<uint16_t, 512> m_buffer{};
    // Zones whose scaled setpoint is held within its word, each named once as it comes.
    HeldWords m_heldSetpoints;
    algo::Random15 m_random;
};

} // namespace jvl

#endif // JVL_JMODBUSINSTANCE_H
