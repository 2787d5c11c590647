#ifndef JVL_VOITHLVM6_DISCOVERY_H
#define JVL_VOITHLVM6_DISCOVERY_H

// Finding the ACB-6 controller boxes and the switches that connect them: the host's ARP
// table read through an external program, filled beforehand by a ping sweep over a range,
// the boxes and switches picked by MAC address prefixes and, with SNMP port detection on,
// the boxes numbered by the switch ports they are wired to.
//
// External programs run as a program and its arguments (the parameter text split at
// blanks), never through a shell; the ping placeholders are substituted per argument, after
// the range is checked. Without a MAC prefix filter nothing is assigned: an empty ACB-6
// filter finds no box, an empty switch filter no switch. Every change of a box address is
// logged. A port detection replaces the stored box addresses only when every switch query
// was answered and every box was found.

#include "lvm6snmpclient.h"
#include "voithlvm6instance.h"

#include <jorvlib/arptable.h>

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <functional>
#include <memory>

namespace jvl {
namespace voithlvm6 {

// The ARP line parser is shared with the ARP-table publisher.
using jvl::ArpPair;
using jvl::ParseArpLine;

// A MAC address matches a filter that is not empty and that it begins with (case matters).
bool MacMatchesFilter(const QString &mac, const QString &filter);

// The properties of a switch in the switch address list ("MAC[:ports[:first port]]" each).
struct SwitchProperties
{
    int position = -1;  // in the list, -1 when the MAC is not listed
    int ports = 0;
    int firstPort = 3;  // the port of the switch's first box
    int portOffset = 0; // the ports of the switches listed before it
};
int DefaultSwitchPorts(int zones, int zonesPerBox);
SwitchProperties LookupSwitchProperties(const QStringList &switchList, const QString &mac, int zones,
                                        int zonesPerBox);

// The program and its arguments of a command text; false for an empty text.
bool SplitCommand(const QString &text, QString *program, QStringList *arguments);
// "a.b.c" and a host number 1 to 254 to an address; false, and nothing built, for any other
// base or number.
bool PingAddress(const QString &base, int host, QString *address);

// What a discovery works on: the settings and addresses of its instance, read and written
// in place, and the instance's log and publication.
struct Lvm6DiscoveryContext
{
    const Lvm6Discovery *settings = nullptr;
    const bool *portDetection = nullptr;  // ".Setup.SnmpPortDetection"
    int zones = 0;
    int zonesPerBox = 8;
    int boxes = 0;
    int switches = 0;
    QStringList *linkSettings = nullptr;  // per box: "IP[:port]"
    QStringList *linkMacs = nullptr;
    QStringList *switchIps = nullptr;     // per switch
    QStringList *switchMacs = nullptr;
    std::function<void(int level, const QString &text)> log;
    // The whole list of a tag (".Link.Settings"), published where it changed.
    std::function<void(const char *suffix, const QStringList &texts)> publish;
    QByteArray community;                 // secret: never logged
    quint16 snmpPort = 161;
    // Where the switches' traps and informs arrive; no listening without a port.
    QString notifyAddress;
    quint16 notifyPort = 0;
};

// The discovery of one instance; lives in the instance's thread.
class Lvm6BoxDiscovery : public QObject
{
    Q_OBJECT

public:
    explicit Lvm6BoxDiscovery(Lvm6DiscoveryContext context, QObject *parent = nullptr);
    ~Lvm6BoxDiscovery() override;

    // The discovery of an instance under construction. Parameters beside the instance's
    // discovery settings:
    //   <name>.Addressing.SnmpCommunityFile=<path>: a file only its owner may read, holding
    //     the read community of the switches; without it no switch is queried. The
    //     community is never logged and has no default.
    //   <name>.Addressing.SnmpPort=<port>: the switches' SNMP port, 161 unless given.
    //   <name>.Addressing.SnmpNotifyAddress=<IPv4 address>:<port>: where the switches send
    //     their traps and informs; only those with the read community are taken.
    static Lvm6BoxDiscovery *ForInstance(VoithLVM6Instance &instance);

    // Starts the ARP program unless it runs already or no filter is set.
    void StartArpProcess();
    // Pings every host of the range once, in order, then runs the ARP program. A request
    // while a sweep runs is dropped: reconnect attempts of a box do not restart it.
    void StartPingSweep();
    bool ArpRunning() const { return m_arpTimer.isActive(); }
    bool SweepRunning() const { return m_currentHost != 0; }

private slots:
    void ArpProcessTimerTriggered();
    void ArpProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void PingProcessTimerTriggered();
    void PingProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void SnmpEventPollTimerTriggered();

private:
    struct PortRound
    {
        QStringList ips;
        QStringList macs;
        int pending = 0;
        bool failed = false;
    };

    void checkSettings();
    bool startPing(int host);
    void takeArpLine(const ArpPair &pair, bool &singleBoxTaken);
    // Whether the box's address or MAC address changed.
    bool setBoxAddress(int box, const QString &ip, const QString &mac);
    void sendPortQueries(const QString &ip, const QString &mac);
    void handleAnswer(const Lvm6SnmpClient::Answer &answer);
    // Whether an inform is to be answered.
    bool handleNotification(const Lvm6SnmpClient::Notification &notification);
    void takeBinding(const Lvm6SnmpClient::Binding &binding, const QString &host);
    void finishRound();
    void publishBoxes();
    void log(int level, const QString &text) const;

    Lvm6DiscoveryContext m_c;
    const Lvm6Discovery &m_d;
    QProcess m_arp;
    QProcess m_ping;
    QTimer m_arpTimer;
    QTimer m_pingTimer;
    QTimer m_snmpTimer;
    bool m_enabled = false;
    bool m_pingRangeValid = false;
    int m_currentHost = 0;  // 0: no sweep
    QMap<QString, QString> m_boxTable;     // MAC -> IP of the last ARP run
    QMap<QString, QString> m_switchTable;  // the same for the switches
    std::unique_ptr<Lvm6SnmpClient> m_snmp;
    std::unique_ptr<PortRound> m_round;  // the port detection under way
};

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_DISCOVERY_H
