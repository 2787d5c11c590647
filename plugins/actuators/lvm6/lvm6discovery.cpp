/*
 * Finds the network addresses of controller boxes and switches and stores them in the lists the
 * context points to. A ping sweep tries one host after another and, after the last, starts the ARP
 * program, whose output is sorted by MAC filter into a box table and a switch table. Boxes are
 * matched to links by their stored MAC address or, with port detection on, by an SNMP round that
 * asks the switches which MAC address is at which port. Process ends and timers drive the steps. A
 * round counts its open queries and changes addresses only when every box was found.
 */
#include "lvm6discovery.h"

#include "aesblockcipher.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvlib/tagpreparation.h>

#include <QtCore/QRegularExpression>

namespace jvl {
namespace voithlvm6 {

namespace {

constexpr int kProcessTimeout = 5000;  // ms an ARP or ping run may take
constexpr int kSnmpPollPeriod = 100;   // ms
constexpr int kNoSuchName = 2;         // SNMPv1 error status: nothing at that index
constexpr int kInformRequest = 0xA6;   // the PDU type of an inform
constexpr int kMaxArpLines = 4096;     // an ARP table beyond this is cut
// A stored address of this form counts as no address at all, just like an empty one.
const QString kNoMac = QStringLiteral("00-00-00-00-00-00");

QString MacOfBytes(const QByteArray &bytes)
{
    QStringList groups;
    // The cast to quint8 keeps bytes from 0x80 up from being widened as negative numbers. The
    // bytes 00 1A 2B 3C 4D 5E become "00-1a-2b-3c-4d-5e", in lower case like the ARP lines, so
    // that both compare equal.
    for (char c : bytes)
        groups << QStringLiteral("%1").arg(uint(quint8(c)), 2, 16, QLatin1Char('0'));
    return groups.join(QLatin1Char('-'));
}

// A new host for a link setting: its port, when it has one, stays.
QString WithHost(const QString &settings, const QString &host)
{
    const int colon = settings.indexOf(QLatin1Char(':'));
    return colon < 0 ? host : host + settings.mid(colon);
}

JorvStringArray Texts(const QStringList &list)
{
    JorvStringArray texts;
    for (const QString &text : list)
        texts.append(text);
    return texts;
}

bool NoMac(const QString &mac)
{
    return mac.isEmpty() || mac == kNoMac;
}

} // namespace

bool MacMatchesFilter(const QString &mac, const QString &filter)
{
    // Every text starts with the empty text, so an empty filter is tested first; otherwise an
    // unset filter would match each address. The comparison is case-sensitive.
    return !filter.isEmpty() && mac.startsWith(filter);
}

// Chooses by the number of boxes the zones fill, and the result does not simply grow with it. With
// 4 zones per box, up to 64 zones give 16, up to 96 give 24, up to 128 give 16 again, and more
// give 24.
int DefaultSwitchPorts(int zones, int zonesPerBox)
{
    if (zones <= 16 * zonesPerBox)
        return 16;
    if (zones <= 24 * zonesPerBox)
        return 24;
    if (zones <= 32 * zonesPerBox)
        return 16;
    return 24;
}

// Walks entries of the form MAC address, port count, first port, separated by colons, up to the
// one whose MAC address is exactly mac. The position is that entry's index, or -1 for a switch
// that is not listed; the other fields then only hold what the last entry left.
SwitchProperties LookupSwitchProperties(const QStringList &switchList, const QString &mac, int zones,
                                        int zonesPerBox)
{
    const int fallback = DefaultSwitchPorts(zones, zonesPerBox);
    SwitchProperties p;
    for (int i = 0; i < switchList.size(); ++i) {
        // p.ports still holds the previous entry's count here, so the offset must grow before the
        // count is read anew: passing an entry with 16 ports moves the next switch's first box up
        // by 16.
        p.portOffset += p.ports;
        const QStringList parts = switchList.at(i).split(QLatin1Char(':'));
        bool ok = false;
        p.ports = parts.size() > 1 ? parts.at(1).toInt(&ok) : 0;
        if (!ok || p.ports <= 0)
            p.ports = fallback;
        // An entry without a first port keeps the last one given.
        const int first = parts.value(2).toInt(&ok);
        if (parts.size() > 2 && ok)
            p.firstPort = first;
        if (parts.at(0) == mac) {
            p.position = i;
            return p;
        }
    }
    p.position = -1;
    return p;
}

// Splits at blanks only and knows no quotes, so a program path must not hold a blank. Runs of
// blanks count as one. A text without words returns false and leaves both outputs untouched.
bool SplitCommand(const QString &text, QString *program, QStringList *arguments)
{
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    *program = words.takeFirst();
    *arguments = words;
    return true;
}

bool PingAddress(const QString &base, int host, QString *address)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = form.match(base);
    if (!m.hasMatch() || host < 1 || host > 254)
        return false;
    for (int i = 1; i <= 3; ++i) {
        if (m.captured(i).toInt() > 255)
            return false;
    }
    *address = base + QLatin1Char('.') + QString::number(host);
    return true;
}

Lvm6BoxDiscovery::Lvm6BoxDiscovery(Lvm6DiscoveryContext context, QObject *parent)
    : QObject(parent), m_c(std::move(context)), m_d(*m_c.settings)
{
    m_arpTimer.setSingleShot(true);
    m_pingTimer.setSingleShot(true);
    connect(&m_arpTimer, &QTimer::timeout, this, &Lvm6BoxDiscovery::ArpProcessTimerTriggered);
    connect(&m_pingTimer, &QTimer::timeout, this, &Lvm6BoxDiscovery::PingProcessTimerTriggered);
    connect(&m_snmpTimer, &QTimer::timeout, this, &Lvm6BoxDiscovery::SnmpEventPollTimerTriggered);
    connect(&m_arp, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &Lvm6BoxDiscovery::ArpProcessFinished);
    connect(&m_ping, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &Lvm6BoxDiscovery::PingProcessFinished);
    // A program that cannot start reports no end: its run is over at once.
    connect(&m_arp, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_arpTimer.stop();
        log(1, QStringLiteral("*** arp program '%1' could not be started ***").arg(m_d.arpProgram));
    });
    connect(&m_ping, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_pingTimer.stop();
        // Zero stands for no sweep; the other places that end a sweep set it too.
        m_currentHost = 0;
        log(1, QStringLiteral("*** ping program '%1' could not be started ***").arg(m_d.pingProgram));
    });
    m_arp.setStandardInputFile(QProcess::nullDevice());
    m_arp.setStandardErrorFile(QProcess::nullDevice());
    m_ping.setStandardInputFile(QProcess::nullDevice());
    // Only the end of a ping matters, not what it prints. The ARP program's standard output is not
    // redirected, because ArpProcessFinished reads it.
    m_ping.setStandardOutputFile(QProcess::nullDevice());
    m_ping.setStandardErrorFile(QProcess::nullDevice());
    m_snmp = std::make_unique<Lvm6SnmpClient>([this](const Lvm6SnmpClient::Answer &a) { handleAnswer(a); });
    if (m_c.notifyPort != 0) {
        QString why;
        if (m_snmp->Listen(m_c.notifyAddress, m_c.notifyPort, m_c.community,
                           [this](const Lvm6SnmpClient::Notification &n) { return handleNotification(n); }, &why)) {
            log(1, QStringLiteral("listening for SNMP traps and informs on '%1:%2'").arg(m_c.notifyAddress).arg(m_c.notifyPort));
            // With a listener the polling begins at once and goes on without open queries, since a
            // notification can come at any time.
            m_snmpTimer.start(ScaledInterval(kSnmpPollPeriod));
        } else {
            log(0, QStringLiteral("*** no SNMP traps and informs: %1 ***").arg(why));
        }
    }
    checkSettings();
}

