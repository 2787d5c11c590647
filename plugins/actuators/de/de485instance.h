#ifndef JVL_DE485_INSTANCE_H
#define JVL_DE485_INSTANCE_H

#include "de485codec.h"

#include <jorvcore/base/jorvvarray.h>
#include <jorvlib/driverarrays.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/random15.h>

#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QVector>

namespace jvl {
namespace de485 {

class DE485TcpIpScanner;
class DE485TcpIpTransCeiver;
struct DE485Tags;

// "jorv.plugin.de485tcpip": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcDE485)

enum SystemType { Dilution = 0, SliceLip = 1, Coater = 2, ScannerInterface = 3 };

// One loaded DE instance: a DE dilution, slice-lip or coater system (or, as type 3, a DE
// scanner interface) behind serial-to-Ethernet converters, one TCP link per converter port.
// Its database is <storage>/<instance id>.de485tcpip.db; its tags are named
// "<instance id>.<prefix word>" ("DE1.DE485") and a suffix. The system type and the counts
// of banks, zones and links come from the argument words at every start (what the tags
// hold does not override them) and size every per-zone and per-link array.
//
// Actuator types poll in batches: every poll tick sends one STATUS request per mapped zone,
// spread over the links by the link number of each zone's mapping entry ("D01:2": bus
// address D01 on link 2); each link works through its share one request at a time; when
// every request is accounted for the batch completes, and .Link.HeartBeat counts the
// batches in which every link gave a reply that was taken (whole, from the actuator asked,
// in the form its request asks for).
// A link that drops marks every zone failed. A set-point never leaves the range its zone's
// actuator can reach (updatePositionLimits).
//
// As a scanner interface each link reads profile frames from a DE scanner interface board;
// every profile is converted with the correlation profile = C + A / (raw - B), fitted through
// three calibration points, and published with its raw values and their average.
//
// Lives in the plug-in's thread: construction, tags, timers, sockets and slots run there.
class DE485TcpIpInstance : public DriverInstance
{
    Q_OBJECT

public:
    // ms from construction, or from a link's connect, to the next poll tick.
    static constexpr int kFirstPollDelay = 1000;

    DE485TcpIpInstance(PluginInterface *plugin, QString instanceId, QStringList arguments);
    ~DE485TcpIpInstance() override;

    // "<instance id>.<word of <instance id>.Prefix=, else DE485>".
    static QString TagPrefix(const QString &instanceId, const QStringList &arguments);
    // The share of one link (from 0) of request texts "<link>><request>": the requests of
    // its link number, a number above the link count taken as the last link; the routing
    // part stripped. Texts without a readable link number go nowhere.
    static JorvStringArray RequestsForLink(int linkIndex, int linkCount, const JorvStringArray &requests);

    int SystemTypeValue() const { return m_systemType; }
    bool IsActuatorType() const { return m_systemType != ScannerInterface; }
    int Banks() const { return m_banks; }
    int ZonesPerBank() const { return m_zones; }
    int ZoneCount() const { return m_banks * m_zones; }
    int LinkCount() const { return m_linkCount; }
    const DeCodec &Codec() const { return m_codec; }
    bool IsBusy() const { return m_busy; }

    // Starts a batch of request texts under the user key; false while one is in flight.
    // A batch that gives no link anything completes at once (queued), so the cycle goes on.
    bool SendRequestBatch(int userKey, const JorvStringArray &requests);

signals:
    // A poll tick that could not start a STATUS batch (a link down, a batch in flight).
    void SignalTimeoutConnect();

public slots:
    void SlotLinkConnected(int linkID, bool connected);
    void SlotPollCycleTriggered();
    void SlotActuatorReply(int linkID, int userKey, int completionIndex, QString reply);
    // Converts a raw profile of a scanner link and publishes it (de485scannerprofile.cpp).
    void SlotScannerProfile(int linkID, JorvVArray scannerProfile);

public:
    // Fits profile = C + A / (sensor - B) through the three calibration points and publishes
    // A, B and C; points not strictly ordered (falling sensor values, profile values rising
    // by 1.0 at least) or without a finite fit leave the parameters in force.
    void CalculateCorrelation();

protected:
    int TagUnitCount(int unit) const override;

private:
    friend struct DE485Tags;

