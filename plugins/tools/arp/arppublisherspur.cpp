/*
 * Runs "arp -a", gathers the pairs in its output and publishes them twice, as "mac:ip" strings and
 * as an event flag holding the map. RunArp starts the program; the runner's signal brings the
 * output lines to SlotNewLine, which adds the pairs to m_arpMap and then calls PublishArpTable.
 * The map is only added to, so a further batch of lines publishes the earlier pairs again along
 * with its own.
 */
#include "arppublisherspur.h"

#include "arplogging.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/cloud/veventn.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginprocessspur.h>
#include <jorvcore/tags/publication.h>
#include <jorvlib/arptable.h>

#include <QtCore/QDebug>

#include <algorithm>

namespace jvl {

voithsnmpSpur::voithsnmpSpur(UNIQUID id, const QString &prefix, PluginInterface *parent)
    : QObject(parent), m_id(id), m_prefix(prefix),
      m_eventName(QStringLiteral("%1%2").arg(prefix, QStringLiteral("ARP.Network.Members"))), m_plugin(parent)
{
    m_runner = new PluginProcessSpur(id, prefix, QVariant(-1));
    connect(m_runner, &PluginProcessSpur::SignalLineInput, this, &voithsnmpSpur::SlotNewLine);
    m_cloud = PropagateCloudInstance();
    m_event = m_cloud->getEventFlag(m_eventName, QVariant(QVariantHash()));
}

voithsnmpSpur::~voithsnmpSpur()
{
    delete m_publication;
    // The runner's destructor ends its program and its thread.
    delete m_runner;
}

void voithsnmpSpur::RunArp()
{
    m_runner->RunProcess(QStringLiteral("arp"), {QStringLiteral("-a")});
}

void voithsnmpSpur::SlotNewLine(UNIQUID UniqueID, QString Prefix, QVariant UserData, QStringList stdouts)
{
    qCInfo(lcArp).noquote() << "Finished" << LogSafeText(Prefix) << ":" << UniqueID << ":" << UserData.toString() << ":"
                             << stdouts.size();
    for (const QString &line : stdouts) {
        // Header lines ("Interface: ...", the column titles) hold no pair.
        const ArpPair pair = ParseArpLine(line);
        // An address listed again, say under a second interface, keeps only the MAC read last.
        if (!pair.ip.isEmpty())
            m_arpMap.insert(pair.ip, pair.mac);
    }
    PublishArpTable();
}

void voithsnmpSpur::PublishArpTable()
{
    if (m_arpMap.isEmpty())
        return;
    // Made on the first table that holds a pair, because the column count comes from its size.
    if (!m_publication) {
        UserDataProperty property;
        property.columns = m_arpMap.size();
        property.description = QStringLiteral("Arp Host Information");
        m_publication = new Publication(m_plugin, QStringLiteral("%1ArpAddress").arg(m_prefix), property, this);
    }
    // Ordered by address, so that a host keeps its place while the table grows.
    QStringList ips = m_arpMap.keys();
    // A text order, not a numeric one: an address ending in .10 comes before its neighbour ending
    // in .2.
    std::sort(ips.begin(), ips.end());
    JorvVArray values;
    for (const QString &ip : ips) {
        const QString mac = m_arpMap.value(ip).toString();
        qCInfo(lcArp).noquote() << ip << ":" << mac;
        values.append(QStringLiteral("%1:%2").arg(mac, ip));
    }
    m_publication->Update(values, 0, QStringLiteral("publisher"));
    m_event->FlagEvent(QVariant(m_arpMap));
}

} // namespace jvl
