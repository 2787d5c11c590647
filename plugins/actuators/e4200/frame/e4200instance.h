#ifndef JVL_E4200INSTANCE_H
#define JVL_E4200INSTANCE_H

#include <jorvlib/driverinstance.h>
#include <jorvmoxa/moxaaddress.h>
#include <jorvmoxa/moxaarray.h>

#include <QtCore/QMap>
#include <QtCore/QVector>

#include <functional>
#include <memory>

class QTimer;

namespace jvl {

// What tells the E4200 plug-ins apart in the frame: their names, texts, defaults and bounds.
struct E4200Kind
{
    const char *descriptionPrefix;   // "MOXA E4200 AOAI plugin: "
    int systemType;                  // .System.Type
    const char *systemTypeText;      // its description, after the prefix
    const char *planesText;          // .System.NbrPlanes
    const char *zonesText;           // .System.NbrZones
    const char *planesLogText;       // "System: ...: %1"
    int planesDefault;
    int planesMaximum;
    int zonesDefault;
    int pollCycleDefault;            // ms
    int pollCycleMaximum;            // ms
    const char *firstRackAddress;    // .Link.IpAddresses of the first rack
    // Whether the kind drives zones: .System.NbrPlanes, .System.NbrZones and the address
    // table exist only then (a plug-in that only publishes the racks' I/O has none).
    bool zoned = true;
    // The least .System.NbrPlanes: 1 where the planes divide a setpoint or a cycle.
    int planesMinimum = 0;
    // The least .System.PollCycleTime (ms): above 0 where the cycle divides or times pulses.
    int pollCycleMinimum = 0;
    // Whether the kind runs the frame's poll timer; one that keeps its own time base calls
    // RunPollCycle itself and takes a new poll cycle time at its next start.
    bool pollTimer = true;
    // .System.PollCycleTime's description and log line when they are the kind's own.
    const char *pollCycleText = nullptr;
    const char *pollCycleLogText = "System: poll cycle time: %1 [ms]";
};

// The instance of an E4200 plug-in, the frame of all five: it sets up the instance
// (database, MXIO version check, the common tags with their bounds, the rack array, the
// information tags, the address table, the link check), runs the poll cycle (poll, status
// read-back, recovery from I/O bus error 3, reconnection of racks with the outputs written
// again) and takes changes of the poll cycle time. A plug-in derives from it, gives its kind
// and its own parts through the hooks, and calls Start at the end of its constructor.
//
// A rack that does not answer at start is connected again by the poll cycle and, once it
// answers, built and given its addresses; an element of the address table that does not fit
// the modules found is refused alone and the operator's table is never rewritten (only a
// table with no valid element is filled from the modules found).
//
// Lives in the plug-in's thread: set-up, timer, handlers and destruction run there.
class E4200Instance : public DriverInstance, public moxa::MoxaDllInfo
{
    Q_OBJECT

public:
    // Units of the tag shapes.
    enum Unit { RackUnit = 1, ZoneUnit, PlaneUnit, FeedbackRowUnit, SlotUnit, AddressColumnUnit };

    E4200Instance(PluginInterface *plugin, const QString &name, const E4200Kind &kind, LogCategory category);
    ~E4200Instance() override;

    int NbrRacks() const { return m_nbrRacks; }
    int NbrZones() const { return m_nbrZones; }
    int NbrPlanes() const { return m_nbrPlanes; }
    const E4200Kind &Kind() const { return m_kind; }
    // Null while the version check failed.
    moxa::MoxaE4200Array *Racks() const { return m_racks.get(); }
    const QVector<moxa::MoxaAddress> &Addresses() const { return m_addresses; }
    // Whether the poll cycle runs (handlers connected).
    bool Running() const { return m_running; }

    // A setpoint as a finite number.
    static bool Number(const QVariant &value, double &number);
    // A value for the log lines, up to 6 significant digits.
    static QString General(double value);

    // The tags' description text: the plug-in's prefix and the text.
    QString Description(const char *text) const;
    // Publishes values the instance sets itself, with the user data "publisher".
    static void Publish(BridgePublication *tag, const JorvVArray &values);
    // A cycle time written to tag: taken within minimum..maximum into cycle; a value that is
    // no int (a text, 2^32 + 50) keeps the cycle in force. The tag shows the cycle in force
    // whenever it differs from what was written.
    static void TakeCycle(BridgePublication *tag, JorvVArray written, int &cycle, int minimum, int maximum);

public slots:
    // The poll cycle; a kind without zones replaces it.
    virtual void timeoutPollCycleTimer();
    void PollCycleTimeUpdated(PLUGINID pluginId, JORVID entryId, JorvVArray varray, int index, int count,
                              QVariant UserData);

protected:
    // The whole set-up, in its order; the plug-in's constructor calls it last.
    void Start();

