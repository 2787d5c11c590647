#ifndef JVL_VOITHLVM6_INSTANCE_H
#define JVL_VOITHLVM6_INSTANCE_H

#include "voithlvm6arrays.h"
#include "voithlvm6common.h"
#include "voithlvm6frame.h"

#include <jorvcore/base/jorvvarray.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/random15.h>

#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QVector>

namespace jvl {
namespace voithlvm6 {

class Lvm6BoxDiscovery;
class VoithLVM6TransCeiver;
struct VoithLVM6Tags;

// "jorv.plugin.voithlvm6": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcVoithLVM6)

// The discovery settings read from the instance parameters.
struct Lvm6Discovery
{
    QString arpProgram = QStringLiteral("arp -a");
    QString pingProgram = QStringLiteral("ping -n 1 -w %1 %2");
    int pingTimeout = 500;  // ms, 100 to 10000
    QString pingBase;
    int pingFirst = 1;
    int pingLast = 254;
    QString acb6MacFilter;
    QString switchMacFilter;
    QString snmpPortQueryPrefix;
    QStringList switchAddressPorts;  // MAC[:ports[:first port]] per switch

    // "a.b.c.first-last": base "a.b.c", first and last where they are decimal numbers;
    // a text without "-" changes nothing.
    void ParsePingRange(const QString &text);
};

// One loaded LVM-6 instance: the dilution actuators of one machine position behind ACB-6
// controller boxes, 8 zones a box, one encrypted TCP link per box. Its tag prefix is the
// instance name, a dot and the prefix word ("LVM6A.VoithLVM6"), which also names its
// database (<storage>/<prefix>.voithlvm6.db). The zone count (1 to 1600) is read once at
// start and gives the box count and the switch count (24 boxes a switch).
//
// The AES-128 key of the links is read from a key file that only its owner may read (32
// hexadecimal digits), named by the parameter "<prefix>.Link.AesKeyFile=<path>" or
// "@@VoithLVM6AesKeyFile=<path>"; a key given in the argument list itself is refused. The
// key is never logged, published or stored; without a valid key the links do not start
// and the log says why.
//
// Lives in one thread (its own with "<prefix>.Link.Threaded=true"): construction, tags,
// timers, links and slots all run there.
class VoithLVM6Instance : public DriverInstance, public VoithLVM6Common
{
    Q_OBJECT

public:
    VoithLVM6Instance(PluginInterface *plugin, QString name, QStringList arguments);
    ~VoithLVM6Instance() override;

    // The tag prefix: the name, "." and the word of "<name>.VoithLVM6.Prefix=" or
    // "VoithLVM6".
    static QString TagPrefix(const QString &name, const QStringList &arguments);
    static int BoxCount(int zones, int zonesPerBox);
    static int SwitchCount(int boxes);