    void createLinks();
    void completeBatch();
    // The reply handling of a completed batch: decodes the replies into the actuator tags
    // and sends at most one follow-up batch (de485replies.cpp).
    void ProcessActuatorReplies(int userKey, const JorvStringArray &replies);
    void processStatus(const JorvStringArray &replies);
    // The first operator command pending on a STATUS batch, carried out; false when none is.
    bool takeCommand();
    // Feedbacks, failures, service mode and the next setpoints of a STATUS batch.
    void position(const JorvVArray &positions, int answering);
    // Sends a follow-up batch under the key.
    void sendNext(int userKey, const JorvStringArray &requests);
    // The limits of every zone's set-point in the units of .Actuator.Setpoints: the edges its
    // actuator reported (.Actuator.LowerEdges and .UpperEdges, converted with the zone's
    // scaling) within the common range, else the common range: 0 to 100 % for dilution,
    // -10000 to 10000 for slice lip and coater (the reach of the scaling offsets and of the
    // set-point step). Writes and the set-points sent both keep to them.
    void updatePositionLimits();

    // Publishes the value on the tag with the user data "publisher".
    void publish(const char *suffix, const QVariant &value);
    // Publishes the values from the index on the run-time tag of the suffix with the user data
    // "DE485TCP: auto publisher"; a missing tag is created with them as its first values
    // (index 0). Null when the tag cannot be published.
    BridgePublication *publishRuntime(const char *suffix, const JorvVArray &values, int index = 0);
    // The tag's current values, n of them, invalid where it holds none (or does not exist).
    JorvVArray currentValues(const char *suffix, int n) const;
    QVariant currentValue(const char *suffix) const;

    QStringList m_arguments;  // during construction only
    DeCodec m_codec;
    algo::Random15 m_random;

    int m_systemType = SliceLip;
    int m_banks = 1;
    int m_zones = 10;
    int m_linkCount = 1;
    bool m_displayInVolts = false;
    double m_deadband = 2.0;
    double m_deltaMax = 1000.0;
    int m_retriesMax = 10;
    int m_timeoutsMax = 10;
    bool m_simulation = false;
    bool m_joinBanks = false;
    bool m_minimalProtocol = false;
    QStringList m_linkSettings;

    // Batch bookkeeping.
    int m_heartBeat = 0;
    bool m_busy = false;
    int m_requestsInBatch = 0;
    int m_batchKey = KC_DE_UNKNOWN;
    JorvStringArray m_replies;
    JorvIntArray m_completions;   // per link
    JorvBoolArray m_replied;      // per link
    JorvBoolArray m_sharing;      // per link: took a share of the batch in flight
    int m_batchSerial = 0;
    JorvBoolArray m_linkConnected;

    // Per zone of all banks, for the reply handling.
    int m_answeringZones = -1;
    JorvIntArray m_timeouts;
    JorvIntArray m_retries;
    JorvDoubleArray m_lastSetpoints;
    QVector<PositionLimits> m_zoneLimits;

    // Scanner correlation: calibration points and the parameters A, B, C.
    int m_sensorValues[3] = {4360, 4125, 3700};
    double m_profileValues[3] = {115.0, 138.0, 170.0};
    double m_correlation[3] = {207793.0, 5707.13, 269.26};

    QVector<DE485TcpIpTransCeiver *> m_links;  // owned
    QVector<DE485TcpIpScanner *> m_scanners;  // owned
    QTimer m_pollTimer;
};

} // namespace de485
} // namespace jvl

#endif // JVL_DE485_INSTANCE_H