    // Hooks of the plug-in.
    // Its actuator tags, created after .Link.RackStatus (setpoints, statuses, feedbacks,
    // zone disable).
    virtual void CreateActuatorTags() = 0;
    // The spec of .Actuator.Addresses.
    virtual const TagSpec &AddressesSpec() const = 0;
    // Whether the element's address may be served: the module kind its column needs.
    virtual bool AddressFits(int element, const moxa::MoxaAddress &address) const = 0;
    // The zone of an element (from 0).
    virtual int ZoneOfElement(int element) const = 0;
    // The line of a valid element.
    virtual QString ValidAddressLine(int element, const moxa::MoxaAddress &address) const = 0;
    // Fills the elements of a table with no valid element from the modules found.
    virtual void FillAddresses(JorvVArray &table) const = 0;
    // After a successful link check, before the handlers are connected (the start-up steps).
    virtual void StartUp() {}
    // Connects the plug-in's own handlers.
    virtual void ConnectHandlers() {}
    // The per-zone reading of the status read-back, and the publication of its tags after
    // .Link.RackStatus.
    virtual void ReadBackZones() = 0;
    virtual void PublishZones() = 0;
    // Writes every zone's output from the current setpoints into the caches (no flush).
    virtual void WriteAllOutputs() = 0;

    int TagUnitCount(int unit) const override;
    // Creates one tag of a table row with the plug-in's description prefix; values come back
    // holding the values it starts with.
    // text: the description when it is the plug-in's own (the spec's otherwise).
    BridgePublication *CreateE4200Tag(const TagSpec &spec, JorvVArray &values, const char *text = nullptr);
    // Takes a write of .Actuator.ZoneDisable (zones index .. index + count - 1, within the zones
    // and the flags) into flags, logs each zone that changes ("disabled" with disabledText)
    // and hands it to changed.
    void TakeZoneDisable(JorvVArray &flags, const JorvVArray &data, int index, int count, const QString &disabledText,
                         const std::function<void(int zone, bool disabled)> &changed);
    // The poll cycle without its timer line: poll (its success logged at logLevel), the
    // status read-back, the reconnection of racks and the adoption of racks built late.
    void RunPollCycle(int logLevel);
    // .Link.HeartBeat counts on when every rack replied to this cycle's poll (polled: the
    // poll went through at every rack); for a plug-in whose poll cycle is its own. A bad
    // answer leaves a rack's link up, as the MOXA library takes only a time-out or a lost
    // socket for a link fault, but it is no reply: the heartbeat stands.
    void CountHeartBeat(bool polled);
    // The status read-back: the plug-in's zones, the racks' link status and status words (with
    // the recovery from I/O bus error 3), then the publications.
    void StatusReadBack();
    // Whether address element i is valid and served.
    bool Served(int element) const;
    // Creates a scalar setting and takes its stored value within minimum..maximum (the value
    // in force written back when it differs, the fallback when it is no number); logText with
    // %1 logs the value taken.
    int ClampedScalar(const TagSpec &spec, const char *text, int fallback, int minimum, int maximum,
                      const char *logText);
    // .Link.RackStatus: per rack its link status and the CPU's two status words.
    const JorvVArray &RackStatusValues() const { return m_rackStatus; }
    // Racks built since the last look: their information and addresses are set up.
    void AdoptRacksBuiltLate();
    // Only the racks' link status into .Link.RackStatus, published (no status words read).
    void PublishLinkStatus();
    int PollCycleTime() const { return m_pollCycleTime; }

private:
    void CreateCountTags();
    void CreateLinkTags();
    void CreateInfoTags();
    void RefreshInfoTags();
    void SetUpAddresses();
    void StartPollTimer();

    const E4200Kind &m_kind;
    int m_nbrRacks = 1;
    int m_nbrZones;
    int m_nbrPlanes;
    unsigned int m_tcpPort = 502;
    unsigned int m_timeout = 5000;
    int m_pollCycleTime;
    int m_largestSlots = 1;
    bool m_running = false;
    QStringList m_ips;
    std::unique_ptr<moxa::MoxaE4200Array> m_racks;
    QTimer *m_pollTimer = nullptr;
    BridgePublication *m_pollCycleTag = nullptr;
    BridgePublication *m_rackStatusTag = nullptr;
    BridgePublication *m_heartBeatTag = nullptr;
    int m_heartBeat = 0;  // .Link.HeartBeat
    BridgePublication *m_addressTag = nullptr;
    JorvVArray m_rackStatus;
    QVector<moxa::MoxaAddress> m_addresses;
    QVector<int> m_lastRackStatus;
    QVector<int> m_knownSlots;  // slot count per rack when its addresses were set up
    QVector<QMetaObject::Connection> m_handlers;

protected:
    // Connections made by the plug-in's ConnectHandlers, undone first at destruction.
    void AddHandler(const QMetaObject::Connection &c) { m_handlers.append(c); }
};

} // namespace jvl

#endif // JVL_E4200INSTANCE_H