    const Lvm6Settings &Settings() const { return m_settings; }
    const Lvm6ZoneArrays &ZoneData() const { return m_zones; }
    const Lvm6Discovery &Discovery() const { return m_discovery; }
    const Lvm6Frames &Frames() const { return m_frames; }
    int PollCycle() const { return m_pollCycle; }
    int LinkTimeout() const { return m_linkTimeout; }
    const QStringList &LinkSettings() const { return m_linkSettings; }
    VoithLVM6TransCeiver *Link(int box) const { return m_links.value(box); }

public slots:
    void UpdateLinkSettings(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateLinkMACAddr(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSwitchIPAddr(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSwitchMACAddr(JorvVArray values, int index = 0, QVariant userData = QString());
    void SlotLinkConnected(int linkID, bool connected);
    // Starts a cycle of the sequencer when it is idle; else logs the refusal.
    void LinkPollCycleTriggered();
    // A client's write to ".Act.Status": each element that is an integer, within the zones.
    void UpdateActStatus(JorvVArray values, int index = 0, QVariant userData = QString());
    // One reply (empty: timed out) of the running batch; the last one of the batch has the
    // replies parsed and the next step run.
    void SlotActuatorReply(int linkID, int userKey, int completionIndex, QString reply);

public:
    // The sequencer's step in force: 6 idle, 15 to 30 while a cycle runs.
    int SequencerStep() const { return m_settings.sequencerStep; }
    // Runs the step in force and sends its batch. A step whose batch is empty, or that no
    // link takes, counts as answered at once: the cycle never waits for replies that
    // cannot come.
    void RunCommandSequencer();
    // Hands every box its share of the routed blocks; false for an empty list.
    bool DistributeCommands(int userKey, const JorvStringArray &blocks);
    // Applies the collected replies of a finished batch (a box answered a block only with a
    // reply the parser took), counts the heartbeat, publishes the actual data and runs the
    // next step.
    void ParseReplies(int userKey);
    // Every actual-data tag that exists, each only where it changed.
    void PublishActualData();

    // Setup data: the end of every cycle reports each zone whose disable mode changed and
    // republishes the mode, setpoint, command, motor-current and temperature-limit tags
    // where the cycle changed them.
    void ReportModeUpdates();

    // Calibration (voithlvm6calibration.cpp): SelectZones and SelectAll edit the selection;
    // Copy, Preset, Start and Stop act on the selected zones (Stop also on those
    // calibrating) except those FAILED or not answering, republish what they changed, clear
    // the selection and read false again. Nothing is sent here: the sequencer sends the
    // commands left per zone.
public slots:
    void UpdateCalibrationSelectZones(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationSelectAll(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationCopy(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationPreset(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationStart(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationStop(JorvVArray values, int index = 0, QVariant userData = QString());

private:
    enum class CalibrationAction { Copy, Preset, Start, Stop };
    // The six calibration tags with these handlers (not in the system types 10, 13, 14);
    // a calibration tag that exists already only gets its handler.
    void createCalibrationTags();
    void calibrationRequest(CalibrationAction action, const char *suffix, const JorvVArray &values, int index);

protected:
    void ZoneArraysResized() override;

private:
    friend struct VoithLVM6Tags;

    // Box discovery (lvm6discovery.*): made from the argument list, settings and addresses
    // while the instance is constructed, it fills the link and switch addresses and
    // publishes them. Started with the first ARP run at the end of construction, deleted
    // first at destruction.
    friend class Lvm6BoxDiscovery;
    Lvm6BoxDiscovery *m_boxDiscovery = nullptr;  // child

    int TagUnitCount(int unit) const override;
    BridgePublication *tag(const char *suffix) const { return Tag(QLatin1String(suffix)); }

    // The common head of the per-box and per-switch handlers: false for a request that
    // is dropped; else the "update request" line.
    bool takeTexts(const char *suffix, const JorvVArray &values, int index);
    // The window of a write into texts, each converted; the texts published back with the
    // change-only update when publish is set. Returns whether that published anything.
    bool writeWindow(QStringList &texts, const JorvVArray &values, int index, bool lowerCase,
                     const char *suffix);
    void readParameters();
    void createLinks();
    // Steps of the sequencer with more than one batch to choose from.
    JorvStringArray checkStatus();
    JorvStringArray writeAllPositions();
    // Each zone without a stored set-point whose position was read for the first time takes
    // it as its set-point: no set-point reaches it before its position was read back.
    void takeOverSetpoints();
    JorvStringArray checkSetupData();
    void batchComplete(int userKey);
    // After a batch's replies were parsed: the heartbeat counts it when every box it went to
    // answered it and no reply was dropped in the poll cycle so far, and the silent boxes are
    // marked; returns those boxes.
    QVector<int> endExchange();
    // The zones of a box that answered none of its blocks show no response; returns those
    // boxes.
    QVector<int> markSilentBoxes();
    QByteArray readKey() const;

    QStringList m_arguments;  // during construction only
    Lvm6Settings m_settings;
    Lvm6ZoneArrays m_zones;
    Lvm6Discovery m_discovery;
    algo::Random15 m_random;
    JorvBoolArray m_linkConnected;
    JorvBoolArray m_answered;  // per box: a reply of the running batch was taken
    JorvBoolArray m_refused;   // per box: a reply of the running batch was dropped
    // A reply was dropped in this poll cycle: none of its batches counts the heartbeat.
    bool m_cycleDropped = false;
    // Every batch of this poll cycle was answered by all its boxes, none dropped: the next
    // cycle ends the fault lines it did not repeat.
    bool m_cycleSound = false;
    QVector<int> m_linkCounters;
    int m_pollCycle = 5000;
    int m_linkTimeout = 30000;
    int m_heartBeat = 0;
    int m_expectedReplies = 0;
    bool m_batchOpen = false;              // a batch is out and not yet parsed
    QVector<JorvStringArray> m_sentBlocks;  // per box: the bare blocks of the running batch
    QVector<QPair<QString, QString>> m_collected;  // routed reply and the block it answers
    QStringList m_linkSettings;
    QStringList m_linkMacs;
    QStringList m_switchIps;
    QStringList m_switchMacs;
    QVector<VoithLVM6TransCeiver *> m_links;  // owned
    QTimer m_pollTimer;
    Lvm6Frames m_frames;
};

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_INSTANCE_H