Lvm6BoxDiscovery::~Lvm6BoxDiscovery()
{
    m_arpTimer.stop();
    m_pingTimer.stop();
    m_snmpTimer.stop();
    for (QProcess *p : {&m_arp, &m_ping}) {
        // Disconnected before the kill, so that the end of a process can neither call into an
        // object being destroyed nor start the next program.
        disconnect(p, nullptr, this, nullptr);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(1000);
        }
    }
    m_snmp.reset();
    m_c.community.fill('\0');
}

void Lvm6BoxDiscovery::log(int level, const QString &text) const
{
    if (m_c.log)
        m_c.log(level, text);
}

// Builds the context from the instance's settings and parameters. Its pointers lead into t's own
// members, so an address found by the discovery changes the instance's lists directly, and t must
// stay alive while the discovery works. The new object is a child of t.
Lvm6BoxDiscovery *Lvm6BoxDiscovery::ForInstance(VoithLVM6Instance &t)
{
    Lvm6DiscoveryContext c;
    c.settings = &t.m_discovery;
    c.portDetection = &t.m_settings.snmpPortDetection;
    c.zones = t.nbrZones;
    c.zonesPerBox = t.zonesPerBox;
    c.boxes = t.nbrBoxes;
    c.switches = t.nbrSwitches;
    c.linkSettings = &t.m_linkSettings;
    c.linkMacs = &t.m_linkMacs;
    c.switchIps = &t.m_switchIps;
    c.switchMacs = &t.m_switchMacs;
    c.log = [&t](int level, const QString &text) { t.Log(level, text); };
    c.publish = [&t](const char *suffix, const QStringList &texts) {
        if (BridgePublication *tag = t.Tag(QLatin1String(suffix)))
            tag->UpdateChanged(Texts(texts), 0, 0, QVariant(), 2);
    };
    const QString name = t.InstanceName();
    const QString port = GetParameterText(t.m_arguments, name + QStringLiteral(".Addressing.SnmpPort"));
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // An empty parameter keeps the context's own default without a word; only a text that is no
    // number from 1 to 65535 is logged as refused.
    if (ok && number >= 1 && number <= 65535)
        c.snmpPort = quint16(number);
    else if (!port.isEmpty())
        t.Log(0, QStringLiteral("*** SNMP port '%1' refused, 161 taken ***").arg(LogSafeText(port)));
    const QString notify = GetParameterText(t.m_arguments, name + QStringLiteral(".Addressing.SnmpNotifyAddress"));
    if (!notify.isEmpty()) {
        const int colon = notify.lastIndexOf(QLatin1Char(':'));
        // The last colon divides address and port, and it must not be the first character, as the
        // address would be empty. Without a usable colon ok still holds the result of the SNMP
        // port above, so the test below asks for the colon first.
        const uint notifyPort = colon > 0 ? notify.mid(colon + 1).toUInt(&ok) : 0;
        if (colon > 0 && ok && notifyPort >= 1 && notifyPort <= 65535) {
            c.notifyAddress = notify.left(colon);
            c.notifyPort = quint16(notifyPort);
        } else {
            t.Log(0, QStringLiteral("*** SNMP notification address '%1' refused: no address:port ***").arg(LogSafeText(notify)));
        }
    }
    const QString path = GetParameterText(t.m_arguments, name + QStringLiteral(".Addressing.SnmpCommunityFile"));
    if (!path.isEmpty()) {
        std::string text;
        std::string why;
        // trimmed() takes off the line end that a text file commonly has. When the file is refused
        // the community is left unset, and sendPortQueries sends nothing with an empty one.
        if (ReadPrivateFile(path.toStdString(), "SNMP community file", &text, &why))
            c.community = QByteArray::fromStdString(text).trimmed();
        else
            t.Log(0, QStringLiteral("*** no SNMP community: %1 ***").arg(QString::fromStdString(why)));
        std::fill(text.begin(), text.end(), '\0');
    }
    return new Lvm6BoxDiscovery(std::move(c), &t);
}

