#ifndef JVL_TASOWHEELINSTANCE_H
#define JVL_TASOWHEELINSTANCE_H

#include "tasowheelcommon.h"
#include "tasowheelparameters.h"

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/heldwords.h>
#include <jorvlib/jvmodbus.h>
#include <jorvlib/linksupervisor.h>
#include <jorvlib/pollscheduler.h>
#include <jorvlib/random15.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QHash>
#include <QtCore/QReadWriteLock>
#include <QtCore/QTime>

namespace jvl {

class ModbusTransport;
struct TasoWheelTags;

// "jorv.plugin.tasowheel": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcTasoWheel)

// One loaded Tasowheel instance: a row of units (the actuator zones, then the purge-air
// pressure sensors), each a Modbus RTU slave on one of the instance's links (serial RTU or
// RTU over TCP). A single-shot poll timer handles one unit per shot: it reads the unit's
// registers into the working copy (TasoWheelCommon), writes what is due, and after the last
// unit publishes the cycle. The links run on the kit's LinkSupervisor, the poll on its
// PollScheduler. Tag writes reach the Update<Tag> slots, which change only the
// working copy. The tags are tables of data (TasoWheelTags), created by the instance base
// (DriverInstance) in table order.
//
// Lives in the plug-in's thread: construction, destruction, timers, slots and the blocking
// Modbus calls all run there.
class TasoWheelInstance : public DriverInstance, public TasoWheelCommon
{
    Q_OBJECT

public:
    // plugin: the owning jvl::TasoWheel, which outlives the instance.
    TasoWheelInstance(PluginInterface *plugin, QString name, QStringList arguments);
    ~TasoWheelInstance() override;

    virtual PluginInterface *GetPlugin();
    virtual vtype3::JorvDBThread3 *GetDatabase();
    // The tag prefix: instance name, a dot and the prefix word.
    virtual QString GetInstanceName();
    virtual int GetVerboseLevel();
    virtual const char *GetLogPrefix();
    virtual jvmodbus_t *GetLinkContext(int link);

    // Resolves a unit's address-table entry "slave:link" into a slave id (1 to 247) and a
    // link index (0 to links-1); false, with a log line, for an entry that does not parse.
    bool ParseUnitAddress(int unit, int &link, int &slave);

public slots:
    void LinkHeartBeatTriggered();
    void LinkPollCycleTriggered();
    void LinkReconnectTriggered();

