/*
 * Builds and tears down an instance: the constructor opens the database, creates the tags, creates
 * one link per converter port and starts the poll timer. Which tags and which link class are made
 * depends on the system type. From then on the event loop drives everything: link signals and
 * timer ticks enter the slots connected here. If the database does not open, construction stops
 * early, with no tags, no links and no polling.
 */
#include "de485instance.h"

#include "de485link.h"
#include "de485scanner.h"
#include "de485tags.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/tagpreparation.h>

#include <QtCore/QDateTime>

namespace jvl {
namespace de485 {

Q_LOGGING_CATEGORY(lcDE485, "jorv.plugin.de485tcpip")

namespace {

constexpr int kReconnectPeriod = 5000;  // ms between connection attempts of a converter port

} // namespace

DE485TcpIpInstance::DE485TcpIpInstance(PluginInterface *plugin, QString instanceId, QStringList arguments)
    : DriverInstance(plugin, instanceId, &lcDE485), m_arguments(std::move(arguments)),
      m_random(quint32(QDateTime::currentSecsSinceEpoch()))
{
    // The codec gets a pointer to a member, so both must stay in the same object.
    m_codec.random = &m_random;
    // The database is named by the instance id, the tags by the id and the prefix word.
    if (!OpenDatabase(instanceId))
        return;
    SetInstanceName(TagPrefix(instanceId, m_arguments));
    CreateTags(DE485Tags::head());
    const bool actuators = IsActuatorType();
    CreateTags(actuators ? DE485Tags::actuatorCounts() : DE485Tags::scannerCounts());
    CreateTags(DE485Tags::pollCycle());
    if (actuators)
        CreateTags(DE485Tags::actuatorSettings());
    CreateTags(DE485Tags::simulation());
    if (actuators)
        CreateTags(DE485Tags::actuatorSwitches());
    CreateTags(DE485Tags::linkCount());
    CreateTags(actuators ? DE485Tags::actuatorZones() : DE485Tags::scannerCorrelation());
    CreateTags(DE485Tags::linkState());
    if (actuators) {
        CreateTags(DE485Tags::zoneStatus());
        updatePositionLimits();
    }

    // The local echo service answers every simulated reply with itself.
    if (m_linkSettings.value(0) == QLatin1String("127.0.0.1:7"))
        m_simulation = true;
    // m_simulation must be settled by now: createLinks() copies it into the codec and each
    // transceiver.
    createLinks();
    connect(&m_pollTimer, &QTimer::timeout, this, &DE485TcpIpInstance::SlotPollCycleTriggered);
    // This interval holds for the first tick only if .System.PollCycle has a readable number,
    // which SlotPollCycleTriggered() then applies.
    m_pollTimer.start(ScaledInterval(kFirstPollDelay));
    m_arguments.clear();
}

DE485TcpIpInstance::~DE485TcpIpInstance()
{
    m_pollTimer.stop();
    // The links are also QObject children of this instance. Deleting them here, while tags and
    // members still exist, removes them from the parent, so they are not deleted twice.
    qDeleteAll(m_links);
    m_links.clear();
    qDeleteAll(m_scanners);
    m_scanners.clear();
    DeleteTags();
    CloseDatabase();
}

QString DE485TcpIpInstance::TagPrefix(const QString &instanceId, const QStringList &arguments)
{
    QString word = GetParameterText(arguments, instanceId + QStringLiteral(".Prefix"));
    if (word.isEmpty())
        word = QStringLiteral("DE485");
    return instanceId + QLatin1Char('.') + word;
}

int DE485TcpIpInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    // Zones of one bank, not ZoneCount(): with 2 banks of 10 zones this gives 10, not 20.
    case DE485Tags::Zones:
        return m_zones;
    case DE485Tags::Banks:
        return m_banks;
    case DE485Tags::Links:
        return m_linkCount;
    }
    return 1;
}

void DE485TcpIpInstance::createLinks()
{
    if (!IsActuatorType()) {
        for (int i = 0; i < m_linkCount; ++i) {
            auto *link = new DE485TcpIpScanner(m_linkSettings.value(i), i, kReconnectPeriod, m_zones, this);
            connect(link, &DE485TcpIpScanner::SignalLinkConnected, this, &DE485TcpIpInstance::SlotLinkConnected);
            connect(link, &DE485TcpIpScanner::SignalScannerProfile, this, &DE485TcpIpInstance::SlotScannerProfile);
            m_scanners.append(link);
        }
        return;
    }
    m_codec.simulation = m_simulation;
    for (int i = 0; i < m_linkCount; ++i) {
        auto *link = new DE485TcpIpTransCeiver(m_linkSettings.value(i), i, kReconnectPeriod, this, m_simulation);
        connect(link, &DE485TcpIpTransCeiver::SignalLinkConnected, this, &DE485TcpIpInstance::SlotLinkConnected);
        connect(link, &DE485TcpIpTransCeiver::SignalActuatorReply, this, &DE485TcpIpInstance::SlotActuatorReply);
        // The position in m_links must equal the link's index, because SendRequestBatch() marks
        // m_sharing by position and SlotActuatorReply() looks it up by linkID.
        m_links.append(link);
    }
}

void DE485TcpIpInstance::publish(const char *suffix, const QVariant &value)
{
    if (BridgePublication *t = Tag(QLatin1String(suffix)))
        t->Update(value, 0, QStringLiteral("publisher"));
}

} // namespace de485
} // namespace jvl