void Lvm6BoxDiscovery::checkSettings()
{
    m_enabled = !m_d.acb6MacFilter.isEmpty() || !m_d.switchMacFilter.isEmpty();
    if (!m_enabled)
        log(1, QStringLiteral("box discovery off: neither an ACB-6 nor a switch MAC address filter is set"));
    QString unused;
    // Both ends are tried as full addresses, so hosts between them are valid too. An empty base
    // means that no sweep is wanted and is not logged as an error.
    m_pingRangeValid = PingAddress(m_d.pingBase, m_d.pingFirst, &unused) && PingAddress(m_d.pingBase, m_d.pingLast, &unused)
                       && m_d.pingFirst <= m_d.pingLast;
    if (!m_pingRangeValid && !m_d.pingBase.isEmpty())
        log(0, QStringLiteral("*** ping address range '%1.%2-%3' refused: three decimal octets and hosts 1 to 254 "
                              "needed; no ping sweep ***")
                   .arg(LogSafeText(m_d.pingBase)).arg(m_d.pingFirst).arg(m_d.pingLast));
}

void Lvm6BoxDiscovery::StartArpProcess()
{
    // A killed run is over only once its end is reported.
    if (!m_enabled || m_arpTimer.isActive() || m_arp.state() != QProcess::NotRunning)
        return;
    log(2, QStringLiteral("starting arp process..."));
    QString program;
    QStringList arguments;
    if (!SplitCommand(m_d.arpProgram, &program, &arguments))
        return;
    // The timer starts before the program, so that a failure to start, even one reported from
    // within start(), finds it running and stops it.
    m_arpTimer.start(ScaledInterval(kProcessTimeout));
    m_arp.start(program, arguments, QIODevice::ReadOnly);
}