    void UpdateVerboseLevel(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSimulationMode(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateLinkPollCycle(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateLinkTimeout(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateLinkNbrRetries(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateActStatus(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionSlope(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionOffset(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionMinimum(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionMaximum(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionNbrMoves(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupAutoAddressingMode(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupPressureSlope(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupPressureOffset(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupPressureMinimum(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupPressureMaximum(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateModeZoneDisabled(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetPosition(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetCommand(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetTemperatureOffset(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetMotorOnCurrent(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetMotorOffCurrent(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetMotorSpeed(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetMotorStepMode(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetDigitalIOPins(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetResetSpeedHigh(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetBusAddress(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetFirmwareVersion(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetBaudRate(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetLocateMaxMoves(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetParameterBits(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetLinearizationData(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetADConverterScale(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetADConverterOffset(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetGearRatio(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetLocateStepSize(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetPositionDeadBand(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetLocateSensorDelay(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetSmallStepArea(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetMotorSpeedSlow(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetGearBacklash(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetListZeroOffset(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetLowPulsRatio(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetLongMoveLimit(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetDriftingLimit(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetRegisterLock(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateCalibrationSelectZones(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateCalibrationSelectAll(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateCalibrationPositionOffset(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateCalibrationZeroPosition(JorvVArray varray, int index = 0, QVariant userData = QString());
    void UpdateSetupAddressTable(PLUGINID pluginId, JORVID entryId, JorvVArray varray, int index = 0,
                                 int count = 0, QVariant userData = QString());

private:
    friend struct TasoWheelTags;

    // The counts of TasoWheelTags::Unit.
    int TagUnitCount(int unit) const override;
    // The owned tag of a suffix, null before it is created.
    BridgePublication *tag(const char *suffix) const;

    void createTags();
    void connectLinks();
    void startTimers();

    void log(int level, const QString &text) const;
    // "update request to ..." at verbose level 1 or more (level -1: the instance's level).
    void logUpdate(PSAbstract *tag, const JorvVArray &values, int index, int level = -1);
    // Applies one value at index 0 of a link tag: converted, range-checked, and a fallback
    // written back to the tag.
    bool applyLinkValue(BridgePublication *tag, const JorvVArray &values, int index, int low, int high,
                        int fallback, int &target);

    // Setup handlers: the common forms.
    template <typename Array>
    void storeArray(BridgePublication *tag, Array &array, const JorvVArray &values, int index);
    // A write of a value that goes out in a register field: stored whole when every element
    // fits the field (a pattern field stores the bits), else refused whole with one line, and
    // the tag shows the values in force again. An element that is no number leaves its zone
    // as it is, with one line, and the others are stored. False for a refused write.
    bool storeFields(BridgePublication *tag, JorvIntArray &array, const JorvVArray &values, int index,
                     const elements::WireField &field, const QString &what);
    template <typename T>
    void storeScalar(BridgePublication *tag, T &setting, const JorvVArray &values, int index);
    // A slope below 0.001 in absolute value becomes the fallback, published back.
    void keepSlope(BridgePublication *tag, double &slope, double fallback);

    // Calibration: a new offset of a zone shifts its setpoint so that the count sent stays.
    void shiftCalibration(int zone, double offset);
    void publishCalibration();
    void publishSelection();

    // Links. A transfer is true when it was done. A unit that gives no answer stops
    // responding; one that refuses (an exception reply) stays responding, and its refusal
    // shows in the zone status of the step.
    void createLinks(const QStringList &settings);
    bool read(int link, int unit, uint16_t *words, int retries, int address, int count);
    bool write(int link, int unit, uint16_t *words, int retries, int address, int count);
    bool transfer(bool reading, int link, int unit, uint16_t *words, int retries, int address, int count);
    // A write the unit refused is held, and tried again once its hold is over: true while
    // it is held, which counts as refused in this step.
    bool writeHeld(int unit, int address);
    void markRefused(int unit, bool writing);
    void markUnitsOfLink(int link, bool connected);
    void linksUp(const QVector<int> &links);
    void publishLinkState();
    void publishZoneStates();

    // Writes of the poll step.
    bool writePhase(int zone, int link);
    bool readdress(int unit, int link, int slave);
    bool reboot(int link, int unit);
    bool slaveTaken(int slave, int link, int except);
    // A value that fitted its register when it was written but does not now (a setting it is
    // scaled with changed since): false, and the line once until it fits again.
    bool fitsAtSend(int unit, int address, bool fits, const QString &line);

    // Poll.
    bool parseAddress(int unit, int &link, int &slave, bool logFailures);
    void pollStep(int unit);
    void pollUnit(int unit, int link, int slave);
    void zoneStatus(int unit);
    void endOfCycle();
    void searchSlaves(int answering);
    void simulateCycle(int elapsed);
    void publishCycle();
    int unitsOnLink(int link);

    TasoWheelParameters m_parameters;  // as the creation arguments give them
    bool m_simulation = false;
    int m_actuatorSystem = 50;
    int m_nbrLinks = 1;
    LinkSupervisor m_links;
    PollScheduler m_poll{&m_links};
    QVector<ModbusTransport *> m_transports;  // owned by m_links, one per link
    int m_linkTimeout = 10000;   // ms between set-up attempts of released links
    int m_retries = 3;
    int m_pollCycle = 0;         // ms between poll steps
    QReadWriteLock m_setpointLock{QReadWriteLock::Recursive};
    QTime lastCycleEnd;
    JorvBoolArray unitResponding;
    JorvBoolArray unitReadSetup;
    JorvBoolArray zoneStarted;
    JorvBoolArray zonePositioning;
    JorvIntArray linkScanSlave;
    QVector<int> unitRefusal;  // per unit: the status a refusal in this step shows, else 0
    QHash<int, QDeadlineTimer> m_writeHolds;  // unit * 0x10000 + register: next try
    HeldWords m_unfitSends;                   // unit * 0x10000 + register: unfit, said so
    JorvStringArray linkAvailableSlaves;

    // Draws of the simulation, seeded at construction; a tag's initial values draw too.
    mutable algo::Random15 m_random;
};

} // namespace jvl

#endif // JVL_TASOWHEELINSTANCE_H
