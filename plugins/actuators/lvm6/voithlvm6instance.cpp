/*
 * Builds and tears down one driver instance and reacts to its box links coming up or going down.
 * The constructor opens the database, reads the parameters, creates the tags in groups, and only
 * then the links and the box discovery. Link changes arrive in SlotLinkConnected, which updates
 * the connected flags and zone statuses and starts or stops the poll timer. The destructor cuts
 * the links off from the slots before deleting them, publishes the final link state, and then
 * removes the tags and closes the database.
 */
#include "voithlvm6instance.h"

#include "lvm6discovery.h"
#include "voithlvm6tags.h"
#include "voithlvm6transceiver.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/tagpreparation.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QDateTime>

namespace jvl {
namespace voithlvm6 {

Q_LOGGING_CATEGORY(lcVoithLVM6, "jorv.plugin.voithlvm6")

namespace {

constexpr int kReconnectPeriod = 30000;  // ms between connection attempts of a box
constexpr int kBoxesPerSwitch = 24;

} // namespace

// Reads a range such as "a.b.c.10-50" into base "a.b.c", first 10 and last 50. Text without '-'
// leaves all three as they were; a bound that is no number keeps its earlier value.
void Lvm6Discovery::ParsePingRange(const QString &text)
{
    if (text.isEmpty() || !text.contains(QLatin1Char('-')))
        return;
    const QStringList parts = text.split(QLatin1Char('.'));
    pingBase = QStringList(parts.mid(0, 3)).join(QLatin1Char('.'));
    bool ok = false;
    const int first = parts.value(3).section(QLatin1Char('-'), 0, 0).toInt(&ok);
    if (ok)
        pingFirst = first;
    const int last = text.section(QLatin1Char('-'), 1).toInt(&ok);
    if (ok)
        pingLast = last;
}

VoithLVM6Instance::VoithLVM6Instance(PluginInterface *plugin, QString name, QStringList arguments)
    : DriverInstance(plugin, std::move(name), &lcVoithLVM6), m_arguments(std::move(arguments)),
      m_random(quint32(QDateTime::currentSecsSinceEpoch())),
      m_frames(*this, m_zones, m_settings, m_linkConnected, m_random,
               [this](int level, const QString &text) { Log(level, text); },
               // A setting that makes a held value unfit stays so cycle after cycle.
               [this](int level, const QString &text) { LogRepeated(level, QStringLiteral("unfit block value"), text); })
{
    // The instance name holds the prefix word and names the database; one that does not
    // open refuses the start (the loader logs why).
    if (!OpenDatabase(InstanceName(), 0))
        return;
    readParameters();
    CreateTags(VoithLVM6Tags::base());
    VoithLVM6Tags::createSetup(*this);
    // The calibration tags end the setup data; they only get their handlers here.
    createCalibrationTags();
    CreateTags(VoithLVM6Tags::listing());
    // Sized before any link exists, because SlotLinkConnected ignores a link number beyond the end
    // of m_linkConnected.
    ResetArray(m_answered, nbrBoxes, false);
    ResetArray(m_linkConnected, nbrBoxes, false);
    CreateTags(VoithLVM6Tags::linkState());
    if (simulation)
        feedback = setpoints;
    VoithLVM6Tags::createActual(*this);
    // The sequencer starts and stops the poll timer.
    m_pollTimer.setInterval(ScaledInterval(m_pollCycle));
    connect(&m_pollTimer, &QTimer::timeout, this, &VoithLVM6Instance::LinkPollCycleTriggered);
    // Comes after the timer is connected, since a link that connects starts the timer through
    // SlotLinkConnected.
    createLinks();
    m_boxDiscovery = Lvm6BoxDiscovery::ForInstance(*this);
    m_boxDiscovery->StartArpProcess();
    // Dropped only now: readParameters and, through createLinks, readKey take their settings from
    // this list.
    m_arguments.clear();
}

VoithLVM6Instance::~VoithLVM6Instance()
{
    m_pollTimer.stop();
    delete m_boxDiscovery;
    m_boxDiscovery = nullptr;
    // Links going down now must not restart the sequencer.
    for (VoithLVM6TransCeiver *link : m_links)
        disconnect(link, nullptr, this, nullptr);
    qDeleteAll(m_links);
    m_links.clear();
    // With the links cut off from the slots, the flags no longer follow them, so they are reset
    // and published here while the tags still exist.
    ResetArray(m_linkConnected, nbrBoxes, false);
    PublishChanged(".Link.Connected", m_linkConnected);
    m_heartBeat = 0;
    if (BridgePublication *t = tag(".Link.HeartBeat"))
        t->Update(QVariant(0), 0, QStringLiteral("publisher"));
    DeleteTags();
    CloseDatabase(0);
}

QString VoithLVM6Instance::TagPrefix(const QString &name, const QStringList &arguments)
{
    // Looked up under the fixed word, as the prefix is not known yet: for the name "PM1",
    // "PM1.VoithLVM6.Prefix" set to "CD" gives "PM1.CD"; without it the result is "PM1.VoithLVM6".
    QString word = GetParameterText(arguments, name + QStringLiteral(".VoithLVM6.Prefix"));
    if (word.isEmpty())
        word = QStringLiteral("VoithLVM6");
    return name + QLatin1Char('.') + word;
}

int VoithLVM6Instance::BoxCount(int zones, int zonesPerBox)
{
    // Rounds up: 10 zones at 8 per box give (10 + 7) / 8 = 2 boxes. A zonesPerBox below 1 gives 0
    // instead of a division by zero.
    return zonesPerBox >= 1 ? (zones + zonesPerBox - 1) / zonesPerBox : 0;
}

// From 2 to 24 boxes need one switch, 25 need two.
int VoithLVM6Instance::SwitchCount(int boxes)
{
    // A single box hangs on no switch of the plant.
    return boxes >= 2 ? (boxes - 1) / kBoxesPerSwitch + 1 : 0;
}

int VoithLVM6Instance::TagUnitCount(int unit) const
{
    switch (unit) {
    case VoithLVM6Tags::Boxes:
        return nbrBoxes;
    case VoithLVM6Tags::Switches:
        return nbrSwitches;
    case VoithLVM6Tags::Zones:
        return nbrZones;
    case VoithLVM6Tags::ListedTags:
        return Tags().size();
    }
    return 1;
}

void VoithLVM6Instance::ZoneArraysResized()
{
    // nbrBoxes is used as it stands, so the box count must be set before SetNbrZones is called.
    m_zones.Reset(nbrZones, nbrBoxes);
}

void VoithLVM6Instance::readParameters()
{
    const QString p = InstanceName();
    auto text = [&](const char *suffix) { return GetParameterText(m_arguments, p + QLatin1String(suffix)); };
    Lvm6Discovery &d = m_discovery;
    d.switchAddressPorts = text(".Addressing.SwitchAddressPorts").split(QLatin1Char(';'));
    // Splitting an empty text yields one empty entry, which would otherwise count as a switch. An
    // empty first entry also discards those after it.
    if (d.switchAddressPorts.value(0).isEmpty())
        d.switchAddressPorts.clear();
    for (int i = 0; i < d.switchAddressPorts.size(); ++i)
        Log(1, QStringLiteral("switch #%1 MACAddr[:NbrPorts[:1stPort]] '%2'").arg(i + 1).arg(d.switchAddressPorts.at(i)));
    const QString arp = text(".Addressing.ArpProgram");
    if (!arp.isEmpty())
        d.arpProgram = arp;
    Log(1, QStringLiteral("setting arp program to: '%1'").arg(d.arpProgram));
    const QString ping = text(".Addressing.PingProgram");
    if (!ping.isEmpty())
        d.pingProgram = ping;
    Log(1, QStringLiteral("setting ping program to: '%1'").arg(d.pingProgram));
    // The ping time-out has a parameter of its own; the range parameter holds no number.
    bool ok = false;
    const int timeout = text(".Addressing.PingTimeout").toInt(&ok);
    // Outside 100 to 10000, or not a number, the time-out falls back to 500: "2000" is taken, "50"
    // gives 500.
    d.pingTimeout = ok && timeout >= 100 && timeout <= 10000 ? timeout : 500;
    d.ParsePingRange(text(".Addressing.PingAddressRange"));
    Log(1, QStringLiteral("setting ping timeout to: %1 [msec] and ping address range to '%2.%3-%4'")
               .arg(d.pingTimeout).arg(d.pingBase).arg(d.pingFirst).arg(d.pingLast));
    d.acb6MacFilter = text(".Addressing.ACB6MACAddrFilter");
    d.switchMacFilter = text(".Addressing.SwitchMACAddrFilter");
    Log(1, QStringLiteral("ACB-6 MAC address filter: '%1', switch MAC address filter: '%2'")
               .arg(d.acb6MacFilter, d.switchMacFilter));
    d.snmpPortQueryPrefix = text(".Addressing.SnmpPortQueryPrefix");
}

// Takes the key only from a file, named by the instance's own parameter or else by the one without
// an instance name. An empty result means no key was read; createLinks still creates the links
// with it.
QByteArray VoithLVM6Instance::readKey() const
{
    // A key in the argument list would show in every list of the host's arguments.
    for (const QString &a : m_arguments) {
        if (a.contains(QLatin1String("@@VoithLVM6AesKey=")) || a.contains(QLatin1String(".Link.AesKey="))) {
            qCWarning(lcVoithLVM6).noquote()
                << LogPrefix() << "*** an AES key in the argument list is not taken: name a key file instead ***";
            break;
        }
    }
    QString path = GetParameterText(m_arguments, InstanceName() + QStringLiteral(".Link.AesKeyFile"));
    if (path.isEmpty())
        path = GetParameterText(m_arguments, QStringLiteral("@@VoithLVM6AesKeyFile"));
    std::vector<uint8_t> key;
    std::string why;
    if (!ReadAesKeyFile(path.toStdString(), &key, &why)) {
        qCWarning(lcVoithLVM6).noquote()
            << LogPrefix()
            << QStringLiteral("*** no AES key for the box links of '%1': %2 ***").arg(InstanceName(), QString::fromStdString(why));
        return QByteArray();
    }
    // Copies the bytes, so the vector can be overwritten next without changing the result.
    const QByteArray bytes(reinterpret_cast<const char *>(key.data()), int(key.size()));
    std::fill(key.begin(), key.end(), uint8_t(0));
    return bytes;
}

void VoithLVM6Instance::createLinks()
{
    QByteArray key = readKey();
    m_linkCounters.fill(0, nbrBoxes);
    for (int box = 0; box < nbrBoxes; ++box) {
        // Links are appended in box order, so m_links, m_linkSettings and m_linkConnected share
        // one index. A box without a setting gets an empty text.
        auto *link = new VoithLVM6TransCeiver(key, m_linkSettings.value(box), box, kReconnectPeriod, this);
        connect(link, &VoithLVM6TransCeiver::SignalLinkConnected, this, &VoithLVM6Instance::SlotLinkConnected);
        connect(link, &VoithLVM6TransCeiver::SignalActuatorReply, this, &VoithLVM6Instance::SlotActuatorReply);
        m_links.append(link);
    }
    key.fill('\0');
}

void VoithLVM6Instance::UpdateActStatus(JorvVArray values, int index, QVariant)
{
    if (index < 0 || values.isEmpty())
        return;
    LogUpdateRequest(1, tag(".Act.Status"), values, index);
    // The sum is taken in 64 bits so that a large index cannot overflow, then cut to the zones:
    // index 8 with 4 values and 10 zones ends at 10, using the first 2 values.
    const int end = int(qMin<qint64>(qint64(index) + values.size(), qMin(nbrZones, statuses.size())));
    for (int i = index; i < end; ++i)
        elements::ToInt(values.at(i - index), &statuses[i]);   // a code that is no int is passed over
}

void VoithLVM6Instance::SlotLinkConnected(int linkID, bool connected)
{
    if (linkID < 0 || linkID >= m_linkConnected.size())
        return;
    m_linkConnected[linkID] = connected;
    PublishChanged(".Link.Connected", m_linkConnected);
    if (!connected) {
        // The zones of a lost box drop whatever status they had: link 1 at 8 zones per box covers
        // elements 8 to 15, or just 8 and 9 when there are 10 zones. A link that comes up leaves
        // the statuses alone.
        for (int i = linkID * zonesPerBox; i < (linkID + 1) * zonesPerBox && i < nbrZones && i < statuses.size(); ++i)
            statuses[i] = int(ActuatorStatus::NoResponse);
        PublishChanged(".Act.Status", statuses);
    }
    int up = 0;
    for (bool c : m_linkConnected)
        up += c ? 1 : 0;
    // Boxes missing: a ping sweep fills the ARP table, whose run then looks for them.
    if (up < nbrBoxes && m_boxDiscovery)
        m_boxDiscovery->StartPingSweep();
    // A cycle waiting for a link that changed is dropped; the next tick starts afresh.
    m_batchOpen = false;
    if (up > 0) {
        // Also reached when one of several links drops: starting a running timer begins its
        // interval anew, and the step is set to 6 again. With no link left the timer stops until
        // one connects.
        m_pollTimer.start(ScaledInterval(m_pollCycle));
        m_settings.sequencerStep = 6;
    } else {
        m_pollTimer.stop();
    }
}

} // namespace voithlvm6
} // namespace jvl