void Lvm6BoxDiscovery::ArpProcessTimerTriggered()
{
    if (m_arp.state() == QProcess::NotRunning)
        return;
    log(2, QStringLiteral("arp process timeout, terminating..."));
    // The kill makes the process end abnormally; ArpProcessFinished follows, drops the output and
    // leaves the addresses as they are.
    m_arp.kill();
    m_arpTimer.stop();
}

void Lvm6BoxDiscovery::StartPingSweep()
{
    if (!m_enabled || !m_pingRangeValid)
        return;
    if (SweepRunning()) {
        log(2, QStringLiteral("ping sweep under way, host #%1: not restarted").arg(m_currentHost));
        return;
    }
    // Only the first ping is started here. PingProcessFinished starts each further one, so no two
    // pings run at the same time.
    m_currentHost = m_d.pingFirst;
    if (!startPing(m_currentHost))
        m_currentHost = 0;
}

bool Lvm6BoxDiscovery::startPing(int host)
{
    const Lvm6Discovery &d = m_d;
    QString address;
    QString program;
    QStringList arguments;
    if (m_pingTimer.isActive() || m_ping.state() != QProcess::NotRunning || host < d.pingFirst
        || host > d.pingLast || d.pingTimeout < 100 || d.pingTimeout > 10000 || !PingAddress(d.pingBase, host, &address)
        || !SplitCommand(d.pingProgram, &program, &arguments))
        return false;
    log(2, QStringLiteral("starting ping process to '%1' with timeout of %2 [msec]").arg(address).arg(d.pingTimeout));
    // Each argument on its own: an address never becomes a second argument.
    for (QString &a : arguments)
        a.replace(QLatin1String("%1"), QString::number(d.pingTimeout)).replace(QLatin1String("%2"), address);
    m_pingTimer.start(ScaledInterval(kProcessTimeout));
    m_ping.start(program, arguments, QIODevice::ReadOnly);
    return true;
}

void Lvm6BoxDiscovery::PingProcessTimerTriggered()
{
    if (m_ping.state() == QProcess::NotRunning)
        return;
    log(2, QStringLiteral("ping process timeout, terminating..."));
    // A killed ping counts as an abnormal end, so a single ping that outlasts the process timeout
    // ends the whole sweep, and no ARP run follows.
    m_ping.kill();
    m_pingTimer.stop();
}

void Lvm6BoxDiscovery::PingProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Stopped first, because startPing refuses to start the next host while this timer is active.
    m_pingTimer.stop();
    if (exitStatus != QProcess::NormalExit) {
        log(1, QStringLiteral("ping sweep ended at host #%1: the ping did not end normally").arg(m_currentHost));
        m_currentHost = 0;
        return;
    }
    log(2, QStringLiteral("ping process finished with exit code %1").arg(exitCode));
    // A host that does not answer does not end the sweep.
    ++m_currentHost;
    // For hosts 1 to 3 the count reaches 4 after the third ping: the sweep is over, and the ARP
    // program now reads the table that the pings had the system fill.
    if (m_currentHost > m_d.pingLast) {
        m_currentHost = 0;
        StartArpProcess();
    } else if (!startPing(m_currentHost)) {
        m_currentHost = 0;
    }
}

void Lvm6BoxDiscovery::ArpProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    m_arpTimer.stop();
    const QByteArray output = m_arp.readAllStandardOutput();
    if (exitCode != 0 || exitStatus != QProcess::NormalExit) {
        log(1, QStringLiteral("arp process failed (exit code %1): addresses unchanged").arg(exitCode));
        return;
    }
    log(2, QStringLiteral("arp process finished normally..."));
    QString text = QString::fromLocal8Bit(output);
    text.remove(QLatin1Char('\r'));
    // Emptied only after a good run; after a failed one, SNMP answers still on their way find the
    // previous tables.
    m_boxTable.clear();
    m_switchTable.clear();
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > kMaxArpLines) {
        log(0, QStringLiteral("*** arp output of %1 lines cut to %2 ***").arg(lines.size()).arg(kMaxArpLines));
        lines = lines.mid(0, kMaxArpLines);
    }
    bool singleBoxTaken = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString simple = lines.at(i).simplified().toLower();
        if (simple.isEmpty())
            continue;
        log(4, QStringLiteral("results of '%1' line #%2: %3").arg(m_d.arpProgram).arg(i + 1).arg(LogSafeText(simple)));
        const ArpPair pair = ParseArpLine(simple);
        if (!pair.ip.isEmpty())
            takeArpLine(pair, singleBoxTaken);
    }
    if (*m_c.portDetection && !m_switchTable.isEmpty()) {
        if (m_round) {
            log(1, QStringLiteral("switch port detection still under way: no new queries"));
        } else {
            // Each box gets an empty place in both lists, so a box index worked out in takeBinding
            // fits, and a place still empty at the end shows a box that was not found.
            m_round = std::make_unique<PortRound>();
            for (int i = 0; i < m_c.boxes; ++i) {
                m_round->ips << QString();
                m_round->macs << QString();
            }
            for (auto it = m_switchTable.cbegin(); it != m_switchTable.cend(); ++it)
                sendPortQueries(it.value(), it.key());
            // No query went out, so no answer will come to close the round; it must end here, or
            // it would block each later one.
            if (m_round->pending == 0)
                finishRound();
        }
    }
    publishBoxes();
    m_c.publish(".Switch.IPAddr", *m_c.switchIps);
    m_c.publish(".Switch.MACAddr", *m_c.switchMacs);
}

// Files a pair in the box table, the switch table or both, as the filters decide; a pair that
// matches neither is only logged. Links are changed here by MAC address alone, without regard to
// switch ports.
void Lvm6BoxDiscovery::takeArpLine(const ArpPair &pair, bool &singleBoxTaken)
{
    const Lvm6Discovery &d = m_d;
    QStringList &macs = *m_c.linkMacs;
    log(3, QStringLiteral("found IP/MAC address pair: '%1' -> '%2'").arg(pair.ip, pair.mac));
    if (MacMatchesFilter(pair.mac, d.acb6MacFilter)) {
        m_boxTable.insert(pair.mac, pair.ip);
        log(2, QStringLiteral("found IP/MAC address pair matching ACB-6 MAC filter: '%1' -> '%2'").arg(pair.ip, pair.mac));
        if (m_c.boxes == 1) {
            // With a single box the first match in the output wins; later matches only go into the
            // table.
            if (!singleBoxTaken) {
                setBoxAddress(0, pair.ip, pair.mac);
                log(1, QStringLiteral("just single ACB-6 with IP address '%1' and MAC address '%2'").arg(pair.ip, pair.mac));
            }
            singleBoxTaken = true;
        } else if (m_c.boxes > 1) {
            bool found = false;
            for (int box = 0; box < m_c.boxes; ++box) {
                const QString known = macs.value(box);
                // The stored MAC address may be just the beginning of a full one. An empty one
                // would fit every box, so links without an address are passed over here.
                if (NoMac(known) || !pair.mac.startsWith(known))
                    continue;
                found = true;
                // Stores the known text again and not the full MAC address, so a stored beginning
                // stays as it was set.
                if (setBoxAddress(box, pair.ip, known))
                    log(1, QStringLiteral("found new IP address '%1' for link #%2 matching MAC address '%3'")
                               .arg(pair.ip).arg(box + 1).arg(pair.mac));
            }
            // An unknown box takes the first link without a MAC address, and only with port
            // detection off; with it on, the switch port decides which link the box belongs to. A
            // repeated line then finds the address just stored and takes no second link.
            if (!found && !*m_c.portDetection) {
                for (int box = 0; box < m_c.boxes; ++box) {
                    if (NoMac(macs.value(box))) {
                        setBoxAddress(box, pair.ip, pair.mac);
                        log(1, QStringLiteral("added new IP address '%1' for link #%2 with MAC address '%3'")
                                   .arg(pair.ip).arg(box + 1).arg(pair.mac));
                        break;
                    }
                }
            }
        }
    }
    if (MacMatchesFilter(pair.mac, d.switchMacFilter)) {
        m_switchTable.insert(pair.mac, pair.ip);
        log(2, QStringLiteral("found IP/MAC address pair matching switch MAC filter: '%1' -> '%2'").arg(pair.ip, pair.mac));
        const int k = LookupSwitchProperties(d.switchAddressPorts, pair.mac, m_c.zones, m_c.zonesPerBox).position;
        QStringList &ips = *m_c.switchIps;
        QStringList &switchMacs = *m_c.switchMacs;
        // A switch that is not listed has position -1 and is left out, as is one beyond the
        // configured number or either list.
        if (k >= 0 && k < m_c.switches && k < ips.size() && k < switchMacs.size()) {
            if (ips.at(k) != pair.ip || switchMacs.at(k) != pair.mac)
                log(1, QStringLiteral("found Hirschmann switch #%1 with IP address '%2' and MAC address '%3'")
                           .arg(k + 1).arg(pair.ip, pair.mac));
            ips[k] = pair.ip;
            switchMacs[k] = pair.mac;
        }
    }
}

// Writes address and MAC address of a link together, so the two lists stay in step; the port in
// the setting is kept. Returns true only when something changed, which callers use to log changes
// alone; a box outside either list changes nothing and returns false.
bool Lvm6BoxDiscovery::setBoxAddress(int box, const QString &ip, const QString &mac)
{
    QStringList &links = *m_c.linkSettings;
    QStringList &macs = *m_c.linkMacs;
    if (box < 0 || box >= links.size() || box >= macs.size())
        return false;
    const QString settings = WithHost(links.at(box), ip);
    if (settings == links.at(box) && macs.at(box) == mac)
        return false;
    links[box] = settings;
    macs[box] = mac;
    return true;
}

// The publish callback is called without a test, unlike the log callback, so a context must have
// one.
void Lvm6BoxDiscovery::publishBoxes()
{
    m_c.publish(".Link.Settings", *m_c.linkSettings);
    m_c.publish(".Link.MACAddr", *m_c.linkMacs);
}

void Lvm6BoxDiscovery::sendPortQueries(const QString &ip, const QString &mac)
{
    const Lvm6Discovery &d = m_d;
    const SwitchProperties s = LookupSwitchProperties(d.switchAddressPorts, mac, m_c.zones, m_c.zonesPerBox);
    // A switch missing from the list is skipped without marking the round as failed, whereas the
    // refusals below do mark it.
    if (s.position < 0)
        return;
    if (m_c.community.isEmpty()) {
        log(0, QStringLiteral("*** switch '%1' not queried: no SNMP community file is configured ***").arg(ip));
        m_round->failed = true;
        return;
    }
    QVector<quint32> prefix;
    if (!Lvm6SnmpClient::ParseOid(d.snmpPortQueryPrefix, &prefix)) {
        log(0, QStringLiteral("*** switch '%1' not queried: SNMP port query prefix '%2' is no OID ***")
                   .arg(ip, LogSafeText(d.snmpPortQueryPrefix)));
        m_round->failed = true;
        return;
    }
    // A prefix written "1.3.6.1..." asks each port for the MAC address on it; any other
    // form asks for the port of each box's MAC address.
    QList<QVector<quint32>> queries;
    // With 24 ports the first form sends the prefix followed by 1 to 24. The second adds the six
    // bytes of the MAC address as decimal numbers: 00-1a-2b-3c-4d-5e adds 0.26.43.60.77.94.
    if (d.snmpPortQueryPrefix.startsWith(QLatin1String("1.3.6.1"))) {
        for (int p = 1; p <= s.ports; ++p)
            queries << (QVector<quint32>(prefix) << quint32(p));
    } else {
        for (const QString &boxMac : m_boxTable.keys()) {
            QVector<quint32> oid = prefix;
            for (const QString &group : boxMac.split(QLatin1Char('-')))
                oid << group.toUInt(nullptr, 16);
            queries << oid;
        }
    }
    for (const QVector<quint32> &oid : queries) {
        QString why;
        if (m_snmp->Get(ip, m_c.snmpPort, m_c.community, oid, s.position, &why)) {
            // Only queries that were sent are counted, because handleAnswer takes one off for each
            // outcome. A query that could not be sent marks the round as failed instead.
            ++m_round->pending;
            log(2, QStringLiteral("SNMP sending to '%1/%2' async get SUCCESS for OID '%3'")
                       .arg(ip).arg(m_c.snmpPort).arg(Lvm6SnmpClient::OidText(oid)));
        } else {
            m_round->failed = true;
            log(1, QStringLiteral("SNMP sending to '%1/%2' async get ERROR: '%3'").arg(ip).arg(m_c.snmpPort).arg(why));
        }
    }
    if (m_snmp->Outstanding() > 0 && !m_snmpTimer.isActive())
        m_snmpTimer.start(ScaledInterval(kSnmpPollPeriod));
}

void Lvm6BoxDiscovery::SnmpEventPollTimerTriggered()
{
    m_snmp->Poll();
    // The timer stops once no answer is awaited and nobody listens; sendPortQueries starts it
    // again with the next query.
    if (m_snmp->Outstanding() == 0 && !m_snmp->IsListening())
        m_snmpTimer.stop();
}

void Lvm6BoxDiscovery::handleAnswer(const Lvm6SnmpClient::Answer &answer)
{
    const QString mac = m_switchTable.key(answer.host);
    switch (answer.outcome) {
    case Lvm6SnmpClient::Outcome::Timeout:
        log(1, QStringLiteral("SNMP received async timeout from target IP: '%1', MAC: '%2'").arg(answer.host, mac));
        break;
    case Lvm6SnmpClient::Outcome::Failed:
        log(1, QStringLiteral("SNMP ERROR: did not receive async response from '%1'").arg(answer.host));
        break;
    case Lvm6SnmpClient::Outcome::Answer:
        log(4, QStringLiteral("SNMP received async response from target IP: '%1', MAC: '%2'").arg(answer.host, mac));
        if (answer.errorStatus == kNoSuchName) {
            log(3, QStringLiteral("SNMP async get response from target IP: '%1': no such name").arg(answer.host));
        } else if (answer.errorStatus != 0) {
            log(1, QStringLiteral("SNMP async get response from target IP: '%1' contains ERROR: %2")
                       .arg(answer.host).arg(answer.errorStatus));
        } else if (answer.bindings.isEmpty()) {
            log(1, QStringLiteral("SNMP async get response from target IP: '%1' ERROR: PDU is empty!").arg(answer.host));
        } else {
            // The bindings are taken before the count goes down below, since the last answer ends
            // the round and there would be nothing left to put them in.
            for (const Lvm6SnmpClient::Binding &b : answer.bindings)
                takeBinding(b, answer.host);
        }
        break;
    }
    if (!m_round)
        return;
    // No such name is a regular reply, for instance from a port without a box, and does not fail
    // the round. A timeout or another error does, yet it is counted down like an answer, so the
    // round still comes to its end.
    const bool good = answer.outcome == Lvm6SnmpClient::Outcome::Answer
                      && (answer.errorStatus == 0 || answer.errorStatus == kNoSuchName);
    if (!good)
        m_round->failed = true;
    if (--m_round->pending <= 0)
        finishRound();
}

// The result tells the client whether to send a response: true only for an inform that carried
// bindings, came with the right community and reported no error.
bool Lvm6BoxDiscovery::handleNotification(const Lvm6SnmpClient::Notification &n)
{
    if (!n.communityOk) {
        // Box addresses may follow what a notification holds: only the switches' count.
        log(1, QStringLiteral("*** SNMP notification from '%1' dropped: not the switches' community ***").arg(n.sender));
        return false;
    }
    log(1, QStringLiteral("SNMP received trap from '%1': ID: '%2', type: %3 -- ")
               .arg(n.sender, Lvm6SnmpClient::OidText(n.notifyId)).arg(n.pduType));
    if (n.errorStatus != 0) {
        log(1, QStringLiteral("SNMP async get response from target IP: '%1' contains ERROR: %2").arg(n.sender).arg(n.errorStatus));
        return false;
    }
    if (n.bindings.isEmpty()) {
        log(1, QStringLiteral("SNMP async get response from target IP: '%1' ERROR: PDU is empty!").arg(n.sender));
        return false;
    }
    // Outside a detection round takeBinding only logs what it reads, so a notification adds to a
    // round under way but starts none.
    for (const Lvm6SnmpClient::Binding &b : n.bindings)
        takeBinding(b, n.host);
    if (*m_c.portDetection)
        publishBoxes();
    if (n.pduType != kInformRequest)
        return false;
    log(1, QStringLiteral("SNMP async PDU inform: sending response to inform!"));
    return true;
}

void Lvm6BoxDiscovery::takeBinding(const Lvm6SnmpClient::Binding &b, const QString &host)
{
    const Lvm6Discovery &d = m_d;
    // These types are the SNMPv2 exceptions, which stand in place of a value and carry none.
    if (b.type >= 0x80 && b.type <= 0x82) {
        log(2, QStringLiteral("SNMP VB exception %1 occurred!").arg(b.type));
        return;
    }
    QVector<quint32> prefix;
    Lvm6SnmpClient::ParseOid(d.snmpPortQueryPrefix, &prefix);
    const int m = prefix.size();
    // Only an OID that goes on below the prefix holds a port or a MAC address. An empty prefix
    // would match every OID and is ruled out first.
    if (m == 0 || b.oid.size() <= m || b.oid.mid(0, m) != prefix)
        return;
    int port = -1;
    QString mac;
    // The number of parts after the prefix tells the two query forms apart: six for a MAC address,
    // one for a port. With another number mac stays empty, and the binding is dropped below.
    if (b.oid.size() == m + 6 && b.isInteger) {
        // Indexed by the MAC address: the value is the port.
        port = int(b.integer);
        QByteArray bytes;
        for (int i = m; i < m + 6; ++i) {
            // Each part stands for one byte of the MAC address, so a larger number cannot belong
            // to one.
            if (b.oid.at(i) > 255)
                return;
            bytes.append(char(b.oid.at(i)));
        }
        mac = MacOfBytes(bytes);
    } else if (b.oid.size() == m + 1) {
        // Indexed by the port: the value is the MAC address, as six bytes or as text.
        port = int(b.oid.at(m));
        if (b.bytes.size() == 6)
            mac = MacOfBytes(b.bytes);
        else
            mac = ArpMacOfWord(QString::fromLatin1(b.bytes).simplified().toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    log(2, QStringLiteral("SNMP receiving from '%1' async get SUCCESS for OID '%2' -> port %3, MAC '%4'")
               .arg(host, Lvm6SnmpClient::OidText(b.oid)).arg(port).arg(mac));
    if (NoMac(mac) || !m_round)
        return;
    const SwitchProperties s =
        LookupSwitchProperties(d.switchAddressPorts, m_switchTable.key(host), m_c.zones, m_c.zonesPerBox);
    // The span keeps the box index inside the round's lists. With 20 boxes, an offset of 16 and 16
    // ports it is min(16, 4) = 4: from first port 1, ports 1 to 4 lead to indexes 16 to 19, and
    // port 5 is passed over.
    const int span = qMin(s.ports, m_c.boxes - s.portOffset);
    if (s.position >= 0 && MacMatchesFilter(mac, d.acb6MacFilter) && port >= s.firstPort && port < s.firstPort + span) {
        const int box = port - s.firstPort + s.portOffset;
        log(2, QStringLiteral("found ACB-6 MAC '%1' at port #%2 of switch with IP '%3'").arg(mac).arg(port).arg(host));
        m_round->macs[box] = mac;
        // The switch knows only the MAC address; the IP address comes from the last ARP run. A box
        // missing there gets an empty one and counts as not found in finishRound.
        m_round->ips[box] = m_boxTable.value(mac);
    } else {
        log(2, QStringLiteral("found any MAC '%1' at port #%2 of switch with IP '%3'").arg(mac).arg(port).arg(host));
    }
}

void Lvm6BoxDiscovery::finishRound()
{
    // Taking the round out of the member first ends it on every path, so the next ARP run can
    // begin a new one.
    const std::unique_ptr<PortRound> round = std::move(m_round);
    int found = 0;
    // A box counts only with both IP and MAC address. With 19 of 20 found, the 19 are not stored
    // either.
    for (int box = 0; box < round->ips.size(); ++box)
        found += round->ips.at(box).isEmpty() || round->macs.at(box).isEmpty() ? 0 : 1;
    // Only a whole answer replaces what the boxes were stored with.
    if (round->failed || found < round->ips.size()) {
        log(0, QStringLiteral("switch port detection incomplete (%1 of %2 boxes found%3): box addresses kept")
                   .arg(found).arg(round->ips.size())
                   .arg(round->failed ? QStringLiteral(", switch queries failed") : QString()));
        return;
    }
    for (int box = 0; box < round->ips.size(); ++box) {
        // Read before setBoxAddress overwrites them, so that the log line can show the old address
        // beside the new one.
        const QString before = m_c.linkSettings->value(box);
        const QString beforeMac = m_c.linkMacs->value(box);
        // A box address is where the instance sends to: every change is logged.
        if (setBoxAddress(box, round->ips.at(box), round->macs.at(box)))
            log(0, QStringLiteral("link #%1 address '%2' (MAC '%3') set to '%4' (MAC '%5') by box discovery: "
                                  "switch port detection")
                       .arg(box + 1).arg(before, beforeMac, m_c.linkSettings->value(box), round->macs.at(box)));
    }
    // The answers come after ArpProcessFinished has published, so the new addresses need
    // publishing again.
    publishBoxes();
}

} // namespace voithlvm6
} // namespace jvl
